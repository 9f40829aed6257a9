// CActionsCtrl: the action pane at the bottom of the main window. A header
// strip with the pane's title and an expand/collapse mark, then a column of
// link-style buttons for main-window commands followed by the actions that
// plug-ins put into the pane. A click on the header asks the parent to
// collapse or expand the pane (command 1394); a button's command goes to
// the parent as WM_COMMAND from the pane.
#ifndef ACTIONSCTRL_H
#define ACTIONSCTRL_H

#include <comdef.h>

#include <vector>

#include "controls/actionbutton.h"
#include "controls/bitmapimage.h"
#include "tqatlwin.h"

// Web meetings can be offered to the signed-in user: set after each
// sign-in once the user's web conferencing is known to work.
extern int g_webMeetingsAvailable;

// One plug-in action for the pane: a URL to open, or else a function of a
// library to call.
struct PaneAction {
    _bstr_t text;
    _bstr_t imageFile;
    _bstr_t url;
    _bstr_t library;
    _bstr_t function;
};
// A pane button for a plug-in action: its text and picture, and opening
// its URL or else calling its library's function when clicked.
void SetUpPaneActionButton(CActionButton &button, const PaneAction &action);

class CActionsCtrl : public CWindowImpl<CActionsCtrl, CWindow, CWinTraits<WS_CHILD | WS_VISIBLE | WS_GROUP, 0>> {
public:
    DECLARE_WND_CLASS_EX(L"TQMainActions", 0, -1)

    enum {
        CONTROL_ID = 1394,
        TOOL_ID = 61,
        HEADER_HEIGHT = 30,
        ROW_HEIGHT = 30,
        FIRST_ROW_TOP = 33,
        // The band below the header and the one at the bottom.
        BAND = 3,
        // The header reacts to the mouse down to here.
        HEADER_HIT = 31,
        BUILT_IN_COUNT = 6,
        MAX_BUTTONS = 8
    };

    CActionsCtrl();
    ~CActionsCtrl() override;
    CActionsCtrl(const CActionsCtrl &) = delete;
    CActionsCtrl &operator=(const CActionsCtrl &) = delete;

    BEGIN_MSG_MAP(CActionsCtrl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    COMMAND_ID_HANDLER(1309, OnForwardCommand)
    COMMAND_ID_HANDLER(1774, OnForwardCommand)
    COMMAND_ID_HANDLER(1778, OnForwardCommand)
    COMMAND_ID_HANDLER(1788, OnForwardCommand)
    COMMAND_ID_HANDLER(1792, OnForwardCommand)
    COMMAND_ID_HANDLER(1896, OnForwardCommand)
    COMMAND_ID_HANDLER(1897, OnForwardCommand)
    COMMAND_ID_HANDLER(1922, OnForwardCommand)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnRelay)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRelay)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnRelay)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnRelay)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    END_MSG_MAP()

    // The pane in `parent` (the main window) with its tooltip over the
    // header strip.
    HWND Create(HWND parent);
    // Builds the buttons again and places them.
    void Rebuild();
    // Repaints the pane, its header drawn again, and every button.
    void Invalidate();
    // The plug-in actions marked for the pane, in plug-in list order; they
    // take effect at the next Rebuild.
    void SetPluginActions(const std::vector<PaneAction> &actions) { m_pluginActions = actions; }

    int GetNeededHeight() const { return m_count * ROW_HEIGHT + 36; }
    int GetRowHeight() const { return ROW_HEIGHT; }
    int GetButtonCount() const { return m_count; }
    CActionButton *GetButton(int index) { return index >= 0 && index < m_count ? m_buttons[index] : nullptr; }
    HWND GetTooltip() const { return m_tooltip; }
    // The expanded frame (1) or the collapsed one (0), as last drawn.
    int GetDrawnFrame() const { return m_drawnFrame; }

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnForwardCommand(WORD, WORD id, HWND, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRelay(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);

    void CreateFonts();
    void BuildActions();
    void DestroyButtons();
    void Layout();
    void Relay(UINT msg, WPARAM wp, LPARAM lp);
    void PaintBands(HDC dc);
    void DrawHeader(HDC dc, const RECT &strip);
    // The header strip from the cached bitmap, drawn again when its size
    // changed or a full repaint asked for it.
    void PaintHeader(HDC dc);

    int m_count;
    std::vector<CActionButton *> m_buttons;
    HFONT m_headerFont;
    HWND m_tooltip;
    HWND m_parent;
    RECT m_headerDrawn;
    HBITMAP m_headerBitmap;
    BitmapImage m_arrow;
    int m_drawnFrame;
    std::vector<PaneAction> m_pluginActions;
};

#endif
