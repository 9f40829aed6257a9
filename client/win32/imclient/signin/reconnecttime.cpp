// The reconnect countdown (see reconnecttime.h).
#include "reconnecttime.h"

#include "core/clientseams.h"
#include "util/clutilfonts.h"
#include "controls/controlfont.h"
#include "controls/controlhost.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

namespace {

// Runs the countdown as a small state machine on three fields: m_stopped blanks the window,
// m_remaining selects the text, and m_timer is non-zero only while ticks are due. Start, Stop and
// OnTimer change these and invalidate; painting then derives everything from them through Draw and
// GetText.
const UINT_PTR kTimerId = 1;

} // namespace

CReconnectTime::CReconnectTime() : m_remaining(0), m_stopped(true), m_timer(0), m_font(nullptr) {}

CReconnectTime::~CReconnectTime()
{
    if (m_font) DeleteObject(m_font);
}

HWND CReconnectTime::Create(HWND parent)
{
    m_stopped = true;
    if (!m_font) m_font = CreateInterfaceFont(FontHeightOrDefault(0), FW_NORMAL);
    RECT none = {0, 0, 0, 0};
    return CWindowImpl<CReconnectTime>::Create(parent, none, nullptr,
                                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

void CReconnectTime::KillCountdown()
{
    if (m_timer) g_clientSeams.killTimer(m_hWnd, m_timer);
    m_timer = 0;
}

void CReconnectTime::Start(int seconds)
{
    m_remaining = seconds;
    m_stopped = false;
    // Ends a running countdown first, so that its timer is not left behind when `seconds` is 0 or
    // less.
    KillCountdown();
    if (seconds > 0) m_timer = g_clientSeams.setTimer(m_hWnd, kTimerId, 1000, nullptr);
    Invalidate(FALSE);
}

void CReconnectTime::Stop()
{
    m_stopped = true;
    KillCountdown();
    Invalidate(FALSE);
}

LRESULT CReconnectTime::OnTimer(UINT, WPARAM id, LPARAM, BOOL &bHandled)
{
    if (id != kTimerId) {
        bHandled = FALSE;
        return 0;
    }
    // Start(3) shows 3, then 2 and 1; the third tick reaches 0 and ends the timer, but m_stopped
    // stays false, so the signing-in text remains.
    m_remaining--;
    if (m_remaining <= 0) KillCountdown();
    Invalidate(FALSE);
    return 0;
}

LRESULT CReconnectTime::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    KillCountdown();
    // Lets the message go on to the default handling after the timer is gone.
    bHandled = FALSE;
    return 0;
}

LRESULT CReconnectTime::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    Draw(dc);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CReconnectTime::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    // The caller supplies the device context, so BeginPaint and EndPaint are not used.
    Draw((HDC)wp);
    return 0;
}

std::wstring CReconnectTime::GetText() const
{
    if (m_stopped)
        return std::wstring();
    _bstr_t text = LoadResString(m_remaining > 0 ? IDS_RECONNECT_WAITING : IDS_RECONNECT_NOW);
    // The seconds left go into the waiting text.
    wchar_t counted[256];
    FormatResText(counted, 256, text.length() ? (const wchar_t *)text : L"", "d", m_remaining);
    return counted;
}

void CReconnectTime::Draw(HDC dc)
{
    RECT rc;
    GetClientRect(&rc);
    bool systemColours = GetControlHost().WindowsColorsMode();
    HBRUSH background = CreateSolidBrush(systemColours ? GetSysColor(COLOR_WINDOW) : RGB(255, 255, 255));
    // OnEraseBkgnd paints nothing, so the whole area must be filled here, even when stopped.
    FillRect(dc, &rc, background);
    DeleteObject(background);
    if (m_stopped) return;

    SetTextColor(dc, systemColours ? GetSysColor(COLOR_BTNTEXT) : RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
    const std::wstring text = GetText();
    const wchar_t *shown = text.c_str();
    rc.left += 2;
    rc.right -= 2;
    RECT measured = rc;
    DrawTextW(dc, shown, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    int height = measured.bottom - measured.top;
    int top = rc.top + (rc.bottom - rc.top - height) / 2;
    // Centres the text vertically: 40 high in an area of 100 starts at 30. Text taller than the
    // area gives a negative offset and starts at the top instead.
    if (top > rc.top) rc.top = top;
    DrawTextW(dc, shown, -1, &rc, DT_WORDBREAK | DT_CENTER);
    // m_font must not stay selected, as DeleteObject fails on a font still in a device context.
    if (oldFont) SelectObject(dc, oldFont);
}
