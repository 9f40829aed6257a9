// Saving a conversation window's conversation as a text file the user
// keeps: Save, Save As, the file-sharing product's folder, the question at
// closing, and opening a saved file. The file itself is convdlgs/savedconv.h.
#include "convwnd.h"

#include "convdlgs/savedconv.h"
#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "dialogs/noticedlgs.h"
#include "settings/prefsstore.h"
#include "util/bstrtext.h"

namespace {

const wchar_t kSharedProductKey[] = L"SOFTWARE\\Ostrel Pellow\\";

std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

// A text value of an open key, empty when missing or not text.
std::wstring ReadText(HKEY key, const wchar_t *name, DWORD maxBytes)
{
    std::vector<wchar_t> buffer(maxBytes / sizeof(wchar_t) + 1, L'\0');
    DWORD type = 0, size = maxBytes;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::wstring();
    buffer[size / sizeof(wchar_t) < buffer.size() ? size / sizeof(wchar_t) : buffer.size() - 1] = L'\0';
    return buffer.data();
}

// The file-sharing product's folder for its user, empty when it has none.
std::wstring SharedFolder()
{
    HKEY tray = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kSharedProductKey) + L"TrayApp").c_str(), 0, KEY_READ,
                      &tray) != ERROR_SUCCESS)
        return std::wstring();
    const std::wstring user = ReadText(tray, L"UserName", 520);
    std::wstring folder;
    HKEY own = nullptr;
    if (!user.empty() && RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kSharedProductKey) + user).c_str(), 0,
                                       KEY_READ, &own) == ERROR_SUCCESS) {
        folder = ReadText(own, L"FolderPath", 2 * MAX_PATH);
        RegCloseKey(own);
    }
    if (folder.empty()) {
        const std::wstring common = ReadText(tray, L"FolderPath", 2 * MAX_PATH);
        if (!common.empty())
            folder = WithBackslash(common) + user + L"\\home";
    }
    RegCloseKey(tray);
    return folder;
}

} // namespace

void CConversationWnd::BuildSaveText(std::wstring &text)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < m_participants.GetCount(); i++)
        if (CParticipant *p = m_participants.GetAt(i))
            names.push_back(Text(p->m_displayName.length() ? p->m_displayName : p->m_userId));
    _bstr_t transcript;
    m_record.GetText(transcript);
    text = BuildSavedConversationText(m_firstWriter.length() ? (const wchar_t *)m_firstWriter : nullptr, names,
                                      Text(transcript), SavedAtNow().c_str());
}

bool CConversationWnd::SaveToFile(const wchar_t *path)
{
    std::wstring text;
    BuildSaveText(text);
    return WriteSavedConversation(path, text);
}

_bstr_t CConversationWnd::GetLogFolder()
{
    if (m_logFolder.empty())
        m_logFolder = Text(g_prefsStore.GetMsgLocalLogPath());
    // The folder found (the stored one, or the documents folder's
    // "LogFiles") is the window's from now on; only a folder the user chose
    // is written back to the setting.
    _bstr_t folder = ResolveLogFolder(m_logFolder.c_str());
    if (folder.length())
        m_logFolder = Text(folder);
    return folder;
}

bool CConversationWnd::AskSaveFileName(const wchar_t *folder, bool isLogFolder, std::wstring &path)
{
    SYSTEMTIME now = {};
    g_clientSeams.getLocalTime(&now);
    wchar_t file[MAX_PATH] = L"";
    lstrcpynW(file, DefaultSavedFileName(now).c_str(), MAX_PATH);
    const std::wstring filter = FileDialogFilter(IDS_FILTER_SAVED_CONVERSATIONS, L"*.txt");
    _bstr_t title = LoadResString(IDS_SAVE_CONVERSATION_TITLE);
    const FileDialogRequest request = {
        m_hWnd, filter.c_str(), Text(title), folder, L"txt",
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN};
    WORD offset = 0;
    if (!AskFileName(true, request, file, MAX_PATH, &offset) || !file[0])
        return false;
    path = file;
    const size_t nameAt = offset && offset < path.size() ? offset
                          : path.find_last_of(L'\\') == std::wstring::npos ? 0
                                                                            : path.find_last_of(L'\\') + 1;
    m_lastSavedName = path.substr(nameAt);
    if (isLogFolder && nameAt) {
        m_logFolder = path.substr(0, nameAt);
        m_logFolderChanged = true;
    }
    return true;
}

// A save that fails is reported: the user must not believe the
// conversation kept when it is not.
int CConversationWnd::SaveAs()
{
    std::wstring path;
    _bstr_t folder = GetLogFolder();
    if (!AskSaveFileName(Text(folder), true, path))
        return 0;
    m_savedOnce = true;
    if (SaveToFile(path.c_str()))
        return 1;
    wchar_t text[1024];
    FormatResText(text, ARRAYSIZE(text), Text(LoadResString(IDS_SAVE_FAILED)), "s", path.c_str());
    ShowMessageBox(text, MB_OK | MB_ICONERROR);
    return -1;
}

void CConversationWnd::Save()
{
    if (!m_savedOnce || m_lastSavedName.empty()) {
        SaveAs();
        return;
    }
    const std::wstring path = WithBackslash(Text(GetLogFolder())) + m_lastSavedName;
    if (SaveToFile(path.c_str()))
        return;
    wchar_t text[1024];
    FormatResText(text, ARRAYSIZE(text), Text(LoadResString(IDS_SAVE_FAILED)), "s", path.c_str());
    ShowMessageBox(text, MB_OK | MB_ICONERROR);
}

void CConversationWnd::SaveToSharedFolder()
{
    const std::wstring folder = SharedFolder();
    if (folder.empty()) {
        ShowMessageBox(Text(LoadResString(IDS_SHARED_FOLDER_MISSING)), MB_OK | MB_ICONWARNING);
        return;
    }
    std::wstring path;
    if (!AskSaveFileName(folder.c_str(), false, path))
        return;
    if (!SaveToFile(path.c_str())) {
        wchar_t text[1024];
        FormatResText(text, ARRAYSIZE(text), Text(LoadResString(IDS_SAVE_FAILED)), "s", path.c_str());
        ShowMessageBox(text, MB_OK | MB_ICONERROR);
    }
}

int CConversationWnd::AskToSave()
{
    // A broadcast is kept in the sent broadcasts' history; it is never
    // saved as a conversation.
    if (IsBroadcastKind() || m_forceNoSave || !m_viewer.Transcript().m_hWnd || m_viewer.Transcript().GetTextLength() == 0 ||
        !g_prefsStore.GetAskToSave())
        return 1;
    CSaveLogQuery question;
    const INT_PTR answer = question.DoModal(m_hWnd);
    if (answer != IDYES && answer != IDNO)
        return 0;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (user)
        g_prefsStore.SetAskToSave(question.AskAgain());
    // Yes: the close goes on only once the file is written; a cancelled
    // dialog or a failed write (reported) keeps the window open.
    return answer == IDNO || SaveAs() == 1 ? 1 : 0;
}

void CConversationWnd::OpenSaved()
{
    _bstr_t folder = GetLogFolder();
    wchar_t file[MAX_PATH] = L"";
    const std::wstring filter = FileDialogFilter(IDS_FILTER_SAVED_CONVERSATIONS, L"*.txt");
    _bstr_t title = LoadResString(IDS_OPEN_CONVERSATION_TITLE);
    const FileDialogRequest request = {m_hWnd, filter.c_str(), Text(title), Text(folder), nullptr,
                                       OFN_NOREADONLYRETURN | OFN_NOCHANGEDIR | OFN_HIDEREADONLY};
    if (AskFileName(false, request, file, MAX_PATH) && file[0])
        ShellOpenFile(file);
}

bool CConversationWnd::ShellOpenFile(const wchar_t *path) { return OpenSavedConversation(m_hWnd, path); }
