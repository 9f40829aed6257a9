// The narrow vertical tab strip at the side of the main window: the first
// tab stands for the contact list, one further tab for each plug-in tab
// item. The tab of the pane on show is drawn raised and opens into the
// pane; a click shows that tab's pane; the name of the tab under the
// pointer shows in a tip after the system's hover time.
#ifndef TABCTRL_H
#define TABCTRL_H

#include "backbuffer.h"
#include "tabstip.h"
#include "tqatlwin.h"
#include "core/tqclres.h"

class CTabCtrl : public CWindowImpl<CTabCtrl> {
public:
    DECLARE_WND_CLASS_CURSOR(L"TQTabs", 0, -1, nullptr)

    enum {
        IDC_TABS = 1597,
        TIMER_HOVER = 87,
        // Height of one tab; tab k begins at TAB_HEIGHT * k.
        TAB_HEIGHT = 28,
        // The area a tab's picture may fill.
        PICTURE_WIDTH = 22,
        PICTURE_HEIGHT = 28
    };

    CTabCtrl();
    virtual ~CTabCtrl();

    BEGIN_MSG_MAP(CTabCtrl)
    MESSAGE_HANDLER(WM_CREATE, OnIgnore)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnHideTip)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnHideTip)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnHideTip)
    COMMAND_ID_HANDLER(ID_WEB_MEETING, OnForwardCommand)
    COMMAND_ID_HANDLER(ID_START_CONVERSATION, OnForwardCommand)
    COMMAND_ID_HANDLER(ID_SEND_FILE, OnForwardCommand)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
    END_MSG_MAP()

    // Creates the strip in `parent`, the notification window, and its tip.
    HWND Create(HWND parent);
    // Repaints; with `contentChanged` the next paint draws again. The main
    // window calls it whenever it switches the pane on show.
    void Invalidate(bool contentChanged);
    // The tab item at client height y: its index among the tab items, or
    // -1 for none. *tab gets the tab's position (0 the contact list), -1
    // below the last tab. Counts the tabs of the last draw.
    int HitTest(int y, int *tab);

    CTabsTip &GetTip() { return m_tip; }
    // The tab whose tip is shown or pending; empty when none.
    const RECT &GetTipRect() const { return m_tipRect; }

protected:
    LRESULT OnIgnore(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnHideTip(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnForwardCommand(WORD, WORD id, HWND, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &bHandled);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);

    void DrawTabs(HDC dc);
    // Tab `item` (-1 the contact list) at height y.
    void DrawTab(HDC dc, int y, int item, bool raised);
    void ShowTip();
    void KillHoverTimer();

    CTabsTip m_tip;
    UINT_PTR m_hoverTimer;
    RECT m_tipRect;
    HWND m_notify;
    BackBuffer m_buffer;
    int m_tabCount;
    BOOL m_leaveTracking;
};

#endif
