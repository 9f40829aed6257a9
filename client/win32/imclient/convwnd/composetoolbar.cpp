// The compose toolbar (see composetoolbar.h).
#include "composetoolbar.h"

#include "core/tqrestext.h"
#include "tqatlwinbase.h"

namespace {

const COLORREF kColors[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                            0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

struct ButtonRow {
    UINT id;
    int frame; // in the strip IDB_TOOLBAR
    BYTE style;
};
const ButtonRow kButtons[] = {
    {ID_BOLD, 0, BTNS_CHECK}, {ID_ITALIC, 1, BTNS_CHECK}, {ID_UNDERLINE, 2, BTNS_CHECK},
    {ID_TEXT_COLOR, 3, BTNS_BUTTON}, {ID_EMOTICONS, 13, BTNS_BUTTON}, {ID_SEND, 4, BTNS_BUTTON},
};

} // namespace

COLORREF ComposeColorOf(UINT id)
{
    return id >= kFirstColorCommand && id <= kLastColorCommand ? kColors[id - kFirstColorCommand] : kColors[0];
}

UINT ComposeColorCommand(COLORREF color)
{
    for (UINT i = 0; i < ARRAYSIZE(kColors); i++)
        if (kColors[i] == color)
            return kFirstColorCommand + i;
    return kFirstColorCommand;
}

CComposeToolbar::~CComposeToolbar() { Destroy(); }

bool CComposeToolbar::Create(HWND parent)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    m_hWnd = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS |
                                 CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
                             0, 0, 0, 26, parent, (HMENU)(INT_PTR)kComposeToolbarId, GetModuleHandleW(nullptr),
                             nullptr);
    if (!m_hWnd)
        return false;
    SendMessageW(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    HBITMAP strip = (HBITMAP)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDB_TOOLBAR), IMAGE_BITMAP, 0,
                                        0, LR_CREATEDIBSECTION);
    if (strip) {
        m_images = ImageList_Create(16, 18, ILC_COLOR24 | ILC_MASK, 14, 0);
        if (m_images)
            ImageList_AddMasked(m_images, strip, RGB(255, 0, 255));
        DeleteObject(strip);
        SendMessageW(m_hWnd, TB_SETIMAGELIST, 0, (LPARAM)m_images);
    }
    TBBUTTON buttons[ARRAYSIZE(kButtons)] = {};
    for (size_t i = 0; i < ARRAYSIZE(kButtons); i++) {
        buttons[i].iBitmap = m_images ? kButtons[i].frame : I_IMAGENONE;
        buttons[i].idCommand = kButtons[i].id;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = kButtons[i].style;
    }
    SendMessageW(m_hWnd, TB_ADDBUTTONSW, ARRAYSIZE(buttons), (LPARAM)buttons);
    return true;
}

void CComposeToolbar::Destroy()
{
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    if (m_images)
        ImageList_Destroy(m_images);
    m_images = nullptr;
}

int CComposeToolbar::GetHeight() const
{
    if (!m_hWnd)
        return 0;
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

int CComposeToolbar::ButtonLeft(UINT id) const
{
    RECT r = {};
    if (m_hWnd)
        SendMessageW(m_hWnd, TB_GETRECT, id, (LPARAM)&r);
    return r.left;
}

void CComposeToolbar::ShowColorMenu(HWND owner)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    for (UINT id = kFirstColorCommand; id <= kLastColorCommand; id++) {
        _bstr_t name = LoadResString(id);
        AppendMenuW(menu, MF_STRING | (id == m_currentColor ? MF_CHECKED : 0), id,
                    name.length() ? (const wchar_t *)name : L"?");
    }
    RECT r = {};
    SendMessageW(m_hWnd, TB_GETRECT, ID_TEXT_COLOR, (LPARAM)&r);
    MapWindowPoints(m_hWnd, nullptr, (POINT *)&r, 2);
    TrackPopupMenu(menu, TPM_LEFTBUTTON, r.left, r.bottom, 0, owner, nullptr);
    DestroyMenu(menu);
}
