// CMainWindow: the client's top-level window (class "TQMain"), one per
// process. The main routine builds it on its stack, gives it the start
// options (Init), creates it, runs the message loop and destroys the object
// after the loop.
//
// It builds its children (the contact list, the presence selector, the
// action pane, the tab strip, the reconnect banner with its countdown and
// the sign-in link) and lays them out for the signed-in and signed-out
// states, paints its background through an off-screen bitmap that
// transparent children copy from (message 1074), restores and saves its
// placement, owns the tray icon with its menu and the process's
// notification pop-up, hides itself on its close box, ends the program on
// the exit command, takes URL commands from a second instance and from the
// automation interface (queued until a user is signed in), and closes the
// client's other windows when Windows ends the session or the window goes.
// The operations the controller forwards to it have their final
// signatures.
#ifndef MAINWND_H
#define MAINWND_H

#include <windows.h>
#include <comdef.h>

#include <deque>
#include <string>
#include <vector>

#include "tqatl.h"
#include "tqatlwin.h"
#include "controls/actionsctrl.h"
#include "controls/availctrl.h"
#include "contacts/contactsctrl.h"
#include "contactcommands.h"
#include "signin/certtrust.h"
#include "maincommands.h"
#include "mainwndevents.h"
#include "mainwndpresence.h"
#include "core/mainmessages.h"
#include "core/provrecord.h"
#include "signin/reconnect.h"
#include "signin/reconnecttime.h"
#include "program/singleinst.h"
#include "controls/tabctrl.h"
#include "tqcontract.h"
#include "trayicon.h"

class CArcConnDlg;
class CConversationWnd;
class CLoginDlg;
class CNotification;
struct ReconnectWork;
class CContactsCtrl;
struct CPlugin;

// Set while the main window is being destroyed or the exit command runs;
// handlers do nothing then.
extern volatile LONG g_shuttingDown;

// Whether web meetings can be offered to the signed-in user, decided after
// each sign-in (mainwndlogin.cpp).

// Sign-in commands and messages of the main window (mainwndlogin.cpp).
#define WM_MAIN_SET_PRESENCE (WM_USER + 76)   // wParam: TQPresenceState, with empty texts
#define ID_SIGN_IN_DIALOG 1552                // the sign-in link and menu: the sign-in dialog
#define ID_SIGN_OUT 1553
#define ID_ENTER_KEY 1873
#define ID_CANCEL_CONNECT 1899

// Runs one URL command for the main window; the client installs the
// command manager here (urlrun.cpp). `fromAutomation` chooses whether the
// commands that act for the user ask first.
typedef void (*UrlCommandRunner)(const wchar_t *text, bool fromAutomation);
extern UrlCommandRunner g_urlCommandRunner;

// Starts the sign-in (command 1551) for the main window; the sign-in
// dialog's module installs it. Without one nothing happens.
typedef void (*SignInStarter)(HWND mainWindow);
extern SignInStarter g_signInStarter;

// Told of every command and private message that no handler of the main
// window took (the tests' check that nothing the client posts is dropped);
// null in the client.
typedef void (*DroppedMessageHook)(UINT message, WPARAM wParam, LPARAM lParam);
extern DroppedMessageHook g_droppedMessageHook;

typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT> CMainWinTraits;

class CMainWindow : public CWindowImpl<CMainWindow, CWindow, CMainWinTraits>,
                    public CMainEvents,
                    public CMainPresence,
                    public CMainCommands {
    friend class CMainEvents;
    friend class CMainPresence;
    friend class CMainCommands;

public:
    DECLARE_WND_CLASS_EX(L"TQMain", 0, -1)

    // One retry of a lost session per expiry.
    enum { kReconnectTimer = 551 };
    enum {
        kTrayClickTimer = 550,
        kKeepAliveTimer = 552,
        // Layout: the presence selector's height, the tab strip's width.
        kAvailHeight = 32,
        kTabWidth = 22,
        kLoginLinkId = 1552
    };

    CMainWindow();
    ~CMainWindow() override;
    CMainWindow(const CMainWindow &) = delete;
    CMainWindow &operator=(const CMainWindow &) = delete;

    // The start options of the command line; before the window is created.
    void Init(int background, int multi, int forceDialog, int lab, int embedding, TQPresenceState startPresence);
    // Creates the window with menu 1288 of the language library, hidden.
    HWND CreateMain();
    // A URL command of the command line, run after the first sign-in.
    void QueueStartupCommand(const wchar_t *commandLine);
    void RefreshActions();

    // Sign-in and reconnection (mainwndlogin.cpp).
    // The sign-in command (1551): the first one with the start options, a
    // pending reconnect tried at once, else the sign-in dialog loop.
    void RunLogin();
    // The sign-in dialog loop with these flags; a cancelled dialog closes
    // the client.
    void RunLogin(bool show, bool forceDialog, bool first);
    // Everything that needs a signed-in user, in its order; and its undoing:
    // `user` (else the current user) is signed out, `disconnected` when the
    // server ended the session (nothing is written then).
    void AfterLogin(ITQUser *user);
    void AfterLogout(ITQUser *user = nullptr, bool disconnected = false);
    // A background sign-in with the cached login; `requested` when the user
    // or the network coming back asked for it.
    void StartLoginThread(bool requested);
    // Resume from suspend: the first retry now (network up), the timer after.
    void ScheduleReconnect();
    // The machine suspends: the user is signed out, the session stays.
    void OnDisconnected();
    void StartKeepAliveTimer();
    void RebuildActions();
    // Signs in to the archive service while the dialog shows
    // (mainwndarchive.cpp); the archive user with a reference, or null.
    ITQUser *OpenArchiveSearch(CArcConnDlg &dialog);
    // The sign-in link's text: string 469, and 470 after it while a password
    // is remembered; set on the child 1552 when there is one.
    void UpdateLoginLink();
    const _bstr_t &GetLoginLinkText() const { return m_loginLinkText; }
    bool IsLoginThreadRunning() const { return m_loginThread != nullptr; }
    bool IsSessionActive() const { return m_sessionActive; }
    const CReconnectTime &GetCountdown() const { return m_reconnectTime; }
    const CReconnect &GetReconnect() const { return m_reconnect; }
    bool IsSignedIn() const { return m_user != nullptr; }
    ITQUser *GetUser() const { return m_user; }
    ITQHistory *GetHistory() const { return m_history; }

    // Runs a URL command now when signed in, else asks for a sign-in and
    // queues it.
    void RunUrlCommand(const wchar_t *text, bool fromAutomation);
    int PendingCommandCount() const { return (int)m_pending.size(); }

    // What the controller forwards.
    void SelectTab(CPlugin *plugin);
    bool AddFolder(const _bstr_t &name, int flag);
    void SetAlwaysOnTop(bool top);
    bool IsAlwaysOnTop() const { return m_alwaysOnTop; }
    // A contact's display name changed: the open broadcast or conversation
    // windows follow.
    void UpdateContactInBroadcasts(ITQContact *contact, const wchar_t *oldName, const wchar_t *newName);
    void UpdateContactInConversations(ITQContact *contact, const wchar_t *oldName, const wchar_t *newName);
    bool JoinChatRoom(const _bstr_t &name);
    // Puts the room first in the recent chat rooms (written at sign-out);
    // whether the list changed. An empty name changes nothing.
    bool RememberChatRoom(const wchar_t *roomName);
    void ShowChatRooms();
    void CloseToTray();
    bool ComposeEmail(const _bstr_t &address);
    bool ExportContacts(const _bstr_t &file);
    bool ImportContacts(const _bstr_t &file);
    ITQContact *GetSelectedContact(int index);
    ITQFolder *GetSelectedFolder(int index);
    bool HasCustomStatusListChanged() const { return m_savedStatusChanged; }
    void ClearCustomStatusListChanged() { m_savedStatusChanged = false; }
    bool HasPrivacyListChanged() const { return m_privacyChanged; }
    void ClearPrivacyListChanged() { m_privacyChanged = false; }
    // With `sendMessage` false the message waits unsent in the compose area.
    CConversationWnd *StartConversation(const _bstr_t &userId, const _bstr_t &message, bool sendMessage = true);
    // `flags`: kKeepNewConversation opens a new conversation even when one
    // with the contact exists.
    enum { kKeepNewConversation = 1 };
    CConversationWnd *OpenConversationWith(ITQContact *contact, const _bstr_t &text, int flags);
    // An offline contact: the offline question or the stored choice; an
    // e-mail chosen is composed here. True when the conversation goes on.
    bool ConfirmOfflineConversation(ITQContact *contact);
    // The user's two-person conversation (not a broadcast or a room) with
    // that identity, with a reference for the caller; null when none.
    ITQConference *FindConversationForContact(const wchar_t *dn);
    static bool IsConferenceWith(ITQConference *conference, const wchar_t *dn);
    CConversationWnd *OpenConversation(ITQContact *contact);
    // Signed in, not Offline, and not the user's own identity (each refusal
    // with its message).
    bool CheckContactReachable(ITQContact *contact);
    CConversationWnd *ShowSystemBroadcastWindow();
    void ApplyHistorySettings();
    // After a sign-in: the windows of the conversations and rooms the
    // server still counts the user in, or their invitations.
    void OpenPendingChats();
    bool LogOut();
    bool BringToFront();
    void RepaintAll();
    // The preferences dialog at a page (nothing while this window is
    // disabled by another modal window).
    void ShowPreferences(int page);
    bool SendFile(const _bstr_t &userId, const _bstr_t &file);
    bool StartConversationWithSelection(CContactsCtrl *contacts);
    void ShowActionsPane(bool show);
    bool IsActionsPaneShown() const { return m_actionsShown; }
    void SetActionsCollapsed(bool collapsed);
    bool IsActionsCollapsed() const { return m_actionsCollapsed; }
    void SetWindowsColors(bool on);
    void SetShowOnlyOnline(bool on);
    void SetSort(int mode);
    void OnHistoryAddString(ITQHistoryFile *file);
    long OnHistoryWriteFile(ITQHistoryFile *file);
    CContactsCtrl *GetContactsCtrl() { return &m_contacts; }
    CActionsCtrl &GetActionsCtrl() { return m_actions; }
    HWND GetTabStrip() const { return m_tabs.m_hWnd; }
    HWND GetReconnectTime() const { return m_reconnectTime.m_hWnd; }
    HWND GetLoginLink() const { return m_loginLink.m_hWnd; }
    const CActionButton &GetLoginLinkButton() const { return m_loginLink; }
    CPlugin *GetSelectedTab() const { return m_selectedTab; }
    // The user's rights through the provider; false while nobody is
    // signed in.
    bool CanBroadcast();
    bool CanTransferFiles();
    bool CanChat();
    bool CanSearchArchive();
    bool CanSystemBroadcast();
    bool CanModifyPassword();
    const TrayIcon &GetTrayIcon() const { return m_tray; }
    HWND GetAvailCtrl() const { return m_avail.m_hWnd; }
    HWND GetReconnectBanner() const { return m_reconnect.m_hWnd; }
    bool IsReconnectPending() const { return m_sessionActive && !m_user; }
    // Shut-down (WM_DESTROY): waits four times 250 ms for a reconnect worker
    // still running, then lets it go; false when it was still inside the
    // provider (it touches nothing of the window or the holder afterwards).
    bool WaitForLoginThread();

    BEGIN_MSG_MAP(CMainWindow)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
    MESSAGE_HANDLER(WM_ENDSESSION, OnEndSession)
    MESSAGE_HANDLER(WM_MAIN_TRAY, OnTrayNotify)
    MESSAGE_HANDLER(WM_MAIN_URL_COMMAND, OnUrlCommand)
    MESSAGE_HANDLER(WM_URL_FROM_INSTANCE, OnUrlFromInstance)
    MESSAGE_HANDLER(WM_MAIN_RUN_HANDED_OVER, OnRunHandedOver)
    MESSAGE_HANDLER(WM_MAIN_JOIN_CHAT, OnJoinChat)
    MESSAGE_HANDLER(WM_MAIN_ACCEPT_INVITE, OnInvitationAnswer)
    MESSAGE_HANDLER(WM_MAIN_DECLINE_INVITE, OnInvitationAnswer)
    MESSAGE_HANDLER(WM_MAIN_ACCEPT_CHAT, OnInvitationAnswer)
    MESSAGE_HANDLER(WM_MAIN_DECLINE_CHAT, OnInvitationAnswer)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_QUERYENDSESSION, OnQueryEndSession)
    MESSAGE_HANDLER(WM_MOVE, OnSize)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_WINDOWPOSCHANGED, OnWindowPosChanged)
    MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_SYSCOLORCHANGE, OnSysColorChange)
    MESSAGE_HANDLER(CActionButton::WM_GET_BACKGROUND, OnGetBackground)
    MESSAGE_HANDLER(WM_MAIN_CONVERSATION_COUNT, OnConversationCount)
    MESSAGE_HANDLER(WM_MAIN_PREFERENCES, OnPreferencesAt)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    COMMAND_ID_HANDLER(ID_PREFERENCES, OnPreferences)
    MESSAGE_HANDLER(WM_MAIN_ROW_DOUBLECLICKED, OnRowDoubleClicked)
    MESSAGE_HANDLER(WM_MAIN_LOGIN_DONE, OnLoginDone)
    MESSAGE_HANDLER(WM_MAIN_HISTORY_CLOSED, OnHistoryWindowClosed)
    MESSAGE_HANDLER(WM_MAIN_HISTORY_LOADED, OnHistoryLoaded)
    MESSAGE_HANDLER(WM_PROV_VERIFYCERTIFICATE, OnVerifyServerCertificate)
    COMMAND_ID_HANDLER(1775, OnExit)
    COMMAND_ID_HANDLER(1781, OnCloseCommand)
    COMMAND_ID_HANDLER(1797, OnOpenCommand)
    COMMAND_ID_HANDLER(ID_TOGGLE_ACTIONS_COLLAPSED, OnToggleActionsCollapsed)
    COMMAND_ID_HANDLER(1551, OnSignIn)
    COMMAND_ID_HANDLER(1485, OnLogInNow)
    COMMAND_ID_HANDLER(ID_SIGN_IN_DIALOG, OnSignInDialog)
    COMMAND_ID_HANDLER(ID_ENTER_KEY, OnEnterKey)
    COMMAND_ID_HANDLER(ID_CANCEL_CONNECT, OnCancelConnect)
    COMMAND_ID_HANDLER(ID_SIGN_OUT, OnSignOut)
    COMMAND_ID_HANDLER(ID_ARCHIVE_SEARCH, OnArchiveSearch)
    COMMAND_ID_HANDLER(ID_CHAT_ROOMS, OnChatRoomsCommand)
    MESSAGE_HANDLER(WM_TIMER, OnKeepAliveTimer)
    MESSAGE_HANDLER(WM_POWERBROADCAST, OnPowerBroadcast)
    MESSAGE_HANDLER(m_taskbarCreated, OnTaskbarCreated)
    CHAIN_MSG_MAP(CMainEvents)
    CHAIN_MSG_MAP(CMainPresence)
    CHAIN_MSG_MAP(CMainCommands)
    CHAIN_MSG_MAP_MEMBER(m_contactCommands)
    // Last: the provider events the sink posts, among other private messages.
    MESSAGE_RANGE_HANDLER(WM_USER + 3, WM_USER + 83, OnProviderEvent)
    MESSAGE_HANDLER(WM_COMMAND, OnDropped)
    MESSAGE_RANGE_HANDLER(WM_USER, 0x7FFF, OnDropped)
    END_MSG_MAP()

    void OnFinalMessage(HWND) override;

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSysCommand(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEndSession(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTrayNotify(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnUrlCommand(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnUrlFromInstance(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRunHandedOver(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInvitationAnswer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnJoinChat(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnQueryEndSession(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnWindowPosChanged(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSysColorChange(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnConversationCount(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPreferencesAt(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPreferences(WORD, WORD, HWND, BOOL &);
    // The keyboard goes on to the shown plug-in pane or the contact list;
    // the own presence's handler runs after (chained).
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRowDoubleClicked(UINT, WPARAM, LPARAM, BOOL &);
    // 1086: a history window was destroyed; 1099: a history load ended
    // (wParam the loader job, lParam its transcript window).
    LRESULT OnHistoryWindowClosed(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnHistoryLoaded(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnGetBackground(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLoginDone(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnVerifyServerCertificate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLogInNow(WORD, WORD, HWND, BOOL &);
    LRESULT OnSignInDialog(WORD, WORD, HWND, BOOL &);
    LRESULT OnEnterKey(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancelConnect(WORD, WORD, HWND, BOOL &);
    LRESULT OnSignOut(WORD, WORD, HWND, BOOL &);
    // The archive search (mainwndarchive.cpp): the results window brought
    // to the top, or an archive sign-in that opens one.
    LRESULT OnArchiveSearch(WORD, WORD, HWND, BOOL &);
    // The chat-room list (mainwndchat.cpp).
    LRESULT OnChatRoomsCommand(WORD, WORD, HWND, BOOL &);
    LRESULT OnKeepAliveTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPowerBroadcast(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnProviderEvent(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDropped(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnExit(WORD, WORD, HWND, BOOL &);
    LRESULT OnCloseCommand(WORD, WORD, HWND, BOOL &);
    LRESULT OnOpenCommand(WORD, WORD, HWND, BOOL &);
    LRESULT OnToggleActionsCollapsed(WORD, WORD, HWND, BOOL &);
    LRESULT OnSignIn(WORD, WORD, HWND, BOOL &);

    // Shows the current presence in the tray icon.
    void UpdateTray();
    // The tray menu at a screen point (menu 1303 with the presence entries).
    void ShowTrayMenu(POINT at, bool rightButton);
    // The stored (or, with /multi, a free) place, kept on the screens.
    void RestorePlacement();
    // The background into the bitmap when the client size changed, then
    // the bitmap onto `dc`.
    void PaintBackground(HDC dc);
    void DrawBackground(HDC dc, const RECT &client);
    void LayoutSignedIn(const RECT &client);
    void LayoutSignedOut(const RECT &client);
    void QueueCommand(const std::wstring &text, bool fromAutomation);
    // Takes this window's private messages still queued off the queue,
    // freeing what each one owns (records, texts, references).
    static void DiscardQueuedMessages(HWND window);
    void RunPendingCommands();
    // Releases the user and the history object.
    void ForgetUser();
    // Reconnecting after a lost connection (mainwndlogin.cpp).
    void OnUserDisconnected(TQDisconnectReason reason, ITQUser *user);
    void OnConnectionLost();
    // Timer 551 and the countdown with the current delay.
    void StartReconnectTimer();
    void KillReconnectTimer();
    void HandleLoginFailure(TQErrorCode result);
    // Signing out while waiting to reconnect: the session, its timer,
    // countdown and banner end.
    void EndSession();
    DWORD RandomDelay(DWORD base) const;
    void Layout();
    // Every top-level window this one owns that looks like a dialog.
    void DestroyOwnedPopups();
    void BringOwnedPopupsToFront();
    // Shut-down while the sign-in loop runs: its dialog, which has no owner
    // while this window is hidden, is cancelled so the loop ends.
    void CancelLogin();

    struct PendingCommand {
        std::wstring text;
        bool fromAutomation;
    };
    std::vector<PendingCommand> m_pending;
    // Commands a second instance handed over, copied at once and run from
    // the queue, so that the sender never waits for them.
    std::deque<std::wstring> m_handedOver;
    ITQUser *m_user;
    ITQHistory *m_history;
    TrayIcon m_tray;
    UINT m_taskbarCreated;
    UINT_PTR m_trayTimer;
    DWORD m_lastOpenTick;
    POINT m_trayClick;
    TQPresenceState m_presence;
    TQPresenceState m_startPresence;
    _bstr_t m_statusText;
    int m_background;
    int m_startHidden;
    int m_multi;
    int m_forceDialog;
    int m_lab;
    int m_embedding;
    bool m_alwaysOnTop;
    bool m_actionsShown;
    bool m_savedStatusChanged;
    bool m_privacyChanged;
    bool m_firstLogin;
    bool m_loginOpen;
    bool m_sessionActive;    // a user signed in and the session not ended (reconnects run)
    bool m_loginRequested;   // the running reconnect was asked for by the user
    bool m_reconnectSeries;  // the running reconnect was started by the timer
    ReconnectWork *m_loginThread; // the running reconnect worker; the guard against a second one
    CLoginDlg *m_loginDialog; // while the sign-in loop runs
    HBITMAP m_backgroundBitmap;     // the client area's background, for transparent controls
    RECT m_backgroundRect;          // the client rectangle the bitmap was drawn for
    bool m_actionsCollapsed;
    int m_tabPaneCount;             // plug-in tab panes
    CPlugin *m_selectedTab;         // null while the contact list is shown
    HMODULE m_richEdit20;
    HMODULE m_msftEdit;
    UINT_PTR m_reconnectTimer;
    DWORD m_reconnectDelay;
    SessionCertificate m_sessionCertificate;
    CContactsCtrl m_contacts;
    CContactCommands m_contactCommands{this};
    CAvailCtrl m_avail;
    CActionsCtrl m_actions;
    CTabCtrl m_tabs;
    CReconnect m_reconnect;
    CReconnectTime m_reconnectTime;
    CActionButton m_loginLink;
    // Sign-in and reconnection (mainwndlogin.cpp).
    UINT_PTR m_keepAliveTimer = 0;
    _bstr_t m_loginLinkText;
    // The rights as read at the last sign-in, for the menus; the Can*
    // getters ask the provider each time.
    struct Rights {
        bool searchArchive, broadcast, systemBroadcast, chatRooms, fileTransfer;
    } m_rights = {};
};

#endif
