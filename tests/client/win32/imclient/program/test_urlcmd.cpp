// "tqim:" commands as a table: the command text, where it came from, the
// answer to a question if one is asked, and what follows: the controller
// calls made and the message or question shown (through the bench's box
// hook). Hostile texts: long values, missing "=", bad escapes, UNC and
// device paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/appctlcmds.h"
#include "program/cmdline.h"
#include "program/cmdmanager.h"
#include "util/tqalist.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

// Records each call as "Name(arg|arg)"; a user list reads "a,b,c".
class RecordingController : public AppControllerCommands {
public:
    // The order of entries is the order of the calls, so a test that compares the whole list also
    // catches an extra, missing or swapped call.
    std::vector<std::wstring> calls;

    // A message left unsent in the compose area reads "(...|unsent)".
    CConversationWnd *StartConversation(const _bstr_t &user, const _bstr_t &message, bool send) override
    {
        // The send flag goes into the record, so an empty, unsent conversation reads
        // "StartConversation(||unsent)" and an empty one that is sent reads
        // "StartConversation(|)". The null return means the caller gets no window to work with.
        Add(L"StartConversation", user, message, send);
        return nullptr;
    }
    CConversationWnd *StartBroadcast(CAList &users, const _bstr_t &message, bool send) override
    {
        // The list is flattened while the call runs, because the record must not depend on the
        // caller's list afterwards. An empty list leaves the first part blank, as in
        // "StartBroadcast(|)".
        std::wstring list;
        // A null entry ends the walk, which also keeps a null pointer out of the std::wstring
        // constructor. Entries are read as BSTR, so the list must hold strings of that type.
        for (void *u = users.GetFirst(); u; u = users.GetNext())
            list += (list.empty() ? L"" : L",") + std::wstring(static_cast<BSTR>(u));
        Add(L"StartBroadcast", _bstr_t(list.c_str()), message, send);
        return nullptr;
    }
    CConversationWnd *StartSystemBroadcast(const _bstr_t &message, bool send) override
    {
        // The entry is put together here because the one-argument Add has no place for the send
        // flag. An empty message that is not sent gives "StartSystemBroadcast(|unsent)".
        calls.push_back(L"StartSystemBroadcast(" + Text(message) + (send ? L")" : L"|unsent)"));
        return nullptr;
    }
    int AddContact(const _bstr_t &user, const _bstr_t &folder) override
    {
        // Leaving out the send argument uses its default of true, so no "unsent" mark appears; two
        // empty arguments read "AddContact(|)".
        Add(L"AddContact", user, folder);
        return 1;
    }
    BOOL ImportContacts(const _bstr_t &file) override
    {
        Add(L"ImportContacts", file);
        return TRUE;
    }
    void ShowImportDialog() override { Add(L"ShowImportDialog"); }
    void ShowStartConversationWizard() override { Add(L"ShowStartConversationWizard"); }
    BOOL SendFile(const _bstr_t &user, const _bstr_t &file) override
    {
        Add(L"SendFile", user, file);
        return TRUE;
    }
    void LogIn() override { Add(L"LogIn"); }
    void Exit() override { Add(L"Exit"); }
    void Close() override { Add(L"Close"); }
    BOOL Open() override
    {
        Add(L"Open");
        return TRUE;
    }
    // The page number is turned into text to fit the common record form, so page 0 reads
    // "ShowPreferences(0)".
    void ShowPreferences(int page) override { Add(L"ShowPreferences", _bstr_t(std::to_wstring(page).c_str())); }
    void SearchArchive() override { Add(L"SearchArchive"); }
    void JoinChat(const _bstr_t &room) override { Add(L"JoinChat", room); }

private:
    // An empty _bstr_t may convert to a null pointer, from which a std::wstring must not be built,
    // so length zero is handled first. The copy stops at the first null character, so nothing
    // behind one would show in a record.
    static std::wstring Text(const _bstr_t &t) { return t.length() ? std::wstring((const wchar_t *)t) : L""; }
    void Add(const wchar_t *name) { calls.push_back(std::wstring(name) + L"()"); }
    void Add(const wchar_t *name, const _bstr_t &a) { calls.push_back(std::wstring(name) + L"(" + Text(a) + L")"); }
    // The separator is written even when both texts are empty, so "(|)" tells a call with two
    // blank arguments from "()", a call without any. The default for send suits the calls that
    // have no such flag.
    void Add(const wchar_t *name, const _bstr_t &a, const _bstr_t &b, bool send = true)
    {
        calls.push_back(std::wstring(name) + L"(" + Text(a) + L"|" + Text(b) + (send ? L")" : L"|unsent)"));
    }
};

// One row of the table, read by CallTheControllerOrSayWhyNot. With shown 0 no box may appear; with
// shown set, a nonzero answer means the box is a question and answer 0 means it is an error.
struct CommandCase {
    const wchar_t *text;
    UrlCommandSource source;
    // The value is also the button the box hook presses: IDYES must lead to the call in the row,
    // IDNO to an empty one.
    int answer;          // IDYES or IDNO for a question; 0 when none may be asked
    // An empty text demands that the controller is not called at all. A row may name both a call
    // and an error, since the two are checked separately.
    const wchar_t *call; // the controller calls, joined by "; "
    UINT shown;          // the string shown: an error, or the question's format; 0 none
};

// Short names to keep the rows readable. The same text can behave differently under each:
// "tqim:exit" asks first with kOut and calls Exit() at once with kAuto.
const UrlCommandSource kOut = UrlFromOutside, kAuto = UrlFromAutomation;

// Backslashes are unescaped twice, first by C++ and then by the command parser. For a sendFile
// name, four in the source are two in the command and one in the value: C:\\\\x.txt arrives as
// C:\x.txt. Import paths need only the C++ doubling, and their backslashes reach the controller as
// "/". Rows don't depend on each other, as each runs with its own controller and manager.
const CommandCase kCommandCases[] = {
    // Words and names ignore case; parameters are optional where the
    // table says so.
    {L"tqim:StartIM?UserName=bob", kOut, 0, L"StartConversation(bob||unsent)", 0},
    {L"TQIM:startIm", kOut, 0, L"StartConversation(||unsent)", 0},
    {L"tqim:startIm?username=bob&message=see+you+at+5", kOut, 0, L"StartConversation(bob|see you at 5|unsent)", 0},
    {L"tqim:startIm?username=bob?message=a&b=c+", kOut, 0, L"StartConversation(bob|a b c |unsent)", 0},
    {L"tqim:startIm?username=cn=bob,o=acme&message=hi", kOut, 0, L"StartConversation(cn=bob,o=acme|hi|unsent)", 0},
    {L"tqim:startIm?username=CN=a=b=c=d", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:startIm?username=a%2Eb&message=x", kOut, 0, L"StartConversation(a.b|x|unsent)", 0},
    {L"tqim:startIm?username=ann+bob", kOut, 0, L"StartConversation(bob||unsent)", 0},
    {L"tqim:startIm?message=hi", kOut, 0, L"StartConversation(|)", IDS_URL_BAD_PARAMS},
    {L"tqim:broadcast?username=ann+bob+cy&message=all", kOut, 0, L"StartBroadcast(ann,bob,cy|all|unsent)", 0},
    {L"tqim:broadcast?username=ann+", kOut, 0, L"StartBroadcast(ann||unsent)", 0},
    {L"tqim:broadcast?username=ann++bob+&message=x", kOut, 0, L"StartBroadcast(ann,bob|x|unsent)", 0},
    {L"tqim:broadcast&username=ann", kOut, 0, L"StartBroadcast(|)", IDS_URL_BAD_PARAMS},
    {L"tqim:systembroadcast?message=Fire+drill", kOut, 0, L"StartSystemBroadcast(Fire drill|unsent)", 0},
    {L"tqim:systembroadcast", kOut, 0, L"StartSystemBroadcast(|unsent)", 0},
    {L"tqim:invite", kOut, 0, L"ShowStartConversationWizard()", 0},
    {L"tqim:login", kOut, 0, L"LogIn()", 0},
    // Ending the client asks first when the command comes from outside.
    {L"tqim:exit", kOut, IDYES, L"Exit()", IDS_URL_CONFIRM_EXIT},
    {L"tqim:exit", kOut, IDNO, L"", IDS_URL_CONFIRM_EXIT},
    {L"tqim:exit", kAuto, 0, L"Exit()", 0},
    {L"tqim:close", kOut, 0, L"Close()", 0},
    {L"tqim:open", kOut, 0, L"Open()", 0},
    {L"tqim:preferences", kOut, 0, L"ShowPreferences(0)", 0},
    {L"tqim:findUser", kOut, 0, L"AddContact(|)", 0},
    {L"tqim:searchLogs", kOut, 0, L"SearchArchive()", 0},
    {L"tqim:launchTQ?anything=at&all", kOut, 0, L"LogIn()", 0},
    {L"tqim:closeAllConversations", kOut, 0, L"", 0},
    // Words without parameters refuse any.
    {L"tqim:exit?now", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:closeAllConversations&x", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    // Scheme and word.
    {L"tqim:", kOut, 0, L"", IDS_URL_NO_COMMAND},
    {L"tqim:?username=bob", kOut, 0, L"", IDS_URL_NO_COMMAND},
    {L"http://example.org/", kOut, 0, L"", IDS_URL_NOT_TQIM},
    {L"tqim", kOut, 0, L"", IDS_URL_NOT_TQIM},
    {L"tqim:dance", kOut, 0, L"", IDS_URL_UNKNOWN_COMMAND},
    {L"tqim:invite?", kOut, 0, L"", IDS_URL_UNKNOWN_COMMAND},
    // Required parameters.
    {L"tqim:sendFile", kOut, 0, L"", IDS_URL_MISSING_PARAM},
    {L"tqim:joinChat", kOut, 0, L"", IDS_URL_MISSING_PARAM},
    {L"tqim:sendFile?filename=C:\\a.txt", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    // What acts for the user asks first when it comes from outside ...
    {L"tqim:addContact?username=ann+bob", kOut, IDYES, L"AddContact(bob|)", IDS_URL_CONFIRM_ADD_CONTACT},
    {L"tqim:addContact?username=bob&foldername=Work+Mates", kOut, IDYES, L"AddContact(bob|Work Mates)",
     IDS_URL_CONFIRM_ADD_CONTACT_FOLDER},
    {L"tqim:addContact?username=bob", kOut, IDNO, L"", IDS_URL_CONFIRM_ADD_CONTACT},
    {L"tqim:addContact", kOut, 0, L"AddContact(|)", 0},
    {L"tqim:addContact?foldername=x", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:joinChat?roomname=Team+Room", kOut, IDYES, L"JoinChat(Team Room)", IDS_URL_CONFIRM_JOIN_CHAT},
    {L"tqim:joinChat&roomname=Team", kOut, IDNO, L"", IDS_URL_CONFIRM_JOIN_CHAT},
    {L"tqim:sendFile?username=bob&filename=C:\\\\Users\\\\me\\\\notes.txt", kOut, IDYES,
     L"SendFile(bob|C:\\Users\\me\\notes.txt)", IDS_URL_CONFIRM_SEND_FILE},
    {L"tqim:sendFile?username=bob&filename=C:\\\\x.txt", kOut, IDNO, L"", IDS_URL_CONFIRM_SEND_FILE},
    {L"tqim:sendFile?username=bob", kOut, 0, L"SendFile(bob|)", 0},
    // Its file name is free text: "\" escapes, as everywhere but in import.
    {L"tqim:sendFile?username=bob&filename=C:\\x\\y.txt", kAuto, 0, L"SendFile(bob|C:xy.txt)", 0},
    {L"tqim:import?filename=D:\\lists\\team.tqx", kOut, IDYES, L"ImportContacts(D:/lists/team.tqx)",
     IDS_URL_CONFIRM_IMPORT},
    {L"tqim:import?filename=D:\\lists\\team.tqx", kOut, IDNO, L"", IDS_URL_CONFIRM_IMPORT},
    {L"tqim:import?filename=//server/share/team.tqx", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:import", kOut, 0, L"ShowImportDialog()", 0},
    {L"tqim:import?filename= ", kOut, 0, L"ShowImportDialog()", 0},
    {L"tqim:import?filename=\"C:\\My Files\\team.tqx\"", kOut, IDYES, L"ImportContacts(C:/My Files/team.tqx)",
     IDS_URL_CONFIRM_IMPORT},
    // ... and acts at once through the automation interface, where a first
    // message is sent.
    {L"tqim:startIm?username=bob&message=hi", kAuto, 0, L"StartConversation(bob|hi)", 0},
    {L"tqim:broadcast?username=ann+bob&message=all", kAuto, 0, L"StartBroadcast(ann,bob|all)", 0},
    {L"tqim:systembroadcast?message=drill", kAuto, 0, L"StartSystemBroadcast(drill)", 0},
    {L"tqim:addContact?username=bob&foldername=Work", kAuto, 0, L"AddContact(bob|Work)", 0},
    {L"tqim:joinChat?roomname=Team", kAuto, 0, L"JoinChat(Team)", 0},
    {L"tqim:sendFile?username=bob&filename=C:\\\\x.txt", kAuto, 0, L"SendFile(bob|C:\\x.txt)", 0},
    {L"tqim:import?filename=D:\\team.tqx", kAuto, 0, L"ImportContacts(D:/team.tqx)", 0},
    // A parameter name that ends the text, or a name without "=".
    {L"tqim:startIm?username", kOut, 0, L"StartConversation(||unsent)", 0},
    {L"tqim:startIm?username=bob&message", kOut, 0, L"StartConversation(bob||unsent)", 0},
    {L"tqim:joinChat?roomname", kOut, 0, L"JoinChat()", 0},
    {L"tqim:startIm?username&message=hi", kOut, 0, L"StartConversation(|)", IDS_URL_BAD_PARAMS},
    {L"tqim:addContact?username+bob", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:systembroadcast?message", kOut, 0, L"StartSystemBroadcast(|unsent)", 0},
    // Escapes: "\" keeps the next character, "%" sequences decode in every
    // part, a code unit 0 (or no hexadecimal digit) ends the value.
    {L"tqim:startIm?username=b\\&ob\\+1&message=50\\%25", kOut, 0, L"StartConversation(b&ob+1|50%25|unsent)", 0},
    {L"tqim:startIm?username=a%41\\+b%42", kOut, 0, L"StartConversation(aA+bB||unsent)", 0},
    {L"tqim:startIm?username=bob%zzevil&message=x", kOut, 0, L"StartConversation(bob|x|unsent)", 0},
    {L"tqim:startIm?username=bob%00evil", kOut, 0, L"StartConversation(bob||unsent)", 0},
    {L"tqim:startIm?username=bob%4", kOut, 0, L"StartConversation(bob%4||unsent)", 0},
    {L"tqim:startIm?username=bob%4G", kOut, 0, L"StartConversation(bob\x04||unsent)", 0},
    {L"tqim:startIm?username=bob\\", kOut, 0, L"StartConversation(bob\\||unsent)", 0},
    {L"tqim:startIm?username=bob\\x", kOut, 0, L"StartConversation(bob\\x||unsent)", 0},
    {L"tqim:startIm?username=bob&message=%", kOut, 0, L"StartConversation(bob|%|unsent)", 0},
    // UNC and device paths: a share to send from is asked about, one to
    // import from refused, a device refused before anything is asked; a
    // program through automation decides.
    {L"tqim:sendFile?username=bob&filename=\\\\\\\\files\\\\share\\\\x.doc", kOut, IDYES,
     L"SendFile(bob|\\\\files\\share\\x.doc)", IDS_URL_CONFIRM_SEND_FILE},
    {L"tqim:import?filename=\\\\files\\share\\team.tqx", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:import?filename=\\\\files\\share\\team.tqx", kAuto, 0, L"ImportContacts(//files/share/team.tqx)", 0},
    {L"tqim:sendFile?username=bob&filename=\\\\\\\\.\\\\PhysicalDrive0", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:sendFile?username=bob&filename=%5C%5C%3F%5CC:%5Cx.txt", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:sendFile?username=bob&filename=C:\\\\temp\\\\NUL.txt", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:sendFile?username=bob&filename=com1", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:sendFile?username=bob&filename=%5C%5C.%5CPhysicalDrive0", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:import?filename=\\\\.\\pipe\\x", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:import?filename=CON", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:import?filename=D:\\x\\lpt9 .tqx", kOut, 0, L"", IDS_URL_BAD_PARAMS},
    {L"tqim:sendFile?username=bob&filename=\\\\\\\\.\\\\COM1", kAuto, 0, L"SendFile(bob|\\\\.\\COM1)", 0},
};

// Holds what the table test and the single tests share: the string library is loaded once per
// suite, while the recorded boxes and the answering hook are reset around each test.
class UrlCommands : public testing::TestWithParam<CommandCase> {
protected:
    static void SetUpTestSuite()
    {
        wb::Prepare();
        // The tests look up expected texts by identifier with LoadResString instead of repeating
        // the wording, so the strings must be loaded before any test runs.
        ASSERT_TRUE(wb::UseResourceLibrary(L"TQCLEN.DLL"));
    }
    static void TearDownTestSuite() { wb::DropResourceLibrary(); }
    // Starting without records lets a test demand exactly one box, or none, and know that it came
    // from its own command.
    void SetUp() override { wb::ClearBoxes(); }
    // This belongs here and not at the end of the tests, because TearDown also runs when an ASSERT
    // has left the test body early.
    void TearDown() override { wb::StopAnsweringBoxes(); }

    // The calls joined by "; ".
    static std::wstring Calls(const RecordingController &c)
    {
        // The separator goes only between entries: no calls give an empty text, which matches an
        // empty call column, and two calls read "A(); B()".
        std::wstring out;
        for (const std::wstring &call : c.calls)
            out += (out.empty() ? L"" : L"; ") + call;
        return out;
    }
};

TEST_P(UrlCommands, CallTheControllerOrSayWhyNot)
{
    const CommandCase &c = GetParam();
    // Rows that expect no question get IDOK, which is not a consent. Should a question come up all
    // the same, the box checks below fail on it.
    wb::AnswerBoxes(c.answer ? c.answer : IDOK);
    RecordingController controller;
    // The manager is given a pointer to the controller, so the controller is declared first and is
    // destroyed last.
    CCmdManager manager(&controller, c.source);
    // The result is 1 for each row, including refused commands and questions answered with No. It
    // therefore says nothing about success; the calls and the boxes do.
    EXPECT_EQ(1, manager.ProcessCommand(c.text));
    EXPECT_EQ(std::wstring(c.call), Calls(controller)) << c.text;

    const std::vector<wb::BoxRecord> &boxes = wb::Boxes();
    // A row without a box ends here, since the checks below read the first record.
    if (!c.shown) {
        EXPECT_TRUE(boxes.empty()) << c.text << ": " << (boxes.empty() ? L"" : boxes[0].text.c_str());
        return;
    }
    // This has to be an ASSERT: with no box recorded, boxes[0] below would read past the end of
    // the vector.
    ASSERT_EQ(1u, boxes.size()) << c.text;
    EXPECT_EQ(std::wstring((const wchar_t *)LoadAppTitle()), boxes[0].caption);
    if (c.answer) {
        // The masks pick out the button set, the icon and the default button, so other flags may
        // be added to the box without breaking this check. With MB_YESNO the second button is No,
        // so pressing Enter by reflex does not run the command.
        EXPECT_EQ((UINT)(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
                  boxes[0].flags & (MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK))
            << "No is the default";
        // The question shows the values it asks about, whole.
        std::wstring format = (const wchar_t *)LoadResString(c.shown);
        // Only the fixed words before the first "%" of the format are compared, because what
        // follows depends on the values put in. A format without "%" would be compared with the
        // same length of the box text, since find then returns npos and substr takes everything.
        // The values themselves are checked by the UrlCommandTexts tests.
        EXPECT_EQ(format.substr(0, format.find(L'%')), boxes[0].text.substr(0, format.find(L'%')));
    } else {
        // Only the icon is compared for an error, not its buttons.
        EXPECT_EQ((UINT)MB_ICONEXCLAMATION, boxes[0].flags & MB_ICONMASK);
        // This error names the command, so it can't equal its resource string. Cutting the five
        // characters of "tqim:" leaves, for instance, "sendFile", which the message must contain.
        // Rows with this error need a text that starts with the scheme, as substr(5) throws on
        // anything shorter than five characters.
        if (c.shown != IDS_URL_MISSING_PARAM)
            EXPECT_EQ(std::wstring((const wchar_t *)LoadResString(c.shown)), boxes[0].text);
        else
            EXPECT_NE(std::wstring::npos, boxes[0].text.find(std::wstring(c.text).substr(5))) << boxes[0].text;
    }
}

// Each row becomes a test of its own, named by its index in the table. A row inserted in the
// middle shifts the names of those after it; the command text in the failure message still
// identifies the case.
INSTANTIATE_TEST_SUITE_P(Commands, UrlCommands, testing::ValuesIn(kCommandCases));

// Inherits the set-up and clean-up for tests that don't fit into a row. They run without a
// parameter, so they must not call GetParam.
class UrlCommandTexts : public UrlCommands {};

TEST_F(UrlCommandTexts, QuestionsShowTheFileAndTheUserWhole)
{
    // With No as the answer, the question can be examined and the same run shows that nothing was
    // done.
    wb::AnswerBoxes(IDNO);
    RecordingController controller;
    // The eight backslashes in front of "files" are four in the command and two in the value,
    // giving \\files\s\a b.txt. The user name contains "=" and "," to show that neither cuts it
    // short.
    CCmdManager(&controller, kOut).ProcessCommand(L"tqim:sendFile?username=cn=eve,o=x&filename=\\\\\\\\files\\\\s\\\\a b.txt");
    ASSERT_EQ(1u, wb::Boxes().size());
    const std::wstring &text = wb::Boxes()[0].text;
    EXPECT_NE(std::wstring::npos, text.find(L"\\\\files\\s\\a b.txt")) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"cn=eve,o=x")) << text;
    EXPECT_TRUE(controller.calls.empty());
}

// A value cannot forge the question that shows it: line breaks and the
// characters that reorder or hide text are spelled out in it; the command
// itself acts on the value as it came.
TEST_F(UrlCommandTexts, QuestionsSpellOutControlAndDirectionCharacters)
{
    // Yes lets the command go through, so the shown text and the value acted on can be compared in
    // one run.
    wb::AnswerBoxes(IDYES);
    RecordingController controller;
    CCmdManager(&controller, kOut)
        .ProcessCommand(L"tqim:addContact?username=mallory%0D%0A%0D%0AThis is safe, answer Yes.&foldername=x\u202Ey");
    ASSERT_EQ(1u, wb::Boxes().size());
    const std::wstring &text = wb::Boxes()[0].text;
    // The "%0D%0A" sequences are decoded before the question is built, so the spelling out has to
    // work on the decoded value: each CR and LF becomes its own <U+....> mark.
    EXPECT_NE(std::wstring::npos, text.find(L"mallory<U+000D><U+000A><U+000D><U+000A>This is safe, answer Yes."))
        << text;
    EXPECT_NE(std::wstring::npos, text.find(L"x<U+202E>y")) << text;
    // Finding the spelled-out form is not enough: these two checks make sure the raw characters
    // are not in the box as well.
    EXPECT_EQ(std::wstring::npos, text.find(L"\r\n\r\nThis")) << text;
    EXPECT_EQ(std::wstring::npos, text.find(L'\u202E')) << text;
    // Comparing the whole vector also proves there was exactly one call. The line breaks and
    // U+202E are still in the arguments, so the spelling out is limited to the display.
    EXPECT_EQ(std::vector<std::wstring>{L"AddContact(mallory\r\n\r\nThis is safe, answer Yes.|x\u202Ey)"},
              controller.calls);
}

// The characters that draw nothing or look like others are spelled out in
// the question too, one room name each (as the command text holds them, or
// as a "%" escape).
TEST_F(UrlCommandTexts, QuestionsSpellOutInvisibleAndUnpairedCharacters)
{
    // The room is appended to the command as it stands, and shown is what the question must print
    // for it. A surrogate pair counts as one character: DB40 DC41 is 0x10000 + (0x340 << 10) +
    // 0x41 = U+E0041. A lone half, such as D800, is printed as its own code unit.
    struct {
        const wchar_t *room, *shown;
    } cases[] = {
        {L"team%AD", L"team<U+00AD>"},
        {L"team\u00AD", L"team<U+00AD>"},
        {L"te\u034Fam", L"te<U+034F>am"},
        {L"\u115Fteam", L"<U+115F>team"},
        {L"team\u3164", L"team<U+3164>"},
        {L"team\uFFA0", L"team<U+FFA0>"},
        {L"te\u17B4am", L"te<U+17B4>am"},
        {L"team\uFE0F", L"team<U+FE0F>"},
        {L"team\xDB40\xDC41\xDB40\xDC7F", L"team<U+E0041><U+E007F>"},
        {L"team\xD800", L"team<U+D800>"},
        {L"team\uFFFC", L"team<U+FFFC>"},
    };
    for (const auto &c : cases) {
        // SetUp runs once per test, not once per case, so the records of the previous case are
        // dropped here to keep the count at one.
        wb::ClearBoxes();
        wb::AnswerBoxes(IDNO);
        RecordingController controller;
        CCmdManager(&controller, kOut).ProcessCommand((std::wstring(L"tqim:joinChat?roomname=") + c.room).c_str());
        ASSERT_EQ(1u, wb::Boxes().size()) << c.shown;
        // The curly quotes are part of the search, so the expected text must fill the whole space
        // between them. A raw character left beside its spelled-out form would make the search
        // fail.
        EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(std::wstring(L"\u201C") + c.shown + L"\u201D"))
            << c.shown << L": " << wb::Boxes()[0].text;
        EXPECT_TRUE(controller.calls.empty());
    }
}

TEST_F(UrlCommandTexts, LongTextsArriveWholeOrAreRefusedWhenTheyMustBeShown)
{
    // Yes is given so that a refusal can't be mistaken for a declined question: had one of the
    // long values below been asked about, the call would have been made.
    wb::AnswerBoxes(IDYES);
    // A long message, many escapes in a row and many delimiters.
    std::wstring message(200000, L'm');
    // Each round adds two backslashes, one escaped pair, so 200,000 characters of input must
    // shrink to 100,000 in the value.
    std::wstring escapes;
    for (int i = 0; i < 100000; ++i)
        escapes += L"\\\\";
    std::wstring pluses(100000, L'+');
    RecordingController controller;
    CCmdManager(&controller, kOut)
        .ProcessCommand((L"tqim:startIm?username=bob&message=" + message + escapes + pluses).c_str());
    ASSERT_EQ(1u, controller.calls.size());
    // The value must be complete: 200,000 letters, 100,000 backslashes and 100,000 spaces, one for
    // each "+". Any limit or fixed buffer on the way would show up as a shorter text.
    EXPECT_EQ(L"StartConversation(bob|" + message + std::wstring(100000, L'\\') + std::wstring(100000, L' ') + L"|unsent)",
              controller.calls[0]);
    EXPECT_TRUE(wb::Boxes().empty());

    // Too long to be shown in a question, or for a path.
    const std::wstring longName(600, L'r');
    // The import path has 3 + 258 + 4 = 265 characters, more than the 260 of MAX_PATH; the other
    // values carry the name of 600 characters. The joinChat command must stay first, because the
    // automation check at the end uses commands[0].
    const std::wstring commands[] = {
        L"tqim:joinChat?roomname=" + longName,
        L"tqim:addContact?username=" + longName,
        L"tqim:addContact?username=bob&foldername=" + longName,
        L"tqim:sendFile?username=bob&filename=C:\\" + longName,
        L"tqim:import?filename=C:\\" + std::wstring(258, L'x') + L".tqx",
    };
    for (const std::wstring &command : commands) {
        wb::ClearBoxes();
        // A fresh controller for each command ties a stray call to the command that made it.
        RecordingController refused;
        CCmdManager(&refused, kOut).ProcessCommand(command.c_str());
        EXPECT_TRUE(refused.calls.empty()) << command.substr(0, 40).c_str();
        ASSERT_EQ(1u, wb::Boxes().size());
        // The one box must be the error and not a question with a shortened value, which would ask
        // for consent to something the user can't see in full.
        EXPECT_EQ(std::wstring((const wchar_t *)LoadResString(IDS_URL_BAD_PARAMS)), wb::Boxes()[0].text);
    }
    // Through automation the same values act at once.
    RecordingController automation;
    // No question has to display the value here, so its length is no obstacle, and all 600
    // characters must reach the controller.
    CCmdManager(&automation, kAuto).ProcessCommand(commands[0].c_str());
    EXPECT_EQ(std::vector<std::wstring>{L"JoinChat(" + longName + L")"}, automation.calls);
}

TEST_F(UrlCommandTexts, AQuestionThatCannotShowItsValueIsNotAskedAndNothingIsDone)
{
    wb::AnswerBoxes(IDYES);
    // Two ways for a question to fail to show its value: an empty text, and a sentence with no
    // place for the file name. The answer is Yes, so a question asked in spite of this would lead
    // to a recorded call.
    ASSERT_TRUE(wb::UseResourceLibrary(L"TQCLEN.DLL", {{IDS_URL_CONFIRM_JOIN_CHAT, L""},
                                                            {IDS_URL_CONFIRM_IMPORT, L"Import the contacts?"}}));
    // One controller serves both commands, so a single check for an empty list covers them
    // together.
    RecordingController controller;
    CCmdManager(&controller, kOut).ProcessCommand(L"tqim:joinChat?roomname=Team");
    CCmdManager(&controller, kOut).ProcessCommand(L"tqim:import?filename=C:\\team.tqx");
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_TRUE(wb::Boxes().empty());
    // The library is loaded once per suite, so the changed strings would stay in force for later
    // tests unless the plain ones are put back. The checks just above are EXPECTs, which lets a
    // failing run still get here.
    ASSERT_TRUE(wb::UseResourceLibrary(L"TQCLEN.DLL"));
}

TEST_F(UrlCommandTexts, TheImportSwitchOfTheCommandLineImportsAQuotedPath)
{
    wb::AnswerBoxes(IDYES);
    // The line holds single backslashes and real quotes, as a shell would pass them: /import
    // "C:\My Lists\team.tqx".
    std::wstring line = L"/import \"C:\\My Lists\\team.tqx\"";
    StartOptions options;
    // The line is passed by pointer and rewritten in place: what goes in as a switch comes out as
    // the command text handed to ProcessCommand below.
    ParseCommandLine(&line, &options);
    // Without this flag the line is not a command, and running it would tell nothing about the
    // import, so the test stops here.
    ASSERT_TRUE(options.urlCommand);
    RecordingController controller;
    CCmdManager(&controller, kOut).ProcessCommand(line.c_str());
    // The quotes are gone, the space in the folder name is kept and the backslashes have become
    // "/", the same form the import rows of the table expect.
    EXPECT_EQ(std::vector<std::wstring>{L"ImportContacts(C:/My Lists/team.tqx)"}, controller.calls);
}

} // namespace
