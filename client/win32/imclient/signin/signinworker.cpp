// The sign-in worker and the wait for it (see signinworker.h).
#include "signinworker.h"

#include <process.h>

#include "core/msgevents.h"
#include "provcalls.h"

namespace {

enum : LONG { kRunning, kDone, kAbandoned };

// What the waiting side and the worker share; each holds one reference.
struct SignInWork {
    volatile LONG refs = 2;
    // kRunning until one side moves it on: the worker to kDone once the
    // result is stored, the waiting side to kAbandoned when it stops
    // waiting. Only the first move happens.
    volatile LONG state = kRunning;
    HANDLE finished = nullptr; // set by the worker at its very end
    ProviderHolder *holder = nullptr;
    LoginInfo login;
    _bstr_t password;
    ITQUser *user = nullptr; // the result; the waiting side takes it at kDone
};

void WipeBstr(_bstr_t &text)
{
    if (BSTR b = text.GetBSTR()) SecureZeroMemory(b, SysStringByteLen(b));
    text = L"";
}

void ReleaseWork(SignInWork *work)
{
    if (InterlockedDecrement(&work->refs)) return;
    WipeBstr(work->password);
    if (work->finished) CloseHandle(work->finished);
    delete work;
}

// The workers still running, and an event set while there are none.
struct Workers {
    Workers() : noneRunning(CreateEventW(nullptr, TRUE, TRUE, nullptr)) { InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    HANDLE noneRunning;
    long running = 0;
};

Workers &TheWorkers()
{
    static Workers workers;
    return workers;
}

unsigned __stdcall SignInThreadProc(void *param)
{
    SignInWork *work = static_cast<SignInWork *>(param);
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ITQUser *user = nullptr;
    try {
        work->holder->Login(work->login, work->password, &user);
    } catch (const _com_error &) {
        user = nullptr;
    }
    WipeBstr(work->password);
    work->user = user;
    if (InterlockedCompareExchange(&work->state, kDone, kRunning) != kRunning && user) {
        // Nobody waits for this user any more: sign it out here, and let the
        // holder drop it too when it is still the holder's current user.
        work->user = nullptr;
        ProvUserLogout(user);
        if (work->holder->GetUser().p == user) work->holder->ReleaseUser();
        user->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    SetEvent(work->finished);
    ReleaseWork(work);
    SignInWorkerEnded();
    return 0;
}

// Pumps the thread's messages until the worker has finished; false when a
// WM_QUIT ended the pumping (it is not posted again here).
bool PumpUntilFinished(HANDLE finished, HWND connecting)
{
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return false;
            if (connecting && IsWindow(connecting) && (msg.hwnd == connecting || IsChild(connecting, msg.hwnd)) &&
                IsDialogMessageW(connecting, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DWORD woke = MsgWaitForMultipleObjectsEx(1, &finished, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) return true;
        if (woke == WAIT_FAILED) return true; // the handle is ours: cannot happen; do not spin
    }
}

_bstr_t g_signInServer;

// Waits for `handle` at most `boundMs`, answering the messages other
// threads send to this thread's windows (a worker's certificate question
// would otherwise wait for this very wait); posted ones stay queued.
bool WaitAnsweringSent(HANDLE handle, DWORD boundMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= boundMs) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, boundMs - spent, QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0) return true;
        if (woke != WAIT_OBJECT_0 + 1) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

void SignInWorkerStarted()
{
    Workers &w = TheWorkers();
    EnterCriticalSection(&w.lock);
    if (w.running++ == 0) ResetEvent(w.noneRunning);
    LeaveCriticalSection(&w.lock);
}

void SignInWorkerEnded()
{
    Workers &w = TheWorkers();
    EnterCriticalSection(&w.lock);
    if (--w.running == 0) SetEvent(w.noneRunning);
    LeaveCriticalSection(&w.lock);
}

// What the window and the reconnect worker share; each holds one reference.
// The state moves as SignInWork's does.
struct ReconnectWork {
    volatile LONG refs = 2;
    volatile LONG state = kRunning;
    HANDLE finished = nullptr;
    ITQIMProvider *provider = nullptr; // the worker's own reference
    HWND window = nullptr;
    UINT message = 0;
    ITQUser *user = nullptr; // the result; the window takes it at kDone
};

namespace {

void ReleaseReconnectWork(ReconnectWork *work)
{
    if (InterlockedDecrement(&work->refs)) return;
    if (work->user) work->user->Release();
    if (work->provider) work->provider->Release();
    if (work->finished) CloseHandle(work->finished);
    delete work;
}

void SignOutAndRelease(ITQUser *user)
{
    if (!user) return;
    ProvUserLogout(user);
    user->Release();
}

unsigned __stdcall ReconnectThreadProc(void *param)
{
    ReconnectWork *work = static_cast<ReconnectWork *>(param);
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ITQUser *user = nullptr;
    HRESULT hr = E_FAIL;
    try {
        hr = ProvIMProviderReconnect(work->provider, &user);
    } catch (const _com_error &e) {
        hr = e.Error();
    }
    long result = 0;
    if (FAILED(hr) || !user) {
        if (user) user->Release();
        user = nullptr;
        result = (long)ProvIMProviderGetLastError(work->provider);
        if (!result) result = TQErrTCPIP; // a failure without an error is a failed connect, not a success
    }
    work->user = user;
    if (InterlockedCompareExchange(&work->state, kDone, kRunning) == kRunning) {
        if (!g_shuttingDown) PostMessageW(work->window, work->message, 0, (LPARAM)result);
    } else {
        // The window stopped waiting: nobody takes this user.
        work->user = nullptr;
        SignOutAndRelease(user);
    }
    // The provider's last reference may be this one: let it go while COM is
    // still initialised on this thread.
    ITQIMProvider *provider = work->provider;
    work->provider = nullptr;
    provider->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    SetEvent(work->finished);
    ReleaseReconnectWork(work);
    SignInWorkerEnded();
    return 0;
}

} // namespace

ReconnectWork *StartReconnectWorker(ITQIMProvider *provider, HWND window, UINT doneMessage)
{
    if (!provider) return nullptr;
    ReconnectWork *work = new ReconnectWork;
    provider->AddRef();
    work->provider = provider;
    work->window = window;
    work->message = doneMessage;
    work->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SignInWorkerStarted();
    HANDLE thread =
        work->finished ? (HANDLE)_beginthreadex(nullptr, 0, ReconnectThreadProc, work, 0, nullptr) : nullptr;
    if (!thread) {
        SignInWorkerEnded();
        work->refs = 1;
        ReleaseReconnectWork(work);
        return nullptr;
    }
    CloseHandle(thread);
    return work;
}

ITQUser *FinishReconnectWorker(ReconnectWork *work)
{
    if (!work) return nullptr;
    ITQUser *user = nullptr;
    if (InterlockedCompareExchange(&work->state, kAbandoned, kRunning) == kDone) {
        user = work->user;
        work->user = nullptr;
    }
    ReleaseReconnectWork(work);
    return user;
}

bool AbandonReconnectWorker(ReconnectWork *work, DWORD boundMs)
{
    if (!work) return true;
    const bool finished = WaitAnsweringSent(work->finished, boundMs);
    SignOutAndRelease(FinishReconnectWorker(work));
    return finished;
}

ITQUser *ConnectAndWait(ProviderHolder *holder, const LoginInfo &login, const _bstr_t &password, HWND connecting,
                        bool *quit)
{
    if (quit) *quit = false;
    if (!holder) return nullptr;
    SignInWork *work = new SignInWork;
    work->holder = holder;
    work->login = login;
    work->password = password.length() ? _bstr_t(static_cast<const wchar_t *>(password)) : _bstr_t(L"");
    work->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SignInWorkerStarted();
    HANDLE thread = work->finished ? (HANDLE)_beginthreadex(nullptr, 0, SignInThreadProc, work, 0, nullptr) : nullptr;
    if (!thread) {
        SignInWorkerEnded();
        work->refs = 1;
        ReleaseWork(work);
        return nullptr;
    }
    CloseHandle(thread);

    ITQUser *user = nullptr;
    if (PumpUntilFinished(work->finished, connecting)) {
        // The worker finished: the state is kDone and the result is ours.
        user = work->user;
        work->user = nullptr;
    } else if (InterlockedCompareExchange(&work->state, kAbandoned, kRunning) == kDone) {
        // The worker stored its user just before the quit: nobody takes it.
        user = work->user;
        work->user = nullptr;
        if (user) {
            ProvUserLogout(user);
            if (holder->GetUser().p == user) holder->ReleaseUser();
            user->Release();
            user = nullptr;
        }
        if (quit) *quit = true;
        PostQuitMessage(0);
    } else {
        if (quit) *quit = true;
        PostQuitMessage(0);
    }
    ReleaseWork(work);
    return user;
}

bool WaitForSignInWorkers(DWORD boundMs)
{
    if (!RunningSignInWorkers()) return true;
    SetConnectCancel(true);
    return WaitAnsweringSent(TheWorkers().noneRunning, boundMs);
}

long RunningSignInWorkers()
{
    Workers &w = TheWorkers();
    EnterCriticalSection(&w.lock);
    long running = w.running;
    LeaveCriticalSection(&w.lock);
    return running;
}

const wchar_t *GetSignInServerAddress()
{
    return g_signInServer.length() ? static_cast<const wchar_t *>(g_signInServer) : L"";
}

void SetSignInServerAddress(const wchar_t *server)
{
    g_signInServer = server ? server : L"";
}
