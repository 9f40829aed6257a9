// CConversationWnd: the top-level window ("Conversation") of one
// conversation: the header, the transcript viewer with the information pane
// under it, the side panel (participants above the tasks), the compose
// area with its toolbar at the bottom and the status line, laid out with
// two splitters and kept at its stored size and position (convlayout.h).
// When it first shows, the previous conversation with the partner loads
// into the transcript; what arrives meanwhile is held and shown after it. It
// owns its conference, its participant list and the conversation record;
// the registry (convwindows.h) owns the window object. The main window
// hands it received messages (1085) and provider events through the
// registry; the compose area's Enter asks it to send (1056).
//
// While the connection is down the window is logged off: no conference,
// input refused; a two-person conversation gets a new conference with the
// same partner when the user is signed in again, a larger one stays logged
// off until it is closed.
//
// Personal history is not written here: a saver installed with
// SetConversationHistorySaver is called with the window when it closes.
#ifndef CONVWND_H
#define CONVWND_H

#include <windows.h>
#include <comdef.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compose.h"
#include "conversation/availfiles.h"
#include "conversation/convchat.h"
#include "conversation/msgqueue.h"
#include "convlayout.h"
#include "convlayoutside.h"
#include "convpanes.h"
#include "convpanesstatus.h"
#include "conversation/convmodel.h"
#include "convdlgs/findtext.h"
#include "conversation/participants.h"
#include "convviewer.h"
#include "infopane.h"
#include "joinreader.h"
#include "core/clientwindows.h"
#include "particwnd.h"
#include "plugins/pluginmenu.h"
#include "core/appcontrollerlink.h"
#include "tqatlwin.h"
#include "tqcontract.h"

enum {
    WM_CONV_SHOW = WM_USER + 36,        // 1060: first showing (wParam previous foreground, lParam placement)
    WM_CONV_FLASH = WM_USER + 54,       // 1078: flash the caption
    // The data of 1085, 1096, 1108, 1041, 1069 and 1098 travels by the ids
    // of posted or lent payloads (util/postpayload.h).
    WM_CONV_RECEIVED = WM_USER + 61,    // 1085: wParam message (a reference handed over)
    WM_CONV_SET_AND_SEND = WM_USER + 72, // 1096: wParam heap text (new[]), set and sent (lParam 1: set only)
    WM_CONV_FILE_OFFER = WM_USER + 84,  // 1108: wParam file (a reference handed over), lParam heap note
    WM_CONV_SEND_FILE = WM_USER + 17,   // 1041: lParam full path (lent), sent at once (wParam 1: from a drop)
    WM_CONV_DROP_DONE = WM_USER + 1110, // 2134: a drop has returned: the files it could not send are named, posted
    WM_CONV_DROP_CONTACTS = WM_USER + 45, // 1069: lParam the dropped data object (lent), for the call
    WM_CONV_CAN_INVITE = WM_USER + 46,  // 1070: answers whether more people may be invited
    WM_CONV_INVITE_CONTACT = WM_USER + 74, // 1098: wParam a contact (a reference handed over) to invite
    WM_CONV_JOIN_READ = WM_USER + 1111, // 2135: wParam the number of a join whose presence is read, posted
    kFlashTimer = 451,
    kDownloadRetryTimer = 452,
    // Queued joins are taken in slices of about this many milliseconds, one
    // per tick of timer 453, so that input and painting come between.
    kJoinsTimer = 453,
    kJoinsTimerMs = 10,
    kJoinSliceMs = 25,
    kDownloadRetryMs = 2000,
    kDownloadPatienceMs = 120000,
};

class CConversationWnd;
class CConvDropTarget;
class CFindText;
class PrefsStore;

// Writes a closing window's conversation to the personal history; false
// when it could not. Installed by the history code; none: nothing is kept.
typedef bool (*ConversationHistorySaver)(CConversationWnd &window);
void SetConversationHistorySaver(ConversationHistorySaver saver);

// How many contacts are selected in the main window's contact list; a new
// window opened with more than one opens with its side panel. Set by the
// program's start-up; null counts none.
extern int (*g_mainSelectedContactCount)();

// What the participant pane's list asks of its window (convparticipants.cpp).
class CConvParticipantsHost : public ParticipantsHost {
public:
    explicit CConvParticipantsHost(CConversationWnd &window) : m_window(window) {}
    bool IsBroadcast() override;
    ITQConference *Conference() override;
    void IgnoreParticipant(ITQContact *contact, bool ignore) override;
    void RemoveFromConference(ITQContact *contact) override;
    void RemoveParticipant(ITQContact *contact) override;
    void AddParticipant(ITQContact *contact) override;
    void Invite(ITQContact *contact, const wchar_t *text) override;
    void UpdateTitle() override;

private:
    CConversationWnd &m_window;
};

class CConversationWnd : public CWindowImpl<CConversationWnd, CWindow, CFrameWinTraits>,
                         public CClosableWindow,
                         public HistoryLoadTarget {
    friend class CConvParticipantsHost;

public:
    DECLARE_WND_CLASS_EX(L"Conversation", 0, COLOR_BTNFACE)

    CConversationWnd();
    virtual ~CConversationWnd();

    // ---- binding, before Create
    // The window takes a reference to the conference.
    void SetConference(ITQConference *conference);
    // A new conference with the contact; false when the provider refuses.
    bool StartWithContact(ITQContact *contact);
    // A new conference with the user of this id; false when the provider
    // refuses.
    bool StartWithUserId(const wchar_t *userId);
    // Creates the window hidden, off-screen; message 1060 shows it.
    bool CreateWindowed();
    // The start options the creator copies in before Create: `lab` (the
    // command line's switch) keeps nothing of the conversation for its
    // record and so for the personal history; the own name in the caption
    // (a client started for several users at once).
    void SetLab(bool lab) { m_lab = lab; }
    void SetOwnNameInCaption(bool on) { m_ownNameInCaption = on; }

    // ---- CClosableWindow
    HWND GetHandle() const override { return m_hWnd; }
    bool IsCloseCancelled() const override { return m_closeCancelled; }
    // The compose font setting changed: the compose area takes it for its
    // whole text.
    void ApplyComposeFont() override
    {
        if (m_compose.IsWindow() && m_compose.Edit().IsWindow())
            m_compose.ApplyComposeFont(true);
    }

    // The registry's DestroyAll: the compose area's typing worker stopped,
    // and whether it has ended.
    void StopComposeWorker() override
    {
        if (m_compose.m_hWnd)
            m_compose.StopTypingWorker();
    }
    bool IsComposeIdle() override { return m_compose.IsTypingWorkerIdle(); }

    // ---- state for the registry and the main window
    ITQConference *GetConference() const { return m_conference; }
    bool IsDestroyed() const { return m_destroyed; }
    // While the window fires an automation event its object stays: a
    // handler may close the window and open another, which purges the
    // closed ones.
    bool IsHeldByEvent() const { return m_eventHolds > 0; }
    bool IsOffline() const { return m_offline; }
    bool IsFlashing() const { return m_flashing; }
    bool IsComposeWritable() { return m_compose.m_hWnd && m_compose.IsWritable(); }
    int GetActiveParticipantCount()
    {
        TakeQueuedJoins();
        return m_participants.GetActiveCount();
    }
    // The one other active participant of a two-person conversation, null
    // otherwise.
    CParticipant *GetOtherParticipant();
    long GetId() const { return m_id; }
    const _bstr_t &GetOwnUserId() const { return m_ownUserId; }
    CParticipants &Participants()
    {
        TakeQueuedJoins();
        return m_participants;
    }
    CConversation &Record() { return m_record; }
    CConvViewer &Viewer() { return m_viewer; }
    CCompose &Compose() { return m_compose; }
    CParticWnd &ParticipantPane() { return m_partic; }
    CConvSideBack &SidePanelBack() { return m_sideBack; }
    // The status line's text, and the typing text shown in it.
    std::wstring GetStatusText() const { return m_statusBar.GetText(); }
    std::wstring GetTypingText() const { return m_statusBar.IsTyping() ? m_statusBar.GetText() : std::wstring(); }
    CConvStatusBar &StatusLine() { return m_statusBar; }

    // ---- events
    void ShowTyping(ITQContact *contact);
    void ClearTyping();
    // A participant's presence changed; the own presence is read again.
    void UpdatePresence(ITQContact *contact);
    // CClosableWindow: the own presence changed; the information pane's
    // own-state line follows it.
    void RefreshViewer() override;
    long GetOwnPresence() const { return m_ownPresence; }
    // A join: the record active again, the pane's row, and outside rooms the
    // information pane's name and a "joined" line in the transcript. Joins
    // are queued and taken in slices (many people may join at once); every
    // other event, and whoever reads the participants, takes the queued
    // ones in first, so that the order of events holds.
    void ParticipantJoined(ITQContact *contact, DATE time = 0);
    void TakeQueuedJoins()
    {
        if (!m_joins.empty())
            TakeJoins(false);
    }
    int GetQueuedJoinCount() const { return (int)m_joins.size(); }
    // A leave: the row goes, the record is gone, with `show` (outside rooms)
    // a "left" line; the information pane drops the name.
    void ParticipantLeft(ITQContact *contact, DATE time = 0, bool show = true);
    // The name line of a declined invitation (outside rooms).
    void ShowParticipantName(ITQContact *contact, DATE time);
    // The server says the contact was invited: listed as invited in the
    // participant and information panes until they join.
    void OnInvitationNotify(ITQContact *contact);
    // Records an invitee: a participant when new, else active again, with
    // the invited mark as given.
    void AddInvitee(ITQContact *contact, bool invited);
    // After Create: the conference's participants and invitees; those
    // still invited are marked so until they join.
    void LoadParticipants();
    void SetStatusText(const wchar_t *text);
    // Offline: end the conference and refuse input; online again: a
    // two-person conversation gets a new conference with the partner.
    void SetOfflineState(bool offline);
    // Leaves the conference with the provider's flag (after any typing
    // notice in flight) and refuses input.
    void EndSession(long leaveFlag = 0);
    // The close path: false when the close did not happen.
    bool Close(bool force);

    // ---- window kinds (convkinds.cpp): a chat room holds a chat record, the
    // broadcast kinds a flag set by the creator before Create.
    void SetBroadcastKind(bool system);
    bool IsBroadcastKind() const { return m_broadcast || m_systemBroadcast; }
    bool IsSystemBroadcast() const { return m_systemBroadcast; }
    bool IsChatRoom() const { return m_chat != nullptr; }
    CConvChat *Chat() const { return m_chat.get(); }

    // ---- chat rooms (convroom.cpp)
    // Joins the room object (asking for its password when the room wants
    // one); false when nothing was joined.
    bool JoinChatFromList(ITQChat *chat);
    // Joins the room by name (the same password handling).
    bool JoinChat(ITQUser *user, const wchar_t *roomName);
    // An open room window brought forward, joining first when it has no
    // conference.
    bool ActivateChat(ITQChat *chat);
    bool ActivateJoinedChat(ITQUser *user, const wchar_t *roomName);
    // Takes an accepted invitation's conference to the room.
    bool OpenChatFromInvitation(ITQConference *conference, ITQChat *chat);
    // After a reconnect: joins the room again by name unless removed; the
    // members ignored before are ignored in the new conference too.
    bool RejoinChat(ITQUser *user);
    // The conference's participants into the list and the pane.
    void LoadChatParticipants();
    // A room member's rights and ignored mark on the participant pane.
    void ShowRoomMember(ITQContact *contact);
    // The header's title in a room: the room's label and its topic.
    bool RoomHeaderTitle(std::wstring &title);
    // The room's properties sheet over this window.
    void ShowRoomProperties();
    bool MatchesChatName(const wchar_t *name) { return m_chat && m_chat->MatchesRoomName(name); }
    bool MatchesChat(ITQChat *chat) { return m_chat && m_chat->MatchesChat(chat); }
    // Room events from the main window.
    void OnTopicChanged();
    void OnChatProperties(ITQContact *contact);
    bool OnLoggingChanged(ITQAttribute *attribute);
    void RefreshChat();
    void OnRemovedFromChat(long reason);

    // ---- broadcast kinds (convbcast.cpp)
    // A broadcast conference with the contact; false (and a message) when
    // the provider refuses.
    bool StartBroadcastWithContact(ITQContact *contact);
    bool StartSystemBroadcast();
    // Recipients added in one call, skipping those already taking part.
    bool AddParticipants(const std::vector<ITQContact *> &contacts);
    // Every recipient is active and in `contacts` (the own user aside).
    bool MatchRecipients(const std::vector<ITQContact *> &contacts);
    // The logged-off state of a broadcast window.
    void SetOffline(bool offline);
    // The send command of the broadcast kinds.
    bool SendBroadcast();

    // ---- view switches and inviting, for automation (convautomation.cpp);
    // a switch does nothing when the value is unchanged
    void ShowControlPanel(bool show);
    void ShowToolbar(bool show);
    void ShowTimestamp(bool show);
    // Invites the contact with the text (null: none); true when the
    // invitation was sent. Refuses, with a message, a contact already taking
    // part, and without one a full chat room.
    bool Invite(ITQContact *contact, const wchar_t *text);

    // ---- sending
    // A first text to send once the window runs (message 1096); nothing
    // for an empty text. With `send` false it only waits in the compose
    // area (lParam 1).
    void PostSetComposeText(const _bstr_t &text, bool send = true);
    bool SendNow();
    bool SendComposedText();
    // One message with this RTF (8-bit) and plain text.
    bool SendText(const std::string &rtf, const _bstr_t &plain);
    void ShowReceivedMessage(ITQReceiveInstantMessage *message, bool first);

    // ---- files (convdrop.cpp)
    // A file dialog, then SendFile with the chosen file.
    bool ChooseAndSendFile();
    // Offers one file to the conference; false when it cannot be read, is
    // above the server's limit (the user is told) or the provider refuses.
    // With `unreadable`, a file that cannot be read is added there instead
    // of being told at once (a drop names them all in one message).
    bool SendFile(const wchar_t *path, std::vector<std::wstring> *unreadable = nullptr);
    // The drop target registered on the transcript.
    CConvDropTarget *GetDropTarget() const { return m_dropTarget; }
    // The files offered to this conversation.
    CAvailFiles &AvailableFiles() { return m_availFiles; }
    // A received offer (convfiles.cpp): its line in the transcript and the
    // record; another's offer joins the available files and, with the
    // setting "AlwaysDownload", is downloaded at once.
    void ShowFileOffer(ITQFileTransfer *file, DATE time);

    // ---- participants (convcmds.cpp, convparticipants.cpp)
    // Ignores (or hears again) the participant in the conference; true when
    // the provider agreed.
    bool IgnoreParticipant(ITQContact *contact, bool ignore);
    // Asks the server to remove the participant (a room moderator's right);
    // the leave event then removes the row.
    bool RemoveFromConference(ITQContact *contact);
    // Drops the participant from this window and the conference at once.
    void RemoveParticipant(ITQContact *contact);
    // A participant's display name changed: the panes, the record, the
    // header and the caption follow. Nothing for another contact.
    void UpdateContact(ITQContact *contact, const wchar_t *displayName);
    // Leaves the conference for both sides (the user goes offline); the
    // window keeps its partner for the next message either way.
    bool LeaveConference();
    // Leaves the conference with the provider's flag (after any typing
    // notice in flight) and lets it go; a two-person window whose partner
    // has another window that handed over to this one gives it input back
    // first (convmerge.cpp).
    void LeaveAndWait(long flag);
    // Whether another person may be invited: false only in a two-person
    // conversation whose partner is not reachable.
    bool CanInvite();
    // False when adding `count` people would pass the conference's maximum
    // and the user did not agree.
    bool CheckParticipantLimit(int count);
    // The participants selected in the participant pane, in its order.
    std::vector<CParticipant *> SelectedParticipants();

    // ---- saved conversations (convsave.cpp)
    void BuildSaveText(std::wstring &text);
    // Writes the save text; false when it is empty or cannot be written.
    bool SaveToFile(const wchar_t *path);
    _bstr_t GetLogFolder();
    // The close path's question: 1 the close goes on, 0 it is cancelled.
    int AskToSave();
    bool ShellOpenFile(const wchar_t *path);
    const std::wstring &GetLastSavedName() const { return m_lastSavedName; }

    // ---- events (convevents.cpp)
    // An auto-reply: a labelled entry in the sender's colour, kept as kind 1.
    void ShowAutoReply(ITQReceiveInstantMessage *reply, DATE time);
    // A message that reached nobody: a notice line naming the contact.
    void ShowUndeliverable(ITQContact *contact);
    // At the first showing: the previous conversation with the partner is
    // loaded into the transcript; events until it has loaded are held and
    // shown after it. True while it loads.
    bool ShowPreviousHistory();
    // HistoryLoadTarget: the transcript loads this history file.
    long ShowEventText(ITQHistoryFile *file) override;
    // The kind of history this window keeps: conversation, chat room or
    // sent broadcasts.
    TQHistoryType HistoryType() const;
    // The name its history file is kept under: a chat room's name, else
    // the user's own id.
    _bstr_t HistoryKey() const;
    int GetHeldEventCount() const { return m_pending.GetCount(); }
    // Whether the server kept personal history for the user when the window
    // was made: the close writes it even when the connection is down then.
    bool KeepsPersonalHistory() const { return m_personalHistory; }
    CInfoWnd &InfoPane() { return m_info; }

    // ---- layout (convlayoutwnd.cpp); the view switches ShowControlPanel,
    // ShowTimestamp and ShowToolbar are declared with the automation's calls.
    // Each does nothing when the value is unchanged.
    void SetAlwaysOnTop(bool on);
    bool IsAlwaysOnTop() const { return m_alwaysOnTop; }
    bool IsSidePanelShown() const { return m_showSide; }
    // The colours the main window handed over: the workspace (frame) colour
    // and its text colour; the header's text in the Windows-colours mode.
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetWorkspaceColor() const { return m_workspaceColor; }
    // Stores both colours and applies them.
    void SetColors(COLORREF workspace, COLORREF text);
    // CClosableWindow: the colour settings changed; the window takes the
    // client's frame colours (as SetColors) and repaints in them.
    void ApplyColors() override;
    // Colours the children in the current scheme; `userFrame`: the side
    // panes' headers may take the user's frame colour.
    void ApplyColorScheme(bool userFrame);
    RECT SidePanelRect() const;
    const ConvLayoutRects &GetLayout() const { return m_layout; }
    int GetSideWidth() const { return m_sideWidth; }
    int GetComposeHeight() const { return m_composeHeight; }
    CConvHeader &Header() { return m_header; }
    CConvTasks &Tasks() { return m_tasks; }
    // The header's title: the partner's name with their availability text
    // (and the mobile mark) as suffix, their presence and whether they are
    // on a mobile device (true), or a room's or the group text (false).
    bool GetHeaderTitle(std::wstring &title, std::wstring &suffix, long &presence, bool &mobile,
                        UINT *picture = nullptr);

    BEGIN_MSG_MAP(CConversationWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_QUERYOPEN, OnQueryOpen)
    MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_SIZING, OnSizing)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnColorStatic)
    MESSAGE_HANDLER(WM_SYSCOLORCHANGE, OnSysColorChange)
    MESSAGE_HANDLER(CDropDownCtl::WM_PANE_TOGGLED, OnPaneToggled)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_RANGE_HANDLER(WM_TRANSCRIPT_ADDENTRY, WM_TRANSCRIPT_ADDENTRIES, OnTranscriptProtocol)
    MESSAGE_HANDLER(WM_CONV_SHOW, OnShow)
    MESSAGE_HANDLER(WM_CONV_SEND, OnSend)
    MESSAGE_HANDLER(WM_CONV_VIEWER_CHAR, OnViewerChar)
    MESSAGE_HANDLER(WM_CONV_FLASH, OnFlash)
    // A message or file offer follows the joins that came before it.
    MESSAGE_HANDLER(WM_CONV_RECEIVED, OnEventAfterJoins)
    MESSAGE_HANDLER(WM_CONV_FILE_OFFER, OnEventAfterJoins)
    MESSAGE_HANDLER(WM_CONV_RECEIVED, OnReceived)
    MESSAGE_HANDLER(WM_CONV_SET_AND_SEND, OnSetAndSend)
    MESSAGE_HANDLER(WM_CONV_STATUS_TEXT, OnStatusText)
    MESSAGE_HANDLER(WM_CONV_ZOOMED, OnZoomed)
    MESSAGE_HANDLER(WM_CONV_SEND_FILE, OnSendFileMessage)
    MESSAGE_HANDLER(WM_CONV_DROP_DONE, OnDropDone)
    MESSAGE_HANDLER(WM_CONV_FILE_OFFER, OnFileOffer)
    MESSAGE_HANDLER(WM_CONV_DROP_CONTACTS, OnDropContacts)
    MESSAGE_HANDLER(WM_CONV_CAN_INVITE, OnCanInvite)
    MESSAGE_HANDLER(WM_CONV_INVITE_CONTACT, OnInviteContact)
    MESSAGE_HANDLER(WM_CONV_JOIN_READ, OnJoinRead)
    MESSAGE_HANDLER(WM_FIND_DIALOG_CLOSED, OnFindClosed)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_INITMENU, OnInitMenu)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    COMMAND_ID_HANDLER(ID_KEY_ENTER, OnEnterKey)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnQueryOpen(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSysCommand(UINT, WPARAM, LPARAM, BOOL &);
    // Back from minimised: every pane and the status line drawn anew.
    void RepaintAfterRestore();
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSizing(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnColorStatic(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSysColorChange(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaneToggled(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTranscriptProtocol(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnShow(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSend(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnViewerChar(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFlash(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnReceived(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEventAfterJoins(UINT, WPARAM, LPARAM, BOOL &handled)
    {
        TakeQueuedJoins();
        handled = FALSE;
        return 0;
    }
    // The join reader has read the presence of joins up to wParam.
    LRESULT OnJoinRead(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetAndSend(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnStatusText(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnZoomed(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEnterKey(WORD, WORD, HWND, BOOL &);
    LRESULT OnSendFileMessage(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDropDone(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFileOffer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDropContacts(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCanInvite(UINT, WPARAM, LPARAM, BOOL &) { return CanInvite() ? 1 : 0; }
    LRESULT OnInviteContact(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFindClosed(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInitMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInitMenuPopup(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL &);

    // Commands and menus (convcmds.cpp, convmenus.cpp).
    void BuildMenu();
    void BuildBroadcastMenu();
    // False when the id is not one of the window's commands.
    bool RunCommand(UINT id, bool &acted);
    void OnInvite();
    void EmailSelected();
    void StartWebMeeting();
    void AddSelectedToContacts();
    void ShowAvailableFiles();
    void ShowFind();
    void SetTopic();
    void MoveFocus(bool forward);
    void ToggleSidePanel();
    void ToggleAlwaysOnTop();
    void SetZoom(int level);
    // Drop target (convdrop.cpp).
    void RegisterDropTargets();
    void RevokeDropTargets();
    // Saving (convsave.cpp): `name` gets the chosen full path; false when
    // the dialog was cancelled.
    bool AskSaveFileName(const wchar_t *folder, bool isLogFolder, std::wstring &path);
    // Asks on the log folder and writes; the window then counts as saved.
    // 1 written, 0 cancelled, -1 the write failed (the user was told).
    int SaveAs();
    void Save();
    void SaveToSharedFolder();
    void OpenSaved();

    void AddParticipant(ITQContact *contact);
    // The other two-person window with this one's partner, outside rooms
    // and the broadcast kinds, with the partner's full name (convmerge.cpp).
    CConversationWnd *FindMergePartner(_bstr_t &name);
    // After a leave left two people: when the partner has another window,
    // the user is told and this window takes no more input.
    void HandOverToMergePartner(ITQContact *leaving);
    void ShowParticipantLine(CParticipant *p, DATE time, UINT textId, int kind);
    // The line without reading the logged state (a slice of joins reads it
    // once).
    void WriteParticipantLine(CParticipant *p, DATE time, UINT textId, int kind);
    // Joins queued by ParticipantJoined. A slice writes its transcript lines
    // as one batch and refreshes the panes, the layout, the caption and the
    // header once; `sliced` stops after kJoinSliceMs, else all are taken.
    // Each join is numbered; the join reader answers the numbers in order,
    // and a slice takes only joins whose presence is read (a forced take
    // takes them all).
    struct QueuedJoin {
        CComPtr<ITQContact> contact;
        DATE time;
        unsigned number;
    };
    struct JoinSlice {
        bool infoChanged = false;
        bool lines = false;
        bool header = false;
    };
    void TakeJoins(bool sliced);
    // The slices' timer, once the first queued join is read.
    void StartJoinsTimer();
    void TakeJoin(ITQContact *contact, DATE time, JoinSlice &slice);
    std::deque<QueuedJoin> m_joins;
    CJoinReader m_joinReader;
    unsigned m_joinsQueued = 0;  // the number of the last join queued
    unsigned m_joinsRead = 0;    // joins up to this number are read
    bool m_takingJoins = false;
    bool m_joinsTimer = false;
    void UpdateTitle();
    void Layout();
    void ShowLoggedState();
    // The own entry of a sent message: header and RTF in the viewer, the
    // compose area cleared.
    void AddSentEntry(std::string &rtf, DATE time);
    // A participant's display name for the transcript.
    _bstr_t SenderName(const wchar_t *userId);
    int SenderNumber(const wchar_t *userId);
    // What the kinds change in the shared paths (convkinds.cpp): the chat
    // record taken from a conference, the caption, the icon, the checks
    // before sending, and the first showing.
    void TakeChatFromConference();
    void BindChatToWindow();
    bool KindTitle(std::wstring &title);
    UINT KindIcon() const;
    bool KindAllowsSend(int active);
    // The checks every send path makes of the own presence and the
    // compose text (with their messages).
    bool ComposeReadyToSend(ITQUser *user);
    void KindFirstShow();
    bool KindRejoin();
    // A new conference (or broadcast) with the contact; a refusal is shown.
    bool StartConference(ITQContact *contact, bool broadcast);
    // A two-person conversation gets a new conference with its partner.
    void Reconnect();
    void KindEndSession();
    // Runs an automation event's firing with the window held; false when a
    // handler destroyed the window meanwhile.
    bool FireHeld(const std::function<void()> &fire);
    int m_eventHolds = 0;
    // A room's ignored members, kept when its conference ends and ignored
    // again in the conference of the rejoin.
    void RememberRoomIgnores();
    void IgnoreRememberedMembers();
    std::vector<_bstr_t> m_roomIgnored;
    // Input follows the room's write right outside the broadcast kinds.
    void SetChatInputState();
    // Chat-room joins that may ask for the password.
    bool JoinWithPassword(const _bstr_t &roomName, ITQChat *chat, ITQUser *user, CComPtr<ITQConference> &conference);
    void TakeJoinedConference(ITQConference *conference, ITQChat *chat, const wchar_t *roomName);
    bool IsOwn(const wchar_t *userId) const;
    // Plays the file of the settings store's sound event `sound` unless
    // the own presence is Busy or sounds are off; the file is looked up
    // only for a sound that plays.
    void PlaySoundEvent(_bstr_t (PrefsStore::*sound)());
    // The status line's "last received" text for this time.
    void ShowLastReceived(DATE time);
    void DownloadOffer(ITQFileTransfer *file, const _bstr_t &name);
    // Downloads the server did not hand out yet, asked for again on timer
    // 452 until they start or their time is up.
    void RetryDownloads();
    // At the close: the downloads still waiting are asked for once more,
    // and the user is told which files will not come.
    void EndPendingDownloads();
    struct PendingDownload {
        CComPtr<ITQFileTransfer> file;
        _bstr_t target;
        DWORD since;
    };
    std::vector<PendingDownload> m_downloads;
    // Held while the previous history loads (convevents.cpp): true when
    // the message or the own entry was queued.
    bool HoldWhileLoading(ITQInstantMessage *message, bool first);
    bool HoldOwnEntry(const std::string &rtf, DATE time);
    void ReplayPendingEvents();
    // At the close: a load still running is cut short and the held events
    // are shown, so that the record written to the history holds them.
    void TakeInHeldEvents();
    void ShowPresenceInInfoPane(const wchar_t *name, long presence);
    // The same without laying out and repainting (the caller does, once).
    void ApplyPresenceInInfoPane(const wchar_t *name, long presence);
    void ShowOwnPresenceInInfoPane(long presence);
    void ReadOwnPresence();
    void ShowPresenceLine(CParticipant *p, long presence);
    // Layout children and placement (convlayoutwnd.cpp).
    bool CreateLayoutChildren();
    ConvLayoutInput LayoutInput();
    void PlaceAtFirstShowing(HWND insertAfter, UINT flags);
    // The placement and the view settings, at destruction.
    void SavePlacement();

    CComPtr<ITQConference> m_conference;
    CComPtr<ITQContact> m_startContact;
    std::unique_ptr<CConvChat> m_chat;
    bool m_broadcast = false;
    bool m_systemBroadcast = false;
    CParticipants m_participants;
    CConversation m_record;
    CConvViewer m_viewer;
    CCompose m_compose;
    CParticWnd m_partic;
    CConvParticipantsHost m_particHost{*this};
    HWND m_status = nullptr;
    CConvStatusBar m_statusBar;
    CConvSideBack m_sideBack;
    _bstr_t m_ownUserId, m_ownName;
    _bstr_t m_firstWriter;
    long m_ownPresence = TQPrsUnknown;
    // The partner's presence lines: whether a report came since the window
    // opened, and whether the partner was last reported offline.
    bool m_presenceSeen = false;
    bool m_partnerOffline = false;
    long m_id;
    bool m_offline = false;
    bool m_lab = false;
    bool m_ownNameInCaption = false;
    bool m_closing = false;
    bool m_closeCancelled = false;
    bool m_historySaved = false;
    bool m_personalHistory = false;
    bool m_destroyed = false;
    bool m_showSide = true;
    bool m_flashing = false;  // the flash timer runs
    bool m_flashState = false; // the caption is drawn flashed
    // Commands, files and saving.
    CConvDropTarget *m_dropTarget = nullptr, *m_composeDropTarget = nullptr;
    // Files of the drop under way that could not be read.
    std::vector<std::wstring> m_unreadableDrops;
    CAvailFiles m_availFiles;
    CFindText *m_find = nullptr;
    CPluginMenu m_pluginMenu;
    std::wstring m_lastSavedName, m_logFolder;
    bool m_savedOnce = false;
    bool m_logFolderChanged = false;
    bool m_forceNoSave = false;
    int m_zoom = 3;
    CMessageQueue m_pending;
    long m_historyLength = 0;
    CInfoWnd m_info;
    CConvHeader m_header;
    CConvTasks m_tasks;
    HWND m_composeSplitter = nullptr;
    HWND m_sideSplitter = nullptr;
    int m_sideWidth = kConvDefaultSideWidth;
    int m_composeHeight = 0;
    bool m_alwaysOnTop = false;
    COLORREF m_workspaceColor = GetSysColor(COLOR_APPWORKSPACE);
    COLORREF m_textColor = RGB(255, 255, 255);
    bool m_showTimestamps = false;
    bool m_showToolbar = true;
    bool m_composeDrag = false;
    bool m_sideDrag = false;
    POINT m_lastDrag = {0, 0};
    ConvLayoutRects m_layout = {};
};

#endif
