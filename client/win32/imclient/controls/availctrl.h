// The presence selector at the top of the main window: the user's presence
// image, display name and presence text, a mark for a secure connection and
// a drop-down arrow. A click opens the presence menu with the user's saved
// custom states (the current one radio-marked) above the menu template's
// own entries; the chosen command goes unchanged to the notification window
// (the main window), which changes the presence. The same menu filling
// serves the presence sub-menu of the main window's own menus.
#ifndef AVAILCTRL_H
#define AVAILCTRL_H

#include <comdef.h>

#include "backbuffer.h"
#include "bitmapimage.h"
#include "tqatlwin.h"
#include "core/tqclres.h"

class CAvailCtrl : public CWindowImpl<CAvailCtrl> {
public:
    DECLARE_WND_CLASS_CURSOR(L"TQAvail", 0, -1, IDC_HAND)

    enum {
        IDC_AVAIL = 1225,
        // Runs one double-click time after a menu closed.
        TIMER_MENU_CLOSED = 652,
        MAX_SAVED_STATES = 32
    };

    CAvailCtrl();
    virtual ~CAvailCtrl();

    BEGIN_MSG_MAP(CAvailCtrl)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
    COMMAND_RANGE_HANDLER(ID_SAVED_STATUS_FIRST, ID_SAVED_STATUS_LAST, OnForwardCommand)
    COMMAND_ID_HANDLER(ID_CUSTOM_STATUS, OnForwardCommand)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnRelay)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRelay)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnRButtonUp)
    END_MSG_MAP()

    // Creates the control in `parent`, which becomes the notification
    // window, with its fonts and its tooltip.
    HWND Create(HWND parent, const RECT &rect);
    // Repaints; with `contentChanged` the next paint draws again.
    void Invalidate(bool contentChanged);
    // Replaces the saved-state entries of `menu` (ids 1506 to 1538) by the
    // user's saved states, marking the one whose title is the user's
    // presence text. Always 1.
    int BuildMenu(HMENU menu);
    // Opens the presence menu under the control.
    void ShowMenu(bool rightButton);

    HWND GetTooltip() const { return m_tooltip; }
    // Client x where the drop-down arrow begins, as last drawn.
    int GetMenuAnchorX() const { return m_menuAnchorX; }

protected:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnContextMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnForwardCommand(WORD code, WORD id, HWND control, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &bHandled);
    LRESULT OnInitMenuPopup(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRelay(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRButtonUp(UINT, WPARAM, LPARAM, BOOL &);

    void CreateFont();
    void Relay(UINT msg, WPARAM wp, LPARAM lp);
    void Draw(HDC dc);
    void KillGuardTimer();
    void DeleteMenuBitmaps();

    HFONT m_nameFont;
    HFONT m_statusFont;
    int m_menuAnchorX;
    UINT_PTR m_guardTimer;
    HWND m_notify;
    HWND m_tooltip;
    BOOL m_menuJustClosed;
    BOOL m_menuOpen;
    HBITMAP m_availableBitmap;
    HBITMAP m_busyBitmap;
    HBITMAP m_awayBitmap;
    HBITMAP m_offlineBitmap;
    BackBuffer m_buffer;
    BitmapImage m_arrow;
};

// The menu text of a saved state's title with a keyboard mnemonic that no
// earlier entry of the menu being built uses: a letter of the title, else
// the first free letter A to Z appended as "(&X)". Ampersands of the title
// are kept as text.
_bstr_t AddMnemonic(const wchar_t *title);
// Starts a new menu: no letters used.
void ResetMnemonics();

#endif
