// The preferences dialog on the real stack: the main window in the test's
// process, the broker and the provider registered, the test server with
// prefs-users.json (Alice may keep personal history and transfer files, Bob
// may not). Each test drives the dialog from inside its modal loop.
#include "mainwnd/mainlive.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "core/clientseams.h"
#include "core/tqlanglib.h"
#include "core/tqrestext.h"
#include "mainwnd/presencealert.h"
#include "preferences/prefsdlg.h"
#include "preferences/prefsfolders.h"
#include "preferences/prefsfonts.h"
#include "preferences/prefsgeneral.h"
#include "preferences/prefspaths.h"
#include "preferences/prefsprivacy.h"
#include "contacts/contactitem.h"
#include "contacts/contactsctrl.h"
#include "settings/privacylist.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutilsound.h"
#include "support/texttest.h"
#include "wbclient.h"

namespace {

const wchar_t kProduct[] = L"SOFTWARE\\Ostrel\\Quillet";

std::wstring Local(const wchar_t *name)
{
    wchar_t data[600] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, kProduct, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"(missing)";
    return data;
}

std::wstring Format(UINT id, const wchar_t *text)
{
    wchar_t out[1024];
    FormatResText(out, 1024, LoadResString(id), "s", text);
    return out;
}

std::wstring FormatNumber(UINT id, int n)
{
    wchar_t out[1024];
    FormatResText(out, 1024, LoadResString(id), "d", n);
    return out;
}

// What the user does to a control of a page, as the system tells the page.
void Click(HWND page, int id)
{
    HWND control = GetDlgItem(page, id);
    LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) {
        // The group's other buttons go off, as a click does.
        for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            LONG t = GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK;
            if (t == BS_AUTORADIOBUTTON || t == BS_RADIOBUTTON)
                SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
    } else if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
        bool on = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SendMessageW(control, BM_SETCHECK, on ? BST_UNCHECKED : BST_CHECKED, 0);
    }
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control);
}

void Type(HWND page, int id, const wchar_t *text)
{
    SetDlgItemTextW(page, id, text);
}

bool ApplyEnabled(HWND dialog)
{
    return IsWindowEnabled(GetDlgItem(dialog, IDC_APPLY)) != FALSE;
}

// Shown as a page: its own visible style (the dialog may not be on the
// screen yet when the test's handler runs).
bool Shown(HWND window)
{
    return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

void PressApply(HWND dialog)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDC_APPLY));
}

// The pages the list shows, in its order: their window captions.
std::vector<std::wstring> ListedPages(HWND dialog)
{
    std::vector<std::wstring> out;
    HWND list = GetDlgItem(dialog, IDC_PREF_PAGES);
    for (HTREEITEM item = TreeView_GetRoot(list); item; item = TreeView_GetNextSibling(list, item)) {
        wchar_t text[128] = {};
        TVITEMW data = {};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = text;
        data.cchTextMax = 128;
        TreeView_GetItem(list, &data);
        out.push_back(text);
    }
    return out;
}

// Chooses a page in the list as a click does.
void ChoosePage(HWND dialog, HWND page)
{
    HWND list = GetDlgItem(dialog, IDC_PREF_PAGES);
    for (HTREEITEM item = TreeView_GetRoot(list); item; item = TreeView_GetNextSibling(list, item)) {
        TVITEMW data = {};
        data.mask = TVIF_PARAM;
        data.hItem = item;
        TreeView_GetItem(list, &data);
        if ((HWND)data.lParam == page)
            TreeView_SelectItem(list, item);
    }
}

std::vector<std::wstring> BoxTexts()
{
    std::vector<std::wstring> out;
    for (const wb::BoxRecord &box : wb::Boxes())
        if (box.messageBox)
            out.push_back(box.text);
    return out;
}

// The contact tree inside a window (the user picker's), or null.
HWND ContactsTreeIn(HWND window)
{
    struct Find {
        HWND found = nullptr;
    } find;
    EnumChildWindows(
        window,
        [](HWND w, LPARAM lp) CALLBACK -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(GetParent(w), cls, 64);
            if (!lstrcmpW(cls, L"TQContacts") && GetDlgCtrlID(w) == CContactsCtrl::TREE_ID) {
                reinterpret_cast<Find *>(lp)->found = w;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&find);
    return find.found;
}

// Selects the tree's row of that name; false when it has none.
bool SelectRow(HWND tree, const wchar_t *name)
{
    for (HTREEITEM row = TreeView_GetRoot(tree); row; row = TreeView_GetNextSibling(tree, row)) {
        wchar_t text[128] = {};
        TVITEMW item = {};
        item.mask = TVIF_TEXT;
        item.hItem = row;
        item.pszText = text;
        item.cchTextMax = 128;
        TreeView_GetItem(tree, &item);
        if (!lstrcmpW(text, name))
            return TreeView_SelectItem(tree, row) != FALSE;
    }
    return false;
}

// The display names of a privacy list box's rows, in its order.
std::vector<std::wstring> Rows(HWND page, int id)
{
    std::vector<std::wstring> out;
    HWND list = GetDlgItem(page, id);
    for (int i = 0; i < (int)SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
        const PrivacyEntry *e = (const PrivacyEntry *)SendMessageW(list, LB_GETITEMDATA, i, 0);
        out.push_back(e->marker ? L"(everybody else)" : Str(e->displayName));
    }
    return out;
}

// The DNs a list loaded from the server holds (the rule as "*").
// Presses a wizard's Finish. A wizard that Finish does not close is
// cancelled: the test fails on what it saw rather than waiting for it.
// A wizard still open ten seconds on is cancelled.
void CancelLater(HWND sheet)
{
    std::thread([sheet] {
        Sleep(10000);
        if (IsWindow(sheet))
            PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    }).detach();
}

void PressFinish(HWND sheet)
{
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    CancelLater(sheet);
}

std::vector<std::wstring> ServerList(bool denied)
{
    PrivacyList list;
    if (denied)
        g_prefsStore.LoadPrivacyDeniedList(list);
    else
        g_prefsStore.LoadPrivacyAllowedList(list);
    std::vector<std::wstring> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.At(i)->marker ? L"*" : Str(ProvContactGetDN(list.At(i)->contact)));
    return out;
}

// The preferences dialog while it runs.
HWND PrefsDialogWindow()
{
    return VisibleDialogWith(IDC_PREF_PAGES) ? VisibleDialogWith(IDC_PREF_PAGES) : nullptr;
}

class PrefsLive : public MainLive {
protected:
    void SetUp() override
    {
        wb::InstallClientSeams();
        MainLive::SetUp();
        wb::ClearBoxes();
        // The English library is the one in use, as the program's start
        // would have chosen it.
        lstrcpyW(g_languageCode, L"EN");
        g_regionCode[0] = 0;
        wb::SetDialogHandler([this](HWND dialog) -> int {
            if (GetDlgItem(dialog, IDC_PREF_PAGES) && body) {
                auto run = body;
                body = nullptr;
                return run(dialog);
            }
            if (picker && dialog != PrefsDialogWindow()) {
                auto run = picker;
                picker = nullptr;
                return run(dialog);
            }
            return IDYES;
        });
    }
    void TearDown() override
    {
        MainLive::TearDown();
        wb::RestoreClientSeams();
        g_languageCode[0] = 0;
    }

    void SignInAs(const wchar_t *id, const wchar_t *password)
    {
        ASSERT_EQ(S_OK, SignIn(id, password));
        user = holder->GetUser();
        ASSERT_TRUE(user);
    }
    // Signs out and in again: what the server kept comes back.
    void SignInAgain(const wchar_t *id, const wchar_t *password)
    {
        user.Release();
        ASSERT_TRUE(main.LogOut());
        wb::Pump();
        SignInAs(id, password);
    }

    // Runs the dialog at a page; `run` drives it from inside its modal loop
    // and answers the command that ends it (IDOK, IDCANCEL).
    INT_PTR Run(int page, std::function<int(CPrefsDlg &, HWND)> run)
    {
        CPrefsDlg dialog;
        body = [&](HWND hwnd) { return run(dialog, hwnd); };
        INT_PTR result = dialog.DoModal(main.m_hWnd, page);
        body = nullptr;
        return result;
    }

    std::function<int(HWND)> body, picker;
    CComPtr<ITQUser> user;
    PrefsStore &store = g_prefsStore;
};

TEST_F(PrefsLive, TheOptionalPagesFollowTheUsersRights)
{
    const std::vector<std::wstring> all = {L"General", L"Messages", L"Alerts", L"Privacy", L"Appearance", L"History",
                                           L"File Transfer"};
    const struct {
        const wchar_t *id, *password;
        size_t pages;
    } cases[] = {{nullptr, nullptr, 5}, {L"bob", L"bob-pw", 5}, {L"amy", L"amy-pw", 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id ? c.id : L"signed out");
        if (c.id)
            SignInAs(c.id, c.password);
        std::vector<std::wstring> listed;
        Run(CPrefsDlg::GENERAL, [&](CPrefsDlg &, HWND dialog) {
            listed = ListedPages(dialog);
            return IDCANCEL;
        });
        EXPECT_EQ(std::vector<std::wstring>(all.begin(), all.begin() + c.pages), listed);
        if (c.id) {
            user.Release();
            ASSERT_TRUE(main.LogOut());
            wb::Pump();
        }
    }
}

TEST_F(PrefsLive, ThePopUpsWayInOpensTheAlertsPageOverTheMainWindow)
{
    SignInAs(L"amy", L"amy-pw");
    bool alertsShown = false, generalHidden = false, selected = false, applyOff = false;
    body = [&](HWND dialog) {
        HWND alerts = nullptr, general = nullptr;
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (GetDlgItem(c, IDC_ALERT_EVENTS))
                alerts = c;
            if (GetDlgItem(c, IDC_LANGUAGE))
                general = c;
        }
        alertsShown = alerts && Shown(alerts);
        generalHidden = general && !Shown(general);
        HWND list = GetDlgItem(dialog, IDC_PREF_PAGES);
        TVITEMW data = {};
        data.mask = TVIF_PARAM;
        data.hItem = TreeView_GetSelection(list);
        selected = data.hItem && TreeView_GetItem(list, &data) && (HWND)data.lParam == alerts;
        applyOff = !ApplyEnabled(dialog);
        return IDCANCEL;
    };
    controller.ShowPreferences(CPrefsDlg::ALERTS);
    ASSERT_TRUE(PumpUntil([&] { return !body; }));
    EXPECT_TRUE(alertsShown);
    EXPECT_TRUE(generalHidden);
    EXPECT_TRUE(selected);
    EXPECT_TRUE(applyOff);
}

// Every setting of the pages: set through the dialog, applied, found where
// it belongs (the registry, or the server after a new sign-in) and read by
// the client.
TEST_F(PrefsLive, EverySettingLandsWhereItBelongsAndComesBackAfterSigningInAgain)
{
    SignInAs(L"alice", L"alice-pw");
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring downloads = std::wstring(folder) + L"tqprefs-downloads-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(downloads.c_str(), nullptr);

    enum Kind { Toggle, Text };
    const struct Case {
        const char *label;
        int page, control;
        Kind kind;
        const wchar_t *text;
        std::function<int()> read; // the client's own reading of the setting after the new sign-in
        int expected;
    } cases[] = {
        {"away minutes", CPrefsDlg::GENERAL, IDC_AWAY_MINUTES, Text, L"25", [&] { return store.GetAwayMinutes(); }, 25},
        {"set away", CPrefsDlg::GENERAL, IDC_SET_AWAY, Toggle, nullptr, [&] { return store.GetSetAway(); }, 0},
        {"emoticons", CPrefsDlg::GENERAL, IDC_EMOTICONS, Toggle, nullptr, [&] { return store.GetEmoticons(); }, 0},
        {"ask to save", CPrefsDlg::GENERAL, IDC_ASK_TO_SAVE, Toggle, nullptr, [&] { return store.GetAskToSave(); }, 0},
        {"ask before links", CPrefsDlg::GENERAL, IDC_ASK_BEFORE_LINKS, Toggle, nullptr,
         [&] { return store.GetMsgAskToConnectToInternet(); }, 1},
        {"always accept", CPrefsDlg::GENERAL, IDC_ALWAYS_ACCEPT, Toggle, nullptr,
         [&] { return store.GetAlwaysAccept(); }, 1},
        {"show at start", CPrefsDlg::GENERAL, IDC_SHOW_AT_START, Toggle, nullptr, [&] { return store.GetMinimized(); },
         1},
        {"start with Windows", CPrefsDlg::GENERAL, IDC_START_WITH_WINDOWS, Toggle, nullptr,
         [&] { return store.GetStartWithWindows(); }, 1},
        {"enter key", CPrefsDlg::MESSAGE, IDC_ENTER_NEW_LINE, Toggle, nullptr,
         [&] { return store.GetEnterKeyNewLine(); }, 1},
        {"own font", CPrefsDlg::MESSAGE, IDC_USE_OWN_FONT, Toggle, nullptr, [&] { return store.GetUseSenderFont(); },
         0},
        {"e-mail when offline", CPrefsDlg::MESSAGE, IDC_EMAIL_WHEN_OFFLINE, Toggle, nullptr,
         [&] { return store.GetEmailWhenOffline(); }, 1},
        {"prompt when offline", CPrefsDlg::MESSAGE, IDC_PROMPT_WHEN_OFFLINE, Toggle, nullptr,
         [&] { return store.GetPromptWhenOffline(); }, 0},
        {"quiet", CPrefsDlg::ALERTS, IDC_QUIET, Toggle, nullptr, [&] { return store.GetQuietUnlessAvailable(); }, 1},
        {"contact online pop-up", CPrefsDlg::ALERTS, IDC_ALERT_POPUP, Toggle, nullptr,
         [&] { return store.GetShowPresenceOpen(); }, 0},
        {"contact online sound", CPrefsDlg::ALERTS, IDC_ALERT_SOUND, Toggle, nullptr,
         [&] { return store.GetPresenceOpenSound().length() ? 1 : 0; }, 0},
        {"always download", CPrefsDlg::FILES, IDC_ALWAYS_DOWNLOAD, Toggle, nullptr,
         [&] { return store.GetAlwaysDownload(); }, 1},
        {"download folder", CPrefsDlg::FILES, IDC_DOWNLOAD_FOLDER, Text, downloads.c_str(),
         [&] { return Str(store.GetDownloadPath()) == downloads; }, 1},
        {"download to folder", CPrefsDlg::FILES, IDC_DOWNLOAD_TO_FOLDER, Toggle, nullptr,
         [&] { return store.GetDownloadToPath(); }, 0},
        {"store history", CPrefsDlg::HISTORY, IDC_STORE_HISTORY, Toggle, nullptr,
         [&] { return store.GetStoreHistoryLocally(); }, 0},
        {"display history", CPrefsDlg::HISTORY, IDC_DISPLAY_HISTORY, Toggle, nullptr,
         [&] { return store.GetDisplayHistory(); }, 0},
        {"history count", CPrefsDlg::HISTORY, IDC_HISTORY_COUNT, Text, L"250",
         [&] { return store.GetHistoryMaxDisplay(); }, 250},
        {"history days", CPrefsDlg::HISTORY, IDC_HISTORY_DAYS, Text, L"7",
         [&] { return store.GetHistoryDaysToKeep(); }, 7},
    };
    // Nothing set yet: every setting reads its other value.
    for (const Case &c : cases)
        EXPECT_NE(c.expected, c.read()) << c.label << " before";

    bool applyOn = false, applyOffAfter = false;
    INT_PTR result = Run(CPrefsDlg::GENERAL, [&](CPrefsDlg &dialog, HWND hwnd) {
        for (const Case &c : cases) {
            HWND page = dialog.GetPage(c.page)->PageHwnd();
            if (c.kind == Text)
                Type(page, c.control, c.text);
            else
                Click(page, c.control);
        }
        applyOn = ApplyEnabled(hwnd);
        PressApply(hwnd);
        applyOffAfter = !ApplyEnabled(hwnd);
        return IDCANCEL;
    });
    EXPECT_EQ(0, result);
    EXPECT_TRUE(applyOn);
    EXPECT_TRUE(applyOffAfter);
    EXPECT_EQ(std::vector<std::wstring>{}, BoxTexts());

    // The local ones are in the registry as they stand.
    EXPECT_EQ(L"1", Local(L"Minimized"));
    EXPECT_EQ(L"1", Local(L"AlwaysDownload"));
    EXPECT_EQ(L"0", Local(L"DownloadToPath"));
    EXPECT_EQ(downloads, Local(L"DownloadPath"));
    EXPECT_EQ(L"0", Local(L"StoreHistoryLocally"));
    EXPECT_EQ(L"0", Local(L"DisplayHistory"));
    EXPECT_EQ(L"250", Local(L"HistoryMaxDisplay"));
    EXPECT_EQ(L"7", Local(L"HistoryDaysToKeep"));
    // The server-kept ones are not copied locally.
    EXPECT_EQ(L"(missing)", Local(L"EnterKeyNewLine"));
    EXPECT_EQ(L"(missing)", Local(L"AwayMinutes"));

    SignInAgain(L"alice", L"alice-pw");
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, c.read()) << c.label;
    store.SetStartWithWindows(0);
    RemoveDirectoryW(downloads.c_str());
}

// The page switches steer what the client does: the online sound plays
// while its switch is on and stops once the page turns it off; the quiet
// switch silences it while the user is not Available.
TEST_F(PrefsLive, TheAlertSwitchesSilenceThePresenceSound)
{
    SignInAs(L"abe", L"abe-pw");
    CComPtr<ITQContact> bob = holder->LookupUser(_bstr_t(L"bob"));
    ASSERT_TRUE(bob);
    auto sounds = [&] {
        size_t before = wb::Sounds().size();
        AnnouncePresenceChange(bob, TQPrsOffline, TQPrsAvailable);
        return wb::Sounds().size() - before;
    };
    EXPECT_EQ(1u, sounds());

    // Quiet unless Available, while Away.
    Run(CPrefsDlg::ALERTS, [&](CPrefsDlg &dialog, HWND hwnd) {
        Click(dialog.GetPage(CPrefsDlg::ALERTS)->PageHwnd(), IDC_QUIET);
        PressApply(hwnd);
        return IDOK;
    });
    ASSERT_TRUE(controller.SetAvailability(TQPrsAway, _bstr_t(L""), _bstr_t(L"")));
    ASSERT_TRUE(PumpUntil([&] { return ProvContactGetAvailability(user) == TQPrsAway; }));
    EXPECT_EQ(0u, sounds());
    ASSERT_TRUE(controller.SetAvailability(TQPrsAvailable, _bstr_t(L""), _bstr_t(L"")));
    ASSERT_TRUE(PumpUntil([&] { return ProvContactGetAvailability(user) == TQPrsAvailable; }));
    EXPECT_EQ(1u, sounds());

    // The row's own sound switch off.
    Run(CPrefsDlg::ALERTS, [&](CPrefsDlg &dialog, HWND) {
        Click(dialog.GetPage(CPrefsDlg::ALERTS)->PageHwnd(), IDC_ALERT_SOUND);
        return IDOK;
    });
    EXPECT_EQ(0u, sounds());
}

TEST_F(PrefsLive, AnAwayValueOutsideItsRangeKeepsThePageAndWritesNothing)
{
    SignInAs(L"ann", L"ann-pw");
    const struct {
        const wchar_t *typed;
        std::wstring message;
    } cases[] = {
        {L"0", FormatNumber(IDS_AWAY_TOO_SMALL, 0)},
        {L"1000", FormatNumber(IDS_AWAY_TOO_LARGE, 1000)},
        {L"5x", Str(LoadResString(IDS_AWAY_NOT_NUMBER))},
        {L"", Str(LoadResString(IDS_AWAY_NOT_NUMBER))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        wb::ClearBoxes();
        bool generalStays = false, messageHidden = false, okKeeps = false;
        INT_PTR result = Run(CPrefsDlg::GENERAL, [&](CPrefsDlg &dialog, HWND hwnd) {
            HWND general = dialog.GetPage(CPrefsDlg::GENERAL)->PageHwnd();
            HWND message = dialog.GetPage(CPrefsDlg::MESSAGE)->PageHwnd();
            Click(general, IDC_EMOTICONS);
            Type(general, IDC_AWAY_MINUTES, c.typed);
            ChoosePage(hwnd, message);
            generalStays = Shown(general);
            messageHidden = !Shown(message);
            // OK keeps the dialog open on the page, after the same message.
            SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
            okKeeps = IsWindow(hwnd) && Shown(general);
            return IDCANCEL;
        });
        EXPECT_EQ(0, result);
        EXPECT_TRUE(generalStays);
        EXPECT_TRUE(messageHidden);
        EXPECT_TRUE(okKeeps);
        EXPECT_EQ((std::vector<std::wstring>{c.message, c.message}), BoxTexts());
        EXPECT_EQ(1, store.GetEmoticons());
        EXPECT_EQ(10, store.GetAwayMinutes());
    }
}

// OK with a value one page refuses keeps the dialog open on that page; once
// the value is mended, OK writes it and the other pages' edits too.
TEST_F(PrefsLive, OkWithARefusedValueKeepsTheDialogAndEveryEdit)
{
    SignInAs(L"pru", L"pru-pw");
    const int newLine = store.GetEnterKeyNewLine();
    bool stayed = false;
    INT_PTR result = Run(CPrefsDlg::MESSAGE, [&](CPrefsDlg &dialog, HWND hwnd) {
        HWND message = dialog.GetPage(CPrefsDlg::MESSAGE)->PageHwnd();
        HWND general = dialog.GetPage(CPrefsDlg::GENERAL)->PageHwnd();
        Click(message, IDC_ENTER_NEW_LINE);
        ChoosePage(hwnd, general);
        Type(general, IDC_AWAY_MINUTES, L"0");
        SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
        stayed = IsWindow(hwnd) && Shown(general);
        Type(general, IDC_AWAY_MINUTES, L"15");
        return IDOK;
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(std::vector<std::wstring>{FormatNumber(IDS_AWAY_TOO_SMALL, 0)}, BoxTexts());
    EXPECT_EQ(15, store.GetAwayMinutes());
    EXPECT_EQ(newLine ? 0 : 1, store.GetEnterKeyNewLine());
}

TEST_F(PrefsLive, CancelAfterApplyKeepsWhatWasApplied)
{
    SignInAs(L"art", L"art-pw");
    Run(CPrefsDlg::MESSAGE, [&](CPrefsDlg &dialog, HWND hwnd) {
        HWND page = dialog.GetPage(CPrefsDlg::MESSAGE)->PageHwnd();
        Click(page, IDC_ENTER_NEW_LINE);
        PressApply(hwnd);
        Click(page, IDC_EMAIL_WHEN_OFFLINE);
        return IDCANCEL;
    });
    EXPECT_EQ(1, store.GetEnterKeyNewLine());
    EXPECT_EQ(0, store.GetEmailWhenOffline());
}

// A refused server write says so, keeps Apply enabled, and the client goes
// on using the value the server holds.
TEST_F(PrefsLive, ARefusedServerSettingSaysSoAndKeepsTheOldValue)
{
    SignInAs(L"ava", L"ava-pw");
    // The server holds a value of its own first.
    Run(CPrefsDlg::GENERAL, [&](CPrefsDlg &dialog, HWND) {
        Type(dialog.GetPage(CPrefsDlg::GENERAL)->PageHwnd(), IDC_AWAY_MINUTES, L"20");
        return IDOK;
    });
    ASSERT_EQ(20, store.GetAwayMinutes());
    wb::ClearBoxes();
    bool applyStays = false;
    Run(CPrefsDlg::GENERAL, [&](CPrefsDlg &dialog, HWND hwnd) {
        HWND page = dialog.GetPage(CPrefsDlg::GENERAL)->PageHwnd();
        server.Send("set {\"command\":\"updateattribs\",\"times\":1,\"result\":53513}");
        Type(page, IDC_AWAY_MINUTES, L"30");
        Click(page, IDC_EMOTICONS);
        PressApply(hwnd);
        applyStays = ApplyEnabled(hwnd);
        return IDCANCEL;
    });
    EXPECT_TRUE(applyStays);
    EXPECT_EQ(1u, BoxTexts().size());
    // The client keeps using what the server holds, now and after a new
    // sign-in; nothing after the refused setting was sent.
    EXPECT_EQ(20, store.GetAwayMinutes());
    EXPECT_EQ(1, store.GetEmoticons());
    SignInAgain(L"ava", L"ava-pw");
    EXPECT_EQ(20, store.GetAwayMinutes());
    EXPECT_EQ(1, store.GetEmoticons());
}

// Paths typed into the pages are checked before they are kept.
TEST_F(PrefsLive, TypedPathsAreCheckedBeforeTheyAreKept)
{
    SignInAs(L"ada", L"ada-pw");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring base = std::wstring(temp) + L"tqprefs-" + std::to_wstring(GetCurrentProcessId());
    std::wstring missing = base + L"-new", file = base + L".txt", wave = base + L"-sound.txt";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    const struct {
        const char *label;
        int page, control;
        std::wstring typed;
        int answer; // to the question, when one is asked
        std::wstring message;
        bool kept;
    } cases[] = {
        {"missing folder, No", CPrefsDlg::FILES, IDC_DOWNLOAD_FOLDER, missing, IDNO,
         Format(IDS_FOLDER_CREATE_ASK, missing.c_str()), false},
        {"missing folder, Yes", CPrefsDlg::FILES, IDC_DOWNLOAD_FOLDER, missing, IDYES,
         Format(IDS_FOLDER_CREATE_ASK, missing.c_str()), true},
        {"a file", CPrefsDlg::FILES, IDC_DOWNLOAD_FOLDER, file, IDOK, Format(IDS_FOLDER_IS_FILE, file.c_str()), false},
        {"a device", CPrefsDlg::FILES, IDC_DOWNLOAD_FOLDER, L"C:\\NUL", IDOK, Format(IDS_PATH_IS_DEVICE, L"C:\\NUL"),
         false},
        {"a sound that is no wave file", CPrefsDlg::ALERTS, IDC_ALERT_FILE, file, IDOK,
         Format(IDS_SOUND_NOT_FILE, file.c_str()), false},
        {"a sound file that is missing", CPrefsDlg::ALERTS, IDC_ALERT_FILE, wave, IDOK,
         Format(IDS_SOUND_NOT_FILE, wave.c_str()), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        wb::ClearBoxes();
        wb::AnswerBoxes(c.answer);
        bool applyStays = false;
        Run(c.page, [&](CPrefsDlg &dialog, HWND hwnd) {
            Type(dialog.GetPage(c.page)->PageHwnd(), c.control, c.typed.c_str());
            PressApply(hwnd);
            applyStays = ApplyEnabled(hwnd);
            return IDCANCEL;
        });
        wb::AnswerBoxes(IDOK);
        EXPECT_EQ(std::vector<std::wstring>{c.message}, BoxTexts());
        EXPECT_EQ(!c.kept, applyStays);
        std::wstring stored = c.page == CPrefsDlg::FILES ? Str(store.GetDownloadPath()) : Str(store.GetPresenceOpenSound());
        EXPECT_EQ(c.kept, stored == c.typed);
    }
    RemoveDirectoryW(missing.c_str());
    DeleteFileW(file.c_str());
}

// Blocking a user through the picker reaches the server's denied list and
// comes back after a new sign-in; removing the row takes it out again.
TEST_F(PrefsLive, BlockingAUserThroughThePickerReachesTheServersList)
{
    SignInAs(L"pat", L"pat-pw");
    EXPECT_EQ(std::vector<std::wstring>{L"*"}, ServerList(false));
    EXPECT_EQ(std::vector<std::wstring>{}, ServerList(true));
    std::vector<std::wstring> allowedRows, deniedRows;
    bool finishOn = false, finishWithFolder = true, stillOpen = false, pickerSelected = false;
    std::wstring pickerCaption;
    POINT pickerCentre = {}, ownerCentre = {-1, -1};
    LONG treeTop = -1;
    picker = [&](HWND sheet) {
        HWND tree = nullptr;
        PumpUntil([&] { return (tree = ContactsTreeIn(sheet)) != nullptr; }, 5000);
        if (!tree) {
            PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            return 0;
        }
        // The wizard stands centred over the preferences dialog.
        RECT shown = {}, owner = {};
        GetWindowRect(sheet, &shown);
        GetWindowRect(GetWindow(sheet, GW_OWNER), &owner);
        pickerCentre = {(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2};
        ownerCentre = {(owner.left + owner.right) / 2, (owner.top + owner.bottom) / 2};
        HWND page = GetParent(GetParent(tree));
        pickerCaption = DialogItemText(page, IDC_PICKER_BANNER);
        // The list under its band, which names it.
        RECT treeAt = {};
        GetWindowRect(tree, &treeAt);
        MapWindowPoints(nullptr, GetParent(tree), reinterpret_cast<POINT *>(&treeAt), 2);
        treeTop = treeAt.top;
        // With the keyboard: the folder opened, then its first contact.
        SelectRow(tree, L"Team");
        wb::Pump();
        finishWithFolder = IsWindowEnabled(GetDlgItem(sheet, 0x3025)) != FALSE; // the wizard's Finish
        // Finish with only a folder chosen keeps the wizard open.
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        wb::Pump();
        stillOpen = IsWindow(sheet) && IsWindowVisible(sheet);
        // The folder opened by a double click when it is closed (Right
        // scrolls the list), then its first contact with the keyboard.
        TVITEMW folder = {};
        folder.mask = TVIF_STATE;
        folder.stateMask = TVIS_EXPANDED;
        folder.hItem = TreeView_GetSelection(tree);
        RECT at = {};
        *reinterpret_cast<HTREEITEM *>(&at) = folder.hItem;
        if (folder.hItem && TreeView_GetItem(tree, &folder) && !(folder.state & TVIS_EXPANDED) &&
            SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&at)))
            SendMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON,
                         MAKELPARAM((at.left + at.right) / 2, (at.top + at.bottom) / 2));
        wb::Pump();
        wb::Key(tree, VK_DOWN);
        wb::Pump();
        wchar_t text[64] = {};
        TVITEMW item = {};
        item.mask = TVIF_TEXT;
        item.hItem = TreeView_GetSelection(tree);
        item.pszText = text;
        item.cchTextMax = 64;
        pickerSelected = TreeView_GetItem(tree, &item) && !lstrcmpW(text, L"Bob");
        ShowWindow(sheet, SW_SHOWNA);
        wb::SaveWindowPng(sheet, wb::ScreenshotDir() + "/privacy-picker.png");

        finishOn = IsWindowEnabled(GetDlgItem(sheet, 0x3025)) != FALSE;
        // A double click on Bob's row finishes the wizard with him.
        RECT row = {};
        *reinterpret_cast<HTREEITEM *>(&row) = item.hItem;
        if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&row)))
            SendMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON,
                         MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2));
        CancelLater(sheet);
        return 0;
    };
    Run(CPrefsDlg::PRIVACY, [&](CPrefsDlg &dialog, HWND hwnd) {
        HWND page = dialog.GetPage(CPrefsDlg::PRIVACY)->PageHwnd();
        // Shown, as the modal loop shows it once its queue is empty.
        ShowWindow(hwnd, SW_SHOWNA);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_PRIVACY_ADD, BN_CLICKED), (LPARAM)GetDlgItem(page, IDC_PRIVACY_ADD));
        allowedRows = Rows(page, IDC_ALLOWED_LIST);
        deniedRows = Rows(page, IDC_DENIED_LIST);
        PressApply(hwnd);
        return IDOK;
    });
    EXPECT_TRUE(pickerSelected);
    EXPECT_NEAR(ownerCentre.x, pickerCentre.x, 1);
    EXPECT_NEAR(ownerCentre.y, pickerCentre.y, 1);
    EXPECT_EQ(CContactsCtrl::BAND_HEIGHT, treeTop);
    EXPECT_FALSE(finishWithFolder) << "Finish waits for a contact row";
    EXPECT_TRUE(finishOn);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Str(LoadResString(IDS_PRIVACY_ADD_DENIED)), pickerCaption);
    EXPECT_EQ(std::vector<std::wstring>{L"(everybody else)"}, allowedRows);
    EXPECT_EQ(std::vector<std::wstring>{L"Bob"}, deniedRows);
    EXPECT_EQ(std::vector<std::wstring>{}, BoxTexts());

    SignInAgain(L"pat", L"pat-pw");
    EXPECT_EQ(std::vector<std::wstring>{L"cn=bob,o=quillet"}, ServerList(true));

    // Removed again: the server's list is empty once more.
    Run(CPrefsDlg::PRIVACY, [&](CPrefsDlg &dialog, HWND hwnd) {
        HWND page = dialog.GetPage(CPrefsDlg::PRIVACY)->PageHwnd();
        deniedRows = Rows(page, IDC_DENIED_LIST);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_DENIED_LIST, LBN_SETFOCUS), (LPARAM)GetDlgItem(page, IDC_DENIED_LIST));
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_PRIVACY_REMOVE, BN_CLICKED), (LPARAM)GetDlgItem(page, IDC_PRIVACY_REMOVE));
        return IDOK;
    });
    EXPECT_EQ(std::vector<std::wstring>{L"Bob"}, deniedRows);
    SignInAgain(L"pat", L"pat-pw");
    EXPECT_EQ(std::vector<std::wstring>{}, ServerList(true));
}

// The picker's search button leads to the directory search pages: a user
// id typed there is looked up when the wizard finishes and blocked; an id
// the server does not know is reported and adds nobody.
TEST_F(PrefsLive, AUserTypedOnThePickersSearchPagesIsLookedUp)
{
    SignInAs(L"pip", L"pip-pw");
    const struct {
        const wchar_t *typed;
        std::vector<std::wstring> boxes, server;
    } cases[] = {
        {L"nosuchuser", {Str(LoadResString(IDS_TYPED_USER_UNKNOWN))}, {}},
        {L"carol", {}, {L"cn=carol,o=quillet"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server.empty() ? "unknown id" : "known id");
        wb::ClearBoxes();
        bool onCriteria = false;
        picker = [&](HWND sheet) {
            PumpUntil([&] { return ContactsTreeIn(sheet) != nullptr; }, 5000);
            Click(PropSheet_GetCurrentPageHwnd(sheet), IDC_FIND_USERS);
            wb::Pump();
            HWND criteria = PropSheet_GetCurrentPageHwnd(sheet);
            onCriteria = criteria && GetDlgItem(criteria, IDC_BY_USERID);
            if (onCriteria) {
                Click(criteria, IDC_BY_USERID);
                SetDlgItemTextW(criteria, IDC_USERID, c.typed);
                wb::Pump();
            }
            PressFinish(sheet);
            return 0;
        };
        Run(CPrefsDlg::PRIVACY, [&](CPrefsDlg &dialog, HWND hwnd) {
            HWND page = dialog.GetPage(CPrefsDlg::PRIVACY)->PageHwnd();
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_PRIVACY_ADD, BN_CLICKED),
                         (LPARAM)GetDlgItem(page, IDC_PRIVACY_ADD));
            PressApply(hwnd);
            return IDOK;
        });
        EXPECT_TRUE(onCriteria);
        EXPECT_EQ(c.boxes, BoxTexts());
        SignInAgain(L"pip", L"pip-pw");
        EXPECT_EQ(c.server, ServerList(true));
    }
}

// Moving the rule to the denied list sets the server's default to deny;
// users chosen again are refused with one message when it is the only one.
TEST_F(PrefsLive, TheRuleMovesAndRefusedUsersAreReported)
{
    SignInAs(L"pia", L"pia-pw");
    CComPtr<ITQContact> bob = holder->LookupUser(_bstr_t(L"bob"));
    ASSERT_TRUE(bob);
    std::vector<std::wstring> boxes;
    Run(CPrefsDlg::PRIVACY, [&](CPrefsDlg &dialog, HWND hwnd) {
        CPrefsPrivacyDlg *privacy = static_cast<CPrefsPrivacyDlg *>(dialog.GetPage(CPrefsDlg::PRIVACY));
        HWND page = privacy->PageHwnd();
        // Bob to the denied list, then the rule from the allowed list.
        ContactItemList chosen;
        chosen.AddContact(bob);
        privacy->AddChosen(chosen);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_ALLOWED_LIST, LBN_SETFOCUS), (LPARAM)GetDlgItem(page, IDC_ALLOWED_LIST));
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MOVE_TO_DENIED, BN_CLICKED), (LPARAM)GetDlgItem(page, IDC_MOVE_TO_DENIED));
        // Now the rule is denied: users are added to the allowed list, and
        // Bob, denied, and oneself are refused.
        wb::ClearBoxes();
        privacy->AddChosen(chosen);
        ContactItemList self;
        self.AddContact(user);
        privacy->AddChosen(self);
        boxes = BoxTexts();
        PressApply(hwnd);
        return IDOK;
    });
    EXPECT_EQ((std::vector<std::wstring>{Str(LoadResString(IDS_PRIVACY_IN_OTHER)), Str(LoadResString(IDS_PRIVACY_SELF))}),
              boxes);
    SignInAgain(L"pia", L"pia-pw");
    EXPECT_EQ(std::vector<std::wstring>{}, ServerList(false));
    EXPECT_EQ((std::vector<std::wstring>{L"cn=bob,o=quillet", L"*"}), ServerList(true));
}

// A user added to a privacy list whom the server refuses stays marked and
// is sent again: OK stays on the privacy page (chosen from another page),
// says why, and the next OK carries the addition to the server.
TEST_F(PrefsLive, ARefusedPrivacyAdditionIsKeptForTheNextApply)
{
    SignInAs(L"pru", L"pru-pw");
    CComPtr<ITQContact> bob = holder->LookupUser(_bstr_t(L"bob"));
    ASSERT_TRUE(bob);
    bool stayed = false;
    size_t refusals = 0;
    INT_PTR result = Run(CPrefsDlg::PRIVACY, [&](CPrefsDlg &dialog, HWND hwnd) {
        CPrefsPrivacyDlg *privacy = static_cast<CPrefsPrivacyDlg *>(dialog.GetPage(CPrefsDlg::PRIVACY));
        ContactItemList chosen;
        chosen.AddContact(bob);
        privacy->AddChosen(chosen);
        ChoosePage(hwnd, dialog.GetPage(CPrefsDlg::GENERAL)->PageHwnd());
        server.Send("set {\"command\":\"createblock\",\"times\":1,\"result\":53513}");
        SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
        stayed = IsWindow(hwnd) && Shown(privacy->PageHwnd());
        refusals = BoxTexts().size();
        // The second OK ends the dialog; the Cancel posted after it finds
        // none (it would end a dialog that stayed).
        SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
        return IDCANCEL;
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(1u, refusals);
    EXPECT_EQ(refusals, BoxTexts().size()) << "the second OK was refused too";
    SignInAgain(L"pru", L"pru-pw");
    EXPECT_EQ(std::vector<std::wstring>{L"cn=bob,o=quillet"}, ServerList(true));
}

// The number fields keep to their ranges: the away minutes' up-down stops
// at 1 and 999, the history fields are corrected as they are typed (with a
// beep above the top).
TEST_F(PrefsLive, TheNumberFieldsKeepToTheirRanges)
{
    SignInAs(L"amy", L"amy-pw");
    const struct {
        int page, field;
        const wchar_t *typed;
        int scroll; // -1: typed only
        const wchar_t *shown;
        size_t beeps;
    } cases[] = {
        {CPrefsDlg::GENERAL, IDC_AWAY_MINUTES, L"999", SB_LINEUP, L"999", 0},
        {CPrefsDlg::GENERAL, IDC_AWAY_MINUTES, L"998", SB_LINEUP, L"999", 0},
        {CPrefsDlg::GENERAL, IDC_AWAY_MINUTES, L"1", SB_LINEDOWN, L"1", 0},
        {CPrefsDlg::GENERAL, IDC_AWAY_MINUTES, L"x", SB_LINEUP, L"x", 0},
        {CPrefsDlg::HISTORY, IDC_HISTORY_COUNT, L"6000", -1, L"5000", 1},
        {CPrefsDlg::HISTORY, IDC_HISTORY_COUNT, L"", -1, L"1", 0},
        {CPrefsDlg::HISTORY, IDC_HISTORY_DAYS, L"10001", -1, L"10000", 1},
        {CPrefsDlg::HISTORY, IDC_HISTORY_DAYS, L"0", -1, L"1", 0},
    };
    Run(CPrefsDlg::GENERAL, [&](CPrefsDlg &dialog, HWND) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.typed, c.typed + wcslen(c.typed)));
            HWND page = dialog.GetPage(c.page)->PageHwnd();
            size_t before = wb::Sounds().size();
            Type(page, c.field, c.typed);
            if (c.scroll >= 0)
                SendMessageW(page, WM_VSCROLL, MAKEWPARAM(c.scroll, 0), (LPARAM)GetDlgItem(page, IDC_SPIN));
            EXPECT_EQ(c.shown, DialogItemText(page, c.field));
            EXPECT_EQ(c.beeps, wb::Sounds().size() - before);
        }
        return IDCANCEL;
    });
}

// A picture of each page as the dialog shows it.
TEST_F(PrefsLive, EachPageIsKeptAsAPicture)
{
    SignInAs(L"amy", L"amy-pw");
    const char *names[] = {"general", "message", "alerts", "privacy", "appearance", "history", "files"};
    std::vector<double> painted;
    int languageCount = 0;
    std::wstring language;
    Run(CPrefsDlg::GENERAL, [&](CPrefsDlg &dialog, HWND hwnd) {
        // The dialog manager shows the dialog once its loop runs; the
        // picture needs it on the screen now.
        if (!PumpUntil([&] { return IsWindowVisible(hwnd) != FALSE; }, 2000))
            ShowWindow(hwnd, SW_SHOWNORMAL);
        HWND languages = GetDlgItem(dialog.GetPage(CPrefsDlg::GENERAL)->PageHwnd(), IDC_LANGUAGE);
        int selected = (int)SendMessageW(languages, CB_GETCURSEL, 0, 0);
        languageCount = (int)SendMessageW(languages, CB_GETCOUNT, 0, 0);
        if (selected >= 0)
            language = ((const CPrefsGeneralDlg::LanguageItem *)SendMessageW(languages, CB_GETITEMDATA, selected, 0))->code;
        for (int i = 0; i < CPrefsDlg::PAGE_COUNT; ++i) {
            ChoosePage(hwnd, dialog.GetPage(i)->PageHwnd());
            wb::Pump();
            wb::Image image = wb::PrintWindows({hwnd});
            painted.push_back(image.PaintedShare());
            wb::SavePng(image, wb::ScreenshotDir() + "/preferences-" + names[i] + ".png");
        }
        return IDCANCEL;
    });
    ASSERT_EQ((size_t)CPrefsDlg::PAGE_COUNT, painted.size());
    for (double share : painted)
        EXPECT_GT(share, 0.02);
    // The language libraries beside the program, the one in use chosen.
    EXPECT_GE(languageCount, 1);
    EXPECT_EQ(L"EN", language);
}

// The font pages store a font only after the font dialog was confirmed: the
// compose font's weight decides "bold" at 700, not at 600.
TEST_F(PrefsLive, AFontIsStoredOnlyAfterTheFontDialogWasConfirmed)
{
    SignInAs(L"art", L"art-pw");
    static LOGFONTW answer;
    static COLORREF colour;
    g_clientSeams.chooseFont = [](CHOOSEFONTW *choice) WINAPI -> BOOL {
        if (!answer.lfFaceName[0])
            return FALSE;
        *choice->lpLogFont = answer;
        choice->rgbColors = colour;
        return TRUE;
    };
    const std::wstring face = wb::InstalledFace();
    ASSERT_FALSE(face.empty());
    const struct {
        const char *label;
        int weight; // 0: the dialog is cancelled
        int bold;
    } cases[] = {{"cancelled", 0, 0}, {"weight 600", 600, 0}, {"bold", 700, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        answer = LOGFONTW{};
        if (c.weight) {
            lstrcpynW(answer.lfFaceName, face.c_str(), LF_FACESIZE);
            answer.lfHeight = -19;
            answer.lfWeight = c.weight;
            answer.lfItalic = TRUE;
            answer.lfCharSet = DEFAULT_CHARSET;
            answer.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
        }
        colour = RGB(10, 20, 30);
        Run(CPrefsDlg::MESSAGE, [&](CPrefsDlg &dialog, HWND hwnd) {
            HWND message = dialog.GetPage(CPrefsDlg::MESSAGE)->PageHwnd();
            HWND appearance = dialog.GetPage(CPrefsDlg::APPEARANCE)->PageHwnd();
            SendMessageW(message, WM_COMMAND, MAKEWPARAM(IDC_COMPOSE_FONT, BN_CLICKED), 0);
            SendMessageW(appearance, WM_COMMAND, MAKEWPARAM(IDC_CONTACTS_FONT, BN_CLICKED), 0);
            Click(message, IDC_ENTER_NEW_LINE);
            PressApply(hwnd);
            return IDOK;
        });
        store.InvalidateComposeFont();
        store.InvalidateContactsFont();
        if (!c.weight) {
            EXPECT_EQ(L"(missing)", Local(L"ComposeFontName"));
            EXPECT_EQ(L"(missing)", Local(L"ContactsFontName"));
            continue;
        }
        EXPECT_EQ(face, Local(L"ComposeFontName"));
        EXPECT_EQ(L"-19", Local(L"ComposeFontHeight"));
        EXPECT_EQ(c.bold ? L"1" : L"0", Local(L"ComposeFontBold"));
        EXPECT_EQ(L"1", Local(L"ComposeFontItalic"));
        EXPECT_EQ(std::to_wstring(RGB(10, 20, 30)), Local(L"ComposeFontColor"));
        EXPECT_EQ(face, Local(L"ContactsFontName"));
        EXPECT_EQ(L"-19", Local(L"ContactsFontHeight"));
        // What the client reads is the new font.
        EXPECT_EQ(-19, store.GetComposeFontHeight());
        EXPECT_EQ(c.bold, store.GetComposeFontBold());
        EXPECT_EQ(-19, store.GetContactsFontHeight());
    }
}

// The folder buttons open the folder browser with the page's title and
// keep the chosen folder; the clear command purges every history file of
// the user's folder with the days in the field.
TEST_F(PrefsLive, TheFolderPagesBrowseAndTheClearCommandPurgesEveryHistoryFile)
{
    SignInAs(L"alice", L"alice-pw");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring root = std::wstring(temp) + L"tqprefs-hist-" + std::to_wstring(GetCurrentProcessId());
    std::wstring mine = root + L"\\" + CPrefsHistoryDlg::UserFolderName(Str(ProvUserGetAuthId(user)).c_str());
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW(mine.c_str(), nullptr);
    for (const wchar_t *name : {L"\\a.hst", L"\\b.hst", L"\\c.txt"}) {
        HANDLE h = CreateFileW((mine + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(h);
    }
    static std::vector<std::pair<std::wstring, int>> purged;
    purged.clear();
    // b.hst keeps its old messages: the report names it.
    g_prefsPurgeHistoryFile = [](const wchar_t *path, int days) {
        purged.emplace_back(path, days);
        return std::wstring(path).find(L"\\b.hst") == std::wstring::npos;
    };
    wb::AnswerBoxes(IDYES);
    wb::AnswerFileDialog(root);
    wb::AnswerFileDialog(root);
    Run(CPrefsDlg::HISTORY, [&](CPrefsDlg &dialog, HWND hwnd) {
        HWND history = dialog.GetPage(CPrefsDlg::HISTORY)->PageHwnd();
        HWND files = dialog.GetPage(CPrefsDlg::FILES)->PageHwnd();
        Click(history, IDC_BROWSE);
        Click(files, IDC_BROWSE);
        Type(history, IDC_HISTORY_DAYS, L"7");
        Click(history, IDC_CLEAR_HISTORY);
        PressApply(hwnd);
        return IDCANCEL;
    });
    g_prefsPurgeHistoryFile = nullptr;
    wb::AnswerBoxes(IDOK);
    ASSERT_EQ(2u, wb::FileDialogs().size());
    EXPECT_EQ(Str(LoadResString(IDS_HISTORY_FOLDER_TITLE)), wb::FileDialogs()[0].title);
    EXPECT_EQ(Str(LoadResString(IDS_DOWNLOAD_FOLDER_TITLE)), wb::FileDialogs()[1].title);
    EXPECT_EQ(root, Str(store.GetHistoryPath()));
    EXPECT_EQ(root, Str(store.GetDownloadPath()));
    std::sort(purged.begin(), purged.end());
    EXPECT_EQ((std::vector<std::pair<std::wstring, int>>{{mine + L"\\a.hst", 7}, {mine + L"\\b.hst", 7}}), purged);
    const std::wstring notCleared = Str(LoadResString(IDS_HISTORY_NOT_CLEARED));
    const std::vector<std::wstring> boxes = BoxTexts();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(FormatNumber(IDS_HISTORY_CLEAR_ASK, 7), boxes[0]);
    EXPECT_EQ(0u, boxes[1].find(notCleared.substr(0, notCleared.find(L'%')))) << "not the message of success";
    EXPECT_NE(std::wstring::npos, boxes[1].find(mine + L"\\b.hst"));
    EXPECT_EQ(std::wstring::npos, boxes[1].find(mine + L"\\a.hst"));
    for (const wchar_t *name : {L"\\a.hst", L"\\b.hst", L"\\c.txt"})
        DeleteFileW((mine + name).c_str());
    RemoveDirectoryW(mine.c_str());
    RemoveDirectoryW(root.c_str());
}

TEST(PrefsPaths, DeviceNamesAreFoundInAnyPartOfAPath)
{
    const struct {
        const wchar_t *path;
        bool device;
    } cases[] = {
        {L"C:\\NUL", true},          {L"C:\\work\\con.txt", true}, {L"\\\\.\\PhysicalDrive0", true},
        {L"\\\\?\\C:\\x", true},     {L"D:\\lpt1\\x", true},       {L"C:\\COM9 .wav", true},
        {L"C:\\console\\x", false},  {L"C:\\com10", false},        {L"C:\\sounds\\nul-free.wav", false},
        {L"C:\\Users\\aux_files", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.device, PathNamesDevice(c.path)) << std::string(c.path, c.path + wcslen(c.path));
}

} // namespace
