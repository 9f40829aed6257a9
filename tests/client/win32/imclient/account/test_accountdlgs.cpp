// The account dialogs over the fake provider: the password change with its
// refusals, the provider's answer and what it hands on, the chat-room mode;
// the web-meeting sign-in as the provider holder asks for it.
#include <gtest/gtest.h>

#include "account/changepassword.h"
#include "account/webconflogin.h"
#include "settings/prefsstore.h"
#include "support/dialogshot.h"
#include "support/provtest.h"
#include "support/texttest.h"

namespace {

// Drives two modal dialogs from inside: a handler receives the dialog's window, types into its
// fields and answers it, while the scripted world replies to the provider calls and records them.
// The password tests go through PasswordChange::Run, which gathers the dialog's reaction in a
// ChangeRun to be compared with the recorded calls. The web-meeting test starts at the provider
// holder instead, which reaches its dialog through a global prompt hook. Handler, hook and
// preference are shared by the whole process, so they are put back after use.
void Type(HWND dialog, int id, const wchar_t *text) { SetDlgItemTextW(dialog, id, text); }

struct Typed {
    const wchar_t *old, *fresh, *again;
};

// When OK closes the dialog, the focus, selection and beeps keep their zeros; `boxes` is filled
// either way.
struct ChangeRun {
    bool stayed;       // the dialog was still up after OK
    HWND focus;        // and had the focus here
    // -1 marks a disabled old-password field and wins over the id of the focused control.
    int focusId;
    // The selection in the new password's field, wherever the focus is.
    DWORD selStart, selEnd;
    std::vector<std::wstring> boxes;
    size_t beeps;
};

class PasswordChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no password test runs without
        // its hive.
        ASSERT_TRUE(hive.ok);
        wb::InstallClientSeams();
        world.script.Always(kUserTag, "ChangePassword", FakeReply(S_OK));
        // Single sign-on is always possible here, which leaves the preference to decide whether
        // SetSSOPassword is called.
        world.script.Always(kUserTag, "CanUseSSO", FakeReply().Out(0, 1L));
    }
    void TearDown() override
    {
        wb::SetDialogHandler(nullptr);
        wb::RestoreClientSeams();
    }
    // Types into the dialog, presses OK and looks; Cancel when it stayed.
    ChangeRun Run(CChangePasswordDlg &dialog, const Typed &typed, const char *shot = nullptr)
    {
        ChangeRun run = {};
        // The box records outlast a run; without this, boxes of an earlier case would count for
        // this one.
        wb::ClearBoxes();
        wb::SetDialogHandler([&](HWND d) {
            // On show now (the modal loop shows it later): ending it hides it.
            ShowWindow(d, SW_SHOWNA);
            if (!IsWindowEnabled(GetDlgItem(d, IDC_OLD_PASSWORD)))
                run.focusId = -1;
            Type(d, IDC_OLD_PASSWORD, typed.old);
            Type(d, IDC_PASSWORD, typed.fresh);
            Type(d, IDC_NEW_PASSWORD_AGAIN, typed.again);
            if (shot) {
                EXPECT_TRUE(ShotDialog(d, shot));
            }
            // Taken just before OK, so that only sounds made by this press are counted.
            const size_t before = wb::Sounds().size();
            // Sent, not posted: the press has been handled in full, message boxes included, before
            // the next line looks.
            SendMessageW(d, WM_COMMAND, IDOK, 0);
            // EndDialog hides the window at once but leaves its destruction to the modal loop, so
            // IsWindow alone would still be true for a dialog that has closed.
            run.stayed = IsWindow(d) && IsWindowVisible(d);
            if (!run.stayed)
                return 0;
            run.beeps = wb::Sounds().size() - before;
            run.focus = GetFocus();
            if (run.focusId != -1)
                run.focusId = GetDlgCtrlID(run.focus);
            SendMessageW(GetDlgItem(d, IDC_PASSWORD), EM_GETSEL, (WPARAM)&run.selStart, (LPARAM)&run.selEnd);
            // A dialog that stayed has to be ended here, or DoModal would never return.
            return IDCANCEL;
        });
        int result = (int)dialog.DoModal(host.hwnd());
        EXPECT_EQ(run.stayed ? IDCANCEL : IDOK, result);
        for (const wb::BoxRecord &b : wb::Boxes())
            if (b.messageBox)
                run.boxes.push_back(b.text);
        return run;
    }

    // Members are built in this order and destroyed in reverse: the hive is there before the world
    // and the owner window, and goes after them.
    wb::UserHive hive{L"TqPasswordChange"};
    HolderWorld world;
    wb::Host host{200, 150, L"owner"};
};

TEST_F(PasswordChange, EmptyOrDifferingFieldsKeepTheDialogOpen)
{
    const struct {
        const char *what;
        Typed typed;
        int focusId;
        bool differs;
    } cases[] = {
        {"no old password", {L"", L"new", L"new"}, IDC_OLD_PASSWORD, false},
        {"no new password", {L"old", L"", L"new"}, IDC_PASSWORD, false},
        {"not repeated", {L"old", L"new", L""}, IDC_NEW_PASSWORD_AGAIN, false},
        {"repeated in other letters", {L"old", L"Secret", L"secret"}, IDC_PASSWORD, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CChangePasswordDlg dialog;
        dialog.SetTarget(world.user);
        ChangeRun run = Run(dialog, c.typed);
        EXPECT_TRUE(run.stayed);
        EXPECT_EQ(c.focusId, run.focusId);
        if (c.differs) {
            EXPECT_EQ(std::vector<std::wstring>{Str(LoadResString(IDS_PASSWORDS_DIFFER))}, run.boxes);
            EXPECT_EQ(0u, run.selStart);
            // "Secret" has six letters, so 0 to 6 is the whole text, ready to be typed over.
            EXPECT_EQ(6u, run.selEnd) << "the new password selected";
        } else {
            // An empty field gives one beep and the focus, without a message box.
            EXPECT_EQ(1u, run.beeps);
            EXPECT_TRUE(run.boxes.empty());
        }
    }
    // Counted over all four cases: the dialog refuses such input before the provider hears of it.
    EXPECT_EQ(0u, world.script.CountCalls(kUserTag, "ChangePassword"));
}

TEST_F(PasswordChange, TheProviderChangesItAndTheNewPasswordIsHandedOn)
{
    const struct {
        const char *what;
        HRESULT answer;
        int sso;
        bool changed;
        size_t cached, ssoPasswords;
    } cases[] = {
        {"refused by the provider: its message, the dialog stays", E_FAIL, 0, false, 0, 0},
        {"changed", S_OK, 0, true, 1, 0},
        {"changed while single sign-on is used", S_OK, 1, true, 1, 1},
    };
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        world.script.Always(kUserTag, "ChangePassword", FakeReply(c.answer));
        // Set for each case, but only the E_FAIL answer turns it into a message box.
        world.script.SetLastError(TQErrPasswordInvalid);
        // Drops the previous case's calls, so that calls[0] and the counts below belong to this
        // one.
        world.script.ClearCalls();
        g_prefsStore.SetUseVALTSSO(c.sso);
        CChangePasswordDlg dialog;
        dialog.SetTarget(world.user);
        ChangeRun run = Run(dialog, {L"old-pw", L"new-pw", L"new-pw"}, first ? "change-password" : nullptr);
        first = false;
        EXPECT_EQ(!c.changed, run.stayed);
        EXPECT_EQ(c.changed ? 0u : 1u, run.boxes.size()) << "the provider's error";
        std::vector<FakeCallRecord> calls = world.script.Calls(kUserTag);
        ASSERT_FALSE(calls.empty());
        // The change has to be the first call on the user; anything else asked of the user comes
        // after it.
        const FakeCallRecord &change = calls[0];
        EXPECT_EQ("ChangePassword", change.member);
        EXPECT_EQ(L"old-pw", change.args.at(0).text);
        EXPECT_EQ(L"new-pw", change.args.at(1).text);
        EXPECT_EQ(c.cached, world.script.CountCalls(kProviderTag, "SetCachedPassword"));
        EXPECT_EQ(c.ssoPasswords, world.script.CountCalls(kProviderTag, "SetSSOPassword"));
        // A refused password is not handed on: the getter stays empty although the field was
        // filled.
        EXPECT_EQ(c.changed ? L"new-pw" : L"", Str(dialog.GetNewPassword()));
    }
    // The preference store is global; left at 1, it would switch single sign-on on for later
    // tests.
    g_prefsStore.SetUseVALTSSO(0);
}

TEST_F(PasswordChange, AChatRoomWithoutAPasswordTakesOnlyTheNewOne)
{
    CChangePasswordDlg dialog;
    dialog.SetTarget(world.user);
    dialog.SetChatRoomMode(true);
    dialog.EnableOldPassword(false);
    // The empty old password passes here, while in the ordinary mode it keeps the dialog open.
    ChangeRun run = Run(dialog, {L"", L"room-pw", L"room-pw"});
    EXPECT_FALSE(run.stayed);
    EXPECT_EQ(-1, run.focusId) << "the old password's field is disabled";
    EXPECT_EQ(L"room-pw", Str(dialog.GetNewPassword()));
    EXPECT_EQ(L"", Str(dialog.GetOldPassword()));
    EXPECT_EQ(0u, world.script.CountCalls(kUserTag, "ChangePassword")) << "the room's opener changes it";
}

// The provider holder's web-meeting invitation asks for the service's
// credentials while the service refuses them (error 60).
TEST(WebMeetingSignIn, AskedForWhileTheServiceRefusesAndRetriedWithWhatWasTyped)
{
    HolderWorld world;
    CComPtr<ITQWebConferencing> meeting = world.script.Make<ITQWebConferencing>(L"meeting");
    world.script.Always(kProviderTag, "InitializeWebConferencing", FakeReply().Out(0, ObjectValue(meeting)));
    ASSERT_EQ(S_OK, world.holder->InitWebConferencing(L"https://meet.example.org"));
    // The two Once replies are used up before the Always below, so a third login would succeed and
    // change the result.
    world.script.Once(kProviderTag, "WebConferencingLogin", FakeReply(E_FAIL).Error(WebConferencingErrAuthFailed));
    world.script.Once(kProviderTag, "WebConferencingLogin", FakeReply(E_FAIL).Error(WebConferencingErrAuthFailed));
    world.script.Always(kProviderTag, "WebConferencingLogin", FakeReply(S_OK).Error(TQErrNone));
    g_webMeetingCredentialsPrompt = AskWebMeetingCredentials;
    // The dialog font's face is one this system has.
    const std::wstring installed = wb::InstalledFace();
    ASSERT_FALSE(installed.empty());
    UseTexts({{IDS_DIALOG_FONT, installed}});
    int asked = 0;
    std::wstring face;
    wb::SetDialogHandler([&](HWND d) {
        // The first prompt is filled in and accepted, any later one cancelled.
        if (asked++ == 0) {
            // The client's dialog font, not the template's.
            LOGFONTW font = {};
            // GetObjectW gives 0 for a null font handle; `face` then stays empty and the
            // comparison below fails.
            if (GetObjectW((HFONT)SendDlgItemMessageW(d, IDC_USERID, WM_GETFONT, 0, 0), sizeof font, &font))
                face = font.lfFaceName;
            Type(d, IDC_USERID, L"ann");
            Type(d, IDC_PASSWORD, L"meet-pw");
            EXPECT_TRUE(ShotDialog(d, "web-meeting-sign-in"));
            return IDOK;
        }
        return IDCANCEL;
    });
    _bstr_t url;
    ITQNotification *notification = nullptr;
    // Login refused, prompt answered, login refused again, prompt cancelled: the call ends with 1
    // and no notification.
    EXPECT_EQ(1, world.holder->CreateMeetingInvitation(url, &notification)) << "the second refusal: cancelled";
    EXPECT_EQ(nullptr, notification);
    EXPECT_EQ(2, asked);
    UseTexts();
    EXPECT_EQ(installed, face);
    std::vector<std::pair<std::wstring, std::wstring>> logins;
    for (const FakeCallRecord &c : world.script.Calls(kProviderTag))
        if (c.member == "WebConferencingLogin")
            logins.push_back({c.args.at(0).text, c.args.at(1).text});
    // The holder first tries empty credentials without asking, then the typed ones; the cancelled
    // second prompt leads to no third login.
    EXPECT_EQ((std::vector<std::pair<std::wstring, std::wstring>>{{L"", L""}, {L"ann", L"meet-pw"}}), logins);
    g_webMeetingCredentialsPrompt = nullptr;
    wb::SetDialogHandler(nullptr);
}

} // namespace
