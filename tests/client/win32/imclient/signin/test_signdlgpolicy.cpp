// The checks after a sign-in, over the fake provider: the server's rule on
// remembered passwords, an expired password, and a client update the
// server requires. The sign-in itself runs on the connect step's worker as
// it does against the real provider.
#include <gtest/gtest.h>

#include "program/cmdline.h"
#include "signin/logindlg.h"
#include "core/msgevents.h"
#include "settings/prefsstore.h"
#include "support/provtest.h"
#include "signdlgbench.h"

namespace {

struct PolicyCase {
    const char *name;
    FakeLogin remembered;        // the provider's remembered login
    std::vector<Typed> typed;    // the dialog's showings
    long canRemember, canChange; // the signed-in user's rights
    long loginInfo;              // the provider's last error after the sign-in
    int boxAnswer;               // to every message box and question
    bool updateRequired;
    // Expected:
    bool signedIn;
    size_t dialogs;
    std::vector<UINT> messages;
    size_t cachePasswordCalls;   // the provider told to forget the password
    int showRemember;            // "ShowRememberPassword" afterwards
    bool changeDialog;
};

bool g_changeDialogShown;

int ChangePasswordDialog(ITQUser *, _bstr_t *newPassword)
{
    g_changeDialogShown = true;
    *newPassword = L"new-secret";
    return IDOK;
}

void UpdateRequired(HWND, HWND, bool *, bool *, bool *required)
{
    *required = true;
}

TEST(SignInChecks, TheServersRulesAfterASignIn)
{
    const FakeLogin none{L"", 0, L"", L"", 0};
    const FakeLogin rememberedAlice{L"im.example.org", 443, L"alice", L"cn=alice", 1};
    const Typed alice{L"alice", L"secret", L"im.example.org", 443};
    Typed aliceRemember = alice;
    aliceRemember.remember = true;
    const PolicyCase cases[] = {
        {"a remembered password the server forbids remembering: forgotten, the dialog again", rememberedAlice, {},
         0, 1, TQErrNone, IDOK, false, false, 1, {}, 1, 0, false},
        {"remembering asked for and forbidden: a warning, signed in", none, {aliceRemember}, 0, 1, TQErrNone, IDOK,
         false, true, 1, {IDS_REMEMBER_NOT_ALLOWED}, 0, 0, false},
        {"remembering allowed: nothing to say", none, {aliceRemember}, 1, 1, TQErrNone, IDOK, false, true, 1, {}, 0,
         1, false},
        {"an expired password the user may change, declined", none, {alice}, 1, 1, TQInfoPasswordExpired, IDNO,
         false, true, 1, {IDS_PASSWORD_EXPIRED_ASK}, 0, 1, false},
        {"an expired password the user may change, accepted", rememberedAlice, {}, 1, 1, TQInfoPasswordExpired,
         IDYES, false, true, 0, {IDS_PASSWORD_EXPIRED_ASK}, 0, 1, true},
        {"an expired password the user may not change", none, {alice}, 1, 0, TQInfoPasswordExpired, IDOK, false,
         true, 1, {IDS_PASSWORD_EXPIRED_NOCHANGE}, 0, 1, false},
        {"an update the server requires: signed out again", rememberedAlice, {}, 1, 1, TQErrNone, IDOK, true, false,
         0, {}, 0, 1, false},
    };
    int n = 0;
    for (const PolicyCase &c : cases) {
        SCOPED_TRACE(c.name);
        wb::UserHive hive{(L"TqSignInChecks" + std::to_wstring(n++)).c_str()};
        ASSERT_TRUE(hive.ok);
        HolderWorld world(false);
        world.script.Always(kProviderTag, "GetCachedLogin", FakeReply().Login(c.remembered));
        FakeReply login = FakeReply().Out(2, ObjectValue(world.user));
        world.script.Once(kProviderTag, "Login", login.Error(c.loginInfo));
        world.script.Always(kUserTag, "CanRememberPassword", FakeReply().Out(0, c.canRemember));
        world.script.Always(kUserTag, "CanModifyPassword", FakeReply().Out(0, c.canChange));
        world.script.Always(kUserTag, "CanUseSSO", FakeReply().Out(0, 0L));
        g_changeDialogShown = false;
        g_loginLinks = LoginLinks{};
        g_loginLinks.changePasswordDialog = &ChangePasswordDialog;
        if (c.updateRequired) g_loginLinks.checkClientUpdate = &UpdateRequired;
        SignInBench bench;
        bench.typed = c.typed;
        bench.Install();
        wb::AnswerBoxes(c.boxAnswer);

        CLoginDlg dialog;
        CComPtr<ITQUser> user;
        user.Attach(dialog.Run(nullptr, true, false, false));
        bench.Uninstall();
        g_loginLinks = LoginLinks{};

        EXPECT_EQ(c.signedIn, user.p != nullptr);
        EXPECT_EQ(c.dialogs, bench.dialogs.size());
        std::vector<std::wstring> expected;
        for (UINT id : c.messages)
            expected.push_back(Str(LoadResString(id)));
        EXPECT_EQ(expected, SignInBench::Messages());
        EXPECT_EQ(c.cachePasswordCalls, world.script.CountCalls(kProviderTag, "CachePassword"));
        EXPECT_EQ(c.signedIn ? 0u : 1u, world.script.CountCalls(kUserTag, "Logout"));
        EXPECT_EQ(c.showRemember, g_prefsStore.GetShowRememberPassword());
        EXPECT_EQ(c.changeDialog, g_changeDialogShown);
        if (c.changeDialog) {
            EXPECT_EQ(1u, world.script.CountCalls(kProviderTag, "UpdateCachedLogin"))
                << "the new password kept with the remembered login";
        }
        world.script.Forget(kProviderTag, "GetCachedLogin");
    }
}

} // namespace

namespace {

std::wstring FieldText(HWND dialog, int id)
{
    wchar_t text[260] = L"";
    GetDlgItemTextW(dialog, id, text, 260);
    return text;
}

// The provider's Login calls so far.
std::vector<FakeCallRecord> LoginCalls(HolderWorld &world)
{
    std::vector<FakeCallRecord> logins;
    for (const FakeCallRecord &call : world.script.Calls(kProviderTag))
        if (call.member == "Login") logins.push_back(call);
    return logins;
}

bool Shown(HWND dialog, int id)
{
    return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

int Top(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    return r.top;
}

// The provider remembers `remembered` and signs in once, as the user who
// may remember passwords.
void ScriptOneSignIn(HolderWorld &world, const FakeLogin &remembered)
{
    world.script.Always(kProviderTag, "GetCachedLogin", FakeReply().Login(remembered));
    world.script.Once(kProviderTag, "Login", FakeReply().Out(2, ObjectValue(world.user)).Error(TQErrNone));
    world.script.Always(kUserTag, "CanRememberPassword", FakeReply().Out(0, 1L));
}

// Forced open on a remembered login without a port: the remembered user
// and server, no password, the port 8300 with the server rows shown; the
// toggle hides the rows and moves the buttons up; a port left empty signs
// in on 8300.
TEST(SignInDialog, ShowsTheRememberedLoginAndLaysOutTheServerRows)
{
    wb::UserHive hive{L"TqSignInDialogLayout"};
    ASSERT_TRUE(hive.ok);
    HolderWorld world(false);
    ScriptOneSignIn(world, FakeLogin{L"im.example.org", 0, L"alice", L"cn=alice", 1});
    std::wstring user, password, server, port, toggleShown, toggleHidden;
    bool rowsShown = false, rowsHidden = false;
    int okMoved = 0;
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    wb::SetDialogHandler([&](HWND dialog) {
        if (!GetDlgItem(dialog, IDC_USERID)) return 0;
        user = FieldText(dialog, IDC_USERID);
        password = FieldText(dialog, IDC_PASSWORD);
        server = FieldText(dialog, IDC_SERVER);
        port = FieldText(dialog, IDC_PORT);
        rowsShown = Shown(dialog, IDC_SERVER) && Shown(dialog, IDC_PORT_LABEL);
        toggleShown = FieldText(dialog, IDC_ADVANCED);
        const int okTop = Top(dialog, IDOK);
        SendMessageW(dialog, WM_COMMAND, IDC_ADVANCED, 0);
        rowsHidden = !Shown(dialog, IDC_SERVER) && !Shown(dialog, IDC_SERVER_LABEL);
        toggleHidden = FieldText(dialog, IDC_ADVANCED);
        okMoved = Top(dialog, IDOK) - okTop;
        SendMessageW(dialog, WM_COMMAND, IDC_ADVANCED, 0);
        SignInBench::Type(dialog, Typed{L"alice", L"secret", L"", 0});
        SetDlgItemTextW(dialog, IDC_PORT, L"");
        return IDOK;
    });
    CLoginDlg dialog;
    CComPtr<ITQUser> signedIn;
    signedIn.Attach(dialog.Run(nullptr, true, true, false));
    wb::SetDialogHandler(nullptr);

    EXPECT_EQ(L"alice", user);
    EXPECT_EQ(L"", password);
    EXPECT_EQ(L"im.example.org", server);
    EXPECT_EQ(L"8300", port);
    EXPECT_TRUE(rowsShown);
    EXPECT_TRUE(rowsHidden);
    EXPECT_EQ(Str(LoadResString(IDS_LOGIN_ADVANCED)) + L" <<", toggleShown);
    EXPECT_EQ(Str(LoadResString(IDS_LOGIN_ADVANCED)) + L" >>", toggleHidden);
    EXPECT_EQ(-65, okMoved);
    ASSERT_NE(nullptr, signedIn.p);
    const std::vector<FakeCallRecord> logins = LoginCalls(world);
    ASSERT_EQ(1u, logins.size());
    ASSERT_EQ(1u, logins[0].logins.size());
    EXPECT_EQ(8300, logins[0].logins[0].port);
    EXPECT_EQ(L"cn=alice", logins[0].logins[0].userDN) << "the same user keeps the remembered DN";
    EXPECT_EQ(L"secret", logins[0].args[1].text);
    world.script.Forget(kProviderTag, "GetCachedLogin");
}

// The fields take what they hold and no more: typing stops at 128
// characters, a longer text put there otherwise is refused with a word
// instead of being cut, and so is a port past 65535; the dialog stays open
// on the field until what OK reads is whole.
TEST(SignInDialog, RefusesWhatItsFieldsCannotHoldInsteadOfCuttingIt)
{
    wb::UserHive hive{L"TqSignInDialogFields"};
    ASSERT_TRUE(hive.ok);
    HolderWorld world(false);
    ScriptOneSignIn(world, FakeLogin{L"im.example.org", 8300, L"alice", L"", 0});
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    size_t typedLength = 0;
    bool openAfterLong = false, openAfterPort = false;
    HWND focusAfterLong = nullptr, focusAfterPort = nullptr, userField = nullptr, portField = nullptr;
    wb::SetDialogHandler([&](HWND dialog) {
        if (!GetDlgItem(dialog, IDC_USERID)) return 0;
        ShowWindow(dialog, SW_SHOW);
        userField = GetDlgItem(dialog, IDC_USERID);
        portField = GetDlgItem(dialog, IDC_PORT);
        SignInBench::Type(dialog, Typed{std::wstring(200, L'u'), L"secret", L"", 0});
        typedLength = FieldText(dialog, IDC_USERID).size();
        SetDlgItemTextW(dialog, IDC_USERID, std::wstring(200, L'u').c_str());
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        openAfterLong = IsWindowVisible(dialog) != FALSE;
        focusAfterLong = GetFocus();
        SignInBench::Type(dialog, Typed{L"alice", L"secret", L"", 0});
        SetDlgItemTextW(dialog, IDC_PORT, L"70000");
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        openAfterPort = IsWindowVisible(dialog) != FALSE;
        focusAfterPort = GetFocus();
        SetDlgItemTextW(dialog, IDC_PORT, L"65535");
        return IDOK;
    });
    CLoginDlg dialog;
    CComPtr<ITQUser> signedIn;
    signedIn.Attach(dialog.Run(nullptr, true, true, false));
    wb::SetDialogHandler(nullptr);

    EXPECT_EQ(128u, typedLength) << "typing stops at the field's size";
    EXPECT_TRUE(openAfterLong);
    EXPECT_EQ(userField, focusAfterLong);
    EXPECT_TRUE(openAfterPort);
    EXPECT_EQ(portField, focusAfterPort);
    std::vector<std::wstring> messages;
    for (const wb::BoxRecord &box : wb::Boxes())
        if (box.messageBox)
            messages.push_back(box.text);
    ASSERT_EQ(2u, messages.size());
    EXPECT_NE(std::wstring::npos, messages[0].find(L"128")) << messages[0];
    EXPECT_EQ(Str(LoadResString(IDS_LOGIN_BAD_PORT)), messages[1]);
    ASSERT_NE(nullptr, signedIn.p);
    const std::vector<FakeCallRecord> logins = LoginCalls(world);
    ASSERT_EQ(1u, logins.size());
    EXPECT_EQ(L"alice", logins[0].logins[0].userId);
    EXPECT_EQ(65535, logins[0].logins[0].port);
    world.script.Forget(kProviderTag, "GetCachedLogin");
}

// The connecting window names the server and port; its Cancel sets the
// connect-cancel flag, says so and disables itself, and leaves the window
// to the sign-in code; closing twice, or before it was made, is harmless.
TEST(ConnectingWindow, NamesTheServerAndCancelsOnce)
{
    CConnecting never;
    never.Close();

    SetConnectCancel(false);
    CConnecting window;
    window.SetServer(L"im.example.org");
    window.SetNumber(7421);
    ASSERT_NE(nullptr, window.Create(nullptr));
    const std::wstring status = FieldText(window.m_hWnd, IDC_CONNECT_STATUS);
    EXPECT_NE(std::wstring::npos, status.find(L"im.example.org:7421")) << status;
    wchar_t caption[260] = L"";
    GetWindowTextW(window.m_hWnd, caption, 260);
    EXPECT_EQ(Str(LoadAppTitle()), caption) << "the caption is the title";
    SendMessageW(window.m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(IsConnectCancelled());
    EXPECT_EQ(Str(LoadResString(IDS_CANCELLING)), FieldText(window.m_hWnd, IDC_CONNECT_STATUS));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window.m_hWnd, IDCANCEL)));
    EXPECT_TRUE(IsWindow(window.m_hWnd));
    window.Close();
    EXPECT_EQ(nullptr, window.m_hWnd);
    window.Close();
    SetConnectCancel(false);
}

} // namespace

namespace {

// More factors asked for, but the provider has no web sign-in to offer:
// the provider's message and the dialog again.
TEST(SignInChecks, MoreFactorsWithoutAWebSignInShowTheMessageAndTheDialogAgain)
{
    wb::UserHive hive{L"TqSignInFactors"};
    ASSERT_TRUE(hive.ok);
    HolderWorld world(false);
    world.script.Once(kProviderTag, "Login", FakeReply(E_FAIL).Error(TQErrMoreFactorsRequired));
    SignInBench bench;
    bench.typed = {Typed{L"alice", L"secret", L"im.example.org", 443}};
    bench.Install();
    CLoginDlg dialog;
    CComPtr<ITQUser> user;
    user.Attach(dialog.Run(nullptr, true, false, false));
    bench.Uninstall();
    EXPECT_EQ(nullptr, user.p);
    EXPECT_EQ(2u, bench.dialogs.size());
    EXPECT_EQ(std::vector<std::wstring>{Str(LoadResString(IDS_ERR_MORE_FACTORS))}, SignInBench::Messages());
    EXPECT_EQ(1u, world.script.CountCalls(kProviderTag, "GetAdvancedAuthenticationData"));
    EXPECT_EQ(nullptr, dialog.GetVisibleWindow()) << "the connecting window is closed";
}

} // namespace

namespace {

// The command line's sign-in values are taken once: a user id that differs
// only in case keeps the remembered one with its DN; the password signs in
// without the dialog; the next sign-in asks again.
TEST(SignInDialog, TakesTheCommandLineOnce)
{
    wb::UserHive hive{L"TqSignInCommandLine"};
    ASSERT_TRUE(hive.ok);
    HolderWorld world(false);
    world.script.Always(kProviderTag, "GetCachedLogin",
                        FakeReply().Login(FakeLogin{L"im.example.org", 443, L"alice", L"cn=alice", 0}));
    world.script.Once(kProviderTag, "Login", FakeReply().Out(2, ObjectValue(world.user)).Error(TQErrNone));
    world.script.Always(kUserTag, "CanRememberPassword", FakeReply().Out(0, 1L));
    std::wstring line = L"/U-ALICE /P-secret /IPA-other.example.org /IPP-5222";
    StartOptions options = {};
    ASSERT_EQ(1, ParseCommandLine(&line, &options));
    SignInBench bench;
    bench.Install();

    CLoginDlg first;
    CComPtr<ITQUser> user;
    user.Attach(first.Run(nullptr, false, false, false));
    EXPECT_NE(nullptr, user.p);
    EXPECT_TRUE(bench.dialogs.empty());
    EXPECT_EQ(0, bench.connectingWindows) << "no progress asked for";
    EXPECT_EQ(kPasswordCommandLine, first.GetPasswordSource());
    const std::vector<FakeCallRecord> logins = LoginCalls(world);
    ASSERT_EQ(1u, logins.size());
    const FakeLogin &sent = logins[0].logins.at(0);
    EXPECT_EQ(L"alice", sent.userId);
    EXPECT_EQ(L"cn=alice", sent.userDN);
    EXPECT_EQ(L"other.example.org", sent.server);
    EXPECT_EQ(5222, sent.port);
    EXPECT_EQ(L"secret", logins[0].args[1].text);

    CLoginDlg second;
    user.Attach(second.Run(nullptr, false, false, false));
    bench.Uninstall();
    EXPECT_EQ(nullptr, user.p);
    EXPECT_EQ(1u, bench.dialogs.size()) << "no password any more: the dialog";
    world.script.Forget(kProviderTag, "GetCachedLogin");
}

} // namespace
