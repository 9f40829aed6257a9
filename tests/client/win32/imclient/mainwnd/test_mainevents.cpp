// Provider events in the main window on the real stack: a second user's
// presence reaching every contact list, its tooltip and the pop-up; a
// received message announced; every record freed when no window shows its
// event; the settings-changed flags; the error box; and the file-progress
// texts.
#include "mainlive.h"
#include "core/clientwindows.h"
#include "core/eventwindows.h"

#include "broadcast/bcastwindows.h"
#include "broadcast/bcastwnd.h"
#include "contacts/contactsctrl.h"
#include "convwnd/convwnd.h"
#include "contacts/contacttip.h"
#include "core/clientwindows.h"
#include "mainwnd/fileprogress.h"
#include "controls/notification.h"
#include "settings/prefsstore.h"
#include "mainwnd/presencealert.h"
#include "core/tqclres.h"
#include "support/texttest.h"

namespace {

int BottomEdge()
{
    return 3;
}

class MainEvents : public MainLive {
protected:
    void SetUp() override
    {
        MainLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        wb::ClearBoxes();
        // There is no taskbar under the test's X server: the pop-up sits
        // as it would above a bottom taskbar.
        g_notifyTaskbarEdge = BottomEdge;
        // The pop-up of the process, as the main window's creation makes it.
        if (!g_notification) {
            ownPopup = new CNotification;
            ASSERT_TRUE(ownPopup->Create());
            g_notification = ownPopup;
        }
        g_notification->Hide();
    }
    void TearDown() override
    {
        if (ownPopup) {
            g_notification = nullptr;
            ownPopup->Destroy();
            delete ownPopup;
        }
        g_notifyTaskbarEdge = nullptr;
        MainLive::TearDown();
    }

    bool PopupShown() { return g_notification && IsWindowVisible(g_notification->m_hWnd); }
    // Hands the record to the main window's handler as the sink's message.
    void Deliver(UINT message, ProviderEventRecord *record)
    {
        SendMessageW(main.m_hWnd, message, 0, FileProviderEventRecord(main.m_hWnd, ProviderEventRecordPtr(record)));
    }

    CNotification *ownPopup = nullptr;
};

ContactTreeItem *RowOf(CContactsCtrl &list, const wchar_t *name)
{
    for (ContactTreeItem *row : list.Tree().Rows())
        if (Str(row->name) == name)
            return row;
    return nullptr;
}

TEST_F(MainEvents, ASecondUsersPresenceReachesEveryListTheTooltipAndThePopup)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    // The main window's list and a list another window would hold; each
    // registers its tree. The main list announces changes from five seconds
    // after its load.
    ASSERT_TRUE(main.GetContactsCtrl());
    CContactsCtrl &mainList = *main.GetContactsCtrl();
    wb::Host host(240, 360, L"Lists");
    CContactsCtrl otherList;
    ASSERT_TRUE(otherList.Create(host.hwnd(), RECT{0, 0, 240, 360}, false));
    otherList.LoadContactList();
    for (CContactsCtrl *list : {&mainList, &otherList}) {
        ASSERT_TRUE(PumpUntil([&] { return !list->Tree().IsFilling(); }));
        list->ExpandFolder(L"Team");
        ASSERT_TRUE(RowOf(*list, L"Bob"));
        EXPECT_EQ(TQPrsOffline, RowOf(*list, L"Bob")->GetPresence());
    }
    ASSERT_TRUE(PumpUntil([&] { return mainList.Tree().IsAnnouncing(); }, 10000));
    // A row's presence as it is drawn (read from the provider when the row
    // has not asked yet).
    auto bothAre = [&](TQPresenceState state) {
        return RowOf(mainList, L"Bob") && RowOf(mainList, L"Bob")->GetPresence() == state && RowOf(otherList, L"Bob") &&
               RowOf(otherList, L"Bob")->GetPresence() == state;
    };

    // Bob signs in (announced: the main list knew him offline) and changes
    // his presence and text: the window's own sink and handler bring both
    // lists along, tooltip included.
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_TRUE(PumpUntil([&] { return bothAre(TQPrsAvailable) && PopupShown(); }));
    g_notification->Hide();
    ASSERT_EQ(S_OK, ProvUserSetAvailability(bob.user, TQPrsBusy, L"In a meeting", L""));
    ASSERT_TRUE(PumpUntil([&] { return bothAre(TQPrsBusy); }));
    for (CContactsCtrl *list : {&mainList, &otherList}) {
        EXPECT_EQ(L"In a meeting", Str(RowOf(*list, L"Bob")->statusText));
        EXPECT_EQ(L"Bob - In a meeting", Str(CContactTip::TextForRow(RowOf(*list, L"Bob"))));
    }
    EXPECT_FALSE(PopupShown()); // Available to Busy is announced by nothing

    // He signs out: the offline notice; then in again: the online notice
    // with his name.
    bob.SignOut();
    ASSERT_TRUE(PumpUntil([&] { return bothAre(TQPrsOffline) && PopupShown(); }));
    EXPECT_NE(std::wstring::npos, g_notification->GetTitle().find(L"Bob"));
    EXPECT_EQ(Str(LoadResString(IDS_NOTIFY_OFFLINE)), g_notification->GetText());
    g_notification->Hide();

    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_TRUE(PumpUntil([&] { return bothAre(TQPrsAvailable) && PopupShown(); }));
    EXPECT_NE(std::wstring::npos, g_notification->GetTitle().find(L"Bob"));
    EXPECT_EQ(Str(LoadResString(IDS_NOTIFY_ONLINE)), g_notification->GetText());
    wb::SaveWindowPng(g_notification->m_hWnd, wb::ScreenshotDir() + "/popup-contact-online.png");

    // With the online notice turned off, the next sign-in shows nothing.
    g_notification->Hide();
    ASSERT_EQ(S_OK, g_prefsStore.SetShowPresenceOpen(0));
    bob.SignOut();
    ASSERT_TRUE(PumpUntil([&] { return bothAre(TQPrsOffline) && PopupShown(); }));
    g_notification->Hide();
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_TRUE(PumpUntil([&] { return bothAre(TQPrsAvailable); }));
    wb::Pump();
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(S_OK, g_prefsStore.SetShowPresenceOpen(1));
}

// A recipient's presence reaches the broadcast window being written to
// him as it reaches the conversation windows.
TEST_F(MainEvents, ABroadcastWindowFollowsItsRecipientsPresence)
{
    ASSERT_EQ(S_OK, SignIn(L"bea", L"bea-pw"));
    CComPtr<ITQContact> bob;
    ASSERT_EQ(S_OK, ProvUserLookupUser(main.GetUser(), L"bob", &bob));
    CConversationWnd *window = main.OpenConversation(bob);
    ASSERT_TRUE(window);
    ASSERT_EQ(1, CBroadcastWindows::Count());
    const wchar_t *dn = L"cn=bob,o=quillet";
    Peer peer;
    ASSERT_EQ(S_OK, peer.SignIn(L"bob", L"bob-pw", tls));
    EXPECT_TRUE(PumpUntil([&] { return window->ParticipantPane().GetPresence(dn) == TQPrsAvailable; }));
    ASSERT_EQ(S_OK, ProvUserSetAvailability(peer.user, TQPrsBusy, L"", L""));
    EXPECT_TRUE(PumpUntil([&] { return window->ParticipantPane().GetPresence(dn) == TQPrsBusy; }));
    g_broadcastWindows.DestroyAll();
}

TEST_F(MainEvents, AFirstMessageIsAnnouncedWhileTheSettingAllowsIt)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    // Erin writes: the server keeps her conversations with Alice (and her
    // row then reads Unknown while she is offline), so the other cases use
    // other contacts.
    Peer erin;
    ASSERT_EQ(S_OK, erin.SignIn(L"erin", L"erin-pw", tls));
    auto send = [&](const wchar_t *text) {
        CComPtr<ITQConference> conference;
        ASSERT_EQ(S_OK, ProvUserCreateConference(erin.user, &conference));
        ASSERT_EQ(S_OK, ProvConferenceAddParticipant(conference, L"alice"));
        CComPtr<ITQSendInstantMessage> message;
        ASSERT_EQ(S_OK, ProvConferenceCreateMessage(conference, &message));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(message, TQFmtPlain, text));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSend(message));
    };

    send(L"hello alice");
    ASSERT_TRUE(PumpUntil([&] { return PopupShown(); }));
    EXPECT_EQ(0u, g_notification->GetTitle().find(Str(LoadResString(IDS_FROM_LABEL))));
    EXPECT_NE(std::wstring::npos, g_notification->GetTitle().find(L"Erin"));
    EXPECT_EQ(L"hello alice", g_notification->GetText().substr(0, 11));
    // The conversation window opened for the message: a click in the body
    // brings it forward and the notice goes.
    ASSERT_TRUE(PumpUntil([&] { return FindTwoPersonWindowWith(L"cn=erin,o=quillet") != nullptr; }));
    SendMessageW(g_notification->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 60));
    EXPECT_FALSE(PopupShown());
    g_notification->Hide();

    // "ShowFirstMessageIn" off: the next first message shows no pop-up.
    // Erin's presence change after it travels the same connection, so once
    // the list shows it the message has been handled.
    ASSERT_EQ(S_OK, g_prefsStore.SetShowFirstMessageIn(0));
    ASSERT_TRUE(main.GetContactsCtrl());
    CContactsCtrl &list = *main.GetContactsCtrl();
    ASSERT_TRUE(PumpUntil([&] { return !list.Tree().IsFilling(); }));
    send(L"second");
    ASSERT_EQ(S_OK, ProvUserSetAvailability(erin.user, TQPrsAway, L"", L""));
    ASSERT_TRUE(PumpUntil([&] { return RowOf(list, L"Erin") && RowOf(list, L"Erin")->GetPresence() == TQPrsAway; }));
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(S_OK, g_prefsStore.SetShowFirstMessageIn(1));
}

// Every handler frees its record, also when no window shows the event: the
// objects it held are back to the test's own references.
TEST_F(MainEvents, EveryHandlerFreesItsRecordWhenNoWindowIsFound)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    // Invitations stay unanswered.
    wb::SetDialogHandler([](HWND d) { return ::GetDlgItem(d, IDC_INVITATION_BANNER) ? 0 : IDYES; });
    FakeScript script;
    CComPtr<ITQConference> conference = script.Make<ITQConference>(L"conf");
    CComPtr<ITQContact> contact = script.Make<ITQContact>(L"contact");
    CComPtr<ITQReceiveInstantMessage> message = script.Make<ITQReceiveInstantMessage>(L"msg");
    CComPtr<ITQFileTransfer> file = script.Make<ITQFileTransfer>(L"file");
    CComPtr<ITQChat> chat = script.Make<ITQChat>(L"chat");
    CComPtr<ITQAttribute> attribute = script.Make<ITQAttribute>(L"attr");
    CComPtr<ITQNotification> notification = script.Make<ITQNotification>(L"note");
    script.Always(L"conf", "IsChat", FakeReply().Out(0, 1L));
    script.Always(L"conf", "GetChat", FakeReply().Out(0, ObjectValue(chat)));
    script.Always(L"file", "GetName", FakeReply().Out(0, L"C:\\in\\report.txt"));
    const UINT messages[] = {
        WM_PROV_AUTOREPLY,     WM_PROV_MESSAGE,          WM_PROV_PRESENCE,          WM_PROV_CONTACTS,
        WM_PROV_STARTEDTYPING, WM_PROV_STOPPEDTYPING,    WM_PROV_FILERECEIVED,      WM_PROV_PARTICIPANTLEFT,
        WM_PROV_PARTICIPANTJOINED, WM_PROV_INVITATION,   WM_PROV_INVITATIONNOTIFY,  WM_PROV_INVITATIONREJECTED,
        WM_PROV_UNDELIVERABLE, WM_PROV_CONFERENCECLOSED, WM_PROV_BROADCAST,         WM_PROV_SYSBROADCAST,
        WM_PROV_TOPIC,         WM_PROV_RIGHTS,           WM_PROV_CONFERENCEUPDATE,  WM_PROV_REMOVAL,
        WM_PROV_CHATNAME,      WM_PROV_CHATOWNER,        WM_PROV_NOTIFICATION,      WM_PROV_SETTINGSCHANGED,
        WM_PROV_FILEPROGRESS,
    };
    const std::vector<IUnknown *> objects = {conference, contact, message, file, chat, attribute, notification};
    std::vector<ULONG> before; // the script's replies hold references too
    for (IUnknown *object : objects)
        before.push_back(Refs(object));
    for (UINT msg : messages) {
        for (long kind : {1L, 2L}) {
            ProviderEventRecord *record = NewProviderEventRecord();
            record->conference = conference;
            record->contact = contact;
            record->message = message;
            record->file = file;
            record->chat = chat;
            record->attribute = attribute;
            record->notification = notification;
            record->oldName = L"old room";
            record->kind = kind;
            record->flags = 3;
            Deliver(msg, record);
            // A notice of the pop-up keeps its conference until it is hidden,
            // a conversation window opened for an event its objects until it
            // goes, the broadcast window its broadcasts until it is closed.
            g_notification->Hide();
            g_imWindows.DestroyAll();
            CloseBroadcastWindow(0);
            // An invitation's dialog holds its conference or notification
            // until it goes (it waits for the person's answer).
            g_invWindows.DestroyAll();
            for (size_t i = 0; i < objects.size(); ++i)
                EXPECT_EQ(before[i], Refs(objects[i])) << "message " << msg << ", kind " << kind << ", object " << i;
        }
    }
    // Nor did any of them show a message (the sign-in's trust question is
    // a dialog).
    for (const wb::BoxRecord &box : wb::Boxes())
        EXPECT_FALSE(box.messageBox) << std::string(box.text.begin(), box.text.end());
}

// Broadcasts and system broadcasts are announced while their own setting
// is on; while nobody is signed in they are lost.
TEST_F(MainEvents, BroadcastsAreAnnouncedAsTheirSettingsAllow)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    FakeScript script;
    CComPtr<ITQReceiveInstantMessage> message = script.Make<ITQReceiveInstantMessage>(L"msg");
    CComPtr<ITQContact> dora = script.Make<ITQContact>(L"dora");
    script.Always(L"dora", "GetDisplayName", FakeReply().Out(0, L"Dora"));
    script.Always(L"msg", "GetSender", FakeReply().Out(0, ObjectValue(dora)));
    script.Always(L"msg", "GetText", FakeReply().Out(1, L"Fire drill at noon"));
    struct Case {
        UINT message;
        int broadcastSetting, systemSetting;
        bool shown;
    } cases[] = {
        {WM_PROV_BROADCAST, 1, 0, true},
        {WM_PROV_BROADCAST, 0, 1, false},
        {WM_PROV_SYSBROADCAST, 0, 1, true},
        {WM_PROV_SYSBROADCAST, 1, 0, false},
    };
    auto deliver = [&](UINT msg) {
        g_notification->Hide();
        ProviderEventRecord *record = NewProviderEventRecord();
        record->message = message;
        Deliver(msg, record);
    };
    for (const Case &c : cases) {
        ASSERT_EQ(S_OK, g_prefsStore.SetShowBroadcastIn(c.broadcastSetting));
        ASSERT_EQ(S_OK, g_prefsStore.SetShowSysBroadcastIn(c.systemSetting));
        deliver(c.message);
        if (c.shown) {
            ASSERT_TRUE(PumpUntil([&] { return PopupShown(); })) << c.message;
            EXPECT_NE(std::wstring::npos, g_notification->GetTitle().find(L"Dora"));
            EXPECT_EQ(L"Fire drill at noon", g_notification->GetText());
        } else {
            wb::Pump();
            EXPECT_FALSE(PopupShown()) << c.message;
        }
    }
    EXPECT_EQ(S_OK, g_prefsStore.SetShowBroadcastIn(1));
    EXPECT_EQ(S_OK, g_prefsStore.SetShowSysBroadcastIn(1));

    // The broadcast window lists them, and repaints them (the senders'
    // pictures) when a contact's presence changes; closed, it lets them go.
    ASSERT_TRUE(HasBroadcastWindow());
    HWND rows = FindBroadcastWindow()->GetList();
    wb::Pump();
    ::ValidateRect(rows, nullptr);
    CComPtr<ITQContact> bob;
    ASSERT_EQ(S_OK, ProvUserLookupUser(main.GetUser(), L"bob", &bob));
    ProviderEventRecord *presence = NewProviderEventRecord();
    presence->contact = bob;
    Deliver(WM_PROV_PRESENCE, presence);
    EXPECT_TRUE(::GetUpdateRect(rows, nullptr, FALSE));
    CloseBroadcastWindow(0);
    ASSERT_TRUE(main.LogOut());
    deliver(WM_PROV_BROADCAST);
    wb::Pump();
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(1u, Refs(message));
}

TEST_F(MainEvents, SettingsChangedSetsTheWindowsChangedFlags)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    struct Case {
        long flags;
        bool privacy, savedStates;
    } cases[] = {
        {2, true, false},
        {8, false, true},
        {3, false, false},  // not one flag: nothing
        {0, false, false},
        {16, false, false},
        {4, false, false},  // client settings read again; the lists' flags stay
    };
    for (const Case &c : cases) {
        main.ClearPrivacyListChanged();
        main.ClearCustomStatusListChanged();
        ProviderEventRecord *record = NewProviderEventRecord();
        record->flags = c.flags;
        Deliver(WM_PROV_SETTINGSCHANGED, record);
        EXPECT_EQ(c.privacy, main.HasPrivacyListChanged()) << c.flags;
        EXPECT_EQ(c.savedStates, main.HasCustomStatusListChanged()) << c.flags;
    }
    // Signed out: the event changes nothing.
    ASSERT_TRUE(main.LogOut());
    main.ClearPrivacyListChanged();
    ProviderEventRecord *record = NewProviderEventRecord();
    record->flags = 2;
    Deliver(WM_PROV_SETTINGSCHANGED, record);
    EXPECT_FALSE(main.HasPrivacyListChanged());
}

TEST_F(MainEvents, AnErrorEventShowsItsCodeInHexadecimal)
{
    ProviderEventRecord *record = NewProviderEventRecord();
    record->error = 0xD10A;
    Deliver(WM_PROV_ERROR, record);
    ASSERT_EQ(1u, BoxCount());
    EXPECT_EQ(L"D10A", wb::Boxes()[0].text);
}

TEST(FileProgress, PercentagesIn64BitsAndWithinBounds)
{
    struct Case {
        long transferred, size;
        int want;
    } cases[] = {
        {0, 0, 0},                         // an empty file: 0, not a division by zero
        {10, 0, 0},
        {0, 100, 0},
        {50, 100, 50},
        {99, 100, 99},                     // truncated, not rounded
        {100, 100, 100},
        {150, 100, 100},                   // more than the size: at most 100
        {30000000, 60000000, 50},          // past 42 MB the product leaves 32 bits
        {45000000, 45000000, 100},
        {2000000000, 2147483647, 93},
        {(long)0xC0000000u, (long)0xFFFFFFF0u, 75}, // sizes past 2 GB arrive negative
        {-1, 100, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, FileProgressPercent(c.transferred, c.size)) << c.transferred << " of " << c.size;
}

TEST(FileProgress, TextsByKind)
{
    auto format = [](UINT id, const wchar_t *name, int percent, bool withPercent) {
        wchar_t out[512];
        if (withPercent)
            FormatResText(out, 512, LoadResString(id), "sd", name, percent);
        else
            FormatResText(out, 512, LoadResString(id), "s", name);
        return std::wstring(out);
    };
    struct Case {
        long kind;
        bool downloading;
        std::wstring want;
    } cases[] = {
        {1, true, format(IDS_FILE_DOWNLOADING, L"a.txt", 42, true)},
        {1, false, format(IDS_FILE_UPLOADING, L"a.txt", 42, true)},
        {2, true, format(IDS_FILE_DOWNLOAD_DONE, L"a.txt", 0, false)},
        {4, false, format(IDS_FILE_UPLOAD_DONE, L"a.txt", 0, false)},
        {8, true, format(IDS_ERR_FILE_DOWNLOAD, L"a.txt", 0, false)},
        {8, false, format(IDS_ERR_FILE_UPLOAD, L"a.txt", 0, false)},
        {0, true, L""},
        {3, true, L""},
        {16, false, L""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, FileProgressText(c.kind, c.downloading, L"a.txt", 42)) << c.kind;
    EXPECT_NE(std::wstring::npos, FileProgressText(1, true, L"a.txt", 42).find(L"42"));
}

TEST(PresenceAlert, WhichChangesAreAnnounced)
{
    struct Case {
        TQPresenceState before, after;
        PresenceAlert want;
    } cases[] = {
        {TQPrsOffline, TQPrsAvailable, PRESENCE_ALERT_ONLINE},
        {TQPrsUnknown, TQPrsAvailable, PRESENCE_ALERT_ONLINE},
        {TQPrsInvalid, TQPrsAvailable, PRESENCE_ALERT_ONLINE},
        {TQPrsOffline, TQPrsBusy, PRESENCE_ALERT_NONE},
        {TQPrsBusy, TQPrsAvailable, PRESENCE_ALERT_NONE},
        {TQPrsAvailable, TQPrsOffline, PRESENCE_ALERT_OFFLINE},
        {TQPrsBusy, TQPrsOffline, PRESENCE_ALERT_OFFLINE},
        {TQPrsAway, TQPrsInvalid, PRESENCE_ALERT_OFFLINE},
        {TQPrsAvailable, TQPrsUnknown, PRESENCE_ALERT_NONE},
        {TQPrsUnknown, TQPrsOffline, PRESENCE_ALERT_NONE},
        {TQPrsAvailable, TQPrsAvailable, PRESENCE_ALERT_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, PresenceAlertFor(c.before, c.after)) << c.before << " to " << c.after;
}

} // namespace
