// The main window on the real stack (see mainlive.h).
#include "mainlive.h"

#include "signinworker.h"
#include "tqclres.h"
#include "tqtestready.h"

void MainLive::SetUp()
{
    if (!TqTestSrvPorts(&tls, &controlPort))
        GTEST_SKIP() << "no test server: TQ_TESTSRV_READY names no ready file";
    ASSERT_TRUE(hive.ok);
    ASSERT_TRUE(server.Connect(controlPort));
    // The test server's certificate is trusted for the session: the trust
    // question is answered yes.
    wb::AnswerBoxes(IDOK);
    wb::SetDialogHandler([](HWND dialog) { return GetDlgItem(dialog, IDC_CERT_DESCRIPTION) ? IDYES : IDCANCEL; });
    g_shuttingDown = 0;
    ASSERT_EQ(S_OK, session.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER));
    holder = new ProviderHolder;
    g_providerHolder = holder;
    ASSERT_EQ(1, holder->Attach(session));
    main.Init(0, 0, 0, 0, 1, TQPrsInvalid);
    ASSERT_NE(nullptr, main.CreateMain());
    g_appController = &controller;
    controller.SetMainWindow(&main);
}

void MainLive::TearDown()
{
    g_appController = nullptr;
    if (main.m_hWnd)
        main.DestroyWindow();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    if (holder) {
        if (CComPtr<ITQUser> user = holder->GetUser())
            ProvUserLogout(user);
        g_providerHolder = nullptr;
        delete holder;
        holder = nullptr;
    }
    session.Release();
    wb::SetDialogHandler(nullptr);
    wb::StopAnsweringBoxes();
    g_shuttingDown = 0;
}

HRESULT MainLive::SignIn(const wchar_t *id, const wchar_t *password)
{
    HRESULT hr = E_FAIL;
    CComPtr<ITQUser> user;
    // The server the certificate question checks the name against, as the
    // sign-in dialog sets it.
    SetSignInServerAddress(L"localhost");
    RunOnNewThread([&] {
        LoginInfo login;
        login.serverAddress = L"localhost";
        login.serverPort = tls;
        login.userId = id;
        hr = holder->Login(login, password, &user);
    });
    if (SUCCEEDED(hr) && user)
        main.AfterLogin(user);
    return hr;
}
