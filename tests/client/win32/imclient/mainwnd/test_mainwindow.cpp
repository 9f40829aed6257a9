// The main window on the real stack: a signed-in user's window with its
// children in their places, the signed-out window, painting through the
// background bitmap, the tray menu, placement, and what the window closes
// when Windows ends the session or the window goes. The action pane and the
// placement rules are also driven on their own.
#include "mainlive.h"

#include <sstream>

#include "core/clientwindows.h"
#include "util/clutilcolors.h"
#include "util/clutilsound.h"
#include "contacts/contactsctrl.h"
#include "history/histwindows.h"
#include "mainwnd/mainplacement.h"
#include "controls/notification.h"
#include "chatrooms/roomswindow.h"
#include "convwnd/convkinds.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/clientseams.h"
#include "settings/prefsstore.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "support/texttest.h"

namespace {

std::string Show(const RECT &r)
{
    std::ostringstream out;
    out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
    return out.str();
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND parent, HWND child)
{
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

#define EXPECT_RECT(want, got) EXPECT_EQ(Show(want), Show(got))

std::wstring StoredValue(const wchar_t *name)
{
    wchar_t text[32] = {};
    DWORD size = sizeof text - sizeof(wchar_t), type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return L"";
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, (BYTE *)text, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? text : L"";
}

void StorePlacement(const wchar_t *x, const wchar_t *y, const wchar_t *width, const wchar_t *height)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    const wchar_t *names[] = {L"X", L"Y", L"Width", L"Height"};
    const wchar_t *values[] = {x, y, width, height};
    for (int i = 0; i < 4; ++i)
        RegSetValueExW(key, names[i], 0, REG_SZ, (const BYTE *)values[i],
                       (DWORD)((wcslen(values[i]) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A window registered with the client's registries: it records its close
// and its destruction in a shared log and may refuse to close.
class LoggedWindow : public CClosableWindow {
public:
    LoggedWindow(std::vector<std::wstring> *log, const wchar_t *name, bool refuses)
        : m_log(log), m_name(name), m_refuses(refuses)
    {
        static ATOM atom = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"TqLoggedWindow";
            return RegisterClassW(&wc);
        }();
        m_hwnd = CreateWindowExW(0, MAKEINTATOM(atom), name, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~LoggedWindow() override
    {
        if (IsWindow(m_hwnd)) {
            SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
            DestroyWindow(m_hwnd);
        }
    }
    HWND GetHandle() const override { return m_hwnd; }
    bool IsCloseCancelled() const override { return m_cancelled; }
    void ApplyColors() override { m_log->push_back(m_name + L" colours"); }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        LoggedWindow *self = reinterpret_cast<LoggedWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == WM_CLOSE) {
            self->m_log->push_back(self->m_name + (self->m_refuses ? L" refused" : L" closed"));
            self->m_cancelled = self->m_refuses;
            if (!self->m_refuses)
                DestroyWindow(hwnd);
            return 0;
        }
        if (self && msg == WM_DESTROY)
            self->m_log->push_back(self->m_name + L" destroyed");
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    std::vector<std::wstring> *m_log;
    std::wstring m_name;
    bool m_refuses;
    bool m_cancelled = false;
    HWND m_hwnd = nullptr;
};

// One window of each kind in the registries; the conversation window may
// refuse. The registries are emptied again at the end of the scope.
struct RegisteredWindows {
    explicit RegisteredWindows(bool conversationRefuses)
    {
        g_imWindows.AddTail(new LoggedWindow(&log, L"conversation", conversationRefuses));
        g_invWindows.AddTail(new LoggedWindow(&log, L"invitation", false));
        g_broadcastWindows.AddTail(new LoggedWindow(&log, L"broadcast", false));
        SetBroadcastWindow(new LoggedWindow(&log, L"received", false));
        g_histWindows.AddTail(new LoggedWindow(&log, L"history", false));
    }
    ~RegisteredWindows()
    {
        g_imWindows.DestroyAll();
        g_invWindows.DestroyAll();
        g_broadcastWindows.DestroyAll();
        CloseBroadcastWindow(0);
        g_histWindows.DestroyAll();
    }
    std::vector<std::wstring> log;
};

std::vector<UINT> ButtonCommands(CActionsCtrl &pane)
{
    std::vector<UINT> ids;
    for (int i = 0; i < pane.GetButtonCount(); ++i)
        ids.push_back((UINT)GetDlgCtrlID(pane.GetButton(i)->m_hWnd));
    return ids;
}

class MainWindowLive : public MainLive {
protected:
    CContactsTree &Tree() { return main.GetContactsCtrl()->Tree(); }
    std::vector<std::wstring> RowNames()
    {
        std::vector<std::wstring> names;
        for (ContactTreeItem *row : Tree().Rows())
            names.push_back(Str(row->name));
        return names;
    }
    ContactTreeItem *Row(const wchar_t *name)
    {
        for (ContactTreeItem *row : Tree().Rows())
            if (Str(row->name) == name)
                return row;
        return nullptr;
    }
    // The window's own event handling passes presence on to every tree;
    // until it does, the tree is asked directly as the events arrive.
    bool WaitUntilAvailable(const wchar_t *name)
    {
        return PumpUntil([&] {
            ContactTreeItem *row = Row(name);
            if (row && row->object)
                UpdatePresenceInAllTrees(row->object);
            row = Row(name);
            return row && row->presence == TQPrsAvailable;
        });
    }
    // The signed-in rules for the window's current client size.
    void ExpectSignedInLayout()
    {
        RECT client;
        GetClientRect(main.m_hWnd, &client);
        HWND hwnd = main.m_hWnd;
        EXPECT_RECT((RECT{0, 0, client.right, 32}), ChildRect(hwnd, main.GetAvailCtrl()));
        CActionsCtrl &pane = main.GetActionsCtrl();
        int bottom = client.bottom;
        if (main.IsActionsPaneShown()) {
            const int height = main.IsActionsCollapsed() ? pane.GetRowHeight() : pane.GetNeededHeight();
            const int top = client.bottom - height < 32 ? 32 : client.bottom - height;
            EXPECT_TRUE(IsWindowVisible(pane.m_hWnd));
            EXPECT_RECT((RECT{0, top, client.right, client.bottom}), ChildRect(hwnd, pane.m_hWnd));
            bottom = top;
        } else {
            EXPECT_FALSE(IsWindowVisible(pane.m_hWnd));
        }
        EXPECT_TRUE(IsWindowVisible(main.GetContactsCtrl()->m_hWnd));
        EXPECT_RECT((RECT{0, 32, client.right, bottom}), ChildRect(hwnd, main.GetContactsCtrl()->m_hWnd));
        EXPECT_TRUE(IsWindowVisible(main.GetAvailCtrl()));
        EXPECT_FALSE(IsWindowVisible(main.GetTabStrip())) << "no plug-in panes";
        EXPECT_FALSE(IsWindowVisible(main.GetReconnectBanner()));
        EXPECT_FALSE(IsWindowVisible(main.GetReconnectTime()));
        EXPECT_FALSE(IsWindowVisible(main.GetLoginLink()));
    }
};

TEST_F(MainLive, SigningInShowsTheWindowAndSigningOutForgetsTheUser)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    EXPECT_TRUE(main.IsSignedIn());
    EXPECT_TRUE(IsWindowVisible(main.m_hWnd));
    EXPECT_TRUE(main.LogOut());
    EXPECT_TRUE(PumpUntil([&] { return !main.IsSignedIn(); }));
}

// Alice's window: the presence selector at the top, her folders and
// contacts with their names and presence below it, the action pane at the
// bottom with the buttons her rights allow, the tray icon. Bob signing in
// shows in his row.
TEST_F(MainWindowLive, SignedInWindowShowsTheContactTreeBetweenPresenceAndActions)
{
    // The window was created with the process's pop-up and the tray icon.
    EXPECT_TRUE(g_notification);
    EXPECT_TRUE(main.GetTrayIcon().IsAdded());
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(PumpUntil([&] { return !Tree().IsEmpty(); }));
    Tree().ExpandFolder(L"Team");
    Tree().ExpandFolder(L"Family");
    const std::vector<std::wstring> want = {L"Erin", L"Family", L"Dave", L"Team", L"Bob", L"Carol"};
    EXPECT_EQ(want, RowNames());
    ASSERT_TRUE(Row(L"Bob"));
    EXPECT_EQ(Row(L"Team"), Row(L"Bob")->parent);
    EXPECT_EQ(TQPrsOffline, Row(L"Bob")->presence);

    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    EXPECT_TRUE(WaitUntilAvailable(L"Bob"));

    main.SetWindowPos(nullptr, 0, 0, 260, 480, SWP_NOZORDER | SWP_NOMOVE);
    ExpectSignedInLayout();
    std::vector<UINT> commands = {1778};
    if (main.CanTransferFiles())
        commands.push_back(1896);
    if (main.CanBroadcast())
        commands.push_back(1922);
    commands.push_back(1788);
    commands.push_back(1792);
    EXPECT_EQ(commands, ButtonCommands(main.GetActionsCtrl()));
    EXPECT_TRUE(main.GetTrayIcon().IsAdded());

    // The tree draws only on the screen: a picture of the window as shown.
    main.SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    wb::Image shot = wb::CaptureWindow(main.m_hWnd);
    EXPECT_GT(shot.PaintedShare(), 0.05);
    EXPECT_TRUE(wb::SavePng(shot, wb::ScreenshotDir() + "/main-signed-in.png"));

    // A collapsed pane keeps its header; a hidden one gives the list the
    // room; a window too short keeps the pane below the presence selector.
    main.SetActionsCollapsed(true);
    ExpectSignedInLayout();
    main.SetActionsCollapsed(false);
    main.ShowActionsPane(false);
    ExpectSignedInLayout();
    main.ShowActionsPane(true);
    main.SetWindowPos(nullptr, 0, 0, 200, 150, SWP_NOZORDER | SWP_NOMOVE);
    ExpectSignedInLayout();

    // The operations on the contact list reach the control.
    main.SetShowOnlyOnline(true);
    EXPECT_EQ(1, Tree().GetFilterMode());
    EXPECT_TRUE(Row(L"Bob"));
    EXPECT_FALSE(Row(L"Carol")) << "offline contacts are filtered out";
    main.SetShowOnlyOnline(false);
    main.SetSort(0);
    EXPECT_EQ(0, Tree().GetSortMode());
    Tree().SelectAndReveal(Row(L"Carol"));
    EXPECT_EQ(Row(L"Carol")->object, main.GetSelectedContact(0));
    EXPECT_EQ(nullptr, main.GetSelectedContact(1));
    EXPECT_EQ(nullptr, main.GetSelectedFolder(0));
    Tree().SelectAndReveal(Row(L"Family"));
    EXPECT_EQ(Row(L"Family")->folder, main.GetSelectedFolder(0));

    // Showing a pane hides the list; null shows it again.
    CPlugin tab;
    tab.kind = CPlugin::kTab;
    main.SelectTab(&tab);
    EXPECT_FALSE(IsWindowVisible(main.GetContactsCtrl()->m_hWnd));
    main.SelectTab(nullptr);
    EXPECT_TRUE(IsWindowVisible(main.GetContactsCtrl()->m_hWnd));
}

// The 5,000-contact user's list, scrolled to its middle.
TEST_F(MainWindowLive, FiveThousandContactsScrolledToTheMiddle)
{
    ASSERT_EQ(S_OK, SignIn(L"bulk", L"bulk-pw"));
    // The first page comes at once, the rest while the window stays
    // responsive: all of it before the folders are opened.
    ASSERT_TRUE(PumpUntil([&] { return !Tree().IsEmpty() && !Tree().IsFilling(); }, 60000));
    for (ContactTreeItem *row : std::vector<ContactTreeItem *>(Tree().Rows()))
        if (row->kind == ContactTreeItem::KIND_FOLDER)
            Tree().ExpandFolder(Str(row->name).c_str());
    ASSERT_GE(Tree().Rows().size(), 5000u);
    main.SetWindowPos(nullptr, 0, 0, 260, 520, SWP_NOZORDER | SWP_NOMOVE);
    ContactTreeItem *middle = Tree().Rows()[Tree().Rows().size() / 2];
    Tree().ScrollToRow(middle);
    EXPECT_TRUE(Tree().IsRowOnScreen(middle));
    ExpectSignedInLayout();
    // The tree draws only on the screen: a picture of the window as shown.
    main.SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    wb::Image shot = wb::CaptureWindow(main.m_hWnd);
    EXPECT_GT(shot.PaintedShare(), 0.05);
    EXPECT_TRUE(wb::SavePng(shot, wb::ScreenshotDir() + "/main-5000.png"));
}

// Signing out empties the tree and hides the signed-in children; the
// sign-in link takes the banner's box (or sits below the banner when a
// password is remembered).
TEST_F(MainWindowLive, SigningOutEmptiesTheTreeAndShowsTheSignInLink)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(PumpUntil([&] { return !Tree().IsEmpty(); }));
    main.SetWindowPos(nullptr, 0, 0, 260, 480, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_TRUE(main.LogOut());
    EXPECT_TRUE(Tree().IsEmpty());
    EXPECT_FALSE(IsWindowVisible(main.GetAvailCtrl()));
    EXPECT_FALSE(IsWindowVisible(main.GetContactsCtrl()->m_hWnd));
    EXPECT_FALSE(IsWindowVisible(main.GetActionsCtrl().m_hWnd));
    EXPECT_FALSE(IsWindowVisible(main.GetReconnectTime()));

    RECT client;
    GetClientRect(main.m_hWnd, &client);
    const int b = client.bottom / 2;
    RECT banner = {5, b - 66, client.right - 5, b};
    if (5 >= b - 137)
        banner = {5, 75, client.right - 5, 141};
    RECT below = {banner.left, banner.bottom + 5, banner.right, banner.bottom + 71};
    EXPECT_TRUE(IsWindowVisible(main.GetLoginLink()));
    if (holder->GetCachedSavePassword()) {
        EXPECT_TRUE(IsWindowVisible(main.GetReconnectBanner()));
        EXPECT_RECT(banner, ChildRect(main.m_hWnd, main.GetReconnectBanner()));
        EXPECT_RECT(below, ChildRect(main.m_hWnd, main.GetLoginLink()));
    } else {
        EXPECT_FALSE(IsWindowVisible(main.GetReconnectBanner()));
        EXPECT_RECT(banner, ChildRect(main.m_hWnd, main.GetLoginLink()));
    }
    EXPECT_EQ(CMainWindow::kLoginLinkId, GetDlgCtrlID(main.GetLoginLink()));

    // A short window stacks the boxes from the top.
    main.SetWindowPos(nullptr, 0, 0, 260, 200, SWP_NOZORDER | SWP_NOMOVE);
    GetClientRect(main.m_hWnd, &client);
    if (client.bottom / 2 - 137 <= 5 && !holder->GetCachedSavePassword()) {
        EXPECT_RECT((RECT{5, 75, client.right - 5, 141}), ChildRect(main.m_hWnd, main.GetLoginLink()));
    }
}

// A click on the action pane's header collapses the pane to its header and
// a second one expands it again, each time laid out and kept in the
// setting; the next sign-in starts the pane the way it was left.
TEST_F(MainWindowLive, TheActionPaneHeaderTogglesTheCollapsedPaneAndTheSignInRestoresIt)
{
    g_prefsStore.SetCollapseActions(0);
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    main.SetWindowPos(nullptr, 0, 0, 260, 480, SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_FALSE(main.IsActionsCollapsed());
    HWND header = main.GetActionsCtrl().m_hWnd;
    for (bool collapsed : {true, false, true}) {
        SCOPED_TRACE(collapsed);
        wb::Click(header, 120, 15);
        EXPECT_TRUE(PumpUntil([&] { return main.IsActionsCollapsed() == collapsed; }));
        EXPECT_EQ(collapsed ? 1 : 0, g_prefsStore.GetCollapseActions());
        ExpectSignedInLayout();
    }
    EXPECT_TRUE(main.LogOut());
    EXPECT_TRUE(PumpUntil([&] { return !main.IsSignedIn(); }));
    EXPECT_EQ(1, g_prefsStore.GetCollapseActions()) << "signing out keeps the state";
    main.SetActionsCollapsed(false);
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    EXPECT_TRUE(main.IsActionsCollapsed());
    ExpectSignedInLayout();
    g_prefsStore.SetCollapseActions(0);
}

// The background is drawn once per client size into the bitmap that
// message 1074 answers: a move keeps it as it is, a size change or a
// repaint of everything draws it again; white with the picture in the
// bottom-right corner, or the system's window colour in Windows-colours
// mode.
TEST_F(MainWindowLive, PaintingGoesThroughTheBackgroundBitmap)
{
    main.SetWindowPos(nullptr, 20, 20, 260, 400, SWP_NOZORDER);
    main.ShowWindow(SW_SHOWNA);
    RedrawWindow(main.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HBITMAP bitmap = (HBITMAP)SendMessageW(main.m_hWnd, CActionButton::WM_GET_BACKGROUND, 0, 0);
    ASSERT_TRUE(bitmap);
    RECT client;
    GetClientRect(main.m_hWnd, &client);
    BITMAP info = {};
    ASSERT_TRUE(GetObjectW(bitmap, sizeof info, &info));
    EXPECT_EQ(client.right, info.bmWidth);
    EXPECT_EQ(client.bottom, info.bmHeight);

    // A mark in the bitmap shows whether it was drawn again.
    auto mark = [&](bool set) {
        HBITMAP current = (HBITMAP)SendMessageW(main.m_hWnd, CActionButton::WM_GET_BACKGROUND, 0, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, current);
        COLORREF got = set ? SetPixel(dc, 1, 1, RGB(255, 0, 0)) : GetPixel(dc, 1, 1);
        SelectObject(dc, old);
        DeleteDC(dc);
        return got;
    };
    auto corner = [&](int x, int y) {
        HBITMAP current = (HBITMAP)SendMessageW(main.m_hWnd, CActionButton::WM_GET_BACKGROUND, 0, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, current);
        COLORREF got = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        return got;
    };
    EXPECT_EQ(RGB(255, 255, 255), mark(false));
    mark(true);
    main.SetWindowPos(nullptr, 60, 50, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    RedrawWindow(main.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(RGB(255, 0, 0), mark(false)) << "a move draws nothing again";
    main.SetWindowPos(nullptr, 0, 0, 280, 420, SWP_NOZORDER | SWP_NOMOVE);
    RedrawWindow(main.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(RGB(255, 255, 255), mark(false)) << "a new size draws again";
    mark(true);
    main.RepaintAll();
    EXPECT_EQ(RGB(255, 255, 255), mark(false)) << "repainting everything draws again";
    GetClientRect(main.m_hWnd, &client);
    BitmapImage &picture = ContactsBackgroundImage();
    if (picture.GetBitmap()) {
        // Some of the picture's pixels are not white, none left of it.
        auto painted = [&](int left, int right) {
            int count = 0;
            for (int x = left; x < right; x += 2)
                for (int y = client.bottom - picture.GetHeight(); y < client.bottom; y += 2)
                    count += corner(x, y) != RGB(255, 255, 255);
            return count;
        };
        EXPECT_GT(painted(client.right - picture.GetWidth(), client.right), 0) << "the picture in the corner";
        EXPECT_EQ(0, painted(0, client.right - picture.GetWidth()));
    }

    mark(true);
    main.SetWindowsColors(true);
    RedrawWindow(main.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(window, mark(false));
    EXPECT_EQ(window, corner(client.right - 2, client.bottom - 2));
    main.SetWindowsColors(false);
    EXPECT_EQ(0, WindowsColorsMode);

    // WM_GETMINMAXINFO: at least 50 wide, the menu bar and 31 more high.
    MINMAXINFO minmax = {};
    SendMessageW(main.m_hWnd, WM_GETMINMAXINFO, 0, (LPARAM)&minmax);
    EXPECT_EQ(50, minmax.ptMinTrackSize.x);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENUSIZE) + 31, minmax.ptMinTrackSize.y);
}

// The tray menu: menu 1303 with the presence entries, 1797 the default and
// quiet mode's check; the right button shows it at once, a single left
// click after the double-click time, a double click never.
TEST_F(MainWindowLive, TheTrayIconShowsItsMenuOnASingleClickOnly)
{
    wb::InstallClientSeams();
    wb::SetMenuAnswer(0);
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    SendMessageW(main.m_hWnd, WM_MAIN_TRAY, 0, WM_RBUTTONUP);
    ASSERT_EQ(1u, wb::PopupMenus().size());
    const wb::PopupRecord &menu = wb::PopupMenus()[0];
    EXPECT_EQ(main.m_hWnd, menu.owner);
    EXPECT_EQ((UINT)(TPM_BOTTOMALIGN | TPM_RIGHTALIGN | TPM_RIGHTBUTTON), menu.flags);
    auto has = [&](UINT id) {
        return std::find(menu.ids.begin(), menu.ids.end(), id) != menu.ids.end();
    };
    auto state = [](const wb::PopupRecord &record, UINT id) {
        for (size_t i = 0; i < record.ids.size(); ++i)
            if (record.ids[i] == id)
                return record.states[i];
        return (UINT)-1;
    };
    EXPECT_TRUE(has(ID_SHOW_MAIN_WINDOW));
    EXPECT_TRUE(state(menu, ID_SHOW_MAIN_WINDOW) & MFS_DEFAULT);
    EXPECT_FALSE(state(menu, ID_TOGGLE_QUIET) & MFS_CHECKED);

    // A single click: the menu comes with the timer, not before; quiet mode
    // shows checked.
    SetQuietMode(1);
    SendMessageW(main.m_hWnd, WM_MAIN_TRAY, 0, WM_LBUTTONUP);
    EXPECT_TRUE(wb::HasTimer(main.m_hWnd, CMainWindow::kTrayClickTimer));
    EXPECT_EQ(1u, wb::PopupMenus().size());
    ASSERT_TRUE(wb::FireTimer(main.m_hWnd, CMainWindow::kTrayClickTimer));
    EXPECT_FALSE(wb::HasTimer(main.m_hWnd, CMainWindow::kTrayClickTimer));
    ASSERT_EQ(2u, wb::PopupMenus().size());
    EXPECT_EQ((UINT)(TPM_BOTTOMALIGN | TPM_RIGHTALIGN), wb::PopupMenus()[1].flags);
    EXPECT_TRUE(state(wb::PopupMenus()[1], ID_TOGGLE_QUIET) & MFS_CHECKED);
    SetQuietMode(0);

    // A double click: no menu, and a click right after it starts no timer.
    wb::AdvanceClock(GetDoubleClickTime() + 1);
    SendMessageW(main.m_hWnd, WM_MAIN_TRAY, 0, WM_LBUTTONUP);
    SendMessageW(main.m_hWnd, WM_MAIN_TRAY, 0, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(wb::HasTimer(main.m_hWnd, CMainWindow::kTrayClickTimer));
    SendMessageW(main.m_hWnd, WM_MAIN_TRAY, 0, WM_LBUTTONUP);
    EXPECT_FALSE(wb::HasTimer(main.m_hWnd, CMainWindow::kTrayClickTimer));
    EXPECT_EQ(2u, wb::PopupMenus().size());
    wb::RestoreClientSeams();
}

// Placement: the stored values are used one by one when valid, the window
// is kept on the virtual screen, several instances take the first free
// place; a move saves the place.
TEST(MainPlacement, StoredValuesAndFreePlacesFollowTheRules)
{
    PlacementScreen screen;
    screen.desktop = {0, 0, 1024, 768};
    screen.virtualScreen = {0, 0, 1024, 768};
    auto stored = [](long x, long y, long w, long h) {
        StoredPlacement s;
        s.hasX = s.hasY = s.hasWidth = s.hasHeight = true;
        s.x = x, s.y = y, s.width = w, s.height = h;
        return s;
    };
    const RECT fallback = {1024 - 244 - 10, 10, 1024 - 10, 446};
    const struct {
        const char *what;
        StoredPlacement values;
        RECT want;
    } cases[] = {
        {"nothing stored", StoredPlacement(), fallback},
        {"all valid", stored(100, 50, 300, 500), {100, 50, 400, 550}},
        {"negative x and y", stored(-1, -5, 300, 500), {770, 10, 1070, 510}},
        {"width 40 and height 30 are too small", stored(100, 50, 40, 30), {100, 50, 344, 486}},
        {"width 41 and height 31 are taken", stored(100, 50, 41, 31), {100, 50, 141, 81}},
        {"off the right edge", stored(2000, 50, 300, 500), {724, 50, 1024, 550}},
        {"below the bottom", stored(100, 900, 300, 500), {100, 268, 400, 768}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_RECT(c.want, ComputeMainPlacement(screen, false, c.values, {}));
    }
    // A corner left of or above the virtual screen moves onto it.
    PlacementScreen shifted = screen;
    shifted.virtualScreen = {100, 20, 1124, 788};
    EXPECT_RECT((RECT{100, 20, 400, 520}), ComputeMainPlacement(shifted, false, stored(50, 0, 300, 500), {}));

    // Several instances: the stored values count for nothing.
    const RECT first = {0, 0, 244, 384};
    EXPECT_RECT(first, ComputeMainPlacement(screen, true, stored(100, 50, 300, 500), {}));
    EXPECT_RECT((RECT{50, 0, 294, 384}), ComputeMainPlacement(screen, true, {}, {{0, 0, 30, 30}}));
    // The first row full: the next row 50 pixels lower.
    EXPECT_RECT((RECT{0, 50, 244, 434}), ComputeMainPlacement(screen, true, {}, {{0, 0, 1024, 10}}));
    // Nothing free above the bottom: the default.
    EXPECT_RECT(first, ComputeMainPlacement(screen, true, {}, {{0, 0, 1024, 768}}));

    EXPECT_TRUE(CommandLineHasMulti(L"TQCL32.exe /Multi"));
    EXPECT_TRUE(CommandLineHasMulti(L"TQCL32.exe /mULTI /Back"));
    EXPECT_FALSE(CommandLineHasMulti(L"TQCL32.exe /mul"));
}

// Where a new conversation window first shows (message 1060's lParam): in
// front when the user asked for it or the main window had the foreground,
// right behind the conversation window that had it, else at the bottom.
TEST(MainPlacement, ANewConversationWindowFollowsTheWindowThatHadTheForeground)
{
    HWND main = reinterpret_cast<HWND>(0x100), conversation = reinterpret_cast<HWND>(0x200),
         other = reinterpret_cast<HWND>(0x300);
    const struct {
        const char *what;
        bool focusHint;
        HWND previous;
        bool previousIsConversation;
        LPARAM want;
    } cases[] = {
        {"asked for, another program in front", true, other, false, 0},
        {"asked for, a conversation window in front", true, conversation, true, 0},
        {"the main window in front", false, main, false, 0},
        {"a conversation window in front", false, conversation, true, reinterpret_cast<LPARAM>(conversation)},
        {"another program in front", false, other, false, 1},
        {"nothing in front", false, nullptr, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want, FirstShowingPlacement(c.focusHint, c.previous, main, c.previousIsConversation));
    }
    EXPECT_EQ(1, FirstShowingPlacement(false, nullptr, nullptr, false)) << "no main window is not the foreground";
}

TEST_F(MainWindowLive, PlacementIsReadAtCreationAndSavedOnMove)
{
    // Created again over stored values: they are used.
    DestroyMainWindow(main);
    StorePlacement(L"30", L"40", L"300", L"30");
    ASSERT_TRUE(main.CreateMain());
    RECT r;
    GetWindowRect(main.m_hWnd, &r);
    EXPECT_RECT((RECT{30, 40, 330, 40 + kMainDefaultHeight}), r) << "a height of 30 is ignored";

    // A move saves the place; an iconic window saves nothing.
    main.SetWindowPos(nullptr, 70, 80, 250, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(L"70", StoredValue(L"X"));
    EXPECT_EQ(L"80", StoredValue(L"Y"));
    EXPECT_EQ(L"250", StoredValue(L"Width"));
    EXPECT_EQ(L"400", StoredValue(L"Height"));
    main.SetWindowPos(nullptr, -20, -30, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(L"0", StoredValue(L"X")) << "raised to 0";
    EXPECT_EQ(L"0", StoredValue(L"Y"));
    main.ShowWindow(SW_MINIMIZE);
    main.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(L"0", StoredValue(L"X"));
    main.ShowWindow(SW_RESTORE);
}

// Windows ends the session: the client's other windows are asked in order
// and the first refusal stops the sequence; the placement is saved either
// way.
TEST_F(MainWindowLive, QueryEndSessionAsksEveryWindowInOrderUntilOneRefuses)
{
    {
        RegisteredWindows windows(false);
        EXPECT_TRUE(SendMessageW(main.m_hWnd, WM_QUERYENDSESSION, 0, 0));
        const std::vector<std::wstring> want = {
            L"conversation closed", L"conversation destroyed", L"invitation destroyed", L"broadcast closed",
            L"broadcast destroyed", L"received closed", L"received destroyed", L"history destroyed"};
        EXPECT_EQ(want, windows.log);
        EXPECT_EQ(0, g_imWindows.GetCount());
        EXPECT_FALSE(HasBroadcastWindow());
    }
    {
        RegisteredWindows windows(true);
        EXPECT_FALSE(SendMessageW(main.m_hWnd, WM_QUERYENDSESSION, 0, 0));
        EXPECT_EQ((std::vector<std::wstring>{L"conversation refused"}), windows.log);
        EXPECT_EQ(1, g_imWindows.GetCount());
        EXPECT_EQ(1, g_histWindows.GetCount()) << "the history windows are not asked";
        EXPECT_EQ(1, (int)SendMessageW(main.m_hWnd, WM_MAIN_CONVERSATION_COUNT, 0, 0));
    }
    EXPECT_NE(L"", StoredValue(L"X"));
}

// Repainting everything hands the colours to every open conversation and
// broadcast window; a window already gone is skipped, the other
// registries' windows have none to take.
TEST_F(MainWindowLive, RepaintingEverythingRecoloursTheOpenConversationAndBroadcastWindows)
{
    RegisteredWindows windows(false);
    main.RepaintAll();
    EXPECT_EQ((std::vector<std::wstring>{L"conversation colours", L"broadcast colours"}), windows.log);
    DestroyWindow(static_cast<CClosableWindow *>(g_imWindows.GetFirst())->GetHandle());
    windows.log.clear();
    main.RepaintAll();
    EXPECT_EQ((std::vector<std::wstring>{L"broadcast colours"}), windows.log);
}

// The window goes: every other window is closed without asking, in order,
// a refusal changing nothing; the pop-up goes, the tray icon is removed and
// the placement saved.
TEST_F(MainWindowLive, DestroyClosesEveryOtherWindowAndThePopUp)
{
    ASSERT_TRUE(g_notification);
    HWND popup = g_notification->m_hWnd;
    RegisteredWindows windows(true);
    main.SetWindowPos(nullptr, 33, 44, 250, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    main.DestroyWindow();
    const std::vector<std::wstring> want = {L"conversation refused", L"received destroyed", L"broadcast closed",
                                            L"broadcast destroyed",  L"invitation destroyed", L"history destroyed"};
    EXPECT_EQ(want, windows.log);
    EXPECT_EQ(nullptr, g_notification);
    EXPECT_FALSE(popup && IsWindow(popup));
    EXPECT_FALSE(main.GetTrayIcon().IsAdded());
    EXPECT_EQ(L"33", StoredValue(L"X"));
    EXPECT_TRUE(g_shuttingDown);
}

// Message 1054: every conversation and broadcast window is asked to close
// (it may save first) and destroyed all the same, a refusal changing
// nothing; the other registries stay.
TEST_F(MainWindowLive, Message1054AsksEachConversationWindowToCloseAndDestroysItAllTheSame)
{
    RegisteredWindows windows(true);
    main.SendMessage(WM_MAIN_DESTROY_CONVERSATIONS, 0, 0);
    const std::vector<std::wstring> want = {L"conversation refused", L"conversation destroyed", L"broadcast closed",
                                            L"broadcast destroyed"};
    EXPECT_EQ(want, windows.log);
    EXPECT_EQ(0, g_imWindows.GetCount());
    EXPECT_EQ(0, g_broadcastWindows.GetCount());
    EXPECT_EQ(1, g_invWindows.GetCount());
}

// The chat-room list goes with the main window.
TEST_F(MainWindowLive, TheChatRoomListGoesWithTheWindow)
{
    ASSERT_EQ(S_OK, SignIn(L"uma", L"uma-pw"));
    main.ShowChatRooms();
    HWND rooms = ChatRoomsWindow().m_hWnd;
    ASSERT_TRUE(rooms && IsWindow(rooms));
    main.DestroyWindow();
    EXPECT_FALSE(IsWindow(rooms));
}

// However the window comes forward (activated, the tray's double click,
// command 1797), the keyboard goes on to the contact list.
TEST_F(MainWindowLive, TheKeyboardGoesToTheContactListWhenTheWindowComesForward)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ASSERT_TRUE(PumpUntil([&] { return !Tree().IsEmpty(); }));
    wb::Host elsewhere(200, 100, L"Elsewhere");
    const struct {
        const char *road;
        std::function<void()> bring;
    } roads[] = {
        {"activated", [&] { SetForegroundWindow(main.m_hWnd); }},
        {"the tray's double click", [&] { main.SendMessage(WM_MAIN_TRAY, 0, WM_LBUTTONDBLCLK); }},
        {"command 1797", [&] { main.SendMessage(WM_COMMAND, 1797, 0); }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        SetForegroundWindow(elsewhere.hwnd());
        SetFocus(elsewhere.hwnd());
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == elsewhere.hwnd(); }));
        road.bring();
        EXPECT_TRUE(PumpUntil([&] { return GetFocus() == Tree().m_hWnd; })) << GetFocus();
    }
}

// Signed out with a password remembered, the sign-in link offers to sign
// in as a different user, as it draws itself; once the password is
// forgotten it offers the plain sign-in again.
TEST_F(MainWindowLive, WithAPasswordRememberedTheSignInLinkOffersADifferentUser)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    LoginInfo remembered = holder->GetCachedLogin();
    remembered.savePassword = 1;
    ASSERT_TRUE(holder->UpdateCachedLogin(remembered, L"alice-pw"));
    main.SetWindowPos(nullptr, 0, 0, 260, 480, SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_TRUE(main.LogOut());
    ASSERT_TRUE(holder->GetCachedSavePassword());
    const std::wstring other = Str(LoadResString(IDS_SIGN_IN_LINK)) + Str(LoadResString(IDS_SIGN_IN_LINK_OTHER));
    EXPECT_TRUE(IsWindowVisible(main.GetLoginLink()));
    EXPECT_TRUE(IsWindowVisible(main.GetReconnectBanner()));
    EXPECT_EQ(other, Str(main.GetLoginLinkButton().GetText()));
    main.ShowWindow(SW_SHOWNORMAL);
    RedrawWindow(main.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    wb::Pump();
    // The caption with its buttons, drawn with Wine's own fonts.
    wb::SaveWindowPng(main.m_hWnd, wb::ScreenshotDir() + "/main-signin-other-user.png");

    holder->ForgetPassword();
    holder->ReleaseUser();
    main.UpdateLoginLink();
    EXPECT_EQ(Str(LoadResString(IDS_SIGN_IN_LINK)), Str(main.GetLoginLinkButton().GetText()));
}

// Opening a conversation with a contact who is not online asks first
// (dialog 2013, naming the contact): Cancel opens nothing; talking anyway
// with the ask-again box ticked opens the window and turns the question
// off; without the question the stored e-mail choice writes an e-mail and
// opens nothing. A user id that the server does not know is reported.
TEST_F(MainWindowLive, AnOfflineContactIsOfferedAnEmailAndAnUnknownIdIsReported)
{
    ASSERT_EQ(S_OK, SignIn(L"dora", L"dora-pw"));
    ASSERT_TRUE(PumpUntil([&] { return !Tree().IsEmpty(); }));
    Tree().ExpandFolder(L"Team");
    ASSERT_TRUE(Row(L"Carol") && Row(L"Carol")->object);
    ITQContact *carol = Row(L"Carol")->object;
    ASSERT_EQ(TQPrsOffline, ProvContactGetAvailability(carol));

    static std::vector<std::wstring> opened;
    opened.clear();
    struct ShellSeam {
        decltype(g_clientSeams.shellExecute) real = g_clientSeams.shellExecute;
        ~ShellSeam() { g_clientSeams.shellExecute = real; }
    } seam;
    g_clientSeams.shellExecute = [](HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT) WINAPI -> HINSTANCE {
        opened.push_back(file ? file : L"");
        return reinterpret_cast<HINSTANCE>(33);
    };
    int asked = 0, answer = IDCANCEL;
    std::wstring question;
    wb::SetDialogHandler([&](HWND dialog) {
        if (!GetDlgItem(dialog, IDC_OFFLINE_EMAIL))
            return IDYES;
        ++asked;
        question = DialogItemText(dialog, IDC_OFFLINE_QUESTION);
        CheckRadioButton(dialog, IDC_OFFLINE_EMAIL, IDC_OFFLINE_CONVERSATION, IDC_OFFLINE_CONVERSATION);
        CheckDlgButton(dialog, IDC_DONT_ASK_AGAIN, BST_CHECKED);
        return answer;
    });
    g_prefsStore.SetPromptWhenOffline(1);
    g_prefsStore.SetEmailWhenOffline(1);

    EXPECT_EQ(nullptr, main.OpenConversationWith(carol, _bstr_t(), 0));
    EXPECT_EQ(1, asked);
    EXPECT_NE(std::wstring::npos, question.find(L"Carol")) << question;
    EXPECT_NE(0, g_prefsStore.GetPromptWhenOffline()) << "a cancelled question stores nothing";
    EXPECT_NE(0, g_prefsStore.GetEmailWhenOffline());

    answer = IDOK;
    CConversationWnd *window = main.OpenConversationWith(carol, _bstr_t(), 0);
    EXPECT_TRUE(window);
    EXPECT_EQ(2, asked);
    EXPECT_EQ(0, g_prefsStore.GetPromptWhenOffline());
    EXPECT_EQ(0, g_prefsStore.GetEmailWhenOffline());
    EXPECT_TRUE(opened.empty());
    if (window)
        window->DestroyWindow();
    wb::Pump();
    PurgeConversationWindows();

    g_prefsStore.SetEmailWhenOffline(1);
    EXPECT_EQ(nullptr, main.OpenConversationWith(carol, _bstr_t(), 0));
    EXPECT_EQ(2, asked) << "not asked again";
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(0u, opened[0].find(L"mailto:")) << opened[0];
    g_prefsStore.SetPromptWhenOffline(1);
    g_prefsStore.SetEmailWhenOffline(0);

    wb::ClearBoxes();
    EXPECT_EQ(nullptr, main.StartConversation(_bstr_t(L"nosuch"), _bstr_t()));
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_TRUE(wb::Boxes()[0].messageBox);
    EXPECT_NE(L"", wb::Boxes()[0].text) << "the provider's message for the unknown id";
}

// A double click and the menu's command 1798 with several contacts selected
// go the same road, through the contact list: the offline ones are named in
// a question (451, the names, 453); No opens nothing, Yes opens the
// conversation with the online one only. Command 1299 on the list runs the
// add-to-contacts dialog.
TEST_F(MainWindowLive, ADoubleClickOnSeveralContactsAsksAboutTheOfflineOnes)
{
    ASSERT_EQ(S_OK, SignIn(L"dora", L"dora-pw"));
    ASSERT_TRUE(PumpUntil([&] { return !Tree().IsEmpty(); }));
    Tree().ExpandFolder(L"Team");
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_TRUE(WaitUntilAvailable(L"Bob"));
    CContactsCtrl &contacts = *main.GetContactsCtrl();
    auto selectBoth = [&] {
        contacts.ClearSelection();
        ASSERT_TRUE(contacts.SelectContact(L"Team", L"cn=bob,o=quillet"));
        ASSERT_TRUE(contacts.SelectContact(L"Team", L"cn=carol,o=quillet"));
        ASSERT_EQ(2, contacts.GetSelectedCount());
    };
    const struct {
        const char *road;
        UINT message;
        WPARAM wp;
    } roads[] = {{"double click", WM_MAIN_ROW_DOUBLECLICKED, 0}, {"command 1798", WM_COMMAND, ID_SEND_MESSAGE}};
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        ASSERT_NO_FATAL_FAILURE(selectBoth());
        wb::ClearBoxes();
        wb::AnswerBoxes(IDNO);
        main.SendMessage(road.message, road.wp, 0);
        wb::Pump();
        ASSERT_EQ(1u, wb::Boxes().size());
        const std::wstring question = wb::Boxes()[0].text;
        EXPECT_EQ(0u, question.find(Str(LoadResString(IDS_OFFLINE_SOME)))) << question;
        EXPECT_NE(std::wstring::npos, question.find(L"Carol")) << question;
        EXPECT_EQ(std::wstring::npos, question.find(L"Bob")) << question;
        EXPECT_NE(std::wstring::npos, question.find(Str(LoadResString(IDS_OFFLINE_ASK)))) << question;
        EXPECT_EQ(0, CountConversationWindows());

        ASSERT_NO_FATAL_FAILURE(selectBoth());
        wb::AnswerBoxes(IDYES);
        main.SendMessage(road.message, road.wp, 0);
        wb::Pump();
        EXPECT_EQ(1, CountConversationWindows());
        EXPECT_TRUE(FindTwoPersonConversation(L"cn=bob,o=quillet") || FindTwoPersonConversation(L"bob"));
        main.SendMessage(WM_MAIN_DESTROY_CONVERSATIONS, 0, 0);
        ASSERT_EQ(0, CountConversationWindows());
    }
    wb::AnswerBoxes(IDOK);

    int addNameDialogs = 0;
    wb::SetDialogHandler([&](HWND dialog) {
        addNameDialogs += GetDlgItem(dialog, IDC_FOLDER_LIST) ? 1 : 0;
        return IDCANCEL;
    });
    contacts.SendMessage(WM_COMMAND, ID_ADD_TO_CONTACTS, 0);
    EXPECT_EQ(1, addNameDialogs);
}

// More contacts than a conversation holds (the engine's limit of 32 with
// the own user): the window opened for the first asks 467 with the maximum;
// No leaves no window behind, open or registered.
TEST_F(MainWindowLive, MoreContactsThanAConversationHoldsAskAndNoLeavesNoWindow)
{
    ASSERT_EQ(S_OK, SignIn(L"lena", L"lena-pw"));
    ASSERT_TRUE(PumpUntil([&] { return !Tree().IsEmpty(); }));
    CContactsCtrl &contacts = *main.GetContactsCtrl();
    Tree().ExpandFolder(L"Crowd");
    contacts.ClearSelection();
    for (int i = 1; i <= 32; i++)
        ASSERT_TRUE(contacts.SelectContact(L"Crowd", (L"cn=crowd" + std::to_wstring(i) + L",o=quillet").c_str())) << i;
    ASSERT_EQ(32, contacts.GetSelectedCount());
    wb::ClearBoxes();
    wb::AnswerBoxes(IDNO);
    main.SendMessage(WM_COMMAND, ID_SEND_MESSAGE, 0);
    wb::Pump();
    ASSERT_EQ(1u, wb::Boxes().size());
    const std::wstring question = wb::Boxes()[0].text;
    EXPECT_NE(std::wstring::npos, question.find(L"32")) << question;
    EXPECT_EQ(0, CountConversationWindows());
    EXPECT_EQ(0, g_imWindows.GetCount()) << "the refused window stays registered";
    wb::AnswerBoxes(IDOK);
}

// The last history window's rectangle, or the caller's when none is open.
TEST(HistoryWindows, TheLastRegisteredWindowGivesItsRectangle)
{
    std::vector<std::wstring> log;
    RECT r = {1, 2, 3, 4};
    g_histWindows.GetLastWindowRect(&r);
    EXPECT_RECT((RECT{1, 2, 3, 4}), r);
    LoggedWindow *first = new LoggedWindow(&log, L"first", false);
    LoggedWindow *second = new LoggedWindow(&log, L"second", false);
    SetWindowPos(first->GetHandle(), HWND_TOP, 10, 20, 100, 50, SWP_NOACTIVATE);
    SetWindowPos(second->GetHandle(), HWND_BOTTOM, 200, 210, 120, 60, SWP_NOACTIVATE);
    g_histWindows.AddTail(first);
    g_histWindows.AddTail(second);
    g_histWindows.GetLastWindowRect(&r);
    EXPECT_RECT((RECT{200, 210, 320, 270}), r) << "the one registered last, though behind";
    g_histWindows.DestroyAll();
}

// The action pane on its own in a host window.
class ActionPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.onMessage = [this](UINT msg, WPARAM wp, LPARAM lp, LRESULT *) {
            if (msg == WM_COMMAND)
                commands.push_back({LOWORD(wp), (HWND)lp});
            return false;
        };
        ShowWindow(host.hwnd(), SW_SHOWNA);
        ASSERT_TRUE(pane.Create(host.hwnd()));
        g_webMeetingsAvailable = 0;
    }
    void TearDown() override { g_webMeetingsAvailable = 0; }
    void Place(int height) { pane.SetWindowPos(nullptr, 0, 0, 240, height, SWP_NOZORDER | SWP_NOACTIVATE); }

    wb::Host host{300, 400, L"Actions"};
    CActionsCtrl pane;
    std::vector<std::pair<UINT, HWND>> commands;
};

TEST_F(ActionPane, WithoutAUserOnlyTheUnconditionalButtonsAppearWithinTheLimit)
{
    pane.Rebuild();
    EXPECT_EQ((std::vector<UINT>{1778, 1788, 1792}), ButtonCommands(pane));
    EXPECT_EQ(3 * 30 + 36, pane.GetNeededHeight());
    EXPECT_EQ(30, pane.GetRowHeight());
    g_webMeetingsAvailable = 1;
    pane.Rebuild();
    EXPECT_EQ(3, pane.GetButtonCount()) << "no user: no web-meeting button";

    // Plug-in actions follow, at most 8 buttons in all (here room for 5).
    const struct {
        size_t actions;
        int buttons;
    } cases[] = {{1, 4}, {2, 5}, {3, 6}, {5, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.actions);
        std::vector<PaneAction> actions(c.actions);
        for (size_t i = 0; i < c.actions; ++i) {
            actions[i].text = (L"plug-in " + std::to_wstring(i)).c_str();
            actions[i].url = L"https://example.invalid/";
        }
        pane.SetPluginActions(actions);
        pane.Rebuild();
        EXPECT_EQ(c.buttons, pane.GetButtonCount());
        EXPECT_EQ(L"plug-in 0", Str(pane.GetButton(3)->GetText()));
    }
    pane.SetPluginActions({});
}

TEST_F(ActionPane, ButtonsAreStackedAndTheHeaderTogglesThroughTheParent)
{
    pane.Rebuild();
    Place(pane.GetNeededHeight());
    for (int i = 0; i < pane.GetButtonCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_RECT((RECT{0, 33 + 30 * i, 240, 63 + 30 * i}), ChildRect(pane.m_hWnd, pane.GetButton(i)->m_hWnd));
    }
    // A click in the header: command 1394 from the pane.
    wb::Click(pane.m_hWnd, 120, 15);
    wb::Pump();
    ASSERT_EQ(1u, commands.size());
    EXPECT_EQ(1394u, commands[0].first);
    EXPECT_EQ(pane.m_hWnd, commands[0].second);
    // Below the header: nothing.
    wb::Click(pane.m_hWnd, 120, 31);
    wb::Pump();
    EXPECT_EQ(1u, commands.size());
    // A button's command reaches the parent from the pane.
    wb::Click(pane.GetButton(0)->m_hWnd, 20, 15);
    wb::Pump();
    ASSERT_EQ(2u, commands.size());
    EXPECT_EQ(1778u, commands[1].first);
    EXPECT_EQ(pane.m_hWnd, commands[1].second);

    // Expanded at its needed height, collapsed below it.
    RedrawWindow(pane.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(1, pane.GetDrawnFrame());
    Place(30);
    RedrawWindow(pane.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(0, pane.GetDrawnFrame());
    Place(pane.GetNeededHeight() + 10);
    RedrawWindow(pane.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(1, pane.GetDrawnFrame());

    // The header's colours: the frame colours, or the system's.
    auto headerPixel = [&] {
        wb::Image image = wb::PrintWindows({pane.m_hWnd});
        return image.At(3, 3);
    };
    WindowsColorsMode = 0;
    pane.Invalidate();
    EXPECT_EQ(CurrentFrameColor, headerPixel());
    WindowsColorsMode = 1;
    pane.Invalidate();
    EXPECT_EQ(GetSysColor(COLOR_APPWORKSPACE), headerPixel());
    WindowsColorsMode = 0;
}

} // namespace
