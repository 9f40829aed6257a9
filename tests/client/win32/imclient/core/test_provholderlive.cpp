// The provider holder on the real stack: the broker registered with Wine's
// regsvr32 beside the provider (CTest fixtures), the test server with the
// broker's demo users. The holder takes the provider from the broker's
// session object, advises its sink after the broker's, signs in, hands out
// the user, runs a few wrappers on it and signs out.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "provcalls.h"
#include "support/provtest.h"
#include "support/livesignin.h"

namespace {

// The client's sink: goes on connecting, trusts the test server's
// certificate, records what arrives (on any thread).
class LiveSink : public CCountedEvents {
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

CCountedEvents *MakeLiveSink(HWND)
{
    return LiveSink::last = new LiveSink;
}

class LiveHolder : public ::testing::Test, protected LiveServer {
protected:
    void SetUp() override
    {
        // The remembered login goes to a hive of the test's own.
        ASSERT_TRUE(wb::OverrideCurrentUser(L"TqProviderHolderLive"));
        ASSERT_EQ(S_OK, session.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER));
        clientSink = g_providerSinkMaker;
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
        g_providerSinkMaker = clientSink;
        wb::RestoreCurrentUser();
    }

    // Signs alice in through the holder; skips while the provider cannot.
    HRESULT SignIn(const wchar_t *password, ITQUser **user)
    {
        if (!FindTestServer())
            return S_FALSE;
        EXPECT_EQ(1, holder->Attach(session));
        EXPECT_TRUE(AdviseProviderEvents(nullptr));
        LoginInfo login;
        login.serverAddress = L"localhost";
        login.serverPort = tls;
        login.userId = L"alice";
        return holder->Login(login, password, user);
    }

    CComPtr<ITQSession> session;
    ProviderHolder *holder = nullptr;
    ProviderSinkMaker clientSink = nullptr;
};

// Why a sign-in test cannot run, or null.
const char *NoSignIn(HRESULT hr)
{
    return hr == S_FALSE ? "no test server: TQ_TESTSRV_READY names no ready file" : nullptr;
}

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
    CComPtr<ITQUser> user;
    HRESULT hr = SignIn(L"alice-pw", &user);
    if (NoSignIn(hr))
        GTEST_SKIP() << NoSignIn(hr);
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
    CComPtr<ITQUser> user;
    HRESULT hr = SignIn(L"wrong", &user);
    if (NoSignIn(hr))
        GTEST_SKIP() << NoSignIn(hr);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(nullptr, holder->GetUser().p);
    EXPECT_NE(TQErrNone, holder->GetLastError());
}

} // namespace
