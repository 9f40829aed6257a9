// The user's own presence in the main window: the presence selector's
// choices, custom states, automatic presence from idle detection and the
// presence shown in the tray icon. CMainWindow derives from this class and
// chains its message map; the handlers reach the window's state through
// Main().
//
// SetAvailability is the one way the own presence changes. Automatic
// presence sets Idle while the user is away from the machine (the idle
// detector's notice, a locked Windows session) and restores Available with
// the text the user had, once the user is back; a change the user makes
// meanwhile (or one from another device) ends it.
#ifndef MAINWNDPRESENCE_H
#define MAINWNDPRESENCE_H

#include <windows.h>
#include <comdef.h>

#include <vector>

#include "tqatlwin.h"
#include "core/tqclres.h"
#include "tqcontract.h"

class CIdle;
class CMainWindow;

// Private messages of the main window that this part handles.
#define WM_MAIN_IDLE (WM_USER + 16)         // idle detector (lParam 1 idle, 0 active again)
#define WM_MAIN_SET_PRESENCE (WM_USER + 76) // set presence wParam with empty texts

#ifndef WM_WTSSESSION_CHANGE
#define WM_WTSSESSION_CHANGE 0x02B1
#endif

// Whether the Windows session's console is connected (cleared by a console
// disconnect, set again by a console connect); a session unlock restores
// the automatic presence only while it is set.
extern bool g_consoleConnected;

class CMainPresence {
public:
    CMainPresence();
    ~CMainPresence();
    CMainPresence(const CMainPresence &) = delete;
    CMainPresence &operator=(const CMainPresence &) = delete;

    BEGIN_MSG_MAP(CMainPresence)
    MESSAGE_HANDLER(WM_MAIN_SET_PRESENCE, OnSetPresence)
    MESSAGE_HANDLER(WM_MAIN_IDLE, OnIdleNotice)
    MESSAGE_HANDLER(WM_WTSSESSION_CHANGE, OnSessionChange)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    COMMAND_RANGE_HANDLER(ID_SAVED_STATUS_FIRST, ID_SAVED_STATUS_LAST, OnSavedStatus)
    COMMAND_ID_HANDLER(ID_CUSTOM_STATUS, OnCustomStates)
    END_MSG_MAP()

    // Changes the own presence: on the provider unless `localOnly`, then in
    // the window's record, the presence selector, the tray icon and the
    // automation event. False while nobody is signed in, when going Offline
    // was refused, or when the provider failed.
    bool SetAvailability(TQPresenceState state, const _bstr_t &status, const _bstr_t &autoReply, bool localOnly);
    // The own presence and its text as the provider has them; false while
    // nobody is signed in.
    bool GetAvailability(TQPresenceState *state, _bstr_t *status);
    // Automatic presence. Going (`state` Idle): from Available only, the
    // status text kept for the return unless `keepText`. Returning: back to
    // Available with the kept text, when the client set the automatic
    // presence. False while nobody is signed in or when the change failed.
    bool ApplyAutoPresence(TQPresenceState state, bool going, bool keepText);
    // Starts the idle detector with the settings "SetAway" and
    // "AwayMinutes", or stops and deletes it. True when it now runs.
    bool RestartIdleDetector(bool start);
    // After every sign-in and reconnect: the user's name for the reconnect
    // banner, the colour scheme, the fonts, the Windows-colours mode, a
    // repaint, and the idle detector.
    void ApplyColorSettings();
    // The current presence and status text in the tray icon (Offline while
    // nobody is signed in).
    void UpdateTrayIcon();
    // ---- hooks for the sign-in and the provider events
    // After a sign-in through the dialog: the start presence (posted as
    // message 1100) when the server has the user Idle or no other device is
    // signed in, else the server's presence taken over; then the colour and
    // idle settings.
    void OnSignedIn();
    // After a reconnect: the presence from before the loss (or the
    // server's, when another device is signed in), the colour and idle
    // settings, and Available again when the user asked for the attempt
    // while Idle.
    void OnReconnected(bool requested);
    // The connection was lost: the idle detector stops.
    void OnConnectionLost();
    // Signed out: the idle detector stops and the automatic presence ends.
    void OnSignedOut();
    // The user's own presence changed on the server (event 1032 for the
    // user's own identity).
    void OnOwnPresenceChanged();

    bool IsAutoPresenceActive() const { return m_autoPresence; }
    bool IsIdleReported() const { return m_idleReported; }
    const _bstr_t &GetAutoReplyText() const { return m_autoReplyText; }
    CIdle *GetIdleDetector() const { return m_idle; }

protected:
    CMainWindow &Main();

    LRESULT OnSetPresence(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnIdleNotice(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSessionChange(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSavedStatus(WORD, WORD, HWND, BOOL &);
    LRESULT OnCustomStates(WORD, WORD, HWND, BOOL &);

    // Before going Offline: the live conversations, asking first when one
    // has more than two people. False when the user refused.
    bool ConfirmEndConversations(std::vector<HWND> &live);
    // Once Offline is accepted: two-person conversations leave for both
    // sides, the others end their sessions (with the provider's local-only
    // leave when `localOnly`).
    void EndConversations(const std::vector<HWND> &live, bool localOnly);
    // Back from an automatic presence that could not be undone on the
    // provider: the window shows Available with empty texts.
    void FallBackToAvailable();

private:
    CIdle *m_idle;
    bool m_autoPresence;      // the client set Idle by itself and will restore Available
    bool m_idleReported;      // the idle detector last reported the user as idle
    _bstr_t m_autoReplyText;  // the auto-reply text of the current presence
    _bstr_t m_savedStatusText; // the status text before the automatic presence
};

#endif
