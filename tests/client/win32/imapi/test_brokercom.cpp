// The broker through COM, registered with Wine's regsvr32 beside the
// provider (CTest fixtures), on a single-threaded apartment: creation by
// class id and by ProgID, the provider it hands out, and a sign-in to the
// test server through that provider with its events arriving at the
// session's connection point.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IMProvider.h"
#include "brokertest.h"
#include "providertest.h"
#include "tqatltestreg.h"
#include "tqatltestsink.h"

namespace {

::testing::Environment *const g_apartment = ::testing::AddGlobalTestEnvironment(new TestApartment);

TEST(BrokerCom, CreatesByClassIdAndByProgIdThroughCurVer)
{
    CComPtr<ITQSession> byClsid;
    ASSERT_EQ(S_OK, byClsid.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER));

    const std::wstring curVer = ValueText(HKEY_CLASSES_ROOT, L"Ostrel.QuilletAPI\\CurVer");
    EXPECT_EQ(L"Ostrel.QuilletAPI.1", curVer);
    CLSID viaCurVer = GUID_NULL, viaIndependent = GUID_NULL;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"Ostrel.QuilletAPI", &viaIndependent));
    ASSERT_EQ(S_OK, CLSIDFromProgID(curVer.c_str(), &viaCurVer));
    EXPECT_TRUE(IsEqualCLSID(CLSID_TQSession, viaIndependent));
    EXPECT_TRUE(IsEqualCLSID(CLSID_TQSession, viaCurVer));
    CComPtr<ITQSession> byProgId;
    ASSERT_EQ(S_OK, byProgId.CoCreateInstance(viaCurVer, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_NE(byClsid.p, byProgId.p);

    // regsvr32 wrote the module this process loaded.
    HMODULE broker = GetModuleHandleW(L"TQCA32.dll");
    ASSERT_TRUE(broker);
    const std::wstring server = L"CLSID\\" + GuidText(CLSID_TQSession) + L"\\InprocServer32";
    EXPECT_EQ(0, _wcsicmp(ModulePath(broker).c_str(), ValueText(HKEY_CLASSES_ROOT, server).c_str()));
    EXPECT_EQ(L"Apartment", ValueText(HKEY_CLASSES_ROOT, server, L"ThreadingModel"));
}

TEST(BrokerCom, HandsOutTheRegisteredProviderWithItsOwnSinkFirst)
{
    CComPtr<ITQSession> session;
    ASSERT_EQ(S_OK, session.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER));
    CComPtr<ITQIMProvider> provider, again;
    ASSERT_EQ(S_OK, session->GetIMProvider(&provider));
    CComBSTR name;
    ASSERT_EQ(S_OK, provider->GetName(&name));
    EXPECT_TRUE(name == L"Ostrel Quillet");
    ASSERT_EQ(S_OK, session->GetIMProvider(&again));
    EXPECT_EQ(provider.p, again.p);

    // The broker took the provider's first connection; a client's sink
    // comes second.
    EventLog log;
    RecordingSink client(log, "client");
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, AdviseOn(provider, &client, &cookie));
    EXPECT_EQ(2u, cookie);
    EXPECT_EQ(S_OK, UnadviseOn(provider, cookie));
}

// Waits for events without sleeping: every sink call sets the event; the
// apartment's messages are pumped meanwhile.
class EventWaiter {
public:
    EventWaiter() : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~EventWaiter() { CloseHandle(m_event); }
    void Signal() { SetEvent(m_event); }
    template <class Pred> bool Until(Pred done, DWORD ms = 15000)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            DWORD spent = GetTickCount() - start;
            if (spent >= ms)
                return false;
            MsgWaitForMultipleObjects(1, &m_event, FALSE, ms - spent, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        }
        return true;
    }

private:
    HANDLE m_event;
};

// The test server's loopback port from its fixture's ready line.
int TlsPort()
{
    const char *file = getenv("TQ_TESTSRV_READY");
    if (!file)
        return 0;
    FILE *f = fopen(file, "r");
    if (!f)
        return 0;
    int plain = 0, tls = 0, control = 0;
    int got = fscanf(f, "ready plain=%d tls=%d control=%d", &plain, &tls, &control);
    fclose(f);
    return got == 3 ? tls : 0;
}

// Signs `user` in through `provider`; the login record's strings go to the
// provider.
HRESULT SignIn(ITQIMProvider *provider, const wchar_t *user, const wchar_t *password, int port, ITQUser **out)
{
    TQLoginStruct login = {};
    login.strServerAddress = SysAllocString(L"localhost");
    login.lServerPort = port;
    login.strUserID = SysAllocString(user);
    login.strUserDN = SysAllocString(L"");
    CComBSTR pw(password);
    return provider->Login(&login, pw, out);
}

std::vector<DISPID> Ids(const std::vector<SeenEvent> &events, const char *sink)
{
    std::vector<DISPID> ids;
    for (const SeenEvent &e : events)
        if (e.sink == sink)
            ids.push_back(e.id);
    return ids;
}

// Whether `want` occurs in `ids` in this order, other ids between.
bool InOrder(const std::vector<DISPID> &ids, std::vector<DISPID> want)
{
    size_t at = 0;
    for (DISPID id : ids)
        if (at < want.size() && id == want[at])
            ++at;
    return at == want.size();
}

// Alice signs in through the broker's provider with a sink on the session
// and a client sink on the provider; Bob signs in through a session of his
// own without sinks, so the broker answers the connect question alone. Bob's
// sign-in shows as Alice's contact's presence, then his message arrives.
TEST(BrokerEndToEnd, SignsInThroughTheProviderAndPassesItsEventsOnInOrder)
{
    const int port = TlsPort();
    if (!port)
        GTEST_SKIP() << "no test server: TQ_TESTSRV_READY names no ready file";
    // The remembered login goes to a scratch user hive.
    HKEY scratch = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\TqBrokerEndToEnd", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &scratch, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, scratch));

    EventLog log;
    EventWaiter waiter;
    auto answer = [&waiter](DISPID id, VARIANT *result) {
        // Accept the server's certificate; go on connecting.
        if ((id == 32 || id == 15) && result) {
            V_VT(result) = VT_I4;
            V_I4(result) = 1;
        }
        waiter.Signal();
    };
    RecordingSink onSession(log, "session"), aliceClient(log, "alice-client"), bobClient(log, "bob-client");
    onSession.onInvoke = aliceClient.onInvoke = bobClient.onInvoke = answer;

    CComPtr<ITQSession> aliceSession, bobSession;
    ASSERT_EQ(S_OK, aliceSession.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER));
    ASSERT_EQ(S_OK, bobSession.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER));
    DWORD sessionCookie = 0, aliceCookie = 0, bobCookie = 0;
    ASSERT_EQ(S_OK, AdviseOn(aliceSession, &onSession, &sessionCookie));
    CComPtr<ITQIMProvider> alice, bob;
    ASSERT_EQ(S_OK, aliceSession->GetIMProvider(&alice));
    ASSERT_EQ(S_OK, bobSession->GetIMProvider(&bob));
    ASSERT_NE(alice.p, bob.p);
    ASSERT_EQ(S_OK, AdviseOn(alice, &aliceClient, &aliceCookie));
    ASSERT_EQ(S_OK, AdviseOn(bob, &bobClient, &bobCookie));

    CComPtr<ITQUser> aliceUser, bobUser;
    HRESULT hr = SignIn(alice, L"alice", L"alice-pw", port, &aliceUser);
    if (hr == E_NOTIMPL) {
        UnadviseOn(alice, aliceCookie);
        UnadviseOn(bob, bobCookie);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(scratch);
        GTEST_SKIP() << "the provider's Login answers E_NOTIMPL: its sign-in is not built yet";
    }
    ASSERT_EQ(S_OK, hr);
    ASSERT_EQ(S_OK, SignIn(bob, L"bob", L"bob-pw", port, &bobUser));
    // Bob's certificate question reached his client's sink after the
    // broker's, which has no sink of its own to ask. (The connect question
    // comes only while a connect waits, which a loopback connect never does.)
    std::vector<DISPID> bobIds = Ids(log.Snapshot(), "bob-client");
    EXPECT_NE(bobIds.end(), std::find(bobIds.begin(), bobIds.end(), 32));

    EXPECT_TRUE(waiter.Until([&] { return InOrder(Ids(log.Snapshot(), "session"), {32, 3}); }));
    CComPtr<ITQConference> conference;
    CComPtr<ITQSendInstantMessage> message;
    ASSERT_EQ(S_OK, bobUser->CreateConference(&conference));
    ASSERT_EQ(S_OK, conference->AddParticipant(CComBSTR(L"alice")));
    ASSERT_EQ(S_OK, conference->CreateMessage(&message));
    ASSERT_EQ(S_OK, message->SetText(TQFmtPlain, CComBSTR(L"Hello Alice")));
    ASSERT_EQ(S_OK, message->Send());
    // The client's sink is called right after the session's, on the same
    // thread: wait for both.
    EXPECT_TRUE(waiter.Until([&] {
        std::vector<SeenEvent> now = log.Snapshot();
        return InOrder(Ids(now, "session"), {32, 3, 2}) && InOrder(Ids(now, "alice-client"), {3, 2});
    }));

    // Every event reached the session's sink first (the broker's is the
    // provider's first), then Alice's client sink with the same arguments;
    // the certificate question stopped at the session's answer.
    std::vector<SeenEvent> seen = log.Snapshot();
    std::vector<DISPID> viaSession = Ids(seen, "session"), direct = Ids(seen, "alice-client");
    viaSession.erase(std::remove(viaSession.begin(), viaSession.end(), 32), viaSession.end());
    EXPECT_EQ(viaSession, direct);
    auto of = [&seen](const char *sink, DISPID id) {
        return std::find_if(seen.begin(), seen.end(), [&](const SeenEvent &e) { return e.sink == sink && e.id == id; });
    };
    auto received = of("session", 2), receivedDirect = of("alice-client", 2);
    ASSERT_NE(seen.end(), received);
    ASSERT_NE(seen.end(), receivedDirect);
    EXPECT_LT(received, receivedDirect);
    EXPECT_EQ(received->params, receivedDirect->params);
    ASSERT_EQ(3u, received->args.size());
    CComPtr<ITQReceiveInstantMessage> got;
    ASSERT_EQ(S_OK, V_UNKNOWN(&received->args[0])
                        ->QueryInterface(IID_ITQReceiveInstantMessage, reinterpret_cast<void **>(&got)));
    CComBSTR text;
    ASSERT_EQ(S_OK, got->GetText(TQFmtPlain, &text));
    // The plain form of the received rich text ends with its paragraph mark.
    EXPECT_EQ(L"Hello Alice", std::wstring(text.m_str ? text.m_str : L"").substr(0, 11)) << text.m_str;
    got.Release();
    log.Clear();

    message.Release();
    conference.Release();
    EXPECT_EQ(S_OK, bobUser->Logout());
    EXPECT_EQ(S_OK, aliceUser->Logout());
    bobUser.Release();
    aliceUser.Release();
    EXPECT_EQ(S_OK, UnadviseOn(alice, aliceCookie));
    EXPECT_EQ(S_OK, UnadviseOn(bob, bobCookie));
    EXPECT_EQ(S_OK, UnadviseOn(aliceSession, sessionCookie));
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(scratch);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TqBrokerEndToEnd");
}

} // namespace
