// The hover tooltip of a contact tree: a small popup drawn by the client
// that shows a folder's name or a contact's name with its status near the
// pointer, and hides itself after ten seconds or when the pointer moves
// onto it.
#ifndef CONTACTTIP_H
#define CONTACTTIP_H

#include <comdef.h>

#include "tqatlwin.h"

class ContactTreeItem;

class CContactTip : public CWindowImpl<CContactTip> {
public:
    DECLARE_WND_CLASS_CURSOR(L"TQContactTip", CS_SAVEBITS, COLOR_INFOBK, IDC_ARROW)
    enum { TIMER_HIDE = 89 };

    CContactTip();
    ~CContactTip();

    BEGIN_MSG_MAP(CContactTip)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    END_MSG_MAP()

    HWND Create(HWND owner);
    // The text shown for a row: a folder's name; a contact's name, then
    // " - " and its status when there is one. Never empty.
    static _bstr_t TextForRow(ContactTreeItem *row);
    // Shows the row's text below the pointer, kept on its monitor.
    void ShowForRow(ContactTreeItem *row);
    // Shows a text with its top left near the given screen point.
    void ShowText(const _bstr_t &text, POINT at);
    void Hide();
    bool IsShown() const { return m_visible; }
    const _bstr_t &Text() const { return m_text; }

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    void MakeFont();

    bool m_visible;
    _bstr_t m_text;
    HFONT m_font;
    UINT_PTR m_timer;
};

#endif
