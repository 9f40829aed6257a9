/*
 * Shows one notice at a time in a small popup beside the taskbar, until a click or a timeout ends
 * it. The Notify calls store title, text, picture and click target and post a message to the
 * window, whose handler places it, slides it in and starts the timers. Since nothing is queued, a
 * newer notice replaces the one before. Painting and clicks read the same stored state, and hiding
 * releases the click target. Create must have succeeded before a notice can appear, and in quiet
 * mode new notices are dropped.
 */
#include "notification.h"

#include <shellapi.h>

#include "core/clientseams.h"
#include "util/clutilfonts.h"
#include "util/clutilsound.h"
#include "util/clutilwindows.h"
#include "notifywrap.h"
#include "presenceimage.h"
#include "provcalls.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

// Takes the place of FindTaskbarEdge when set. The answer is 0 for left, 1 top, 2 right and 3
// bottom; another value keeps the notice from being shown.
int (*g_notifyTaskbarEdge)(void) = nullptr;
void (*g_notifyShowPreferences)(int page) = nullptr;
// When this is null or finds no window, a click on a conference notice leaves it on the screen.
HWND (*g_notifyFindConferenceWindow)(ITQConference *conference) = nullptr;
void (*g_notifyShowBroadcasts)(void) = nullptr;
CNotification *g_notification = nullptr;

namespace {

const COLORREF kHeaderBack = RGB(0, 98, 148);
const COLORREF kBodyBack = RGB(255, 255, 255);
const COLORREF kFooterBack = RGB(223, 221, 213);
const COLORREF kFooterLine = RGB(242, 242, 242);
const COLORREF kOuterDark = RGB(128, 128, 128);
const COLORREF kOuterLight = RGB(223, 221, 213);
const COLORREF kTitleText = RGB(64, 138, 176);
const COLORREF kBodyText = RGB(0, 0, 0);
const COLORREF kHoverText = RGB(165, 49, 33);
const COLORREF kFooterText = RGB(100, 100, 100);

typedef BOOL(WINAPI *AnimateWindowFn)(HWND, DWORD, DWORD);

// AnimateWindow, looked up once; null where the system lacks it.
AnimateWindowFn AnimateWindowProc()
{
    // Kept apart from `proc` so that a failed lookup is not tried again at each animation.
    static bool looked = false;
    static AnimateWindowFn proc = nullptr;
    if (!looked) {
        looked = true;
        if (HMODULE user = GetModuleHandleW(L"user32.dll"))
            proc = (AnimateWindowFn)(void *)GetProcAddress(user, "AnimateWindow");
    }
    return proc;
}


void FillSolid(HDC dc, const RECT &rc, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Slide directions in and out per taskbar edge (left, top, right, bottom).
const DWORD kSlideIn[4] = {AW_HOR_POSITIVE, AW_VER_POSITIVE, AW_HOR_NEGATIVE, AW_VER_NEGATIVE};
// Each entry reverses its partner in kSlideIn: at the left edge the window comes in rightwards and
// leaves leftwards.
const DWORD kSlideOut[4] = {AW_HOR_NEGATIVE, AW_VER_NEGATIVE, AW_HOR_POSITIVE, AW_VER_POSITIVE};

} // namespace

CNotification::CNotification()
    : m_bodyFont(nullptr), m_titleFont(nullptr), m_footerFont(nullptr), m_hideTimer(0), m_raiseTimer(0),
      m_hover(false), m_tracking(false), m_pictureMode(false), m_edge(-1), m_frame(0),
      m_presence(TQPrsAvailable), m_broadcast(false), m_sink(nullptr)
{
}

CNotification::~CNotification()
{
    // The window goes first, so that no paint can come while the fonts are being deleted.
    Destroy();
    SetSink(nullptr);
    for (HFONT font : {m_bodyFont, m_titleFont, m_footerFont})
        if (font)
            DeleteObject(font);
}

bool CNotification::Create()
{
    if (m_hWnd)
        return true;
    // The fonts outlive Destroy and serve a window that is created again later; the destructor
    // deletes them.
    if (!m_bodyFont) {
        m_bodyFont = CreateInterfaceFont(-13, FW_NORMAL);
        m_titleFont = CreateInterfaceFont(-13, FW_BOLD);
        m_footerFont = CreateInterfaceFont(-11, FW_NORMAL);
    }
    RECT empty = {0, 0, 0, 0};
    return CWindowImpl<CNotification, CWindow, CWinTraits<WS_POPUP | WS_CLIPSIBLINGS | WS_DLGFRAME,
                                                          WS_EX_TOOLWINDOW>>::Create(nullptr, &empty) != nullptr;
}

void CNotification::Destroy()
{
    if (m_hWnd)
        DestroyWindow();
}

int CNotification::GetWidth() const
{
    BitmapImage header;
    header.LoadWithOverride(IDB_NOTIFY_HEADER, false);
    return header.GetWidth() + 8;
}

void CNotification::SetSink(IDispatch *sink)
{
    // The new reference is taken before the old one is dropped: setting the sink that is already
    // held must not destroy it in between.
    if (sink)
        sink->AddRef();
    if (m_sink)
        m_sink->Release();
    m_sink = sink;
}

void CNotification::Post(const wchar_t *title, const wchar_t *text)
{
    m_title = title ? title : L"";
    m_text = text ? text : L"";
    // Posted, so the caller does not wait for the slide-in. Of two calls made before the message
    // is handled, the second one's text is what shows. Without a window the notice is stored but
    // not shown.
    if (m_hWnd)
        PostMessageW(WM_SHOW_NOTICE, 0, 0);
}

void CNotification::Notify(const wchar_t *title, const wchar_t *text, const wchar_t *pictureSource, int frame,
                           IDispatch *sink)
{
    if (GetQuietMode())
        return;
    m_picture.Free();
    // A source that is absent, empty or cannot be loaded falls back to the built-in picture. The
    // caller's frame number belongs to its own picture, so it becomes 0 then.
    if (!pictureSource || !*pictureSource || !m_picture.LoadFile(pictureSource, true)) {
        m_picture.LoadFromResources(IDB_SIGN_IN_LINK, true);
        frame = 0;
    }
    m_pictureMode = true;
    m_frame = frame;
    m_conference.Release();
    m_broadcast = false;
    SetSink(sink);
    Post(title, text);
}

void CNotification::NotifyWithImage(const wchar_t *title, const wchar_t *text, HBITMAP bitmap, IDispatch *sink)
{
    // The call takes the bitmap over: when quiet mode drops the notice it is deleted here,
    // otherwise m_picture gets it. Either way the caller must not delete it again.
    if (GetQuietMode()) {
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    m_picture.Free();
    if (bitmap) {
        m_picture.Attach(bitmap, true);
        BITMAP info = {};
        GetObjectW(bitmap, sizeof(info), &info);
        // Frames are taken as square: a bitmap 128 wide and 32 high holds four frames of 32, of
        // which frame 0 is shown.
        m_picture.SetFrameWidth(info.bmHeight);
    } else {
        m_picture.LoadFromResources(IDB_SIGN_IN_LINK, true);
    }
    m_pictureMode = true;
    m_frame = 0;
    m_conference.Release();
    m_broadcast = false;
    SetSink(sink);
    Post(title, text);
}

// Clears what a picture notice may have left, so that a click cannot reach an earlier sink.
// Callers run it before Post. With neither conference nor broadcast, as from NotifyPresence, a
// click does nothing.
void CNotification::SetPresenceNotice(TQPresenceState presence, CComPtr<ITQConference> conference, bool broadcast)
{
    m_pictureMode = false;
    m_presence = presence;
    m_frame = 0;
    m_conference = conference;
    m_broadcast = broadcast;
    SetSink(nullptr);
}

void CNotification::NotifyMessage(ITQConference *conference, ITQReceiveInstantMessage *message, const wchar_t *text)
{
    if (GetQuietMode() || !conference || !message)
        return;
    SetPresenceNotice(TQPrsAvailable, conference, false);
    std::wstring title = (const wchar_t *)LoadResString(IDS_FROM_LABEL);
    title += (const wchar_t *)ProvReceiveInstantMessageGetSenderName(message);
    Post(title.c_str(), text);
}

void CNotification::NotifyFileReceived(ITQConference *conference, ITQFileTransfer *file, const wchar_t *text)
{
    if (GetQuietMode() || !conference || !file)
        return;
    SetPresenceNotice(TQPrsAvailable, conference, false);
    std::wstring title = (const wchar_t *)LoadResString(IDS_FROM_LABEL);
    title += (const wchar_t *)ProvFileTransferGetSenderName(file);
    Post(title.c_str(), text);
}

void CNotification::NotifyBroadcast(ITQReceiveInstantMessage *message, const wchar_t *text)
{
    if (GetQuietMode() || !message)
        return;
    SetPresenceNotice(TQPrsAvailable, nullptr, true);
    std::wstring title = (const wchar_t *)LoadResString(IDS_FROM_LABEL);
    title += (const wchar_t *)ProvReceiveInstantMessageGetSenderName(message);
    Post(title.c_str(), text);
}

void CNotification::NotifyPresenceOpen(ITQContact *contact)
{
    if (!contact)
        return;
    // Opening and closing both show the contact's current availability picture; only the wording
    // differs. A null display name ends in NotifyPresence without a notice.
    NotifyPresence(ProvContactGetDisplayName(contact), (TQPresenceState)ProvContactGetAvailability(contact), true);
}

void CNotification::NotifyPresenceClose(ITQContact *contact)
{
    if (!contact)
        return;
    NotifyPresence(ProvContactGetDisplayName(contact), (TQPresenceState)ProvContactGetAvailability(contact), false);
}

void CNotification::NotifyPresence(const wchar_t *displayName, TQPresenceState presence, bool online)
{
    if (GetQuietMode() || !displayName)
        return;
    SetPresenceNotice(presence, nullptr, false);
    Post(displayName, LoadResString(online ? IDS_NOTIFY_ONLINE : IDS_NOTIFY_OFFLINE));
}

int CNotification::FindTaskbarEdge()
{
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!tray)
        return -1;
    APPBARDATA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = tray;
    if (!SHAppBarMessage(ABM_GETTASKBARPOS, &data))
        return -1;
    const RECT &r = data.rc;
    int width = r.right - r.left, height = r.bottom - r.top;
    // The bar's top left corner tells the edge. Left and top bars both start at (0, 0): 60 x 1080
    // is left, 1920 x 40 is top. Below, a bottom bar at (0, 1040) has left < top and gives 3,
    // while a right bar at (1860, 0) gives 2.
    if (r.left == r.top && width != height)
        return height > width ? 0 : 1;
    return r.left < r.top ? 3 : 2;
}

// The work area excludes the taskbar, so the popup touches the bar. For edge 3, a work area of
// 1920 x 1040 and a width of 188 give left 1702, right 1890 and bottom 1040. An unknown edge gives
// an empty rectangle.
RECT CNotification::PlaceAtCorner(int edge, const RECT &work, int width)
{
    RECT rc = {0, 0, 0, 0};
    switch (edge) {
    case 0:
        rc = {work.left, work.bottom - 154, work.left + width, work.bottom - 30};
        break;
    case 1:
        rc = {work.right - 30 - width, work.top, work.right - 30, work.top + HEIGHT};
        break;
    case 2:
        rc = {work.right - width, work.bottom - 154, work.right, work.bottom - 30};
        break;
    case 3:
        rc = {work.right - 30 - width, work.bottom - HEIGHT, work.right - 30, work.bottom};
        break;
    }
    return rc;
}

void CNotification::Animate(DWORD flags)
{
    AnimateWindowFn animate = AnimateWindowProc();
    // Where AnimateWindow is absent or fails, the window is shown or hidden at once;
    // SW_SHOWNOACTIVATE leaves the focus where the user is working.
    if (animate && animate(m_hWnd, SLIDE_MS, flags | AW_SLIDE))
        return;
    ShowWindow((flags & AW_HIDE) ? SW_HIDE : SW_SHOWNOACTIVATE);
}

void CNotification::StartTimer(UINT id, UINT ms)
{
    // The field holds the id only when the timer really started; 0 tells StopTimer that there is
    // nothing to kill.
    UINT_PTR set = g_clientSeams.setTimer(m_hWnd, id, ms, nullptr) ? id : 0;
    (id == TIMER_HIDE ? m_hideTimer : m_raiseTimer) = set;
}

void CNotification::StopTimer(UINT id)
{
    UINT_PTR &timer = id == TIMER_HIDE ? m_hideTimer : m_raiseTimer;
    if (timer && m_hWnd)
        g_clientSeams.killTimer(m_hWnd, id);
    timer = 0;
}

void CNotification::ShowAtCorner()
{
    // The notice is kept because Post has already stored the new one: a plain Hide would release
    // its conference and sink before it is seen.
    Hide(true);
    m_edge = g_notifyTaskbarEdge ? g_notifyTaskbarEdge() : FindTaskbarEdge();
    RECT work = {0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT rc = PlaceAtCorner(m_edge, work, GetWidth());
    // Topmost at first, without taking the focus; the raise timer later puts it back among the
    // ordinary windows.
    SetWindowPos(HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOACTIVATE);
    if (m_edge < 0 || m_edge > 3)
        return; // no taskbar: not shown
    Animate(kSlideIn[m_edge]);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    StartTimer(TIMER_HIDE, HIDE_MS);
    StartTimer(TIMER_RAISE, RAISE_MS);
}

void CNotification::Hide(bool keepNotice)
{
    if (m_hWnd && IsWindowVisible()) {
        // m_edge is still the edge of the last showing, so the window leaves the way it came.
        // Without a valid edge no direction is added.
        Animate(AW_HIDE | (m_edge >= 0 && m_edge <= 3 ? kSlideOut[m_edge] : 0));
        ShowWindow(SW_HIDE);
    }
    StopTimer(TIMER_HIDE);
    StopTimer(TIMER_RAISE);
    m_hover = false;
    if (!keepNotice) {
        // The notice is over: its objects go.
        m_conference.Release();
        m_broadcast = false;
        SetSink(nullptr);
    }
}

void CNotification::OnClick()
{
    if (m_conference) {
        HWND window = g_notifyFindConferenceWindow ? g_notifyFindConferenceWindow(m_conference) : nullptr;
        if (!window)
            return; // its window was closed: the notice stays
        ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        ::SetForegroundWindow(window);
        Hide();
        return;
    }
    if (m_broadcast) {
        Hide();
        if (g_notifyShowBroadcasts)
            g_notifyShowBroadcasts();
        return;
    }
    if (!m_sink)
        return;
    IDispatch *sink = m_sink;
    // Hide releases m_sink; without this extra reference the object could be gone before Invoke.
    sink->AddRef();
    Hide();
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    sink->Invoke(DISPID_CLICKED, IID_NULL, 0x400, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
    VariantClear(&result);
    sink->Release();
}

LRESULT CNotification::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    if (::GetWindowLongW(m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL)
        return 0;
    // A process laid out right to left gets a mirrored window. One that already has the style has
    // returned above and is left as it is.
    DWORD layout = 0;
    if (GetProcessDefaultLayout(&layout) && (layout & LAYOUT_RTL))
        ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return 0;
}

LRESULT CNotification::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    StopTimer(TIMER_HIDE);
    StopTimer(TIMER_RAISE);
    return 0;
}

void CNotification::FillBackground(HDC dc)
{
    RECT rc;
    GetClientRect(&rc);
    RECT header = {rc.left, rc.top, rc.right, rc.top + HEADER};
    RECT body = {rc.left, rc.top + HEADER, rc.right, rc.bottom - FOOTER};
    RECT footer = {rc.left, rc.bottom - FOOTER, rc.right, rc.bottom};
    FillSolid(dc, header, kHeaderBack);
    FillSolid(dc, body, kBodyBack);
    FillSolid(dc, footer, kFooterBack);
}

LRESULT CNotification::OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    FillBackground((HDC)wParam);
    return 1;
}

LRESULT CNotification::OnPaint(UINT msg, WPARAM wParam, LPARAM, BOOL &)
{
    // AnimateWindow has the window draw itself through this message. The DC comes in wParam, so
    // BeginPaint is not used, and the background is filled here instead of being left to an erase
    // message.
    if (msg == WM_PRINTCLIENT) {
        FillBackground((HDC)wParam);
        Draw((HDC)wParam);
        return 0;
    }
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Draw(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

void CNotification::Draw(HDC dc)
{
    RECT rc;
    GetClientRect(&rc);
    int oldMode = SetBkMode(dc, TRANSPARENT);

    BitmapImage header;
    if (header.LoadWithOverride(IDB_NOTIFY_HEADER, false)) {
        // The clip keeps a tall picture out of the body; RestoreDC then takes the clip away again.
        int saved = SaveDC(dc);
        IntersectClipRect(dc, rc.left, rc.top, rc.right, rc.top + HEADER);
        header.Draw(dc, rc.left + 1, rc.top + 1);
        RestoreDC(dc, saved);
    }

    RECT body = {rc.left, rc.top + HEADER, rc.right, rc.bottom - FOOTER};
    DrawContent(dc, body);

    int footerTop = rc.bottom - FOOTER;
    Line(dc, rc.left, footerTop, rc.right, footerTop, kFooterLine);
    BitmapImage options;
    options.LoadFromResources(IDB_NOTIFY_OPTIONS, false);
    _bstr_t label = LoadResString(IDS_NOTIFY_OPTIONS);
    HGDIOBJ oldFont = SelectObject(dc, m_footerFont);
    SIZE textSize = {0, 0};
    GetTextExtentPoint32W(dc, label, (int)label.length(), &textSize);
    int picture = options.GetWidth();
    // Picture, gap and text are centred as one block: 16 + 2 + 60 = 78 in a width of 188 puts the
    // picture at 55 and the text at 73.
    int total = picture + (picture ? 2 : 0) + textSize.cx;
    int x = rc.left + (rc.right - rc.left - total) / 2;
    if (picture)
        options.Draw(dc, x, footerTop + (FOOTER - options.GetHeight()) / 2);
    RECT textRect = {x + total - textSize.cx, footerTop, rc.right, rc.bottom};
    SetTextColor(dc, kFooterText);
    DrawTextW(dc, label, (int)label.length(), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);

    Line(dc, rc.left, rc.top, rc.right, rc.top, kOuterDark);
    Line(dc, rc.left, rc.top, rc.left, rc.bottom - 17, kOuterDark);
    Line(dc, rc.right - 1, rc.top, rc.right - 1, rc.bottom, kOuterLight);
    SetBkMode(dc, oldMode);
}

void CNotification::DrawContent(HDC dc, const RECT &area)
{
    RECT body = {area.left + 4, area.top + 4, area.right, area.bottom};
    int side = 20;
    RECT picture;
    if (m_pictureMode && m_picture.GetHeight() > 0) {
        side = m_picture.GetHeight();
        picture = {body.left, body.top, body.left + side, body.top + side};
        m_picture.DrawFrameCentered(dc, picture, m_frame);
    } else {
        picture = {body.left, body.top, body.left + side, body.top + side};
        DrawPresenceImage(m_presence, dc, picture);
    }

    RECT title = {picture.right + 4, body.top, body.right - 4, body.top + side};
    HGDIOBJ oldFont = SelectObject(dc, m_titleFont);
    SetTextColor(dc, kTitleText);
    DrawTextW(dc, m_title.c_str(), (int)m_title.size(), &title,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);

    SelectObject(dc, m_bodyFont);
    SetTextColor(dc, m_hover ? kHoverText : kBodyText);
    RECT lineRect = {body.left + 4, body.top + side + 8, body.right - 4, 0};
    std::vector<std::wstring> lines =
        WrapNotifyText(dc, m_text.c_str(), m_text.size(), lineRect.right - lineRect.left);
    for (const std::wstring &line : lines) {
        lineRect.bottom = lineRect.top + NOTIFY_WRAP_LINE_STEP;
        RECT r = lineRect;
        DrawTextW(dc, line.c_str(), (int)line.size(), &r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        lineRect.top += NOTIFY_WRAP_LINE_STEP;
    }
    SelectObject(dc, oldFont);
}

LRESULT CNotification::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    // Windows sends one WM_MOUSELEAVE per request, so the request is not repeated until
    // OnMouseLeave has cleared the flag.
    if (!m_tracking) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
        m_tracking = TrackMouseEvent(&track) != FALSE;
    }
    // The notice does not time out under the mouse; OnMouseLeave starts the full time again.
    StopTimer(TIMER_HIDE);
    RECT rc;
    GetClientRect(&rc);
    int y = (short)HIWORD(lParam);
    bool hover = false;
    if (y >= rc.bottom - FOOTER) {
        SetCursor(LoadCursorCompat(IDC_HAND));
    } else if (y >= rc.top + HEADER && HasAction()) {
        hover = true;
        SetCursor(LoadCursorCompat(IDC_HAND));
    } else {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    }
    if (hover != m_hover) {
        m_hover = hover;
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    }
    return 0;
}

LRESULT CNotification::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &)
{
    m_tracking = false;
    if (m_hover) {
        m_hover = false;
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    }
    // The mouse may leave because a click has hidden the window, and then the timer must not
    // start.
    if (IsWindowVisible())
        StartTimer(TIMER_HIDE, HIDE_MS);
    return 0;
}

LRESULT CNotification::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    RECT rc;
    GetClientRect(&rc);
    int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    // The footer leads to the preferences and the body runs the click action. In the header only
    // the right end closes the notice; clicks elsewhere in it do nothing.
    if (y >= rc.bottom - FOOTER) {
        Hide();
        if (g_notifyShowPreferences)
            g_notifyShowPreferences(PREFS_PAGE);
    } else if (y >= rc.top + HEADER) {
        OnClick();
    } else if (x >= rc.right - CLOSE_BOX) {
        Hide();
    }
    return 0;
}

LRESULT CNotification::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
    if (wParam == TIMER_HIDE) {
        StopTimer(TIMER_HIDE);
        Hide();
    } else if (wParam == TIMER_RAISE) {
        // Windows timers repeat until they are killed, so this one is stopped at its first tick.
        StopTimer(TIMER_RAISE);
        SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The call before took the window out of the topmost group; this one puts it in front of
        // the ordinary windows, where another window may then cover it.
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        bHandled = FALSE;
    }
    return 0;
}

// Offers the same click and hide by command, without the mouse; other ids go on to the default
// handling.
LRESULT CNotification::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
    if (LOWORD(wParam) == CMD_CLICK)
        OnClick();
    else if (LOWORD(wParam) == CMD_HIDE)
        Hide();
    else
        bHandled = FALSE;
    return 0;
}

LRESULT CNotification::OnShowNotice(UINT, WPARAM, LPARAM, BOOL &)
{
    ShowAtCorner();
    return 0;
}
