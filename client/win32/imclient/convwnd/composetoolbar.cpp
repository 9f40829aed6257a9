// The compose toolbar (see composetoolbar.h).
#include "composetoolbar.h"

#include <algorithm>

#include "core/clientseams.h"
#include "core/tqrestext.h"
#include "tqatlwinbase.h"
#include "util/clutilcolors.h"
#include "util/clutilfonts.h"
#include "util/clutilsystem.h"
#include "util/uxthemeapi.h"

namespace {

// Builds the formatting bar as nested windows: a rebar band holds a flat toolbar, and two
// self-painted drop-down lists lie over blank buttons that share their ids. Create goes from the
// outside in, since each window is the parent of the next. Choosing a face leads through
// OnFaceChanged to a rebuilt size list, and each layout ends in PlaceOverflowButton, which puts
// the boxes back over their buttons and shows the overflow button when the width falls short. The
// owner keeps m_currentColor up to date, and the colour menu takes its mark from it.
const COLORREF kColors[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                            0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
// A COLORREF has blue in its high byte: this is red 0x9D, green 0xAB, blue 0xAC.
const COLORREF kBandColor = 0xACAB9D;
// The size box starts 8 pixels after the face box ends. These positions are provisional, as
// PlaceBoxes moves both boxes onto their buttons. The drop height includes the opened list.
const int kFaceBoxWidth = 160, kSizeBoxX = 168, kSizeBoxWidth = 44, kDropHeight = 200;
const int kMaxSizes = 50;
const int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// One entry of the table that Create copies into TBBUTTON records; the frame becomes the image
// index and the id both the command and the string resource of the tooltip.
struct ButtonRow {
    UINT id;
    int frame; // in the strip IDB_TOOLBAR
    BYTE style;
};
// The boxes stand on buttons of their width; separators have id 0.
const ButtonRow kButtons[] = {
    {kComposeFaceBoxId, I_IMAGENONE, BTNS_BUTTON}, {0, 0, BTNS_SEP},
    {kComposeSizeBoxId, I_IMAGENONE, BTNS_BUTTON}, {0, 0, BTNS_SEP},
    {ID_BOLD, 0, BTNS_CHECK}, {ID_ITALIC, 1, BTNS_CHECK}, {ID_UNDERLINE, 2, BTNS_CHECK}, {0, 0, BTNS_SEP},
    {ID_TEXT_COLOR, 3, BTNS_DROPDOWN}, {ID_EMOTICONS, 13, BTNS_BUTTON}, {0, 0, BTNS_SEP},
    {ID_SEND, 4, BTNS_BUTTON},
};

// Room is made for the terminator, and the string is then cut to the characters actually copied; a
// window without text, or a failed call, gives an empty string.
std::wstring WindowText(HWND window)
{
    std::wstring text((size_t)GetWindowTextLengthW(window) + 1, L'\0');
    text.resize((size_t)GetWindowTextW(window, &text[0], (int)text.size()));
    return text;
}

} // namespace

// The offset from the first command is the index in kColors: the first command plus 9 gives
// 0x0000FF, which is red. An id outside the range gives black.
COLORREF ComposeColorOf(UINT id)
{
    return id >= kFirstColorCommand && id <= kLastColorCommand ? kColors[id - kFirstColorCommand] : kColors[0];
}

// The match is exact. A colour outside the palette, such as 0x010101, comes back as the first
// command, so turning it into a command and back yields black.
UINT ComposeColorCommand(COLORREF color)
{
    for (UINT i = 0; i < ARRAYSIZE(kColors); i++)
        if (kColors[i] == color)
            return kFirstColorCommand + i;
    return kFirstColorCommand;
}

CComposeToolbar::~CComposeToolbar()
{
    // The windows go first, as their painting uses the brush and the font deleted below.
    Destroy();
    if (m_bandBrush)
        DeleteObject(m_bandBrush);
    if (m_boxFont)
        DeleteObject(m_boxFont);
}

// A false result leaves the windows made so far in their members; Destroy, which the destructor
// also calls, removes them.
bool CComposeToolbar::Create(HWND parent)
{
    m_parent = parent;
    // Registers the toolbar and rebar classes; without them the two CreateWindowExW calls for the
    // bars could fail.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_COOL_CLASSES};
    InitCommonControlsEx(&controls);
    RECT client = {};
    GetClientRect(parent, &client);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // CCS_NOPARENTALIGN keeps the bar from moving itself to the parent's edge, so the place given
    // by the compose area's Layout holds.
    m_band = CreateWindowExW(WS_EX_TOOLWINDOW, REBARCLASSNAMEW, nullptr,
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_DBLCLKTOGGLE |
                                 RBS_AUTOSIZE | RBS_BANDBORDERS | RBS_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN |
                                 CCS_TOP,
                             0, 0, client.right, 18, parent, (HMENU)(INT_PTR)kComposeToolbarId, instance, nullptr);
    if (!m_band)
        return false;
    // Set before the subclassing, because messages can reach the wrapper as soon as that is done.
    m_bandWrapper.m_bar = this;
    m_bandWrapper.SubclassWindow(m_band);
    ApplyBandColor();

    m_hWnd = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_FLAT |
                                 TBSTYLE_WRAPABLE | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE,
                             0, 0, 0, 0, m_band, (HMENU)(INT_PTR)kComposeButtonsId, instance, nullptr);
    if (!m_hWnd)
        return false;
    // The toolbar tells the compose area, not the band, of its buttons.
    SendMessageW(m_hWnd, TB_SETPARENT, (WPARAM)parent, 0);
    // The toolbar has to know the structure size before any button is added.
    SendMessageW(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 18));
    // The mirrored strip where the band draws right to left.
    m_images.Load(DrawsRightToLeft(m_band) ? IDB_TOOLBAR_RTL : IDB_TOOLBAR, 16);
    HIMAGELIST images = m_images.GetBitmap() ? m_images.GetImageList() : nullptr;
    if (images) {
        SendMessageW(m_hWnd, TB_SETIMAGELIST, 0, (LPARAM)images);
        SendMessageW(m_hWnd, TB_SETHOTIMAGELIST, 0, (LPARAM)images);
        SendMessageW(m_hWnd, TB_SETDISABLEDIMAGELIST, 0, (LPARAM)images);
    }
    TBBUTTON buttons[ARRAYSIZE(kButtons)] = {};
    for (size_t i = 0; i < ARRAYSIZE(kButtons); i++) {
        // When the strip could not be loaded there is no image list for an index to point into, so
        // each button is added without an image and the toolbar still works.
        buttons[i].iBitmap = images || kButtons[i].frame == I_IMAGENONE ? kButtons[i].frame : I_IMAGENONE;
        buttons[i].idCommand = (int)kButtons[i].id;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = kButtons[i].style;
    }
    SendMessageW(m_hWnd, TB_ADDBUTTONSW, ARRAYSIZE(buttons), (LPARAM)buttons);
    // No visual style on the band: it keeps the band colour set above. A
    // blank name and class list match no style (empty ones are taken as
    // none given by some systems, which then keep the class's style).
    UxThemeApi().SetWindowTheme(m_band, L" ", L" ");

    // The faces are sorted by the control. The sizes are not, since sorted as text 10 would come
    // before 8; AddSize keeps them in numeric order.
    m_faceBox = CreateBox(kComposeFaceBoxId, 0, kFaceBoxWidth, CBS_SORT, m_faceWrapper);
    m_sizeBox = CreateBox(kComposeSizeBoxId, kSizeBoxX, kSizeBoxWidth, 0, m_sizeWrapper);
    if (m_faceBox) {
        FillFaces();
        // A face has to be selected before FillSizes runs, which takes the face name from the
        // box's text.
        SendMessageW(m_faceBox, CB_SETCURSEL, 0, 0);
        FillSizes();
    }
    const DWORD size = (DWORD)SendMessageW(m_hWnd, TB_GETBUTTONSIZE, 0, 0);
    // PlaceOverflowButton compares the pane's width with this. With buttons 23 pixels wide it is
    // 44 + 115 + 202 = 361, so the overflow button appears below 361.
    m_minWidth = kSizeBoxWidth + 5 * LOWORD(size) + 202;
    REBARBANDINFOW band = {};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID;
    band.fStyle = RBBS_NOVERT | RBBS_NOGRIPPER;
    band.hwndChild = m_hWnd;
    band.cxMinChild = (UINT)(m_minWidth + 20);
    band.cyMinChild = HIWORD(size);
    band.wID = kComposeBandId;
    // An index of -1 appends the band at the end.
    SendMessageW(m_band, RB_INSERTBANDW, (WPARAM)-1, (LPARAM)&band);
    // The rectangles of the buttons are settled once the band has taken the toolbar in, so the
    // boxes are placed after that.
    PlaceBoxes();

    // A child of the compose area and not of the band, so that it can lie on top of the band; it
    // starts hidden. Failing to create it does not fail Create, and PlaceOverflowButton tests for
    // it.
    m_more = CreateWindowExW(0, L"BUTTON", L"\x00BB", WS_CHILD, 0, 0, 13, LOWORD(size), parent,
                             (HMENU)(INT_PTR)ID_TOOLBAR_MORE, instance, nullptr);
    if (m_more) {
        SendMessageW(m_more, WM_SETFONT, SendMessageW(m_band, WM_GETFONT, 0, 0), 0);
        EnableWindow(m_more, TRUE);
    }
    return true;
}

HWND CComposeToolbar::CreateBox(int id, int x, int width, DWORD style, CComposeBox &wrapper)
{
    HWND box = CreateWindowExW(0, L"combobox", nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_TABSTOP |
                                   CBS_HASSTRINGS | CBS_AUTOHSCROLL | CBS_DROPDOWNLIST | style,
                               x, 0, width, kDropHeight, m_hWnd, (HMENU)(INT_PTR)id, GetModuleHandleW(nullptr),
                               nullptr);
    if (!box)
        return nullptr;
    // As with the band, the back pointer is set before the first message can arrive.
    wrapper.m_bar = this;
    wrapper.SubclassWindow(box);
    HFONT font = (HFONT)SendMessageW(m_band, WM_GETFONT, 0, 0);
    // The band may have no font of its own and then answers null.
    SendMessageW(box, WM_SETFONT, (WPARAM)(font ? font : GetStockObject(DEFAULT_GUI_FONT)), 0);
    RECT r = {};
    GetWindowRect(box, &r);
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_SIZE;
    // The button under the box gets the box's width, so the buttons after it start to the right of
    // the box and are not covered by it.
    info.cx = (WORD)(r.right - r.left);
    SendMessageW(m_hWnd, TB_SETBUTTONINFOW, (WPARAM)id, (LPARAM)&info);
    return box;
}

void CComposeToolbar::Destroy()
{
    // The records hang on the box's items, so they have to be freed while the box still exists.
    FreeFaceRecords();
    // Children come before the windows that hold them. IsWindow skips a handle whose window has
    // already gone with its parent, and clearing the handles lets the destructor call this again.
    for (HWND *window : {&m_faceBox, &m_sizeBox, &m_more, &m_hWnd, &m_band}) {
        if (*window && IsWindow(*window)) {
            if (*window == m_hWnd) {
                // The image lists come from m_images, so the toolbar lets go of them before Free
                // below.
                for (UINT list : {TB_SETIMAGELIST, TB_SETHOTIMAGELIST, TB_SETDISABLEDIMAGELIST})
                    SendMessageW(m_hWnd, list, 0, 0);
            }
            DestroyWindow(*window);
        }
        *window = nullptr;
    }
    m_images.Free();
}

int CComposeToolbar::GetHeight() const
{
    if (!m_band)
        return 0;
    RECT r = {};
    GetClientRect(m_band, &r);
    // A band that has not been laid out yet has no height; the button height plus 4 stands in for
    // it, so buttons 24 high give 28.
    if (r.bottom > 0)
        return r.bottom;
    DWORD size = (DWORD)SendMessageW(m_hWnd, TB_GETBUTTONSIZE, 0, 0);
    return HIWORD(size) + 4;
}

void CComposeToolbar::SetChecked(UINT id, bool checked)
{
    if (m_hWnd)
        SendMessageW(m_hWnd, TB_CHECKBUTTON, id, MAKELPARAM(checked ? TRUE : FALSE, 0));
}

bool CComposeToolbar::IsChecked(UINT id) const
{
    return m_hWnd && SendMessageW(m_hWnd, TB_ISBUTTONCHECKED, id, 0) != 0;
}

void CComposeToolbar::ShowButton(UINT id, bool shown)
{
    if (m_hWnd)
        SendMessageW(m_hWnd, TB_HIDEBUTTON, id, MAKELPARAM(shown ? FALSE : TRUE, 0));
}

// The result is in the toolbar's own coordinates, and 0 when there is no toolbar.
int CComposeToolbar::ButtonLeft(UINT id) const
{
    RECT r = {};
    if (m_hWnd)
        SendMessageW(m_hWnd, TB_GETRECT, id, (LPARAM)&r);
    return r.left;
}

// ---- colours ----------------------------------------------------------------------

HMENU CComposeToolbar::BuildColorMenu()
{
    // The caller owns the menu: ShowColorMenu destroys it, and ShowOverflowMenu hangs it into a
    // larger menu that takes it along when destroyed.
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    // The first colour, black, is added last and so stands at the bottom. The radio mark is set by
    // command, so this order does not affect it.
    for (UINT id = kFirstColorCommand + 1; id <= kLastColorCommand; id++)
        AppendMenuW(menu, MF_OWNERDRAW, id, nullptr);
    AppendMenuW(menu, MF_OWNERDRAW, kFirstColorCommand, nullptr);
    CheckMenuRadioItem(menu, kFirstColorCommand, kLastColorCommand, m_currentColor, MF_BYCOMMAND);
    return menu;
}

void CComposeToolbar::ShowColorMenu(HWND owner)
{
    HMENU menu = BuildColorMenu();
    if (!menu)
        return;
    RECT r = {};
    SendMessageW(m_hWnd, TB_GETRECT, ID_TEXT_COLOR, (LPARAM)&r);
    // Passing a count of 2 converts both corners of the rectangle to screen coordinates in one
    // call.
    MapWindowPoints(m_hWnd, nullptr, (POINT *)&r, 2);
    // The menu is centred under the button. The flags do not ask for the choice as a result, so it
    // reaches the owner as a command message.
    g_clientSeams.trackPopupMenu(menu, TPM_CENTERALIGN | TPM_LEFTBUTTON, (r.left + r.right) / 2, r.bottom, 0, owner,
                                 nullptr);
    DestroyMenu(menu);
}

bool CComposeToolbar::OnMeasureItem(MEASUREITEMSTRUCT *item)
{
    if (!item || (item->CtlType != ODT_MENU && item->CtlType != ODT_COMBOBOX))
        return false;
    // With a menu height of 20, a menu item comes out 120 wide and 20 high.
    item->itemWidth = item->CtlType == ODT_MENU ? 6 * (UINT)GetSystemMetrics(SM_CYMENU) : (UINT)kFaceBoxWidth;
    item->itemHeight = (UINT)GetSystemMetrics(SM_CYMENU);
    return true;
}

bool CComposeToolbar::OnDrawItem(const DRAWITEMSTRUCT *item)
{
    // Serves the colour menu as well as the overflow menu. Combo box items are measured above but
    // not drawn here, as the lists draw their own text.
    if (!item || item->CtlType != ODT_MENU)
        return false;
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    const bool selected = (item->itemState & ODS_SELECTED) != 0, grey = (item->itemState & ODS_GRAYED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(grey ? COLOR_BTNSHADOW : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    int textLeft = r.left + 3;
    const UINT id = item->itemID;
    // A colour item has three parts from the left: a column for the mark as wide as the menu
    // height, the swatch, and the name. Other items start with the name.
    if (id >= kFirstColorCommand && id <= kLastColorCommand) {
        const int column = GetSystemMetrics(SM_CYMENU);
        if (item->itemState & ODS_CHECKED) {
            // The "Symbol" font's middle dot, a round mark.
            TEXTMETRICW metric = {};
            GetTextMetricsW(dc, &metric);
            HFONT symbol = CreateFontW(metric.tmHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET,
                                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                       DEFAULT_PITCH | FF_DONTCARE, L"Symbol");
            // If the symbol font cannot be made, the mark is drawn with the menu's own font and
            // there is nothing to put back.
            HGDIOBJ old = symbol ? SelectObject(dc, symbol) : nullptr;
            RECT check = {r.left, r.top, r.left + column, r.bottom};
            DrawTextW(dc, L"\x00B7", 1, &check, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            if (symbol) {
                SelectObject(dc, old);
                DeleteObject(symbol);
            }
        }
        int right = r.left + column;
        // The swatch bitmaps are numbered two apart: command n has the bitmap 2n - 624, so a new
        // colour command needs its bitmap two above the one before. A missing bitmap leaves the
        // item with its name alone.
        HBITMAP swatch = (HBITMAP)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(2 * id - 624), IMAGE_BITMAP,
                                             0, 0, 0);
        if (swatch) {
            BITMAP info = {};
            GetObjectW(swatch, sizeof info, &info);
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, swatch);
            // Centred in height: a bitmap 12 high in a row of 20 starts 4 pixels down.
            BitBlt(dc, right, r.top + (r.bottom - r.top - info.bmHeight) / 2, info.bmWidth, info.bmHeight, memory, 0,
                   0, SRCCOPY);
            // A bitmap cannot be deleted while it is selected into a device context, so the old
            // one goes back in first.
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(swatch);
            right += info.bmWidth;
        }
        textLeft = right + 3;
    }
    // The command id is also the id of the string resource with the name.
    _bstr_t name = LoadResString(id);
    RECT text = {textLeft, r.top, r.right, r.bottom};
    if (name.length())
        DrawTextW(dc, name, -1, &text, DT_SINGLELINE | DT_VCENTER);
    return true;
}

// ---- the boxes ------------------------------------------------------------------------

int CALLBACK CComposeToolbar::AddFace(const LOGFONTW *font, const TEXTMETRICW *, DWORD, LPARAM self)
{
    // Called once for each font found; returning 1 goes on and 0 ends the enumeration.
    CComposeToolbar *bar = reinterpret_cast<CComposeToolbar *>(self);
    // Vertical faces ("@...") are no choice for a message.
    if (!font || font->lfFaceName[0] == L'@')
        return 1;
    // A face reported again is passed over, so the record of its first report is the one kept.
    if (SendMessageW(bar->m_faceBox, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)font->lfFaceName) != CB_ERR)
        return 1;
    const LRESULT at = SendMessageW(bar->m_faceBox, CB_ADDSTRING, 0, (LPARAM)font->lfFaceName);
    if (at == CB_ERR || at == CB_ERRSPACE)
        return 0;
    // The box sorts its entries, so the record is tied to the index that CB_ADDSTRING returned.
    // The item owns it until FreeFaceRecords deletes it.
    FaceRecord *record = new FaceRecord{font->lfPitchAndFamily, font->lfCharSet};
    SendMessageW(bar->m_faceBox, CB_SETITEMDATA, (WPARAM)at, (LPARAM)record);
    return 1;
}

void CComposeToolbar::FreeFaceRecords()
{
    if (!m_faceBox || !IsWindow(m_faceBox))
        return;
    const int n = (int)SendMessageW(m_faceBox, CB_GETCOUNT, 0, 0);
    // Clearing the item data after the delete makes a second pass harmless, as it would delete
    // null. A failed count is negative and ends the loop at once.
    for (int i = 0; i < n; i++) {
        delete reinterpret_cast<FaceRecord *>(SendMessageW(m_faceBox, CB_GETITEMDATA, (WPARAM)i, 0));
        SendMessageW(m_faceBox, CB_SETITEMDATA, (WPARAM)i, 0);
    }
}

void CComposeToolbar::FillFaces()
{
    // Emptying the box would drop the last pointers to the records, so they are freed before it.
    FreeFaceRecords();
    SendMessageW(m_faceBox, CB_RESETCONTENT, 0, 0);
    HDC dc = GetDC(m_parent);
    EnumFontFamiliesW(dc, nullptr, reinterpret_cast<FONTENUMPROCW>(&CComposeToolbar::AddFace),
                      reinterpret_cast<LPARAM>(this));
    ReleaseDC(m_parent, dc);
}

int CALLBACK CComposeToolbar::AddSize(const LOGFONTW *, const TEXTMETRICW *metric, DWORD type, LPARAM self)
{
    CComposeToolbar *bar = reinterpret_cast<CComposeToolbar *>(self);
    // A scalable face (TrueType, or vector: type 0) offers the standard sizes.
    if ((type & TRUETYPE_FONTTYPE) || type == 0) {
        // Replaces whatever sizes were gathered so far, and the 0 ends the enumeration, since one
        // scalable font settles the list.
        bar->m_sizes.assign(std::begin(kStandardSizes), std::end(kStandardSizes));
        return 0;
    }
    // The internal leading is taken off to get the height of the characters themselves: a font 16
    // pixels high with 3 of leading counts as 13.
    const int points = metric ? PixelsToPoints(metric->tmHeight - metric->tmInternalLeading) : 0;
    std::vector<int> &sizes = bar->m_sizes;
    // Inserting at the upper bound keeps the list ascending and free of duplicates: 10 goes
    // between 8 and 12, and a second 10 is dropped.
    if (points > 0 && std::find(sizes.begin(), sizes.end(), points) == sizes.end())
        sizes.insert(std::upper_bound(sizes.begin(), sizes.end(), points), points);
    // Ends the enumeration once 50 sizes are listed.
    return (int)sizes.size() < kMaxSizes ? 1 : 0;
}

void CComposeToolbar::FillSizes()
{
    if (!m_sizeBox)
        return;
    SendMessageW(m_sizeBox, CB_RESETCONTENT, 0, 0);
    m_sizes.clear();
    LOGFONTW font = {};
    // Makes the enumeration cover the named face in all its character sets.
    font.lfCharSet = DEFAULT_CHARSET;
    if (m_faceBox)
        lstrcpynW(font.lfFaceName, WindowText(m_faceBox).c_str(), LF_FACESIZE);
    HDC dc = GetDC(m_parent);
    EnumFontFamiliesExW(dc, &font, reinterpret_cast<FONTENUMPROCW>(&CComposeToolbar::AddSize),
                        reinterpret_cast<LPARAM>(this), 0);
    ReleaseDC(m_parent, dc);
    for (int size : m_sizes)
        SendMessageW(m_sizeBox, CB_ADDSTRING, 0, (LPARAM)std::to_wstring(size).c_str());
}

void CComposeToolbar::SelectFace(const wchar_t *face)
{
    if (!m_faceBox || !face || !*face)
        return;
    const LRESULT found = SendMessageW(m_faceBox, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)face);
    // Nothing is done for the face already shown, so SyncToolbar can call this on every click and
    // arrow key without a rebuild of the size list.
    if (found == SendMessageW(m_faceBox, CB_GETCURSEL, 0, 0))
        return;
    // For a face that is not listed the index is -1, which clears the selection; GetSelectedFont
    // then returns false.
    SendMessageW(m_faceBox, CB_SETCURSEL, (WPARAM)found, 0);
    InvalidateRect(m_faceBox, nullptr, TRUE);
    OnFaceChanged();
}

void CComposeToolbar::SelectSizePoints(int points)
{
    if (!m_sizeBox)
        return;
    const LRESULT found =
        SendMessageW(m_sizeBox, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)std::to_wstring(points).c_str());
    // The test for CB_ERR matters: with nothing selected and the size not listed both values are
    // -1, and without it the box would stay empty.
    if (found != CB_ERR && found == SendMessageW(m_sizeBox, CB_GETCURSEL, 0, 0))
        return;
    // A size the face lacks falls back to the first entry: 13 is not among the standard sizes, so
    // 8 is chosen.
    SendMessageW(m_sizeBox, CB_SETCURSEL, found == CB_ERR ? 0 : (WPARAM)found, 0);
    InvalidateRect(m_sizeBox, nullptr, TRUE);
}

bool CComposeToolbar::GetSelectedFont(_bstr_t &face, BYTE &pitchAndFamily, BYTE &charSet)
{
    const LRESULT at = m_faceBox ? SendMessageW(m_faceBox, CB_GETCURSEL, 0, 0) : CB_ERR;
    // With nothing selected the outputs keep the values the caller put in.
    if (at == CB_ERR)
        return false;
    face = WindowText(m_faceBox).c_str();
    const FaceRecord *record = reinterpret_cast<const FaceRecord *>(SendMessageW(m_faceBox, CB_GETITEMDATA, at, 0));
    // A failed CB_GETITEMDATA gives CB_ERR, which as a pointer is not null and would be followed.
    // Without a record the name is still returned and pitch and charset stay as they were.
    if (record && record != reinterpret_cast<const FaceRecord *>(CB_ERR)) {
        pitchAndFamily = record->pitchAndFamily;
        charSet = record->charSet;
    }
    return true;
}

int CComposeToolbar::GetSelectedSize()
{
    // A result of 0 stands for no choice.
    if (!m_sizeBox || SendMessageW(m_sizeBox, CB_GETCURSEL, 0, 0) == CB_ERR)
        return 0;
    return _wtoi(WindowText(m_sizeBox).c_str());
}

void CComposeToolbar::OnFaceChanged()
{
    if (m_faceBox)
        InvalidateRect(m_faceBox, nullptr, TRUE);
    // The size has to be read before FillSizes, which empties the box; it is then looked up in the
    // new list.
    const int size = GetSelectedSize();
    FillSizes();
    SelectSizePoints(size);
}

// The boxes stand where their buttons are (which move when a narrow
// toolbar wraps them).
void CComposeToolbar::PlaceBoxes()
{
    for (HWND box : {m_faceBox, m_sizeBox}) {
        RECT r = {};
        // A box has the same id as the button under it, so its control id finds the button's
        // rectangle. The zero sizes are ignored because of SWP_NOSIZE.
        if (box && SendMessageW(m_hWnd, TB_GETRECT, GetDlgCtrlID(box), (LPARAM)&r))
            SetWindowPos(box, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

bool CComposeToolbar::CommitCombo(HWND window)
{
    if (!window || (window != m_faceBox && window != m_sizeBox))
        return false;
    // Selecting the current entry again settles the one highlighted in an open list before the
    // list is closed. With no entry selected, -1 goes back in and none stays selected.
    SendMessageW(window, CB_SETCURSEL, SendMessageW(window, CB_GETCURSEL, 0, 0), 0);
    SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
    return true;
}

// ---- the overflow button ------------------------------------------------------------------

void CComposeToolbar::PlaceOverflowButton(const RECT &band)
{
    // Done even when there is no overflow button, since a new width may have wrapped the buttons
    // to other places.
    PlaceBoxes();
    if (!m_more)
        return;
    if (band.right >= m_minWidth) {
        ShowWindow(m_more, SW_HIDE);
        return;
    }
    RECT button = {}, client = {};
    GetClientRect(m_more, &button);
    GetClientRect(m_band, &client);
    // A button without a width yet counts as 13 wide.
    const int width = button.right > 0 ? button.right : 13;
    // Stands at the right end of the band, one pixel short of it above and below: with a right
    // edge of 300 and a width of 13 it starts at 287. The maximum keeps the height from going
    // negative while the band has none.
    SetWindowPos(m_more, HWND_TOP, band.right - width, band.top + 1, width, std::max(0L, client.bottom - 2),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    InvalidateRect(m_more, nullptr, TRUE);
}

void CComposeToolbar::ShowOverflowMenu(HWND owner)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    RECT band = {}, more = {};
    GetClientRect(m_band, &band);
    GetClientRect(m_more, &more);
    // Whatever reaches past this point is hidden under the overflow button. With a band 300 wide
    // and a button of 13 the limit is 287: a toolbar button ending at 287 is left out of the menu
    // and one ending at 288 goes in.
    const int limit = band.right - more.right;
    const int count = (int)SendMessageW(m_hWnd, TB_BUTTONCOUNT, 0, 0);
    // Walking from the last button and inserting at the top gives the menu the order of the
    // toolbar.
    for (int i = count - 1; i >= 0; i--) {
        RECT r = {};
        TBBUTTON button = {};
        // A button switched off with ShowButton, such as the one for emoticons, must not turn up
        // in the menu.
        if (!SendMessageW(m_hWnd, TB_GETITEMRECT, (WPARAM)i, (LPARAM)&r) || r.right <= limit ||
            !SendMessageW(m_hWnd, TB_GETBUTTON, (WPARAM)i, (LPARAM)&button) || (button.fsState & TBSTATE_HIDDEN))
            continue;
        if (button.fsStyle & BTNS_SEP) {
            InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
            continue;
        }
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
        item.fType = MFT_OWNERDRAW;
        item.wID = (UINT)button.idCommand;
        // The menu shows the buttons' states, so a greyed or pressed button appears greyed or
        // checked.
        item.fState = (button.fsState & TBSTATE_ENABLED ? 0 : MFS_DISABLED) |
                      (button.fsState & TBSTATE_CHECKED ? MFS_CHECKED : 0);
        if (item.wID == ID_TEXT_COLOR) {
            item.fMask |= MIIM_SUBMENU;
            // Becomes part of this menu, so the DestroyMenu below frees it too.
            item.hSubMenu = BuildColorMenu();
        }
        InsertMenuItemW(menu, 0, TRUE, &item);
    }
    RECT at = {};
    GetWindowRect(m_more, &at);
    g_clientSeams.trackPopupMenu(menu, TPM_LEFTBUTTON, at.left, at.bottom, 0, owner, nullptr);
    DestroyMenu(menu);
}

bool CComposeToolbar::OnGetTooltipText(NMHDR *header)
{
    // The tip may be asked for in either character set, and both forms of the request are answered
    // here. The button's command id is also the id of the tip's string.
    if (!header || (header->code != TTN_GETDISPINFOW && header->code != TTN_GETDISPINFOA))
        return false;
    _bstr_t tip = LoadResString((UINT)header->idFrom);
    const wchar_t *text = tip.length() ? (const wchar_t *)tip : L"";
    if (header->code == TTN_GETDISPINFOA) {
        NMTTDISPINFOA *info = reinterpret_cast<NMTTDISPINFOA *>(header);
        info->szText[0] = '\0';
        // The conversion fails when the tip is too long for the field and may leave it without a
        // terminator; ending it by hand shows the part that fits.
        if (!WideCharToMultiByte(CP_ACP, 0, text, -1, info->szText, ARRAYSIZE(info->szText), nullptr, nullptr))
            info->szText[ARRAYSIZE(info->szText) - 1] = '\0';
        info->lpszText = info->szText;
        info->hinst = nullptr;
        return true;
    }
    NMTTDISPINFOW *info = reinterpret_cast<NMTTDISPINFOW *>(header);
    lstrcpynW(info->szText, text, ARRAYSIZE(info->szText));
    // The text lies inside the notification itself, so it does not depend on the local string,
    // which ends with this call.
    info->lpszText = info->szText;
    info->hinst = nullptr;
    return true;
}

// ---- colours and the boxes' painting ------------------------------------------------------

COLORREF CComposeToolbar::GetBandColor() const
{
    // With the system's colours in use the background given to SetColors applies; else a chosen
    // frame colour is lightened, and without one the built-in colour is taken.
    if (WindowsColorsMode)
        return m_background;
    return CustomFrameColorSet ? LightenColor(CurrentFrameColor) : kBandColor;
}

void CComposeToolbar::ApplyBandColor()
{
    if (m_bandBrush)
        DeleteObject(m_bandBrush);
    const COLORREF color = GetBandColor();
    m_bandBrush = CreateSolidBrush(color);
    // Before the band exists the brush alone is renewed; Create calls this again once the band is
    // there.
    if (!m_band)
        return;
    InvalidateRect(m_band, nullptr, TRUE);
    SendMessageW(m_band, RB_SETBKCOLOR, 0, (LPARAM)color);
    // A band takes the bar's colour when it is inserted; a band already
    // there is given the new one itself.
    if (SendMessageW(m_band, RB_GETBANDCOUNT, 0, 0) > 0) {
        REBARBANDINFOW band = {};
        band.cbSize = sizeof band;
        band.fMask = RBBIM_COLORS;
        band.clrFore = CLR_DEFAULT;
        band.clrBack = color;
        SendMessageW(m_band, RB_SETBANDINFOW, 0, (LPARAM)&band);
    }
    // Hidden and shown again, the band repaints with its children.
    if (IsWindowVisible(m_band)) {
        ShowWindow(m_band, SW_HIDE);
        ShowWindow(m_band, SW_SHOWNA);
    }
}

void CComposeToolbar::SetColors(COLORREF background, COLORREF text)
{
    // Both colours are kept in every mode, but they are used for the band and the boxes' text
    // while WindowsColorsMode is on.
    m_background = background;
    m_textColor = text;
    ApplyBandColor();
    for (HWND box : {m_faceBox, m_sizeBox})
        if (box)
            InvalidateRect(box, nullptr, TRUE);
}

HWND CComposeToolbar::OtherBox(HWND box) const
{
    // Without this test a null handle would match a face box that was never created and give the
    // size box.
    if (!box)
        return nullptr;
    return box == m_faceBox ? m_sizeBox : box == m_sizeBox ? m_faceBox : nullptr;
}

bool CComposeToolbar::PaintBoxThemed(HWND box, HDC dc, RECT client, const std::wstring &text)
{
    UxThemeApi button;
    // Returns before anything is drawn, so PaintBox can draw the plain form onto an untouched
    // area.
    if (!button.OpenThemeData(box, L"Button"))
        return false;
    // The edit field's face, or a button's where edits have no style.
    UxThemeApi edit;
    UxThemeApi &face = edit.OpenThemeData(box, L"Edit") ? edit : button;
    // The part number belongs to the class that was opened: 1 for the edit field, 5 for the
    // button.
    const int part = &face == &edit ? 1 : 5;
    // Starts as the whole area, so a failed query for the content rectangle still leaves usable
    // bounds.
    RECT content = client;
    face.DrawThemeBackground(dc, part, 0, &client, nullptr);
    face.GetThemeBackgroundContentRect(dc, part, 0, &client, &content);
    // The arrow's column is as wide as a scroll bar: with the content ending at 158 and a scroll
    // bar of 17 it spans 141 to 158, and the text has to end at 141.
    RECT arrow = {content.right - GetSystemMetrics(SM_CXVSCROLL), content.top, content.right, content.bottom};
    UxThemeApi combo;
    if (combo.OpenThemeData(box, L"ComboBox"))
        combo.DrawThemeBackground(dc, 1, 1, &arrow, nullptr);
    else
        m_arrow.Draw(dc, client.right - 3 - m_arrow.GetWidth(), client.top + 2);
    RECT area = {content.left + 2, content.top, arrow.left, content.bottom};
    button.DrawThemeText(dc, 5, 1, text.c_str(), (int)text.size(), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, 0,
                         &area);
    return true;
}

void CComposeToolbar::PaintBox(HWND box, HDC dc)
{
    RECT client = {}, bar = {};
    GetClientRect(box, &client);
    // A box taller than the toolbar is painted no lower than the toolbar's bottom edge.
    if (m_hWnd && GetClientRect(m_hWnd, &bar) && bar.bottom > 0)
        client.bottom = std::min(client.bottom, bar.bottom);
    const std::wstring text = WindowText(box);
    // Loaded at the first painting, ahead of both ways of drawing, as either may need the arrow's
    // width.
    if (!m_arrow.GetBitmap())
        m_arrow.LoadFromResources(IDB_COMBO_ARROW, false);
    if (!PaintBoxThemed(box, dc, client, text)) {
        if (!m_bandBrush)
            m_bandBrush = CreateSolidBrush(GetBandColor());
        FillRect(dc, &client, m_bandBrush);
        if (!text.empty()) {
            // Made once and kept for later paintings; the destructor deletes it. If it cannot be
            // made, the stock font is used.
            if (!m_boxFont)
                m_boxFont = CreateInterfaceFont(-12, FW_SEMIBOLD);
            HGDIOBJ old = SelectObject(dc, m_boxFont ? (HGDIOBJ)m_boxFont : GetStockObject(DEFAULT_GUI_FONT));
            const int mode = SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, WindowsColorsMode ? m_textColor : RGB(255, 255, 255));
            RECT area = {client.left + 5, client.top, client.right - 3 - m_arrow.GetWidth(), client.top + 20};
            DrawTextW(dc, text.c_str(), (int)text.size(), &area, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
            SetBkMode(dc, mode);
            SelectObject(dc, old);
        }
        m_arrow.Draw(dc, client.right - 3 - m_arrow.GetWidth(), client.top + 2);
    }
    // The focus frame is drawn by inverting pixels, so a second one on top would wipe it out. The
    // background painted first in this call prevents that.
    if (GetFocus() == box)
        DrawFocusRect(dc, &client);
}

// ---- the boxes' own messages ----------------------------------------------------------------

LRESULT CComposeBand::OnFocus(UINT, WPARAM, LPARAM, BOOL &handled)
{
    HWND face = m_bar ? m_bar->FaceBox() : nullptr;
    // The focus is passed on to the face box, so it does not rest on the band; with that box
    // missing or hidden the default handling applies.
    if (!face || !::IsWindowVisible(face)) {
        handled = FALSE;
        return 0;
    }
    ::SetFocus(face);
    return 0;
}

LRESULT CComposeBox::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    // Begun and ended even without a toolbar: the update region would otherwise stay invalid and
    // paint messages would keep coming.
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (m_bar)
        m_bar->PaintBox(m_hWnd, dc);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CComposeBox::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    // Draws into the device context that came with the message, with no BeginPaint, as no update
    // region is involved.
    if (m_bar)
        m_bar->PaintBox(m_hWnd, (HDC)wp);
    return 0;
}

LRESULT CComposeBox::OnFocus(UINT, WPARAM, LPARAM, BOOL &handled)
{
    // The list box's own handling first, then the new face at once.
    const LRESULT result = DefWindowProc();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    handled = TRUE;
    return result;
}

LRESULT CComposeBox::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &)
{
    if (::GetFocus() != m_hWnd)
        SetFocus();
    // A click opens a closed list and closes an open one; the focus was taken first so that the
    // keys go to this box.
    const BOOL dropped = (BOOL)SendMessage(CB_GETDROPPEDSTATE);
    SendMessage(CB_SHOWDROPDOWN, dropped ? FALSE : TRUE);
    return 0;
}

LRESULT CComposeBox::OnKeyDown(UINT, WPARAM key, LPARAM, BOOL &handled)
{
    // Left and Right move between the two boxes and do not change the choice; without a second box
    // they act as in any combo box.
    HWND other = m_bar ? m_bar->OtherBox(m_hWnd) : nullptr;
    if ((key != VK_LEFT && key != VK_RIGHT) || !other) {
        // The box's own key; a new choice is drawn in the toolbar's way.
        const LRESULT result = DefWindowProc();
        Invalidate(FALSE);
        handled = TRUE;
        return result;
    }
    // Closed before the focus leaves, so that no open list stays behind.
    SendMessage(CB_SHOWDROPDOWN, FALSE);
    ::SetFocus(other);
    return 0;
}
