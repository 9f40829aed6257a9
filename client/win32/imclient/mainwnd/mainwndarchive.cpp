// The main window's archive sign-in: the signed-in user's archive server,
// the connection window, and a worker that signs in to the archive service
// while the GUI thread keeps its windows served.
#include "mainwnd.h"

#include <process.h>

#include "archive/arcconndlg.h"
#include "archive/arcwindow.h"
#include "core/msgevents.h"
#include "provcalls.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "signin/signinworker.h"

namespace {

const DWORD kArchivePollMs = 100;

// What the worker holds for its whole run: its own references to the
// provider, the signed-in user and the shared record, and its own copy of
// the server's name. Nothing of the window, the dialog or the holder.
struct ArchiveWork {
    ITQIMProvider *provider;
    ITQUser *user;
    _bstr_t server;
    long port;
    ArcConnRecord *record;
};

void ReleaseWork(ArchiveWork *work)
{
    work->record->Release();
    work->user->Release();
    work->provider->Release();
    delete work;
}

unsigned __stdcall ArchiveThreadProc(void *param)
{
    ArchiveWork *work = static_cast<ArchiveWork *>(param);
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ITQUser *archive = nullptr;
    // The provider's own call rather than its wrapper: the wrapper's error
    // hook would show a message box on this thread, also after Cancel. The
    // caller reports a failure once, on the GUI thread.
    HRESULT hr = work->provider->ArchiveLogin(work->user, work->server, work->port, &archive);
    if (FAILED(hr) && archive) {
        archive->Release();
        archive = nullptr;
    }
    work->record->Finish(archive);
    // The provider's last reference may be among these: they go while COM
    // is still initialised on this thread.
    ReleaseWork(work);
    if (SUCCEEDED(init))
        CoUninitialize();
    SignInWorkerEnded();
    return 0;
}

// Serves the thread's messages until the record is done, looking again at
// least every 100 ms; false when a quit message ended the wait (its code in
// *quitCode; it is not posted again here).
bool PumpUntilDone(CArcConnDlg &dialog, HANDLE thread, int *quitCode)
{
    while (!dialog.IsDone()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                *quitCode = (int)msg.wParam;
                return false;
            }
            HWND window = dialog.m_hWnd;
            if (window && ::IsWindow(window) && ::IsDialogMessageW(window, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (dialog.IsDone())
            break;
        // New messages and the worker's end wake the wait early.
        MsgWaitForMultipleObjectsEx(1, &thread, kArchivePollMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}

} // namespace

ITQUser *CMainWindow::OpenArchiveSearch(CArcConnDlg &dialog)
{
    if (!m_user || !g_providerHolder)
        return nullptr;
    CComPtr<ITQUser> user(m_user);
    BSTR address = nullptr;
    long port = 0;
    HRESULT hr = ProvUserGetArchiveServer(user, &address, &port);
    _bstr_t server(address, false);
    if (FAILED(hr))
        return nullptr;
    CComPtr<ITQIMProvider> provider = g_providerHolder->GetProvider();
    if (!provider)
        return nullptr;

    dialog.SetServer(server, port);
    dialog.Create(::GetDesktopWindow());

    ArchiveWork *work = new ArchiveWork;
    work->provider = provider;
    work->provider->AddRef();
    work->user = user;
    work->user->AddRef();
    work->server = static_cast<const wchar_t *>(dialog.GetServer()); // a copy of the worker's own
    work->port = port;
    work->record = dialog.NewRecord(provider);
    // A Cancel of an earlier connect does not refuse this one. The archive
    // server's certificate is checked against its own name.
    SetConnectCancel(false);
    SetSignInServerAddress(dialog.GetServer());
    // Shut-down waits for it as for the sign-in workers.
    SignInWorkerStarted();
    HANDLE thread = (HANDLE)_beginthreadex(nullptr, 0, ArchiveThreadProc, work, 0, nullptr);
    if (!thread) {
        SignInWorkerEnded();
        ReleaseWork(work);
        dialog.GetRecord()->Abandon();
        SetSignInServerAddress(L"");
        dialog.Close();
        return nullptr;
    }

    int quitCode = 0;
    const bool finished = PumpUntilDone(dialog, thread, &quitCode);
    CloseHandle(thread);
    if (!_wcsicmp(GetSignInServerAddress(), dialog.GetServer()))
        SetSignInServerAddress(L"");
    dialog.Close();
    ArcConnRecord *record = dialog.GetRecord();
    if (!finished) {
        // The client is ending: a user that arrives later is signed out by
        // the worker.
        record->Abandon();
        PostQuitMessage(quitCode);
        return nullptr;
    }
    // Cancelled, or the window's user went meanwhile: an archive session
    // that came all the same is not handed out.
    if (IsConnectCancelled() || m_user != user) {
        record->Abandon();
        return nullptr;
    }
    return record->TakeArchiveUser();
}

LRESULT CMainWindow::OnArchiveSearch(WORD, WORD, HWND, BOOL &)
{
    if (g_shuttingDown || !m_user || BringArchiveResultsToTop())
        return 0;
    CArcConnDlg dialog;
    ITQUser *archive = OpenArchiveSearch(dialog);
    dialog.Close();
    if (archive) {
        OpenArchiveResults(archive);
        return 0;
    }
    if (!IsConnectCancelled())
        ShowProviderError(0);
    SetConnectCancel(false);
    return 0;
}
