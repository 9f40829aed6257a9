// CTQUser: creation, the engine sign-in, logout and the final release, the
// kept settings object and the members that are one engine call each. The
// "last error" rule of each member is given at its call (Part of the
// contract: every result, or failures only).
#include "tquser.h"

#include <new>

#include "tqarcsearch.h"
#include "tqcallback.h"
#include "tqchat.h"
#include "tqchatsearch.h"
#include "tqconference.h"
#include "tqcontact.h"
#include "tqconvert.h"
#include "tqdevice.h"
#include "tqfiletransfer.h"
#include "tqfolder.h"
#include "tqhistory.h"
#include "tqlookup.h"
#include "tqnotification.h"
#include "tqproverror.h"
#include "tqprovider.h"
#include "tqseams.h"
#include "tqusersearch.h"

// {6D1C2E0B-5A7F-4F0C-9E5B-2B7C8E1A4D33}
const IID IID_ITQUserObject = {0x6d1c2e0b, 0x5a7f, 0x4f0c, {0x9e, 0x5b, 0x2b, 0x7c, 0x8e, 0x1a, 0x4d, 0x33}};

namespace {

// These sizes count characters, not bytes: they are passed to the engine beside wchar_t buffers of
// the same number of elements.
const uint32_t kUserTextSize = 256;
const uint32_t kSettingSize = 1024;
const uint32_t kArchiveAddressSize = 40;
const uint32_t kUpdateTextSize = 128;
const uint32_t kUpdateDescriptionSize = 1024;
const uint16_t kLocationKind = 2;
// Engine result codes that some member below treats in its own way. kBadParameter and
// kUserNotFound are also reported through MapEngineError when the engine did not return them: for
// a port that does not fit, and for an id already known to belong to nobody.
const int kWrongPassword = 0xD10C;
const int kBadParameter = 0xD101;
const int kUserNotFound = 0xD10D;
const int kNotSupported = 0xD10A;
const int kMoreFactors = 0xD178;
const int kEnrolmentNeeded = 0xD179;
const int kPasswordExpired = 0xD10B;
const int kClientVersion = 0xD14B;
// A positive value, so SUCCEEDED() accepts it. A caller of Subscribe has to compare with S_OK to
// learn that there is no engine user.
const HRESULT kNotAuthenticated = 1244;

} // namespace

// What the final release leaves to do once the object itself is gone: the
// monitor's end and the engine user's logout and release. It holds the
// provider (its engine must still run) and, for an archive session, the
// main user (whose callback that session uses). The event context goes
// with the record, after the engine user: until TQReleaseUser has
// returned the engine may still call back with it.
struct CTQUserTeardown {
    explicit CTQUserTeardown(CTQUser *user) : context(user) {}

    CTQEventContext context;
    std::unique_ptr<AddressChangeMonitor> monitor;
    RKMM_HANDLE handle = 0;
    bool archive = false;
    bool loggedIn = false;
    CComPtr<IUnknown> provider;
    CComPtr<IUnknown> mainUser;

    // The order matters. The monitor stops first, so that no address notification works on a
    // session that is being closed. Then come the logout and the release of the engine user, and
    // last the references, because the engine calls still need the provider and, for an archive,
    // the main user.
    void Run()
    {
        if (monitor) {
            monitor->Stop();
            monitor.reset();
        }
        // A handle whose sign-in failed, or that Logout has already signed out, skips this step
        // and is only released below.
        if (handle && loggedIn) {
            if (archive)
                TQArcLogout(&handle);
            else
                TQLogout(&handle);
        }
        // Tested again because the logout got the address of the handle and may have changed it.
        // An archive handle ends with its logout and has no release of its own.
        if (handle && !archive)
            TQReleaseUser(&handle);
        mainUser.Release();
        provider.Release();
    }
};

namespace {

// A final release on a thread of the engine's callback (the listener cannot
// stop itself, nor release the user it serves) or of the address monitor's
// notification (which cannot be cancelled from its own thread) finishes on
// a thread of its own. The thread keeps the library loaded until it ends.
DWORD WINAPI TeardownThread(LPVOID data)
{
    CTQUserTeardown *job = static_cast<CTQUserTeardown *>(data);
    // An exception that left a thread procedure would end the whole process. It is swallowed here
    // so that the record, the module lock and the library reference below are still given back.
    try {
        job->Run();
    } catch (...) {
    }
    delete job;
    TqModuleUnlock();
    // The handle is looked up without adding a reference, so the call below gives back exactly the
    // one that RunElsewhere took for this thread.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&TeardownThread), &self);
    // Freeing and exiting must be one system call: after a plain FreeLibrary the code to return to
    // might already be unloaded. The return below is not reached.
    FreeLibraryAndExitThread(self, 0);
    return 0;
}

// Hands `job` over: once the thread exists it deletes the record, possibly before this function
// returns, so the caller must not touch it afterwards.
void RunElsewhere(CTQUserTeardown *job)
{
    // A reference on this library for the thread, which gives it back as it
    // ends.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&TeardownThread), &self);
    TqModuleLock();
    // The test seam takes the same path as a CreateThread that fails, so `job` is then kept, not
    // run and not deleted.
    HANDLE thread = tqThreadsRefusedForTest() ? nullptr : CreateThread(nullptr, 0, &TeardownThread, job, 0, nullptr);
    if (thread) {
        // Closes only this handle; the thread runs on by itself.
        CloseHandle(thread);
        return;
    }
    // No thread: what is still registered (the engine session with this
    // context, the address notification) stays as it is, and so do the
    // references, the module lock and the library reference that keep its
    // state and code alive. Leaked rather than freed under a caller.
}

// The first character of `name` that ends a user agent: white space, '(',
// ')' or ';'.
size_t AgentLength(const wchar_t *name)
{
    // For "Client 2.1 (x64)" the count stops at the first blank and gives 6, the length of
    // "Client". A name that starts with one of the ending characters gives 0, and SetUserAgent
    // then sends nothing.
    size_t n = 0;
    while (name[n] && !iswspace(name[n]) && name[n] != L'(' && name[n] != L')' && name[n] != L';')
        ++n;
    return n;
}

} // namespace

// The private interface id tells this class's own objects from other implementations of the user
// interface, for which the answer is null. The reference gained by the query is given back before
// returning, so the pointer is good only while the caller keeps its own reference on `user`.
CTQUser *tqUserObjectOf(IUnknown *user)
{
    ITQUserObject *own = nullptr;
    if (!user || FAILED(user->QueryInterface(IID_ITQUserObject, reinterpret_cast<void **>(&own))) || !own)
        return nullptr;
    CTQUser *object = own->UserObject();
    own->Release();
    return object;
}

// The table is part of the user object, so the pointer lives no longer than the owner does. Null
// when `owner` is null or is not one of this class's objects.
UserLookupCache *tqLookupTableOf(IUnknown *owner)
{
    CTQUser *user = tqUserObjectOf(owner);
    return user ? &user->LookupTable() : nullptr;
}

CTQUser::CTQUser()
    : m_handle(0), m_provider(nullptr), m_archive(0), m_loggingOut(0), m_loggedIn(0), m_port(0),
      m_settings(nullptr), m_teardown(nullptr)
{
}

// The teardown record is made with the object, not when it ends, so that the final release needs
// no memory for it and cannot fail there. If either allocation fails the object reports
// E_OUTOFMEMORY and Create fails.
HRESULT CTQUser::FinalConstruct()
{
    m_monitor.reset(new (std::nothrow) AddressChangeMonitor());
    m_teardown = new (std::nothrow) CTQUserTeardown(this);
    return m_monitor && m_teardown ? S_OK : E_OUTOFMEMORY;
}

// The lock covers both reading the pointer and taking the reference. Without it the object could
// go between the two steps. TryAddRef refuses once the count has reached 0, so a callback that
// comes during the final release gets null. On success the caller owns one reference and must
// release it.
CTQUser *CTQEventContext::Hold()
{
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    return m_user && m_user->TryAddRef() ? m_user : nullptr;
}

// Waits for a Hold in progress. Once this returns, later callbacks find no user, even though the
// engine still has the address of the context.
void CTQEventContext::Forget()
{
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    m_user = nullptr;
}

// The address given to the engine as its callback cookie. It belongs to the teardown record and
// not to the user, so it stays valid after the user object is gone. Null once the final release
// has taken the record.
CTQEventContext *CTQUser::EventContext()
{
    return m_teardown ? &m_teardown->context : nullptr;
}

HRESULT CTQUser::Create(CTQUser **out)
{
    *out = nullptr;
    CComObject<CTQUser> *obj = nullptr;
    // No reference is added here, and whatever the failure was, the caller sees E_FAIL.
    HRESULT hr = CComObject<CTQUser>::CreateInstance(&obj);
    if (FAILED(hr))
        return E_FAIL;
    *out = obj;
    return S_OK;
}

HRESULT CTQUser::CreateArchive(RKMM_HANDLE archive, CTQUser *mainUser, CTQUser **out)
{
    HRESULT hr = Create(out);
    if (FAILED(hr))
        return hr;
    CTQUser *user = *out;
    // The handle is taken over only after the object exists; when Create fails it is still the
    // caller's to close. With m_loggedIn set, the final release logs the archive session out. No
    // provider is set here, so members that need one find none.
    user->m_handle = archive;
    user->m_archive = 1;
    user->m_loggedIn = 1;
    user->m_mainUser = static_cast<ITQUser *>(mainUser);
    return S_OK;
}

// Callbacks are cut off first. Then the provider is told, while a held reference keeps it alive.
// Then what is still needed moves to the teardown record, and only after that are the object's own
// references dropped. The record has references of its own, so the provider and the main user stay
// until Run has made its engine calls.
void CTQUser::FinalRelease()
{
    m_loggingOut = 1; // nothing is fired from here on
    CTQUserTeardown *job = m_teardown;
    m_teardown = nullptr;
    if (job)
        job->context.Forget();
    CTQIMProvider *provider = nullptr;
    CComPtr<IUnknown> held = Provider(&provider);
    if (provider)
        provider->UserGone(this);
    if (m_monitor)
        m_monitor->Detach();
    if (!job)
        return; // never made whole: nothing was registered

    // Asked before the monitor moves into the record, because m_monitor is null after that.
    const bool elsewhere = tqInEngineCallback() || (m_monitor && m_monitor->OnCallbackThread());
    job->monitor = std::move(m_monitor);
    job->handle = m_handle;
    job->archive = m_archive != 0;
    job->loggedIn = m_loggedIn != 0;
    job->provider = held;
    job->mainUser = m_mainUser;
    // From here the record alone owns the handle, so it is closed once.
    m_handle = 0;
    CComPtr<IUnknown> dropped; // given back once the lock is let go
    {
        ObjectLock lock(this);
        dropped.Attach(m_providerRef.Detach());
        m_provider = nullptr;
    }
    dropped.Release();
    m_mainUser.Release();
    held.Release();
    if (elsewhere) {
        RunElsewhere(job);
    } else {
        job->Run();
        delete job;
    }
}

// The plain pointer and the counted reference are read under one lock, so they belong to the same
// provider. The pointer may be used only while the returned reference is held. Both are null for
// an archive user and after ForgetProvider.
CComPtr<IUnknown> CTQUser::Provider(CTQIMProvider **provider)
{
    ObjectLock lock(this);
    *provider = m_provider;
    return m_providerRef;
}

CComPtr<IUnknown> CTQUser::ProviderReference()
{
    CTQIMProvider *provider = nullptr;
    return Provider(&provider);
}

void CTQUser::ForgetProvider()
{
    // Declared before the lock, so it is destroyed after it. The provider's Release, which may run
    // a lot of code, therefore happens with this object unlocked.
    CComPtr<IUnknown> dropped;
    ObjectLock lock(this);
    m_provider = nullptr;
    dropped.Attach(m_providerRef.Detach());
}

// Returns the engine's code as it is and does not record it as the last error; that is left to the
// caller.
int CTQUser::CreateEngineUser()
{
    return TQCreateUser(&m_handle);
}

void CTQUser::SetUserAgent(const wchar_t *clientName)
{
    if (!clientName)
        return;
    const std::wstring agent(clientName, AgentLength(clientName));
    if (!agent.empty())
        TQSetUserAgent(m_handle, agent.c_str());
}

void CTQUser::SetProvider(CTQIMProvider *provider)
{
    CComPtr<IUnknown> dropped; // given back once the lock is let go
    ObjectLock lock(this);
    dropped.Attach(m_providerRef.Detach());
    m_provider = provider;
    m_providerRef = provider ? provider->GetUnknown() : nullptr;
}

// Signs the engine user in. `dn` goes both ways: a non-empty one is given to the engine, and after
// a sign-in it is replaced by the user's own. S_OK means that a session exists, not that all is
// well: an expired password or a client version result also gives S_OK, and only the last error
// tells them apart.
HRESULT CTQUser::ServerLogin(CTQIMProvider *provider, const wchar_t *userId, std::wstring *dn,
                             const wchar_t *password, const wchar_t *server, LONG port)
{
    // Set before TQLogin registers the event callback, so that the provider is in place when the
    // first event comes.
    SetProvider(provider);
    {
        // Written under the lock as a pair, as GetServer reads them. They are kept even when the
        // sign-in then fails.
        ObjectLock lock(this);
        m_server = server ? server : L"";
        m_port = port;
    }
    if (!m_handle)
        return E_FAIL;
    // A port the engine cannot take whole is not cut to another one.
    if (!tqPortFits(port)) {
        // Cast to 16 bits, port 70000 would become 4464 and the login would go to another service.
        // The error is recorded by hand because the engine is not called.
        MapEngineError(kBadParameter);
        return E_FAIL;
    }
    if (provider && provider->m_mobile)
        TQSetUserMobile(m_handle, 1);
    if (provider && provider->m_lowBandwidth)
        TQSetUserLowBandwidth(m_handle, 1);
    // Held as a secret so that every way out of this method wipes it. Take also wipes the string
    // it came in. Without a token the engine gets a null pointer, not an empty text.
    CTQSecret token;
    if (provider) {
        std::wstring text = provider->TokenForLogin();
        token.Take(text);
    }
    // The engine receives the address of the handle and may change it, which is why the branches
    // below test m_handle again.
    const int rc = TQLogin(userId ? userId : L"", password ? password : L"", dn->empty() ? nullptr : dn->c_str(),
                           token.empty() ? nullptr : token.c_str(), server ? server : L"", (uint16_t)port,
                           &ProviderEventCallback, reinterpret_cast<uintptr_t>(EventContext()), &m_handle);
    MapEngineError(rc);
    // More factors are needed: the token that was used is dropped, and what the engine knows of
    // the second step is left with the provider. The method still fails, as there is no session
    // yet.
    if (rc == kMoreFactors) {
        if (provider)
            provider->ClearAccessToken();
        if (m_handle && provider) {
            // The engine is told one character less than each buffer holds. The vectors start as
            // zeros, so the last element stays a terminator even if a text fills all the rest.
            std::vector<wchar_t> endpoint(1024), client(256), signedId(1024);
            if (!TQGetAdvancedAuthenticationData(m_handle, endpoint.data(), 1023, client.data(), 255,
                                                 signedId.data(), 1023))
                provider->KeepAdvancedAuthentication(endpoint.data(), client.data(), signedId.data());
        }
        return E_FAIL;
    }
    if (rc == kEnrolmentNeeded) {
        if (provider)
            provider->ClearAccessToken();
        return E_FAIL;
    }
    // These three results leave a usable session. Any other result falls through to E_FAIL, with
    // the last error already recorded above.
    if ((rc == 0 || rc == kPasswordExpired || rc == kClientVersion) && m_handle) {
        // The final release logs out only when this is set.
        m_loggedIn = 1;
        if (m_monitor)
            m_monitor->Start(this, m_handle);
        wchar_t own[kUserTextSize] = {};
        // The length is bounded by the buffer, in case the text fills it without a terminator. If
        // the engine gives no name, the caller's `dn` stays as it was.
        if (!TQGetUserOID(m_handle, own, kUserTextSize) && own[0])
            dn->assign(own, wcsnlen(own, kUserTextSize));
        if (provider)
            provider->m_disconnected = 0;
        return S_OK;
    }
    return E_FAIL;
}

// The handle is cleared before the logout, so the final release finds none and does not log out a
// second time. A main user, or a session already ended, gives 0 without an engine call.
int CTQUser::EndArchiveSession()
{
    if (!m_archive || !m_handle)
        return 0;
    RKMM_HANDLE handle = m_handle;
    m_handle = 0;
    m_loggedIn = 0;
    return TQArcLogout(&handle);
}

void CTQUser::MarkProviderDisconnected(bool disconnected)
{
    CTQIMProvider *provider = nullptr;
    CComPtr<IUnknown> held = Provider(&provider);
    if (!provider)
        return;
    // Only the pointer is dropped: this object holds no reference on the settings, so a client
    // that still has them can go on using them. Coming back online leaves the pointer alone.
    if (disconnected) {
        ObjectLock lock(this);
        m_settings = nullptr; // a new session gets a new settings object
    }
    provider->m_disconnected = disconnected ? 1 : 0;
}

bool CTQUser::IsProviderDisconnected()
{
    CTQIMProvider *provider = nullptr;
    CComPtr<IUnknown> held = Provider(&provider);
    // A user without a provider counts as disconnected.
    return !provider || provider->m_disconnected;
}

void CTQUser::FireUserDisconnected(TQDisconnectReason reason)
{
    // A disconnect that the user asked for is not reported as an event. The flag is set during
    // Logout and for good from the final release on.
    if (m_loggingOut)
        return;
    FireEvent([&](CTQIMProvider *p, ITQUser *u) { return p->Fire_UserDisconnected(u, reason); });
}

void CTQUser::SettingsGone(CTQUserSettings *settings)
{
    ObjectLock lock(this);
    // Compared first, because a newer settings object may have taken the place by now; the end of
    // the old one must not make this user forget the new one.
    if (m_settings == settings)
        m_settings = nullptr;
}

HRESULT CTQUser::Text(int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), BSTR *out, TqLastErrorRule rule)
{
    return tqHandleTextOut(read, m_handle, kUserTextSize, rule, out);
}

HRESULT CTQUser::Flag(int(TQAPI *read)(RKMM_HANDLE, uint32_t *), long *out, TqLastErrorRule rule, uint32_t preset)
{
    return tqHandleFlagOut(read, m_handle, out, rule, preset);
}

HRESULT CTQUser::Limits(int(TQAPI *read)(RKMM_HANDLE, uint32_t *, uint32_t *), long *total, long *maximum)
{
    if (!total || !maximum)
        return E_POINTER;
    *total = *maximum = 0;
    // Read into locals, so that after a failure both outs are 0 even if the engine had written one
    // of the numbers.
    uint32_t count = 0, limit = 0;
    HRESULT hr = tqEngineResult(read(m_handle, &count, &limit), TqMapAlways);
    if (SUCCEEDED(hr)) {
        *total = (long)count;
        *maximum = (long)limit;
    }
    return hr;
}

// `status` must not be null; it holds 2 until the engine answers. `text` may be null when only the
// number is wanted, as in GetAvailability, and is written only after the engine call succeeded.
HRESULT CTQUser::Status(uint16_t *status, BSTR *text)
{
    *status = 2;
    wchar_t buffer[kUserTextSize] = {};
    HRESULT hr = tqEngineResult(TQGetUserStatus(m_handle, status, buffer, kUserTextSize), TqMapAlways);
    return FAILED(hr) || !text ? hr : tqTextOut(buffer, kUserTextSize, text);
}

// ---- ITQContact: the user himself

STDMETHODIMP CTQUser::GetDN(BSTR *dn)
TQ_COM_TRY {
    return Text(&TQGetUserOID, dn);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetDisplayName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQGetUserFullName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::SetDisplayName(BSTR)
{
    return E_FAIL;
}

STDMETHODIMP CTQUser::GetFirstName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQGetUserFirstName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetLastName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQGetUserLastName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetFullName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQGetUserFullName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetDisplayUserID(BSTR *id)
TQ_COM_TRY {
    return Text(&TQGetDisplayUserID, id);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetAvailability(TQPresenceState *state)
TQ_COM_TRY {
    if (!state)
        return E_POINTER;
    *state = TQPrsInvalid;
    uint16_t status = 2;
    HRESULT hr = Status(&status, nullptr);
    // After a failure the state stays TQPrsInvalid; the preset 2 is not passed off as an answer.
    if (SUCCEEDED(hr))
        *state = EngineStatusToPresence(status);
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetAvailabilityText(BSTR *text)
TQ_COM_TRY {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    uint16_t status = 2;
    return Status(&status, text);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetProperties(long *count)
{
    // The out is cleared although the call is refused, so a caller that overlooks the result does
    // not read an old value. The other refused members below do the same.
    if (count)
        *count = 0;
    return E_FAIL;
}

STDMETHODIMP CTQUser::GetProperty(long, BSTR *name, BSTR *value)
{
    if (name)
        *name = nullptr;
    if (value)
        *value = nullptr;
    return E_FAIL;
}

STDMETHODIMP CTQUser::GetParentFolder(ITQFolder **folder)
{
    if (folder)
        *folder = nullptr;
    return E_FAIL;
}

STDMETHODIMP CTQUser::ApproveContactAdd(long)
{
    return E_FAIL;
}

STDMETHODIMP CTQUser::IsInContactList(long *inList)
{
    // The user himself is not an entry of his own list, so the answer is a plain no and not a
    // failure.
    if (!inList)
        return E_POINTER;
    *inList = 0;
    return S_OK;
}

STDMETHODIMP CTQUser::GetTitle(BSTR *title)
{
    if (title)
        *title = nullptr;
    return E_FAIL;
}

STDMETHODIMP CTQUser::GetDepartment(BSTR *department)
{
    if (department)
        *department = nullptr;
    return E_FAIL;
}

STDMETHODIMP CTQUser::GetEMailAddress(BSTR *address)
{
    if (address)
        *address = nullptr;
    return E_FAIL;
}

STDMETHODIMP CTQUser::GetSequence(long *sequence)
{
    if (sequence)
        *sequence = 0;
    return E_FAIL;
}

STDMETHODIMP CTQUser::SetSequence(long)
{
    return E_FAIL;
}

STDMETHODIMP CTQUser::GetIPAddress(BSTR *address)
{
    if (address)
        *address = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CTQUser::SubscribeToContact()
{
    return E_NOTIMPL;
}

STDMETHODIMP CTQUser::UnsubscribeFromContact()
{
    return E_NOTIMPL;
}

STDMETHODIMP CTQUser::GetAuthId(BSTR *id)
TQ_COM_TRY {
    // Without an engine user the call fails here and the last error stays as it was.
    if (id && !m_handle) {
        *id = nullptr;
        return E_FAIL;
    }
    return Text(&TQGetUserAuthorizationID, id, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::IsMobile(long *mobile)
TQ_COM_TRY {
    HRESULT hr = Flag(&TQGetUserCapabilityFlags, mobile, TqMapAlways, 0);
    // The capabilities are a set of bits, and this member keeps only the lowest. With capabilities
    // 3 it answers 1 and IsLowBandwidth answers 2; with capabilities 2 it answers 0 and
    // IsLowBandwidth still 2.
    if (mobile)
        *mobile = SUCCEEDED(hr) ? (*mobile & 1) : 0;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::IsLowBandwidth(long *lowBandwidth)
TQ_COM_TRY {
    // The slow-connection flag as it stands in the capabilities: 2, not 1.
    HRESULT hr = Flag(&TQGetUserCapabilityFlags, lowBandwidth, TqMapAlways, 0);
    if (lowBandwidth)
        *lowBandwidth = SUCCEEDED(hr) ? (*lowBandwidth & 2) : 0;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetLocation(BSTR *location)
TQ_COM_TRY {
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) {
            // The engine call also gives the kind of the location, which has no place in this
            // member's answer and is dropped.
            uint16_t kind = 0;
            return TQGetUserLocation(handle, buffer, size, &kind);
        },
        kUserTextSize, TqMapAlways, location);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetExportID(BSTR *id)
TQ_COM_TRY {
    return Text(&TQGetUserExportID, id);
}
TQ_COM_CATCH

// ---- ITQUser

STDMETHODIMP CTQUser::Logout()
TQ_COM_TRY {
    // Keeps FireUserDisconnected quiet while the session is being closed. Unlike in the final
    // release the flag is cleared again below, because a main user may sign in once more.
    m_loggingOut = 1;
    // Before the engine logout, so that no address change is handled for a session that is going.
    if (m_monitor)
        m_monitor->Stop();
    if (m_handle) {
        // An archive handle goes with its logout; a main user keeps its
        // handle for a later sign-in.
        if (m_archive)
            TQArcLogout(&m_handle);
        else
            TQLogout(&m_handle);
        // What was learned about ids belongs to this session, so the next one starts with an empty
        // table.
        m_lookup.Clear();
    }
    m_loggingOut = 0;
    CTQIMProvider *provider = nullptr;
    CComPtr<IUnknown> held = Provider(&provider);
    if (provider) {
        // The provider is put back to its state before a sign-in. The token goes too, so the next
        // login does not use it again.
        provider->m_disconnected = 0;
        provider->ClearAccessToken();
    }
    // With this cleared, the final release only releases the engine user and does not log out
    // again. The results of the engine calls are not looked at, so the member answers S_OK.
    m_loggedIn = 0;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::Subscribe()
{
    // Only asks whether there is an engine user; nothing is sent, and a user that has logged out
    // but kept its handle still gets S_OK.
    return m_handle ? S_OK : kNotAuthenticated;
}

STDMETHODIMP CTQUser::GetRootFolder(ITQFolder **folder)
TQ_COM_TRY {
    if (!folder)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQGetRootFolder(m_handle, &handle);
    // The pattern of most members that give out an object: the engine fills a handle, and this
    // helper turns the result code and the handle into a wrapper object. This user's IUnknown goes
    // along, and through it tqLookupTableOf can find the user's lookup table.
    return tqWrapperFromEngine<CTQFolder>(rc, handle, folder, TqMapAlways, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::FindFolder(BSTR name, ITQFolder **folder)
TQ_COM_TRY {
    if (!folder)
        return E_POINTER;
    *folder = nullptr;
    RKMM_HANDLE handle = 0;
    // The temporary text object lives until the whole call expression ends, so the pointer it
    // gives is valid during the engine call.
    int rc = TQFindFolder(m_handle, CTQTextIn(name).get(), &handle);
    return tqWrapperFromEngine<CTQFolder>(rc, handle, folder, TqMapAlways, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::FindContactByDisplayName(BSTR name, ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQFindContactByName(m_handle, CTQTextIn(name).get(), &handle);
    // The result is dropped on purpose of the contract: a name that is not found still gives S_OK.
    // A caller has to look at the contact pointer, unlike with FindContactByUserID, which fails.
    tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, false, GetUnknown());
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::FindContactByUserID(BSTR userId, ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    *contact = nullptr;
    std::wstring dn;
    // Two steps: the lookup table turns the user id into the DN, and the engine then searches the
    // contact list by that DN. A failed first step is recorded and ends the call.
    if (int rc = m_lookup.Lookup(m_handle, CTQTextIn(userId).get(), &dn)) {
        MapEngineError(rc);
        return E_FAIL;
    }
    RKMM_HANDLE handle = 0;
    int rc = TQFindContactByID(m_handle, dn.c_str(), &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, false, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::SetAvailability(TQPresenceState state, BSTR statusText, BSTR autoReply)
TQ_COM_TRY {
    // Status 0 is sent for a state that the switch does not list, and the engine's own answer to
    // it is returned. For example, TQPrsBusy sends 3 with both texts, TQPrsAvailable sends 2 with
    // the status text but without the reply, and TQPrsIdle sends 5 with neither.
    uint16_t status = 0;
    bool passText = false, passReply = false;
    switch (state) {
    case TQPrsOffline:
        status = 1;
        break;
    case TQPrsAvailable:
        status = 2;
        passText = true;
        break;
    case TQPrsBusy:
        status = 3;
        passText = passReply = true;
        break;
    case TQPrsAway:
        status = 4;
        passText = passReply = true;
        break;
    case TQPrsIdle:
        status = 5;
        break;
    default:
        break;
    }
    // A text that is not passed, or is empty, goes as a null pointer.
    CTQTextIn text(passText ? statusText : nullptr, true), reply(passReply ? autoReply : nullptr, true);
    return tqEngineResult(TQSetUserStatus(m_handle, status, text.get(), reply.get()), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetConferenceCount(long *count)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetConferenceCount, m_handle, count);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetConference(long index, ITQConference **conference)
TQ_COM_TRY {
    if (!conference)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    // The index is not checked here. A negative one becomes a very large number in the cast, and
    // the engine decides what to answer.
    int rc = TQGetConference(m_handle, (uint32_t)index, &handle);
    return tqWrapperFromEngine<CTQConference>(rc, handle, conference, TqMapAlways, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateConference(ITQConference **conference)
TQ_COM_TRY {
    if (!conference)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQCreateConference(m_handle, &handle);
    return tqWrapperFromEngine<CTQConference>(rc, handle, conference, TqMapAlways, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateUserSearch(ITQUserSearch **search)
TQ_COM_TRY {
    if (!search)
        return E_POINTER;
    *search = nullptr;
    RKMM_HANDLE handle = 0;
    int rc = TQCreateSearch(m_handle, &handle);
    return tqWrapperFromEngine<CTQUserSearch>(rc, handle, search, TqMapAlways, false, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetProvider(ITQIMProvider **provider)
TQ_COM_TRY {
    if (!provider)
        return E_POINTER;
    *provider = nullptr;
    // An archive user has no provider of its own.
    CComPtr<IUnknown> held = ProviderReference();
    if (!held)
        return E_FAIL;
    return held->QueryInterface(IID_ITQIMProvider, reinterpret_cast<void **>(provider));
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetUserSettings(ITQUserSettings **settings)
TQ_COM_TRY {
    if (!settings)
        return E_POINTER;
    *settings = nullptr;
    // Refused before any engine call, so the last error does not change.
    if (!m_handle)
        return E_ACCESSDENIED;
    {
        // Held only for the check: the engine call and the creation below run without the lock.
        // InternalTryAddRef also provides the reference that the caller receives.
        ObjectLock lock(this);
        // The kept object, unless it is going (its count has reached 0).
        if (m_settings && m_settings->InternalTryAddRef()) {
            *settings = m_settings;
            return S_OK;
        }
    }
    RKMM_HANDLE handle = 0;
    const int rc = TQGetUserSettings(m_handle, &handle);
    // A result of 0 without a handle counts as a failure too.
    if (FAILED(tqEngineResult(rc, TqMapAlways)) || !handle)
        return E_FAIL;
    CTQUserSettings *made = nullptr;
    HRESULT hr = tqUserSettingsCreate(handle, m_handle, settings, GetUnknown(), this, &made);
    if (FAILED(hr))
        return hr;
    // The pointer is kept without a reference. The settings object was given this user so that it
    // can report its end through SettingsGone, which clears the pointer.
    ObjectLock lock(this);
    m_settings = made;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetServer(BSTR *address, long *port)
TQ_COM_TRY {
    if (!address || !port)
        return E_POINTER;
    *address = nullptr;
    // ServerLogin writes address and port under the same lock, so the two always come from one
    // login.
    ObjectLock lock(this);
    *port = m_port;
    return tqTextCopy(m_server, address);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanModifyContactList(long *can)
TQ_COM_TRY {
    // The engine's answer as it is; its result is not checked.
    Flag(&TQCanModifyContactList, can, TqMapNever, 0);
    return can ? S_OK : E_POINTER;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetAutoUpdateSettings(BSTR *clientVersion, BSTR *clientDate, BSTR *availableVersion,
                                            BSTR *availableDate, BSTR *description, long *graceLogins)
TQ_COM_TRY {
    BSTR *texts[] = {clientVersion, clientDate, availableVersion, availableDate, description};
    // Every pointer is checked before the first out is written, so E_POINTER leaves all of them
    // untouched.
    for (BSTR *t : texts)
        if (!t)
            return E_POINTER;
    if (!graceLogins)
        return E_POINTER;
    for (BSTR *t : texts)
        *t = nullptr;
    *graceLogins = 0;
    std::vector<wchar_t> version(kUpdateTextSize), date(kUpdateTextSize), available(kUpdateTextSize),
        availableOn(kUpdateTextSize), about(kUpdateDescriptionSize);
    uint16_t grace = 0;
    HRESULT hr = tqEngineResult(TQGetAutoUpdateSettings(m_handle, version.data(), kUpdateTextSize, date.data(),
                                                        kUpdateTextSize, available.data(), kUpdateTextSize,
                                                        availableOn.data(), kUpdateTextSize, about.data(),
                                                        kUpdateDescriptionSize, &grace),
                                TqMapAlways);
    if (FAILED(hr))
        return hr;
    const std::vector<wchar_t> *buffers[] = {&version, &date, &available, &availableOn, &about};
    // Stops at the first text that cannot be made. Texts not reached are still null, which
    // SysFreeString accepts, so the cleanup below can run over all five and the caller gets all or
    // none.
    for (size_t i = 0; i < 5 && SUCCEEDED(hr); ++i)
        hr = tqTextOut(buffers[i]->data(), buffers[i]->size(), texts[i]);
    if (FAILED(hr)) {
        for (BSTR *t : texts) {
            SysFreeString(*t);
            *t = nullptr;
        }
        return hr;
    }
    *graceLogins = grace;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateArchiveSearch(ITQArchiveSearch **search)
TQ_COM_TRY {
    if (!search)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQArcCreateSearch(m_handle, &handle);
    return tqWrapperFromEngine<CTQArchiveSearch>(rc, handle, search, TqMapOnFailure, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanSearchArchive(long *can)
TQ_COM_TRY {
    HRESULT hr = Flag(&TQCanArchiveSearch, can, TqMapOnFailure, 0);
    // A server that cannot answer reads as "no", even for a caller that looks only at the value.
    if (FAILED(hr) && can)
        *can = 0;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetContactListLimits(long *total, long *maximum)
TQ_COM_TRY {
    return Limits(&TQGetContactLimitInfo, total, maximum);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanSearch(long *can)
TQ_COM_TRY {
    return Flag(&TQAreUserSearchesAllowed, can, TqMapAlways, 1);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetContactFolderLimits(long *total, long *maximum)
TQ_COM_TRY {
    return Limits(&TQGetFolderLimitInfo, total, maximum);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::LookupUser(BSTR userId, ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    *contact = nullptr;
    const CTQTextIn id(userId);
    const wchar_t *idText = id.get() ? id.get() : L"";
    std::wstring dn;
    // Three cases follow. An id remembered with an empty DN is known to be nobody and fails
    // without asking the engine. An id remembered with a DN is looked up by that DN. An id not
    // remembered goes to the engine as it was given, and the outcome is stored for the next call.
    const bool known = m_lookup.Find(m_handle, idText, &dn);
    if (known && dn.empty()) {
        MapEngineError(kUserNotFound);
        return E_FAIL;
    }
    RKMM_HANDLE handle = 0;
    const int rc = TQGetContact(m_handle, known ? dn.c_str() : idText, &handle);
    MapEngineError(rc);
    // Success without a contact is treated as "nobody by that id" and is remembered like the
    // engine's own not-found codes.
    if (rc || !handle) {
        CTQContact::ReleaseHandle(handle);
        // Only "nobody by that id" is kept: another failure may pass.
        if (!known && (!rc || UserLookupCache::IsNotFound(rc)))
            m_lookup.Add(idText, L"");
        return E_FAIL;
    }
    if (!known) {
        wchar_t buffer[kUserTextSize] = {};
        // Without the DN there is nothing to remember. The contact handle has no wrapper yet, so
        // it must be released here.
        if (TQGetContactDN(handle, buffer, kUserTextSize)) {
            CTQContact::ReleaseHandle(handle);
            return E_FAIL;
        }
        m_lookup.Add(idText, std::wstring(buffer, wcsnlen(buffer, kUserTextSize)).c_str());
    } else {
        m_lookup.NoteUse(idText);
    }
    return tqWrapperCreate<CTQContact>(handle, contact, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::ValidatePassword(BSTR password)
TQ_COM_TRY {
    return tqEngineResult(TQValidatePassword(m_handle, CTQTextIn(password).get()), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanModifyPassword(long *can)
TQ_COM_TRY {
    HRESULT hr = Flag(&TQCanModifyPassword, can, TqMapOnFailure, 0);
    if (FAILED(hr) && can)
        *can = 0;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::ChangePassword(BSTR oldPassword, BSTR newPassword)
TQ_COM_TRY {
    const CTQTextIn before(oldPassword), after(newPassword);
    return tqEngineResult(TQChangePassword(m_handle, before.get(), after.get()), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::IsSecure(long *secure)
TQ_COM_TRY {
    return Flag(&TQIsUserSecure, secure, TqMapAlways, 0);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetArchiveServer(BSTR *address, long *port)
TQ_COM_TRY {
    if (!address || !port)
        return E_POINTER;
    *address = nullptr;
    *port = 0;
    // Filled by the same engine call that gives the address, and therefore read only after that
    // call succeeded. Otherwise the port stays 0.
    uint16_t number = 0;
    const RKMM_HANDLE handle = m_handle;
    HRESULT hr = tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) { return TQGetArchiveAddressPort(handle, buffer, size, &number); },
        kArchiveAddressSize, TqMapOnFailure, address);
    if (SUCCEEDED(hr))
        *port = number;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::KeepAlive()
TQ_COM_TRY {
    return tqEngineResult(TQPing(m_handle), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetServerKeepAlive(long *minutes)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetServerKeepAlive, m_handle, minutes);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::JoinChat(BSTR roomName, BSTR password, ITQConference **conference)
TQ_COM_TRY {
    if (!conference)
        return E_POINTER;
    *conference = nullptr;
    RKMM_HANDLE chat = 0;
    // The chat object is needed only to join. It is released as soon as the join has been tried,
    // whatever its result, and the conference handle is what the caller's object is made from.
    int rc = TQCreateChat(m_handle, CTQTextIn(roomName).get(), &chat);
    if (rc || !chat) {
        // Called only to record the error; the member's own result is E_FAIL, also when the engine
        // reported success but gave no chat.
        tqEngineResult(rc, TqMapOnFailure);
        CTQChat::ReleaseHandle(chat);
        return E_FAIL;
    }
    RKMM_HANDLE joined = 0;
    rc = TQJoinChat(chat, CTQTextIn(password).get(), &joined);
    TQReleaseChat(&chat);
    // Given a result of its own, so that the client can tell a wrong room password from any other
    // failure.
    if (rc == kWrongPassword) {
        MapEngineError(rc);
        CTQConference::ReleaseHandle(joined);
        return E_INVALIDARG;
    }
    return tqWrapperFromEngine<CTQConference>(rc, joined, conference, TqMapOnFailure, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanRememberPassword(long *can)
TQ_COM_TRY {
    return Flag(&TQCanRememberPassword, can, TqMapOnFailure, 1);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateBroadcast(ITQConference **conference)
TQ_COM_TRY {
    return CreateBroadcastOfType(conference, 0);
}
TQ_COM_CATCH

HRESULT CTQUser::Broadcasts(long *out, bool system)
{
    if (!out)
        return E_POINTER;
    // Both answers start as 1 and the chosen one is written even when the call fails. If the
    // engine leaves them untouched, the value reads as allowed while the result still reports the
    // failure.
    uint32_t broadcast = 1, systemBroadcast = 1;
    HRESULT hr = tqEngineResult(TQCanUserBroadcast(m_handle, &broadcast, &systemBroadcast), TqMapAlways);
    *out = (long)(system ? systemBroadcast : broadcast);
    return hr;
}

STDMETHODIMP CTQUser::CanUserBroadcast(long *can)
TQ_COM_TRY {
    return Broadcasts(can, false);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanUserSystemBroadcast(long *can)
TQ_COM_TRY {
    return Broadcasts(can, true);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateSystemBroadcast(ITQConference **conference)
TQ_COM_TRY {
    return CreateBroadcastOfType(conference, 1);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreatePersonalHistory(BSTR path, BSTR id, ITQHistory **history)
TQ_COM_TRY {
    if (!history)
        return E_POINTER;
    *history = nullptr;
    RKMM_HANDLE handle = 0;
    int rc = TQInitializeHistory(m_handle, CTQTextIn(path).get(), CTQTextIn(id).get(), &handle);
    MapEngineError(rc);
    if (rc || !handle) {
        CTQHistory::ReleaseHandle(handle);
        return E_FAIL;
    }
    // Must succeed before the wrapper is made. Until then no object owns the history handle, so a
    // failure has to close it here.
    HRESULT hr = tqHistoryEnsureFolder(handle);
    if (FAILED(hr)) {
        TQDeinitializeHistory(&handle);
        return hr;
    }
    return tqHistoryCreate(handle, history, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanCreateChatRooms(long *can)
TQ_COM_TRY {
    return Flag(&TQCanCreateChat, can, TqMapAlways, 0);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::IsPersonalHistoryEnabled(long *enabled)
TQ_COM_TRY {
    return Flag(&TQIsPersonalHistoryEnabled, enabled, TqMapAlways, 0);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateChatRoom(BSTR roomName, ITQChat **chat)
TQ_COM_TRY {
    if (!chat)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQCreateChat(m_handle, CTQTextIn(roomName).get(), &handle);
    return tqWrapperFromEngine<CTQChat>(rc, handle, chat, TqMapOnFailure, false, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanPrintSaveConversations(long *can)
TQ_COM_TRY {
    return Flag(&TQIsPrintSaveEnabled, can, TqMapAlways, 0);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::LookupAvailability(BSTR userId, BSTR *dn, TQPresenceState *state, BSTR *text)
TQ_COM_TRY {
    // `dn` is optional and may be null; the other two are required, and a missing one gives
    // E_INVALIDARG here rather than E_POINTER.
    if (!state || !text)
        return E_INVALIDARG;
    if (dn)
        *dn = nullptr;
    *text = nullptr;
    *state = TQPrsUnknown;
    const CTQTextIn id(userId);
    const wchar_t *idText = id.get() ? id.get() : L"";
    std::wstring known;
    const bool found = m_lookup.Find(m_handle, idText, &known);
    // An empty DN in the table marks an id known to be nobody, as in LookupUser. The state then
    // stays TQPrsUnknown.
    if (found && known.empty()) {
        MapEngineError(kUserNotFound);
        return E_FAIL;
    }
    const wchar_t *key = found ? known.c_str() : idText;
    wchar_t dnText[kUserTextSize] = {}, statusText[kUserTextSize] = {};
    uint16_t status = 0;
    int rc = TQGetStatus(m_handle, key, dnText, kUserTextSize, &status, statusText, kUserTextSize);
    if (rc == kNotSupported) {
        // This server answers no status by id: through the contact.
        RKMM_HANDLE contact = 0;
        // Each step runs only while `rc` is 0 and there is a contact, so the first failure is the
        // code that reaches the common ending below. The contact is needed only for these reads
        // and is released whichever step failed.
        rc = TQGetContact(m_handle, key, &contact);
        if (!rc && contact)
            rc = TQGetContactDN(contact, dnText, kUserTextSize);
        if (!rc && contact)
            rc = TQGetContactStatus(contact, &status, statusText, kUserTextSize);
        if (!rc && !contact)
            rc = kUserNotFound;
        CTQContact::ReleaseHandle(contact);
    }
    MapEngineError(rc);
    if (rc) {
        // A failure is remembered only when it says that the id does not exist. A lost connection,
        // for instance, must not mark a real user as missing.
        if (!found && UserLookupCache::IsNotFound(rc))
            m_lookup.Add(idText, L"");
        return E_FAIL;
    }
    const std::wstring answeredDn(dnText, wcsnlen(dnText, kUserTextSize));
    if (found)
        m_lookup.NoteUse(idText);
    else
        m_lookup.Add(idText, answeredDn.c_str());
    // The outs are filled so that a failure leaves nothing behind: if the DN cannot be copied, the
    // text already made is freed. The state is set last, only when all else succeeded.
    HRESULT hr = tqTextOut(statusText, kUserTextSize, text);
    if (SUCCEEDED(hr) && dn) {
        hr = tqTextCopy(answeredDn, dn);
        if (FAILED(hr)) {
            SysFreeString(*text);
            *text = nullptr;
        }
    }
    if (SUCCEEDED(hr))
        *state = EngineStatusToPresence(status);
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateChatSearch(ITQChatSearch **search)
TQ_COM_TRY {
    if (!search)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQCreateChatSearch(m_handle, &handle);
    return tqWrapperFromEngine<CTQChatSearch>(rc, handle, search, TqMapOnFailure, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanChat(long *can)
TQ_COM_TRY {
    return Flag(&TQCanUserChat, can, TqMapAlways, 1);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CanUseSSO(long *can)
{
    // The answer is a fixed 0; neither the engine nor the credential store is asked.
    if (!can)
        return E_POINTER;
    *can = 0;
    return S_OK;
}

STDMETHODIMP CTQUser::IsAutoUpdateEnabled(long *enabled)
TQ_COM_TRY {
    return Flag(&TQIsAutoUpdateEnabled, enabled, TqMapOnFailure, 0);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::SetLocation(BSTR location)
TQ_COM_TRY {
    return tqEngineResult(TQSetUserLocation(m_handle, CTQTextIn(location).get(), kLocationKind), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateNotification(ITQNotification **notification)
TQ_COM_TRY {
    if (!notification)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQCreateNotification(m_handle, &handle);
    return tqWrapperFromEngine<CTQNotification>(rc, handle, notification, TqMapAlways, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::IsConferencingEnabled(long *enabled)
TQ_COM_TRY {
    return Flag(&TQIsConferencingEnabled, enabled, TqMapAlways, 1);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetConferencingURL(BSTR *url)
TQ_COM_TRY {
    return GetConferencingSetting(CComBSTR(L"url"), url);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetConferencingSetting(BSTR name, BSTR *value)
TQ_COM_TRY {
    // Kept in a named object because the lambda uses it by reference while tqEngineTextOut runs.
    const CTQTextIn key(name);
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) { return TQGetConferencingSetting(handle, key.get(), buffer, size); },
        kSettingSize, TqMapOnFailure, value);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::RefreshContacts()
TQ_COM_TRY {
    return tqEngineResult(TQRefreshContacts(m_handle), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetDeviceCount(long *count)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetDeviceCount, m_handle, count);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetDevice(long index, ITQDevice **device)
TQ_COM_TRY {
    if (!device)
        return E_POINTER;
    *device = nullptr;
    uint32_t count = 0;
    // The cast makes a negative index fail the range check as well: -1 becomes 4294967295, which
    // is not below the count. An empty list is refused before TQGetDevice is asked.
    if (FAILED(tqEngineResult(TQGetDeviceCount(m_handle, &count), TqMapAlways)) || !count ||
        (uint32_t)index >= count)
        return E_FAIL;
    RKMM_HANDLE handle = 0;
    int rc = TQGetDevice(m_handle, (uint32_t)index, &handle);
    return tqWrapperFromEngine<CTQDevice>(rc, handle, device, TqMapAlways, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::IsFileTransferEnabled(long *enabled)
TQ_COM_TRY {
    return Flag(&TQCanFileTransfer, enabled, TqMapAlways, 1);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateFileObject(BSTR historyId, ITQFileTransfer **file)
TQ_COM_TRY {
    if (!file)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQCreateFileByHistoryID(m_handle, CTQTextIn(historyId).get(), &handle);
    return tqWrapperFromEngine<CTQFileTransfer>(rc, handle, file, TqMapAlways, true, GetUnknown());
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::DoesHashMatch(BSTR filePath, BSTR hash, long *match)
TQ_COM_TRY {
    // Works on the file and the hash alone. The engine user is not involved, so no session is
    // needed.
    CTQTextIn path(filePath), digest(hash);
    return tqEngineNumberOut<uint32_t>(
        [&](uint32_t *answer) { return TQDoesHashMatch(path.get(), digest.get(), answer); }, match, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::GetProductName(BSTR *name)
TQ_COM_TRY {
    if (!name)
        return E_POINTER;
    return tqTextCopy(TQ_PRODUCT_NAME, wcslen(TQ_PRODUCT_NAME), name);
}
TQ_COM_CATCH

STDMETHODIMP CTQUser::CreateBroadcastOfType(ITQConference **conference, long kind)
TQ_COM_TRY {
    if (!conference)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    // CreateBroadcast passes kind 0 and CreateSystemBroadcast kind 1. Any other value goes to the
    // engine as it is.
    int rc = TQCreateBroadcast(m_handle, (int)kind, &handle);
    return tqWrapperFromEngine<CTQConference>(rc, handle, conference, TqMapAlways, true, GetUnknown());
}
TQ_COM_CATCH
