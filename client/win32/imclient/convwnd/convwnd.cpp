// The conversation window: creation, layout, showing, events, the logged-off
// state and closing (see convwnd.h). Sending and received messages are in
// convmessages.cpp.
#include "convwnd.h"

#include "core/apieventslink.h"

#include <commctrl.h>

#include "conversation/convtime.h"
#include "convtext.h"
#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "tqatlwinbase.h"
#include "util/clutilsound.h"
#include "util/clutilsystem.h"
#include "util/syslib.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {

ConversationHistorySaver g_historySaver = nullptr;
long g_nextConversationId = 1;

} // namespace

void SetConversationHistorySaver(ConversationHistorySaver saver) { g_historySaver = saver; }

int (*g_mainSelectedContactCount)() = nullptr;

CConversationWnd::CConversationWnd() : m_id(g_nextConversationId++) {}

CConversationWnd::~CConversationWnd()
{
    if (m_hWnd && IsWindow())
        DestroyWindow();
    m_participants.DeleteAll();
}

void CConversationWnd::SetConference(ITQConference *conference)
{
    m_conference = conference;
    // The id the personal history keeps with the conversation.
    if (conference)
        m_record.m_conferenceId = ProvConferenceGetGuid(conference);
    TakeChatFromConference();
}

bool CConversationWnd::StartWithUserId(const wchar_t *userId)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !userId || !*userId)
        return false;
    CComPtr<ITQConference> conference;
    if (FAILED(ProvUserCreateConference(user, &conference)) || !conference)
        return false;
    if (FAILED(ProvConferenceAddParticipant(conference, userId))) {
        // The provider keeps the conference it made until it is left.
        ProvConferenceLeave(conference, 0);
        return false;
    }
    m_conference = conference;
    return true;
}

bool CConversationWnd::StartWithContact(ITQContact *contact) { return StartConference(contact, false); }

bool CConversationWnd::StartConference(ITQContact *contact, bool broadcast)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !contact)
        return false;
    // A refused creation is shown by the call's own error report.
    CComPtr<ITQConference> conference;
    if (FAILED(broadcast ? ProvUserCreateBroadcast(user, &conference) : ProvUserCreateConference(user, &conference)))
        return false;
    if (!conference || FAILED(ProvConferenceAddContact(conference, contact))) {
        if (conference)
            ProvConferenceLeave(conference, 0);
        const int code = g_providerHolder ? (int)g_providerHolder->GetLastError() : 0;
        if (code == 21)
            ShowMessageBox(Text(LoadResString(IDS_CONVERSATION_WITH_SELF)), MB_OK | MB_ICONINFORMATION);
        else
            ShowProviderError(code);
        return false;
    }
    m_conference = conference;
    m_startContact = contact;
    return true;
}

bool CConversationWnd::CreateWindowed()
{
    // The rich-edit controls of the transcript and the compose area; the
    // library stays loaded for the process.
    static HMODULE richEdit = LoadSystemLibrary(L"riched20.dll");
    if (!richEdit)
        return false;
    RECT r = {-1000, -1000, -1000, -1000};
    return Create(nullptr, r, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN) != nullptr;
}

// ---- creation ------------------------------------------------------------------

void CConversationWnd::AddParticipant(ITQContact *contact)
{
    if (!contact)
        return;
    // One who left comes back on the record they had, with its colour.
    if (m_participants.IndexOfContact(contact) >= 0) {
        m_participants.ReactivateContact(contact);
        return;
    }
    contact->AddRef();
    CParticipant *p = m_participants.AddFromChat(contact, Text(m_ownUserId));
    if (p)
        p->m_displayName = BoundedPeerText(Text(p->m_displayName));
}

LRESULT CConversationWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (user) {
        m_ownUserId = ProvContactGetDN(user);
        m_ownName = BoundedPeerText(Text(ProvContactGetDisplayName(user)));
        m_ownPresence = ProvContactGetAvailability(user);
        m_personalHistory = ProvUserIsPersonalHistoryEnabled(user) != 0;
        AddParticipant(user);
    }
    HICON icon = (HICON)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(KindIcon()), IMAGE_ICON, 0, 0,
                                   LR_DEFAULTSIZE);
    if (icon) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    if (m_conference) {
        const long count = ProvConferenceGetParticipantCount(m_conference);
        for (long i = 0; i < count; i++) {
            CComPtr<ITQContact> contact;
            if (SUCCEEDED(ProvConferenceGetParticipant(m_conference, i, &contact)))
                AddParticipant(contact);
        }
    }
    AddParticipant(m_startContact);

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_COOL_CLASSES};
    InitCommonControlsEx(&controls);
    if (!m_viewer.CreateViewer(m_hWnd))
        return -1;
    m_viewer.SetShowTimestamps(g_prefsStore.GetMsgShowTimestamp() != 0);
    RECT empty = {0, 0, 0, 0};
    if (!m_compose.Create(m_hWnd, empty, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
        return -1;
    m_compose.SetConference(m_conference);
    m_compose.StartTypingWorker(false);
    m_compose.SetToolbarShown(g_prefsStore.GetMsgShowToolbar() != 0);
    m_status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, m_hWnd,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_status || !m_statusBar.Create(m_status))
        return -1;
    // The broadcast kinds are not logged; the others show whether they are.
    m_statusBar.ShowLoggedImage(!IsBroadcastKind());
    m_statusBar.SetSecure(m_conference && ProvConferenceIsSecure(m_conference));
    m_partic.SetOptions(IsBroadcastKind(), IsChatRoom(), &m_particHost, m_hWnd);
    if (!m_partic.CreatePane(m_hWnd, &m_participants, Text(m_ownUserId),
                             IsBroadcastKind() ? IDS_RECIPIENTS_PANE : IDS_PARTICIPANTS))
        return -1;
    // The presences first: whether the tasks pane offers files depends on
    // whether the partner can be reached.
    for (int i = 0; i < m_participants.GetCount(); i++)
        if (CParticipant *p = m_participants.GetAt(i))
            if (p->m_contact)
                m_partic.SetPresence(Text(p->m_userId), ProvContactGetAvailability(p->m_contact));
    if (!CreateLayoutChildren())
        return -1;
    m_compose.CreateEmoticonPicker(m_hWnd);
    BindChatToWindow();

    ShowOwnPresenceInInfoPane(m_ownPresence);
    for (int i = 0; i < m_participants.GetCount(); i++)
        if (CParticipant *p = m_participants.GetAt(i))
            if (p->m_contact && !IsOwn(Text(p->m_userId)) && !IsChatRoom())
                ShowPresenceInInfoPane(Text(p->m_displayName), m_partic.GetPresence(Text(p->m_userId)));
    ApplyColors();
    UpdateTitle();
    m_showSide = g_prefsStore.GetMsgShowSidePanel() != 0;
    m_zoom = g_prefsStore.GetMsgZoom(3);
    BuildMenu();
    RegisterDropTargets();
    SetWindowPos(HWND_BOTTOM, -1000, -1000, 0, 0, SWP_NOACTIVATE);
    ShowLoggedState();
    return 0;
}

void CConversationWnd::UpdateTitle()
{
    std::wstring title;
    if (KindTitle(title))
        return;
    for (int i = 0; i < m_participants.GetCount(); i++) {
        CParticipant *p = m_participants.GetAt(i);
        if (!p || p->m_gone || p->m_senderNumber == 0)
            continue;
        if (!title.empty())
            title += L", ";
        title += Text(p->m_displayName.length() ? p->m_displayName : p->m_userId);
    }
    if (m_ownNameInCaption && m_ownName.length()) {
        // A right-to-left caption keeps the parentheses with the name.
        const bool rtl = DrawsRightToLeft(m_hWnd);
        title += std::wstring(title.empty() ? L"(" : L" (") + (rtl ? L"\x200F" : L"") + Text(m_ownName) + L")";
    }
    if (title.empty())
        title = Text(LoadAppTitle());
    else
        title += std::wstring(L" - ") + Text(LoadAppTitle());
    SetWindowTextW(title.c_str());
}

LRESULT CConversationWnd::OnShow(UINT, WPARAM previous, LPARAM placement, BOOL &)
{
    // Several people in it, or several picked in the contact list: the side
    // panel shows them.
    if (m_participants.GetCount() > 2 || (g_mainSelectedContactCount && g_mainSelectedContactCount() > 1))
        m_showSide = true;
    // The room's disclaimer follows the previous history (held while it
    // loads).
    ShowPreviousHistory();
    KindFirstShow();
    if (m_lab)
        m_record.m_recordingStopped = 1;
    HWND after = placement == 0 ? HWND_TOP : placement == 1 ? HWND_BOTTOM : (HWND)placement;
    PlaceAtFirstShowing(after, SWP_SHOWWINDOW | (placement ? SWP_NOACTIVATE : 0));
    if (placement) {
        if (previous && ::IsWindow((HWND)previous))
            ::SetForegroundWindow((HWND)previous);
    } else {
        ::SetForegroundWindow(m_hWnd);
        m_compose.SetFocus();
    }
    Layout();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return 0;
}

// ---- layout ---------------------------------------------------------------------

LRESULT CConversationWnd::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    Layout();
    return 0;
}

LRESULT CConversationWnd::OnActivate(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    if (LOWORD(wp) == WA_ACTIVE && !HIWORD(wp))
        m_compose.SetFocus();
    if (LOWORD(wp) != WA_INACTIVE && m_flashing) {
        ::KillTimer(m_hWnd, kFlashTimer);
        ::FlashWindow(m_hWnd, FALSE);
        m_flashing = false;
        m_flashState = false;
    }
    handled = FALSE;
    return 0;
}

LRESULT CConversationWnd::OnSetFocus(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_compose.m_hWnd)
        m_compose.SetFocus();
    return 0;
}

LRESULT CConversationWnd::OnViewerChar(UINT, WPARAM wp, LPARAM lp, BOOL &)
{
    if (m_offline)
        return 0;
    ::PostMessageW(m_compose.Edit().m_hWnd, WM_CHAR, wp, lp);
    m_compose.SetFocus();
    return 0;
}

// Enter acts where the focus is: the compose area sends or breaks the line
// (a beep while it may not), a toolbar box takes its choice, the
// participant pane opens the selected participant's properties. Elsewhere
// the key is not the window's.
LRESULT CConversationWnd::OnEnterKey(WORD, WORD, HWND, BOOL &handled)
{
    HWND focus = ::GetFocus();
    if (focus && focus == m_compose.Edit().m_hWnd) {
        const bool removed = IsChatRoom() && !m_chat->IsStillMember();
        if (m_offline || !m_compose.IsWritable() || removed)
            g_clientSeams.messageBeep(MB_OK);
        else
            m_compose.HandleReturnKey();
        return 0;
    }
    if (m_compose.Toolbar().CommitCombo(focus))
        return 0;
    if (focus && m_partic.m_hWnd && ::IsChild(m_partic.m_hWnd, focus)) {
        m_partic.ShowProperties();
        return 0;
    }
    handled = FALSE;
    return 1;
}

// ---- restored from minimised -------------------------------------------------------

LRESULT CConversationWnd::OnQueryOpen(UINT, WPARAM, LPARAM, BOOL &)
{
    if (IsIconic())
        RepaintAfterRestore();
    return TRUE;
}

// A restore from the menu or the caption's double click (SC_RESTORE with
// the low bits set) repaints once the window is back.
LRESULT CConversationWnd::OnSysCommand(UINT message, WPARAM wp, LPARAM lp, BOOL &handled)
{
    if ((wp & 0xFFF0) != SC_RESTORE) {
        handled = FALSE;
        return 0;
    }
    const LRESULT result = DefWindowProc(message, wp, lp);
    RepaintAfterRestore();
    return result;
}

void CConversationWnd::RepaintAfterRestore()
{
    if (m_header.m_hWnd)
        m_header.Refresh(false);
    m_statusBar.Refresh();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// ---- flashing -------------------------------------------------------------------

LRESULT CConversationWnd::OnFlash(UINT, WPARAM, LPARAM, BOOL &)
{
    if (::GetForegroundWindow() == m_hWnd || m_flashing)
        return 0;
    m_flashing = true;
    m_flashState = true;
    ::FlashWindow(m_hWnd, TRUE);
    // Twice the caret's blink time: the caption alternates at the rhythm
    // of the caret.
    ::SetTimer(m_hWnd, kFlashTimer, 2 * GetCaretBlinkTime(), nullptr);
    return 0;
}

LRESULT CConversationWnd::OnTimer(UINT, WPARAM id, LPARAM, BOOL &handled)
{
    if (id == kDownloadRetryTimer) {
        RetryDownloads();
        return 0;
    }
    if (id == kJoinsTimer) {
        TakeJoins(true);
        return 0;
    }
    if (id != kFlashTimer) {
        handled = FALSE;
        return 0;
    }
    if (::GetForegroundWindow() == m_hWnd) {
        ::KillTimer(m_hWnd, kFlashTimer);
        ::FlashWindow(m_hWnd, FALSE);
        m_flashing = false;
        m_flashState = false;
    } else {
        m_flashState = !m_flashState;
        ::FlashWindow(m_hWnd, m_flashState ? TRUE : FALSE);
    }
    return 0;
}

// ---- status line, typing, presence ------------------------------------------------

void CConversationWnd::SetStatusText(const wchar_t *text) { m_statusBar.ShowText(text); }

LRESULT CConversationWnd::OnStatusText(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // Lent by the viewer; another program's value shows nothing.
    if (const wchar_t *text = static_cast<const wchar_t *>(BorrowPayload(PostedStatusText, lp)))
        SetStatusText(text);
    return 0;
}

void CConversationWnd::ShowLoggedState()
{
    if (m_offline) {
        SetStatusText(Text(LoadResString(IDS_PRESENCE_OFFLINE)));
        return;
    }
    if (!IsBroadcastKind())
        m_statusBar.SetLogged(m_conference && ProvConferenceIsLogged(m_conference));
}

void CConversationWnd::ShowTyping(ITQContact *contact)
{
    if (!contact)
        return;
    _bstr_t name = BoundedPeerText(Text(ProvContactGetDisplayName(contact)));
    if (!name.length())
        name = BoundedPeerText(Text(ProvContactGetDN(contact)));
    m_statusBar.SetTypingText(Text(name));
}

void CConversationWnd::ClearTyping() { m_statusBar.ClearTyping(); }

void CConversationWnd::ReadOwnPresence()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !m_viewer.IsWindow())
        return;
    const long now = ProvContactGetAvailability(user);
    if (now == m_ownPresence)
        return;
    const long before = m_ownPresence;
    m_ownPresence = now;
    ShowOwnPresenceInInfoPane(now);
    // Going Offline left the room (EndSession); coming back joins it again.
    if (before == TQPrsOffline && IsChatRoom() && !m_conference)
        RejoinChat(user);
}

void CConversationWnd::RefreshViewer()
{
    if (!m_viewer.IsWindow())
        return;
    ReadOwnPresence();
    m_viewer.Transcript().Invalidate();
}

void CConversationWnd::UpdatePresence(ITQContact *contact)
{
    TakeQueuedJoins();
    if (!m_compose.m_hWnd)
        return;
    ReadOwnPresence();
    const int index = m_participants.IndexOfContact(contact);
    CParticipant *p = m_participants.GetAt(index);
    if (!p)
        return;
    long now = ProvContactGetAvailability(contact);
    // A participant's presence changed and reads as not known: the engine
    // reports a participant (whose presence the conference holds) so once
    // they are offline.
    if (now == TQPrsUnknown)
        now = TQPrsOffline;
    m_partic.SetPresence(Text(p->m_userId), now);
    if (IsOwn(Text(p->m_userId)))
        return;
    const bool twoPeople = m_participants.GetActiveCount() <= 2;
    // The header shows the partner's presence.
    if (twoPeople)
        m_header.Refresh(true);
    // A room tells no presence in the information pane or the transcript.
    if (IsChatRoom() || !m_viewer.IsWindow())
        return;
    if (!p->m_gone)
        ShowPresenceInInfoPane(Text(p->m_displayName), now);
    if (twoPeople && !IsBroadcastKind())
        ShowPresenceLine(p, now);
}

// A partner who goes offline gets a line, except on the first report after
// the window opened; one who comes back gets a line only after that.
void CConversationWnd::ShowPresenceLine(CParticipant *p, long presence)
{
    const bool first = !m_presenceSeen;
    m_presenceSeen = true;
    UINT textId = 0;
    int kind = 0;
    if (presence == TQPrsInvalid || presence == TQPrsOffline) {
        m_partnerOffline = true;
        if (first)
            return;
        textId = IDS_PARTNER_OFFLINE;
        kind = kEntryOffline;
    } else if (presence == TQPrsBusy || presence == TQPrsAway || presence == TQPrsIdle ||
               presence == TQPrsAvailable) {
        if (!m_partnerOffline)
            return;
        m_partnerOffline = false;
        textId = IDS_PARTNER_ONLINE;
        kind = kEntryOnline;
    } else {
        return;
    }
    const DATE time = ConvTimeNow();
    wchar_t line[512];
    FormatResText(line, ARRAYSIZE(line), Text(LoadResString(textId)), "ss", Text(p->m_displayName),
                  Text(FormatConvTime(ConvTime::Valid(time), true, false, true)));
    m_viewer.AddNotice(line);
    m_record.AddEntry(time, line, p->m_displayName, kind, nullptr);
}

void CConversationWnd::ParticipantJoined(ITQContact *contact, DATE time)
{
    if (!contact)
        return;
    const unsigned number = ++m_joinsQueued;
    try {
        m_joins.push_back(QueuedJoin{contact, time, number});
    } catch (const std::bad_alloc &) {
        // No room to queue it: taken in at once, behind those queued.
        TakeQueuedJoins();
        m_joinsRead = number;
        JoinSlice slice;
        TakeJoin(contact, time, slice);
        return;
    }
    // The presence is read off this thread; without the reader the slice
    // reads it itself.
    if (!m_hWnd || m_destroyed || !m_joinReader.Read(m_hWnd, WM_CONV_JOIN_READ, contact, number))
        m_joinsRead = number;
    StartJoinsTimer();
}

void CConversationWnd::StartJoinsTimer()
{
    if (m_joinsTimer || m_joins.empty())
        return;
    if (!m_hWnd || m_destroyed) {
        TakeQueuedJoins();
        return;
    }
    // Until the reader answers for the first queued join.
    if (m_joins.front().number > m_joinsRead)
        return;
    m_joinsTimer = ::SetTimer(m_hWnd, kJoinsTimer, kJoinsTimerMs, nullptr) != 0;
    if (!m_joinsTimer)
        TakeQueuedJoins();
}

LRESULT CConversationWnd::OnJoinRead(UINT, WPARAM number, LPARAM, BOOL &)
{
    if ((unsigned)number > m_joinsRead)
        m_joinsRead = (unsigned)number;
    StartJoinsTimer();
    return 0;
}

void CConversationWnd::TakeJoins(bool sliced)
{
    if (m_takingJoins)
        return;
    m_takingJoins = true;
    const DWORD start = ::GetTickCount();
    const bool lines = m_viewer.IsWindow() && !IsChatRoom();
    if (lines)
        m_viewer.Transcript().BeginBatch();
    JoinSlice slice;
    // A slice takes the joins whose presence is read; the others wait for
    // the reader.
    while (!m_joins.empty() && (!sliced || m_joins.front().number <= m_joinsRead)) {
        QueuedJoin next = m_joins.front();
        m_joins.pop_front();
        TakeJoin(next.contact, next.time, slice);
        if (sliced && ::GetTickCount() - start >= (DWORD)kJoinSliceMs)
            break;
    }
    if (lines)
        m_viewer.Transcript().EndBatch();
    // Whether the server logs the conference may change as people come and
    // go: the status line follows it.
    if (slice.lines)
        ShowLoggedState();
    m_partic.ShowAddedRows();
    if (slice.infoChanged && m_info.m_hWnd) {
        Layout();
        m_info.Invalidate();
    }
    UpdateTitle();
    // A third person makes the header speak of several people; the side
    // panel is left as the user has it.
    if (slice.header)
        m_header.Refresh(true);
    // The timer runs while read joins wait; the reader's answer starts it
    // again.
    if (m_joinsTimer && (m_joins.empty() || m_joins.front().number > m_joinsRead)) {
        if (m_hWnd)
            ::KillTimer(m_hWnd, kJoinsTimer);
        m_joinsTimer = false;
    }
    m_takingJoins = false;
}

void CConversationWnd::TakeJoin(ITQContact *contact, DATE time, JoinSlice &slice)
{
    const _bstr_t dn = ProvContactGetDN(contact);
    const long presence = ProvContactGetAvailability(contact);
    const int index = m_participants.IndexOfContact(contact);
    CParticipant *known = m_participants.GetAt(index);
    if (index < 0) {
        AddParticipant(contact);
    } else if (known && known->m_invited) {
        // An invitee who joined takes part from now on.
        m_participants.MarkGone(index, false);
        if (m_info.m_hWnd && m_info.RemoveInvitee(Text(known->m_displayName))) {
            m_info.Refresh();
            slice.infoChanged = true;
        }
    } else {
        m_participants.ReactivateContact(contact);
    }
    CParticipant *p = index < 0 ? m_participants.GetAt(m_participants.GetCount() - 1) : known;
    if (p && lstrcmpiW(Text(p->m_userId), Text(dn)) != 0)
        p = m_participants.GetAt(m_participants.IndexOfContact(contact));
    const bool own = IsOwn(Text(dn));
    if (p && !own && !IsChatRoom()) {
        if (m_info.m_hWnd) {
            ApplyPresenceInInfoPane(Text(p->m_displayName), presence);
            slice.infoChanged = true;
        }
        if (m_viewer.IsWindow()) {
            WriteParticipantLine(p, time, IDS_JOINED, kEntryJoined);
            slice.lines = true;
        }
    }
    if (p)
        p->m_invited = false;
    m_partic.SetPresence(Text(dn), presence);
    if (!own) {
        m_partic.AddContactNoRefresh(contact);
        m_partic.SetInvited(contact, false);
    }
    ShowRoomMember(contact);
    if (m_participants.GetActiveCount() == 3)
        slice.header = true;
}

// A join or leave line: the participant's name in their colour with the
// time as the entry's head, then the text; kept in the record as its kind.
void CConversationWnd::ShowParticipantLine(CParticipant *p, DATE time, UINT textId, int kind)
{
    if (!p || !m_viewer.IsWindow())
        return;
    // Whether the server logs the conference may change as people come and
    // go: the status line follows it.
    ShowLoggedState();
    WriteParticipantLine(p, time, textId, kind);
}

void CConversationWnd::WriteParticipantLine(CParticipant *p, DATE time, UINT textId, int kind)
{
    if (time == 0)
        time = ConvTimeNow();
    const _bstr_t text = LoadResString(textId);
    m_viewer.AddParticipantLine(time, Text(p->m_displayName), p->m_senderNumber, Text(text));
    m_record.AddEntry(time, text, p->m_displayName, kind, nullptr);
}

void CConversationWnd::ShowParticipantName(ITQContact *contact, DATE time)
{
    TakeQueuedJoins();
    CParticipant *p = m_participants.GetAt(m_participants.IndexOfContact(contact));
    if (p && !IsChatRoom())
        ShowParticipantLine(p, time, IDS_LEFT, kEntryLeft);
}

void CConversationWnd::AddInvitee(ITQContact *contact, bool invited)
{
    TakeQueuedJoins();
    if (!contact)
        return;
    int index = m_participants.IndexOfContact(contact);
    if (index < 0) {
        AddParticipant(contact);
        index = m_participants.IndexOfContact(contact);
    } else {
        m_participants.MarkGone(index, false);
    }
    CParticipant *p = m_participants.GetAt(index);
    if (!p)
        return;
    p->m_invited = invited;
    ShowRoomMember(contact);
    m_partic.Refresh();
    if (invited && m_info.m_hWnd) {
        m_info.AddInvitee(Text(p->m_displayName));
        Layout();
        m_info.Invalidate();
    }
    if (m_participants.GetActiveCount() == 3)
        m_header.Refresh(true);
}

void CConversationWnd::OnInvitationNotify(ITQContact *contact) { AddInvitee(contact, true); }

void CConversationWnd::ParticipantLeft(ITQContact *contact, DATE time, bool show)
{
    TakeQueuedJoins();
    if (!contact)
        return;
    const _bstr_t dn = ProvContactGetDN(contact);
    CParticipant *p = m_participants.GetAt(m_participants.IndexOfContact(contact));
    const _bstr_t name = p ? p->m_displayName : _bstr_t();
    m_partic.RemoveContact(contact);
    m_participants.MarkGoneByUserId(Text(dn));
    if (show && !IsChatRoom())
        ShowParticipantLine(p, time, IDS_LEFT, kEntryLeft);
    m_compose.SendTypingStopped();
    ClearTyping();
    const int remaining = m_participants.GetActiveCount();
    if (!IsChatRoom() && remaining <= 2) {
        // The last partner stays the one written to, unless only invited.
        if (m_participants.GetActiveCount() < 2 && p && !p->m_invited)
            m_participants.ReactivateContact(contact);
        m_header.Refresh(true);
    }
    if (m_info.m_hWnd && name.length()) {
        m_info.RemoveFromStateLists(Text(name));
        m_info.RemoveInvitee(Text(name));
        m_info.Refresh();
        Layout();
        m_info.Invalidate();
    }
    UpdateTitle();
    if (remaining == 2)
        HandOverToMergePartner(contact);
}

CParticipant *CConversationWnd::GetOtherParticipant()
{
    CParticipant *other = nullptr;
    int active = 0;
    for (int i = 0; i < m_participants.GetCount(); i++) {
        CParticipant *p = m_participants.GetAt(i);
        if (!p || p->m_gone)
            continue;
        active++;
        if (!IsOwn(Text(p->m_userId)))
            other = p;
    }
    return active == 2 ? other : nullptr;
}

bool CConversationWnd::IsOwn(const wchar_t *userId) const
{
    return userId && m_ownUserId.length() && lstrcmpiW(userId, Text(m_ownUserId)) == 0;
}

// ---- logged off ---------------------------------------------------------------------

void CConversationWnd::EndSession(long leaveFlag)
{
    if (m_conference) {
        for (int i = 0; i < 400 && m_compose.IsTypingNoticePending(); i++)
            Sleep(5);
        m_compose.SendTypingStopped();
        RememberRoomIgnores();
        LeaveAndWait(leaveFlag);
        KindEndSession();
    }
    m_compose.SetEnabled(false);
}

void CConversationWnd::SetOfflineState(bool offline)
{
    if (offline) {
        m_offline = true;
        EndSession();
        ClearTyping();
        ShowLoggedState();
        return;
    }
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !m_offline)
        return;
    if (!KindRejoin())
        Reconnect();
    m_header.Refresh(true);
}

// A two-person conversation gets a new conference with its partner; one of
// more than two stays logged off: its conference cannot be made again.
void CConversationWnd::Reconnect()
{
    CParticipant *other = GetOtherParticipant();
    if (!other || !StartWithUserId(Text(other->m_userId)))
        return;
    m_compose.SetConference(m_conference);
    m_offline = false;
    m_compose.SetEnabled(true);
    SetStatusText(L"");
    ShowLoggedState();
}

// ---- closing -------------------------------------------------------------------

bool CConversationWnd::Close(bool force)
{
    TakeQueuedJoins();
    if (m_closing)
        return false;
    m_closing = true;
    m_closeCancelled = false;
    if (!m_hWnd || !IsWindow() || m_destroyed) {
        m_closing = false;
        return false;
    }
    if (!force && !AskToSave()) {
        m_closeCancelled = true;
        m_closing = false;
        return false;
    }
    m_compose.StopTypingWorker();
    TakeInHeldEvents();
    if (g_historySaver && !g_historySaver(*this)) {
        // The folder the provider's history writes to, else the setting's.
        ITQHistory *history = g_appControllerLink ? g_appControllerLink->GetHistory() : nullptr;
        _bstr_t folder = history ? ProvHistoryGetPath(history) : _bstr_t();
        if (!folder.length())
            folder = g_prefsStore.GetHistoryPath();
        wchar_t text[512];
        FormatResText(text, ARRAYSIZE(text), Text(LoadResString(IDS_HISTORY_SAVE_FAILED)), "s", Text(folder));
        if (ShowMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            m_closeCancelled = true;
            m_closing = false;
            return false;
        }
    }
    m_historySaved = true;
    EndPendingDownloads();
    DestroyWindow();
    return true;
}

LRESULT CConversationWnd::OnClose(UINT, WPARAM, LPARAM, BOOL &)
{
    Close(false);
    return 0;
}

LRESULT CConversationWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    ShowWindow(SW_HIDE);
    if (g_appControllerLink)
        g_appControllerLink->ForgetPendingEventWindow(this);
    SavePlacement();
    if (g_clientApiEventsLink)
        g_clientApiEventsLink->FireConversationClosed(m_hWnd);
    RevokeDropTargets();
    if (m_find) {
        if (m_find->IsWindow())
            m_find->DestroyWindow();
        delete m_find;
        m_find = nullptr;
    }
    if (m_logFolderChanged)
        g_prefsStore.SetMsgLocalLogPath(m_logFolder.c_str());
    if (!m_historySaved && g_historySaver) {
        TakeInHeldEvents();
        g_historySaver(*this);
    }
    m_historySaved = true;
    if (m_flashing)
        ::KillTimer(m_hWnd, kFlashTimer);
    m_joinReader.Stop();
    if (m_conference) {
        m_compose.StopTypingWorker();
        LeaveAndWait(0);
    }
    m_compose.SetConference(nullptr);
    if (m_compose.IsWindow())
        m_compose.DestroyWindow();
    if (m_viewer.IsWindow())
        m_viewer.DestroyWindow();
    if (m_partic.IsWindow())
        m_partic.DestroyWindow();
    m_pending.Clear();
    m_availFiles.DeleteAll();
    EndPendingDownloads();
    m_status = nullptr;
    m_destroyed = true;
    return 0;
}

void CConversationWnd::PlaySoundEvent(_bstr_t (PrefsStore::*sound)())
{
    if (m_ownPresence == TQPrsBusy || GetQuietMode() || IsSoundSuppressed())
        return;
    const _bstr_t path = (g_prefsStore.*sound)();
    if (path.length())
        PlaySoundFile(Text(path));
}
