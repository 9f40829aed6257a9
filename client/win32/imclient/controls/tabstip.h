// The tab strip's own tip window: shows the name of the tab under the
// pointer and hides itself after 10 seconds. A superclass of the common
// tooltip class that draws itself.
#ifndef TABSTIP_H
#define TABSTIP_H

#include <windows.h>
#include <commctrl.h>
#include <comdef.h>

#include "tqatlwin.h"

class CTabsTip : public CWindowImpl<CTabsTip> {
public:
    DECLARE_WND_SUPERCLASS(L"TQTabsTip", TOOLTIPS_CLASSW)

    enum { TIMER_HIDE = 89, SHOW_MS = 10000 };

    CTabsTip();
    virtual ~CTabsTip();

    BEGIN_MSG_MAP(CTabsTip)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    END_MSG_MAP()

    // Shows the text below the pointer; null shows nothing, an empty text
    // shows a space.
    void Show(const wchar_t *text);
    void Hide();

    bool IsShown() const { return m_shown != FALSE; }
    const _bstr_t &GetText() const { return m_text; }

protected:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &bHandled);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);

    // The icon-title font, two pixels larger.
    void CreateTipFont();
    void Draw(HDC dc);

    BOOL m_shown;
    _bstr_t m_text;
    HFONT m_font;
    UINT_PTR m_hideTimer;
};

#endif
