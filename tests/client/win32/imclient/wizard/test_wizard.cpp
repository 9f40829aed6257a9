// The participant wizard on the real stack: Alice in the main window of
// this process, her partners on providers of their own, the users of
// wizard/wizard-users.json (Bob, Carol, Dave, Erin and Olga in Alice's Team
// folder; Zed only in the directory) and the room of wizard/wizard-rooms.json.
// Each test drives the sheet from the dialog handler as a person would.
#include "convwnd/convlive.h"

#include <prsht.h>

#include <fstream>

#include "broadcast/bcastwindows.h"
#include "core/tqrestext.h"
#include "directory/searchwizard.h"
#include "mainwnd/maincommands.h"
#include "support/dialogshot.h"
#include "wbclient.h"
#include "wizard/partwizard.h"
#include "util/postpayload.h"

namespace {

using convlive::ConvLive;

std::wstring Caption(HWND window)
{
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

// The sheet's pages by their place in it.
HWND CurrentPage(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }

// Counts the dropped-contact messages (1098) taken from this thread's queue
// for one window while it lives.
class DropWatch {
public:
    explicit DropWatch(HWND window)
    {
        s_window = window;
        s_count = 0;
        m_hook = SetWindowsHookExW(WH_GETMESSAGE, &DropWatch::Seen, nullptr, GetCurrentThreadId());
    }
    ~DropWatch() { UnhookWindowsHookEx(m_hook); }
    int Count() const { return s_count; }

private:
    static LRESULT CALLBACK Seen(int code, WPARAM wp, LPARAM lp)
    {
        const MSG *msg = reinterpret_cast<const MSG *>(lp);
        if (code == HC_ACTION && wp == PM_REMOVE && msg->hwnd == s_window &&
            msg->message == WM_CONV_INVITE_CONTACT)
            s_count++;
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    static HWND s_window;
    static int s_count;
    HHOOK m_hook;
};
HWND DropWatch::s_window;
int DropWatch::s_count;

class WizardLive : public ConvLive {
protected:
    void SetUp() override
    {
        ConvLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        convlive::InstallBenchSeamsWithSystemClock();
        wb::AnswerBoxes(IDOK);
        wb::ClearBoxes();
        sheets.clear();
        wb::SetDialogHandler([this](HWND dialog) {
            if (const int talk = TalkToOfflineContact(dialog))
                return talk;
            if (!GetDlgItem(dialog, 0x3025)) // not a wizard: the sign-in's questions
                return IDYES;
            sheets.push_back({Caption(dialog), Caption(CurrentPage(dialog)),
                              TabCtrl_GetItemCount(PropSheet_GetTabControl(dialog))});
            wb::Pump();
            return onSheet ? onSheet(dialog) : IDCANCEL;
        });
        ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    }
    void TearDown() override
    {
        onSheet = nullptr;
        g_broadcastWindows.DestroyAll();
        ConvLive::TearDown();
        wb::RestoreClientSeams();
        ResetClientSeams();
    }

    // Alice's list shows the Team folder open, the named contacts with the
    // presence they have on the server.
    void ListReady(std::initializer_list<const wchar_t *> online)
    {
        CContactsCtrl &list = *main.GetContactsCtrl();
        main.SetShowOnlyOnline(false);
        ASSERT_TRUE(PumpUntil([&] { return Row(L"Team") && !list.Tree().IsFilling(); }));
        list.ExpandFolder(L"Team");
        ASSERT_TRUE(PumpUntil([&] {
            for (const wchar_t *name : online) {
                ContactTreeItem *row = Row(name);
                if (!row || !row->object || ProvContactGetAvailability(row->object) != TQPrsAvailable)
                    return false;
            }
            return true;
        }));
    }
    // These contacts selected in Alice's list (none: nothing selected).
    void SelectInList(std::initializer_list<const wchar_t *> names)
    {
        CContactsTree &tree = main.GetContactsCtrl()->Tree();
        tree.ClearSelection();
        for (const wchar_t *name : names) {
            ContactTreeItem *row = Row(name);
            ASSERT_TRUE(row) << Str(name);
            row->SetSelected(true);
        }
    }
    // Finish pressed; 0 once the sheet has gone.
    static int Finish(HWND sheet)
    {
        wb::Pump();
        PropSheet_PressButton(sheet, PSBTN_FINISH);
        return wb::PumpUntil([&] { return !IsWindow(sheet); }, 10000) ? 0 : IDCANCEL;
    }
    // A user id typed on the criteria page, then Finish.
    static int TypeUserIdAndFinish(HWND sheet, const wchar_t *id)
    {
        HWND page = CurrentPage(sheet);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_BY_USERID, BN_CLICKED), 0);
        SetDlgItemTextW(page, IDC_USERID, id);
        return Finish(sheet);
    }
    // Sends a command to the main window and waits until the wizard has
    // come and gone.
    void RunFromMain(UINT msg, WPARAM wParam, LPARAM lParam, size_t sheetsBefore)
    {
        PostMessageW(main.m_hWnd, msg, wParam, lParam);
        ASSERT_TRUE(PumpUntil([&] { return sheets.size() > sheetsBefore; })) << "no wizard for " << msg;
        wb::Pump();
    }
    void Command(UINT id) { RunFromMain(WM_COMMAND, MAKEWPARAM(id, 0), 0, sheets.size()); }
    // Something that goes through the server and back, to be sure that
    // what did not happen before it will not happen.
    void RoundTrip(Peer &peer)
    {
        const int before = CountConversationWindows();
        CComPtr<ITQConference> probe = ConferenceWithAlice(peer);
        Say(probe, L"round trip");
        ASSERT_TRUE(PumpUntil([&] {
            PurgeConversationWindows();
            return CountConversationWindows() > before;
        }));
    }

    struct Seen {
        std::wstring sheetCaption, pageCaption;
        int pages;
    };
    std::vector<Seen> sheets;
    std::function<int(HWND)> onSheet;
};

// ---- every caller reaches the wizard --------------------------------------------------

// Each command and private message of the main window that the wizard
// serves brings it up with the first page's title of its mode; Cancel
// opens nothing, sends nothing and launches nothing.
TEST_F(WizardLive, EveryCallerBringsUpTheWizardAndCancelChangesNothing)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    ListReady({L"Bob"});
    SelectInList({L"Bob"});
    size_t bobSeen = bob.window.got.size();
    const std::wstring conversationTitle = L"Start a Conversation";
    struct Case {
        const char *what;
        UINT msg;
        WPARAM wParam;
        std::wstring title;
    } rows[] = {
        {"start conversation", WM_COMMAND, ID_START_CONVERSATION, conversationTitle},
        {"conversation", WM_COMMAND, ID_WIZARD_CONVERSATION, conversationTitle},
        {"send file", WM_COMMAND, ID_SEND_FILE, conversationTitle},
        {"e-mail", WM_COMMAND, ID_SEND_EMAIL, Res(IDS_WIZARD_EMAIL)},
        {"broadcast", WM_COMMAND, ID_BROADCAST, Res(IDS_WIZARD_BROADCAST)},
        {"web meeting", WM_COMMAND, ID_WEB_MEETING, Res(IDS_WIZARD_MEETING)},
        {"controller's wizard", WM_MAIN_WIZARD_MESSAGE, 0, conversationTitle},
        {"controller's broadcast wizard", WM_MAIN_BROADCAST_WIZARD_MESSAGE, 0, Res(IDS_WIZARD_BROADCAST)},
    };
    onSheet = [](HWND) { return IDCANCEL; };
    for (const Case &row : rows) {
        const size_t before = sheets.size();
        RunFromMain(row.msg, row.wParam, 0, before);
        ASSERT_EQ(before + 1, sheets.size()) << row.what;
        EXPECT_EQ(row.title, sheets.back().sheetCaption) << row.what;
        EXPECT_EQ(3, sheets.back().pages) << row.what;
    }
    // A double click on the list without a selection.
    SelectInList({});
    const size_t before = sheets.size();
    RunFromMain(CContactsTree::WM_ROW_DOUBLECLICKED, 0, 0, before);
    EXPECT_EQ(conversationTitle, sheets.back().sheetCaption);

    PurgeConversationWindows();
    EXPECT_EQ(0, CountConversationWindows());
    EXPECT_EQ(0, CBroadcastWindows::Count());
    EXPECT_TRUE(wb::ShellLaunches().empty()) << "no mail program, no meeting";
    EXPECT_TRUE(wb::FileDialogs().empty());
    RoundTrip(bob);
    for (size_t i = bobSeen; i < bob.window.got.size(); i++)
        EXPECT_NE((UINT)WM_PROV_INVITATION, bob.window.got[i].message);
}

// ---- conversation mode --------------------------------------------------------------

// From a two-person conversation's invite command: the main window's
// wizard with Dave preselected from Alice's list; he reaches the window as
// a dropped contact (1098), is invited, joins, and the window holds three
// people. Cancelled, the same run adds nobody.
TEST_F(WizardLive, AThirdUserAddedThroughTheWizardMakesTheConversationMultiParty)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    Peer &dave = SignInPeer(L"dave", L"dave-pw");
    ListReady({L"Bob", L"Dave"});
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(bob, L"Shall we ask Dave?", conference);
    ASSERT_TRUE(window);
    SelectInList({L"Dave"});
    size_t daveSeen = dave.window.got.size();

    // Cancelled: nobody is invited.
    onSheet = [](HWND) { return IDCANCEL; };
    size_t before = sheets.size();
    SendMessageW(window->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_INVITE, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return sheets.size() > before; }));
    Say(conference, L"still two?");
    ASSERT_TRUE(PumpUntil([&] { return Shows(window, L"still two?"); }));
    EXPECT_EQ(2, window->GetActiveParticipantCount());
    for (size_t i = daveSeen; i < dave.window.got.size(); i++)
        EXPECT_NE((UINT)WM_PROV_INVITATION, dave.window.got[i].message);

    // Finished with Dave chosen.
    onSheet = [](HWND sheet) {
        ShotDialog(sheet, "participant-wizard");
        return Finish(sheet);
    };
    before = sheets.size();
    DropWatch drops(window->m_hWnd);
    SendMessageW(window->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_INVITE, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return sheets.size() > before; }));
    const EventWindow::Received *invitation = Next(dave, WM_PROV_INVITATION, daveSeen);
    ASSERT_TRUE(invitation && invitation->record->conference);
    EXPECT_EQ(1, drops.Count());
    ASSERT_EQ(S_OK, ProvConferenceJoin(invitation->record->conference));
    ASSERT_TRUE(PumpUntil([&] { return window->GetActiveParticipantCount() == 3; }));
    EXPECT_EQ(1, CountConversationWindows());
    size_t bobSeen = bob.window.got.size();
    TypeAndEnter(window, L"Welcome, Dave");
    EXPECT_EQ(L"Welcome, Dave", NextText(dave, daveSeen));
    EXPECT_EQ(L"Welcome, Dave", NextText(bob, bobSeen));
}

// Without a window, the chosen contacts make one conversation: the first
// opens it and the others are invited, which makes it a conference that
// each of them joins.
TEST_F(WizardLive, SeveralChosenContactsMakeOneConversation)
{
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    Peer &erin = SignInPeer(L"erin", L"erin-pw");
    ListReady({L"Carol", L"Erin"});
    SelectInList({L"Carol", L"Erin"});
    size_t seen[2] = {carol.window.got.size(), erin.window.got.size()};
    Peer *peers[2] = {&carol, &erin};
    onSheet = Finish;
    Command(ID_WIZARD_CONVERSATION);
    CConversationWnd *window = OnlyWindow();
    ASSERT_TRUE(window);
    for (int i = 0; i < 2; i++) {
        const EventWindow::Received *invitation = Next(*peers[i], WM_PROV_INVITATION, seen[i]);
        ASSERT_TRUE(invitation && invitation->record->conference) << i;
        ASSERT_EQ(S_OK, ProvConferenceJoin(invitation->record->conference)) << i;
    }
    ASSERT_TRUE(PumpUntil([&] { return window->GetActiveParticipantCount() == 3; }));
    EXPECT_EQ(1, CountConversationWindows());
    TypeAndEnter(window, L"Both of you");
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(L"Both of you", NextText(*peers[i], seen[i])) << i;
}

// A typed user id on the directory pages: Zed, who is in nobody's list,
// gets a conversation; an id the server does not know gives message 414
// and nothing opens.
TEST_F(WizardLive, ATypedUserIdIsLookedUpAndAnUnknownOneOpensNothing)
{
    Peer &zed = SignInPeer(L"zed", L"zed-pw");
    ListReady({});
    SelectInList({});
    size_t zedSeen = zed.window.got.size();

    onSheet = [](HWND sheet) { return convlive::FinishWizardWithUserId(sheet, L"nobody-here"); };
    Command(ID_WIZARD_CONVERSATION);
    ASSERT_TRUE(PumpUntil([&] {
        for (const wb::BoxRecord &box : wb::Boxes())
            if (box.messageBox && box.text == Res(IDS_TYPED_USER_UNKNOWN))
                return true;
        return false;
    }));
    PurgeConversationWindows();
    EXPECT_EQ(0, CountConversationWindows());

    onSheet = [](HWND sheet) { return convlive::FinishWizardWithUserId(sheet, L"zed"); };
    Command(ID_WIZARD_CONVERSATION);
    CConversationWnd *window = OnlyWindow();
    ASSERT_TRUE(window);
    TypeAndEnter(window, L"Found you, Zed");
    EXPECT_EQ(L"Found you, Zed", NextText(zed, zedSeen));
}

// ---- broadcast, send-file and e-mail modes ------------------------------------------------

TEST_F(WizardLive, ABroadcastStartedThroughTheWizardReachesItsRecipients)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    ListReady({L"Bob", L"Carol"});
    SelectInList({L"Bob", L"Carol"});
    size_t seen[2] = {bob.window.got.size(), carol.window.got.size()};
    onSheet = Finish;
    Command(ID_BROADCAST);
    ASSERT_TRUE(PumpUntil([] { return CBroadcastWindows::Count() == 1; }));
    CConversationWnd *window = CBroadcastWindows::At(0);
    ASSERT_TRUE(window && window->IsBroadcastKind());
    ASSERT_TRUE(PumpUntil([&] { return window->GetActiveParticipantCount() == 3; }));
    EXPECT_EQ(0, CountConversationWindows());
    TypeAndEnter(window, L"news for the team");
    Peer *peers[2] = {&bob, &carol};
    for (int i = 0; i < 2; i++) {
        const EventWindow::Received *r = Next(*peers[i], WM_PROV_BROADCAST, seen[i]);
        ASSERT_TRUE(r && r->record->message) << i;
        EXPECT_EQ(L"news for the team", Trimmed(ProvInstantMessageGetText(r->record->message, TQFmtPlain))) << i;
    }
}

// The send-file command: the conversation opened through the wizard asks
// for a file at once, and the file is offered to the partner whole.
TEST_F(WizardLive, SendFileModeStartsATransfer)
{
    Peer &erin = SignInPeer(L"erin", L"erin-pw");
    ListReady({L"Erin"});
    SelectInList({L"Erin"});
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tq-wizard-file.txt";
    {
        std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
        out << "sent through the wizard";
    }
    wb::AnswerFileDialog(path);
    size_t seen = erin.window.got.size();
    onSheet = Finish;
    Command(ID_SEND_FILE);
    const EventWindow::Received *offered = Next(erin, WM_PROV_FILERECEIVED, seen);
    ASSERT_TRUE(offered && offered->record->file);
    EXPECT_EQ(L"tq-wizard-file.txt", Str(ProvFileTransferGetName(offered->record->file)));
    EXPECT_EQ(1, ProvUserDoesHashMatch(erin.user, path.c_str(), ProvFileTransferGetFileHash(offered->record->file)));
    EXPECT_EQ(1u, wb::FileDialogs().size());

    // The next conversation through the wizard asks for no file.
    onSheet = Finish;
    Command(ID_WIZARD_CONVERSATION);
    EXPECT_EQ(1u, wb::FileDialogs().size());
}

// E-mail reaches offline contacts too: Olga (never signed in) selected in
// Alice's list is preselected and gets the mail.
TEST_F(WizardLive, EmailModeTakesOfflineContactsAsTheyAre)
{
    ListReady({});
    SelectInList({L"Olga"});
    onSheet = Finish;
    Command(ID_SEND_EMAIL);
    ASSERT_TRUE(PumpUntil([] { return !wb::ShellLaunches().empty(); }));
    EXPECT_EQ(L"mailto:olga@example.org", wb::ShellLaunches().back().file);

    // In the other modes an offline selection is not preselected: Finish
    // stays disabled and nothing happens.
    wb::ClearBoxes();
    onSheet = [](HWND sheet) {
        wb::Pump();
        const bool enabled = IsWindowEnabled(GetDlgItem(sheet, 0x3025)) != FALSE;
        return enabled ? Finish(sheet) : IDCANCEL;
    };
    Command(ID_WIZARD_CONVERSATION);
    PurgeConversationWindows();
    EXPECT_EQ(0, CountConversationWindows());
}

// ---- chat-room mode --------------------------------------------------------------------

// Started for a chat-room window in any mode, the wizard invites into the
// room: four pages, the room's title and the invitation naming the room;
// Olga (offline) selected beside Bob in Alice's list is not offered, so
// nobody is asked about offline people and Bob is invited.
TEST_F(WizardLive, AChatRoomWindowGetsTheInvitePageAndItsText)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    ListReady({L"Bob"});
    ASSERT_TRUE(main.JoinChatRoom(_bstr_t(L"Den")));
    CConversationWnd *room = OnlyWindow();
    ASSERT_TRUE(room && room->IsChatRoom());
    SelectInList({L"Bob", L"Olga"});
    size_t bobSeen = bob.window.got.size();
    std::wstring invitation;
    int backTo = -1;
    onSheet = [&](HWND sheet) {
        // Next goes past the search pages to the invite page; Back from
        // there returns to the contacts page.
        PropSheet_PressButton(sheet, PSBTN_NEXT);
        wb::Pump();
        PropSheet_PressButton(sheet, PSBTN_BACK);
        wb::Pump();
        backTo = PropSheet_HwndToIndex(sheet, CurrentPage(sheet));
        PropSheet_PressButton(sheet, PSBTN_NEXT);
        wb::Pump();
        HWND page = CurrentPage(sheet);
        EXPECT_EQ(3, PropSheet_HwndToIndex(sheet, page));
        wchar_t text[512] = L"";
        GetDlgItemTextW(page, IDC_INVITATION_TEXT, text, 512);
        invitation = text;
        ShotDialog(sheet, "participant-wizard-room");
        return Finish(sheet);
    };
    wb::ClearBoxes();
    RunFromMain(WM_MAIN_BROADCAST_WIZARD_MESSAGE, 0, (LPARAM)FilePayload(main.m_hWnd, PostedWizardWindow, room, KeepPayload),
                sheets.size());
    EXPECT_EQ(Res(IDS_WIZARD_INVITE_TO_ROOM), sheets.back().sheetCaption);
    EXPECT_EQ(4, sheets.back().pages);
    wchar_t expected[256];
    FormatResText(expected, 256, Res(IDS_ROOM_INVITATION).c_str(), "s", L"Den");
    EXPECT_EQ(expected, invitation);
    EXPECT_EQ(0, backTo);
    const EventWindow::Received *r = Next(bob, WM_PROV_INVITATION, bobSeen);
    ASSERT_TRUE(r && r->record->message);
    // Invitation texts travel in the rich-text field.
    EXPECT_NE(std::wstring::npos, Str(ProvInstantMessageGetText(r->record->message, TQFmtRTF)).find(expected))
        << "the invitation carries the room's text";
    for (const wb::BoxRecord &box : wb::Boxes())
        EXPECT_FALSE(box.messageBox) << Str(box.text.c_str());
}

// ---- the archive search's user search ----------------------------------------------------

TEST_F(WizardLive, TheArchiveSearchTakesATypedUserThroughTheProvider)
{
    ResetWizardSearch();
    onSheet = [](HWND sheet) { return TypeUserIdAndFinish(sheet, L"zed"); };
    ASSERT_TRUE(CollectWizardSelection(0, main.m_hWnd));
    EXPECT_EQ(0, GetWizardSearchMode());
    _bstr_t first, last, id, dn;
    EXPECT_FALSE(GetWizardResultFields(0, first, last, id, dn));
    ASSERT_TRUE(LookupWizardUser(first, last, id, dn));
    EXPECT_EQ(L"zed", Str(id));
    EXPECT_EQ(L"cn=zed,o=quillet", Str(dn));
    EndWizardSearch();

    // Cancelled: false; an unknown id: the provider's error and false.
    onSheet = [](HWND) { return IDCANCEL; };
    EXPECT_FALSE(CollectWizardSelection(0, main.m_hWnd));
    onSheet = [](HWND sheet) { return TypeUserIdAndFinish(sheet, L"nobody-here"); };
    ASSERT_TRUE(CollectWizardSelection(0, main.m_hWnd));
    wb::ClearBoxes();
    EXPECT_FALSE(LookupWizardUser(first, last, id, dn));
    EXPECT_FALSE(wb::Boxes().empty());
    EndWizardSearch();
}

} // namespace
