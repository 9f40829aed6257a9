// The status line of a conversation window (see convpanesstatus.h).
#include "convpanesstatus.h"

#include <commctrl.h>

#include <algorithm>

#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "util/clutilfonts.h"
#include "util/bstrtext.h"

namespace {

const int kAnimationId = 1332;
const int kTypingChars = 260;
// Frames of the status strip for each picture and state.
const WORD kNotLoggedFrame = 4, kLoggedFrame = 3, kNotSecureFrame = 2, kSecureFrame = 1;

HWND MakeChild(HWND parent, const wchar_t *kind, DWORD style, int id)
{
    return CreateWindowExW(0, kind, L"", WS_CHILD | style, 0, 0, 0, 0, parent, (HMENU)(INT_PTR)id,
                           tqatl::ModuleInstance(), nullptr);
}

// A picture is drawn again only when its state changes: each message shows
// the logged state again.
void ShowState(CStatusImage &image, bool on)
{
    if (!image.m_hWnd || (image.GetState() != FALSE) == on)
        return;
    image.SetState(on ? TRUE : FALSE);
    image.Invalidate();
}

void OpenClip(HWND animation, UINT clip)
{
    SendMessageW(animation, ACM_OPENW, (WPARAM)tqatl::ResourceInstance(), (LPARAM)MAKEINTRESOURCEW(clip));
}

} // namespace

CConvStatusBar::~CConvStatusBar()
{
    if (m_font)
        DeleteObject(m_font);
}

bool CConvStatusBar::Create(HWND bar)
{
    if (!bar || !SubclassWindow(bar))
        return false;
    m_font = CreateInterfaceFont(-11, FW_NORMAL);
    if (!MakeImage(m_logged, IDS_NOT_LOGGED, kNotLoggedFrame, IDS_LOGGED, kLoggedFrame) ||
        !MakeImage(m_secure, IDS_NOT_SECURE, kNotSecureFrame, IDS_SECURE, kSecureFrame))
        return false;
    m_textWnd = MakeChild(m_hWnd, L"static", WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE, 0);
    if (!m_textWnd)
        return false;
    ::SendMessageW(m_textWnd, WM_SETFONT, (WPARAM)m_font, FALSE);
    HDC dc = ::GetWindowDC(m_textWnd);
    HGDIOBJ old = SelectObject(dc, m_font ? (HGDIOBJ)m_font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ::ReleaseDC(m_textWnd, dc);
    m_textHeight = metrics.tmHeight;
    // The clips play from a timer of their own window: without ACS_TIMER
    // the control starts a thread for every play.
    m_notice = MakeChild(m_hWnd, ANIMATE_CLASSW, ACS_TRANSPARENT | ACS_TIMER, kAnimationId);
    m_typingClip = MakeChild(m_hWnd, ANIMATE_CLASSW, ACS_TRANSPARENT | ACS_AUTOPLAY | ACS_TIMER, kAnimationId);
    return m_notice && m_typingClip;
}

bool CConvStatusBar::MakeImage(CStatusImage &image, WORD offText, WORD offFrame, WORD onText, WORD onFrame)
{
    HWND picture = MakeChild(m_hWnd, L"static", WS_VISIBLE, 0);
    if (!picture || !image.SubclassWindow(picture))
        return false;
    ::SendMessageW(picture, WM_SETFONT, (WPARAM)m_font, FALSE);
    image.SetOffText(offText, offFrame);
    image.SetOnText(onText, onFrame);
    image.CreatePopup();
    image.SetState(FALSE);
    return true;
}

void CConvStatusBar::SetShownText(const std::wstring &text)
{
    m_text = text;
    if (m_textWnd)
        ::SetWindowTextW(m_textWnd, m_text.c_str());
}

void CConvStatusBar::StopTypingClip()
{
    if (!m_typingClip)
        return;
    ::ShowWindow(m_typingClip, SW_HIDE);
    ::SendMessageW(m_typingClip, ACM_STOP, 0, 0);
}

void CConvStatusBar::ShowText(const wchar_t *text)
{
    const wchar_t *shown = text ? text : L"";
    // The notice already showing (each received message shows its time
    // again): nothing changes, and the clip is not played again.
    if (m_statusShown && !m_typing && m_text == shown)
        return;
    m_saved = shown;
    SetShownText(m_saved);
    m_statusShown = true;
    if (m_typing) {
        StopTypingClip();
        m_typing = 0;
    }
    if (m_notice) {
        ::ShowWindow(m_notice, SW_SHOWNA);
        if (!m_noticeOpen)
            OpenClip(m_notice, IDAVI_NOTICE);
        m_noticeOpen = true;
        ::SendMessageW(m_notice, ACM_PLAY, 1, MAKELPARAM(0, 0xFFFF));
    }
    RedrawText();
}

void CConvStatusBar::SetTypingText(const wchar_t *name)
{
    // A longer text is cut at the buffer's end.
    wchar_t line[kTypingChars];
    FormatResText(line, ARRAYSIZE(line), Text(LoadResString(IDS_TYPING)), "s", name ? name : L"");
    if (!m_typing)
        m_saved = m_text;
    SetShownText(line);
    if (m_notice)
        ::ShowWindow(m_notice, SW_HIDE);
    // A further notice of the run leaves the clip playing on; a new run
    // plays the clip loaded by the first.
    if (m_typingClip && !m_typing) {
        ::ShowWindow(m_typingClip, SW_SHOWNA);
        if (m_typingOpen)
            ::SendMessageW(m_typingClip, ACM_PLAY, (WPARAM)-1, MAKELPARAM(0, 0xFFFF));
        else
            OpenClip(m_typingClip, IDAVI_TYPING);
        m_typingOpen = true;
    }
    m_typing++;
    RedrawText();
}

void CConvStatusBar::ClearTyping()
{
    if (!m_typing)
        return;
    StopTypingClip();
    m_typing = 0;
    if (m_statusShown && m_notice)
        ::ShowWindow(m_notice, SW_SHOWNA);
    SetShownText(m_saved);
    RedrawText();
}

void CConvStatusBar::SetLogged(bool logged)
{
    m_loggedState = logged;
    ShowState(m_logged, logged);
}

void CConvStatusBar::SetSecure(bool secure)
{
    m_secureState = secure;
    ShowState(m_secure, secure);
}

void CConvStatusBar::ShowLoggedImage(bool shown)
{
    if (m_logged.m_hWnd)
        m_logged.ShowWindow(shown ? SW_SHOWNA : SW_HIDE);
}

void CConvStatusBar::Layout()
{
    if (!m_hWnd)
        return;
    RECT client = {};
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    // The animation's rectangle, grown evenly up and down when the text is
    // higher than the bar leaves room for.
    int top = 4, height = std::max(0, h - 8);
    if (m_textHeight > height) {
        const int grow = m_textHeight - height;
        top -= grow / 2;
        height += grow;
    }
    const int bottom = top + height;
    for (HWND clip : {m_notice, m_typingClip})
        if (clip)
            ::SetWindowPos(clip, nullptr, 5, top, 30, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_textWnd)
        ::SetWindowPos(m_textWnd, nullptr, 40, top, std::max(0, w - 84 - 40), height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_logged.m_hWnd)
        m_logged.SetWindowPos(nullptr, w - 79, 2, 18, std::max(0, bottom - 2), SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_secure.m_hWnd)
        m_secure.SetWindowPos(nullptr, w - 52, 2, 18, std::max(0, bottom - 2), SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
}

// A new text changes the text window alone: the pictures and the bar keep
// what they show, and a clip shown or hidden draws itself.
void CConvStatusBar::RedrawText()
{
    if (m_textWnd)
        ::RedrawWindow(m_textWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
}

void CConvStatusBar::Refresh()
{
    if (m_hWnd)
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CConvStatusBar::OnSysColorChange()
{
    Refresh();
    // The clips take the new colours when loaded again: a clip not showing
    // at its next play.
    m_noticeOpen = m_typingOpen = false;
    if (m_statusShown && !m_typing && m_notice) {
        m_noticeOpen = true;
        OpenClip(m_notice, IDAVI_NOTICE);
        ::SendMessageW(m_notice, ACM_PLAY, 1, MAKELPARAM(0, 0xFFFF));
    }
    for (CStatusImage *image : {&m_logged, &m_secure}) {
        image->ResetBrush();
        if (image->m_hWnd)
            image->Invalidate();
    }
}

LRESULT CConvStatusBar::OnMouseMove(UINT, WPARAM, LPARAM, BOOL &handled)
{
    for (CStatusImage *image : {&m_logged, &m_secure})
        if (image->m_hWnd && image->IsPopupShown())
            image->HidePopup();
    handled = FALSE;
    return 0;
}

LRESULT CConvStatusBar::OnSize(UINT, WPARAM, LPARAM, BOOL &handled)
{
    if (m_textWnd)
        ::InvalidateRect(m_textWnd, nullptr, TRUE);
    handled = FALSE;
    return 0;
}

// The text and the transparent clips take the bar's button face.
LRESULT CConvStatusBar::OnColorStatic(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    HWND child = (HWND)lp;
    if (!child || (child != m_textWnd && child != m_notice && child != m_typingClip)) {
        handled = FALSE;
        return 0;
    }
    SetBkColor((HDC)wp, GetSysColor(COLOR_BTNFACE));
    SetTextColor((HDC)wp, GetSysColor(COLOR_BTNTEXT));
    return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
}

LRESULT CConvStatusBar::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    DestroyChildren();
    handled = FALSE;
    return 0;
}

void CConvStatusBar::DestroyChildren()
{
    for (HWND *child : {&m_notice, &m_typingClip, &m_textWnd}) {
        if (*child && ::IsWindow(*child))
            ::DestroyWindow(*child);
        *child = nullptr;
    }
    for (CStatusImage *image : {&m_logged, &m_secure})
        if (image->m_hWnd)
            image->DestroyWindow();
}
