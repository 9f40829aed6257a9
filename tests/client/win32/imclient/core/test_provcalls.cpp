// The call wrappers walked against the fake provider. Every wrapper made
// from the table is driven three times (the generated drivers of
// provcalls_walk.inc): its member succeeds with S_FALSE, fails after
// writing its number out-arguments, and fails writing nothing. Each time it
// must call its member exactly once with the arguments it was given and
// answer as its row says; the error hook is seen through the suppress-once
// flag (any report clears it) and the message boxes (flag 1 shows one).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "provcalls.h"
#include "support/provtest.h"

namespace walk {

// Bits of Entry::rules, read by CheckOuts for number out-arguments after a failure. With kZeroOuts
// the caller's variable becomes 0 when the member wrote nothing; with kOutsOnSuccess it keeps its
// 99 even when the member wrote 55. kOutsOnSuccess is tested first, so it wins if a row sets both.
enum { kZeroOuts = 1, kOutsOnSuccess = 2 };
// The order matters: Check uses the mode as an index into kModes.
enum Mode { kSucceeds, kFailsWriting, kFailsQuietly };

// Differs from E_FAIL on purpose, so CheckResult can tell a wrapper that passes the member's code
// on from one that answers a fixed E_FAIL.
const HRESULT kFailure = E_ACCESSDENIED;
// Separate ranges make the source of a wrong number visible. The parameter at position 3 goes in
// as 103 or comes out as 4203, a failing member leaves 55, and an untouched variable still holds
// 99.
const long kBefore = 99, kWritten = 55, kOutBase = 4200, kNumBase = 100;
// Fractions of .5 and .25 are exact in binary, so the checks may compare these dates with plain
// equality, also after a position has been added.
const double kWrittenDate = 55.5, kOutDateBase = 45000.25, kDateBase = 40000.5;
const wchar_t kRecv[] = L"recv";

// Answers every interface with itself. The wrappers only pass objects on,
// so no member beyond IUnknown's is ever called; the walk owns it.
class AnyObject : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID, void **ppv) override
    {
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    // Reaching zero deletes nothing, because the objects are members or vector elements of a Walk.
    // The count serves only to be compared.
    STDMETHOD_(ULONG, Release)() override { return --m_refs; }
    ULONG refs() const { return m_refs; }

private:
    ULONG m_refs = 1;
};

class Walk;

// One row of the table: what the wrapper is expected to call and how it must answer. Positions in
// cats are the parameter positions of the member, and the same numbers index the per-parameter
// vectors of Walk.
struct Entry {
    const char *wrapper, *recv, *iface, *member, *kind;
    // 1: a failure is reported and shown in a box. 0: it is reported without a box. -1: it is not
    // reported, so the suppress-once flag survives.
    int hook;  // 1, 0, -1 for none
    // For the kind "value": a number the failing member wrote still becomes the result (55).
    // Without it the result after a failure is the constant in `failure`.
    bool start;
    // Read according to kind. For "HRESULT", "E_FAIL" and "0" name a fixed answer and any other
    // text means that the member's own code is passed on; for "value" it is a decimal number.
    const char *failure;
    bool retval;  // the member's [retval] is the wrapper's result
    int rules;
    const wchar_t *prefix;  // goes before the text parameter at prefixAt
    int prefixAt;
    // A category ending in "_out" is written by the member; the others are inputs. Script,
    // CheckCall and CheckOuts each choose their values by these strings.
    std::vector<std::string> cats;  // every parameter of the member
    void (*drive)(Walk &);
};

class Walk {
public:
    // Keeps a reference to the entry, which therefore has to outlive the walk. One Walk serves one
    // wrapper in one mode: construct it, run the driver, then call Check.
    Walk(const Entry &entry, Mode mode) : m_entry(entry), m_mode(mode)
    {
        const size_t n = entry.cats.size();
        // The vectors get their final size here and must not grow later: Object hands out
        // addresses of m_inObjects elements, and CheckCall compares against those same addresses.
        m_texts.resize(n);
        m_inObjects.resize(n);
        m_gotNum.assign(n, 0);
        m_gotDate.assign(n, 0);
        m_gotText.resize(n);
        m_gotTextPtr.assign(n, nullptr);
        m_gotPtr.assign(n, nullptr);
        m_gotLogin.resize(n);
        Script();
        // Taken after Script, so the reference held by the scripted reply belongs to the baseline
        // and only references passed to the caller count as extra.
        m_baseRefs = m_outObject.refs();
        // Two passes start with the flag set, so a report shows itself by clearing it. The quiet
        // failure starts with it clear, so that a report may open its box.
        SetSuppressProviderError(mode == kFailsQuietly ? 0 : 1);
        // Boxes are not cleared between walks, so CheckHook compares with the count at the start.
        m_boxes = BoxCount();
    }
    ~Walk()
    {
        // The reply has to go while m_outObject still exists. Members are destroyed in reverse
        // order of declaration, so m_script outlives m_outObject and would otherwise release its
        // reference on a destroyed object.
        m_script.Forget(kRecv, m_entry.member);
        // SysFreeString accepts null, so this also holds for rows that never asked for a login.
        SysFreeString(m_login.strServerAddress);
        SysFreeString(m_login.strUserID);
        SysFreeString(m_login.strUserDN);
        SetSuppressProviderError(0);
    }

    // The receiver's reply in this pass. Its copy in the script holds a
    // reference to the out object.
    void Script()
    {
        const size_t n = m_entry.cats.size();
        const Mode mode = m_mode;
        // S_FALSE is a success other than S_OK. It catches a wrapper that tests for S_OK alone, or
        // that replaces the member's code by its own.
        FakeReply reply(mode == kSucceeds ? S_FALSE : kFailure);
        for (size_t pos = 0; pos < n; ++pos) {
            const std::string &cat = m_entry.cats[pos];
            // Neither branch applies to kFailsQuietly, where the reply consists of the failure
            // code alone.
            if (mode == kSucceeds) {
                // Each value carries its position: outs at positions 1 and 2 read 4201 and 4202,
                // so a wrapper that swaps two out-arguments is caught.
                if (cat == "num_out")
                    reply.Out(pos, kOutBase + static_cast<long>(pos));
                else if (cat == "date_out")
                    reply.Out(pos, kOutDateBase + pos);
                else if (cat == "text_out")
                    reply.Out(pos, (L"out" + std::to_wstring(pos)).c_str());
                else if (cat == "object_out")
                    reply.Out(pos, ObjectValue(&m_outObject));
                else if (cat == "cert_out")
                    reply.Out(pos, static_cast<__int64>(reinterpret_cast<LONG_PTR>(&m_certOut)));
                else if (cat == "login_out")
                    reply.Login(FakeLogin{L"srv", 4433, L"uid", L"dn", 1});
            } else if (mode == kFailsWriting) {
                // Only plain values are written by a failing member. Texts and objects are left
                // out, so a failure hands over nothing that somebody would have to free or
                // release.
                if (cat == "num_out")
                    reply.Out(pos, kWritten);
                else if (cat == "date_out")
                    reply.Out(pos, kWrittenDate);
            }
        }
        m_script.Always(kRecv, m_entry.member, reply);
    }

    // What the drivers ask for.
    template <class I> I *Receiver()
    {
        CComPtr<I> made = m_script.Make<I>(kRecv);
        // Without this reference the local smart pointer would drop the object on return and the
        // driver would get a dangling pointer.
        m_receiver = made.p;
        return made.p;  // m_receiver keeps it
    }
    // Copies of a _bstr_t share one BSTR. The copy in m_texts thus keeps the very pointer the
    // wrapper is given alive, and CheckCall can compare addresses.
    _bstr_t Text(int i) { return m_texts[i] = _bstr_t((L"text" + std::to_wstring(i)).c_str()); }
    long Num(int i) { return kNumBase + i; }
    DATE Date(int i) { return kDateBase + i; }
    // The cast does not make the object a real I. It works because the pointer is only passed on,
    // and because AddRef, Release and QueryInterface sit in the same first slots of every COM
    // interface.
    template <class I> I *Object(int i) { return reinterpret_cast<I *>(static_cast<IUnknown *>(&m_inObjects[i])); }
    template <class I> I **Array(int) { return reinterpret_cast<I **>(m_array); }
    TQLoginStruct *Login(int)
    {
        // The strings stay with the walk, which frees them in its destructor; the wrapper and the
        // member only borrow them.
        m_login.strServerAddress = SysAllocString(L"server");
        m_login.lServerPort = 5222;
        m_login.strUserID = SysAllocString(L"user");
        m_login.strUserDN = SysAllocString(L"cn=user");
        m_login.bSavePassword = 1;
        return &m_login;
    }
    TQSSLCertificate *Cert(int) { return &m_cert; }
    // The drivers start their number out-variables with this, so an argument nobody wrote still
    // reads 99 in CheckOuts.
    long OutStart(int) { return kBefore; }

    // What the drivers report after the call.
    void GotNum(int i, long value) { m_gotNum[i] = value; }
    void GotDate(int i, DATE value) { m_gotDate[i] = value; }
    // Takes the BSTR over: the content is copied and the string freed. The pointer kept in
    // m_gotTextPtr may afterwards only be tested for null.
    void GotText(int i, BSTR text)
    {
        m_gotTextPtr[i] = text;
        if (text)
            m_gotText[i].assign(text, SysStringLen(text));
        SysFreeString(text);
    }
    template <class T> void GotPointer(int i, T *p)
    {
        m_gotPtr[i] = p;
        // Only an object comes with a reference. A certificate pointer is merely remembered and
        // compared, never released.
        if (p && m_entry.cats[i] == "object_out") {
            EXPECT_EQ(m_baseRefs + 1, m_outObject.refs()) << "the out object carries one reference for the caller";
            // Gives back the caller's reference, so the count is at its baseline again when
            // CheckResult looks at it.
            reinterpret_cast<IUnknown *>(p)->Release();
        }
    }
    // Copies the fields and then frees the three strings the caller would own. Null strings become
    // empty ones through Str, which is what a failed call is expected to leave.
    void GotLogin(int i, TQLoginStruct &login)
    {
        m_gotLogin[i] = FakeLogin{Str(login.strServerAddress), login.lServerPort, Str(login.strUserID),
                                  Str(login.strUserDN), login.bSavePassword};
        SysFreeString(login.strServerAddress);
        SysFreeString(login.strUserID);
        SysFreeString(login.strUserDN);
    }
    void Result(long value) { m_number = value; }
    void Result(int value) { m_number = value; }
    // Limited to enums by enable_if, so it cannot compete with the overloads for numbers, dates,
    // texts and objects. An HRESULT is a long and takes the first overload.
    template <class E, class = typename std::enable_if<std::is_enum<E>::value>::type> void Result(E value)
    {
        m_number = static_cast<long>(value);
    }
    void Result(double value) { m_date = value; }
    void Result(const _bstr_t &text)
    {
        // The address is kept to prove identity later, the content because the text is gone by the
        // time Check runs.
        m_text = static_cast<const wchar_t *>(text);
        if (m_text)
            m_textContent.assign(m_text, text.length());
    }
    template <class T> void Result(const CComPtr<T> &object)
    {
        m_object = object.p;
        // Counted while the caller's smart pointer still holds the object. Once that has gone,
        // CheckResult expects the plain baseline.
        if (object) {
            EXPECT_EQ(m_baseRefs + 1, m_outObject.refs()) << "the result takes the reference over";
        }
    }

    void Check();

private:
    static std::wstring Str(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }
    void CheckCall(const FakeCallRecord &call);
    void CheckResult(const FakeCallRecord &call);
    void CheckOuts();
    void CheckHook();

    const Entry &m_entry;
    Mode m_mode;
    FakeScript m_script;
    CComPtr<IUnknown> m_receiver;
    std::vector<_bstr_t> m_texts;
    std::vector<AnyObject> m_inObjects;
    AnyObject m_arrayObjects[2];
    // Array hands out the address of this member itself, and CheckCall expects that address to
    // arrive.
    IUnknown *m_array[2] = {&m_arrayObjects[0], &m_arrayObjects[1]};
    AnyObject m_outObject;
    ULONG m_baseRefs = 0;
    TQLoginStruct m_login = {};
    TQSSLCertificate m_cert = {}, m_certOut = {};
    size_t m_boxes = 0;

    std::vector<long> m_gotNum;
    std::vector<double> m_gotDate;
    std::vector<std::wstring> m_gotText;
    std::vector<const void *> m_gotTextPtr, m_gotPtr;
    std::vector<FakeLogin> m_gotLogin;
    // Not 0, because a driver that never called Result would then pass for a row whose failure
    // answer is 0. The -1 for the date has the same purpose, since a failed date is expected as
    // 0.0.
    long m_number = -12345;
    double m_date = -1;
    const wchar_t *m_text = nullptr;  // compared, never read: the result is gone by then
    std::wstring m_textContent;
    // Its own address stands for "no result reported". Null would not do, being the expected
    // answer of an interface wrapper after a failure.
    const void *m_object = &m_object;
};

void Walk::Check()
{
    static const char *const kModes[] = {"succeeding", "failing after writing", "failing quietly"};
    SCOPED_TRACE(std::string(m_entry.wrapper) + ", member " + kModes[m_mode]);
    std::vector<FakeCallRecord> calls = m_script.Calls(kRecv);
    // Fatal, because the checks below read calls[0]; with no call recorded that element would not
    // exist.
    ASSERT_EQ(1u, calls.size()) << "calls of the receiver";
    CheckCall(calls[0]);
    CheckResult(calls[0]);
    CheckOuts();
    CheckHook();
}

void Walk::CheckCall(const FakeCallRecord &call)
{
    EXPECT_EQ(m_entry.member, call.member);
    EXPECT_EQ(m_entry.iface, call.iface);
    // Fatal too: the loop indexes cats with the positions of the recorded arguments.
    ASSERT_EQ(m_entry.cats.size(), call.args.size());
    for (size_t i = 0; i < call.args.size(); ++i) {
        const FakeArg &a = call.args[i];
        const std::string &cat = m_entry.cats[i];
        SCOPED_TRACE("parameter " + std::to_string(i) + " (" + cat + ")");
        if (cat == "num") {
            EXPECT_EQ(kNumBase + static_cast<long>(i), a.num);
        } else if (cat == "date") {
            EXPECT_EQ(kDateBase + i, a.date);
        } else if (cat == "text" && static_cast<int>(i) == m_entry.prefixAt) {
            // A prefixed text is a newly built string, so its content is compared instead of its
            // address. This branch must precede the plain text branch, which would insist on the
            // original BSTR.
            EXPECT_EQ(std::wstring(m_entry.prefix) + L"text" + std::to_wstring(i), a.text);
        } else if (cat == "text") {
            // The holder's own BSTR, not a copy.
            EXPECT_EQ(static_cast<const void *>(static_cast<const wchar_t *>(m_texts[i])), a.ptr);
        } else if (cat == "object") {
            EXPECT_EQ(static_cast<const void *>(static_cast<IUnknown *>(&m_inObjects[i])), a.ptr);
        } else if (cat == "array") {
            EXPECT_EQ(static_cast<const void *>(m_array), a.ptr);
        } else if (cat == "cert") {
            EXPECT_EQ(static_cast<const void *>(&m_cert), a.ptr);
        } else if (cat == "login") {
            EXPECT_EQ(static_cast<const void *>(&m_login), a.ptr);
            ASSERT_EQ(1u, call.logins.size());
            EXPECT_EQ(L"server", call.logins[0].server);
            EXPECT_EQ(5222, call.logins[0].port);
            EXPECT_EQ(L"cn=user", call.logins[0].userDN);
        } else {
            // What remains are the out categories. In all three modes the wrapper must pass a real
            // address, even where the reply writes nothing.
            EXPECT_EQ(FakeArg::Out, a.kind);
            EXPECT_NE(nullptr, a.ptr) << "an out-argument reaches the member";
        }
    }
}

void Walk::CheckResult(const FakeCallRecord &call)
{
    const std::string kind = m_entry.kind;
    // Meaningful only for the kind "value"; strtol gives 0 for a text such as "E_FAIL", and the
    // HRESULT branch reads the string itself.
    const long constant = std::strtol(m_entry.failure, nullptr, 10);
    // A [retval] is the last parameter. For a member with two parameters this is 1, so the wrapper
    // must return 4201 after a success.
    const long retPos = static_cast<long>(m_entry.cats.size()) - 1;
    const bool ok = m_mode == kSucceeds;
    if (kind == "HRESULT") {
        HRESULT failed = kFailure;
        if (std::string(m_entry.failure) == "E_FAIL")
            failed = E_FAIL;
        else if (std::string(m_entry.failure) == "0")
            failed = 0;
        EXPECT_EQ(ok ? S_FALSE : failed, m_number);
    } else if (kind == "value") {
        // The constant stands unless the member succeeded, or failed after writing in a row with
        // `start`. A quiet failure therefore gives the constant with or without `start`.
        long want = constant;
        if (ok)
            want = kOutBase + retPos;
        else if (m_entry.start && m_mode == kFailsWriting)
            want = kWritten;
        EXPECT_EQ(want, m_number);
    } else if (kind == "date") {
        // A failed date is 0.0 in both failing passes: the 55.5 written before the failure must
        // not get through.
        EXPECT_EQ(ok ? kOutDateBase + retPos : 0.0, m_date);
    } else if (kind == "text") {
        if (ok) {
            // The returned BSTR itself, taken over.
            ASSERT_NE(nullptr, m_text);
            // Finding the pointer among the strings the fake wrote proves that the wrapper
            // attached the BSTR and did not copy it.
            EXPECT_NE(call.written.end(), std::find(call.written.begin(), call.written.end(), m_text));
            EXPECT_EQ(L"out" + std::to_wstring(retPos), m_textContent);
        } else {
            EXPECT_NE(nullptr, m_text) << "a failure gives an allocated empty text";
            EXPECT_EQ(L"", m_textContent);
        }
    } else if (kind == "interface") {
        EXPECT_EQ(ok ? static_cast<const void *>(static_cast<IUnknown *>(&m_outObject)) : nullptr, m_object);
    }
    // The driver has dropped its result by now, so a higher count means a leaked reference and a
    // lower one a release too many.
    EXPECT_EQ(m_baseRefs, m_outObject.refs()) << "references left on the returned object";
}

void Walk::CheckOuts()
{
    const bool ok = m_mode == kSucceeds;
    // The [retval] is left to CheckResult. With three parameters of which the last is the result,
    // positions 0 and 1 are checked here.
    const size_t args = m_entry.cats.size() - (m_entry.retval ? 1 : 0);
    for (size_t i = 0; i < args; ++i) {
        const std::string &cat = m_entry.cats[i];
        SCOPED_TRACE("out-argument " + std::to_string(i) + " (" + cat + ")");
        if (cat == "num_out") {
            // At position 1 a success gives 4201. After a failure kOutsOnSuccess keeps 99;
            // otherwise a written 55 comes through, and when nothing was written kZeroOuts gives 0
            // and no rule leaves 99.
            long want = kBefore;
            if (ok)
                want = kOutBase + static_cast<long>(i);
            else if (m_entry.rules & kOutsOnSuccess)
                want = kBefore;
            else if (m_mode == kFailsWriting)
                want = kWritten;
            else if (m_entry.rules & kZeroOuts)
                want = 0;
            EXPECT_EQ(want, m_gotNum[i]);
        } else if (cat == "date_out") {
            // The rule bits do not apply to dates: a written 55.5 comes through and a quiet
            // failure leaves the starting 99.
            EXPECT_EQ(ok ? kOutDateBase + i : m_mode == kFailsWriting ? kWrittenDate : double(kBefore), m_gotDate[i]);
        } else if (cat == "text_out") {
            EXPECT_EQ(ok, m_gotTextPtr[i] != nullptr);
            if (ok) {
                EXPECT_EQ(L"out" + std::to_wstring(i), m_gotText[i]);
            }
        } else if (cat == "object_out") {
            // GotPointer has already released the reference, so only the address is compared.
            EXPECT_EQ(ok ? static_cast<const void *>(static_cast<IUnknown *>(&m_outObject)) : nullptr, m_gotPtr[i]);
        } else if (cat == "cert_out") {
            EXPECT_EQ(ok ? static_cast<const void *>(&m_certOut) : nullptr, m_gotPtr[i]);
        } else if (cat == "login_out") {
            EXPECT_EQ(ok ? L"uid" : L"", m_gotLogin[i].userId);
            EXPECT_EQ(ok ? 4433 : 0, m_gotLogin[i].port);
        }
    }
}

void Walk::CheckHook()
{
    if (m_mode == kSucceeds) {
        EXPECT_TRUE(IsProviderErrorSuppressed()) << "a success reports nothing";
        EXPECT_EQ(m_boxes, BoxCount());
    } else if (m_mode == kFailsWriting) {
        // The flag was set at the start and any report uses it up, so it survives only for rows
        // without a hook. This pass is what separates flag 0 from no hook.
        EXPECT_EQ(m_entry.hook < 0, IsProviderErrorSuppressed()) << "hook flag " << m_entry.hook;
        EXPECT_EQ(m_boxes, BoxCount()) << "a suppressed report shows nothing";
    } else {
        // The flag was clear at the start, so a report with flag 1 opens one box. Flag 0 and no
        // hook look alike here.
        EXPECT_EQ(m_boxes + (m_entry.hook == 1 ? 1 : 0), BoxCount()) << "hook flag " << m_entry.hook;
    }
}

#include "provcalls_walk.inc"

} // namespace walk

namespace {

TEST(ProviderCallWrappers, TheTableHoldsTheWholeFamily)
{
    // The three groups below add up to this number: 108 + 166 + 66 = 340. Adding a wrapper or
    // changing its flag means changing these counts as well.
    EXPECT_EQ(340, walk::kFamilySize);
    EXPECT_EQ(108, walk::kFamilyFlag1);
    EXPECT_EQ(166, walk::kFamilyFlag0);
    EXPECT_EQ(66, walk::kFamilyNoHook);
    // The custom wrappers are counted in the family but have no row to walk.
    EXPECT_EQ(static_cast<size_t>(walk::kFamilySize - walk::kFamilyCustom),
              sizeof(walk::kWalkEntries) / sizeof(walk::kWalkEntries[0]));
}

TEST(ProviderCallWrappers, EachCallsItsMemberOnceAndAppliesItsRule)
{
    HolderWorld world;
    for (const walk::Entry &entry : walk::kWalkEntries)
        for (walk::Mode mode : {walk::kSucceeds, walk::kFailsWriting, walk::kFailsQuietly}) {
            // A fresh walk for each pass: its destructor removes the scripted reply and clears the
            // flag before the next one begins.
            walk::Walk w(entry, mode);
            entry.drive(w);
            w.Check();
        }
}

} // namespace

namespace {

// The failure answers the wrappers' description singles out, checked apart
// from the table: each member fails (after writing `written` into its first
// out-argument when given) and the wrapper answers `expected`.
struct FailureCase {
    const char *wrapper;
    const char *member;
    long written;  // -1: nothing written
    long expected;
    // Whether the failure opens exactly one message box.
    bool shown;
    // A plain function pointer is enough because the lambdas capture nothing; each makes its own
    // receiver from the script it is given.
    long (*call)(FakeScript &script);
};

TEST(ProviderCallWrappers, AnswerTheirFixedResultsAfterAFailure)
{
    // The written number is chosen to tell two behaviours apart. CanModifyContactList writes 0 yet
    // the wrapper must answer 1, so the number is ignored; GetFolderCount writes 3 and 3 must come
    // back.
    const FailureCase cases[] = {
        {"ProvUserCanModifyContactList", "CanModifyContactList", 0, 1, false,
         [](FakeScript &s) { return ProvUserCanModifyContactList(s.Make<ITQUser>(L"obj")); }},
        {"ProvUserCanPrintSaveConversations", "CanPrintSaveConversations", 0, 1, false,
         [](FakeScript &s) { return ProvUserCanPrintSaveConversations(s.Make<ITQUser>(L"obj")); }},
        {"ProvUserCanRememberPassword", "CanRememberPassword", 0, 1, false,
         [](FakeScript &s) { return ProvUserCanRememberPassword(s.Make<ITQUser>(L"obj")); }},
        {"ProvUserCanSearch", "CanSearch", 0, 1, false, [](FakeScript &s) { return ProvUserCanSearch(s.Make<ITQUser>(L"obj")); }},
        {"ProvUserCanUseSSO", "CanUseSSO", 0, 1, false, [](FakeScript &s) { return ProvUserCanUseSSO(s.Make<ITQUser>(L"obj")); }},
        {"ProvUserIsAutoUpdateEnabled", "IsAutoUpdateEnabled", 0, 1, false,
         [](FakeScript &s) { return ProvUserIsAutoUpdateEnabled(s.Make<ITQUser>(L"obj")); }},
        {"ProvUserCanChat", "CanChat", 1, 0, true, [](FakeScript &s) { return ProvUserCanChat(s.Make<ITQUser>(L"obj")); }},
        {"ProvUserCanSearchArchive", "CanSearchArchive", 1, 0, false,
         [](FakeScript &s) { return ProvUserCanSearchArchive(s.Make<ITQUser>(L"obj")); }},
        {"ProvContactGetAvailability", "GetAvailability", 64, 2, false,
         [](FakeScript &s) { return static_cast<long>(ProvContactGetAvailability(s.Make<ITQContact>(L"obj"))); }},
        {"ProvHistoryFileGetType", "GetType", 4, 1, false,
         [](FakeScript &s) { return static_cast<long>(ProvHistoryFileGetType(s.Make<ITQHistoryFile>(L"obj"))); }},
        {"ProvDeviceIsMe", "IsMe", 0, 1, false, [](FakeScript &s) { return ProvDeviceIsMe(s.Make<ITQDevice>(L"obj")); }},
        {"ProvArcSessionEventGetType", "GetType", -1, 1, false,
         [](FakeScript &s) { return static_cast<long>(ProvArcSessionEventGetType(s.Make<ITQArcSessionEvent>(L"obj"))); }},
        {"ProvArcSessionEventGetType", "GetType", 16, 16, false,
         [](FakeScript &s) { return static_cast<long>(ProvArcSessionEventGetType(s.Make<ITQArcSessionEvent>(L"obj"))); }},
        {"ProvNotificationGetType", "GetType", -1, 0, false,
         [](FakeScript &s) { return static_cast<long>(ProvNotificationGetType(s.Make<ITQNotification>(L"obj"))); }},
        {"ProvFolderGetFolderCount", "GetFolderCount", 3, 3, true,
         [](FakeScript &s) { return ProvFolderGetFolderCount(s.Make<ITQFolder>(L"obj")); }},
        {"ProvConferenceIgnore", "Ignore", -1, E_FAIL, false,
         [](FakeScript &s) { return ProvConferenceIgnore(s.Make<ITQConference>(L"obj"), nullptr, 1); }},
        {"ProvConferenceGetInvitee", "GetInvitee", -1, 0, true,
         [](FakeScript &s) {
             CComPtr<ITQContact> contact;
             long invitee = 0;
             return ProvConferenceGetInvitee(s.Make<ITQConference>(L"obj"), 7, &contact, &invitee);
         }},
        {"ProvConferenceReleaseInviteeList", "ReleaseInviteeList", -1, 0, true,
         [](FakeScript &s) { return ProvConferenceReleaseInviteeList(s.Make<ITQConference>(L"obj")); }},
        {"ProvChatGetAccessByIndex", "GetAccessByIndex", -1, 77, true,
         [](FakeScript &s) {
             CComPtr<ITQContact> contact;
             // Returned in place of a result: still 77 after the failure means the caller's
             // variable was left alone.
             long rights = 77;
             ProvChatGetAccessByIndex(s.Make<ITQChat>(L"obj"), 0, &contact, &rights);
             return rights;
         }},
        {"ProvUserGetContactListLimits", "GetContactListLimits", -1, 0, false,
         [](FakeScript &s) {
             // Two non-zero starting values: untouched they would add up to 11, so the expected 0
             // shows that the wrapper cleared them.
             long total = 5, maximum = 6;
             ProvUserGetContactListLimits(s.Make<ITQUser>(L"obj"), &total, &maximum);
             return total + maximum;
         }},
    };
    HolderWorld world;
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.wrapper << " written " << c.written);
        // All cases use the tag "obj", so each needs its own script to keep replies and call
        // counts apart.
        FakeScript script;
        FakeReply reply(E_ACCESSDENIED);
        if (c.written >= 0)
            reply.Out(std::string(c.member) == "GetInvitee" || std::string(c.member) == "GetAccessByIndex" ? 2 : 0,
                      c.written);
        script.Always(L"obj", c.member, reply);
        wb::ClearBoxes();
        EXPECT_EQ(c.expected, c.call(script));
        EXPECT_EQ(1u, script.CountCalls(L"obj", c.member));
        EXPECT_EQ(c.shown ? 1u : 0u, BoxCount());
    }
}

TEST(ProviderCallWrappers, ServerKeptSettingsCarryTheProductPrefix)
{
    HolderWorld world;
    FakeScript script;
    CComPtr<ITQUserSettings> settings = script.Make<ITQUserSettings>(L"settings");
    // Position 0 is the setting's name, which goes in; the value comes back at position 1.
    script.Always(L"settings", "GetClientSetting", FakeReply().Out(1, L"15"));
    _bstr_t value = ProvUserSettingsGetClientSetting(settings, L"AwayMinutes");
    EXPECT_EQ(std::wstring(L"15"), static_cast<const wchar_t *>(value));
    EXPECT_EQ(L"Ostrel.AwayMinutes", script.Calls(L"settings")[0].args[0].text);

    // A failed read is never shown; a refused write is shown once.
    script.Always(L"settings", "GetClientSetting", FakeReply(E_FAIL));
    value = ProvUserSettingsGetClientSetting(settings, L"AwayMinutes");
    EXPECT_EQ(0u, value.length());
    EXPECT_EQ(0u, BoxCount());
    script.Always(L"settings", "SetClientSetting", FakeReply(E_FAIL));
    EXPECT_EQ(E_FAIL, ProvUserSettingsSetClientSetting(settings, L"AwayMinutes", L"20"));
    EXPECT_EQ(1u, BoxCount());
    // Calls 0 and 1 were the two reads, so the write is call 2.
    EXPECT_EQ(L"Ostrel.AwayMinutes", script.Calls(L"settings")[2].args[0].text);
}

} // namespace
