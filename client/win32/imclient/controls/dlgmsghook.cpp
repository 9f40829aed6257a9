/*
 * Lets modeless dialogs handle their keys through a WH_GETMESSAGE hook on the thread that owns
 * them. Registering puts a dialog into its thread's set and installs the hook when there is none;
 * unregistering takes it out and removes the hook with the last one. In between, the hook
 * procedure offers key messages to the dialogs of the current thread. One map shared by all
 * threads holds the sets and hooks, and each access to it goes through one lock.
 */
#include "dlgmsghook.h"

#include <map>
#include <set>
#include <vector>

#include "tqatlsync.h"
#include "tqatlwinbase.h"

namespace {

struct ThreadDialogs {
    std::set<HWND> dialogs; // ordered by handle value
    HHOOK hook = nullptr;
};

// The sets of every thread, keyed by thread id. The lock is held only to
// read or change the sets, never while a dialog handles a message.
CComCriticalSection &Lock()
{
    // Made on first use and never deleted, so the lock stays usable while static objects are
    // destroyed at exit. The map below is kept the same way.
    static CComCriticalSection *lock = new CComCriticalSection();
    return *lock;
}

std::map<DWORD, ThreadDialogs> &Threads()
{
    static std::map<DWORD, ThreadDialogs> *threads = new std::map<DWORD, ThreadDialogs>();
    return *threads;
}

DWORD ThreadOf(HWND hwnd)
{
    // The answer is 0 for a handle that is no longer a window; the calling thread then stands in
    // for the owner.
    DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    return thread ? thread : GetCurrentThreadId();
}

} // namespace

HRESULT CDlgMessageHook::RegisterModelessDialog(HWND dialog)
{
    DWORD thread = ThreadOf(dialog);
    CComCritSecLock<CComCriticalSection> lock(Lock());
    ThreadDialogs &t = Threads()[thread];
    if (!t.hook) {
        t.hook = SetWindowsHookExW(WH_GETMESSAGE, &DlgMessageHookProc, tqatl::ModuleInstance(), thread);
        if (!t.hook) {
            // The index above made an entry if the thread had none. An empty one is removed again,
            // so that a failed installation leaves no trace.
            if (t.dialogs.empty())
                Threads().erase(thread);
            return E_UNEXPECTED;
        }
    }
    t.dialogs.insert(dialog);
    return S_OK;
}

HRESULT CDlgMessageHook::UnregisterModelessDialog(HWND dialog)
{
    CComCritSecLock<CComCriticalSection> lock(Lock());
    std::map<DWORD, ThreadDialogs> &threads = Threads();
    // The window's own thread first; a window already gone is looked for in
    // every set.
    auto it = threads.find(ThreadOf(dialog));
    if (it == threads.end() || !it->second.dialogs.count(dialog)) {
        for (it = threads.begin(); it != threads.end(); ++it)
            if (it->second.dialogs.count(dialog))
                break;
    }
    if (it == threads.end())
        return E_INVALIDARG;
    ThreadDialogs &t = it->second;
    t.dialogs.erase(dialog);
    if (!t.dialogs.empty())
        return S_OK;
    HRESULT hr = S_OK;
    // The error is packed as a Win32 HRESULT: error 1404 (0x57C) gives 0x8007057C.
    if (t.hook && !UnhookWindowsHookEx(t.hook))
        hr = (HRESULT)(0x80070000u | (GetLastError() & 0xFFFF));
    threads.erase(it);
    return hr;
}

LRESULT CALLBACK CDlgMessageHook::DlgMessageHookProc(int code, WPARAM removal, LPARAM lp)
{
    HHOOK hook = nullptr;
    std::vector<HWND> dialogs;
    {
        // The dialogs are copied because IsDialogMessageW can run dialog code that registers or
        // unregisters, which would change the set during the loop.
        CComCritSecLock<CComCriticalSection> lock(Lock());
        auto it = Threads().find(GetCurrentThreadId());
        if (it != Threads().end()) {
            hook = it->second.hook;
            dialogs.assign(it->second.dialogs.begin(), it->second.dialogs.end());
        }
    }
    MSG *msg = (MSG *)lp;
    // A message that is only peeked at with PM_NOREMOVE stays in the queue and comes by again, so
    // handling it here too would act on one key twice.
    if (code >= 0 && removal == PM_REMOVE && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        for (HWND dialog : dialogs) {
            // A dialog in the copy may have been destroyed while an earlier one looked at the
            // message, hence the IsWindow test.
            if (IsWindow(dialog) && IsDialogMessageW(dialog, msg)) {
                // Message 0 is WM_NULL: the message loop still receives it, but translating and
                // dispatching it has no effect, so the key is not handled a second time.
                msg->hwnd = nullptr;
                msg->message = 0;
                msg->wParam = 0;
                msg->lParam = 0;
                break;
            }
        }
    }
    return CallNextHookEx(hook, code, removal, lp);
}

size_t CDlgMessageHook::CountDialogs(DWORD thread)
{
    CComCritSecLock<CComCriticalSection> lock(Lock());
    auto it = Threads().find(thread);
    return it == Threads().end() ? 0 : it->second.dialogs.size();
}

bool CDlgMessageHook::IsHooked(DWORD thread)
{
    CComCritSecLock<CComCriticalSection> lock(Lock());
    auto it = Threads().find(thread);
    return it != Threads().end() && it->second.hook;
}

HRESULT RegisterModelessDialog(HWND dialog)
{
    return CDlgMessageHook::RegisterModelessDialog(dialog);
}

HRESULT UnregisterModelessDialog(HWND dialog)
{
    return CDlgMessageHook::UnregisterModelessDialog(dialog);
}
