// The import's progress dialog (importexport.h): a modeless dialog on a
// thread of its own, so that it stays responsive while the import keeps
// the GUI thread busy.
#include "importexport.h"

#include "controls/dlgmsghook.h"
#include "core/clientseams.h"
#include "core/tqrestext.h"
#include "util/clutilwindows.h"

CImportDlg::~CImportDlg()
{
    Stop();
    for (HANDLE *event : {&m_importing, &m_kill}) {
        if (!*event)
            continue;
        WaitForSingleObject(*event, 5000);
        ResetEvent(*event);
        CloseHandle(*event);
        *event = nullptr;
    }
}

bool CImportDlg::CreateEvents()
{
    m_importing = CreateEventW(nullptr, TRUE, FALSE, L"Importing Event");
    m_kill = CreateEventW(nullptr, TRUE, FALSE, L"Importing Kill Event");
    // A kill left set by an import of another process must not end this one.
    if (m_kill)
        ResetEvent(m_kill);
    if (m_importing)
        SetEvent(m_importing);
    return m_importing && m_kill;
}

bool CImportDlg::StartThread()
{
    m_thread = CreateThread(nullptr, 0, ImportDlgThreadProc, this, 0, nullptr);
    return m_thread != nullptr;
}

DWORD WINAPI CImportDlg::ImportDlgThreadProc(LPVOID param)
{
    CImportDlg *self = static_cast<CImportDlg *>(param);
    if (!self->Create(nullptr)) {
        // The importer sees a window that never came: ready, and cancelled.
        self->m_cancelled = 1;
        InterlockedExchange(&self->m_ready, 1);
        return 0;
    }
    // Shown whatever the template says: the importer waits for the user to
    // close it.
    self->ShowWindow(SW_SHOW);
    ::SetForegroundWindow(self->m_hWnd);
    InterlockedExchange(&self->m_ready, 1);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    for (;;) {
        DWORD woke = MsgWaitForMultipleObjects(1, &self->m_kill, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (self->IsWindow())
        self->DestroyWindow();
    return 0;
}

LRESULT CImportDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    RegisterModelessDialog(m_hWnd);
    HICON icon = static_cast<HICON>(LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    if (icon)
        SendMessageW(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    wchar_t title[256] = L"";
    GetWindowTextW(title, 256);
    std::wstring caption = title;
    caption += L" ";
    caption += ItemText(m_path);
    SetWindowTextW(caption.c_str());
    ::ShowWindow(GetDlgItem(IDC_DETAIL_TEXT), SW_HIDE);
    CenterWindowEx(m_hWnd, nullptr);
    return TRUE;
}

LRESULT CImportDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    UnregisterModelessDialog(m_hWnd);
    handled = FALSE;
    return 0;
}

void CImportDlg::SetCurrentFolder(const wchar_t *name)
{
    wchar_t text[512];
    FormatResText(text, 512, ItemText(LoadResString(IDS_IMPORT_FOLDER)), "s", name ? name : L"");
    if (IsWindow())
        ::SetDlgItemTextW(m_hWnd, IDC_IMPORT_FOLDER, text);
}

void CImportDlg::SetProgressCount(long count, long current)
{
    wchar_t text[256];
    FormatResText(text, 256, ItemText(LoadResString(IDS_IMPORT_PROGRESS)), "dd", static_cast<int>(current),
                  static_cast<int>(count));
    if (IsWindow())
        ::SetDlgItemTextW(m_hWnd, IDC_IMPORT_PROGRESS, text);
}

void CImportDlg::SetProgressText(const wchar_t *text)
{
    if (IsWindow()) {
        ::ShowWindow(GetDlgItem(IDC_IMPORT_FOLDER), SW_HIDE);
        ::ShowWindow(GetDlgItem(IDC_IMPORT_PROGRESS), SW_HIDE);
        ::SetDlgItemTextW(m_hWnd, IDC_DETAIL_TEXT, text);
        ::ShowWindow(GetDlgItem(IDC_DETAIL_TEXT), SW_SHOW);
        ::SetDlgItemTextW(m_hWnd, IDCANCEL, ItemText(LoadResString(IDS_CAPTION_OK)));
    }
    m_cancelled = 0;
    g_clientSeams.messageBeep(MB_OK);
}

void CImportDlg::Stop()
{
    if (!m_thread)
        return;
    if (m_kill)
        SetEvent(m_kill);
    // Messages the dialog's thread sends this one (activation, focus) are
    // answered while waiting, or neither thread could go on.
    while (MsgWaitForMultipleObjects(1, &m_thread, FALSE, 250, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(m_thread);
    m_thread = nullptr;
}
