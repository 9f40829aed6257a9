// The conversation window's owner-drawn emoticon submenu.
#include "emoticonpicker.h"

#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "emoticons.h"
#include "util/bstrtext.h"

namespace {

// The position of the submenu's item in the conversation window's menu.
const UINT kMenuPosition = 10;

// The emoticon strip with square frames; false when it does not load.
bool LoadStrip(BitmapImage &strip) { return strip.LoadFromResources(IDB_EMOTICONS, true); }

} // namespace

// Inserting the popup at a fixed position makes it part of `menu`, which then destroys it along
// with itself; the returned handle is not the caller's to destroy.
HMENU BuildEmoticonMenu(HMENU menu)
{
    HMENU popup = CreatePopupMenu();
    if (!popup)
        return nullptr;
    _bstr_t title = LoadResString(ID_EMOTICONS);
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
    item.fType = MFT_STRING;
    item.wID = ID_EMOTICONS;
    item.hSubMenu = popup;
    item.dwTypeData = const_cast<wchar_t *>(Text(title));
    InsertMenuItemW(menu, kMenuPosition, TRUE, &item);
    for (UINT id = ID_EMOTICON_FIRST; id <= ID_EMOTICON_LAST; id++) {
        _bstr_t name = LoadResString(id);
        MENUITEMINFOW entry = {};
        entry.cbSize = sizeof entry;
        entry.fMask = MIIM_ID | MIIM_TYPE;
        // An owner-drawn entry is measured and painted by its window, which is where the functions
        // below come in.
        entry.fType = MFT_OWNERDRAW;
        entry.wID = id;
        entry.dwTypeData = const_cast<wchar_t *>(Text(name));
        // Positions start at 0: ID_EMOTICON_FIRST + 2 goes to position 2.
        InsertMenuItemW(popup, id - ID_EMOTICON_FIRST, TRUE, &entry);
    }
    return popup;
}

void DrawEmoticonItem(const DRAWITEMSTRUCT *item)
{
    if (!item)
        return;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // The background covers the whole item first, and the transparent mode then lets it show
    // behind the name.
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    SetBkMode(item->hDC, TRANSPARENT);
    // Grayed wins over selected, so a disabled item keeps its gray text on the highlight.
    SetTextColor(item->hDC, GetSysColor((item->itemState & ODS_GRAYED) ? COLOR_BTNSHADOW
                                        : selected                      ? COLOR_HIGHLIGHTTEXT
                                                                        : COLOR_MENUTEXT));
    BitmapImage strip;
    int frame = 0;
    if (LoadStrip(strip)) {
        // The picture starts 4 pixels in, so with the name at frame + 12 a gap of 8 stays between
        // them; without a strip the name starts at 12.
        frame = strip.GetFrameWidth();
        strip.DrawFrame(item->hDC, (int)item->itemID - ID_EMOTICON_FIRST, item->rcItem.left + 4, item->rcItem.top + 4);
    }
    wchar_t name[401] = L"";
    LoadStringW(tqatl::ResourceInstance(), item->itemID, name, 400);
    RECT text = item->rcItem;
    text.left += frame + 12;
    DrawTextW(item->hDC, name, -1, &text, DT_SINGLELINE | DT_VCENTER);
}

int MeasureEmoticonItem()
{
    BitmapImage strip;
    // Four pixels above the picture and four below, to match the offset in DrawEmoticonItem.
    return (LoadStrip(strip) ? strip.GetHeight() : 0) + 8;
}

int MeasureEmoticonText(HWND window)
{
    BitmapImage strip;
    const int frame = LoadStrip(strip) ? strip.GetFrameWidth() : 0;
    HDC dc = GetDC(window);
    int widest = 0;
    for (UINT id = ID_EMOTICON_FIRST; id <= ID_EMOTICON_LAST; id++) {
        _bstr_t name = LoadResString(id);
        SIZE size = {0, 0};
        GetTextExtentPoint32W(dc, Text(name), (int)name.length(), &size);
        if (size.cx > widest)
            widest = size.cx;
    }
    ReleaseDC(window, dc);
    // The gaps around the picture are not part of this width.
    return widest + frame;
}
