// Saving the signed-in user's contact list to a ".tqx" file and adding the
// contacts of such a file to the list. The export and the import run on the
// GUI thread; the import shows its progress in a dialog with a thread of its
// own and writes a report, "QuilletImport.rpt", into the client's
// application-data folder.
#ifndef IMPORTEXPORT_H
#define IMPORTEXPORT_H

#include <windows.h>
#include <comdef.h>

#include <string>

#include "contactxml.h"
#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "tqcontract.h"

// The save (export) or open (import) dialog of a contact-list file; the
// chosen name, or empty when cancelled.
_bstr_t AskContactFile(HWND owner, bool save);

class CImportExport {
public:
    explicit CImportExport(HWND owner) : m_owner(owner) {}

protected:
    HWND m_owner;
};

class CExportContacts : public CImportExport {
public:
    using CImportExport::CImportExport;
    // Asks for a file name and writes the file; whether one was written.
    bool Run();
    _bstr_t PromptFileName();
    // Writes the file and says whether it was saved.
    bool WriteXml(const wchar_t *path);

private:
    CImportExportXmlMgr m_xml;
};

// The progress dialog of an import (template 2015), modeless on a thread of
// its own; the importing thread updates its controls and reads its
// cancelled flag between contacts.
class CImportDlg : public CDialogImpl<CImportDlg> {
public:
    enum { IDD = IDD_IMPORT_PROGRESS };

    ~CImportDlg();

    BEGIN_MSG_MAP(CImportDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    void SetPath(const wchar_t *path) { m_path = path; }
    bool CreateEvents();
    bool StartThread();
    bool IsReady() const { return m_ready != 0; }
    bool IsCancelled() const { return m_cancelled != 0; }
    void SetCurrentFolder(const wchar_t *name);
    void SetProgressCount(long count, long current);
    // The result at the end: the progress lines give way to it, the button
    // closes.
    void SetProgressText(const wchar_t *text);
    void Stop();
    HWND Window() const { return m_hWnd; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &)
    {
        m_cancelled = 1;
        return 0;
    }
    static DWORD WINAPI ImportDlgThreadProc(LPVOID self);

    DialogFont m_font;
    _bstr_t m_path;
    volatile LONG m_cancelled = 0;
    volatile LONG m_ready = 0;
    HANDLE m_importing = nullptr;
    HANDLE m_kill = nullptr;
    HANDLE m_thread = nullptr;
};

class CImportContacts : public CImportExport {
public:
    enum Result { ADDED = 0, NO_USER_ID, DUPLICATE, FAILED, LIST_FULL, USER_NOT_FOUND, OWN_USER };
    enum { MAX_PATH_CHARS = 260 };

    using CImportExport::CImportExport;
    bool Run();
    _bstr_t PromptFileName();
    // Imports the file; true when the import ran to its end.
    bool Import(const wchar_t *path);
    Result AddContact(const wchar_t *userId, const wchar_t *displayName, const wchar_t *folderName);
    // Where the report goes: the client's application-data folder.
    static _bstr_t GetReportPath();

private:
    void WriteReportText(const wchar_t *text);
    void WriteReportHeader();
    void WriteReportLine(const ContactPair &pair, const wchar_t *folderName, Result result);
    void WriteReportSummary();
    void CountImportResult(Result result);
    void ShowResult(CImportDlg &dialog, bool endedFull);
    // One section's entries; false when the import ends (list full).
    bool ImportEntries(CImportExportXmlMgr &xml, CImportDlg &dialog, bool root, const wchar_t *folderName);

    HANDLE m_report = INVALID_HANDLE_VALUE;
    _bstr_t m_reportPath;
    long m_added = 0, m_duplicates = 0, m_failed = 0, m_own = 0;
};

#endif
