// The emoticon picker: a small pop-up grid of the twelve emoticon pictures
// under the compose toolbar's emoticon button. The compose area shows and
// places it; a pick (click, or Enter on the highlighted cell) hides it, tells
// the notify window (1075) and hands the emoticon to the compose area. It
// hides itself, and tells the notify window, when it loses the focus.
// Also here: the conversation window's owner-drawn emoticon submenu and the
// replacement of picture groups in the compose area's RTF.
#ifndef EMOTICONPICKER_H
#define EMOTICONPICKER_H

#include <windows.h>
#include <richole.h>

#include "controls/bitmapimage.h"
#include "tqatlwin.h"

// What receives a picked emoticon: the compose area.
class EmoticonTarget {
public:
    virtual ~EmoticonTarget() {}
    virtual void InsertEmoticon(int index) = 0;
    virtual void SetFocus() = 0;
};

enum {
    WM_EMOTICONS_HIDDEN = WM_USER + 51,    // 1075, to the notify window
    WM_EMOTICONS_HIGHLIGHT = WM_USER + 53, // 1077, lParam the id of a posted RECT to highlight
    kEmoticonPickerWidth = 129,
    kEmoticonPickerHeight = 100,
};

class CEmoticons : public CWindowImpl<CEmoticons> {
public:
    DECLARE_WND_CLASS(L"TQEmoticons")

    CEmoticons();
    virtual ~CEmoticons();

    // The compose area that gets picked emoticons and the window told when
    // the picker hides itself.
    void SetTarget(EmoticonTarget *compose, HWND notify)
    {
        m_compose = compose;
        m_notify = notify;
    }
    int GetCurrentCell() const { return m_current; }
    const RECT &GetHoverRect() const { return m_hoverRect; }
    HWND GetTooltip() const { return m_tooltip; }

    // The cell under a point of the client area, -1 outside the grid.
    static int CellAt(int x, int y);
    static RECT CellRect(int cell);

    BEGIN_MSG_MAP(CEmoticons)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_HANDLER(WM_EMOTICONS_HIGHLIGHT, OnHighlight)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnRelay)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRelay)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnRelay)
    MESSAGE_HANDLER(WM_MBUTTONDOWN, OnRelay)
    MESSAGE_HANDLER(WM_MBUTTONUP, OnRelay)
    END_MSG_MAP()

protected:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT msg, WPARAM wParam, LPARAM, BOOL &);
    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
    LRESULT OnHighlight(UINT, WPARAM, LPARAM lParam, BOOL &);
    LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
    LRESULT OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
    LRESULT OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &);
    LRESULT OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRelay(UINT msg, WPARAM wParam, LPARAM lParam, BOOL &bHandled);

    void Relay(UINT msg, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc);
    void DrawHighlight(HDC dc, const RECT &rect);
    void RemoveHighlight(HDC dc, const RECT &rect);
    void DrawPicture(HDC dc, int cell, int x, int y);
    // Highlights `cell`, takes the highlight off the old rectangle and makes
    // the cell current.
    void MoveHighlight(int cell);
    void Pick(int cell);

    bool m_tracking = false;
    EmoticonTarget *m_compose = nullptr;
    HBRUSH m_hoverBrush;
    HWND m_notify = nullptr;
    HWND m_tooltip = nullptr;
    int m_current = -1;
    RECT m_hoverRect = {0, 0, 0, 0};
    BitmapImage m_strip;
};

// The conversation window's emoticon submenu: item 1906 (string 1906) at
// position 10 of `menu`, its pop-up of twelve owner-drawn items 1907-1918.
HMENU BuildEmoticonMenu(HMENU menu);
// Drawing and measuring one item of that submenu.
void DrawEmoticonItem(const DRAWITEMSTRUCT *item);
int MeasureEmoticonItem();
int MeasureEmoticonText(HWND window);

#endif
