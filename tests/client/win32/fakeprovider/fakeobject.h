// The scripted fake provider's machinery. Every interface of the provider's
// contract has a fake class (fakeprovider_gen.h, generated from the
// interface definitions) whose members all go through FakeCall: the call is
// logged with its arguments and thread, and answered from the script of the
// object's tag and the member's name. A member nobody scripted answers
// E_NOTIMPL, except the provider's GetLastError and GetLastErrorValue, which
// answer the script's last error.
//
// Out-arguments are written from the reply by the parameter's position in
// the member's declaration (counting every parameter from 0): numbers and
// dates from a number, texts as a new BSTR (VT_NULL writes a null BSTR),
// interfaces by QueryInterface on a VT_UNKNOWN (a reference for the
// caller). The BSTRs and interfaces written are logged with the call.
//
// Scripts, logs and the last error are locked: calls come from any thread.
#ifndef FAKEOBJECT_H
#define FAKEOBJECT_H

#include <windows.h>
#include <comdef.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "imapi.h"
#include "tqatlptr.h"

// One argument as a fake member received it.
struct FakeArg {
    enum Kind { Num, Date, Text, Object, Pointer, Out } kind = Num;
    long num = 0;
    double date = 0;
    std::wstring text;    // Text: the characters
    const void *ptr = 0;  // Text: the BSTR; Object, Pointer: the pointer; Out: the out variable's address

    std::wstring Show() const;
};

// The remembered-login record a reply writes into a TQLoginStruct.
struct FakeLogin {
    std::wstring server;
    long port = 0;
    std::wstring userId, userDN;
    long savePassword = 0;
};

struct FakeCallRecord {
    std::wstring tag;
    std::string iface;   // the interface that declares the member
    std::string member;
    DWORD thread = 0;
    std::vector<FakeArg> args;              // every parameter, in order
    std::vector<const void *> written;      // BSTRs and interfaces written out, in order
    std::vector<FakeLogin> logins;          // records passed in (their strings are taken over)
};

struct FakeReply {
    HRESULT hr = S_OK;
    std::map<int, _variant_t> outs;
    bool writesLogin = false;
    FakeLogin login;
    // Set the script's last error when the reply is used.
    bool setsError = false;
    long error = 0, errorValue = 0;

    FakeReply() {}
    explicit FakeReply(HRESULT result) : hr(result) {}
    FakeReply &Out(int position, const _variant_t &value)
    {
        outs[position] = value;
        return *this;
    }
    FakeReply &Login(const FakeLogin &record)
    {
        writesLogin = true;
        login = record;
        return *this;
    }
    FakeReply &Error(long code, long raw = 0)
    {
        setsError = true;
        error = code;
        errorValue = raw;
        return *this;
    }
};

template <class I> struct FakeClassOf;

class FakeObject;

class FakeScript {
public:
    FakeScript() {}
    // Drops the replies first: the objects they hold count themselves here.
    ~FakeScript();
    FakeScript(const FakeScript &) = delete;
    FakeScript &operator=(const FakeScript &) = delete;

    // The standing reply of the tag's member (replacing one before).
    void Always(const std::wstring &tag, const std::string &member, const FakeReply &reply);
    // A reply used once, before the standing one; queued in order.
    void Once(const std::wstring &tag, const std::string &member, const FakeReply &reply);
    void Forget(const std::wstring &tag, const std::string &member);

    // Calls of one tag (all with an empty tag), in order.
    std::vector<FakeCallRecord> Calls(const std::wstring &tag = L"");
    size_t CountCalls(const std::wstring &tag, const std::string &member);
    void ClearCalls();

    void SetLastError(long code, long raw = 0);
    long LastError();

    // A new fake object of interface I under `tag`, with one reference.
    template <class I> CComPtr<I> Make(const std::wstring &tag)
    {
        CComPtr<I> out;
        out.Attach(new typename FakeClassOf<I>::type(*this, tag));
        return out;
    }
    // Fake objects alive.
    long Live() const { return m_live; }

private:
    friend class FakeObject;
    friend class FakeCall;
    bool Take(const std::wstring &tag, const std::string &member, FakeReply *reply);

    std::mutex m_lock;
    std::map<std::pair<std::wstring, std::string>, FakeReply> m_always;
    std::map<std::pair<std::wstring, std::string>, std::deque<FakeReply>> m_once;
    std::vector<FakeCallRecord> m_calls;
    long m_error = 0, m_errorValue = 0;
    volatile LONG m_live = 0;
};

class FakeObject {
public:
    FakeObject(FakeScript &script, const std::wstring &tag, const char *iface);
    virtual ~FakeObject();
    FakeObject(const FakeObject &) = delete;
    FakeObject &operator=(const FakeObject &) = delete;

    const std::wstring &Tag() const { return m_tag; }
    FakeScript &Script() { return m_script; }
    LONG Refs() const { return m_refs; }

protected:
    HRESULT FakeQuery(IUnknown *self, REFIID iid, void **ppv, std::initializer_list<const IID *> iids);
    // Interfaces beyond the generated class's chain.
    virtual IUnknown *ExtraInterface(REFIID) { return nullptr; }
    ULONG FakeAddRef();
    ULONG FakeRelease();

private:
    FakeScript &m_script;
    std::wstring m_tag;
    volatile LONG m_refs = 1;
};

// One call of a fake member: the generated code names each argument in
// order, then Finish logs the call and answers it.
class FakeCall {
public:
    FakeCall(FakeObject &object, const char *iface, const char *member);

    void InNum(long value);
    void InDate(double value);
    void InText(BSTR text);
    void InObject(IUnknown *object);
    void InArray(IUnknown **objects);
    void InPointer(const void *pointer);
    // The record's three strings are taken over, as the provider does.
    void InLogin(TQLoginStruct *login);

    template <class T> void OutNum(T *out)
    {
        Writer(out, [out](const _variant_t &v, FakeCallRecord &) { *out = static_cast<T>(static_cast<long>(v)); });
    }
    void OutDate(DATE *out);
    void OutText(BSTR *out);
    template <class I> void OutObject(I **out)
    {
        Writer(out, [out](const _variant_t &v, FakeCallRecord &record) {
            *out = nullptr;
            if (V_VT(&v) == VT_UNKNOWN && V_UNKNOWN(&v))
                V_UNKNOWN(&v)->QueryInterface(__uuidof(I), reinterpret_cast<void **>(out));
            record.written.push_back(*out);
        });
    }
    void OutPointer(TQSSLCertificate **out);
    void OutLogin(TQLoginStruct *out);

    HRESULT Finish();

private:
    void Writer(void *out, std::function<void(const _variant_t &, FakeCallRecord &)> write);

    FakeObject &m_object;
    FakeCallRecord m_record;
    std::vector<std::pair<int, std::function<void(const _variant_t &, FakeCallRecord &)>>> m_writers;
    TQLoginStruct *m_loginOut = nullptr;
};

// An event argument for an interface pointer: VT_UNKNOWN, as the provider
// fires them.
inline _variant_t FakeEventObject(IUnknown *object)
{
    return _variant_t(object, true);
}

#endif
