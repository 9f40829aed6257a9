// The checks after a sign-in, over the fake provider: the server's rule on
// remembered passwords, an expired password, and a client update the
// server requires. The sign-in itself runs on the connect step's worker as
// it does against the real provider.
#include <gtest/gtest.h>

#include "logindlg.h"
#include "prefsstore.h"
#include "provtest.h"
#include "signdlgbench.h"

namespace {

// Runs one whole sign-in per table row and compares what is left behind. A row scripts the
// provider's remembered login, its answer to Login and the user's rights, then gives the bench the
// credentials to type and an answer for the boxes. CLoginDlg::Run turns these into a user or null,
// and the checks read the messages, the counted provider calls and the stored preference. The
// provider script, links and bench must all be in place before Run is called.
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

// Lives at file scope because the dialog link is a plain function pointer and cannot carry test
// state; it must be cleared before each row.
bool g_changeDialogShown;

// Accepts at once with a fixed new password, so the accepted row can go on to expect exactly one
// UpdateCachedLogin.
int ChangePasswordDialog(ITQUser *, _bstr_t *newPassword)
{
    g_changeDialogShown = true;
    *newPassword = L"new-secret";
    return IDOK;
}

// Sets just the last flag and leaves the other two as the caller initialised them, so the row
// depends on the required update alone.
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
        // The counter gives every row its own hive name, TqSignInChecks0, TqSignInChecks1 and so
        // on, so a preference stored by one row cannot decide the next.
        wb::UserHive hive{(L"TqSignInChecks" + std::to_wstring(n++)).c_str()};
        ASSERT_TRUE(hive.ok);
        HolderWorld world(false);
        world.script.Always(kProviderTag, "GetCachedLogin", FakeReply().Login(c.remembered));
        FakeReply login = FakeReply().Out(2, ObjectValue(world.user));
        // The login's reply carries both the user, as output 2, and the row's last error, so an
        // expired password still comes with a signed-in user.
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
        // Attach takes over the reference that Run returns without adding one; an assignment would
        // add a second reference and leak the user.
        user.Attach(dialog.Run(nullptr, true, false, false));
        bench.Uninstall();
        // The links are global, so they go back to their defaults before the checks and no later
        // test meets this row's functions.
        g_loginLinks = LoginLinks{};

        EXPECT_EQ(c.signedIn, user.p != nullptr);
        EXPECT_EQ(c.dialogs, bench.dialogs.size());
        std::vector<std::wstring> expected;
        for (UINT id : c.messages)
            expected.push_back(Str(LoadResString(id)));
        EXPECT_EQ(expected, SignInBench::Messages());
        EXPECT_EQ(c.cachePasswordCalls, world.script.CountCalls(kProviderTag, "CachePassword"));
        // Login handed out a user in every row, so a row that ends without one must have signed it
        // out exactly once.
        EXPECT_EQ(c.signedIn ? 0u : 1u, world.script.CountCalls(kUserTag, "Logout"));
        EXPECT_EQ(c.showRemember, g_prefsStore.GetShowRememberPassword());
        EXPECT_EQ(c.changeDialog, g_changeDialogShown);
        if (c.changeDialog)
            EXPECT_EQ(1u, world.script.CountCalls(kProviderTag, "UpdateCachedLogin"))
                << "the new password kept with the remembered login";
        world.script.Forget(kProviderTag, "GetCachedLogin");
    }
}

} // namespace
