// Adding the contacts of a ".tqx" file to the contact list (importexport.h).
#include "importexport.h"

#include <oleauto.h>

#include <string>

#include "contacts/contactsctrl.h"
#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqwaitpump.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/clutilfiles.h"

namespace {

const wchar_t kReportName[] = L"QuilletImport.rpt";

std::wstring Res(UINT id) { return ItemText(LoadResString(id)); }

// Messages another thread sends this one are answered; posted ones wait.
void AnswerSentMessages()
{
    // PeekMessageW itself hands waiting sent messages to their window procedures; msg is not
    // looked at. Without such calls the dialog's thread would hang in a SendMessage to this thread
    // while the import runs.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// A folder for the import, made through the main contact list (so that it
// shows there); without that list, through the provider.
bool ImportFolder(const wchar_t *name)
{
    // When the main list exists its answer is final; the provider is not tried after a refusal.
    if (CContactsCtrl *main = MainContactsCtrl())
        return main->CreateFolder(name, false);
    CComPtr<ITQUser> user = SignedInUser();
    CComPtr<ITQFolder> root, folder;
    return user && SUCCEEDED(ProvUserGetRootFolder(user, &root)) && root &&
           SUCCEEDED(ProvFolderCreateFolder(root, name, &folder)) && folder;
}

} // namespace

_bstr_t CImportContacts::GetReportPath()
{
    // An empty result means that there is no folder for the report. Import then runs without one.
    _bstr_t folder;
    if (!GetAppDataFolder(folder))
        return L"";
    std::wstring path = ItemText(folder);
    path += L"\\";
    path += kReportName;
    // The _bstr_t built for the return copies the characters before path is destroyed.
    return path.c_str();
}

_bstr_t CImportContacts::PromptFileName() { return AskContactFile(m_owner, false); }

bool CImportContacts::Run()
{
    _bstr_t path = PromptFileName();
    return path.length() && Import(path);
}

// Creates one contact and turns the provider's error into a Result. It never creates a folder: a
// name that can't be found puts the contact into the root folder, so Import makes sure of the
// folder before it comes here.
CImportContacts::Result CImportContacts::AddContact(const wchar_t *userId, const wchar_t *displayName,
                                                    const wchar_t *folderName)
{
    if (!userId || !*userId)
        return NO_USER_ID;
    CComPtr<ITQUser> user = SignedInUser();
    // FAILED without parentheses is the Result value. The Windows macro of that name expands only
    // when a parenthesis follows.
    if (!user)
        return FAILED;
    CComPtr<ITQFolder> folder;
    if (folderName && *folderName && SUCCEEDED(ProvUserFindFolder(user, folderName, &folder)) && folder) {
        if (CContactsCtrl *main = MainContactsCtrl())
            main->ExpandFolder(folderName);
    } else {
        // Empties the pointer before its address is passed again, as CComPtr's & operator expects.
        folder.Release();
        ProvUserGetRootFolder(user, &folder);
    }
    CComPtr<ITQContact> contact;
    if (!folder || FAILED(ProvFolderCreateContact(folder, userId, &contact)) || !contact) {
        // The reason is the provider's last error, so it is read before another provider call can
        // replace it. Too many contacts and too many folders both become LIST_FULL, which ends the
        // whole import.
        switch (g_providerHolder->GetLastError()) {
        case TQErrUserNotFound: return USER_NOT_FOUND;
        case TQErrDuplicateContact: return DUPLICATE;
        case TQErrCantAddSelf: return OWN_USER;
        case TQErrTooManyContacts:
        case TQErrTooManyFolders: return LIST_FULL;
        default: return FAILED;
        }
    }
    // An entry without a display name is shown under its user id. The contact exists by now, so
    // the outcome of naming it does not change the result.
    ProvContactSetDisplayName(contact, NameWithoutSemicolons(displayName && *displayName ? displayName : userId).c_str());
    return ADDED;
}

// Does nothing while no report is open, so the callers can write lines whether or not the file
// could be created.
void CImportContacts::WriteReportText(const wchar_t *text)
{
    if (m_report == INVALID_HANDLE_VALUE || !text || !*text)
        return;
    // The length -1 makes the count include the final zero, which the write below leaves off: "añ"
    // needs 1 + 2 + 1 = 4 bytes and 3 are written. A count of 0 is a failed conversion and 1 an
    // empty text.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], bytes, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(m_report, utf8.data(), static_cast<DWORD>(bytes - 1), &written, nullptr);
}

void CImportContacts::WriteReportHeader()
{
    if (m_report == INVALID_HANDLE_VALUE)
        return;
    static const unsigned char bom[] = {0xEF, 0xBB, 0xBF};
    DWORD written = 0;
    // The byte order mark has to be the first thing in the file, so this method must run before
    // the other report writers.
    WriteFile(m_report, bom, sizeof bom, &written, nullptr);
    SYSTEMTIME now = {};
    g_clientSeams.getLocalTime(&now);
    DATE date = 0;
    BSTR shown = nullptr;
    std::wstring when;
    // The local time goes through a DATE to get the user's own date format. If either step fails,
    // the header is written with an empty date line.
    if (SystemTimeToVariantTime(&now, &date) && SUCCEEDED(VarBstrFromDate(date, LOCALE_USER_DEFAULT, 0, &shown))) {
        when = shown ? shown : L"";
        SysFreeString(shown);
    }
    std::wstring text = Res(IDS_APP_TITLE) + Res(IDS_REPORT_HEADER) + L"\r\n" + when + L"\r\n\r\n";
    WriteReportText(text.c_str());
}

void CImportContacts::WriteReportLine(const ContactPair &pair, const wchar_t *folderName, Result result)
{
    std::wstring line = Res(IDS_COLUMN_USERID) + L": \"" + ItemText(pair.userId) + L"\", " +
                        Res(IDS_COLUMN_CONTACT) + L": \"" + ItemText(pair.displayName) + L"\", " +
                        Res(IDS_COLUMN_FOLDER) + L": ";
    // An empty folder name stands for the root, which is shown as resource text without quotes.
    line += folderName && *folderName ? L"\"" + std::wstring(folderName) + L"\"" : Res(IDS_REPORT_ROOT);
    // Indexed by Result, so the order must follow the enum: DUPLICATE is 2 and picks the third
    // entry. NO_USER_ID (1) and USER_NOT_FOUND (5) share a text. A new Result needs its entry at
    // the same place.
    static const UINT reasons[] = {0, IDS_REPORT_NO_USER, IDS_REPORT_DUPLICATE, IDS_REPORT_ERROR,
                                   IDS_REPORT_LIST_FULL, IDS_REPORT_NO_USER, IDS_REPORT_OWN_USER};
    if (result == ADDED)
        line += Res(IDS_REPORT_ADDED);
    else
        line += Res(IDS_REPORT_NOT_ADDED) + Res(reasons[result]);
    line += L"\r\n";
    WriteReportText(line.c_str());
}

void CImportContacts::WriteReportSummary()
{
    std::wstring text = L"\r\n" + std::to_wstring(m_added) + Res(IDS_REPORT_ADDED) + L"\r\n" +
                        std::to_wstring(m_duplicates) + Res(IDS_REPORT_DUPLICATES) + L"\r\n" +
                        std::to_wstring(m_failed) + Res(IDS_REPORT_FAILED) + L"\r\n";
    if (m_own) {
        wchar_t own[256];
        FormatResText(own, 256, Res(IDS_REPORT_OWN_USERS).c_str(), "d", static_cast<int>(m_own));
        text += own;
        text += L"\r\n";
    }
    WriteReportText(text.c_str());
}

// A missing id, an unknown user, a general failure and a full list are all counted as failed.
void CImportContacts::CountImportResult(Result result)
{
    switch (result) {
    case ADDED: ++m_added; break;
    case DUPLICATE: ++m_duplicates; break;
    case OWN_USER: ++m_own; break;
    default: ++m_failed; break;
    }
}

void CImportContacts::ShowResult(CImportDlg &dialog, bool endedFull)
{
    wchar_t text[1024];
    // m_own is not treated as an issue: WriteXml puts the user's own entry first, so importing
    // one's own export normally meets it.
    if (!m_duplicates && !m_failed && !endedFull) {
        FormatResText(text, 1024, Res(IDS_IMPORT_DONE).c_str(), "d", static_cast<int>(m_added));
        dialog.SetProgressText(text);
        return;
    }
    // The total leaves out the user's own entries: 5 added, 2 duplicates, 1 failed and 1 own give
    // a total of 8. The letters in the format string must match the arguments in number and order.
    FormatResText(text, 1024, Res(IDS_IMPORT_DONE_ISSUES).c_str(), "dddds", static_cast<int>(m_added),
                  static_cast<int>(m_added + m_duplicates + m_failed), static_cast<int>(m_duplicates),
                  static_cast<int>(m_failed), ItemText(m_reportPath));
    std::wstring shown = endedFull ? Res(IDS_IMPORT_ENDED_FULL) : std::wstring();
    shown += text;
    dialog.SetProgressText(shown.c_str());
}

// Handles the root section and the current folder alike. A cancel also returns true, since false
// is kept for a full list; the caller has to ask the dialog about cancelling.
bool CImportContacts::ImportEntries(CImportExportXmlMgr &xml, CImportDlg &dialog, bool root,
                                    const wchar_t *folderName)
{
    const long count = root ? xml.GetRootContactCount() : xml.GetFolderContactCount();
    for (long n = 0; n < count; ++n) {
        dialog.SetProgressCount(count, n + 1);
        ContactPair pair;
        if (root)
            xml.GetRootContact(n, pair);
        else
            xml.GetFolderContact(n, pair);
        Result result = AddContact(ItemText(pair.userId), ItemText(pair.displayName), folderName);
        WriteReportLine(pair, folderName, result);
        CountImportResult(result);
        // Tested after reporting and counting, so the entry that met the limit is still in the
        // report and among the failed ones.
        if (result == LIST_FULL)
            return false;
        // Done after each entry, so that the dialog's thread never waits longer than one contact
        // for an answer.
        AnswerSentMessages();
        if (dialog.IsCancelled())
            break;
    }
    return true;
}

// Runs on the calling thread from loading to the closing of the dialog. Failures before the dialog
// is ready return false. After that the result is true, even if the user cancelled or the list
// became full; the dialog and the report tell the difference.
bool CImportContacts::Import(const wchar_t *path)
{
    // The limit also keeps the path within the message buffers below.
    if (!path || wcslen(path) > MAX_PATH_CHARS)
        return false;
    CImportExportXmlMgr xml;
    wchar_t text[MAX_PATH + 256];
    if (!xml.Load(path)) {
        FormatResText(text, MAX_PATH + 256, Res(IDS_IMPORT_UNREADABLE).c_str(), "s", path);
        ShowMessageBox(text, MB_ICONEXCLAMATION);
        return false;
    }
    if (!xml.FindContactList()) {
        FormatResText(text, MAX_PATH + 256, Res(IDS_IMPORT_NO_LIST).c_str(), "s", path);
        ShowMessageBox(text, MB_ICONEXCLAMATION);
        return false;
    }
    CImportDlg dialog;
    // Events and path must be set before the thread starts: the thread waits on the kill event,
    // and OnInitDialog puts the path into the caption.
    dialog.CreateEvents();
    dialog.SetPath(path);
    if (!dialog.StartThread())
        return false;
    // The window is made on the other thread, so its controls can't be filled before it reports
    // ready. Messages are pumped meanwhile, to keep this thread's windows working.
    while (!dialog.IsReady()) {
        if (!PumpWaitingMessages()) {
            dialog.Stop();
            return false;
        }
        Sleep(10);
    }
    // Reset here, so that a second import with the same object does not add to the first one's
    // numbers.
    m_added = m_duplicates = m_failed = m_own = 0;
    m_reportPath = GetReportPath();
    // CREATE_ALWAYS replaces the report of the previous import. If the file can't be created the
    // import still runs, without a report.
    m_report = m_reportPath.length() ? CreateFileW(m_reportPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr)
                                     : INVALID_HANDLE_VALUE;
    WriteReportHeader();
    dialog.SetCurrentFolder(Res(IDS_IMPORT_ROOT).c_str());
    bool endedFull = !ImportEntries(xml, dialog, true, L"");
    if (!endedFull && !dialog.IsCancelled() && xml.GetFolderCount() > 0) {
        CComPtr<ITQUser> user = SignedInUser();
        for (bool more = xml.HasFolder(); more && user; more = xml.NextFolder()) {
            _bstr_t name = xml.GetFolderName();
            dialog.SetCurrentFolder(ItemText(name));
            CComPtr<ITQFolder> folder;
            // The folder must exist before its entries are added, because AddContact looks it up
            // by name and would otherwise use the root. A folder that can't be created ends the
            // import in the same way as a full list.
            if ((FAILED(ProvUserFindFolder(user, name, &folder)) || !folder) && !ImportFolder(ItemText(name))) {
                endedFull = true;
                break;
            }
            if (!ImportEntries(xml, dialog, false, ItemText(name))) {
                endedFull = true;
                break;
            }
            if (dialog.IsCancelled())
                break;
        }
    }
    // The new contacts into the main list.
    if (CContactsCtrl *main = MainContactsCtrl()) {
        // Done once for the whole import, also after a cancel or a full list, because the contacts
        // added up to then stay.
        main->Tree().SyncFromProvider();
        main->Invalidate();
    }
    // SetProgressText resets the dialog's cancelled flag. After a cancel the result therefore
    // stays on screen, and the loop below waits for a new click.
    ShowResult(dialog, endedFull);
    WriteReportSummary();
    // The file was opened without read sharing, so it is closed before the wait; the user can then
    // open the report while the dialog still shows its path.
    if (m_report != INVALID_HANDLE_VALUE)
        CloseHandle(m_report);
    m_report = INVALID_HANDLE_VALUE;
    // Until the user closes the dialog.
    while (!dialog.IsCancelled())
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_SENDMESSAGE) == WAIT_OBJECT_0)
            AnswerSentMessages();
    // Waits for the dialog's thread to end. That thread uses the dialog object, which is a local
    // of this function.
    dialog.Stop();
    return true;
}
