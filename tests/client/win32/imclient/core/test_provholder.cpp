// The provider holder over the fake provider: attaching to the broker's
// provider, the event sink, sign-in and reconnect with the current user
// (and the references its readers hold while workers replace it), the
// remembered login with and without the nore switch, single sign-on, the
// look-ups, teardown and web-meeting invitations.
#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <utility>

#include "provcalls.h"
#include "support/provtest.h"
#include "signin/reconnect.h"

namespace {

// The client's sink as the holder makes it: records its window, the events
// and the threads they came on.
class TestSink : public CCountedEvents {
public:
    // The static live counter follows the number of sinks that exist, so a test can tell a sink
    // that was released from one that leaked. It runs on across tests, so a leaked sink would also
    // upset the counts of later ones.
    explicit TestSink(HWND target) : target(target) { ++live; }
    ~TestSink() override { --live; }
    // The three vectors grow in step, so one index reads the id, thread and argument count of the
    // same event. They have no lock, so a test must read them only after the firing thread has
    // finished. A null params is recorded as zero arguments.
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
    {
        ids.push_back(id);
        threads.push_back(GetCurrentThreadId());
        args.push_back(params ? params->cArgs : 0);
        return S_OK;
    }
    HWND target;
    std::vector<DISPID> ids;
    std::vector<DWORD> threads;
    std::vector<UINT> args;
    static inline int live = 0;
    // A plain pointer without a reference: it dangles once the sink's last reference goes, so use
    // it only while something else keeps the sink alive.
    static inline TestSink *last = nullptr;
};

CCountedEvents *MakeTestSink(HWND target)
{
    return TestSink::last = new TestSink(target);
}

using provtest::Str;

class Holder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The maker is a global of the whole test program, so the client's own is saved here and
        // put back in TearDown. Most tests build their HolderWorld after this point, but in
        // Meeting it is a member and exists before SetUp runs.
        clientSink = g_providerSinkMaker;
        g_providerSinkMaker = &MakeTestSink;
    }
    void TearDown() override
    {
        g_providerSinkMaker = clientSink;
        g_noRememberPassword = false;
        g_webMeetingCredentialsPrompt = nullptr;
        UseTexts();
    }
    ProviderSinkMaker clientSink = nullptr;
};

TEST_F(Holder, AttachesToTheBrokersProviderOrReportsNone)
{
    HolderWorld world(false);
    EXPECT_EQ(L"Fake provider", Str(world.holder->ProviderName()));
    EXPECT_EQ(1u, world.script.CountCalls(kSessionTag, "GetIMProvider"));

    world.script.Always(kSessionTag, "GetIMProvider", FakeReply(E_FAIL));
    // Attach answers 1 or 0 rather than an HRESULT. Failing to get a new provider still gives up
    // the old one, so the single reference left on the fake provider is the world's own.
    EXPECT_EQ(0, world.holder->Attach(world.session));
    EXPECT_EQ(1, Refs(world.provider)) << "the previous provider is released";
    // A holder without a provider throws, whereas a provider whose GetLastError call fails makes
    // the same method return TQErrNone.
    EXPECT_THROW(world.holder->GetLastError(), _com_error) << "no provider is a programming error";
}

TEST_F(Holder, AdvisesOneSinkForTheLastWindowAndTakesItDownWithTheHolder)
{
    HolderWorld world(false);
    // The handles are made-up values that are only stored and compared; no window stands behind
    // them.
    HWND first = reinterpret_cast<HWND>(0x1010), second = reinterpret_cast<HWND>(0x2020);
    ASSERT_TRUE(world.holder->Advise(first));
    // The free function works on the holder in g_providerHolder, the same one advised just before.
    // A second advise replaces the first: one sink is alive, one is on the provider's list, and it
    // carries the second window.
    ASSERT_TRUE(AdviseProviderEvents(second));
    EXPECT_EQ(1, TestSink::live);
    EXPECT_EQ(1u, world.provider->SinkCount());
    TestSink *sink = TestSink::last;
    EXPECT_EQ(second, sink->target);

    // Events reach it on the thread that fires them.
    DWORD firing = 0;
    // The events are fired from another thread so that the recorded thread id can show who called
    // the sink. The checks below rely on the thread having finished when this call returns.
    RunOnNewThread([&] {
        firing = GetCurrentThreadId();
        world.provider->FirePresenceChanged(world.user, nullptr);
        world.provider->FireUserDisconnected(world.user, TQDiscAdmin);
    });
    ASSERT_EQ(2u, sink->ids.size());
    // A presence change arrives as id 3 and a disconnect as id 1, the latter with two arguments,
    // the user and the reason. The sink is called directly on the firing thread and not passed to
    // the thread that advised it.
    EXPECT_EQ(3, sink->ids[0]);
    EXPECT_EQ(1, sink->ids[1]);
    EXPECT_EQ(2u, sink->args[1]);
    EXPECT_EQ(firing, sink->threads[0]);
    EXPECT_NE(GetCurrentThreadId(), firing);

    // Teardown unadvises and releases the sink, then lets the provider go.
    // An event the provider is still firing from its copy of the sink list
    // holds the sink: it stays until that reference goes.
    const ULONG held = Refs(world.provider);
    // This extra reference plays the part of an event still in flight. Without it the sink would
    // be destroyed with the holder, and the Invoke below would run on freed memory.
    sink->AddRef();
    // The global is cleared before the delete so that nothing can reach a destroyed holder through
    // it, and the world's pointer is cleared afterwards for the same reason.
    g_providerHolder = nullptr;
    delete world.holder;
    world.holder = nullptr;
    EXPECT_EQ(0u, world.provider->SinkCount());
    // One less than before, so the holder and its sink together accounted for exactly one
    // reference on the provider.
    EXPECT_EQ(held - 1, Refs(world.provider));
    ASSERT_EQ(1, TestSink::live);
    DISPPARAMS none = {};
    EXPECT_EQ(S_OK, sink->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    // Release returning zero means the sink has just destroyed itself; the pointer must not be
    // used after this line.
    EXPECT_EQ(0u, sink->Release());
    EXPECT_EQ(0, TestSink::live);
}

TEST_F(Holder, AdviseFailsWithoutASinkOrAConnectionPoint)
{
    HolderWorld world(false);
    // Without a maker there is nothing to advise, so Advise gives false and the provider's sink
    // list stays empty.
    g_providerSinkMaker = nullptr;
    EXPECT_FALSE(world.holder->Advise(nullptr));
    EXPECT_EQ(0u, world.provider->SinkCount());

    // A provider without events: the sink is made, nothing is advised.
    FakeScript script;
    CComPtr<ITQSession> session = script.Make<ITQSession>(L"s");
    CComPtr<ITQIMProvider> deaf = script.Make<ITQIMProvider>(L"deaf");
    script.Always(L"s", "GetIMProvider", FakeReply().Out(0, ObjectValue(deaf)));
    ProviderHolder holder;
    ASSERT_EQ(1, holder.Attach(session));
    // The maker has to be back before the second half, otherwise Advise would fail for want of a
    // sink and say nothing about a provider that has no connection point.
    g_providerSinkMaker = &MakeTestSink;
    EXPECT_FALSE(holder.Advise(nullptr));
    // The scripted reply holds a reference to the provider object, so it is dropped before the
    // script and its objects go out of scope.
    script.Forget(L"s", "GetIMProvider");
}

TEST_F(Holder, SignsInWithTheClientIdentityAndMakesTheUserCurrent)
{
    HolderWorld world(false);
    world.script.Always(kProviderTag, "GetCachedLogin",
                        FakeReply().Login(FakeLogin{L"old.example.org", 5222, L"olduser", L"", 0}));
    // This read fills the holder's copy with the old login. Without it the re-read checked at the
    // end of the test would happen anyway and prove nothing.
    EXPECT_EQ(L"olduser", Str(world.holder->GetCachedUserID()));

    world.script.ClearCalls();
    world.script.Once(kProviderTag, "Login", FakeReply().Out(2, ObjectValue(world.user)));
    LoginInfo login;
    login.serverAddress = L"im.example.org";
    login.serverPort = 443;
    login.userId = L"alice";
    login.userDN = L"cn=alice";
    login.savePassword = 1;
    // The record and the password argument differ on purpose: the provider must get the argument,
    // "secret", and the record's own password field is not what travels.
    login.password = L"not sent in the record";
    CComPtr<ITQUser> out;
    ASSERT_EQ(S_OK, world.holder->Login(login, L"secret", &out));
    EXPECT_EQ(world.user.p, out.p);
    EXPECT_EQ(world.user.p, world.holder->GetUser().p);

    std::vector<FakeCallRecord> calls = world.script.Calls(kProviderTag);
    // Exactly two provider calls, in this order: the client name has to be set before Login, so
    // that the sign-in already goes out under it.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("SetClientName", calls[0].member);
    EXPECT_EQ(L"VORKA/2.1.0", calls[0].args[0].text);
    EXPECT_EQ("Login", calls[1].member);
    ASSERT_EQ(1u, calls[1].logins.size());
    const FakeLogin &sent = calls[1].logins[0];
    EXPECT_EQ(L"im.example.org", sent.server);
    EXPECT_EQ(443, sent.port);
    EXPECT_EQ(L"alice", sent.userId);
    EXPECT_EQ(L"cn=alice", sent.userDN);
    EXPECT_EQ(1, sent.savePassword);
    EXPECT_EQ(L"secret", calls[1].args[1].text);

    // The cached login is read again after the sign-in.
    world.script.Always(kProviderTag, "GetCachedLogin",
                        FakeReply().Login(FakeLogin{L"im.example.org", 443, L"alice", L"cn=alice", 1}));
    EXPECT_EQ(L"alice", Str(world.holder->GetCachedUserID()));
    // The calls were cleared after the first read, so this one call is the re-read: a successful
    // Login has dropped the holder's copy.
    EXPECT_EQ(1u, world.script.CountCalls(kProviderTag, "GetCachedLogin"));
}

TEST_F(Holder, AFailedSignInKeepsTheUserAndTheCachedLogin)
{
    HolderWorld world;
    world.script.Always(kProviderTag, "GetCachedLogin", FakeReply().Login(FakeLogin{L"srv", 1, L"alice", L"", 0}));
    EXPECT_EQ(L"srv", Str(world.holder->GetCachedServerAddress()));
    CComPtr<ITQUser> other = world.script.Make<ITQUser>(L"other");
    // The failing reply hands out a user as well. The holder must go by the HRESULT and ignore
    // that pointer, or a refused sign-in would replace the current user.
    world.script.Once(kProviderTag, "Login", FakeReply(E_FAIL).Out(2, ObjectValue(other)).Error(TQInvalidLogin));
    LoginInfo login;
    CComPtr<ITQUser> out;
    EXPECT_EQ(E_FAIL, world.holder->Login(login, L"bad", &out));
    EXPECT_EQ(world.user.p, world.holder->GetUser().p);
    EXPECT_EQ(TQInvalidLogin, world.holder->GetLastError());
    EXPECT_EQ(L"srv", Str(world.holder->GetCachedServerAddress()));
    // Still one call after two reads of the server address, so the failed sign-in left the
    // holder's copy in place.
    EXPECT_EQ(1u, world.script.CountCalls(kProviderTag, "GetCachedLogin"));
    EXPECT_EQ(0u, BoxCount()) << "the sign-in reports its failure itself";
}

TEST_F(Holder, ReconnectKeepsTheSameUserAndReplacesAnother)
{
    HolderWorld world;
    // The baseline for the counts below. Each successful Reconnect sits in its own block so that
    // the reference in out is gone before the user's references are counted again.
    const ULONG before = Refs(world.user);
    world.script.Once(kProviderTag, "Reconnect", FakeReply().Out(0, ObjectValue(world.user)));
    {
        CComPtr<ITQUser> out;
        ASSERT_EQ(S_OK, world.holder->Reconnect(&out));
        EXPECT_EQ(world.user.p, out.p);
    }
    // Getting the same user back must cost no reference: a holder that added one without dropping
    // its old one would leak a user on each reconnect.
    EXPECT_EQ(before, Refs(world.user));

    CComPtr<ITQUser> next = world.script.Make<ITQUser>(L"next");
    world.script.Once(kProviderTag, "Reconnect", FakeReply().Out(0, ObjectValue(next)));
    {
        CComPtr<ITQUser> out;
        ASSERT_EQ(S_OK, world.holder->Reconnect(&out));
    }
    EXPECT_EQ(next.p, world.holder->GetUser().p);
    // One below the baseline: the holder held a single reference to the old user and gave it up
    // when the new one came in.
    EXPECT_EQ(before - 1, Refs(world.user));

    world.script.Once(kProviderTag, "Reconnect", FakeReply(E_FAIL));
    CComPtr<ITQUser> out;
    EXPECT_EQ(E_FAIL, world.holder->Reconnect(&out));
    EXPECT_EQ(nullptr, out.p);
    EXPECT_EQ(next.p, world.holder->GetUser().p);
}

TEST_F(Holder, AUserReadOnTheGuiThreadOutlivesItsReplacementOnAWorker)
{
    HolderWorld world;
    // The world's own references go: the holder alone keeps its user.
    ITQUser *first = world.user;
    world.user.Release();
    // The scripted Login reply still refers to the user, so it has to go too before the holder can
    // be the only owner.
    world.script.Forget(kProviderTag, "Login");
    // Say the count is N here, with the first user in it. After the replacement it is N+1, because
    // the new user exists beside the one the reader holds, and once the reader lets go it is N
    // again.
    const long live = world.script.Live();

    CComPtr<ITQUser> reader = world.holder->GetUser();
    ASSERT_EQ(first, reader.p);
    {
        CComPtr<ITQUser> next = world.script.Make<ITQUser>(L"next");
        world.script.Once(kProviderTag, "Reconnect", FakeReply().Out(0, ObjectValue(next)));
    }
    // The worker's own reference ends with the lambda, so afterwards the new user belongs to the
    // holder and the old one to the reader alone.
    RunOnNewThread([&] {
        CComPtr<ITQUser> out;
        world.holder->Reconnect(&out);
    });
    EXPECT_NE(first, world.holder->GetUser().p);
    // The replaced user is still whole for its reader.
    world.script.Always(kUserTag, "GetDN", FakeReply().Out(0, L"cn=first"));
    EXPECT_EQ(L"cn=first", Str(ProvContactGetDN(reader)));
    EXPECT_EQ(live + 1, world.script.Live());
    reader.Release();
    EXPECT_EQ(live, world.script.Live()) << "the replaced user goes with its last reader";
}

TEST_F(Holder, ReleaseUserDropsTheUserAndTheCachedLogin)
{
    HolderWorld world;
    world.script.Always(kProviderTag, "GetCachedLogin", FakeReply().Login(FakeLogin{L"srv", 1, L"alice", L"", 1}));
    // The first of the two provider reads counted below; it fills the copy that ReleaseUser has to
    // drop.
    EXPECT_TRUE(world.holder->GetCachedSavePassword());
    world.holder->ReleaseUser();
    EXPECT_FALSE(world.holder->HasUser());
    EXPECT_EQ(nullptr, world.holder->GetUser().p);
    world.holder->GetCachedLogin();
    EXPECT_EQ(2u, world.script.CountCalls(kProviderTag, "GetCachedLogin"));

    // Nobody signed in: the look-ups answer without the provider.
    world.script.ClearCalls();
    BSTR dn = nullptr, text = nullptr;
    TQPresenceState state = TQPrsInvalid;
    EXPECT_EQ(E_FAIL, world.holder->LookupAvailability(L"bob", &dn, &state, &text));
    EXPECT_EQ(nullptr, world.holder->LookupUser(L"bob").p);
    // Both look-ups fail on the holder's own check that a user is present, so the call log,
    // cleared just before, stays empty.
    EXPECT_TRUE(world.script.Calls().empty());
}

TEST_F(Holder, TheCachedLoginIsACopyAndEmptyWhenNothingIsRemembered)
{
    HolderWorld world;
    world.script.Always(kProviderTag, "GetCachedLogin",
                        FakeReply().Login(FakeLogin{L"im.example.org", 5222, L"alice", L"cn=alice", 1}));
    LoginInfo copy = world.holder->GetCachedLogin();
    EXPECT_EQ(L"im.example.org", Str(copy.serverAddress));
    EXPECT_EQ(5222, copy.serverPort);
    EXPECT_EQ(L"cn=alice", Str(copy.userDN));
    EXPECT_EQ(1, copy.savePassword);
    EXPECT_EQ(L"", Str(copy.password));
    // Changing the returned record must not reach the holder's, which still says "alice" without
    // asking the provider again.
    copy.userId = L"changed";
    EXPECT_EQ(L"alice", Str(world.holder->GetCachedUserID()));
    EXPECT_EQ(1u, world.script.CountCalls(kProviderTag, "GetCachedLogin"));

    world.holder->ReleaseUser();
    world.script.Always(kProviderTag, "GetCachedLogin", FakeReply(E_FAIL));
    _bstr_t server = world.holder->GetCachedServerAddress();
    // A _bstr_t built from nothing converts to a null pointer, which callers passing the text on
    // as a C string could not take. A failed read therefore has to give a real string of length
    // zero.
    EXPECT_NE(nullptr, static_cast<const wchar_t *>(server));
    EXPECT_EQ(0u, server.length());
    EXPECT_FALSE(world.holder->GetCachedSavePassword());
}

// Whatever writes the provider's remembered login drops the holder's copy,
// so the next reader (the sign-in link, the dialog) sees what was written.
TEST_F(Holder, WritingTheRememberedLoginDropsTheHoldersCopy)
{
    HolderWorld world;
    world.script.Always(kProviderTag, "UpdateCachedLogin", FakeReply());
    const std::pair<const char *, std::function<void()>> writers[] = {
        {"forget", [&] { world.holder->ForgetPassword(); }},
        {"remember", [&] { world.holder->RememberPassword(); }},
        {"password", [&] { world.holder->SetCachedPassword(L"pw"); }},
        {"update",
         [&] {
             LoginInfo login;
             login.userId = L"alice";
             world.holder->UpdateCachedLogin(login, L"pw");
         }},
    };
    // The value flips inside each round. In the first, the holder reads 1, the provider's answer
    // changes to 0, the writer runs, and the next read must give 0; a copy that was kept would
    // still say 1. The second round starts from that 0 and ends on 1, so both directions are
    // covered.
    int remembered = 1;
    for (const auto &writer : writers) {
        SCOPED_TRACE(writer.first);
        world.script.Always(kProviderTag, "GetCachedLogin",
                            FakeReply().Login(FakeLogin{L"srv", 1, L"alice", L"", remembered}));
        EXPECT_EQ(remembered != 0, world.holder->GetCachedSavePassword());
        remembered = !remembered;
        world.script.Always(kProviderTag, "GetCachedLogin",
                            FakeReply().Login(FakeLogin{L"srv", 1, L"alice", L"", remembered}));
        writer.second();
        EXPECT_EQ(remembered != 0, world.holder->GetCachedSavePassword());
    }
}

TEST_F(Holder, TheReconnectBannerNamesTheCachedUserWhileTheHolderLives)
{
    {
        HolderWorld world;
        world.script.Always(kProviderTag, "GetCachedLogin", FakeReply().Login(FakeLogin{L"srv", 1, L"alice", L"", 0}));
        // The link is set while a holder exists and is null again once the world, and the holder
        // with it, has gone, so callers must test it before calling.
        ASSERT_TRUE(g_cachedUserIdLink);
        EXPECT_EQ(L"alice", Str(g_cachedUserIdLink()));
        // Without a provider the banner names nobody rather than failing.
        world.holder->Shutdown();
        EXPECT_EQ(L"", Str(g_cachedUserIdLink()));
    }
    EXPECT_EQ(nullptr, g_cachedUserIdLink);
}

TEST_F(Holder, TheNoreSwitchKeepsPasswordsFromBeingRemembered)
{
    HolderWorld world;
    g_noRememberPassword = true;
    world.script.Always(kProviderTag, "GetCachedLogin", FakeReply().Login(FakeLogin{L"srv", 1, L"alice", L"", 1}));
    // The provider does say 1; the switch overrides it on reading, not only on writing.
    EXPECT_FALSE(world.holder->GetCachedSavePassword());
    world.script.ClearCalls();
    world.holder->RememberPassword();
    world.holder->SetCachedPassword(L"pw");
    EXPECT_TRUE(world.script.Calls(kProviderTag).empty());

    world.script.Always(kProviderTag, "UpdateCachedLogin", FakeReply());
    LoginInfo login;
    login.userId = L"alice";
    login.savePassword = 1;
    // Unlike the two calls above, an update still reaches the provider under the switch, and with
    // the password. Only the save flag is forced to 0, in the caller's own record, because the
    // login is taken by reference.
    EXPECT_TRUE(world.holder->UpdateCachedLogin(login, L"pw"));
    EXPECT_EQ(0, login.savePassword) << "the caller's record is changed too";
    std::vector<FakeCallRecord> calls = world.script.Calls(kProviderTag);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0, calls[0].logins[0].savePassword);
    EXPECT_EQ(L"pw", calls[0].args[1].text);

    // Forgetting is always allowed; without the switch the others pass on.
    world.holder->ForgetPassword();
    g_noRememberPassword = false;
    world.holder->RememberPassword();
    world.holder->SetCachedPassword(L"pw2");
    calls = world.script.Calls(kProviderTag);
    // The log since the last clearing: the update, CachePassword with 0 for forgetting,
    // CachePassword with 1 for remembering, and SetCachedPassword. The two calls swallowed under
    // the switch leave no entry.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("CachePassword", calls[1].member);
    EXPECT_EQ(0, calls[1].args[0].num);
    EXPECT_EQ(1, calls[2].args[0].num);
    EXPECT_EQ("SetCachedPassword", calls[3].member);
    EXPECT_TRUE(world.holder->GetCachedSavePassword());
}

TEST_F(Holder, FailedReadsOfTheProviderGiveZeroOrEmpty)
{
    HolderWorld world;
    world.script.Always(kProviderTag, "GetLastError", FakeReply(E_FAIL));
    world.script.Always(kProviderTag, "GetLastErrorValue", FakeReply(E_FAIL));
    // The reply fails yet delivers 1, so the false expected below shows that the result of the
    // call decides and not the value it left behind.
    world.script.Always(kProviderTag, "IsSSOInstalled", FakeReply(E_FAIL).Out(0, 1L));
    world.script.Always(kProviderTag, "GetSSOCredentials", FakeReply(E_FAIL));
    EXPECT_EQ(TQErrNone, world.holder->GetLastError());
    EXPECT_EQ(0, world.holder->GetLastErrorValue());
    EXPECT_FALSE(world.holder->IsSSOInstalled());
    // Filled beforehand to show that a failed read leaves the caller's texts alone.
    _bstr_t id(L"kept"), password(L"kept");
    EXPECT_FALSE(world.holder->GetSSOCredentials(id, password));
    EXPECT_EQ(L"kept", Str(id));

    world.script.Always(kProviderTag, "GetSSOCredentials", FakeReply().Out(0, L"alice").Out(1, L"pw"));
    EXPECT_TRUE(world.holder->GetSSOCredentials(id, password));
    EXPECT_EQ(L"alice", Str(id));
    EXPECT_EQ(L"pw", Str(password));

    // The web sign-in data: shown when it fails, always 1, texts empty.
    world.script.Forget(kProviderTag, "GetLastError");
    world.script.Always(kProviderTag, "GetAdvancedAuthenticationData", FakeReply(E_FAIL));
    _bstr_t endpoint(L"x"), client(L"x"), signedId(L"x");
    // The return value cannot tell success from failure here, so a caller has to look at the
    // texts. They are emptied on failure, unlike those of GetSSOCredentials, which keep what they
    // held.
    EXPECT_EQ(1, world.holder->GetAdvancedAuthenticationData(endpoint, client, signedId));
    EXPECT_EQ(L"", Str(endpoint));
    EXPECT_EQ(L"", Str(signedId));
    EXPECT_EQ(1u, BoxCount());
    world.script.Always(kProviderTag, "GetAdvancedAuthenticationData",
                        FakeReply().Out(0, L"https://idp").Out(1, L"client").Out(2, L"signed"));
    world.holder->GetAdvancedAuthenticationData(endpoint, client, signedId);
    EXPECT_EQ(L"https://idp", Str(endpoint));
    EXPECT_EQ(L"signed", Str(signedId));

    world.script.Always(kProviderTag, "SetAccessToken", FakeReply(E_FAIL));
    EXPECT_FALSE(world.holder->SetAccessToken(L"token"));
    world.script.Always(kProviderTag, "SetAccessToken", FakeReply());
    EXPECT_TRUE(world.holder->SetAccessToken(L"token"));
}

// The web-meeting world: the holder's meeting object and the notification
// the user makes.
class Meeting : public Holder {
protected:
    void SetUp() override
    {
        // The base set-up comes first. The replies must be in place before InitWebConferencing,
        // since that call fetches the meeting object the holder then keeps for every invitation.
        Holder::SetUp();
        meeting = world.script.Make<ITQWebConferencing>(L"meeting");
        notification = world.script.Make<ITQNotification>(L"note");
        world.script.Always(kProviderTag, "InitializeWebConferencing", FakeReply().Out(0, ObjectValue(meeting)));
        ASSERT_EQ(S_OK, world.holder->InitWebConferencing(L"https://meet.example.org"));
        world.script.Always(kProviderTag, "WebConferencingLogin", FakeReply());
        world.script.Always(kUserTag, "CreateNotification", FakeReply().Out(0, ObjectValue(notification)));
        world.script.Always(L"meeting", "StartMeeting", FakeReply().Out(2, L"https://meet.example.org/host"));
        world.script.Always(L"meeting", "GetAttendeeURL", FakeReply().Out(0, L"https://meet.example.org/join"));
        world.script.Always(L"note", "SetType", FakeReply());
        world.script.Always(L"note", "SetAltText", FakeReply());
        // Only these two texts are given. Other ids come out as "text" and the number, which is
        // how the box texts 608 and 609 are recognised further down.
        UseTexts({{597, L"Join: "}, {602, L"Key: "}});
    }
    void TearDown() override
    {
        // The replies hold references to objects of this fixture and are dropped while the world
        // still exists; the members are destroyed only after TearDown.
        for (const char *m : {"InitializeWebConferencing", "WebConferencingLogin"})
            world.script.Forget(kProviderTag, m);
        world.script.Forget(kUserTag, "CreateNotification");
        Holder::TearDown();
    }

    int Invite(_bstr_t &url, CComPtr<ITQNotification> &out) { return world.holder->CreateMeetingInvitation(url, &out); }

    HolderWorld world;
    CComPtr<ITQWebConferencing> meeting;
    CComPtr<ITQNotification> notification;
};

TEST_F(Meeting, PreparesTheInvitationWithAnAttendeeKey)
{
    _bstr_t url;
    CComPtr<ITQNotification> out;
    ASSERT_EQ(1, Invite(url, out));
    EXPECT_EQ(L"https://meet.example.org/host", Str(url));
    EXPECT_EQ(notification.p, out.p);
    std::vector<FakeCallRecord> calls = world.script.Calls(L"note");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(TQNotifyWebMeeting, calls[0].args[0].num);
    EXPECT_EQ(TQFmtPlain, calls[1].args[0].num);
    // The key is not known in advance, so it is taken from the second call on the meeting, checked
    // for its form of six lower-case letters, and then looked for in the invitation text.
    const std::wstring key = world.script.Calls(L"meeting")[1].args[1].text;
    ASSERT_EQ(6u, key.size());
    for (wchar_t c : key)
        EXPECT_TRUE(c >= L'a' && c <= L'z') << key;
    EXPECT_EQ(L"Join: https://meet.example.org/join\r\n\r\nKey: " + key, calls[1].args[1].text);
}

TEST_F(Meeting, AsksForCredentialsWhileTheServiceRefusesThem)
{
    // The single refusal is used up first, after which the standing successful reply from SetUp
    // answers. One prompt is therefore enough.
    world.script.Once(kProviderTag, "WebConferencingLogin", FakeReply(E_FAIL).Error(WebConferencingErrAuthFailed));
    // Static because the lambda captures nothing; being static it also needs the explicit reset.
    static int asked;
    asked = 0;
    g_webMeetingCredentialsPrompt = [](HWND, _bstr_t &user, _bstr_t &password) {
        ++asked;
        user = L"host";
        password = L"pw";
        return true;
    };
    _bstr_t url;
    CComPtr<ITQNotification> out;
    EXPECT_EQ(1, Invite(url, out));
    EXPECT_EQ(1, asked);
    std::vector<FakeCallRecord> calls = world.script.Calls(kProviderTag);
    std::vector<std::wstring> users;
    for (const FakeCallRecord &c : calls)
        if (c.member == "WebConferencingLogin")
            users.push_back(c.args[0].text);
    // The first attempt goes out with an empty user name, and only the retry carries what the
    // prompt filled in.
    EXPECT_EQ((std::vector<std::wstring>{L"", L"host"}), users);

    // Cancelled: 1 without a notification, the address empty.
    world.script.Always(kProviderTag, "WebConferencingLogin", FakeReply(E_FAIL).Error(WebConferencingErrAuthFailed));
    g_webMeetingCredentialsPrompt = [](HWND, _bstr_t &, _bstr_t &) { return false; };
    url = L"stale";
    // The result is 1 for a cancelled invitation as well as for a finished one, so callers must
    // check the notification before using it.
    EXPECT_EQ(1, Invite(url, out));
    EXPECT_EQ(nullptr, out.p);
    EXPECT_EQ(L"", Str(url));

    // Another refusal ends it.
    world.script.Always(kProviderTag, "WebConferencingLogin", FakeReply(E_FAIL).Error(WebConferencingErrUnknown));
    // The prompt that cancels is still installed and would lead to 1. Getting 0 shows that a
    // refusal for any other reason ends the attempt without asking.
    EXPECT_EQ(0, Invite(url, out));
}

TEST_F(Meeting, ARunningMeetingIsEndedOnlyWhenTheUserAgrees)
{
    world.script.Always(L"meeting", "IsMeetingRunning", FakeReply().Out(0, 1L));
    _bstr_t url;
    CComPtr<ITQNotification> out;
    // The answer given to the question box. With No the running meeting is left alone and the
    // invitation counts as cancelled: 1, but no notification.
    wb::AnswerBoxes(IDNO);
    EXPECT_EQ(1, Invite(url, out));
    EXPECT_EQ(nullptr, out.p);
    EXPECT_EQ(0u, world.script.CountCalls(L"meeting", "EndMeeting"));

    wb::AnswerBoxes(IDYES);
    world.script.Always(L"meeting", "EndMeeting", FakeReply(E_FAIL));
    EXPECT_EQ(1, Invite(url, out));
    // Three boxes over both attempts: the question answered with No, the question again answered
    // with Yes, and the message that ending the meeting failed. Indexes 1 and 2 belong to the
    // second attempt.
    ASSERT_EQ(3u, BoxCount());
    EXPECT_EQ(L"text 608", wb::Boxes()[1].text);
    EXPECT_EQ(L"text 609", wb::Boxes()[2].text);

    world.script.Always(L"meeting", "EndMeeting", FakeReply());
    EXPECT_EQ(1, Invite(url, out));
    EXPECT_EQ(notification.p, out.p);
    // The answer is a setting that outlasts this test, so it is put back to OK for those that
    // follow.
    wb::AnswerBoxes(IDOK);
}

TEST_F(Meeting, AnEmptyMeetingAddressReleasesTheNotification)
{
    // The meeting call succeeds but returns no address. This must count as a failure, 0, and leave
    // the notification with as many references as before.
    world.script.Always(L"meeting", "StartMeeting", FakeReply().Out(2, L""));
    _bstr_t url;
    CComPtr<ITQNotification> out;
    const ULONG before = Refs(notification);
    EXPECT_EQ(0, Invite(url, out));
    EXPECT_EQ(nullptr, out.p);
    EXPECT_EQ(before, Refs(notification));

    // Without a meeting object or an out pointer nothing starts.
    EXPECT_EQ(0, world.holder->CreateMeetingInvitation(url, nullptr));
    world.script.Always(kProviderTag, "InitializeWebConferencing", FakeReply(E_FAIL));
    // A failed initialisation also drops the meeting object obtained in SetUp, so the holder does
    // not go on inviting people to the former service.
    world.holder->InitWebConferencing(L"https://other");
    EXPECT_EQ(nullptr, world.holder->GetWebConferencing());
    EXPECT_EQ(0, Invite(url, out));
}

} // namespace
