// A link-style command: a child window showing an optional picture and a
// text that changes colour under the mouse and starts an action when
// clicked. The action opens a file or address with the shell, calls an
// exported function of a library, or sends a command to the parent window.
// Owners put these buttons in the main window's action pane, the
// conversation window's task pane and above the contact list; the reconnect
// banner and the sign-in link derive from it and use its message map.
//
// A transparent button asks its parent for a bitmap of the parent's
// background (WM_GET_BACKGROUND, answered with a bitmap in the parent's
// client coordinates or 0) and copies the part under itself from it.
#ifndef ACTIONBUTTON_H
#define ACTIONBUTTON_H

#include <comdef.h>

#include "backbuffer.h"
#include "bitmapimage.h"
#include "tqatlwin.h"

class CActionButton : public CWindowImpl<CActionButton> {
public:
    DECLARE_WND_CLASS_CURSOR(L"TQAction", 0, -1, nullptr)

    enum { WM_GET_BACKGROUND = WM_USER + 50 };
    // Action kinds; any other value sends the button's command to the
    // parent.
    enum { ACTION_OPEN = 1, ACTION_CALL_LIBRARY = 2 };

    CActionButton();
    virtual ~CActionButton();

    BEGIN_MSG_MAP(CActionButton)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_MOVE, OnIgnore)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnIgnore)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnIgnore)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnIgnore)
    MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    END_MSG_MAP()

    void SetText(const wchar_t *text) { m_text = text; }
    // The text is string `id` of the language library.
    void SetTextId(UINT id);
    void SetTarget(const wchar_t *target) { m_target = target; }
    // The library (a full path, or a name in the program's "plugins" folder
    // or its own folder; see LoadPlugInCode) and the function it exports.
    void SetDllAction(const wchar_t *library, const wchar_t *function);
    void SetActionKind(int kind) { m_actionKind = kind; }
    // A bitmap file or "library|bitmap id"; null keeps the picture.
    void SetImageFile(const wchar_t *source);
    // A bitmap of the language library.
    void SetImageId(UINT id);
    void SetTransparent(BOOL transparent) { m_transparent = transparent; }
    void SetCommandId(UINT id) { m_commandId = id; }
    UINT GetCommandId() const { return m_commandId; }
    const _bstr_t &GetText() const { return m_text; }

    // Repaints; with `contentChanged` the next paint draws again.
    void Invalidate(bool contentChanged);
    // The wrapped text in `width`: its right edge and height.
    void MeasureLayout(int width, int *right, int *height);
    // The text on one line, with the picture and its indent.
    void MeasureText(int *width, int *height);
    void DoAction();

    // The looks the mouse has given the button (tests and derived windows).
    bool IsPressed() const { return m_pressed != FALSE; }
    bool IsHover() const { return m_hover != FALSE; }

protected:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnIgnore(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);
    // A new window text is the text drawn from now on.
    LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL &);

    void CreateFont();
    void Draw(HDC dc);
    int PictureWidth() const;
    // Text rectangle and DrawText flags in `client`, with the button font
    // selected into `dc`.
    void LayoutText(HDC dc, const RECT &client, RECT *text, UINT *flags);
    void MeasureSingleLine(HDC dc, int *width, int *height);
    // The text rectangle with its left edge at 0: picture and indent count
    // as part of the link.
    RECT HitRect();

    BOOL m_transparent;
    HFONT m_font;
    BOOL m_pressed;
    BOOL m_captured;
    BOOL m_hover;
    BOOL m_leaveTracking;
    int m_actionKind;
    UINT m_commandId;
    _bstr_t m_text;
    _bstr_t m_target;
    _bstr_t m_library;
    _bstr_t m_function;
    BackBuffer m_buffer;
    BitmapImage m_image;
};

#endif
