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

#include <string>
#include <vector>

#include "compose.h"
#include "conversation/msgqueue.h"
#include "convlayout.h"
#include "convpanes.h"
#include "conversation/convmodel.h"
#include "conversation/participants.h"
#include "convviewer.h"
#include "infopane.h"
#include "mainwnd/clientwindows.h"
#include "particwnd.h"
#include "program/appcontroller.h"
#include "tqatlwin.h"
#include "tqcontract.h"

enum {
    WM_CONV_SHOW = WM_USER + 36,        // 1060: first showing (wParam previous foreground, lParam placement)
    WM_CONV_FLASH = WM_USER + 54,       // 1078: flash the caption
    WM_CONV_RECEIVED = WM_USER + 61,    // 1085: wParam message (a reference handed over)
    WM_CONV_SET_AND_SEND = WM_USER + 72, // 1096: wParam heap text (new[]), set and sent
    WM_CONV_STATUS_TEXT = WM_USER + 85, // 1109: lParam text (the sender's)
    kFlashTimer = 451,
};

class CConversationWnd;

// Writes a closing window's conversation to the personal history; false
// when it could not. Installed by the history code; none: nothing is kept.
typedef bool (*ConversationHistorySaver)(CConversationWnd &window);
void SetConversationHistorySaver(ConversationHistorySaver saver);

class CConversationWnd : public CWindowImpl<CConversationWnd, CWindow, CFrameWinTraits>,
                         public CClosableWindow,
                         public HistoryLoadTarget {
public:
    DECLARE_WND_CLASS_EX(L"Conversation", 0, COLOR_BTNFACE)

    CConversationWnd();
    virtual ~CConversationWnd();

    // ---- binding, before Create
    // The window takes a reference to the conference.
    void SetConference(ITQConference *conference);
    // A new conference with the contact; false when the provider refuses.
    bool StartWithContact(ITQContact *contact);
    // Creates the window hidden, off-screen; message 1060 shows it.
    bool CreateWindowed();

    // ---- CClosableWindow
    HWND GetHandle() const override { return m_hWnd; }
    bool IsCloseCancelled() const override { return m_closeCancelled; }

    // ---- state for the registry and the main window
    ITQConference *GetConference() const { return m_conference; }
    bool IsDestroyed() const { return m_destroyed; }
    bool IsOffline() const { return m_offline; }
    bool IsComposeWritable() { return m_compose.m_hWnd && m_compose.IsWritable(); }
    int GetActiveParticipantCount() { return m_participants.GetActiveCount(); }
    // The one other active participant of a two-person conversation, null
    // otherwise.
    CParticipant *GetOtherParticipant();
    long GetId() const { return m_id; }
    const _bstr_t &GetOwnUserId() const { return m_ownUserId; }
    CParticipants &Participants() { return m_participants; }
    CConversation &Record() { return m_record; }
    CConvViewer &Viewer() { return m_viewer; }
    CCompose &Compose() { return m_compose; }
    CParticWnd &ParticipantPane() { return m_partic; }
    // The status line's text, and the typing text shown in it.
    std::wstring GetStatusText();
    const std::wstring &GetTypingText() const { return m_typingText; }

    // ---- events
    void ShowTyping(ITQContact *contact);
    void ClearTyping();
    // A participant's presence changed.
    void UpdatePresence(ITQContact *contact);
    void ParticipantJoined(ITQContact *contact);
    void ParticipantLeft(ITQContact *contact);
    void SetStatusText(const wchar_t *text);
    // Offline: end the conference and refuse input; online again: a
    // two-person conversation gets a new conference with the partner.
    void SetOfflineState(bool offline);
    // Leaves the conference (after any typing notice in flight) and refuses
    // input.
    void EndSession();
    // The close path: false when the close did not happen.
    bool Close(bool force);

    // ---- sending
    bool SendNow();
    bool SendComposedText();
    // One message with this RTF (8-bit) and plain text.
    bool SendText(const std::string &rtf, const _bstr_t &plain);
    void ShowReceivedMessage(ITQReceiveInstantMessage *message, bool first);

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
    int GetHeldEventCount() const { return m_pending.GetCount(); }
    CInfoWnd &InfoPane() { return m_info; }

    // ---- layout (convlayoutwnd.cpp)
    void ShowControlPanel(bool on);
    // The view toggles: each does nothing when the value is unchanged.
    void SetAlwaysOnTop(bool on);
    void ShowTimestamp(bool on);
    void ShowToolbar(bool on);
    bool IsAlwaysOnTop() const { return m_alwaysOnTop; }
    bool IsSidePanelShown() const { return m_showSide; }
    bool IsSystemBroadcast() const { return false; }
    COLORREF GetTextColor() const { return RGB(255, 255, 255); }
    RECT SidePanelRect() const;
    const ConvLayoutRects &GetLayout() const { return m_layout; }
    int GetSideWidth() const { return m_sideWidth; }
    int GetComposeHeight() const { return m_composeHeight; }
    HWND GetComposeSplitter() const { return m_composeSplitter; }
    HWND GetSideSplitter() const { return m_sideSplitter; }
    CConvHeader &Header() { return m_header; }
    CConvTasks &Tasks() { return m_tasks; }
    // The header's title: the partner's name with their availability text
    // as suffix and their presence (true), or the group text (false).
    bool GetHeaderTitle(std::wstring &title, std::wstring &suffix, long &presence);

    BEGIN_MSG_MAP(CConversationWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_SIZING, OnSizing)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnColorStatic)
    MESSAGE_HANDLER(CDropDownCtl::WM_PANE_TOGGLED, OnPaneToggled)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_RANGE_HANDLER(WM_TRANSCRIPT_ADDENTRY, WM_TRANSCRIPT_ADDENTRIES, OnTranscriptProtocol)
    MESSAGE_HANDLER(WM_CONV_SHOW, OnShow)
    MESSAGE_HANDLER(WM_CONV_SEND, OnSend)
    MESSAGE_HANDLER(WM_CONV_VIEWER_CHAR, OnViewerChar)
    MESSAGE_HANDLER(WM_CONV_FLASH, OnFlash)
    MESSAGE_HANDLER(WM_CONV_RECEIVED, OnReceived)
    MESSAGE_HANDLER(WM_CONV_SET_AND_SEND, OnSetAndSend)
    MESSAGE_HANDLER(WM_CONV_STATUS_TEXT, OnStatusText)
    COMMAND_ID_HANDLER(ID_KEY_ENTER, OnEnterKey)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSizing(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnColorStatic(UINT, WPARAM, LPARAM, BOOL &);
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
    LRESULT OnSetAndSend(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnStatusText(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEnterKey(WORD, WORD, HWND, BOOL &);

    void AddParticipant(ITQContact *contact);
    void UpdateTitle();
    void Layout();
    void ShowStatus();
    void ShowLoggedState();
    // The own entry of a sent message: header and RTF in the viewer, the
    // compose area cleared.
    void AddSentEntry(std::string &rtf, DATE time);
    // A participant's display name for the transcript.
    _bstr_t SenderName(const wchar_t *userId);
    int SenderNumber(const wchar_t *userId);
    bool IsOwn(const wchar_t *userId) const;
    void PlaySoundEvent(const wchar_t *event);
    // Held while the previous history loads (convevents.cpp): true when
    // the message or the own entry was queued.
    bool HoldWhileLoading(ITQInstantMessage *message, bool first);
    bool HoldOwnEntry(const std::string &rtf, DATE time);
    void ReplayPendingEvents();
    void AddLoadedEntry(CFullTextWndMessage *entry);
    void ShowPresenceInInfoPane(const wchar_t *name, long presence);
    void ShowOwnPresenceInInfoPane(long presence);
    // Layout children and placement (convlayoutwnd.cpp).
    bool CreateLayoutChildren();
    ConvLayoutInput LayoutInput();
    void PlaceAtFirstShowing(HWND insertAfter, UINT flags);
    // The placement and the view settings, at destruction.
    void SavePlacement();

    CComPtr<ITQConference> m_conference;
    CComPtr<ITQContact> m_startContact;
    CParticipants m_participants;
    CConversation m_record;
    CConvViewer m_viewer;
    CCompose m_compose;
    CParticWnd m_partic;
    HWND m_status = nullptr;
    _bstr_t m_ownUserId, m_ownName;
    _bstr_t m_firstWriter;
    std::wstring m_statusText, m_typingText;
    long m_ownPresence = TQPrsUnknown;
    long m_id;
    bool m_offline = false;
    bool m_closing = false;
    bool m_closeCancelled = false;
    bool m_historySaved = false;
    bool m_destroyed = false;
    bool m_showSide = true;
    bool m_flashing = false;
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
    bool m_showTimestamps = false;
    bool m_showToolbar = true;
    bool m_composeDrag = false;
    bool m_sideDrag = false;
    POINT m_lastDrag = {0, 0};
    ConvLayoutRects m_layout = {};
};

#endif
