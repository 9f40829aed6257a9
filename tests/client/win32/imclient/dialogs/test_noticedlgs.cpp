// The small questions: opening a web link (also as the shared controls ask
// it through the running client's host), an offline contact, saving a
// conversation that closes, and the sort notice with its volatile choice.
#include <gtest/gtest.h>

#include "dialogs/contactdlgs.h"
#include "dialogs/noticedlgs.h"
#include "mainwnd/clienthost.h"
#include "settings/prefsstore.h"
#include "support/dialogshot.h"
#include "support/provtest.h"
#include "support/texttest.h"

namespace {

// The text of a control, at most 511 characters; empty when there is none.
std::wstring ItemText(HWND d, int id)
{
    wchar_t text[512] = L"";
    GetDlgItemTextW(d, id, text, 512);
    return text;
}

// Members are built in the order they are declared and destroyed in reverse, so the hive is there
// before the world and the owner window and goes after them.
class Questions : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test's body from running at all.
    void SetUp() override { ASSERT_TRUE(hive.ok); }
    // Handlers refer to locals of the test, so none may stay set once it has ended, even when it
    // stopped early.
    void TearDown() override { wb::SetDialogHandler(nullptr); }
    // Runs the dialog; the handler ticks the box when asked, presses the
    // buttons in turn (each press before the last is one that should not
    // end it) and takes a picture.
    template <class Dialog> INT_PTR Run(Dialog &dialog, bool tick, std::vector<int> presses, const char *shot)
    {
        // `presses` must not be empty, as its last element is the handler's answer and ends the
        // dialog.
        wb::SetDialogHandler([&, presses, tick, shot](HWND d) {
            // Shown first, so that visibility afterwards tells whether a press has closed it.
            ShowWindow(d, SW_SHOWNA);
            if (tick)
                CheckDlgButton(d, IDC_DONT_ASK_AGAIN, BST_CHECKED);
            if (shot) {
                EXPECT_TRUE(ShotDialog(d, shot));
            }
            // All but the last are sent as button messages: for {IDCANCEL, IDYES} only IDCANCEL is
            // sent and stillUp gets one entry.
            for (size_t i = 0; i + 1 < presses.size(); i++) {
                SendMessageW(d, WM_COMMAND, presses[i], 0);
                stillUp.push_back(IsWindowVisible(d) != FALSE);
            }
            return presses.back();
        });
        stillUp.clear();
        return dialog.DoModal(host.hwnd());
    }

    wb::UserHive hive{L"TqQuestions"};
    HolderWorld world{false};
    wb::Host host{200, 150, L"owner"};
    std::vector<bool> stillUp;
};

// A ticked box turns AskAgain to 0, an unticked one leaves 1. Escape arrives as IDCANCEL and must
// not count as an answer.
TEST_F(Questions, OpeningAWebLinkIsAnsweredOnlyWithYesOrNo)
{
    CConnectToInternet asked;
    EXPECT_EQ(IDYES, Run(asked, true, {IDCANCEL, IDYES}, "connect-question"));
    EXPECT_EQ(std::vector<bool>{true}, stillUp) << "Escape leaves it open";
    EXPECT_EQ(0, asked.AskAgain());
    CConnectToInternet again;
    EXPECT_EQ(IDNO, Run(again, false, {IDNO}, nullptr));
    EXPECT_EQ(1, again.AskAgain());

    // As the rich-edit controls ask it through the running client's host.
    ClientControlHost client;
    // Starts as true, so the false below shows that the call passed the tick back.
    bool askAgain = true;
    wb::SetDialogHandler([](HWND d) {
        CheckDlgButton(d, IDC_DONT_ASK_AGAIN, BST_CHECKED);
        return IDNO;
    });
    EXPECT_EQ(IDNO, client.AskConnectToInternet(host.hwnd(), &askAgain));
    EXPECT_FALSE(askAgain);
}

// Only TQPrsOffline offers the conversation. An invalid or unknown state leaves e-mail as the one
// choice, already selected.
TEST_F(Questions, AnOfflineContactMayOnlyBeTalkedToWhenItIsKnownToBeOffline)
{
    const struct {
        TQPresenceState availability;
        bool talk; // the conversation option offered
    } cases[] = {{TQPrsInvalid, false}, {TQPrsOffline, true}, {TQPrsUnknown, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.availability);
        COfflineEmailDlg dialog(L"Dave", c.availability);
        bool enabled = false, emailChosen = false;
        std::wstring question, caption;
        // Reads the controls as the dialog set them up and presses OK without touching the
        // options, so GetChoice gives the preselected one.
        wb::SetDialogHandler([&](HWND d) {
            enabled = IsWindowEnabled(GetDlgItem(d, IDC_OFFLINE_CONVERSATION)) != FALSE;
            emailChosen = IsDlgButtonChecked(d, IDC_OFFLINE_EMAIL) == BST_CHECKED;
            question = ItemText(d, IDC_OFFLINE_QUESTION);
            wchar_t text[256] = L"";
            GetWindowTextW(d, text, 256);
            caption = text;
            if (c.availability == TQPrsOffline) {
                EXPECT_TRUE(ShotDialog(d, "offline-question"));
            }
            CheckDlgButton(d, IDC_DONT_ASK_AGAIN, BST_CHECKED);
            return IDOK;
        });
        EXPECT_EQ(IDOK, dialog.DoModal(host.hwnd()));
        EXPECT_EQ(c.talk, enabled);
        EXPECT_EQ(!c.talk, emailChosen) << "the setting's default is the conversation, where there may be one";
        EXPECT_EQ(c.talk ? COfflineEmailDlg::kConversation : COfflineEmailDlg::kEmail, dialog.GetChoice());
        EXPECT_EQ(0, dialog.AskAgain());
        // Position 0 means that the question begins with the contact's name.
        EXPECT_EQ(0u, question.find(L"Dave ")) << question;
        EXPECT_EQ(Str(LoadAppTitle()), caption);
    }
    // Cancel gives kNone, although the conversation was preselected.
    COfflineEmailDlg cancelled(L"Dave", TQPrsOffline);
    wb::SetDialogHandler([](HWND) { return IDCANCEL; });
    EXPECT_EQ(IDCANCEL, cancelled.DoModal(host.hwnd()));
    EXPECT_EQ(COfflineEmailDlg::kNone, cancelled.GetChoice());
}

// Cancel drops the tick along with the question, so AskAgain stays 1; with Yes the same tick
// counts.
TEST_F(Questions, SavingAClosingConversation)
{
    CSaveLogQuery cancelled;
    EXPECT_EQ(IDCANCEL, Run(cancelled, true, {IDCANCEL}, "save-question"));
    EXPECT_EQ(1, cancelled.AskAgain()) << "cancelled: nothing to store";
    CSaveLogQuery yes;
    EXPECT_EQ(IDYES, Run(yes, true, {IDYES}, nullptr));
    EXPECT_EQ(0, yes.AskAgain());
    CSaveLogQuery no;
    EXPECT_EQ(IDNO, Run(no, false, {IDNO}, nullptr));
    EXPECT_EQ(1, no.AskAgain());
}

// Follows the stored value through Cancel and OK, both times with the box ticked: only OK may turn
// it from 1 to 0.
TEST_F(Questions, TheSortNoticeStaysAwayUntilTheNextWindowsLogon)
{
    EXPECT_EQ(1, g_prefsStore.GetSortArrangeKey());
    std::wstring text, caption;
    wb::SetDialogHandler([&](HWND d) {
        text = ItemText(d, IDC_PROMPT);
        wchar_t t[256] = L"";
        GetWindowTextW(d, t, 256);
        caption = t;
        EXPECT_TRUE(ShotDialog(d, "sort-notice"));
        CheckDlgButton(d, IDC_DONT_ASK_AGAIN, BST_CHECKED);
        return IDCANCEL;
    });
    CSortArrange cancelled;
    // Cancel comes back as 0 here, not as IDCANCEL as from the other questions.
    EXPECT_EQ(0, cancelled.DoModal(IDS_SORT_ARRANGE_PROMPT));
    EXPECT_EQ(Str(LoadResString(IDS_SORT_ARRANGE_PROMPT)), text);
    EXPECT_EQ(Str(LoadAppTitle()), caption);
    EXPECT_EQ(1, g_prefsStore.GetSortArrangeKey()) << "Cancel changes nothing";

    wb::SetDialogHandler([](HWND d) {
        CheckDlgButton(d, IDC_DONT_ASK_AGAIN, BST_CHECKED);
        return IDOK;
    });
    CSortArrange ticked;
    EXPECT_EQ(IDOK, ticked.DoModal(IDS_SORT_ARRANGE_PROMPT));
    EXPECT_EQ(0, g_prefsStore.GetSortArrangeKey());
    // The store is global and outlasts this test, so the value is put back; reading it again shows
    // that the notice can be turned on once more.
    g_prefsStore.SetSortArrangeKey(1);
    EXPECT_EQ(1, g_prefsStore.GetSortArrangeKey());
}

} // namespace
