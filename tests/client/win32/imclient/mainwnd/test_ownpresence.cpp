// The own presence on the real stack: the presence selector's choices,
// message 1100, a saved custom state with its text, the automatic presence
// from the idle detector (on the bench's clock and last-input time) and
// from a locked Windows session, and the saved states' dialogs. A second
// user (Pete, whose list holds Olive) sees each change the server makes.
#include "mainlive.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/availctrl.h"
#include "mainwnd/customedit.h"
#include "mainwnd/customstates.h"
#include "mainwnd/idle.h"
#include "settings/prefsstore.h"
#include "core/tqrestext.h"
#include "support/texttest.h"
#include "wbclient.h"

namespace {

class OwnPresence : public MainLive {
protected:
    void SetUp() override
    {
        wb::InstallClientSeams();
        MainLive::SetUp();
        // The fixture answers the trust question; other dialogs go to the
        // test's handler.
        wb::SetDialogHandler([this](HWND dialog) -> int {
            if (GetDlgItem(dialog, IDC_CERT_DESCRIPTION))
                return IDYES;
            return dialogs ? dialogs(dialog) : IDCANCEL;
        });
    }
    void TearDown() override
    {
        MainLive::TearDown();
        wb::RestoreClientSeams();
    }

    CMainPresence &Presence() { return main; }

    // Signs the user in as the sign-in does and waits for the start
    // presence (Available) to reach the provider.
    void SignInUser(const wchar_t *id, const wchar_t *password)
    {
        ASSERT_EQ(S_OK, SignIn(id, password));
        user = holder->GetUser();
        Presence().OnSignedIn();
        ASSERT_TRUE(PumpUntil([&] { return ProvContactGetAvailability(user) == TQPrsAvailable; }));
        wb::Pump();
    }

    // Pumps until the peer's copy of Olive shows this presence and text.
    bool PeerSees(TQPresenceState state, const wchar_t *text)
    {
        return PumpUntil([&] {
            CComPtr<ITQContact> olive = OliveAtPeer();
            peer.window.got.clear();
            return olive && ProvContactGetAvailability(olive) == state &&
                   (!text || Str(ProvContactGetAvailabilityText(olive)) == text);
        });
    }
    CComPtr<ITQContact> OliveAtPeer()
    {
        for (const EventWindow::Received &r : peer.window.got)
            if (r.message == WM_PROV_PRESENCE && r.record && r.record->contact)
                last = r.record->contact;
        return last;
    }

    // The presence menu's command for a saved state, from the list the menu
    // is built from.
    UINT EntryFor(TQPresenceState state, const wchar_t *title)
    {
        int n = g_prefsStore.GetSavedStatusCount();
        for (int i = 0; i < n; i++) {
            TQPresenceState s;
            _bstr_t t, reply;
            g_prefsStore.GetSavedStatus(i, &s, &t, &reply);
            if (s == state && Str(t) == title)
                return ID_SAVED_STATUS_FIRST + (UINT)i;
        }
        return 0;
    }

    // Opens the presence selector's menu with a click and chooses `command`.
    void ChooseFromSelector(UINT command)
    {
        HWND avail = main.GetAvailCtrl();
        wb::FireTimer(avail, CAvailCtrl::TIMER_MENU_CLOSED); // a click long after the last menu
        wb::SetMenuAnswer(command);
        wb::Click(avail, 20, 10);
        wb::Pump();
    }

    std::function<int(HWND)> dialogs;
    Peer peer;
    CComPtr<ITQContact> last;
    CComPtr<ITQUser> user;
};

TEST_F(OwnPresence, SelectorChoicesAndMessage1100ReachTheServerAndTheTray)
{
    ASSERT_EQ(S_OK, peer.SignIn(L"pete", L"pete-pw", tls));
    SignInUser(L"olive", L"olive-pw");
    ASSERT_TRUE(IsWindowVisible(main.GetAvailCtrl()));

    // The selector's menu: the saved states, then the template's entries.
    const std::wstring busy = Str(LoadResString(IDS_PRESENCE_BUSY));
    UINT entry = EntryFor(TQPrsBusy, busy.c_str());
    ASSERT_NE(0u, entry);
    ChooseFromSelector(entry);
    ASSERT_FALSE(wb::PopupMenus().empty());
    EXPECT_EQ(main.GetAvailCtrl(), wb::PopupMenus().back().owner);
    EXPECT_TRUE(PeerSees(TQPrsBusy, busy.c_str()));
    EXPECT_EQ(TQPrsBusy, ProvContactGetAvailability(user));
    EXPECT_EQ(TrayIcon::FormatTip(TQPrsBusy, busy.c_str()), main.GetTrayIcon().Tip());

    // Message 1100: the state with empty texts.
    main.PostMessage(WM_MAIN_SET_PRESENCE, TQPrsAway, 0);
    EXPECT_TRUE(PeerSees(TQPrsAway, nullptr));
    EXPECT_EQ(TrayIcon::FormatTip(TQPrsAway, L""), main.GetTrayIcon().Tip());

    // Nobody signed in: nothing changes and nothing is sent.
    EXPECT_TRUE(main.LogOut());
    Presence().OnSignedOut();
    EXPECT_FALSE(Presence().SetAvailability(TQPrsBusy, L"x", L"", false));
    EXPECT_FALSE(Presence().GetAvailability(nullptr, nullptr));
}

TEST_F(OwnPresence, CustomStateWithTextReachesTheSecondUser)
{
    ASSERT_EQ(S_OK, peer.SignIn(L"pete", L"pete-pw", tls));
    SignInUser(L"olive", L"olive-pw");

    // Made in the saved states' dialog (command 1795)...
    std::vector<std::wstring> rows;
    dialogs = [&](HWND dialog) -> int {
        if (GetDlgItem(dialog, IDC_STATE_NAME)) {
            HWND presence = GetDlgItem(dialog, IDC_STATE_PRESENCE);
            ComboBox_SetCurSel(presence, 1); // Away, Busy, Available
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_STATE_PRESENCE, CBN_SELCHANGE), (LPARAM)presence);
            SetDlgItemTextW(dialog, IDC_STATE_NAME, L"In a \"meeting\"");
            SetDlgItemTextW(dialog, IDC_STATE_REPLY, L"Back at three");
            return IDOK;
        }
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_ADD, BN_CLICKED), 0);
        HWND list = GetDlgItem(dialog, IDC_LIST);
        for (int i = 0; i < ListView_GetItemCount(list); i++) {
            wchar_t text[64] = L"";
            ListView_GetItemText(list, i, 0, text, 64);
            rows.push_back(text);
        }
        return IDOK;
    };
    main.SendMessage(WM_COMMAND, ID_CUSTOM_STATUS, 0);
    EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), L"In a meeting"));

    // ... and chosen from the selector, with its auto-reply.
    UINT entry = EntryFor(TQPrsBusy, L"In a meeting");
    ASSERT_NE(0u, entry);
    ChooseFromSelector(entry);
    EXPECT_TRUE(PeerSees(TQPrsBusy, L"In a meeting"));
    EXPECT_EQ(L"Back at three", Str(Presence().GetAutoReplyText()));
    EXPECT_EQ(TrayIcon::FormatTip(TQPrsBusy, L"In a meeting"), main.GetTrayIcon().Tip());
}

TEST_F(OwnPresence, IdleDetectionGoesIdleAndBackWithTheText)
{
    ASSERT_EQ(S_OK, peer.SignIn(L"pete", L"pete-pw", tls));
    wb::SetLastInputTick(wb::Tick());
    SignInUser(L"olive", L"olive-pw");
    CIdle *idle = Presence().GetIdleDetector();
    ASSERT_NE(nullptr, idle); // "SetAway" on, "AwayMinutes" 10 by default
    EXPECT_EQ(600000u, idle->GetThreshold());
    ASSERT_TRUE(Presence().SetAvailability(TQPrsAvailable, L"At my desk", L"", false));
    ASSERT_TRUE(PeerSees(TQPrsAvailable, L"At my desk"));

    wb::SetLastInputTick(wb::Tick());
    wb::AdvanceClock(599000);
    wb::Pump();
    EXPECT_FALSE(Presence().IsAutoPresenceActive());
    wb::AdvanceClock(1000);
    EXPECT_TRUE(PumpUntil([&] { return Presence().IsAutoPresenceActive(); }));
    EXPECT_TRUE(Presence().IsIdleReported());
    EXPECT_TRUE(PeerSees(TQPrsIdle, nullptr));

    // Back at the keyboard: Available with the text from before.
    wb::SetLastInputTick(wb::Tick());
    wb::AdvanceClock(1000);
    EXPECT_TRUE(PumpUntil([&] { return !Presence().IsAutoPresenceActive(); }));
    EXPECT_TRUE(PeerSees(TQPrsAvailable, L"At my desk"));
    EXPECT_EQ(TrayIcon::FormatTip(TQPrsAvailable, L"At my desk"), main.GetTrayIcon().Tip());

    // Busy users stay Busy when idle.
    ASSERT_TRUE(Presence().SetAvailability(TQPrsBusy, L"", L"", false));
    wb::AdvanceClock(600000);
    wb::Pump();
    EXPECT_TRUE(Presence().IsIdleReported());
    EXPECT_FALSE(Presence().IsAutoPresenceActive());
    EXPECT_EQ(TQPrsBusy, ProvContactGetAvailability(user));

    // Signing out stops the detector.
    HWND detector = idle->m_hWnd;
    Presence().OnSignedOut();
    EXPECT_EQ(nullptr, Presence().GetIdleDetector());
    EXPECT_FALSE(wb::HasTimer(detector, CIdle::TIMER_CHECK));
}

// The server refuses the return to Available: the window still shows
// Available, with empty texts, the next time it draws the tray icon.
TEST_F(OwnPresence, AFailedReturnFromIdleFallsBackToAvailable)
{
    wb::SetLastInputTick(wb::Tick());
    SignInUser(L"olive", L"olive-pw");
    ASSERT_TRUE(Presence().SetAvailability(TQPrsAvailable, L"At my desk", L"", false));
    wb::AdvanceClock(600000);
    ASSERT_TRUE(PumpUntil([&] { return Presence().IsAutoPresenceActive(); }));
    ASSERT_EQ(TQPrsIdle, ProvContactGetAvailability(user));

    server.Send("set {\"command\":\"setstatus\",\"times\":1,\"result\":53513}");
    wb::ClearBoxes();
    wb::SetLastInputTick(wb::Tick());
    wb::AdvanceClock(1000);
    EXPECT_TRUE(PumpUntil([&] { return !Presence().IsIdleReported(); }));
    wb::Pump();
    server.Send("clear");
    EXPECT_EQ(1u, wb::Boxes().size()); // the provider's error, once
    main.SendMessage(RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_EQ(TrayIcon::FormatTip(TQPrsAvailable, L""), main.GetTrayIcon().Tip());
    EXPECT_EQ(L"", Str(Presence().GetAutoReplyText()));
}

TEST_F(OwnPresence, LockedSessionAndConsoleConnection)
{
    ASSERT_EQ(S_OK, peer.SignIn(L"pete", L"pete-pw", tls));
    SignInUser(L"olive", L"olive-pw");
    ASSERT_TRUE(Presence().SetAvailability(TQPrsAvailable, L"Reading", L"", false));

    struct Step {
        WPARAM code;
        TQPresenceState want;
        const wchar_t *text;
    } steps[] = {
        {7, TQPrsIdle, nullptr},           // locked while Available: Idle
        {2, TQPrsIdle, nullptr},           // console disconnected
        {8, TQPrsIdle, nullptr},           // unlocked without the console: stays
        {1, TQPrsAvailable, L"Reading"},   // console back: restored with the text
    };
    for (const Step &s : steps) {
        main.SendMessage(WM_WTSSESSION_CHANGE, s.code, 0);
        EXPECT_EQ(s.want, ProvContactGetAvailability(user)) << s.code;
        EXPECT_TRUE(PeerSees(s.want, s.text)) << s.code;
    }
    EXPECT_TRUE(g_consoleConnected);

    // Locked while Busy: nothing changes.
    ASSERT_TRUE(Presence().SetAvailability(TQPrsBusy, L"Busy", L"", false));
    main.SendMessage(WM_WTSSESSION_CHANGE, 7, 0);
    main.SendMessage(WM_WTSSESSION_CHANGE, 8, 0);
    EXPECT_EQ(TQPrsBusy, ProvContactGetAvailability(user));
    EXPECT_FALSE(Presence().IsAutoPresenceActive());
}

// The saved states' dialogs on a user who never had custom states.
TEST_F(OwnPresence, SavedStatesDialogDefaultsEditsAndDeletes)
{
    SignInUser(L"nell", L"nell-pw");
    CComPtr<ITQUserSettings> settings = ProvUserGetUserSettings(user);
    ASSERT_TRUE(settings);

    struct Row {
        TQPresenceState presence;
        std::wstring title;
        bool operator==(const Row &o) const { return presence == o.presence && title == o.title; }
    };
    auto rowsOf = [](HWND dialog) {
        std::vector<Row> rows;
        HWND list = GetDlgItem(dialog, IDC_LIST);
        for (int i = 0; i < ListView_GetItemCount(list); i++) {
            LVITEMW item = {};
            item.mask = LVIF_PARAM;
            item.iItem = i;
            ListView_GetItem(list, &item);
            auto *e = reinterpret_cast<CCustomStateDlg::SavedStatusEntry *>(item.lParam);
            rows.push_back({e->presence, Str(e->title)});
        }
        return rows;
    };
    const std::wstring away = Str(LoadResString(IDS_PRESENCE_AWAY)), busy = Str(LoadResString(IDS_PRESENCE_BUSY));

    std::vector<Row> first, afterNew, afterDelete;
    bool replyEnabled = true, newEnabled = false;
    std::wstring typedName;
    int step = 0;
    dialogs = [&](HWND dialog) -> int {
        if (GetDlgItem(dialog, IDC_STATE_NAME)) {
            HWND presence = GetDlgItem(dialog, IDC_STATE_PRESENCE);
            if (step++ == 0) {
                // A new state opens with Away; an empty name is refused.
                EXPECT_EQ(TQPrsAway, (TQPresenceState)ComboBox_GetItemData(presence, ComboBox_GetCurSel(presence)));
                SendMessageW(dialog, WM_COMMAND, IDOK, 0);
                EXPECT_TRUE(IsWindow(dialog));
            }
            ComboBox_SetCurSel(presence, 2); // Available
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_STATE_PRESENCE, CBN_SELCHANGE), (LPARAM)presence);
            replyEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_STATE_REPLY)) != FALSE;
            SetDlgItemTextW(dialog, IDC_STATE_NAME, L"Free; for 'lunch'");
            wchar_t name[64] = L"";
            GetDlgItemTextW(dialog, IDC_STATE_NAME, name, 64);
            typedName = name;
            return IDOK;
        }
        first = rowsOf(dialog);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_ADD, BN_CLICKED), 0);
        afterNew = rowsOf(dialog);
        newEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_ADD)) != FALSE;
        // Every row selected, the one in use among them.
        HWND list = GetDlgItem(dialog, IDC_LIST);
        ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_DELETE_ITEM, BN_CLICKED), 0);
        afterDelete = rowsOf(dialog);
        return IDOK;
    };
    // Busy with the default title is the state in use.
    ASSERT_TRUE(Presence().SetAvailability(TQPrsBusy, busy.c_str(), L"", false));
    wb::ClearBoxes();
    main.SendMessage(WM_COMMAND, ID_CUSTOM_STATUS, 0);

    EXPECT_EQ(std::vector<Row>({{TQPrsBusy, busy}, {TQPrsAway, away}}), first);
    EXPECT_EQ(L"Free for lunch", typedName);
    EXPECT_FALSE(replyEnabled);
    EXPECT_TRUE(newEnabled);
    EXPECT_EQ(std::vector<Row>({{TQPrsAvailable, L"Free for lunch"}, {TQPrsBusy, busy}, {TQPrsAway, away}}),
              afterNew);
    EXPECT_EQ(std::vector<Row>({{TQPrsBusy, busy}}), afterDelete);
    EXPECT_EQ(1, ProvUserSettingsGetSavedStatusCount(settings));
    std::vector<std::wstring> texts;
    for (const wb::BoxRecord &b : wb::Boxes())
        if (b.messageBox)
            texts.push_back(b.text);
    EXPECT_EQ(std::vector<std::wstring>({Str(LoadResString(IDS_STATE_NAME_EMPTY)), Str(LoadResString(IDS_STATES_IN_USE))}),
              texts);

    // Deleted down to none: the defaults do not come back.
    ASSERT_TRUE(Presence().SetAvailability(TQPrsAvailable, L"", L"", false));
    ASSERT_EQ(S_OK, settings->RemoveSavedStatus(0));
    dialogs = [&](HWND dialog) -> int {
        first = rowsOf(dialog);
        return IDOK;
    };
    main.SendMessage(WM_COMMAND, ID_CUSTOM_STATUS, 0);
    EXPECT_TRUE(first.empty());

    // Thirty states: New is off until one goes.
    for (int i = 0; i < CCustomStateDlg::MAX_STATES; i++)
        ASSERT_EQ(S_OK, ProvUserSettingsCreateSavedStatus(settings, TQPrsAway, (L"Away " + std::to_wstring(i)).c_str(), L""));
    bool atLimit = true, afterOne = false;
    dialogs = [&](HWND dialog) -> int {
        HWND list = GetDlgItem(dialog, IDC_LIST);
        atLimit = IsWindowEnabled(GetDlgItem(dialog, IDC_ADD)) != FALSE;
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_DELETE_ITEM, BN_CLICKED), 0);
        afterOne = IsWindowEnabled(GetDlgItem(dialog, IDC_ADD)) != FALSE;
        return IDOK;
    };
    main.SendMessage(WM_COMMAND, ID_CUSTOM_STATUS, 0);
    EXPECT_FALSE(atLimit);
    EXPECT_TRUE(afterOne);
    EXPECT_EQ(CCustomStateDlg::MAX_STATES - 1, ProvUserSettingsGetSavedStatusCount(settings));
}

TEST(SavedStatusRows, OrderAvailableFirstOfflineLastTitlesWithoutCase)
{
    using Entry = CCustomStateDlg::SavedStatusEntry;
    struct Case {
        Entry a, b;
        int sign;
    } cases[] = {
        {{0, TQPrsAvailable, L"Z", L""}, {1, TQPrsBusy, L"A", L""}, -1},
        {{0, TQPrsBusy, L"Z", L""}, {1, TQPrsAway, L"A", L""}, -1},
        {{0, TQPrsAway, L"Z", L""}, {1, TQPrsIdle, L"A", L""}, -1},
        {{0, TQPrsOffline, L"A", L""}, {1, TQPrsIdle, L"Z", L""}, 1},
        {{0, TQPrsInvalid, L"A", L""}, {1, TQPrsAway, L"Z", L""}, 1},
        {{0, TQPrsBusy, L"lunch", L""}, {1, TQPrsBusy, L"Meeting", L""}, -1},
        {{0, TQPrsBusy, L"MEETING", L""}, {1, TQPrsBusy, L"meeting", L""}, 0},
    };
    for (const Case &c : cases) {
        int got = CCustomStateDlg::CompareSavedStatusRows(c.a, c.b);
        EXPECT_EQ(c.sign, (got > 0) - (got < 0)) << Str(c.a.title) << " " << Str(c.b.title);
        int back = CCustomStateDlg::CompareSavedStatusRows(c.b, c.a);
        EXPECT_EQ(-c.sign, (back > 0) - (back < 0));
    }
}

} // namespace
