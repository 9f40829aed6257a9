// The results window itself: creation, children, layout, the splitter,
// menus, the viewer's context menu and the commands that are not searching,
// saving or printing (see arcresults.h).
#include "arcresults.h"

#include <commctrl.h>

#include <algorithm>

#include "about/aboutdlg.h"
#include "arcprogress.h"
#include "controls/accelhook.h"
#include "core/clientseams.h"
#include "core/tqlanglib.h"
#include "core/tqrestext.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "util/clutilhelp.h"
#include "util/clutilsystem.h"
#include "util/clutilwindows.h"
#include "util/syslib.h"
#include "tqatlwinbase.h"

namespace {

const int kEdge = 4;
// Layout gives the list this height each time, so a resize also puts a dragged splitter back.
const int kListHeight = 250;
const int kSplitterHeight = 4;
const int kMinListHeight = 50;
const DWORD kViewerStyle = 0x50A10944;
const DWORD kRebarStyle = 0x5680A149;
const DWORD kToolbarStyle = 0x56001B4C;
const DWORD kStatusStyle = 0x50000800;

// Stop is left out of both tables because EnableCommands switches it the opposite way.
const UINT kToolbarCommands[] = {ID_SAVE_TEXT,  ID_SAVE_LIST, ID_PRINT_TEXT,  ID_PRINT_LIST,
                                 ID_NEXT_PAGE,  ID_PREVIOUS_PAGE, ID_NEW_SEARCH};
const UINT kMenuCommands[] = {ID_SAVE_TEXT,  ID_SAVE_LIST, ID_PRINT_TEXT,   ID_PRINT_LIST,
                              ID_NEW_SEARCH, ID_NEXT_PAGE, ID_PREVIOUS_PAGE};

// Mapping both corners in one call matters in a mirrored window, where MapWindowPoints then swaps
// left and right to keep the rectangle in order.
RECT ChildRect(HWND parent, HWND child)
{
    RECT rc = {};
    ::GetWindowRect(child, &rc);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rc), 2);
    return rc;
}

// Command 0 makes a separator. A label is stored as a pointer, so it must live until the button
// has been inserted; -1 stands for no label.
TBBUTTON Button(int image, UINT command, const wchar_t *label = nullptr)
{
    TBBUTTON b = {};
    b.iBitmap = image;
    b.idCommand = (int)command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = command ? (BTNS_BUTTON | BTNS_AUTOSIZE) : BTNS_SEP;
    b.iString = label ? (INT_PTR)label : -1;
    return b;
}

} // namespace

// The list owns one reference for each summary; taking the entry out first means that no released
// pointer stays in the list.
void CSessionList::ReleaseAll()
{
    while (GetCount())
        static_cast<ITQArcSessionSummary *>(RemoveHead())->Release();
}

// The 1 sends the viewer's messages to alternate message map 1 of this class, where the context
// menu handlers are.
CLogResults::CLogResults() : m_viewer(this, 1)
{
    m_faceColour = GetSysColor(COLOR_BTNFACE);
    m_faceBrush = CreateSolidBrush(m_faceColour);
}

CLogResults::~CLogResults()
{
    // OnDestroy does most of the clean-up and clears the pointers. The tests below are for what is
    // still held, such as an archive user set when no window was ever made.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    if (m_faceBrush)
        DeleteObject(m_faceBrush);
    m_participants.DeleteAll();
    if (m_search)
        m_search->Release();
    if (m_archiveUser) {
        // The logout needs the user object, so it comes before the release.
        ProvUserLogout(m_archiveUser);
        m_archiveUser->Release();
    }
}

// Takes over the caller's reference without adding one; the destructor or OnDestroy gives it back.
// A user held before is released but not logged out.
void CLogResults::SetArchiveUser(ITQUser *archiveUser)
{
    if (m_archiveUser)
        m_archiveUser->Release();
    m_archiveUser = archiveUser;
}

HWND CLogResults::CreateResults() { return Create(nullptr); }

// During a fetch the window cannot simply go, because FillResults is still running further up the
// stack. The two flags end the wait and make FillResults post the close; otherwise the window is
// destroyed at once.
void CLogResults::RequestClose()
{
    if (m_busy) {
        m_stopRequested = true;
        m_closePending = true;
    } else if (m_hWnd) {
        DestroyWindow();
    }
}

std::wstring CLogResults::GetStatusText() const
{
    // SB_GETTEXTW is given no buffer size; the texts that FillResults sets are built in 260
    // characters and fit in this one.
    wchar_t text[512] = L"";
    if (m_status)
        ::SendMessageW(m_status, SB_GETTEXTW, 0, (LPARAM)text);
    return text;
}

// ---- creation -------------------------------------------------------------------

LRESULT CLogResults::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    m_shown = false;
    // The window exists but stays off the screen until a first search is accepted in
    // ShowSearchDialog. A cancelled first search destroys it unseen.
    SetWindowPos(nullptr, -5000, -5000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    HICON icon = (HICON)::LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 0, 0,
                                     LR_DEFAULTSIZE | LR_SHARED);
    if (icon)
        SendMessage(WM_SETICON, ICON_BIG, (LPARAM)icon);
    m_menu = ::LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_ARCHIVE));
    if (m_menu)
        ::SetMenu(m_hWnd, m_menu);

    HWND list = GetSessionList();
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    RECT client = {};
    GetClientRect(&client);
    // The first three columns take 330 pixels and the text column the rest less 5, so a client
    // area 800 wide gives it 465.
    struct Column {
        UINT title;
        int width;
    } columns[] = {{IDS_COLUMN_KIND, 25},
                   {IDS_COLUMN_TIME, 130},
                   {IDS_PARTICIPANTS, 175},
                   {IDS_COLUMN_TEXT, client.right - 335}};
    for (int i = 0; i < 4; i++) {
        _bstr_t title = LoadResString(columns[i].title);
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        // An empty _bstr_t may convert to a null pointer, so the column gets an empty title
        // instead.
        col.pszText = title.length() ? (wchar_t *)title : const_cast<wchar_t *>(L"");
        col.cx = columns[i].width;
        col.iSubItem = i;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, (WPARAM)i, (LPARAM)&col);
    }
    CreateChildren();
    m_words = L"";
    // Year 0 means no date, so the first search dialog starts without limits.
    m_start.wYear = m_end.wYear = 0;
    m_animation = GetDlgItem(IDC_SEARCH_ANIMATION);
    // The template's size came before the children existed.
    Layout();
    // Posted, not called: the modal search dialog would otherwise run inside WM_INITDIALOG and
    // Create could not return before the user had answered it.
    PostMessage(WM_COMMAND, ID_NEW_SEARCH, 0);
    InstallAccelHook(m_hWnd, IDA_ARCHIVE);
    return TRUE;
}

// Children are made without a useful size and placed by Layout afterwards. Each may fail: its
// handle then stays null, and the code that uses it tests for that.
void CLogResults::CreateChildren()
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_COOL_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    // Loading this library registers the RichEdit20W class, so it must come before the viewer is
    // created. The static loads it once and keeps it for the life of the process.
    static HMODULE richEdit = LoadSystemLibrary(L"RICHED20.DLL");
    (void)richEdit;
    HWND viewer = ::CreateWindowExW(0, L"RichEdit20W", L"", kViewerStyle, 0, 0, 0, 0, m_hWnd,
                                    (HMENU)(INT_PTR)IDC_ARC_VIEWER, tqatl::ModuleInstance(), nullptr);
    if (viewer) {
        m_viewer.SubclassWindow(viewer);
        m_viewer.Init();
    }
    // A plain static control is transparent to mouse hit tests, so presses over the splitter
    // arrive at this window, where OnLButtonDown compares them with its rectangle.
    m_splitter = ::CreateWindowExW(0, L"static", L"", 0x50000000, 0, 0, 0, 0, m_hWnd,
                                   (HMENU)(INT_PTR)IDC_ARC_SPLITTER, tqatl::ModuleInstance(), nullptr);
    CreateToolbar();
    m_status = ::CreateWindowExW(0, L"msctls_statusbar32", L"", kStatusStyle, 0, 0, 0, 0, m_hWnd, (HMENU)0,
                                 tqatl::ModuleInstance(), nullptr);
    if (m_status) {
        ::SendMessageW(m_status, SB_SETTEXTW, 0, (LPARAM)L"");
        // A right edge of -1 makes the single part reach to the end of the bar.
        int right = -1;
        ::SendMessageW(m_status, SB_SETPARTS, 1, (LPARAM)&right);
    }
}

// The toolbar is made with eight unlabelled entries; the new-search label and the stop and page
// buttons are added after the images are set. The rebar then takes the toolbar as its one band.
void CLogResults::CreateToolbar()
{
    RECT client = {};
    GetClientRect(&client);
    m_rebar = ::CreateWindowExW(WS_EX_TOOLWINDOW, REBARCLASSNAMEW, L"", kRebarStyle, 0, 0, client.right, 16, m_hWnd,
                                (HMENU)(INT_PTR)IDC_ARC_REBAR, tqatl::ModuleInstance(), nullptr);
    if (!m_rebar)
        return;
    TBBUTTON first[] = {Button(5, ID_SAVE_TEXT), Button(6, ID_SAVE_LIST), Button(0, 0),
                        Button(7, ID_PRINT_TEXT), Button(8, ID_PRINT_LIST), Button(0, 0),
                        Button(9, ID_NEW_SEARCH), Button(0, 0)};
    m_toolbar = CreateToolbarEx(m_rebar, kToolbarStyle, IDC_ARC_TOOLBAR, 0, nullptr, 0, first, 8, 16, 16, 16, 16,
                                sizeof(TBBUTTON));
    if (!m_toolbar)
        return;
    // Its commands and tips come to this window, not to the rebar.
    ::SendMessageW(m_toolbar, TB_SETPARENT, (WPARAM)m_hWnd, 0);
    HDC screen = ::GetDC(nullptr);
    // 1 is LAYOUT_RTL: a mirrored screen gets the other image strip.
    const bool rtl = screen && GetDCLayout(screen) == 1;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    m_toolbarImages.Load(rtl ? IDB_TOOLBAR_RTL : IDB_TOOLBAR, 16);
    ::SendMessageW(m_toolbar, TB_SETIMAGELIST, 0, (LPARAM)m_toolbarImages.GetImageList());
    ::SendMessageW(m_toolbar, TB_SETHOTIMAGELIST, 0, (LPARAM)m_toolbarImages.GetImageList());
    ::SendMessageW(m_toolbar, TB_SETDISABLEDIMAGELIST, 0, (LPARAM)m_toolbarImages.GetImageList());

    _bstr_t newSearch = LoadResString(IDS_NEW_SEARCH), stop = LoadResString(IDS_STOP_SEARCH),
            previous = LoadResString(IDS_PREVIOUS_PAGE), next = LoadResString(IDS_NEXT_PAGE);
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    // New search was created without a label, so only its text is changed here; the button keeps
    // its place and image.
    info.dwMask = TBIF_TEXT;
    info.pszText = newSearch.length() ? (wchar_t *)newSearch : const_cast<wchar_t *>(L"");
    ::SendMessageW(m_toolbar, TB_SETBUTTONINFOW, ID_NEW_SEARCH, (LPARAM)&info);
    // Positions allow for the entries inserted before them, so the order counts. Stop at 6 pushes
    // new search to 7 and the last separator to 8, and the page buttons follow at 9 and 10.
    struct Insert {
        int at;
        TBBUTTON button;
    } inserts[] = {{6, Button(12, ID_STOP_SEARCH, stop.length() ? (const wchar_t *)stop : L"")},
                   {9, Button(10, ID_PREVIOUS_PAGE, previous.length() ? (const wchar_t *)previous : L"")},
                   {10, Button(11, ID_NEXT_PAGE, next.length() ? (const wchar_t *)next : L"")}};
    for (Insert &i : inserts)
        ::SendMessageW(m_toolbar, TB_INSERTBUTTONW, (WPARAM)i.at, (LPARAM)&i.button);

    const DWORD size = (DWORD)::SendMessageW(m_toolbar, TB_GETBUTTONSIZE, 0, 0);
    // With a client width of 600 and buttons 60 wide this is 600 + 6 * 64 = 984, and the band
    // below asks for at least 1004.
    m_minBandWidth = client.right + 6 * (LOWORD(size) + 4);
    REBARBANDINFOW band = {};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID;
    band.fStyle = RBBS_CHILDEDGE | RBBS_NOVERT;
    band.hwndChild = m_toolbar;
    band.wID = IDC_ARC_BAND;
    band.cxMinChild = (UINT)(m_minBandWidth + 20);
    band.cyMinChild = HIWORD(size);
    ::SendMessageW(m_rebar, RB_INSERTBANDW, (WPARAM)-1, (LPARAM)&band);
}

// ---- layout and the splitter ----------------------------------------------------------

LRESULT CLogResults::OnSize(UINT msg, WPARAM wp, LPARAM lp, BOOL &)
{
    // A status bar moves itself to the bottom when it gets WM_SIZE. It must do so before Layout,
    // which reads its top edge as the lower limit.
    if (m_status)
        ::SendMessageW(m_status, msg, wp, lp);
    Layout();
    return 0;
}

// Stacks rebar, list, splitter and viewer from the top, and the viewer takes what is left above
// the status bar. A missing rebar or status bar leaves its space to the others.
void CLogResults::Layout()
{
    RECT client = {};
    GetClientRect(&client);
    int top = 0;
    if (m_rebar) {
        RECT rb = ChildRect(m_hWnd, m_rebar);
        ::MoveWindow(m_rebar, 0, 0, client.right, rb.bottom - rb.top, TRUE);
        top = rb.bottom - rb.top;
    }
    int bottom = client.bottom;
    if (m_status) {
        RECT sb = ChildRect(m_hWnd, m_status);
        bottom = sb.top;
    }
    const int width = client.right - 2 * kEdge;
    const int listTop = top + kEdge;
    ::MoveWindow(GetSessionList(), kEdge, listTop, width, kListHeight, TRUE);
    const int splitterTop = listTop + kListHeight;
    if (m_splitter)
        ::MoveWindow(m_splitter, kEdge, splitterTop, width, kSplitterHeight, TRUE);
    const int viewerTop = splitterTop + kSplitterHeight;
    // With a rebar 30 high and the status bar at 480, the list lies at 34 to 284, the splitter
    // ends at 288 and the viewer gets 480 - 4 - 288 = 188. In a very low window the height stops
    // at 0 and does not turn negative.
    if (m_viewer.m_hWnd)
        ::MoveWindow(m_viewer.m_hWnd, kEdge, viewerTop, width, std::max(0, bottom - kEdge - viewerTop), TRUE);
    PlaceAnimation();
}

void CLogResults::PlaceAnimation()
{
    if (!m_animation)
        return;
    HWND list = GetSessionList();
    ::SetWindowPos(m_animation, list, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Centres the animation over the list as it lies now, so this has to run again after each move
    // of the list. An animation 100 wide over a list of 600 starts 250 in.
    RECT lr = ChildRect(m_hWnd, list), ar = ChildRect(m_hWnd, m_animation);
    const int w = ar.right - ar.left, h = ar.bottom - ar.top;
    ::SetWindowPos(m_animation, nullptr, lr.left + (lr.right - lr.left - w) / 2, lr.top + (lr.bottom - lr.top - h) / 2,
                   0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CLogResults::OnLButtonDown(UINT, WPARAM, LPARAM lp, BOOL &bHandled)
{
    POINT at = {(short)LOWORD(lp), (short)HIWORD(lp)};
    RECT bar = m_splitter ? ChildRect(m_hWnd, m_splitter) : RECT{};
    // A press outside the splitter is left to the default handling; bHandled must be cleared for
    // that.
    if (!m_splitter || !::PtInRect(&bar, at)) {
        bHandled = FALSE;
        return 0;
    }
    // From here OnMouseMove moves the panes. The capture keeps the moves and the release coming
    // when the pointer leaves the window.
    m_dragging = true;
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZENS));
    ::SetCapture(m_hWnd);
    m_lastMouse = at;
    return 0;
}

LRESULT CLogResults::OnMouseMove(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // The casts to short keep the sign: with the mouse captured, a position left of or above the
    // window is negative.
    POINT at = {(short)LOWORD(lp), (short)HIWORD(lp)};
    if (!m_dragging) {
        RECT bar = m_splitter ? ChildRect(m_hWnd, m_splitter) : RECT{};
        m_hover = m_splitter && ::PtInRect(&bar, at);
        ::SetCursor(::LoadCursorW(nullptr, m_hover ? IDC_SIZENS : IDC_ARROW));
        return 0;
    }
    // The distance since the last accepted position; list, splitter and viewer shift by the same
    // amount, while the list's top and the viewer's bottom stay where they are.
    const int dy = at.y - m_lastMouse.y;
    HWND list = GetSessionList();
    RECT lr = ChildRect(m_hWnd, list), sr = ChildRect(m_hWnd, m_splitter), vr = ChildRect(m_hWnd, m_viewer.m_hWnd);
    // A refused move leaves m_lastMouse alone, so the distance keeps counting from the last good
    // position. With a list 60 high, -20 is refused (40 is under 50), and when the pointer comes
    // back to -8 the list becomes 52.
    if (lr.bottom + dy - lr.top < kMinListHeight || vr.top + dy > vr.bottom)
        return 0;
    ::MoveWindow(list, lr.left, lr.top, lr.right - lr.left, lr.bottom - lr.top + dy, TRUE);
    ::MoveWindow(m_splitter, sr.left, sr.top + dy, sr.right - sr.left, sr.bottom - sr.top, TRUE);
    ::MoveWindow(m_viewer.m_hWnd, vr.left, vr.top + dy, vr.right - vr.left, vr.bottom - vr.top - dy, TRUE);
    m_lastMouse = at;
    PlaceAnimation();
    return 0;
}

LRESULT CLogResults::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    // A release that ends no drag belongs to the default handling.
    if (!m_dragging) {
        bHandled = FALSE;
        return 0;
    }
    m_dragging = false;
    ::ReleaseCapture();
    return 0;
}

LRESULT CLogResults::OnCtlColorStatic(UINT, WPARAM wp, LPARAM lp, BOOL &bHandled)
{
    HWND control = (HWND)lp;
    // The null test keeps a message without a control from matching a splitter that was not
    // created.
    if (control && control == m_splitter) {
        ::SetBkColor((HDC)wp, m_faceColour);
        // The brush belongs to this object and is deleted in the destructor; the one returned for
        // the animation is the system's and must not be deleted.
        return (LRESULT)m_faceBrush;
    }
    if (control && control == m_animation) {
        ::SetBkColor((HDC)wp, GetSysColor(COLOR_WINDOW));
        return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
    }
    bHandled = FALSE;
    return 0;
}

// ---- commands and their states ------------------------------------------------------

void CLogResults::EnableCommands(bool enable)
{
    if (m_toolbar) {
        // Enables the page buttons too, whatever the position; FillResults corrects them
        // afterwards. Stop works just while the others do not.
        for (UINT command : kToolbarCommands)
            ::SendMessageW(m_toolbar, TB_ENABLEBUTTON, command, MAKELONG(enable ? TRUE : FALSE, 0));
        ::SendMessageW(m_toolbar, TB_ENABLEBUTTON, ID_STOP_SEARCH, MAKELONG(enable ? FALSE : TRUE, 0));
    }
    if (m_menu)
        for (UINT command : kMenuCommands)
            ::EnableMenuItem(m_menu, command, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

LRESULT CLogResults::OnInitMenu(UINT, WPARAM wp, LPARAM, BOOL &)
{
    HMENU menu = (HMENU)wp;
    // FillResults sets the page commands on the toolbar only, so the menu copies their states from
    // there each time it opens. Without a toolbar the state is 0 and both are greyed.
    for (UINT command : {ID_NEXT_PAGE, ID_PREVIOUS_PAGE}) {
        const LRESULT state = m_toolbar ? ::SendMessageW(m_toolbar, TB_GETSTATE, command, 0) : 0;
        ::EnableMenuItem(menu, command, MF_BYCOMMAND | (state == TBSTATE_ENABLED ? MF_ENABLED : MF_GRAYED));
    }
    ::EnableMenuItem(menu, ID_STOP_SEARCH, MF_BYCOMMAND | (m_busy ? MF_ENABLED : MF_GRAYED));
    return 0;
}

void CLogResults::SetStatusText(const wchar_t *text)
{
    if (m_status)
        ::SendMessageW(m_status, SB_SETTEXTW, 0, (LPARAM)(text ? text : L""));
}

LRESULT CLogResults::OnToolTip(int, NMHDR *header, BOOL &)
{
    NMTTDISPINFOW *info = reinterpret_cast<NMTTDISPINFOW *>(header);
    // The id of a button's command is also the id of its tip string.
    _bstr_t tip = LoadResString((UINT)header->idFrom);
    // szText holds 80 characters, so a longer tip is cut to 79 and its terminator.
    lstrcpynW(info->szText, tip.length() ? (const wchar_t *)tip : L"", 80);
    info->lpszText = info->szText;
    info->hinst = nullptr;
    return 0;
}

LRESULT CLogResults::OnCloseCommand(WORD, WORD, HWND, BOOL &)
{
    // A close during a fetch is only noted. WaitSearchResult then gives up, and FillResults posts
    // the close command once it has finished.
    if (m_busy) {
        m_closePending = true;
        return 0;
    }
    // Read before the window goes, so that no member is needed after DestroyWindow.
    const bool exit = m_exitOnClose;
    DestroyWindow();
    if (exit && g_appControllerLink)
        g_appControllerLink->Exit();
    return 0;
}

LRESULT CLogResults::OnHelp(WORD, WORD, HWND, BOOL &)
{
    if (!m_busy)
        OpenHelpPage();
    return 0;
}

LRESULT CLogResults::OnAbout(WORD, WORD, HWND, BOOL &)
{
    CAboutDlg dialog;
    dialog.DoModal(m_hWnd);
    return 0;
}

LRESULT CLogResults::OnCopyKey(WORD, WORD, HWND, BOOL &)
{
    // The key reaches this window whichever child has the focus, so it copies only when the viewer
    // has it.
    if (::GetFocus() == m_viewer.m_hWnd)
        m_viewer.Copy();
    return 0;
}

LRESULT CLogResults::OnContextMenuKey(WORD, WORD, HWND, BOOL &)
{
    // A position of -1 is how Windows marks a context menu opened from the keyboard;
    // OnViewerContextMenu then uses the caret.
    if (::GetFocus() == m_viewer.m_hWnd)
        ::SendMessageW(m_viewer.m_hWnd, WM_CONTEXTMENU, (WPARAM)m_viewer.m_hWnd, (LPARAM)-1);
    return 0;
}

// ---- the viewer's context menu (alternate map 1) ------------------------------------------

LRESULT CLogResults::OnViewerContextMenu(UINT, WPARAM, LPARAM lp, BOOL &)
{
    HMENU menu = ::LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_TRANSCRIPT));
    // The popup is part of the loaded menu and is destroyed with it, so each way out destroys just
    // the outer menu.
    HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
        if (menu)
            ::DestroyMenu(menu);
        return 0;
    }
    POINT at = {(short)LOWORD(lp), (short)HIWORD(lp)};
    // The -1 of the keyboard has 0xFFFF as its low word, so this bit is set. The menu then opens
    // one line below the caret and does not cover the text there.
    if (LOWORD(lp) & 0x8000) {
        m_viewer.GetCaretScreenPos(&at);
        at.y += m_viewer.GetLineHeight();
    }
    // The viewer owns the popup, so WM_INITMENUPOPUP and the chosen command go to it and come back
    // here through the alternate map.
    g_clientSeams.trackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, m_viewer.m_hWnd, nullptr);
    ::DestroyMenu(menu);
    return 0;
}

LRESULT CLogResults::OnViewerInitMenuPopup(UINT, WPARAM wp, LPARAM, BOOL &)
{
    HMENU popup = (HMENU)wp;
    ::EnableMenuItem(popup, ID_VIEW_SELECT_ALL,
                     MF_BYCOMMAND | (m_viewer.GetTextLength() > 0 ? MF_ENABLED : MF_GRAYED));
    ::EnableMenuItem(popup, ID_VIEW_COPY, MF_BYCOMMAND | (m_viewer.HasSelection() ? MF_ENABLED : MF_GRAYED));
    return 0;
}

LRESULT CLogResults::OnViewerCopy(WORD, WORD, HWND, BOOL &)
{
    m_viewer.Copy();
    return 0;
}

LRESULT CLogResults::OnViewerSelectAll(WORD, WORD, HWND, BOOL &)
{
    m_viewer.SelectAll();
    return 0;
}

// ---- the end --------------------------------------------------------------------------------

LRESULT CLogResults::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    RemoveAccelHook();
    // The rows hold references to their summaries. Child windows outlast this message of their
    // parent, so the list can still be emptied here.
    DeleteAllRows();
    if (m_splitter) {
        ::DestroyWindow(m_splitter);
        m_splitter = nullptr;
    }
    // The image lists are taken from the toolbar before they are freed, so that it never points to
    // a destroyed list. The toolbar window itself goes with its parent.
    if (m_toolbar) {
        ::SendMessageW(m_toolbar, TB_SETIMAGELIST, 0, 0);
        ::SendMessageW(m_toolbar, TB_SETHOTIMAGELIST, 0, 0);
        ::SendMessageW(m_toolbar, TB_SETDISABLEDIMAGELIST, 0, 0);
        m_toolbarImages.Free();
        m_toolbar = nullptr;
    }
    if (m_viewer.m_hWnd) {
        // The viewer is shut down while it still has its window, then unsubclassed, so that its
        // own destruction no longer passes through this object.
        m_viewer.Shutdown();
        HWND viewer = m_viewer.UnsubclassWindow();
        if (viewer)
            ::DestroyWindow(viewer);
    }
    if (m_animation) {
        ::DestroyWindow(m_animation);
        m_animation = nullptr;
    }
    // These windows and the menu are destroyed with the main window; clearing the fields makes
    // later calls such as SetStatusText do nothing.
    m_rebar = m_status = nullptr;
    m_menu = nullptr;
    m_participants.DeleteAll();
    // When the window is destroyed during a fetch, the null pointer tells WaitSearchResult further
    // up the stack that its search is gone.
    if (m_search) {
        m_search->Release();
        m_search = nullptr;
    }
    if (m_archiveUser) {
        ProvUserLogout(m_archiveUser);
        m_archiveUser->Release();
        // Cleared so that the destructor does not log out and release the same user again.
        m_archiveUser = nullptr;
    }
    // Lets the default handling of WM_DESTROY go on after this clean-up.
    bHandled = FALSE;
    return 0;
}
