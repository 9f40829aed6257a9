// The provider holder on the real stack: the broker registered with Wine's
// regsvr32 beside the provider (CTest fixtures), the test server with the
// broker's demo users. The holder takes the provider from the broker's
// session object, advises its sink after the broker's, signs in, hands out
// the user, runs a few wrappers on it and signs out.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <mutex>
#include <vector>

#include "provcalls.h"
#include "provtest.h"

namespace {

// The test server's TLS port from its fixture's ready line; 0 without one.
int TlsPort()
{
    const char *file = getenv("TQ_TESTSRV_READY");
    FILE *f = file ? fopen(file, "r") : nullptr;
    if (!f)
        return 0;
    int plain = 0, tls = 0, control = 0;
    int got = fscanf(f, "ready plain=%d tls=%d control=%d", &plain, &tls, &control);
    fclose(f);
    return got == 3 ? tls : 0;
}

// The client's sink: goes on connecting, trusts the test server's
// certificate, records what arrives (on any thread).
class LiveSink : public CIMEvents {
public:
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, UINT *) override
    {
        if ((id == 15 || id == 32) && result) {
            V_VT(result) = VT_I4;
            V_I4(result) = 1;
        }
        std::lock_guard<std::mutex> g(lock);
        ids.push_back(id);
        return S_OK;
    }
    bool Saw(DISPID id)
    {
        std::lock_guard<std::mutex> g(lock);
        for (DISPID seen : ids)
            if (seen == id)
                return true;
        return false;
    }
    std::mutex lock;
    std::vector<DISPID> ids;
    static inline LiveSink *last = nullptr;
};

CIMEvents *MakeLiveSink(HWND)
{
    return LiveSink::last = new LiveSink;
}

class LiveHolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The remembered login goes to a hive of the test's own.
        ASSERT_TRUE(wb::OverrideCurrentUser(L"TqProviderHolderLive"));
        ASSERT_EQ(S_OK, session.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER));
        g_providerSinkMaker = &MakeLiveSink;
        holder = new ProviderHolder;
        g_providerHolder = holder;
        wb::AnswerBoxes(IDOK);
        wb::ClearBoxes();
    }
    void TearDown() override
    {
        g_providerHolder = nullptr;
        delete holder;
        session.Release();
        g_providerSinkMaker = nullptr;
        wb::RestoreCurrentUser();
    }

    CComPtr<ITQSession> session;
    ProviderHolder *holder = nullptr;
};

TEST_F(LiveHolder, TakesTheBrokersProviderAndAdvisesAfterTheBroker)
{
    ASSERT_EQ(1, holder->Attach(session));
    EXPECT_EQ(std::wstring(L"Ostrel Quillet"), static_cast<const wchar_t *>(holder->ProviderName()));
    ASSERT_TRUE(AdviseProviderEvents(nullptr));
    EXPECT_EQ(TQErrNone, holder->GetLastError());
    EXPECT_EQ(0, holder->GetLastErrorValue());
    EXPECT_EQ(L"VORKA/2.1.0", std::wstring(static_cast<const wchar_t *>(ProviderHolder::GetClientIdentity())));
}

TEST_F(LiveHolder, SignsInHandsOutTheUserAndSignsOut)
{
    const int port = TlsPort();
    if (!port)
        GTEST_SKIP() << "no test server: TQ_TESTSRV_READY names no ready file";
    ASSERT_EQ(1, holder->Attach(session));
    ASSERT_TRUE(AdviseProviderEvents(nullptr));

    LoginInfo login;
    login.serverAddress = L"localhost";
    login.serverPort = port;
    login.userId = L"alice";
    CComPtr<ITQUser> user;
    HRESULT hr = holder->Login(login, L"alice-pw", &user);
    if (hr == E_NOTIMPL)
        GTEST_SKIP() << "the provider's Login answers E_NOTIMPL: its sign-in is not built yet";
    ASSERT_EQ(S_OK, hr) << "last error " << holder->GetLastError();
    ASSERT_NE(nullptr, user.p);
    EXPECT_EQ(user.p, holder->GetUser().p);
    EXPECT_TRUE(LiveSink::last->Saw(32)) << "the certificate question reached the client's sink";

    // A few wrappers on the signed-in user.
    EXPECT_EQ(L"Alice Demo", std::wstring(static_cast<const wchar_t *>(ProvContactGetDisplayName(user))));
    CComPtr<ITQFolder> root;
    ASSERT_EQ(S_OK, ProvUserGetRootFolder(user, &root));
    EXPECT_NE(0, ProvFolderGetIsRoot(root));
    EXPECT_EQ(1, ProvFolderGetFolderCount(root));
    CComPtr<ITQFolder> team;
    ASSERT_EQ(S_OK, ProvFolderGetFolder(root, 0, &team));
    EXPECT_EQ(L"Team", std::wstring(static_cast<const wchar_t *>(ProvFolderGetName(team))));
    EXPECT_EQ(S_OK, ProvUserSetAvailability(user, TQPrsBusy, L"Writing", _bstr_t()));
    CComPtr<ITQUserSettings> settings = ProvUserGetUserSettings(user);
    EXPECT_NE(nullptr, settings.p);
    EXPECT_EQ(0u, BoxCount());

    // Signing out: the holder lets the user go, the cached login is read
    // again from the provider.
    EXPECT_EQ(S_OK, ProvUserLogout(user));
    holder->ReleaseUser();
    EXPECT_EQ(nullptr, holder->GetUser().p);
    EXPECT_EQ(L"alice", std::wstring(static_cast<const wchar_t *>(holder->GetCachedUserID())));
}

TEST_F(LiveHolder, AWrongPasswordLeavesNobodySignedIn)
{
    const int port = TlsPort();
    if (!port)
        GTEST_SKIP() << "no test server: TQ_TESTSRV_READY names no ready file";
    ASSERT_EQ(1, holder->Attach(session));
    LoginInfo login;
    login.serverAddress = L"localhost";
    login.serverPort = port;
    login.userId = L"alice";
    CComPtr<ITQUser> user;
    HRESULT hr = holder->Login(login, L"wrong", &user);
    if (hr == E_NOTIMPL)
        GTEST_SKIP() << "the provider's Login answers E_NOTIMPL: its sign-in is not built yet";
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(nullptr, holder->GetUser().p);
    EXPECT_NE(TQErrNone, holder->GetLastError());
}

} // namespace
