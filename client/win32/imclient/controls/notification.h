// CNotification: the process's one notification pop-up. A tool window of
// fixed height that slides in at the corner of the work area next to the
// taskbar, shows a picture, a title and up to three lines of text for ten
// seconds (longer while the mouse is over it), and lets the user open what
// it announces (body), close it (header's close box) or open the
// preferences (footer).
#ifndef NOTIFICATION_H
#define NOTIFICATION_H

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "bitmapimage.h"
#include "imapi.h"
#include "tqatlptr.h"
#include "tqatlwin.h"
#include "tqcontract.h"

// Where the pop-up finds the taskbar's edge (0 left, 1 top, 2 right, 3
// bottom, -1 none); null uses CNotification::FindTaskbarEdge.
extern int (*g_notifyTaskbarEdge)(void);
// What the pop-up asks of the windows above it; the program's start-up
// fills them in, and while one is empty its click does nothing.
// A click in the footer, after hiding the pop-up: the preferences at the
// given page.
extern void (*g_notifyShowPreferences)(int page);
// The open conversation window of a conference, null for none.
extern HWND (*g_notifyFindConferenceWindow)(ITQConference *conference);
// Brings the received-broadcasts window to the front.
extern void (*g_notifyShowBroadcasts)(void);

class CNotification;
// The process's one pop-up: the main window creates it while it handles
// WM_CREATE and deletes it while it handles WM_DESTROY; null outside that
// time. Every notice reaches the pop-up through it.
extern CNotification *g_notification;

class CNotification
    : public CWindowImpl<CNotification, CWindow,
                         CWinTraits<WS_POPUP | WS_CLIPSIBLINGS | WS_DLGFRAME, WS_EX_TOOLWINDOW>> {
public:
    DECLARE_WND_CLASS_EX(L"TQNotify", CS_DBLCLKS, COLOR_WINDOW)

    enum {
        WM_SHOW_NOTICE = WM_USER + 28,
        TIMER_HIDE = 552,
        TIMER_RAISE = 553,
        HIDE_MS = 10000,
        RAISE_MS = 1500,
        SLIDE_MS = 200,
        HEIGHT = 124,
        HEADER = 22,
        FOOTER = 18,
        CLOSE_BOX = 20,
        CMD_CLICK = 1873,
        CMD_HIDE = 1899,
        PREFS_PAGE = 2,
        DISPID_CLICKED = 17,
    };

    BEGIN_MSG_MAP(CNotification)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnIgnore)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_SHOW_NOTICE, OnShowNotice)
    END_MSG_MAP()

    CNotification();
    virtual ~CNotification();

    // Makes the fonts and the hidden window.
    bool Create();
    // Hides the pop-up; with keepNotice the current notice's object stays.
    void Hide(bool keepNotice = false);
    void Destroy();

    // A notice with a picture source ("file" or "library|id", square frames)
    // or, without one, bitmap 3096; a click calls the sink (may be null).
    void Notify(const wchar_t *title, const wchar_t *text, const wchar_t *pictureSource, int frame, IDispatch *sink);
    // A notice with a bitmap the pop-up takes over (null for bitmap 3096).
    void NotifyWithImage(const wchar_t *title, const wchar_t *text, HBITMAP bitmap, IDispatch *sink);
    // A received message or file: string 165 and the sender's name; a click
    // brings the conference's conversation window to the front. Nothing
    // without the conference or the message (file).
    void NotifyMessage(ITQConference *conference, ITQReceiveInstantMessage *message, const wchar_t *text);
    void NotifyFileReceived(ITQConference *conference, ITQFileTransfer *file, const wchar_t *text);
    // A received broadcast; a click opens the received-broadcasts window.
    void NotifyBroadcast(ITQReceiveInstantMessage *message, const wchar_t *text);
    // A contact came online (string 201) or went offline (string 202): its
    // presence picture and display name; no action on click.
    void NotifyPresenceOpen(ITQContact *contact);
    void NotifyPresenceClose(ITQContact *contact);
    void NotifyPresence(const wchar_t *displayName, TQPresenceState presence, bool online);

    // The edge of the taskbar, from the window of class "Shell_TrayWnd".
    static int FindTaskbarEdge();
    // The pop-up's rectangle for a taskbar edge within the work area; empty
    // for -1.
    static RECT PlaceAtCorner(int edge, const RECT &workArea, int width);

    const std::wstring &GetTitle() const { return m_title; }
    const std::wstring &GetText() const { return m_text; }
    bool HasAction() const { return m_conference || m_broadcast || m_sink; }
    bool IsHovered() const { return m_hover; }
    int GetWidth() const;

protected:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnIgnore(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnShowNotice(UINT, WPARAM, LPARAM, BOOL &);

    void ShowAtCorner();
    void OnClick();
    void Animate(DWORD flags);
    void StartTimer(UINT id, UINT ms);
    void StopTimer(UINT id);
    void SetSink(IDispatch *sink);
    void SetPresenceNotice(TQPresenceState presence, CComPtr<ITQConference> conference, bool broadcast);
    void Post(const wchar_t *title, const wchar_t *text);
    void FillBackground(HDC dc);
    void Draw(HDC dc);
    void DrawContent(HDC dc, const RECT &body);

    HFONT m_bodyFont, m_titleFont, m_footerFont;
    UINT_PTR m_hideTimer, m_raiseTimer;
    bool m_hover;
    bool m_tracking;
    bool m_pictureMode;
    int m_edge;
    int m_frame;
    BitmapImage m_picture;
    TQPresenceState m_presence;
    bool m_broadcast;
    CComPtr<ITQConference> m_conference;
    IDispatch *m_sink;
    std::wstring m_text, m_title;
};

#endif
