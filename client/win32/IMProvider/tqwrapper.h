// The common shape of the provider's wrapper objects: each holds one engine
// handle that it owns, keeps the module locked while it lives (CComObject)
// and calls the engine's release export once, at final release, when the
// handle is not 0. Texts cross the boundary through the helpers below.
#ifndef TQWRAPPER_H
#define TQWRAPPER_H

#include <algorithm>
#include <string>
#include <vector>

#include "tqatl.h"
#include "tqenv2.h"
#include "tqsecret.h"

// The private interface of the wrappers that hold an engine handle. An
// object coming in is asked for it, so that only the provider's own wrappers
// (and never a proxy or another component's object) give a handle.
extern const IID IID_ITQEngineHandle;
struct ITQEngineHandle : public IUnknown {
    virtual RKMM_HANDLE STDMETHODCALLTYPE EngineHandle() = 0;
    // The held handle itself, for the few members that let the engine
    // replace the handle of an object passed in.
    virtual RKMM_HANDLE *STDMETHODCALLTYPE EngineHandleSlot() = 0;
};

// The COM map entry of the private interface; every handle wrapper lists it.
#define TQ_ENGINE_HANDLE_ENTRY() COM_INTERFACE_ENTRY_IID(IID_ITQEngineHandle, ITQEngineHandle)

// Ownership, decided once for every wrapper. The engine keeps the records
// behind the handles a wrapper holds (contacts, folders, conferences,
// messages, files, chat rooms, searches, histories, devices, settings) in
// its user object and frees them with it (TQReleaseUser); COM lets the
// client release objects in any order. So every wrapper of a user-owned
// handle holds one reference on the user object it came from (CTQUser,
// `m_owner`) and gives it back only after its own handle: the engine user
// is released last, whatever the client does. A wrapper made by a member of
// another wrapper takes that wrapper's owner; one made by the user object,
// or for an event of its session, takes the user object itself; objects of
// an archive session take the archive user, which holds the main user.
// Nothing else holds the user object: the provider's pointer to the current
// user is not a reference and is cleared by the user's destructor.
class CTQOwned {
public:
    // The user object the wrapper's handle belongs to (null only in tests
    // of a wrapper alone).
    CComPtr<IUnknown> m_owner;
};

// Reference counts and locks, one pattern for each kind of object. Members
// of every object may be called on the GUI thread, the engine's event
// thread and worker threads; every count changes with interlocked
// operations (the object root, whatever its thread model).
// - A wrapper of an engine handle (CTQWrapper, CTQUserSettings):
//   CComSingleThreadModel and no lock. Its fields are set before it is
//   handed out and never change; the engine locks its own records.
// - An object the client fills and drives from one thread (CTQAttribute,
//   CTQSSLCertificate, CDimdimMeeting, the broker's CTQSession):
//   CComSingleThreadModel and no lock.
// - An object whose own fields change while several threads call it
//   (CTQIMProvider, CTQUser): CComMultiThreadModel and the object's own
//   lock, taken with `ObjectLock lock(this)` only to read or change those
//   fields. No engine call, event, sink or other object's lock is reached
//   under it: copy what is needed (with a reference) and let the lock go.
// - A pointer to an object that is not counted (the provider's current
//   user, the address monitor's user, the user in the context the engine's
//   event callback is given): cleared or detached by the object before its
//   memory goes (read and cleared under one lock where another thread reads
//   it), and used only after TryAddRef (InternalTryAddRef) gave a reference;
//   a count that has reached zero is never raised again. What a system or
//   engine callback is given as its context outlives the object until that
//   callback can no longer come (CTQEventContext, AddressChangeMonitor).
// - A plain C++ object that several threads share (UserLookupCache,
//   AddressChangeMonitor, a connection point's sink table): one
//   CComCriticalSection member taken with CComCritSecLock, under the same
//   rule of no calls out while it is held.
// - Once its last reference has gone an object's count is far below zero
//   for its FinalRelease (kDestroyingCount), so what FinalRelease does to
//   its own count never destroys it twice.

// `ReleaseExport` takes the address of the handle.
template <auto ReleaseExport>
class CTQWrapper : public CComObjectRootEx<CComSingleThreadModel>, public ITQEngineHandle, public CTQOwned {
public:
    CTQWrapper() : m_handle(0) {}

    RKMM_HANDLE STDMETHODCALLTYPE EngineHandle() override { return m_handle; }
    RKMM_HANDLE *STDMETHODCALLTYPE EngineHandleSlot() override { return &m_handle; }

    void FinalRelease() { ReleaseHandle(m_handle); }
    static void ReleaseHandle(RKMM_HANDLE &handle)
    {
        if (handle)
            ReleaseExport(&handle);
        handle = 0;
    }

    RKMM_HANDLE m_handle;
};

// Makes a wrapper of class T around `handle`, owned by `owner` (the user
// object, see CTQOwned), and hands out its one reference as `Itf`. When the
// object cannot be made the handle is released (nobody else would) and the
// answer is E_FAIL.
template <class T, class Itf> HRESULT tqWrapperCreate(RKMM_HANDLE handle, Itf **out, IUnknown *owner)
{
    *out = nullptr;
    CComObject<T> *obj = nullptr;
    if (FAILED(CComObject<T>::CreateInstance(&obj))) {
        T::ReleaseHandle(handle);
        return E_FAIL;
    }
    obj->m_handle = handle;
    obj->m_owner = owner;
    *out = static_cast<Itf *>(obj);
    return S_OK;
}

// The engine handle of an object coming in. A null object gives 0 when
// `nullAllowed`, else E_INVALIDARG; an object that is none of the
// provider's handle wrappers gives E_INVALIDARG.
HRESULT tqHandleOf(IUnknown *obj, RKMM_HANDLE *handle, bool nullAllowed = false);
// The handle field of an object coming in, valid while the caller holds the
// object; E_INVALIDARG for a null object or one not of the provider's own.
HRESULT tqHandleSlotOf(IUnknown *obj, RKMM_HANDLE **slot);

// Whether a port number passes to the engine whole (its exports take 16
// bits): a larger or negative one would name another port.
inline bool tqPortFits(long port)
{
    return port >= 0 && port <= 65535;
}

// Which engine results a member records as the provider's last error.
enum TqLastErrorRule { TqMapAlways, TqMapOnFailure, TqMapNever };

// Records `rc` by `rule` and turns it into S_OK (0) or E_FAIL.
HRESULT tqEngineResult(int rc, TqLastErrorRule rule);

// A new wrapper of class T, owned by `owner`, around the handle an engine
// getter gave with result `rc` (recorded by `rule`). On failure, or on success without a
// handle where `needHandle`, the handle (should the engine have left one)
// goes back and the answer is E_FAIL.
template <class T, class Itf>
HRESULT tqWrapperFromEngine(int rc, RKMM_HANDLE handle, Itf **out, TqLastErrorRule rule, bool needHandle,
                            IUnknown *owner)
{
    *out = nullptr;
    if (FAILED(tqEngineResult(rc, rule)) || (needHandle && !handle)) {
        T::ReleaseHandle(handle);
        return E_FAIL;
    }
    return tqWrapperCreate<T>(handle, out, owner);
}

// An [in] text as the engine takes it, a private copy for the call: a null
// BSTR passes as a null pointer and, with `emptyAsNull`, so does an empty one.
// The copy is wiped when the call is done (some of these texts are
// passwords).
class CTQTextIn {
public:
    explicit CTQTextIn(BSTR text, bool emptyAsNull = false)
        : m_null(!text || (emptyAsNull && !SysStringLen(text)))
    {
        m_text.AssignBstr(text);
    }
    CTQTextIn(const CTQTextIn &) = delete;
    CTQTextIn &operator=(const CTQTextIn &) = delete;
    const wchar_t *get() const { return m_null ? nullptr : m_text.c_str(); }

private:
    bool m_null;
    CTQSecret m_text;
};

// The texts a member hands out are made by the two below.
//
// A copy of the `length` characters at `text` for the caller; a null text
// gives a null BSTR, an empty one an empty, non-null BSTR.
HRESULT tqTextCopy(const wchar_t *text, size_t length, BSTR *out);
inline HRESULT tqTextCopy(const std::wstring &text, BSTR *out)
{
    return tqTextCopy(text.c_str(), text.size(), out);
}

// An [out] text from an engine buffer of `capacity` characters: the text up
// to its terminator, or the whole buffer when it has none. An empty text is
// an empty, non-null BSTR.
HRESULT tqTextOut(const wchar_t *buffer, size_t capacity, BSTR *out);

// The longest text the engine gives out (its readers refuse a text over
// 1 MiB). A larger size the engine reports is refused with E_OUTOFMEMORY,
// not allocated.
const uint32_t kTqMaxEngineText = 1u << 20;

// An [out] text that `read(buffer, capacity)` has the engine write into a
// cleared buffer of `capacity` characters; its result is recorded by `rule`
// and a failure hands out nothing.
template <class Read> HRESULT tqEngineTextOut(Read read, uint32_t capacity, TqLastErrorRule rule, BSTR *out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (capacity > kTqMaxEngineText + 16)
        return E_OUTOFMEMORY;
    std::vector<wchar_t> buffer(capacity);
    HRESULT hr = tqEngineResult(read(buffer.data(), capacity), rule);
    return FAILED(hr) ? hr : tqTextOut(buffer.data(), capacity, out);
}

// A getter that answers S_OK even when the engine fails: the text as
// tqEngineTextOut reads it, a failure recorded and *out null (cleared
// first, whatever the caller left there).
template <class Read> HRESULT tqEngineTextOrKeep(Read read, uint32_t capacity, BSTR *out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    HRESULT hr = tqEngineTextOut(read, capacity, TqMapOnFailure, out);
    return hr == E_FAIL ? S_OK : hr;
}

// tqEngineTextOrKeep for a text of any length up to the engine's limit: a
// text that a buffer of `first` characters cannot hold (0xD11D) is read
// again into larger buffers rather than given out as none.
template <class Read> HRESULT tqEngineTextOrKeepAnySize(Read read, uint32_t first, BSTR *out)
{
    const int kTooSmall = 0xD11D;
    for (uint32_t size = first;; size = std::min(size * 16, kTqMaxEngineText)) {
        int rc = 0;
        HRESULT hr = tqEngineTextOut([&](wchar_t *buffer, uint32_t n) { return rc = read(buffer, n); }, size,
                                     TqMapNever, out);
        if (rc == kTooSmall && size < kTqMaxEngineText)
            continue;
        if (!rc)
            return hr;
        tqEngineResult(rc, TqMapOnFailure);
        return hr == E_FAIL ? S_OK : hr;
    }
}

// An engine getter of the text of one handle into a buffer of `size`
// characters, and the two readers above for it.
using TqTextGetter = int(TQAPI *)(RKMM_HANDLE, void *, uint32_t);

inline HRESULT tqHandleTextOut(TqTextGetter read, RKMM_HANDLE handle, uint32_t capacity, TqLastErrorRule rule,
                               BSTR *out)
{
    return tqEngineTextOut([&](wchar_t *buffer, uint32_t size) { return read(handle, buffer, size); }, capacity,
                           rule, out);
}

inline HRESULT tqHandleTextOrKeep(TqTextGetter read, RKMM_HANDLE handle, uint32_t capacity, BSTR *out)
{
    return tqEngineTextOrKeep([&](wchar_t *buffer, uint32_t size) { return read(handle, buffer, size); }, capacity,
                              out);
}

inline HRESULT tqHandleTextOrKeepAnySize(TqTextGetter read, RKMM_HANDLE handle, uint32_t first, BSTR *out)
{
    return tqEngineTextOrKeepAnySize([&](wchar_t *buffer, uint32_t size) { return read(handle, buffer, size); },
                                     first, out);
}

// The object getters that answer S_OK even when the engine fails: a failure
// is recorded, the handle (should the engine have left one) goes back and
// *out is null (cleared first); else a new wrapper as tqWrapperCreate makes
// it.
template <class T, class Itf> HRESULT tqWrapperOrKeep(int rc, RKMM_HANDLE handle, Itf **out, IUnknown *owner)
{
    *out = nullptr;
    if (FAILED(tqEngineResult(rc, TqMapOnFailure))) {
        T::ReleaseHandle(handle);
        return S_OK;
    }
    return tqWrapperCreate<T>(handle, out, owner);
}

// An [out] value that `read(&value)` has the engine write as type T, given
// out as `convert` turns it; its result is recorded by `rule` and *out is
// left as it was when the engine fails.
template <class T, class Out, class Read, class Convert>
HRESULT tqEngineValueOut(Read read, Out *out, TqLastErrorRule rule, Convert convert)
{
    if (!out)
        return E_POINTER;
    T value = 0;
    HRESULT hr = tqEngineResult(read(&value), rule);
    if (SUCCEEDED(hr))
        *out = convert(value);
    return hr;
}

// An [out] number of type T that `read(&value)` has the engine write, its
// result recorded by `rule` (every result by default); the out is 0 when
// the engine fails.
template <class T, class Read> HRESULT tqEngineNumberOut(Read read, long *out, TqLastErrorRule rule = TqMapAlways)
{
    if (out)
        *out = 0;
    return tqEngineValueOut<T>(read, out, rule, [](T value) { return (long)value; });
}

// An [out] flag or number of type T that `read(&value)` has the engine write
// over `preset` (the answer when the engine writes nothing, failing or
// not); its result is recorded by `rule`.
template <class T, class Read> HRESULT tqEngineFlagOut(Read read, long *out, TqLastErrorRule rule, T preset)
{
    if (!out)
        return E_POINTER;
    T value = preset;
    const int rc = read(&value);
    *out = (long)value;
    return tqEngineResult(rc, rule);
}

// The two readers above for an engine getter of a number of one handle.
template <class T>
HRESULT tqHandleNumberOut(int(TQAPI *read)(RKMM_HANDLE, T *), RKMM_HANDLE handle, long *out,
                          TqLastErrorRule rule = TqMapAlways)
{
    return tqEngineNumberOut<T>([&](T *value) { return read(handle, value); }, out, rule);
}

template <class T>
HRESULT tqHandleFlagOut(int(TQAPI *read)(RKMM_HANDLE, T *), RKMM_HANDLE handle, long *out, TqLastErrorRule rule,
                        T preset)
{
    return tqEngineFlagOut<T>([&](T *value) { return read(handle, value); }, out, rule, preset);
}

#endif
