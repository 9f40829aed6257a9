/*
 * Runs a pane made of a header button and a content window below it. WM_CREATE makes both children
 * and the font, WM_SIZE places them, and WM_DESTROY takes them down. A click on an active header
 * flips m_expanded and tells the owner window, which has to lay the panes out again for the change
 * to show. An owner-drawn header is painted by DrawHeader from the stored text, the flags and the
 * brushes, which the pane owns and replaces whenever a colour changes.
 */
#include "dropdownctl.h"

#include "util/clutilcolors.h"
#include "controlfont.h"
#include "util/clutilwindows.h"
#include "core/tqclres.h"

namespace {

const COLORREF kInactiveText = 0x949494;
const COLORREF kDropWhite = 0xFFFFFF;
// Frames of the pane arrow: 2 collapsed, 3 expanded.
const int kArrowFrames = 4, kArrowCollapsed = 2, kArrowExpanded = 3;

} // namespace

// The header button's messages go to alternate message map 2 of this class. The header brush stays
// null until SetHeaderColors makes it, and the frame brush keeps the colour that CurrentFrameColor
// has at construction.
CDropDownCtl::CDropDownCtl()
    : m_active(TRUE), m_topLine(FALSE), m_expanded(FALSE), m_ownerDrawn(FALSE), m_fill(FALSE), m_header(this, 2),
      m_contentColor(kDropWhite), m_contentBrush(CreateSolidBrush(kDropWhite)), m_headerColor(0), m_headerBrush(nullptr),
      m_headerTextColor(kDropWhite), m_inactiveColor(kDropWhite), m_inactiveBrush(CreateSolidBrush(kDropWhite)),
      m_frameBrush(CreateSolidBrush(CurrentFrameColor)), m_font(nullptr), m_owner(nullptr), m_contentHeight(0),
      m_headerHeight(0)
{
}

CDropDownCtl::~CDropDownCtl()
{
    // OnDestroy sets the font and the inactive brush to null after deleting them, so neither is
    // deleted a second time here.
    for (HBRUSH brush : {m_contentBrush, m_headerBrush, m_inactiveBrush, m_frameBrush}) {
        if (brush)
            DeleteObject(brush);
    }
    if (m_font)
        DeleteObject(m_font);
    m_arrow.Free();
}

void CDropDownCtl::SetHeaderText(const wchar_t *text)
{
    if (m_ownerDrawn)
        m_headerText = text;
    else if (m_header.m_hWnd)
        ::SetWindowTextW(m_header.m_hWnd, text);
}

void CDropDownCtl::SetHeaderColors(COLORREF header, COLORREF headerText)
{
    m_headerColor = header;
    m_headerTextColor = headerText;
    // A brush cannot change its colour, so the old one is deleted and a new one made; without the
    // deletion each change would leak a GDI object.
    if (m_headerBrush)
        DeleteObject(m_headerBrush);
    m_headerBrush = CreateSolidBrush(header);
}

void CDropDownCtl::SetBackColor(COLORREF color)
{
    m_contentColor = color;
    if (m_contentBrush)
        DeleteObject(m_contentBrush);
    m_contentBrush = CreateSolidBrush(color);
}

void CDropDownCtl::Invalidate()
{
    ::InvalidateRect(m_header.m_hWnd, nullptr, FALSE);
    ::InvalidateRect(m_content.m_hWnd, nullptr, FALSE);
}

void CDropDownCtl::Layout()
{
    RECT rc;
    GetClientRect(&rc);
    int width = rc.right - rc.left;
    if (m_header.m_hWnd)
        ::MoveWindow(m_header.m_hWnd, rc.left, rc.top, width, m_headerHeight, FALSE);
    // A collapsed pane gives its content height 0. An expanded one that fills takes what the
    // header leaves, so a pane 200 high with a header of 22 gives 178; otherwise m_contentHeight
    // decides, whatever the pane's size. Nothing is repainted by these moves, so callers follow
    // with Invalidate where needed.
    int height = 0;
    if (m_expanded)
        height = m_fill ? rc.bottom - (rc.top + m_headerHeight) : m_contentHeight;
    if (m_content.m_hWnd)
        m_content.MoveWindow(rc.left, rc.top + m_headerHeight, width, height, FALSE);
}

void CDropDownCtl::CreateButton()
{
    DWORD style = WS_CHILD | WS_VISIBLE | (m_ownerDrawn ? BS_OWNERDRAW : 0);
    // Both children start with an empty rectangle and get their size from Layout. The control id
    // is what OnDrawItem and the BN_CLICKED entry recognise the header by.
    HWND button = ::CreateWindowExW(0, L"button", L"", style, 0, 0, 0, 0, m_hWnd,
                                    (HMENU)(UINT_PTR)IDC_PANE_HEADER, tqatl::ModuleInstance(), nullptr);
    if (button)
        m_header.SubclassWindow(button);
    if (!m_content.m_hWnd) {
        m_content = ::CreateWindowExW(0, L"static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd,
                                      (HMENU)(UINT_PTR)IDC_PANE_CONTENT, tqatl::ModuleInstance(), nullptr);
    }
}

LRESULT CDropDownCtl::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    // With this style the pane's own painting leaves out the area of its children.
    if (!(GetStyle() & WS_CLIPCHILDREN))
        ModifyStyle(0, WS_CLIPCHILDREN);
    CreateButton();
    m_font = CreateInterfaceFont(-12, FW_BOLD);
    return 0;
}

LRESULT CDropDownCtl::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_font)
        DeleteObject(m_font);
    m_font = nullptr;
    if (m_inactiveBrush)
        DeleteObject(m_inactiveBrush);
    m_inactiveBrush = nullptr;
    // The handle is copied first because unsubclassing gives it up. After that the button is
    // destroyed as a plain button, and its last messages no longer reach this object.
    if (m_header.m_hWnd) {
        HWND button = m_header.m_hWnd;
        if (m_header.UnsubclassWindow())
            ::DestroyWindow(button);
    }
    if (m_content.m_hWnd)
        m_content.DestroyWindow();
    m_content = nullptr;
    return 0;
}

LRESULT CDropDownCtl::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    Layout();
    return 0;
}

LRESULT CDropDownCtl::OnDrawItem(UINT, WPARAM wp, LPARAM lp, BOOL &bHandled)
{
    const DRAWITEMSTRUCT *item = (const DRAWITEMSTRUCT *)lp;
    // Items of other controls are left to further processing, so a deriving pane can have
    // owner-drawn controls of its own.
    if (wp != IDC_PANE_HEADER || !item) {
        bHandled = FALSE;
        return 0;
    }
    DrawHeader(*item);
    return TRUE;
}

void CDropDownCtl::DrawHeader(const DRAWITEMSTRUCT &item)
{
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    // A collapsed header ends in one row of the content colour: of 22 rows, 21 get the header fill
    // and the last the content brush. The shortened rectangle also places the arrow below.
    if (!m_expanded)
        rc.bottom--;
    FillRect(dc, &rc, m_active ? m_headerBrush : m_inactiveBrush);
    if (!m_expanded) {
        RECT row = {rc.left, rc.bottom, rc.right, rc.bottom + 1};
        FillRect(dc, &row, m_contentBrush);
    }
    RECT client;
    ::GetClientRect(item.hwndItem, &client);
    if (m_topLine) {
        RECT top = {client.left, client.top, client.right, client.top + 1};
        FillRect(dc, &top, m_frameBrush);
    }
    RECT text = client;
    text.left += 5;
    text.top += 2;
    SetTextColor(dc, m_active ? 0 : kInactiveText);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, m_font ? (HGDIOBJ)m_font : GetStockObject(DEFAULT_GUI_FONT));
    const wchar_t *s = m_headerText.length() ? (const wchar_t *)m_headerText : L"";
    DrawTextW(dc, s, -1, &text, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    if (m_active) {
        // The strip is loaded when an active header is first drawn and then kept for later paints.
        // Its width is divided by the number of frames, so a strip of 64 pixels has frames of 16.
        if (!m_arrow.GetBitmap())
            m_arrow.LoadFromResources(IDB_PANE_ARROW, false);
        int frameWidth = m_arrow.GetWidth() / kArrowFrames;
        m_arrow.SetFrameWidth(frameWidth);
        // DT_CALCRECT overwrites the rectangle it is given, so the measuring works on a copy.
        RECT measured = rc;
        DrawTextW(dc, s, -1, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_CENTER | DT_VCENTER);
        // The side is the free space on either side of the centred text. In a header 200 wide with
        // frames of 16, a text of 100 leaves 50, and the arrow's area starts at 200 - 50 + 1 =
        // 151, just past the text. A text of 180 leaves only 10, too little for 17, so the area
        // starts at 200 - 16 - 1 = 183, at the right edge.
        int side = ((rc.right - rc.left) - (measured.right - measured.left)) / 2;
        int left = frameWidth + 1 < side ? rc.right - side + 1 : rc.right - frameWidth - 1;
        RECT arrow = {left, rc.top, rc.right, rc.bottom};
        m_arrow.DrawFrameCentered(dc, arrow, m_expanded ? kArrowExpanded : kArrowCollapsed);
    }
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
}

LRESULT CDropDownCtl::OnToggle(WORD, WORD, HWND, BOOL &)
{
    if (m_active) {
        // The state changes before the message goes out, and SendMessageW waits for the owner, so
        // the owner's handler already reads the new m_expanded. This method does no layout itself.
        m_expanded = !m_expanded;
        ::SendMessageW(m_owner, WM_PANE_TOGGLED, 0, 0);
    }
    return 0;
}

LRESULT CDropDownCtl::OnCtlColorStatic(UINT, WPARAM wp, LPARAM lp, BOOL &)
{
    if ((HWND)lp != m_content.m_hWnd)
        return 0;
    // The colour behind the text and the brush for the rest of the control must agree, or the text
    // would stand on a differing strip. The pane still owns the returned brush.
    SetBkColor((HDC)wp, m_contentColor);
    return (LRESULT)m_contentBrush;
}

LRESULT CDropDownCtl::OnEraseBkgnd(UINT, WPARAM wp, LPARAM, BOOL &)
{
    RECT rc;
    ::GetClientRect(m_header.m_hWnd, &rc);
    // The fill ends 3 rows above the button's bottom, so 19 of 22 rows are covered.
    rc.bottom -= 3;
    if (m_headerBrush)
        FillRect((HDC)wp, &rc, m_headerBrush);
    return 1;
}

LRESULT CDropDownCtl::OnSetCursor(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    if (m_active)
        SetCursor(LoadCursorCompat(IDC_HAND));
    // The button must still see the mouse move itself, because it follows the pointer while it is
    // pressed.
    bHandled = FALSE;
    return 0;
}
