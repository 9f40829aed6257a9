// The main window on the real stack (see mainlive.h).
#include "mainlive.h"

#include "core/tqclres.h"
#include "plugins/plugin.h"
#include "program/clientwiring.h"
#include "signin/signinworker.h"

void MainLive::SetUp()
{
    SKIP_WITHOUT_TEST_SERVER();
    ASSERT_TRUE(hive.ok);
    ASSERT_TRUE(server.Connect(controlPort));
    // The test server's certificate comes from a CA that Windows does not
    // know: the trust question is answered yes, so a sign-in never waits.
    // Message boxes are answered and recorded; a test may choose otherwise.
    // Opening a conversation with a contact who is not online asks first
    // (dialog 2013): the tests talk anyway.
    wb::AnswerBoxes(IDOK);
    wb::SetDialogHandler([](HWND dialog) {
        const int talk = TalkToOfflineContact(dialog);
        return talk ? talk : IDYES;
    });
    g_shuttingDown = 0;
    // The windows wired as the main routine wires them.
    WireWindows();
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
    DestroyMainWindow(main);
    // Plug-ins a case loaded go once the windows that show them are gone,
    // as the program unloads them after its message loop.
    UnloadPlugins();
    DetachHolder();
    g_shuttingDown = 0;
    wb::SetDialogHandler(nullptr);
    wb::StopAnsweringBoxes();
    UnwireClient();
}

HRESULT MainLive::SignIn(const wchar_t *id, const wchar_t *password)
{
    // The server being signed in to, for the certificate question, as the
    // sign-in publishes it.
    SetSignInServerAddress(L"localhost");
    const HRESULT hr = SignInHolder(tls, id, password);
    SetSignInServerAddress(L"");
    CComPtr<ITQUser> user = SUCCEEDED(hr) ? holder->GetUser() : CComPtr<ITQUser>();
    if (SUCCEEDED(hr) && user) {
        main.AfterLogin(user);
        // What the sign-in posted to itself (the start presence) runs now,
        // as the message loop would run it.
        wb::Pump();
    }
    return hr;
}

int TalkToOfflineContact(HWND dialog)
{
    if (!GetDlgItem(dialog, IDC_OFFLINE_EMAIL))
        return 0;
    CheckRadioButton(dialog, IDC_OFFLINE_EMAIL, IDC_OFFLINE_CONVERSATION, IDC_OFFLINE_CONVERSATION);
    return IDOK;
}

void DestroyMainWindow(CMainWindow &main)
{
    if (main.m_hWnd)
        main.DestroyWindow();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    g_shuttingDown = 0;
}

HWND VisibleDialogWith(int childId)
{
    struct Find {
        int id;
        HWND found;
    } find = {childId, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lp) CALLBACK -> BOOL {
            Find *f = reinterpret_cast<Find *>(lp);
            if (IsWindowVisible(w) && GetDlgItem(w, f->id)) {
                f->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

std::wstring DialogItemText(HWND dialog, int id)
{
    wchar_t text[512] = L"";
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

std::vector<wb::BoxRecord> MessageBoxes()
{
    std::vector<wb::BoxRecord> boxes;
    for (const wb::BoxRecord &b : wb::Boxes())
        if (b.messageBox)
            boxes.push_back(b);
    return boxes;
}
