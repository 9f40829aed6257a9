// CAppController: the one entry through which code outside the main window
// asks the main window to do something: the automation server, the URL
// commands, the event sink's three history events, and the client's other
// windows, which reach it through its link (core/appcontrollerlink.h).
// Most operations post a command or a private message to the main window,
// so the work runs later in its own handlers; some call a main-window
// function directly; a few do the work here (broadcasts, the automation
// interface's named settings, the network check, the language code, the
// frame colour and the hand-over of a loaded history file).
//
// One instance exists while the main routine runs (g_appController); all
// operations run on the GUI thread except the history events, which run on
// the thread whose history call raised them.
#ifndef APPCONTROLLER_H
#define APPCONTROLLER_H

#include <windows.h>
#include <comdef.h>

#include "core/appcontrollerlink.h"
#include "appctlcmds.h"
#include "tqatlptr.h"
#include "tqcontract.h"

class CMainWindow;
class CContactsCtrl;
struct CPlugin;

class CAppController : public AppControllerCommands, public AppControllerLink {
public:
    CAppController();
    ~CAppController() override;
    CAppController(const CAppController &) = delete;
    CAppController &operator=(const CAppController &) = delete;

    void SetMainWindow(CMainWindow *window) { m_mainWindow = window; }
    CMainWindow *GetMainWindow() const { return m_mainWindow; }
    bool HasMainWindow() const override { return m_mainWindow != nullptr; }
    // The main window's handle while it is a live window; null otherwise.
    HWND GetMainHwnd() const override;
    ITQHistory *GetHistory() const override;
    CContactsCtrl *GetContactsCtrl() const override;

    // Posted commands.
    void ShowAboutDialog();
    void AddContactCommand();
    void ShowCustomStatusDialog();
    void Exit() override;
    void ShowExportDialog();
    void ShowImportDialog() override;
    void ShowMoveDialog();
    void ShowOrganizeDialog();
    void SearchArchive() override;
    void ShowHelp();
    void LogIn() override;
    // Sent: returns once the main window's handler ran.
    void LogInNow();

    // Posted private messages. Accepting an invitation hands the caller's
    // reference to the main window.
    void AcceptInvitation(ITQConference *conference);
    void ShowInviteWizardForConversation(CConversationWnd *window) override;
    void ShowStartConversationWizard() override;
    void ShowInviteWizard(CConversationWnd *window) override;
    void ShowPreferences(int page) override;
    void ShowProperties();
    void PostHistoryLoaded(WPARAM a, LPARAM b) override;
    void PostHistoryWindowClosed(HWND window) override;
    void JoinChat(const _bstr_t &roomName) override;
    // Posts the contact to a conversation window with a reference for it.
    void PostContactDrop(HWND window, ITQContact *contact) override;

    // Forwarded to the main window.
    void ShowTab(CPlugin *plugin);
    void AddFolder(const _bstr_t &name);
    void SetAlwaysOnTop(bool top);
    void UpdateContactInBroadcasts(ITQContact *contact, const wchar_t *oldName, const wchar_t *newName) override;
    void UpdateContactInConversations(ITQContact *contact, const wchar_t *oldName, const wchar_t *newName) override;
    bool SetAvailability(TQPresenceState state, const _bstr_t &status, const _bstr_t &autoReply);
    bool GetAvailability(TQPresenceState *state, _bstr_t *status);
    bool JoinChatRoom(const _bstr_t &name);
    void ShowChatRooms();
    void Close() override;
    bool ComposeEmail(const _bstr_t &address);
    bool ExportContacts(const _bstr_t &file);
    BOOL ImportContacts(const _bstr_t &file) override;
    ITQContact *GetSelectedContact(int index);
    ITQFolder *GetSelectedFolder(int index);
    bool HasCustomStatusListChanged();
    void ClearCustomStatusListChanged();
    bool HasPrivacyListChanged();
    void ClearPrivacyListChanged();
    CConversationWnd *OpenConversationWith(ITQContact *contact, const _bstr_t &text, int flags) override;
    CConversationWnd *OpenConversation(ITQContact *contact) override;
    // The room-password dialog over the main window, which joins the room
    // with each password typed (message 1092); the conference joined, or
    // null when the user cancelled.
    CComPtr<ITQConference> AskChatPassword(const _bstr_t &roomName) override;
    void RefreshHistorySettings() override;
    bool LogOut();
    BOOL Open() override;
    void RefreshAppearance();
    BOOL SendFile(const _bstr_t &userId, const _bstr_t &file) override;
    bool StartConversationWithSelection(CContactsCtrl *contacts) override;
    void ShowActionsPane(bool show);
    void ShowOnlyOnlineContacts(bool on);
    void SortContacts(int mode);
    void RestartIdleDetector(bool restart) override;

    // The URL commands' operations with work of their own.
    CConversationWnd *StartConversation(const _bstr_t &userId, const _bstr_t &message,
                                        bool sendMessage = true) override;
    CConversationWnd *StartBroadcast(CAList &userIds, const _bstr_t &message, bool sendMessage = true) override;
    CConversationWnd *StartSystemBroadcast(const _bstr_t &message, bool sendMessage = true) override;
    int AddContact(const _bstr_t &userId, const _bstr_t &folderName) override;

    // The history events (AppControllerLink).
    void OnHistoryAddString(ITQHistoryFile *file) override;
    long OnHistoryWriteFile(ITQHistoryFile *file) override;
    void OnHistoryLoadFile(ITQHistoryFile *file) override;
    // The window that receives the next history-load event.
    void SetPendingEventWindow(HistoryLoadTarget *window) override { m_pendingEventWindow = window; }
    HistoryLoadTarget *GetPendingEventWindow() const { return m_pendingEventWindow; }
    // A window being destroyed stops waiting for the event.
    void ForgetPendingEventWindow(HistoryLoadTarget *window) override;

    // The automation interface's named settings: a new text (empty for a
    // name it does not know or cannot read); setting an unknown name does
    // nothing.
    _bstr_t GetSetting(const wchar_t *name);
    void SetSetting(const wchar_t *name, const wchar_t *value);

    // 1 when the network is up, or when the system cannot tell.
    static int IsNetworkAlive();
    // The language code followed by the region code.
    static _bstr_t GetLanguage();
    _bstr_t GetUserDN() override;
    _bstr_t GetUserDisplayName();
    _bstr_t GetIPAddress(const _bstr_t &userId);

    void SetFrameColor(COLORREF color);
    void ResetFrameColor();

private:
    bool PostToMain(UINT message, WPARAM wp, LPARAM lp);
    void PostWizard(UINT message, CConversationWnd *window);
    void PostCommand(UINT id) { PostToMain(WM_COMMAND, id, 0); }

    HistoryLoadTarget *volatile m_pendingEventWindow;
    CMainWindow *m_mainWindow;
};

// The controller while the main routine runs; null before and after.
extern CAppController *g_appController;

#endif
