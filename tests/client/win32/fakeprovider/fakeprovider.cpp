// The fake provider object: its connection point and the firing of events.
#include "fakeprovider.h"

// Answers interface requests for the connection point container, counts the sinks now advised, and
// fires an event at each of them on the calling thread. FireEvent hands all sinks one shared
// result, so the last answer written stands, and no answer counts as 0. RunOnNewThread lets a test
// fire from another thread while the caller waits and keeps its own messages moving.
IUnknown *CFakeIMProvider::ExtraInterface(REFIID iid)
{
    if (IsEqualIID(iid, IID_IConnectionPointContainer))
        return static_cast<IConnectionPointContainer *>(this);
    return nullptr;
}

size_t CFakeIMProvider::SinkCount()
{
    size_t n = 0;
    for (const CComPtr<IUnknown> &sink : GetSinks())
        n += sink != nullptr;
    return n;
}

long CFakeIMProvider::FireEvent(DISPID id, const std::vector<_variant_t> &args)
{
    // DISPPARAMS carry the arguments last first.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    _variant_t result;
    for (const CComPtr<IUnknown> &sink : GetSinks()) {
        CComPtr<IDispatch> dispatch;
        if (sink && SUCCEEDED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))))
            dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    }
    return V_VT(&result) == VT_EMPTY ? 0 : static_cast<long>(result);
}

namespace {

DWORD WINAPI RunWork(void *work)
{
    (*static_cast<const std::function<void()> *>(work))();
    return 0;
}

} // namespace

void RunOnNewThread(const std::function<void()> &work)
{
    // The thread borrows the caller's function object by address, so this function must wait for
    // the thread before returning.
    HANDLE thread = CreateThread(nullptr, 0, &RunWork, const_cast<std::function<void()> *>(&work), 0, nullptr);
    if (!thread)
        return;
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        // The queue is emptied on each wake, because the wait does not wake again for messages it
        // has already reported.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    CloseHandle(thread);
}
