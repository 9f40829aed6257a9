// What the client's live tests share to reach the test server and to sign
// a user in as the client does: the server the fixture scripts started,
// with its control channel, and a user signed in through a provider holder
// of the test's own.
#ifndef LIVESIGNIN_H
#define LIVESIGNIN_H

#include <winsock2.h>

#include <gtest/gtest.h>

#include "core/provholder.h"
#include "fakeprovider.h"
#include "provcalls.h"
#include "support/eventwindow.h"
#include "support/srvcontrol.h"
#include "tqtestready.h"

// In a fixture's SetUp: the case is skipped when no fixture script started
// a server.
#define SKIP_WITHOUT_TEST_SERVER()                                                                            \
    do {                                                                                                     \
        if (!FindTestServer())                                                                               \
            GTEST_SKIP() << "no test server: TQ_TESTSRV_READY names no ready file";                          \
    } while (0)

// The test server: its TLS and control ports, from the ready file that
// TQ_TESTSRV_READY names, and its control channel once connected.
class LiveServer {
protected:
    bool FindTestServer() { return TqTestSrvPorts(&tls, &controlPort) != 0; }

    int tls = 0, controlPort = 0;
    TestServerControl control;
};

// A user of a broker session of its own, signed in through a provider
// holder that is the client's (g_providerHolder) while it lives, its events
// sent to a window of the test's. The sign-in runs on a worker, as the
// sign-in dialog's does, while this thread keeps pumping.
class HolderSignIn {
protected:
    ::testing::AssertionResult AttachHolder(HWND events)
    {
        if (FAILED(session.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER)))
            return ::testing::AssertionFailure() << "no broker session";
        holder = new ProviderHolder;
        g_providerHolder = holder;
        if (holder->Attach(session) != 1)
            return ::testing::AssertionFailure() << "the holder did not attach to the session";
        if (!holder->Advise(events))
            return ::testing::AssertionFailure() << "the holder's events have no window";
        return ::testing::AssertionSuccess();
    }
    HRESULT SignInHolder(int port, const wchar_t *id, const wchar_t *password)
    {
        HRESULT hr = E_FAIL;
        RunOnNewThread([&] {
            LoginInfo login;
            login.serverAddress = L"localhost";
            login.serverPort = port;
            login.userId = id;
            CComPtr<ITQUser> user;
            hr = holder->Login(login, password, &user);
        });
        return hr;
    }
    // Signs the user out, when signed in, and lets the holder and the
    // session go.
    void DetachHolder()
    {
        if (CComPtr<ITQUser> user = holder ? holder->GetUser() : CComPtr<ITQUser>())
            ProvUserLogout(user);
        g_providerHolder = nullptr;
        delete holder;
        holder = nullptr;
        session.Release();
    }

    CComPtr<ITQSession> session;
    ProviderHolder *holder = nullptr;
};

#endif
