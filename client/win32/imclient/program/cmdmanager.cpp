// The dispatcher of "tqim:" commands (see cmdmanager.h).
#include "cmdmanager.h"

#include <wchar.h>
#include <wctype.h>

#include <functional>
#include <vector>

#include "appctlcmds.h"
#include "util/spellout.h"
#include "util/tqalist.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"

namespace {

// Runs one "tqim:" command. ProcessCommand has RunCommand check the scheme and read the word,
// looks the word up in a table, moves the parser past it and calls the handler, which reads its
// parameters from the same parser and then calls the controller. Handlers answer 0 or an error
// code, and ProcessCommand turns a code into a message box. For commands from outside, handlers
// that act for the user first go through checks and a yes/no question; a "no" is not an error and
// answers 0.
const wchar_t kScheme[] = L"tqim:";
const size_t kSchemeLength = 5;

// The value 4 is left out here because it is kBadParams, which the parser's header defines and its
// readers return directly.
enum {
    kNotTqim = 1,
    kNoWord = 2,
    kUnknownWord = 3,
    kMissingParam = 6,
};

// Longest file name the import takes.
const size_t kMaxImportPath = 260;
// Longest value a question shows; a longer one could not be shown whole.
const size_t kMaxShownValue = 512;

typedef int (CCmdManager::*Handler)();
struct Command {
    const wchar_t *word;
    Handler handler;
};

// Words are compared whole and without regard to case. A new command needs a row here and a
// handler that starts reading just after its word.
const Command kCommands[] = {
    {L"startIm", &CCmdManager::OnStartIm},
    {L"broadcast", &CCmdManager::OnBroadcast},
    {L"systembroadcast", &CCmdManager::OnSystemBroadcast},
    {L"addContact", &CCmdManager::OnAddContact},
    {L"import", &CCmdManager::OnImport},
    {L"invite", &CCmdManager::OnInvite},
    {L"sendFile", &CCmdManager::OnSendFile},
    {L"login", &CCmdManager::OnLogin},
    {L"exit", &CCmdManager::OnExit},
    {L"close", &CCmdManager::OnClose},
    {L"open", &CCmdManager::OnOpen},
    {L"preferences", &CCmdManager::OnPreferences},
    {L"findUser", &CCmdManager::OnFindUser},
    {L"searchLogs", &CCmdManager::OnSearchLogs},
    {L"launchTQ", &CCmdManager::OnLaunchTQ},
    {L"closeAllConversations", &CCmdManager::OnCloseAllConversations},
    {L"joinChat", &CCmdManager::OnJoinChat},
};

_bstr_t Text(const std::wstring &text)
{
    return _bstr_t(text.c_str());
}

// String 258 with the command word.
void ShowMissingParameter(const wchar_t *word)
{
    // The buffer has room for the whole format, the whole word and the terminator.
    _bstr_t format = LoadResString(IDS_URL_MISSING_PARAM);
    std::vector<wchar_t> text(format.length() + wcslen(word) + 1);
    FormatResText(text.data(), text.size(), format, "s", word);
    ShowMessageBox(text.data(), MB_ICONEXCLAMATION);
}

bool IsSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A path into the device namespace, or a name the system reserves for a
// device in any folder: no file to send or import.
bool IsDevicePath(const std::wstring &path)
{
    // Both kinds of slash count, because OnImport has already turned each "\" into "/": "\\.\COM5"
    // arrives here as "//./COM5".
    if (path.size() >= 4 && IsSlash(path[0]) && IsSlash(path[1]) && (path[2] == L'.' || path[2] == L'?') &&
        IsSlash(path[3]))
        return true;
    if (path.compare(0, 4, L"\\??\\") == 0)
        return true;
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    // A name directly behind a drive, as in "C:CON", has no slash to cut at, so the drive goes
    // here.
    if (name.size() >= 2 && name[1] == L':')
        name.erase(0, 2);
    // An extension or stream name does not change which device is meant, so the name is cut at the
    // first "." or ":". "C:\x\nul.txt" is reduced to "nul" and matches; spaces left at the end, as
    // in "CON .txt", go next.
    name.resize(name.find_first_of(L".:") == std::wstring::npos ? name.size() : name.find_first_of(L".:"));
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    static const wchar_t *const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t *device : kDevices)
        if (!_wcsicmp(name.c_str(), device))
            return true;
    // Exactly four characters with a last digit from 1 to 9: "COM1" and "lpt9" match, "COM10" and
    // "COMB" do not.
    return name.size() == 4 && (!_wcsnicmp(name.c_str(), L"COM", 3) || !_wcsnicmp(name.c_str(), L"LPT", 3)) &&
           name[3] >= L'1' && name[3] <= L'9';
}

// A path to another machine: a UNC name, or a drive the system maps to a
// share. A command from outside may not make the client read from there.
bool IsNetworkPath(const std::wstring &path)
{
    if (path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1]))
        return true;
    if (path.size() >= 2 && path[1] == L':' && iswalpha(path[0])) {
        // GetDriveTypeW wants a root directory with its trailing backslash, so the root is built
        // from the drive letter alone.
        const wchar_t root[] = {path[0], L':', L'\\', 0};
        return GetDriveTypeW(root) == DRIVE_REMOTE;
    }
    return false;
}

// Spaces around a file name and one pair of enclosing double quotes go (a
// quoted path from the command line's import switch).
void TrimFileName(std::wstring &file)
{
    size_t first = file.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        file.clear();
        return;
    }
    // `first` was found, so a last non-space character exists too and the length is at least 1.
    file = file.substr(first, file.find_last_not_of(L' ') - first + 1);
    // The size test keeps a single quote character from being taken as both ends of a pair. Spaces
    // inside the quotes stay.
    if (file.size() >= 2 && file.front() == L'"' && file.back() == L'"')
        file = file.substr(1, file.size() - 2);
}

// Frees the user list of a command on every way out.
struct UserList {
    // Owns the BSTRs that ReadUserList appends. They are freed when the handler returns, also when
    // an exception leaves it.
    CAList list;
    ~UserList() { FreeBstrList(&list); }
};

} // namespace

// The controller is only borrowed: the destructor does not delete it, so it must outlive this
// object.
CCmdManager::CCmdManager(AppControllerCommands *controller, UrlCommandSource source)
    : m_controller(controller), m_source(source)
{
}

CCmdManager::~CCmdManager() {}

// Code 0 and unlisted codes give 0. The text for a missing parameter has a place for the command
// word, so ProcessCommand shows that one through ShowMissingParameter.
UINT CCmdManager::ErrorStringId(int code)
{
    switch (code) {
    case kNotTqim:
        return IDS_URL_NOT_TQIM;
    case kNoWord:
        return IDS_URL_NO_COMMAND;
    case kUnknownWord:
        return IDS_URL_UNKNOWN_COMMAND;
    case kBadParams:
        return IDS_URL_BAD_PARAMS;
    case kMissingParam:
        return IDS_URL_MISSING_PARAM;
    default:
        return 0;
    }
}

int CCmdManager::RunCommand(const wchar_t *text, std::wstring *word)
{
    word->clear();
    if (!text || wcslen(text) < kSchemeLength || _wcsnicmp(text, kScheme, kSchemeLength))
        return kNotTqim;
    // The parser keeps a pointer into `text` and makes no copy, so the text must stay alive until
    // the handler has finished reading.
    m_parser.SetText(text + kSchemeLength);
    m_parser.ReadToken(word);
    return word->empty() ? kNoWord : 0;
}

int CCmdManager::ProcessCommand(const wchar_t *text)
{
    std::wstring word;
    int rc = RunCommand(text, &word);
    if (!rc) {
        rc = kUnknownWord;
        for (const Command &c : kCommands) {
            if (_wcsicmp(word.c_str(), c.word))
                continue;
            // RunCommand left the cursor at the word. The handlers expect it just behind, at "?"
            // or at the end: for "tqim:open" at the end, for "tqim:joinChat?roomname=x" at the
            // "?".
            m_parser.SkipWord(c.word);
            rc = (this->*c.handler)();
            break;
        }
    }
    if (rc == kMissingParam)
        ShowMissingParameter(word.c_str());
    else if (rc)
        ShowResMessageBox(ErrorStringId(rc), MB_ICONEXCLAMATION);
    return 1;
}

// Asks whether to go on with what a command from outside will do; true on
// the user's yes, which is never the default. The values show with their
// hidden and control characters spelled out. A question that would not show
// the value it asks about (a language library without the text) is not
// asked, and the answer is no.
bool CCmdManager::Confirm(UINT formatId, const std::wstring &firstValue, const std::wstring *secondValue)
{
    const std::wstring first = SpellOutHiddenCharacters(firstValue),
                       second = secondValue ? SpellOutHiddenCharacters(*secondValue) : L"";
    _bstr_t format = LoadResString(formatId);
    // Sized from the spelled-out values, not the raw ones, since spelling a character out can make
    // the text longer.
    std::vector<wchar_t> text(format.length() + first.size() + second.size() + 1);
    if (secondValue)
        FormatResText(text.data(), text.size(), format, "ss", first.c_str(), second.c_str());
    else
        FormatResText(text.data(), text.size(), format, "s", first.c_str());
    // wcsstr finds an empty string in any text, so this test means something only for a non-empty
    // first value; each caller checks that before asking.
    if (!wcsstr(text.data(), first.c_str()))
        return false;
    return AskYesNo(text.data(), true) == IDYES;
}

// "tqim:open" runs its action; "tqim:open?x=1" has text left after the word, so it answers
// kBadParams and the action does not run.
int CCmdManager::NoParameters(const std::function<void()> &action)
{
    if (!m_parser.AtEnd())
        return kBadParams;
    action();
    return 0;
}

int CCmdManager::OnStartIm()
{
    std::wstring user, message;
    if (!m_parser.AtEnd()) {
        if (int rc = m_parser.ReadFirstParam(L"username", &user)) {
            // A bad username parameter still opens an empty conversation; the code returned
            // afterwards makes ProcessCommand show the error as well. A bad message parameter,
            // below, opens nothing.
            m_controller->StartConversation(_bstr_t(L""), _bstr_t(L""));
            return rc;
        }
        if (!m_parser.AtEnd())
            if (int rc = m_parser.ReadParam(L"message", &message))
                return rc;
    }
    // The last argument is false for a command from outside and true for one from automation.
    m_controller->StartConversation(Text(user), Text(message), !AsksFirst());
    return 0;
}

int CCmdManager::OnBroadcast()
{
    UserList users;
    std::wstring message;
    if (!m_parser.AtEnd()) {
        if (int rc = m_parser.ReadUserList(L"username", &users.list)) {
            // The list is emptied first, so the window opened along with the error starts without
            // users.
            FreeBstrList(&users.list);
            m_controller->StartBroadcast(users.list, _bstr_t(L""));
            return rc;
        }
        if (!m_parser.AtEnd())
            if (int rc = m_parser.ReadParam(L"message", &message))
                return rc;
    }
    m_controller->StartBroadcast(users.list, Text(message), !AsksFirst());
    return 0;
}

int CCmdManager::OnSystemBroadcast()
{
    std::wstring message;
    // A command without parameters goes on with an empty message; a malformed one returns its
    // error and opens nothing.
    if (!m_parser.AtEnd())
        if (int rc = m_parser.ReadParam(L"message", &message))
            return rc;
    m_controller->StartSystemBroadcast(Text(message), !AsksFirst());
    return 0;
}

int CCmdManager::OnAddContact()
{
    std::wstring user, folder;
    if (!m_parser.AtEnd()) {
        if (int rc = m_parser.ReadFirstParam(L"username", &user))
            return rc;
        if (!m_parser.AtEnd())
            if (int rc = m_parser.ReadParam(L"foldername", &folder))
                return rc;
    }
    // Without a user there is nothing to confirm, and the call below is then the one OnFindUser
    // makes, unless a folder was given.
    if (!user.empty() && AsksFirst()) {
        if (user.size() > kMaxShownValue || folder.size() > kMaxShownValue)
            return kBadParams;
        // An empty folder has a question of its own, with one value to fill in instead of two.
        bool yes = folder.empty() ? Confirm(IDS_URL_CONFIRM_ADD_CONTACT, user)
                                  : Confirm(IDS_URL_CONFIRM_ADD_CONTACT_FOLDER, user, &folder);
        if (!yes)
            return 0;
    }
    m_controller->AddContact(Text(user), Text(folder));
    return 0;
}

int CCmdManager::OnImport()
{
    // Must come before any reading, because the parser takes "\" as an escape: "C:\lists\a.txt"
    // would lose its backslashes. Here it becomes "C:/lists/a.txt".
    m_parser.ForwardSlashes();
    std::wstring file;
    if (!m_parser.AtEnd())
        if (int rc = m_parser.ReadParam(L"filename", &file))
            return rc;
    TrimFileName(file);
    // Measured after trimming, so outer spaces and quotes do not count. This limit holds for
    // automation too, unlike the checks under AsksFirst.
    if (file.size() > kMaxImportPath)
        return kBadParams;
    if (file.empty()) {
        m_controller->ShowImportDialog();
        return 0;
    }
    if (AsksFirst()) {
        // Refused before the question is asked, so the user is not offered a path that would be
        // turned down anyway.
        if (IsDevicePath(file) || IsNetworkPath(file))
            return kBadParams;
        if (!Confirm(IDS_URL_CONFIRM_IMPORT, file))
            return 0;
    }
    m_controller->ImportContacts(Text(file));
    return 0;
}

int CCmdManager::OnInvite()
{
    return NoParameters([this] { m_controller->ShowStartConversationWizard(); });
}

int CCmdManager::OnSendFile()
{
    if (m_parser.AtEnd()) {
        // The message is shown here and the answer is 0, so ProcessCommand does not add a second
        // box.
        ShowMissingParameter(L"sendFile");
        return 0;
    }
    std::wstring user, file;
    if (int rc = m_parser.ReadFirstParam(L"username", &user))
        return rc;
    if (!m_parser.AtEnd())
        if (int rc = m_parser.ReadParam(L"filename", &file))
            return rc;
    if (!file.empty() && AsksFirst()) {
        if (IsDevicePath(file) || file.size() > kMaxShownValue || user.size() > kMaxShownValue)
            return kBadParams;
        // The file is the first value and the user the second, so the text of the question must
        // take them in that order.
        if (!Confirm(IDS_URL_CONFIRM_SEND_FILE, file, &user))
            return 0;
    }
    m_controller->SendFile(Text(user), Text(file));
    return 0;
}

int CCmdManager::OnLogin()
{
    return NoParameters([this] { m_controller->LogIn(); });
}

int CCmdManager::OnExit()
{
    return NoParameters([this] {
        if (AsksFirst()) {
            _bstr_t question = LoadResString(IDS_URL_CONFIRM_EXIT);
            // This return leaves only the lambda; NoParameters still answers 0, so declining shows
            // no error. A question text that cannot be loaded counts as a "no".
            if (!question.length() || AskYesNo(question, true) != IDYES)
                return;
        }
        m_controller->Exit();
    });
}

int CCmdManager::OnClose()
{
    return NoParameters([this] { m_controller->Close(); });
}

int CCmdManager::OnOpen()
{
    return NoParameters([this] { m_controller->Open(); });
}

int CCmdManager::OnPreferences()
{
    return NoParameters([this] { m_controller->ShowPreferences(0); });
}

int CCmdManager::OnFindUser()
{
    return NoParameters([this] { m_controller->AddContact(_bstr_t(L""), _bstr_t(L"")); });
}

int CCmdManager::OnSearchLogs()
{
    return NoParameters([this] { m_controller->SearchArchive(); });
}

// Unlike the commands that go through NoParameters, this one ignores whatever follows the word.
int CCmdManager::OnLaunchTQ()
{
    m_controller->LogIn();
    return 0;
}

int CCmdManager::OnCloseAllConversations()
{
    return NoParameters([] {});
}

int CCmdManager::OnJoinChat()
{
    if (m_parser.AtEnd()) {
        ShowMissingParameter(L"joinChat");
        return 0;
    }
    std::wstring room;
    if (int rc = m_parser.ReadParam(L"roomname", &room))
        return rc;
    // An empty room name, as in "joinChat?roomname=", skips the question and goes to the
    // controller as it is.
    if (!room.empty() && AsksFirst()) {
        if (room.size() > kMaxShownValue)
            return kBadParams;
        if (!Confirm(IDS_URL_CONFIRM_JOIN_CHAT, room))
            return 0;
    }
    m_controller->JoinChat(Text(room));
    return 0;
}
