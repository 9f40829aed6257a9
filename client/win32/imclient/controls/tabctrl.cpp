/*
 * Draws a column of tabs through a back buffer, finds the tab under the pointer, and runs the
 * hover tip. DrawTabs counts the tabs into m_tabCount, which HitTest relies on, so tabs past the
 * first are hit only after a draw. A mouse move restarts the hover timer; when it fires, ShowTip
 * stores the tab's rectangle in m_tipRect and shows the name. Later moves compare the pointer with
 * that rectangle to keep or hide the tip, and leaving the strip clears it. A click passes the tab
 * item to the control host and has the strip drawn again.
 */
#include "tabctrl.h"

#include <comdef.h>

#include "bitmapimage.h"
#include "core/clientseams.h"
#include "util/clutilwindows.h"
#include "controlhost.h"
#include "core/tqrestext.h"

namespace {

// No tab item: the contact list's tab, or nothing.
const int kNoItem = -1;

} // namespace

CTabCtrl::CTabCtrl() : m_hoverTimer(0), m_notify(nullptr), m_tabCount(0), m_leaveTracking(FALSE)
{
    // An empty rectangle contains no point, so it stands for "no tab has the tip".
    SetRectEmpty(&m_tipRect);
}

CTabCtrl::~CTabCtrl()
{
    m_buffer.Free();
    if (m_tip.IsWindow())
        m_tip.DestroyWindow();
}

HWND CTabCtrl::Create(HWND parent)
{
    m_notify = parent;
    RECT empty = {0, 0, 0, 0};
    if (!CWindowImpl<CTabCtrl>::Create(parent, empty, nullptr, WS_CHILD | WS_VISIBLE | WS_GROUP, 0, (UINT)IDC_TABS))
        return nullptr;
    // The strip has to exist first, as its window is the tip's parent.
    m_tip.Create(m_hWnd, empty, nullptr, WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW);
    return m_hWnd;
}

void CTabCtrl::Invalidate(bool contentChanged) { m_buffer.Invalidate(m_hWnd, contentChanged); }

void CTabCtrl::KillHoverTimer()
{
    // Zero means no timer is pending, which makes repeated calls harmless.
    if (m_hoverTimer)
        g_clientSeams.killTimer(m_hWnd, TIMER_HOVER);
    m_hoverTimer = 0;
}

int CTabCtrl::HitTest(int y, int *tab)
{
    *tab = -1;
    // The contact list's tab also returns kNoItem; only *tab, 0 here and -1 for a miss, tells the
    // two apart.
    if (y < TAB_HEIGHT) {
        *tab = 0;
        return kNoItem;
    }
    int items = GetControlHost().GetTabItemCount();
    // `bound` is the lower edge of tab i. For y = 60, tab 1 ends at 56 and is passed over, tab 2
    // ends at 84, so *tab is 2 and item 1 is returned. The host's present count also limits the
    // search, as items may have gone since the last draw.
    for (int i = 1, bound = 2 * TAB_HEIGHT; i < m_tabCount && i - 1 < items; i++, bound += TAB_HEIGHT) {
        if (bound >= y) {
            *tab = i;
            return i - 1;
        }
    }
    return kNoItem;
}

void CTabCtrl::DrawTab(HDC dc, int y, int item, bool raised)
{
    HBRUSH fill = GetSysColorBrush(raised ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
    RECT body = {0, y + 1, 16, y + 29};
    // The flap reaches into the next tab's strip, whose own flap starts 6 pixels down: the tab at
    // 28 has its flap from 34 to 62, and the tab at 56 begins its flap at 62.
    RECT flap = {16, item == kNoItem ? 0 : y + 6, 23, y + 34};
    FillRect(dc, &body, fill);
    FillRect(dc, &flap, fill);

    BitmapImage picture;
    if (item == kNoItem) {
        picture.LoadFromResources(IDB_TAB_CONTACTS, false);
    } else {
        TabItemView view;
        if (GetControlHost().GetTabItem(item, &view) && view.imageSource.length())
            picture.LoadFile(view.imageSource, false);
    }
    int w = 0, h = 0;
    // A picture that is missing or larger than the picture area is left out, not scaled. The left
    // edge depends on the width: 16 pixels give 11 - 8 = 3.
    if (picture.GetSize(&w, &h) && w <= PICTURE_WIDTH && h <= PICTURE_HEIGHT) {
        RECT r = {11 - w / 2, y + 1, PICTURE_WIDTH, y + 29};
        picture.DrawCentered(dc, r);
    }
    picture.Free();

    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    POINT outline[] = {{0, y}, {0, y + 28}, {16, y + 28}, {16, y + 33}, {22, y + 33}};
    Polyline(dc, outline, 5);
    if (item == kNoItem) {
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, 22, 0);
    }
    // A raised tab has no right edge: it opens into the pane beside it.
    if (!raised) {
        MoveToEx(dc, 21, y + 33, nullptr);
        // LineTo leaves out its end point, so y + 5 ends the line at y + 6, the flap's top, and -1
        // ends it at 0.
        LineTo(dc, 21, item == kNoItem ? -1 : y + 5);
    }
    SelectObject(dc, oldPen);
}

void CTabCtrl::DrawTabs(HDC dc)
{
    RECT rc;
    GetClientRect(&rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    RECT first = {0, 0, PICTURE_WIDTH, PICTURE_HEIGHT};
    FillRect(dc, &first, (HBRUSH)GetStockObject(WHITE_BRUSH));
    ControlHost &host = GetControlHost();
    int active = host.GetActiveTabItem();
    DrawTab(dc, 0, kNoItem, active == kNoItem);
    m_tabCount = 1;
    int items = host.GetTabItemCount();
    for (int i = 0; i < items; i++) {
        m_tabCount++;
        DrawTab(dc, TAB_HEIGHT * (i + 1), i, active == i);
    }
}

void CTabCtrl::ShowTip()
{
    // The pointer is read afresh, since it may have left the strip while the timer ran.
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    RECT rc;
    GetClientRect(&rc);
    if (!PtInRect(&rc, pt))
        return;
    _bstr_t text;
    int tab = 0;
    if (pt.y > TAB_HEIGHT - 1) {
        int item = HitTest(pt.y, &tab);
        TabItemView view;
        if (item == kNoItem || !GetControlHost().GetTabItem(item, &view)) {
            SetRectEmpty(&m_tipRect);
            return;
        }
        text = view.text;
    } else {
        text = LoadResString(IDS_TAB_CONTACTS);
    }
    // Remembers the whole tab, not the pointer's place: tab 2 gives 56 to 84.
    SetRect(&m_tipRect, 0, TAB_HEIGHT * tab, PICTURE_WIDTH, TAB_HEIGHT * tab + TAB_HEIGHT);
    // Show ignores a null pointer, so an empty name goes in as an empty string.
    m_tip.Show(text.length() ? (const wchar_t *)text : L"");
}

LRESULT CTabCtrl::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    Invalidate(false);
    return 0;
}

LRESULT CTabCtrl::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    m_buffer.Paint(m_hWnd, [this](HDC dc) { DrawTabs(dc); }, false);
    return 0;
}

LRESULT CTabCtrl::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    DrawTabs((HDC)wp);
    return 0;
}

LRESULT CTabCtrl::OnHideTip(UINT, WPARAM, LPARAM, BOOL &)
{
    m_tip.Hide();
    return 0;
}

LRESULT CTabCtrl::OnForwardCommand(WORD, WORD id, HWND, BOOL &)
{
    ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)m_hWnd);
    return 0;
}

LRESULT CTabCtrl::OnTimer(UINT, WPARAM wp, LPARAM, BOOL &bHandled)
{
    if (wp != TIMER_HOVER) {
        bHandled = FALSE;
        return 0;
    }
    // Windows timers repeat; killing it makes the hover fire once.
    KillHoverTimer();
    ShowTip();
    return 0;
}

LRESULT CTabCtrl::OnMouseMove(UINT, WPARAM, LPARAM lp, BOOL &)
{
    POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
    // Windows reports a leave once per request, so tracking is asked for again after each
    // WM_MOUSELEAVE.
    if (!m_leaveTracking) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
        m_leaveTracking = TRUE;
    }
    // Every move starts the wait anew, so the tip comes only once the pointer rests.
    KillHoverTimer();
    bool tipVisible = m_tip.IsWindow() && m_tip.IsWindowVisible();
    bool inTip = PtInRect(&m_tipRect, pt) != FALSE;
    // When the tip has hidden itself, m_tipRect still holds its tab, so moving within that tab
    // does not bring the tip back.
    if (!tipVisible && !inTip) {
        // Used when the system's hover time cannot be read.
        UINT hover = 400;
        SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0);
        if (g_clientSeams.setTimer(m_hWnd, TIMER_HOVER, hover, nullptr))
            m_hoverTimer = TIMER_HOVER;
    }
    if (tipVisible && !inTip)
        m_tip.Hide();
    int tab;
    // The first tab is tested by height because HitTest returns kNoItem for it too.
    bool onTab = pt.y < TAB_HEIGHT || HitTest(pt.y, &tab) != kNoItem;
    SetCursor(onTab ? LoadCursorCompat(IDC_HAND) : LoadCursorW(nullptr, IDC_ARROW));
    return 0;
}

LRESULT CTabCtrl::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &)
{
    m_tip.Hide();
    KillHoverTimer();
    return 0;
}

LRESULT CTabCtrl::OnLButtonUp(UINT, WPARAM, LPARAM lp, BOOL &)
{
    m_tip.Hide();
    int y = (short)HIWORD(lp);
    int item = kNoItem;
    // Above this height item stays kNoItem, which asks the host for the contact list; a click
    // below the last tab does nothing.
    if (y >= TAB_HEIGHT) {
        int tab;
        item = HitTest(y, &tab);
        if (item == kNoItem)
            return 0;
    }
    GetControlHost().ShowTab(item);
    Invalidate(true);
    return 0;
}

LRESULT CTabCtrl::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &)
{
    m_leaveTracking = FALSE;
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    // This message also comes when another window, such as the tip, gets under the pointer; the
    // tip stays while the pointer is still within its tab.
    if (!PtInRect(&m_tipRect, pt))
        m_tip.Hide();
    SetRectEmpty(&m_tipRect);
    KillHoverTimer();
    return 0;
}
