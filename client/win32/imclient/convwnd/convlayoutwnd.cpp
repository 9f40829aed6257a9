// The conversation window's side of its geometry (convlayout.h): the
// header, information pane and splitter children, the layout batch, the
// two splitter drags, the smallest size, the side-panel toggle and the
// stored placement.
#include "convwnd.h"

#include "controls/deferpos.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "tqatlwinbase.h"
#include "util/clutilcolors.h"

namespace {

// Gives the window's children their places and colours and turns drags on the splitters into new
// sizes. Layout gathers the present state through LayoutInput, has the rectangles computed, keeps
// them in m_layout and moves the children; drags, the side-panel toggle and a toggled pane all end
// there. m_sideWidth and m_composeHeight carry the sizes between a drag, the next layout and the
// stored placement. ApplyColorScheme does the same work for colours. Both return early while
// children they need do not exist.
const int kComposeSplitterId = 1336;

// Without SS_NOTIFY a static control lets mouse hits through to its parent, so clicks and moves
// over a splitter arrive in the conversation window's own mouse handlers. It starts without size
// until Layout places it.
HWND MakeStatic(HWND parent, int id)
{
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, (HMENU)(INT_PTR)id,
                           GetModuleHandleW(nullptr), nullptr);
}

HCURSOR SplitterCursor(UINT id)
{
    // LR_SHARED hands out the same cursor again and leaves freeing it to the system, so it can be
    // loaded on every mouse move and must not be destroyed here.
    HCURSOR cursor = (HCURSOR)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_CURSOR, 0, 0,
                                         LR_DEFAULTSIZE | LR_SHARED);
    return cursor ? cursor : LoadCursorW(nullptr, id == IDCUR_SPLIT_ROWS ? IDC_SIZENS : IDC_SIZEWE);
}

// The view menu's check mark of a toggle.
void CheckToggle(HWND window, UINT id, bool on)
{
    if (HMENU menu = ::GetMenu(window))
        CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace

// Creates the children in turn and returns false at the first failure, leaving those already made
// in place. The tasks pane gets its options and plug-in actions before its window is created.
bool CConversationWnd::CreateLayoutChildren()
{
    if (!m_header.CreateHeader(this) || !m_info.CreatePane(m_hWnd))
        return false;
    // The broadcast kinds name their recipients in the information pane.
    m_info.SetBroadcastMode(IsBroadcastKind());
    m_info.SetSystemBroadcastMode(m_systemBroadcast);
    // Without a provider or a user the pointer is null, which turns off web meetings, file
    // transfer and history alike.
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    // Files go only where more people may be invited: not to a partner
    // who is offline.
    const bool files = user && ProvUserIsFileTransferEnabled(user) && CanInvite();
    const bool history = user && ProvUserIsPersonalHistoryEnabled(user);
    const CConvTasks::Kind kind = IsBroadcastKind() ? CConvTasks::kBroadcast
                                  : IsChatRoom()      ? CConvTasks::kChatRoom
                                                      : CConvTasks::kConversation;
    m_tasks.SetOptions(kind, user && g_webMeetingsAvailable, files, history);
    m_tasks.SetPluginActions(PluginPaneActions(true));
    if (!m_tasks.CreatePane(m_hWnd, m_sideWidth + kConvSplitterSize) || !m_sideBack.CreateBack(m_hWnd))
        return false;
    m_alwaysOnTop = g_prefsStore.GetMsgAlwaysOnTop() != 0;
    m_showTimestamps = g_prefsStore.GetMsgShowTimestamp() != 0;
    m_showToolbar = g_prefsStore.GetMsgShowToolbar() != 0;
    m_composeSplitter = MakeStatic(m_hWnd, kComposeSplitterId);
    m_sideSplitter = MakeStatic(m_hWnd, 0);
    return m_composeSplitter && m_sideSplitter;
}

ConvLayoutInput CConversationWnd::LayoutInput()
{
    ConvLayoutInput in;
    RECT client = {};
    GetClientRect(&client);
    RECT bar = {};
    if (m_status)
        ::GetWindowRect(m_status, &bar);
    in.width = client.right;
    // The status line's height comes off the bottom: a client area 520 high with a bar of 20 gives
    // 500. Without a bar its rectangle stays empty and nothing is taken off.
    in.height = std::max(0L, client.bottom - (bar.bottom - bar.top));
    in.side = m_showSide;
    in.sideWidth = m_sideWidth;
    in.composeHeight = m_composeHeight;
    in.infoHeight = m_info.m_hWnd && m_info.HasContent() ? m_info.GetHeight(client.right) : 0;
    return in;
}

void CConversationWnd::Layout()
{
    if (!m_status || !m_header.m_hWnd)
        return;
    ::SendMessageW(m_status, WM_SIZE, 0, 0);
    m_statusBar.Layout();
    // Read only after the status line has handled WM_SIZE, because its measured height is taken
    // off the client area.
    const ConvLayoutInput in = LayoutInput();
    m_layout = ComputeConvLayout(in);
    // The side panel: the participants above, the tasks at the bottom; a
    // collapsed participant pane leaves its header with the tasks under it.
    const ConvSideRects side = SplitConvSidePanel(m_layout.side, !m_partic.IsCollapsed(), m_partic.GetHeaderHeight(),
                                                  m_tasks.m_hWnd ? m_tasks.GetPaneHeight() : 0);
    const bool restShown = in.side && side.rest.bottom > side.rest.top;
    // Each entry refers to a rectangle in m_layout or side and holds no copy, so neither may
    // change before the loop is done.
    struct Place {
        HWND window;
        const RECT &rect;
        bool shown;
    } places[] = {
        {m_header.m_hWnd, m_layout.header, true},
        {m_viewer.m_hWnd, m_layout.viewer, true},
        {m_info.m_hWnd, m_layout.info, in.infoHeight > 0},
        {m_composeSplitter, m_layout.composeSplitter, true},
        {m_compose.m_hWnd, m_layout.compose, true},
        {m_sideSplitter, m_layout.sideSplitter, in.side},
        {m_partic.m_hWnd, side.partic, in.side},
        {m_tasks.m_hWnd, side.tasks, in.side},
        {m_sideBack.m_hWnd, side.rest, restShown},
    };
    // A batch that fails places the rest one by one.
    DeferPos batch = DeferPos::Begin(ARRAYSIZE(places));
    for (const Place &p : places) {
        if (!p.window)
            continue;
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (p.shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        const RECT &r = p.rect;
        if (!batch.Defer(p.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags))
            ::SetWindowPos(p.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    }
    if (batch.m_hdwp)
        batch.End();
    // The background picture hangs on the bottom-right corner, so a new size moves it and the
    // whole area has to be drawn again.
    if (restShown)
        m_sideBack.Invalidate();
    m_header.Refresh(true);
}

RECT CConversationWnd::SidePanelRect() const { return m_layout.side; }

void CConversationWnd::ShowControlPanel(bool on)
{
    if (m_showSide == on)
        return;
    // Set before the layout, which reads it through LayoutInput; OnSizing also takes its minimum
    // width from it.
    m_showSide = on;
    CheckToggle(m_hWnd, ID_SHOW_SIDE_PANEL, on);
    RECT window = {};
    GetWindowRect(&window);
    // With a side width of 150 a window narrower than 410 grows to 410 while its top-left corner
    // stays. Hiding the panel does not shrink the window again.
    if (on && window.right - window.left < m_sideWidth + kConvMinWidth)
        SetWindowPos(nullptr, 0, 0, m_sideWidth + kConvMinWidth, window.bottom - window.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
    if (on) {
        m_partic.Repaint();
        if (m_tasks.m_hWnd)
            m_tasks.Invalidate();
    }
}

LRESULT CConversationWnd::OnPaneToggled(UINT, WPARAM, LPARAM, BOOL &)
{
    // Nothing is needed from the message, since Layout asks both panes for their present state and
    // heights.
    Layout();
    return 0;
}

void CConversationWnd::SetAlwaysOnTop(bool on)
{
    // An unchanged state ends here, so the state CreateLayoutChildren reads from the preferences
    // does not reach the window through this method; PlaceAtFirstShowing applies it.
    if (m_alwaysOnTop == on)
        return;
    m_alwaysOnTop = on;
    CheckToggle(m_hWnd, ID_CONV_ALWAYS_ON_TOP, on);
    SetWindowPos(on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CConversationWnd::ShowTimestamp(bool on)
{
    if (m_showTimestamps == on)
        return;
    m_showTimestamps = on;
    CheckToggle(m_hWnd, ID_SHOW_TIMESTAMPS, on);
    m_viewer.SetShowTimestamps(on);
    m_viewer.Transcript().ShowTimestamps(m_record.m_entries, on, m_historyLength);
}

void CConversationWnd::ShowToolbar(bool on)
{
    if (m_showToolbar == on)
        return;
    m_showToolbar = on;
    CheckToggle(m_hWnd, ID_SHOW_TOOLBAR, on);
    // The compose rectangle does not depend on the toolbar, so the compose area alone arranges
    // itself again and not the whole window.
    m_compose.SetToolbarShown(on);
    m_compose.Layout();
    if (m_composeSplitter)
        ::InvalidateRect(m_composeSplitter, nullptr, TRUE);
}

LRESULT CConversationWnd::OnColorStatic(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    HWND child = (HWND)lp;
    // The status line's explanatory pop-ups show in the tooltip colours.
    if (m_statusBar.IsImagePopup(child)) {
        SetBkColor((HDC)wp, GetSysColor(COLOR_INFOBK));
        SetTextColor((HDC)wp, GetSysColor(COLOR_WINDOWTEXT));
        return (LRESULT)GetSysColorBrush(COLOR_INFOBK);
    }
    // The null test keeps a null child from matching a splitter that was not created. For other
    // statics FALSE lets the message be processed further. The brushes returned below belong to
    // the system, so nobody has to delete them.
    if (!child || (child != m_composeSplitter && child != m_sideSplitter)) {
        handled = FALSE;
        return 0;
    }
    // Button face; in the Windows-colours mode white while the workspace
    // colour is black.
    if (WindowsColorsMode && m_workspaceColor == 0) {
        SetBkColor((HDC)wp, RGB(255, 255, 255));
        return (LRESULT)GetStockObject(WHITE_BRUSH);
    }
    SetBkColor((HDC)wp, GetSysColor(COLOR_BTNFACE));
    return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
}

// ---- colours ---------------------------------------------------------------------------

void CConversationWnd::SetColors(COLORREF workspace, COLORREF text)
{
    // Both colours are stored before the scheme is applied, and they stay stored when
    // ApplyColorScheme returns early for lack of children.
    m_workspaceColor = workspace;
    m_textColor = text;
    ApplyColorScheme(true);
}

void CConversationWnd::ApplyColors()
{
    SetColors(WindowsColorsMode ? GetSysColor(COLOR_APPWORKSPACE) : CurrentFrameColor,
              WindowsColorsMode ? GetSysColor(COLOR_CAPTIONTEXT) : CurrentFrameTextColor);
}

LRESULT CConversationWnd::OnSysColorChange(UINT, WPARAM, LPARAM, BOOL &handled)
{
    // The system's colours changed: the workspace colour is the system's
    // again, and outside the Windows-colours mode the side panes' headers
    // take their own colour whatever frame colour the user chose.
    m_workspaceColor = GetSysColor(COLOR_APPWORKSPACE);
    ApplyColorScheme(false);
    if (m_status) {
        ::SendMessageW(m_status, SB_SETBKCOLOR, 0, (LPARAM)GetSysColor(COLOR_BTNFACE));
        m_statusBar.OnSysColorChange();
    }
    handled = FALSE;
    return 0;
}

// With userFrame set, a custom frame colour reaches the pane headers lightened, and the edit field
// is passed the button face while m_offline holds. Without it the headers get their fixed colour.
// In the Windows-colours mode the headers take the stored workspace and text colours either way.
void CConversationWnd::ApplyColorScheme(bool userFrame)
{
    if (!m_header.m_hWnd || !m_composeSplitter || !m_compose.m_hWnd || !m_status)
        return;
    for (HWND child : {m_composeSplitter, m_sideSplitter})
        if (child)
            ::InvalidateRect(child, nullptr, TRUE);
    m_header.Refresh(true);
    const bool system = WindowsColorsMode != 0;
    m_sideBack.SetColor(m_workspaceColor);
    // Both side panes' headers; the tasks' content has its own colour.
    for (CDropDownCtl *pane : {static_cast<CDropDownCtl *>(&m_tasks), static_cast<CDropDownCtl *>(&m_partic)}) {
        if (!pane->m_hWnd)
            continue;
        if (system)
            pane->SetHeaderColors(m_workspaceColor, m_textColor);
        else
            pane->SetHeaderColors(userFrame && CustomFrameColorSet ? LightenColor(CurrentFrameColor)
                                                                   : kConvPaneHeaderColor,
                                  RGB(255, 255, 255));
        // Outside the Windows-colours mode the participants lie on white,
        // the tasks on their own grey.
        const COLORREF back = pane == static_cast<CDropDownCtl *>(&m_partic) ? RGB(255, 255, 255) : kConvTasksBackColor;
        pane->SetBackColor(system ? GetSysColor(COLOR_WINDOW) : back);
        pane->Invalidate();
    }
    m_compose.Toolbar().SetColors(m_workspaceColor, m_textColor);
    m_compose.Edit().SetBackgroundColor(system, m_offline && userFrame ? GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255),
                                        true);
    if (m_viewer.Transcript().m_hWnd) {
        m_viewer.Transcript().SetBackgroundColor(system, RGB(255, 255, 255), false);
        m_viewer.Transcript().Invalidate();
    }
    ::InvalidateRect(m_status, nullptr, TRUE);
}

// ---- splitters and size -----------------------------------------------------------------

LRESULT CConversationWnd::OnSizing(UINT, WPARAM edge, LPARAM lp, BOOL &)
{
    // lp points to the window rectangle Windows is about to use, so the clamp edits it in place
    // and TRUE reports the message as handled.
    ClampConvSizing(*reinterpret_cast<RECT *>(lp), edge, m_showSide, m_sideWidth);
    return TRUE;
}

LRESULT CConversationWnd::OnLButtonDown(UINT, WPARAM, LPARAM lp, BOOL &)
{
    POINT at = {(short)LOWORD(lp), (short)HIWORD(lp)};
    HWND child = ChildWindowFromPointEx(m_hWnd, at, CWP_SKIPINVISIBLE);
    m_compose.HidePicker();
    // With the capture held, moves keep arriving after the pointer leaves the thin splitter or the
    // window. The point of the click is the base for the first step.
    if (child && child == m_composeSplitter) {
        SetCursor(SplitterCursor(IDCUR_SPLIT_ROWS));
        ::SetCapture(m_hWnd);
        m_composeDrag = true;
        m_lastDrag = at;
    } else if (child && child == m_sideSplitter) {
        SetCursor(SplitterCursor(IDCUR_SPLIT_COLUMNS));
        ::SetCapture(m_hWnd);
        m_sideDrag = true;
        m_lastDrag = at;
    }
    return 0;
}

LRESULT CConversationWnd::OnMouseMove(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // The casts to short keep coordinates left of or above the client area negative, as they occur
    // during capture: 0xFFFB becomes -5, not 65531.
    POINT at = {(short)LOWORD(lp), (short)HIWORD(lp)};
    if (m_composeDrag) {
        SetCursor(SplitterCursor(IDCUR_SPLIT_ROWS));
        const int dy = at.y - m_lastDrag.y;
        // Each step is measured from the last accepted position, because m_lastDrag moves on only
        // when the step was taken. From height 80, a move from y 400 to 460 would give 20 and is
        // refused; back at 440 the step is 40 and the height 40, so the splitter meets the pointer
        // again.
        const int height = dy ? DragComposeSplitter(LayoutInput(), dy, m_layout) : -1;
        if (height > 0) {
            m_composeHeight = height;
            Layout();
            m_lastDrag.y = at.y;
        }
        return 0;
    }
    if (m_sideDrag) {
        SetCursor(SplitterCursor(IDCUR_SPLIT_COLUMNS));
        const int dx = at.x - m_lastDrag.x;
        const int width = dx ? DragSideSplitter(LayoutInput(), dx) : -1;
        if (width > 0) {
            m_sideWidth = width;
            Layout();
            m_lastDrag.x = at.x;
        }
        return 0;
    }
    HWND child = ChildWindowFromPointEx(m_hWnd, at, CWP_SKIPINVISIBLE);
    if (child && child == m_composeSplitter)
        SetCursor(SplitterCursor(IDCUR_SPLIT_ROWS));
    else if (child && child == m_sideSplitter)
        SetCursor(SplitterCursor(IDCUR_SPLIT_COLUMNS));
    else
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return 0;
}

LRESULT CConversationWnd::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &)
{
    // Only a drag took the capture, so a plain click has none to give back.
    if (m_composeDrag || m_sideDrag)
        ReleaseCapture();
    m_composeDrag = m_sideDrag = false;
    return 0;
}

// ---- placement -------------------------------------------------------------------------

void CConversationWnd::PlaceAtFirstShowing(HWND insertAfter, UINT flags)
{
    const ConvStoredPlacement stored = ReadConvPlacement(m_showSide);
    // Zero means that no usable height was stored, and the present one then stays.
    if (stored.composeHeight)
        m_composeHeight = stored.composeHeight;
    RECT r;
    if (stored.valid) {
        m_sideWidth = stored.sideWidth;
        r = stored.rect;
    } else {
        RECT work = {};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // Centred in the work area, which leaves out the taskbar: 1920 by 1040 at the origin gives
        // left 697 and top 270.
        r.left = work.left + ((work.right - work.left) - kConvDefaultWidth) / 2;
        r.top = work.top + ((work.bottom - work.top) - kConvDefaultHeight) / 2;
        r.right = r.left + kConvDefaultWidth;
        r.bottom = r.top + kConvDefaultHeight;
    }
    // Off the corners of the windows already open: first those of its own
    // registry, then the other's.
    CIMWindows &own = IsBroadcastKind() ? g_broadcastWindows : g_imWindows;
    CIMWindows &other = IsBroadcastKind() ? g_imWindows : g_broadcastWindows;
    own.CascadePosition(m_hWnd, r);
    other.CascadePosition(m_hWnd, r);
    SetWindowPos(insertAfter, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    // A separate call, since insertAfter may name another place in the z-order; this one then
    // raises the window without moving it.
    if (m_alwaysOnTop)
        SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CConversationWnd::SavePlacement()
{
    // A system broadcast and a chat room force their side panel: what they
    // show is not the user's choice.
    if (!m_systemBroadcast && !IsChatRoom())
        g_prefsStore.SetMsgShowSidePanel(m_showSide);
    g_prefsStore.SetMsgShowToolbar(m_showToolbar);
    g_prefsStore.SetMsgShowTimestamp(m_showTimestamps);
    g_prefsStore.SetMsgAlwaysOnTop(m_alwaysOnTop);
    g_prefsStore.WriteLocalInt(L"MsgZoom", m_zoom);
    // The window must still exist, as its rectangle is read here. While it is minimised or
    // maximised the stored rectangle, side width and compose height stay as they were, though the
    // preferences above are set regardless.
    WriteConvPlacement(m_hWnd, m_sideWidth, m_composeHeight);
}
