/*
 * Paints one frame of a picture strip according to a two-way state and pops up that state's text
 * when the pointer comes over it. SetState measures the text and keeps the size for ShowPopup, so
 * it has to follow the setting of the text ids and CreatePopup. The first hit test shows the
 * pop-up and captures the mouse; the mouse-move handlers then wait for the pointer to leave, and
 * HidePopup gives the mouse back. m_popupShown links these steps.
 */
#include "statusimage.h"

#include <comdef.h>

#include "bitmapimage.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

namespace {

const int kStatusFrames = 6;

} // namespace

CStatusImage::CStatusImage()
    : m_state(FALSE), m_popupShown(FALSE), m_brush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))), m_popup(nullptr),
      m_popupHeight(0), m_popupWidth(0), m_offTextId(0), m_offFrame(0), m_onTextId(0), m_onFrame(0)
{
}

CStatusImage::~CStatusImage()
{
    if (m_brush)
        DeleteObject(m_brush);
}

void CStatusImage::ResetBrush()
{
    if (m_brush)
        DeleteObject(m_brush);
    m_brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

void CStatusImage::CreatePopup()
{
    // Starts at zero size; ShowPopup places it with the size SetState measured.
    m_popup = ::CreateWindowExW(0, L"static", L"", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 0, 0, m_hWnd, nullptr,
                                tqatl::ModuleInstance(), nullptr);
    // SetState reads this font back from the pop-up, so text is measured in the font it is shown
    // in.
    if (m_popup)
        ::SendMessageW(m_popup, WM_SETFONT, (WPARAM)GetFont(), TRUE);
}

void CStatusImage::SetState(BOOL state)
{
    m_state = state;
    _bstr_t text = _bstr_t(L" ") + LoadResString(state ? m_onTextId : m_offTextId);
    HDC dc = ::GetDC(m_popup);
    HGDIOBJ old = nullptr;
    HFONT font = m_popup ? (HFONT)::SendMessageW(m_popup, WM_GETFONT, 0, 0) : nullptr;
    if (font)
        old = SelectObject(dc, font);
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text, (int)text.length(), &size);
    if (old)
        SelectObject(dc, old);
    ::ReleaseDC(m_popup, dc);
    // Adds a margin around the text: 100 by 13 pixels give a pop-up of 105 by 17.
    m_popupHeight = size.cy + 4;
    m_popupWidth = size.cx + 5;
    if (m_popup)
        ::SetWindowTextW(m_popup, text);
}

void CStatusImage::Draw(HDC dc)
{
    RECT rc;
    GetClientRect(&rc);
    FillRect(dc, &rc, m_brush);
    BitmapImage strip;
    strip.LoadFromResources(IDB_STATUS_STRIP, true);
    // The frames lie side by side at equal width: a strip 96 pixels wide has frames of 16.
    strip.SetFrameWidth(strip.GetWidth() / kStatusFrames);
    strip.DrawFrameCentered(dc, rc, m_state ? m_onFrame : m_offFrame);
    strip.Free();
}

void CStatusImage::ShowPopup(int x)
{
    RECT image;
    GetWindowRect(&image);
    RECT r = {x, image.bottom + 2, x + m_popupWidth, image.bottom + 2 + m_popupHeight};
    int widthLimit, heightLimit;
    if (GetSystemMetrics(SM_CMONITORS) < 2) {
        widthLimit = GetSystemMetrics(SM_CXFULLSCREEN);
        heightLimit = GetSystemMetrics(SM_CYFULLSCREEN);
    } else {
        widthLimit = GetSystemMetrics(SM_CXVIRTUALSCREEN) - GetSystemMetrics(SM_XVIRTUALSCREEN);
        heightLimit = GetSystemMetrics(SM_CYVIRTUALSCREEN) - GetSystemMetrics(SM_YVIRTUALSCREEN);
    }
    // Moves the pop-up back by what sticks out and keeps its size: a right edge of 1300 against a
    // limit of 1280 shifts it by -20.
    if (r.right > widthLimit)
        OffsetRect(&r, widthLimit - r.right, 0);
    if (r.bottom > heightLimit)
        OffsetRect(&r, 0, heightLimit - r.bottom);
    ::ShowWindow(m_popup, SW_SHOWNORMAL);
    ::MoveWindow(m_popup, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void CStatusImage::HidePopup()
{
    // With the flag cleared, the next hit test can show the pop-up again.
    m_popupShown = FALSE;
    ReleaseCapture();
    if (m_popup)
        ::ShowWindow(m_popup, SW_HIDE);
}

LRESULT CStatusImage::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    // Windows may already have destroyed the pop-up along with its owner window.
    if (::IsWindow(m_popup))
        ::DestroyWindow(m_popup);
    m_popup = nullptr;
    return 0;
}

LRESULT CStatusImage::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    Draw(dc);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CStatusImage::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    Draw((HDC)wp);
    return 0;
}

LRESULT CStatusImage::OnNcHitTest(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // Hit tests arrive again and again, so only the first one shows the pop-up and takes the
    // capture.
    if (!m_popupShown) {
        m_popupShown = TRUE;
        ShowPopup((short)LOWORD(lp));
        SetCapture(m_hWnd);
    }
    return 0;
}

// While the pop-up shows, the image holds the mouse: a move off it hides the
// pop-up (and lets the mouse go).
LRESULT CStatusImage::OnMouseMove(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // Client coordinates here, while WindowFromPoint wants screen coordinates; WM_NCMOUSEMOVE
    // already brings the latter.
    POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
    ::ClientToScreen(m_hWnd, &pt);
    if (m_popupShown && WindowFromPoint(pt) != m_hWnd)
        HidePopup();
    return 0;
}

LRESULT CStatusImage::OnNcMouseMove(UINT, WPARAM, LPARAM lp, BOOL &)
{
    POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
    if (WindowFromPoint(pt) != m_hWnd)
        HidePopup();
    return 0;
}
