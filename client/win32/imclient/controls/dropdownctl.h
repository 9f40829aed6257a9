// A pane with a clickable header button that expands or collapses a
// content area below it. The conversation window's side panes derive from
// it, fill the content area with their own controls and set the header's
// height, the content's height, the flags and the colours; their owner lays
// the panes out again when it is told that a header was clicked.
#ifndef DROPDOWNCTL_H
#define DROPDOWNCTL_H

#include <comdef.h>

#include "bitmapimage.h"
#include "tqatlwin.h"

class CDropDownCtl : public CWindowImpl<CDropDownCtl> {
public:
    enum {
        IDC_PANE_HEADER = 4401,
        IDC_PANE_CONTENT = 4402,
        // Sent to the owner window when the header was toggled.
        WM_PANE_TOGGLED = WM_USER + 18
    };

    CDropDownCtl();
    virtual ~CDropDownCtl();

    // The pane in the window class of its kind (PaneClassInfo), so that each
    // kind of pane is found by its own class name.
    HWND Create(HWND parent, tqatl::RectArg rect = tqatl::RectArg(), LPCWSTR name = nullptr, DWORD style = 0)
    {
        ATOM atom = PaneClassInfo().Register(&m_pfnSuperWindowProc);
        return CreateOfClass(atom, parent, rect, name, CControlWinTraits::GetWndStyle(style),
                             CControlWinTraits::GetWndExStyle(0), tqatl::MenuOrId(), nullptr);
    }

    BEGIN_MSG_MAP(CDropDownCtl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    COMMAND_HANDLER(IDC_PANE_HEADER, BN_CLICKED, OnToggle)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    ALT_MSG_MAP(2)
    // The header button.
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnSetCursor)
    END_MSG_MAP()

    // With an owner-drawn header the text is stored (the caller repaints
    // with Invalidate); otherwise it becomes the button's window text.
    void SetHeaderText(const wchar_t *text);
    void SetHeaderColors(COLORREF header, COLORREF headerText);
    // The content area's colour.
    void SetBackColor(COLORREF color);
    // Repaints the header and the content area without erasing.
    void Invalidate();
    // Places the header at the top and the content area below it.
    void Layout();
    // Creates the header button and the content area.
    void CreateButton();

protected:
    // A deriving pane answers its own GetWndClassInfo (DECLARE_WND_CLASS).
    virtual tqatl::CWndClassInfo &PaneClassInfo() { return GetWndClassInfo(); }
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &bHandled);
    LRESULT OnToggle(WORD, WORD, HWND, BOOL &);
    LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL &bHandled);
    void DrawHeader(const DRAWITEMSTRUCT &item);

    _bstr_t m_headerText;
    // An active header reacts to clicks, shows the hand cursor and the
    // arrow and draws its text in black; an inactive one in grey.
    BOOL m_active;
    // The header's first pixel row in the frame colour.
    BOOL m_topLine;
    BOOL m_expanded;
    // Set before the window is created: the header button is owner-drawn.
    BOOL m_ownerDrawn;
    // An expanded content area reaches the pane's bottom.
    BOOL m_fill;
    CContainedWindow m_header;
    CWindow m_content;
    COLORREF m_contentColor;
    HBRUSH m_contentBrush;
    COLORREF m_headerColor;
    HBRUSH m_headerBrush;
    COLORREF m_headerTextColor;
    COLORREF m_inactiveColor;
    HBRUSH m_inactiveBrush;
    HBRUSH m_frameBrush;
    HFONT m_font;
    HWND m_owner;
    int m_contentHeight;
    int m_headerHeight;
    BitmapImage m_arrow;
};

#endif
