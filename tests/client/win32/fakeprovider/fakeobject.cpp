// The scripted fake provider's machinery: scripts, the call log, the fake
// objects' COM identity and the arguments of one call.
#include "fakeobject.h"

#include <cwchar>

std::wstring FakeArg::Show() const
{
    wchar_t buf[64];
    switch (kind) {
    case Num: swprintf(buf, 64, L"%ld", num); return buf;
    case Date: swprintf(buf, 64, L"date %g", date); return buf;
    // The pointer, not the characters, separates the cases: an empty but non-null BSTR shows as a
    // pair of quotes, a null one as null text.
    case Text: return ptr ? L"\"" + text + L"\"" : L"null text";
    case Object: swprintf(buf, 64, L"object %p", ptr); return buf;
    case Pointer: swprintf(buf, 64, L"pointer %p", ptr); return buf;
    case Out: swprintf(buf, 64, L"out %p", ptr); return buf;
    }
    return L"?";
}

FakeScript::~FakeScript()
{
    // Clearing a reply can release the last reference to a fake object, whose destructor
    // decrements m_live. Objects held elsewhere keep a reference to this script, so they must be
    // released before it is destroyed.
    m_always.clear();
    m_once.clear();
}

void FakeScript::Always(const std::wstring &tag, const std::string &member, const FakeReply &reply)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_always[{tag, member}] = reply;
}

void FakeScript::Once(const std::wstring &tag, const std::string &member, const FakeReply &reply)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_once[{tag, member}].push_back(reply);
}

void FakeScript::Forget(const std::wstring &tag, const std::string &member)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Queued replies not yet used go too, so the member falls back to the unscripted answer.
    m_always.erase({tag, member});
    m_once.erase({tag, member});
}

// Returns a copy, so later calls don't change it. The pointers in the records are bare addresses
// and may no longer be valid; compare them, don't follow them.
std::vector<FakeCallRecord> FakeScript::Calls(const std::wstring &tag)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (tag.empty())
        return m_calls;
    std::vector<FakeCallRecord> out;
    for (const FakeCallRecord &c : m_calls)
        if (c.tag == tag)
            out.push_back(c);
    return out;
}

size_t FakeScript::CountCalls(const std::wstring &tag, const std::string &member)
{
    std::lock_guard<std::mutex> g(m_lock);
    size_t n = 0;
    for (const FakeCallRecord &c : m_calls)
        n += c.tag == tag && c.member == member;
    return n;
}

void FakeScript::ClearCalls()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_calls.clear();
}

void FakeScript::SetLastError(long code, long raw)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_error = code;
    m_errorValue = raw;
}

long FakeScript::LastError()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_error;
}

// The caller must hold m_lock, which is not recursive, so Take doesn't lock. After Once(A),
// Once(B) and Always(C), successive calls get A, B, C, C.
bool FakeScript::Take(const std::wstring &tag, const std::string &member, FakeReply *reply)
{
    auto once = m_once.find({tag, member});
    // A used-up queue stays in the map, so finding the key doesn't prove that a reply is left.
    if (once != m_once.end() && !once->second.empty()) {
        *reply = once->second.front();
        once->second.pop_front();
        return true;
    }
    auto always = m_always.find({tag, member});
    if (always == m_always.end())
        return false;
    *reply = always->second;
    return true;
}

FakeObject::FakeObject(FakeScript &script, const std::wstring &tag, const char *)
    : m_script(script), m_tag(tag)
{
    InterlockedIncrement(&m_script.m_live);
}

FakeObject::~FakeObject()
{
    InterlockedDecrement(&m_script.m_live);
}

// Answers the listed interfaces with self unadjusted, so each must share self's address. One at
// another address has to come from ExtraInterface.
HRESULT FakeObject::FakeQuery(IUnknown *self, REFIID iid, void **ppv, std::initializer_list<const IID *> iids)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IUnknown *found = IsEqualIID(iid, IID_IUnknown) ? self : nullptr;
    for (const IID *known : iids)
        if (!found && IsEqualIID(iid, *known))
            found = self;
    if (!found)
        found = ExtraInterface(iid);
    if (!found)
        return E_NOINTERFACE;
    // The reference is counted on this object even when ExtraInterface supplied the pointer, so
    // releasing that pointer must end in this object's FakeRelease.
    FakeAddRef();
    *ppv = found;
    return S_OK;
}

ULONG FakeObject::FakeAddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG FakeObject::FakeRelease()
{
    // The count is kept in a local because the members are gone after the delete.
    LONG n = InterlockedDecrement(&m_refs);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

FakeCall::FakeCall(FakeObject &object, const char *iface, const char *member) : m_object(object)
{
    m_record.tag = object.Tag();
    m_record.iface = iface;
    m_record.member = member;
    m_record.thread = GetCurrentThreadId();
}

void FakeCall::InNum(long value)
{
    FakeArg a;
    a.kind = FakeArg::Num;
    a.num = value;
    m_record.args.push_back(a);
}

void FakeCall::InDate(double value)
{
    FakeArg a;
    a.kind = FakeArg::Date;
    a.date = value;
    m_record.args.push_back(a);
}

void FakeCall::InText(BSTR text)
{
    FakeArg a;
    a.kind = FakeArg::Text;
    a.ptr = text;
    // The length comes from the BSTR, so embedded null characters survive in the log.
    if (text)
        a.text.assign(text, SysStringLen(text));
    m_record.args.push_back(a);
}

void FakeCall::InObject(IUnknown *object)
{
    FakeArg a;
    a.kind = FakeArg::Object;
    a.ptr = object;
    m_record.args.push_back(a);
}

// Logs only the array's address; no element count is passed, so the elements aren't read.
void FakeCall::InArray(IUnknown **objects)
{
    InPointer(objects);
}

void FakeCall::InPointer(const void *pointer)
{
    FakeArg a;
    a.kind = FakeArg::Pointer;
    a.ptr = pointer;
    m_record.args.push_back(a);
}

void FakeCall::InLogin(TQLoginStruct *login)
{
    InPointer(login);
    if (!login)
        return;
    auto text = [](BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); };
    m_record.logins.push_back(FakeLogin{text(login->strServerAddress), login->lServerPort, text(login->strUserID),
                                        text(login->strUserDN), login->bSavePassword});
    // The strings were copied into the log above, so they can be freed now. Nulling them in the
    // caller's record keeps the caller from freeing them again.
    for (BSTR *s : {&login->strServerAddress, &login->strUserID, &login->strUserDN}) {
        SysFreeString(*s);
        *s = nullptr;
    }
}

// Stores the write for Finish, since the reply isn't known yet. The position is the number of
// arguments named so far: after InNum and InText, the next out-argument is 2 and is answered by
// Out(2, value). Skipping an argument would shift the later ones.
void FakeCall::Writer(void *out, std::function<void(const _variant_t &, FakeCallRecord &)> write)
{
    const int position = static_cast<int>(m_record.args.size());
    FakeArg a;
    a.kind = FakeArg::Out;
    a.ptr = out;
    m_record.args.push_back(a);
    // A null out pointer is still logged and keeps its position, but nothing is written through
    // it.
    if (out)
        m_writers.emplace_back(position, std::move(write));
}

void FakeCall::OutDate(DATE *out)
{
    Writer(out, [out](const _variant_t &v, FakeCallRecord &) { *out = static_cast<double>(v); });
}

void FakeCall::OutText(BSTR *out)
{
    Writer(out, [out](const _variant_t &v, FakeCallRecord &record) {
        *out = V_VT(&v) == VT_NULL ? nullptr : static_cast<_bstr_t>(v).copy();
        record.written.push_back(*out);
    });
}

void FakeCall::OutPointer(TQSSLCertificate **out)
{
    // The pointer travels in the reply as a 64-bit integer and is cast back. Nothing is copied or
    // reference-counted, so the script's owner must keep the target alive.
    Writer(out, [out](const _variant_t &v, FakeCallRecord &record) {
        *out = reinterpret_cast<TQSSLCertificate *>(static_cast<LONG_PTR>(static_cast<__int64>(v)));
        record.written.push_back(*out);
    });
}

// Bypasses Writer because the record is filled from reply.login, not from outs; the argument is
// still logged so that later positions hold.
void FakeCall::OutLogin(TQLoginStruct *out)
{
    m_loginOut = out;
    FakeArg a;
    a.kind = FakeArg::Out;
    a.ptr = out;
    m_record.args.push_back(a);
}

// Must be called once, after the last argument is named, because it moves the record into the log.
HRESULT FakeCall::Finish()
{
    FakeScript &script = m_object.Script();
    FakeReply reply;
    bool scripted;
    {
        std::lock_guard<std::mutex> g(script.m_lock);
        scripted = script.Take(m_record.tag, m_record.member, &reply);
        // A scripted reply for these two members wins; only without one does the stored error go
        // out, through parameter 0 with the default S_OK.
        if (!scripted && m_record.iface == "ITQIMProvider" &&
            (m_record.member == "GetLastError" || m_record.member == "GetLastErrorValue")) {
            reply.outs[0] = m_record.member == "GetLastError" ? script.m_error : script.m_errorValue;
            scripted = true;
        }
        if (!scripted)
            reply.hr = E_NOTIMPL;
        // Done under the same lock as Take, so no other thread can see the reply taken but its
        // error not yet set.
        if (reply.setsError) {
            script.m_error = reply.error;
            script.m_errorValue = reply.errorValue;
        }
    }
    // Runs without the lock, because a writer may call QueryInterface on an object from the
    // script. Positions without a value in the reply leave the caller's variable untouched.
    for (auto &w : m_writers) {
        auto value = reply.outs.find(w.first);
        if (value != reply.outs.end())
            w.second(value->second, m_record);
    }
    if (m_loginOut && reply.writesLogin) {
        const FakeLogin &l = reply.login;
        // The caller owns the new strings. Pointers already in the record are overwritten, not
        // freed.
        m_loginOut->strServerAddress = SysAllocString(l.server.c_str());
        m_loginOut->lServerPort = l.port;
        m_loginOut->strUserID = SysAllocString(l.userId.c_str());
        m_loginOut->strUserDN = SysAllocString(l.userDN.c_str());
        m_loginOut->bSavePassword = l.savePassword;
    }
    // Logged after the writers so that the record includes what they wrote. With concurrent calls,
    // the log order can differ from the order in which replies were taken.
    std::lock_guard<std::mutex> g(script.m_lock);
    script.m_calls.push_back(std::move(m_record));
    return reply.hr;
}
