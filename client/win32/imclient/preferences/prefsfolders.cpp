// The File transfer and History pages of the preferences dialog (see
// prefsfolders.h).
#include "prefsfolders.h"

#include <commctrl.h>
#include <shlobj.h>

#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "prefspaths.h"
#include "prefslinks.h"
#include "provcalls.h"
#include "util/waitcursor.h"
#include "util/bstrtext.h"

// Runs two dialog pages that load their settings from g_prefsStore into controls, note the user's
// edits and write everything back in Apply, which does nothing while m_changed is unset. A new
// folder is handled before the other settings, so one that CheckFolderToKeep rejects leaves the
// store as it was and the page still marked as changed. The history page also passes its new
// folder to the history object and can purge files at once through this pointer, which stays null
// until it is set elsewhere.
bool (*g_prefsPurgeHistoryFile)(const wchar_t *path, int days) = nullptr;

namespace {

// One less than the buffer in BrowsePrefsFolder, so a path read with this limit fits there
// together with its terminating null.
const int kFolderChars = 519;

int CALLBACK SelectStartFolder(HWND browser, UINT msg, LPARAM, LPARAM data)
{
    // The browser window can take a selection only once it reports that it is initialised. TRUE
    // says that data is a path string and not an item list.
    if (msg == BFFM_INITIALIZED)
        ::SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

} // namespace

bool BrowsePrefsFolder(HWND owner, UINT title, std::wstring &folder)
{
    // The buffer holds the start path for the callback and later receives the chosen path, so it
    // has to live until the browser has closed.
    wchar_t buffer[520] = {};
    if (!folder.empty())
        lstrcpynW(buffer, folder.c_str(), 520);
    else
        ::GetCurrentDirectoryW(260, buffer);
    // The browser can select only a folder that exists, so a missing one is made first; a device
    // name is left alone. A failure here is ignored, and a folder that was made stays on disk even
    // if the user cancels.
    if (!folder.empty() && ::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !PathNamesDevice(folder.c_str()))
        ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring caption = TextString(LoadResString(title));
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = caption.c_str();
    info.lpfn = SelectStartFolder;
    info.lParam = (LPARAM)buffer;
    PIDLIST_ABSOLUTE chosen = g_clientSeams.browseForFolder(&info);
    if (!chosen)
        return false;
    // Items without a file system path, such as some virtual folders, fail here, and the caller's
    // folder then keeps its value. The item list belongs to this function and is freed either way.
    bool ok = ::SHGetPathFromIDListW(chosen, buffer) != FALSE;
    ::CoTaskMemFree(chosen);
    if (ok)
        folder = buffer;
    return ok;
}

// ---- File transfer page ----

LRESULT CPrefsFileTransferDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    {
        WaitCursor wait;
        PrefsStore &store = g_prefsStore;
        m_alwaysDownload = store.GetAlwaysDownload() != 0;
        m_downloadToPath = store.GetDownloadToPath() != 0;
        m_folder = TextString(store.GetDownloadPath());
    }
    // Setting the field's text sends EN_CHANGE straight to OnCommand. Without this flag, opening
    // the page would count as editing the folder.
    m_initialising = true;
    CheckItem(m_hWnd, IDC_ALWAYS_DOWNLOAD, m_alwaysDownload);
    CheckItem(m_hWnd, IDC_DOWNLOAD_TO_FOLDER, m_downloadToPath);
    SetDlgItemTextW(IDC_DOWNLOAD_FOLDER, m_folder.c_str());
    EnableFolder();
    m_initialising = false;
    return TRUE;
}

void CPrefsFileTransferDlg::EnableFolder()
{
    // Reads the check box and not m_downloadToPath, because the member follows the box only when
    // Apply runs.
    bool on = IsItemChecked(m_hWnd, IDC_DOWNLOAD_TO_FOLDER);
    EnableItem(m_hWnd, IDC_DOWNLOAD_FOLDER, on);
    EnableItem(m_hWnd, IDC_BROWSE, on);
}

LRESULT CPrefsFileTransferDlg::OnCommand(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    WORD id = LOWORD(wp), code = HIWORD(wp);
    // The page only observes commands, so they go on to the default handling.
    handled = FALSE;
    if (m_initialising)
        return 0;
    if (id == IDC_DOWNLOAD_FOLDER && code == EN_CHANGE) {
        m_folderEdited = true;
        SetChanged();
    } else if (id == IDC_BROWSE && code == BN_CLICKED) {
        // The browser starts from the text in the field, so a path typed but not yet applied is
        // its starting point.
        std::wstring folder = TextString(ItemText(m_hWnd, IDC_DOWNLOAD_FOLDER, kFolderChars));
        if (BrowsePrefsFolder(m_hWnd, IDS_DOWNLOAD_FOLDER_TITLE, folder)) {
            m_folder = folder;
            SetDlgItemTextW(IDC_DOWNLOAD_FOLDER, folder.c_str());
            m_folderEdited = true;
            SetChanged();
        }
    } else if (IsChangeNotice(code)) {
        SetChanged();
        EnableFolder();
    }
    return 0;
}

bool CPrefsFileTransferDlg::Apply()
{
    if (!m_changed)
        return true;
    m_alwaysDownload = IsItemChecked(m_hWnd, IDC_ALWAYS_DOWNLOAD);
    m_downloadToPath = IsItemChecked(m_hWnd, IDC_DOWNLOAD_TO_FOLDER);
    m_folder = TextString(ItemText(m_hWnd, IDC_DOWNLOAD_FOLDER, kFolderChars));
    PrefsStore &store = g_prefsStore;
    // Only an edited folder is checked, so a stored folder that is currently unreachable does not
    // block the other settings. After a refusal both flags stay set and the next Apply checks
    // again.
    if (m_folderEdited) {
        if (!CheckFolderToKeep(m_folder.c_str()))
            return false;
        store.SetDownloadPath(_bstr_t(m_folder.c_str()));
        m_folderEdited = false;
    }
    WaitCursor wait;
    store.SetAlwaysDownload(m_alwaysDownload);
    store.SetDownloadToPath(m_downloadToPath);
    m_changed = false;
    return true;
}

// ---- History page ----

std::wstring CPrefsHistoryDlg::UserFolderName(const wchar_t *authId)
{
    std::wstring name = authId ? authId : L"";
    for (wchar_t &c : name) {
        // CharLowerW converts a single character when the pointer's high part is zero and returns
        // it the same way, hence the casts. "CORP\User1" becomes "corp_user1", and a null id gives
        // an empty name.
        c = (wchar_t)(UINT_PTR)::CharLowerW((LPWSTR)(UINT_PTR)c);
        if (!::IsCharAlphaNumericW(c))
            c = L'_';
    }
    return name;
}

LRESULT CPrefsHistoryDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    {
        WaitCursor wait;
        PrefsStore &store = g_prefsStore;
        m_displayHistory = store.GetDisplayHistory() != 0;
        m_storeLocally = store.GetStoreHistoryLocally() != 0;
        m_folder = TextString(store.GetHistoryPath());
        m_daysToKeep = store.GetHistoryDaysToKeep();
        m_maxDisplay = store.GetHistoryMaxDisplay();
    }
    m_initialising = true;
    CheckItem(m_hWnd, IDC_STORE_HISTORY, m_storeLocally);
    CheckItem(m_hWnd, IDC_DISPLAY_HISTORY, m_displayHistory);
    SetDlgItemTextW(IDC_HISTORY_FOLDER, m_folder.c_str());
    HWND spin = GetDlgItem(IDC_SPIN);
    ::SendMessageW(spin, UDM_SETBUDDY, (WPARAM)GetDlgItem(IDC_HISTORY_COUNT), 0);
    ::SendMessageW(spin, UDM_SETBASE, 10, 0);
    ::SendMessageW(spin, UDM_SETRANGE32, 1, MAX_DISPLAY);
    ::SendMessageW(spin, UDM_SETPOS32, 0, m_maxDisplay);
    EnableRules();
    HWND days = GetDlgItem(IDC_SPIN_DAYS);
    ::SendMessageW(days, UDM_SETBUDDY, (WPARAM)GetDlgItem(IDC_HISTORY_DAYS), 0);
    ::SendMessageW(days, UDM_SETBASE, 10, 0);
    ::SendMessageW(days, UDM_SETRANGE32, 1, MAX_DAYS);
    ::SendMessageW(days, UDM_SETPOS32, 0, m_daysToKeep);
    m_initialising = false;
    return TRUE;
}

void CPrefsHistoryDlg::EnableRules()
{
    bool store = IsItemChecked(m_hWnd, IDC_STORE_HISTORY);
    EnableItem(m_hWnd, IDC_HISTORY_FOLDER, store);
    EnableItem(m_hWnd, IDC_BROWSE, store);
    bool display = IsItemChecked(m_hWnd, IDC_DISPLAY_HISTORY);
    EnableItem(m_hWnd, IDC_HISTORY_COUNT, display);
    EnableItem(m_hWnd, IDC_SPIN, display);
}

void CPrefsHistoryDlg::ClampNumber(int id, int max)
{
    // The leading digits count; none reads as 0.
    _bstr_t text = ItemText(m_hWnd, id, 126);
    const wchar_t *p = text.length() ? (const wchar_t *)text : L"";
    // The loop ends as soon as the value passes max, so long input cannot overflow. With max 5000,
    // "99999" stops at 9999 and the field becomes 5000 with a beep; "12a" reads as 12 and is left
    // alone; an empty field becomes 1. A replacement is itself in range, so a notice it raises
    // changes nothing more.
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9' && value <= max; ++p)
        value = value * 10 + (*p - L'0');
    if (value > max) {
        SetDlgItemTextW(id, std::to_wstring(max).c_str());
        g_clientSeams.messageBeep(MB_OK);
    } else if (value == 0) {
        SetDlgItemTextW(id, L"1");
    }
}

LRESULT CPrefsHistoryDlg::OnCommand(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    WORD id = LOWORD(wp), code = HIWORD(wp);
    handled = FALSE;
    // Handled before the m_initialising test, so the limits also hold for numbers put in while the
    // page is being set up.
    if (code == EN_UPDATE && (id == IDC_HISTORY_COUNT || id == IDC_HISTORY_DAYS)) {
        ClampNumber(id, id == IDC_HISTORY_COUNT ? MAX_DISPLAY : MAX_DAYS);
        return 0;
    }
    if (id == IDC_CLEAR_HISTORY && code == BN_CLICKED) {
        BOOL number = FALSE;
        // The days come from the field even if they were not applied, so the question and the
        // purge use the number the user sees. The store is not written here.
        m_daysToKeep = (int)GetDlgItemInt(IDC_HISTORY_DAYS, &number, TRUE);
        wchar_t text[512];
        FormatResText(text, 512, LoadResString(IDS_HISTORY_CLEAR_ASK), "d", m_daysToKeep);
        if (AskYesNo(text) == IDYES)
            ClearHistory();
        return 0;
    }
    if (m_initialising)
        return 0;
    if (id == IDC_BROWSE && code == BN_CLICKED) {
        std::wstring folder = m_folder;
        if (BrowsePrefsFolder(m_hWnd, IDS_HISTORY_FOLDER_TITLE, folder)) {
            m_folder = folder;
            m_folderBrowsed = true;
            SetDlgItemTextW(IDC_HISTORY_FOLDER, folder.c_str());
            SetChanged();
        }
    } else if (IsChangeNotice(code)) {
        SetChanged();
        EnableRules();
    }
    return 0;
}

void CPrefsHistoryDlg::ClearHistory()
{
    // The folder to purge is named after the signed-in user, so without one the command ends with
    // no message.
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return;
    // The files that kept their old messages, one a line.
    std::wstring notPurged;
    {
        WaitCursor wait;
        std::wstring folder = m_folder + L"\\" + UserFolderName(TextString(ProvUserGetAuthId(user)).c_str());
        WIN32_FIND_DATAW found;
        HANDLE search = ::FindFirstFileW((folder + L"\\*.hst").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring path = folder + L"\\" + found.cFileName;
                // A directory whose name matches the pattern is passed over. A file that cannot be
                // purged is noted and the search goes on with the next one.
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && g_prefsPurgeHistoryFile &&
                    !g_prefsPurgeHistoryFile(path.c_str(), m_daysToKeep))
                    notPurged += (notPurged.empty() ? L"" : L"\r\n") + path;
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
    }
    if (notPurged.empty()) {
        ShowResMessage(IDS_HISTORY_CLEARED);
        return;
    }
    _bstr_t format = LoadResString(IDS_HISTORY_NOT_CLEARED);
    // The list of paths has no fixed limit, so the buffer is sized from the format plus the list;
    // the placeholder the list replaces makes this slightly more than needed.
    std::wstring text(format.length() + notPurged.size() + 1, L'\0');
    FormatResText(&text[0], text.size(), Text(format), "s", notPurged.c_str());
    ShowMessageBox(text.c_str(), MB_ICONWARNING);
}

bool CPrefsHistoryDlg::ChangeFolder(const std::wstring &folder)
{
    // The check comes first, then the stored path, then the history object. A failure at any step
    // leaves m_folderBrowsed set, so the next Apply repeats all of them, including a store write
    // that already happened.
    if (!CheckFolderToKeep(folder.c_str()))
        return false;
    g_prefsStore.SetHistoryPath(_bstr_t(folder.c_str()));
    ITQHistory *history = g_prefsLinks.history ? g_prefsLinks.history() : nullptr;
    if (!history)
        return false;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    std::wstring name = user ? UserFolderName(TextString(ProvUserGetAuthId(user)).c_str()) : std::wstring();
    if (FAILED(ProvHistorySetPath(history, _bstr_t(folder.c_str()), _bstr_t(name.c_str()))))
        return false;
    m_folderBrowsed = false;
    return true;
}

bool CPrefsHistoryDlg::Apply()
{
    if (!m_changed)
        return true;
    m_storeLocally = IsItemChecked(m_hWnd, IDC_STORE_HISTORY);
    m_displayHistory = IsItemChecked(m_hWnd, IDC_DISPLAY_HISTORY);
    BOOL number = FALSE;
    m_daysToKeep = (int)GetDlgItemInt(IDC_HISTORY_DAYS, &number, TRUE);
    m_maxDisplay = (int)GetDlgItemInt(IDC_HISTORY_COUNT, &number, TRUE);
    std::wstring folder = TextString(ItemText(m_hWnd, IDC_HISTORY_FOLDER, kFolderChars));
    // The history object is given a path only after browsing, so changing just the numbers or
    // switches does not touch it.
    if (m_folderBrowsed) {
        if (!ChangeFolder(folder))
            return false;
        m_folder = folder;
    }
    WaitCursor wait;
    PrefsStore &store = g_prefsStore;
    store.SetDisplayHistory(m_displayHistory);
    store.SetStoreHistoryLocally(m_storeLocally);
    store.SetHistoryMaxDisplay(m_maxDisplay);
    store.SetHistoryDaysToKeep(m_daysToKeep);
    m_changed = false;
    return true;
}
