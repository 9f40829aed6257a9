// The client's automation events: every firing function reaches the sinks
// connected to the automation object's connection point with its dispid
// and arguments, in connection order, a failing sink stopping no other;
// nothing fires without the automation object.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "automation/apihandles.h"
#include "automation/clientapievents.h"
#include "support/provtest.h"
#include "support/clienteventsink.h"

namespace {

// The automation object's events side: a connection point container with
// the client's event proxy, counted by hand.
class EventSource : public IConnectionPointContainerImpl<EventSource>, public CProxy_ITQClientEvents<EventSource> {
public:
    // Names the one event interface the container offers, which is the interface both sinks
    // connect for.
    BEGIN_CONNECTION_POINT_MAP(EventSource)
    CONNECTION_POINT_ENTRY(DIID__ITQClientEvents)
    END_CONNECTION_POINT_MAP()

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        // Only the two interfaces the tests need are answered. For anything else the out-pointer
        // is set to null before E_NOINTERFACE, as COM requires.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPointContainer)) {
            *ppv = static_cast<IConnectionPointContainer *>(this);
            // The caller receives a counted pointer and owes one Release for it.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&m_refs); }
    // Reaching zero deletes nothing, because the object is a member of the fixture and dies with
    // it.
    STDMETHOD_(ULONG, Release)() override { return InterlockedDecrement(&m_refs); }

private:
    // Starts at one for the fixture's own hold.
    LONG m_refs = 1;
};

// One event as a sink received it: the arguments in their declared order.
struct Heard {
    std::string sink;
    // The dispid the event was fired with.
    DISPID id;
    std::vector<_variant_t> args;
};

// A sink that writes each call to a log shared with the other sinks and then returns a fixed
// answer. One shared log makes the order between sinks visible. It is created as a member or a
// local, so its count is only observed and never frees it.
class RecordingSink : public ClientEventsDispatch {
public:
    // The log is kept by reference and must outlive the sink.
    RecordingSink(const char *name, std::vector<Heard> &log, HRESULT answer = S_OK)
        : m_name(name), m_log(log), m_answer(answer)
    {
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&m_refs); }
    STDMETHOD_(ULONG, Release)() override { return InterlockedDecrement(&m_refs); }
    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                      UINT *) override
    {
        // These four checks are the calling convention for a fired event: the reserved interface
        // id is IID_NULL, the locale is the user's default, the call is a method call, and all
        // arguments are positional.
        EXPECT_TRUE(IsEqualIID(iid, IID_NULL));
        EXPECT_EQ(static_cast<LCID>(LOCALE_USER_DEFAULT), lcid);
        EXPECT_EQ(DISPATCH_METHOD, flags);
        EXPECT_EQ(0u, params->cNamedArgs);
        Heard h{m_name, id, {}};
        // IDispatch passes arguments last first, so the walk runs from the end of rgvarg to its
        // start. FireMessageReceived(7, 42) arrives as {42, 7} and is stored as {7, 42}. With no
        // arguments the loop does not run. Each value is copied, since the caller's array is valid
        // only during the call.
        for (UINT i = params->cArgs; i-- > 0;)
            h.args.push_back(_variant_t(params->rgvarg[i]));
        m_log.push_back(h);
        // The call is logged before the answer is given, so a failing sink still leaves its entry.
        return m_answer;
    }
    // Lets a test compare the count before and after firing, to see that each reference taken for
    // a call was released.
    LONG Refs() const { return m_refs; }

private:
    std::string m_name;
    std::vector<Heard> &m_log;
    HRESULT m_answer;
    LONG m_refs = 1;
};

// Connects two sinks to one source and installs that source in the global event object. The first
// sink answers E_FAIL, so a test that uses both also shows that a failure does not stop the
// second.
class ApiEvents : public ::testing::Test {
protected:
    ApiEvents() : first("first", log, E_FAIL), second("second", log)
    {
        point = source.GetConnectionPoint();
        EXPECT_EQ(S_OK, point->Advise(&first, &firstCookie));
        EXPECT_EQ(S_OK, point->Advise(&second, &secondCookie));
        // From here on, the global firing functions reach the sinks above.
        g_clientApiEvents.SetApi(&source);
    }
    ~ApiEvents() override
    {
        // The global object outlives the fixture, so it must let go of the source before the
        // source is destroyed.
        g_clientApiEvents.SetApi(nullptr);
        // The cookie may be 0 here, when a test has already disconnected the first sink. The
        // result is therefore not checked.
        point->Unadvise(firstCookie);
        point->Unadvise(secondCookie);
        script.Forget(L"bob", "GetDN");
    }

    FakeScript script;
    // Declared before the sinks, which refer to it, so it is built earlier and destroyed later
    // than they are.
    std::vector<Heard> log;
    EventSource source;
    IConnectionPoint *point = nullptr;
    RecordingSink first, second;
    DWORD firstCookie = 0, secondCookie = 0;
};

// A null BSTR becomes "(null)", so it does not pass for an empty text. The value must already be
// known to be VT_BSTR, because the union is read without a check.
std::wstring Text(const _variant_t &v)
{
    return V_BSTR(&v) ? std::wstring(V_BSTR(&v), SysStringLen(V_BSTR(&v))) : std::wstring(L"(null)");
}

TEST_F(ApiEvents, EachEventReachesEverySinkWithItsDispidAndArguments)
{
    CComPtr<ITQContact> bob = script.Make<ITQContact>(L"bob");
    CComPtr<ITQInstantMessage> message = script.Make<ITQInstantMessage>(L"msg");
    script.Always(L"bob", "GetDN", FakeReply().Out(0, L"cn=bob,o=quillet"));
    script.Always(L"msg", "GetText", FakeReply().Out(1, L"join us"));
    // A number is VT_I4, a text VT_BSTR, in declared order.
    struct Case {
        // Kept as a function so that the event fires inside the loop, after the log is cleared,
        // and not while the table is built.
        std::function<void()> fire;
        DISPID id;
        std::vector<_variant_t> args;
    };
    // Events about a contact carry its DN as text in place of the object.
    const _variant_t dn(L"cn=bob,o=quillet");
    const LONG firstRefs = first.Refs(), secondRefs = second.Refs();
    // The invitation takes the message first, but the sinks hear the DN first and the text second.
    // Without a message the text is empty and the argument is still sent.
    const Case cases[] = {
        {[] { g_clientApiEvents.FireLoggedIn(); }, 1, {}},
        {[] { g_clientApiEvents.FireLoggedOut(); }, 2, {}},
        {[] { g_clientApiEvents.FireShuttingDown(); }, 3, {}},
        {[] { g_clientApiEvents.FireMessageReceived(7, 42); }, 4, {_variant_t(7L), _variant_t(42L)}},
        {[] { g_clientApiEvents.FireMessageSending(7); }, 5, {_variant_t(7L)}},
        {[&] { g_clientApiEvents.FireContactPresenceChanged(bob); }, 6, {dn}},
        {[] { g_clientApiEvents.FirePresenceChanged(); }, 7, {}},
        {[] { g_clientApiEvents.FireConversationClosed(-2); }, 8, {_variant_t(-2L)}},
        {[&] { g_clientApiEvents.FireParticipantJoined(7, bob); }, 9, {_variant_t(7L), dn}},
        {[&] { g_clientApiEvents.FireParticipantLeft(8, bob); }, 10, {_variant_t(8L), dn}},
        {[&] { g_clientApiEvents.FireConversationInvitation(message, bob); }, 13, {dn, _variant_t(L"join us")}},
        {[&] { g_clientApiEvents.FireConversationInvitation(nullptr, bob); }, 13, {dn, _variant_t(L"")}},
        {[&] { g_clientApiEvents.FireInvitationNotify(9, bob); }, 14, {_variant_t(9L), dn}},
        {[&] { g_clientApiEvents.FireMessageUndeliverable(bob); }, 16, {dn}},
        {[] { g_clientApiEvents.FireBroadcastSending(11); }, 18, {_variant_t(11L)}},
        {[] { g_clientApiEvents.FireBroadcastReceived(12); }, 19, {_variant_t(12L)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dispid " << c.id);
        log.clear();
        c.fire();
        // The first sink fails; the second hears the event all the same.
        ASSERT_EQ(2u, log.size());
        EXPECT_EQ("first", log[0].sink);
        EXPECT_EQ("second", log[1].sink);
        for (const Heard &h : log) {
            EXPECT_EQ(c.id, h.id);
            // This must stop the test on a mismatch, since the loop below indexes both lists by
            // the expected size.
            ASSERT_EQ(c.args.size(), h.args.size());
            for (size_t i = 0; i < c.args.size(); ++i) {
                // The type is compared first because it decides which member of the variant may be
                // read.
                EXPECT_EQ(V_VT(&c.args[i]), V_VT(&h.args[i])) << "argument " << i;
                if (V_VT(&c.args[i]) == VT_BSTR)
                    EXPECT_EQ(Text(c.args[i]), Text(h.args[i])) << "argument " << i;
                else
                    EXPECT_EQ(V_I4(&c.args[i]), V_I4(&h.args[i])) << "argument " << i;
            }
        }
    }
    // The invitation's text is the message's plain text.
    std::vector<FakeCallRecord> asked = script.Calls(L"msg");
    // Two sinks heard the invitation but the text was read once, so it is fetched per event and
    // not per sink. The case with a null message adds no call.
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(TQFmtPlain, asked[0].args[0].num);
    EXPECT_EQ(firstRefs, first.Refs()) << "each sink's call reference was given back";
    EXPECT_EQ(secondRefs, second.Refs());
}

// From a window and a provider message the events carry ids of the table
// of automation ids, which lead back to them; a closed window's id leads
// nowhere.
TEST_F(ApiEvents, WindowsAndMessagesGoOutAsIdsOfTheTable)
{
    HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CComPtr<ITQInstantMessage> message = script.Make<ITQInstantMessage>(L"msg");
    g_clientApiEvents.FireMessageReceived(window, message);
    g_clientApiEvents.FireBroadcastReceived(message);
    g_clientApiEvents.FireConversationClosed(window);
    // Three events for two sinks make six entries, so the first sink's copies are at 0, 2 and 4.
    ASSERT_EQ(6u, log.size());
    EXPECT_EQ(4, log[0].id);
    const long convId = V_I4(&log[0].args[0]), msgId = V_I4(&log[0].args[1]);
    EXPECT_EQ(19, log[2].id);
    const long broadcastId = V_I4(&log[2].args[0]);
    // A message gets a new id each time it is sent out, and both ids lead to the same object.
    EXPECT_NE(msgId, broadcastId);
    EXPECT_TRUE(g_apiHandles.MessageFromId(msgId) == message);
    EXPECT_TRUE(g_apiHandles.MessageFromId(broadcastId) == message);
    EXPECT_EQ(8, log[4].id);
    // A window, unlike a message, keeps the id it was first given.
    EXPECT_EQ(convId, V_I4(&log[4].args[0]));
    EXPECT_EQ(nullptr, g_apiHandles.WindowFromId(convId)) << "closed, though the window still exists";
    DestroyWindow(window);
    // The table is global and holds references to messages, so it is emptied before the fake
    // message's script goes away.
    g_apiHandles.Clear();
}

// Covers both ways to have no DN: a contact whose GetDN fails, and no contact at all. The event
// still fires, with one text argument that is empty and not null.
TEST_F(ApiEvents, AContactWhoseDNCannotBeReadSendsAnEmptyText)
{
    CComPtr<ITQContact> bob = script.Make<ITQContact>(L"bob");
    script.Always(L"bob", "GetDN", FakeReply(E_FAIL));
    g_clientApiEvents.FireContactPresenceChanged(bob);
    g_clientApiEvents.FireMessageUndeliverable(nullptr);
    ASSERT_EQ(4u, log.size());
    for (const Heard &h : log) {
        ASSERT_EQ(1u, h.args.size());
        EXPECT_EQ(VT_BSTR, V_VT(&h.args[0]));
        EXPECT_EQ(L"", Text(h.args[0]));
    }
}

TEST_F(ApiEvents, SinksHearInConnectionOrderAndNothingFiresWithoutTheObject)
{
    // The first slot freed and taken again by a third sink: it is asked first.
    point->Unadvise(firstCookie);
    RecordingSink third("third", log);
    DWORD thirdCookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&third, &thirdCookie));
    // An equal cookie shows that the freed slot was reused. This is why the third sink is heard
    // before the second, although it connected later.
    EXPECT_EQ(firstCookie, thirdCookie);
    g_clientApiEvents.FireLoggedIn();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("third", log[0].sink);
    EXPECT_EQ("second", log[1].sink);
    // The third sink is a local and is destroyed before the fixture's destructor runs, so it has
    // to be disconnected here.
    point->Unadvise(thirdCookie);
    firstCookie = 0;

    log.clear();
    g_clientApiEvents.SetApi(nullptr);
    CComPtr<ITQContact> bob = script.Make<ITQContact>(L"bob");
    g_clientApiEvents.FireLoggedIn();
    g_clientApiEvents.FireContactPresenceChanged(bob);
    g_clientApiEvents.FireConversationInvitation(nullptr, bob);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(script.Calls(L"bob").empty()) << "no DN is read for nobody";
}

} // namespace
