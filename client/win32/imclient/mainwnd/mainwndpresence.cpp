// The user's own presence in the main window (see mainwndpresence.h).
#include "mainwndpresence.h"

#include <vector>

#include "core/clientwindows.h"

#include "automation/clientapievents.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/tqmsgbox.h"
#include "util/clutilcolors.h"
#include "customstates.h"
#include "idle.h"
#include "mainwnd.h"
#include "plugins/browserctl.h"
#include "plugins/plugin.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "util/waitcursor.h"
#include "util/bstrtext.h"

bool g_consoleConnected = true;

namespace {

// Session-change codes of WM_WTSSESSION_CHANGE.
enum { kConsoleConnect = 1, kConsoleDisconnect = 2, kSessionLock = 7, kSessionUnlock = 8 };

bool SameText(const _bstr_t &a, const _bstr_t &b) { return wcscmp(Text(a), Text(b)) == 0; }

} // namespace

CMainPresence::CMainPresence() : m_idle(nullptr), m_autoPresence(false), m_idleReported(false) {}

CMainPresence::~CMainPresence()
{
    delete m_idle;
}

CMainWindow &CMainPresence::Main()
{
    return static_cast<CMainWindow &>(*this);
}

// Changing the presence ----------------------------------------------------

bool CMainPresence::SetAvailability(TQPresenceState state, const _bstr_t &status, const _bstr_t &autoReply,
                                    bool localOnly)
{
    CMainWindow &w = Main();
    if (!w.m_user || !w.m_sessionActive)
        return false;
    // Going Offline ends the live conversations, but only once the change
    // has been accepted: a refused one leaves them as they were.
    std::vector<HWND> live;
    if (state == TQPrsOffline && !ConfirmEndConversations(live))
        return false;
    if (!localOnly) {
        WaitCursor wait;
        if (FAILED(ProvUserSetAvailability(w.m_user, state, status, autoReply))) {
            if (w.m_presence == TQPrsIdle)
                FallBackToAvailable();
            return false;
        }
    }
    EndConversations(live, localOnly);
    w.m_presence = state;
    w.m_statusText = status.length() ? status : _bstr_t(L"");
    m_autoReplyText = autoReply.length() ? autoReply : _bstr_t(L"");
    if (w.m_avail.m_hWnd)
        w.m_avail.Invalidate(true);
    UpdateTrayIcon();
    // The conversation and broadcast windows show the own presence in their
    // message views.
    g_imWindows.RefreshViewers();
    g_broadcastWindows.RefreshViewers();
    g_clientApiEvents.FirePresenceChanged();
    return true;
}

bool CMainPresence::GetAvailability(TQPresenceState *state, _bstr_t *status)
{
    CMainWindow &w = Main();
    if (!w.m_user)
        return false;
    if (state)
        *state = ProvContactGetAvailability(w.m_user);
    if (status)
        *status = ProvContactGetAvailabilityText(w.m_user);
    return true;
}

// A conversation is live while its conference is instantiated and its
// window still takes input; several people (more than two active, or a
// chat room) make the user confirm before it ends.
bool CMainPresence::ConfirmEndConversations(std::vector<HWND> &live)
{
    bool multiParty = false;
    for (int i = 0; CConversationWnd *window = ConversationAt(i); i++) {
        ITQConference *conference = window->GetConference();
        if (!conference || !ProvConferenceIsInstantiated(conference) || !window->Compose().IsWritable())
            continue;
        live.push_back(window->m_hWnd);
        multiParty = multiParty || window->IsChatRoom() || window->GetActiveParticipantCount() > 2;
    }
    return !multiParty || AskYesNoRes(IDS_END_CONVERSATIONS_ASK) == IDYES;
}

// A two-person conversation leaves for both sides and keeps its window
// writable: the next message either way starts a new conference of the two
// in it. Every other one ends its session (a room is joined again when the
// user comes back).
void CMainPresence::EndConversations(const std::vector<HWND> &live, bool localOnly)
{
    for (HWND handle : live) {
        CConversationWnd *window = ConversationFromHandle(handle);
        if (!window || !window->GetConference())
            continue;
        if (!window->IsChatRoom() && !window->IsBroadcastKind() && window->GetActiveParticipantCount() == 2)
            window->LeaveConference();
        else
            window->EndSession(localOnly ? 1 : 0);
    }
}

void CMainPresence::FallBackToAvailable()
{
    CMainWindow &w = Main();
    w.m_presence = TQPrsAvailable;
    w.m_statusText = L"";
    m_autoReplyText = L"";
}

void CMainPresence::UpdateTrayIcon()
{
    Main().UpdateTray();
}

// Automatic presence ---------------------------------------------------------

bool CMainPresence::ApplyAutoPresence(TQPresenceState state, bool going, bool keepText)
{
    CMainWindow &w = Main();
    if (!w.m_sessionActive || !w.m_user)
        return false;
    if (!going) {
        if (!m_autoPresence)
            return true;
        if (!SetAvailability(TQPrsAvailable, m_savedStatusText, L"", false))
            return false;
        m_autoPresence = false;
        return true;
    }
    bool result = true;
    // Only an Available user goes Idle by themself: Busy or Away stay.
    if (ProvContactGetAvailability(w.m_user) == TQPrsAvailable) {
        _bstr_t before = w.m_statusText;
        result = SetAvailability(state, L"", L"", false);
        if (result) {
            if (!keepText)
                m_savedStatusText = before;
            m_autoPresence = true;
        }
    }
    if (CContactsCtrl *contacts = w.GetContactsCtrl())
        contacts->SaveCollapsedFolders();
    return result;
}

bool CMainPresence::RestartIdleDetector(bool start)
{
    if (start && g_prefsStore.GetSetAway()) {
        if (!m_idle)
            m_idle = new CIdle;
        int minutes = g_prefsStore.GetAwayMinutes();
        m_idle->Start(Main().m_hWnd, minutes > 0 ? (UINT)minutes : 0);
        return m_idle->IsWatching();
    }
    if (m_idle) {
        m_idle->Stop();
        delete m_idle;
        m_idle = nullptr;
    }
    return false;
}

void CMainPresence::ApplyColorSettings()
{
    CMainWindow &w = Main();
    if (!w.m_user)
        return;
    _bstr_t name = ProvContactGetDisplayName(w.m_user);
    w.m_reconnect.SetUserName(Text(name));
    CPlugin *tab = w.GetSelectedTab();
    if (tab && tab->pane)
        tab->pane->FocusBrowser();
    else
        w.GetContactsCtrl()->FocusTree();
    LoadColorSettings();
    g_prefsStore.InvalidateComposeFont();
    g_prefsStore.InvalidateContactsFont();
    WindowsColorsMode = g_prefsStore.GetWindowsColors();
    w.RepaintAll();
    RestartIdleDetector(true);
}

LRESULT CMainPresence::OnIdleNotice(UINT, WPARAM, LPARAM lp, BOOL &)
{
    if (g_shuttingDown)
        return 0;
    if (lp) {
        m_idleReported = true;
        ApplyAutoPresence(TQPrsIdle, true, false);
        return 0;
    }
    m_idleReported = false;
    if (!ApplyAutoPresence(TQPrsIdle, false, false) && Main().m_user)
        FallBackToAvailable();
    return 0;
}

// The user is at the window again.
LRESULT CMainPresence::OnSetFocus(UINT, WPARAM, LPARAM, BOOL &handled)
{
    handled = FALSE; // the window's own focus handling runs as well
    if (g_shuttingDown)
        return 0;
    ApplyAutoPresence(TQPrsIdle, false, false);
    m_idleReported = false;
    return 0;
}

LRESULT CMainPresence::OnSessionChange(UINT, WPARAM wp, LPARAM, BOOL &)
{
    if (g_shuttingDown)
        return 0;
    switch (wp) {
    case kSessionLock:
        ApplyAutoPresence(TQPrsIdle, true, false);
        break;
    case kSessionUnlock:
        if (g_consoleConnected)
            ApplyAutoPresence(TQPrsIdle, false, false);
        break;
    case kConsoleDisconnect:
        g_consoleConnected = false;
        break;
    case kConsoleConnect:
        if (!g_consoleConnected) {
            g_consoleConnected = true;
            ApplyAutoPresence(TQPrsAway, false, false);
        }
        break;
    }
    return 0;
}

// The presence commands ------------------------------------------------------

LRESULT CMainPresence::OnSetPresence(UINT, WPARAM wp, LPARAM, BOOL &)
{
    if (!g_shuttingDown)
        SetAvailability((TQPresenceState)wp, L"", L"", false);
    return 0;
}

// Entry n of a presence menu: the saved state n of the list the menu was
// built from.
LRESULT CMainPresence::OnSavedStatus(WORD, WORD id, HWND, BOOL &)
{
    if (g_shuttingDown || !Main().m_user)
        return 0;
    TQPresenceState state = TQPrsInvalid;
    _bstr_t title, reply;
    if (g_prefsStore.GetSavedStatus((int)(id - ID_SAVED_STATUS_FIRST), &state, &title, &reply) != 0)
        return 0;
    SetAvailability(state, title, reply, false);
    return 0;
}

LRESULT CMainPresence::OnCustomStates(WORD, WORD, HWND, BOOL &)
{
    CMainWindow &w = Main();
    if (g_shuttingDown || !w.m_user)
        return 0;
    CCustomStateDlg dialog(w.m_user);
    dialog.DoModal(w.m_hWnd);
    return 0;
}

// Hooks of the sign-in and the provider events -------------------------------

void CMainPresence::OnSignedIn()
{
    CMainWindow &w = Main();
    if (!w.m_user)
        return;
    m_autoPresence = false;
    m_idleReported = false;
    m_savedStatusText = L"";
    TQPresenceState reported = ProvContactGetAvailability(w.m_user);
    if (reported == TQPrsIdle || ProvUserGetDeviceCount(w.m_user) < 2)
        w.PostMessage(WM_MAIN_SET_PRESENCE, (WPARAM)w.m_startPresence, 0);
    else
        SetAvailability(reported, ProvContactGetAvailabilityText(w.m_user), L"", true);
    ApplyColorSettings();
}

void CMainPresence::OnReconnected(bool requested)
{
    CMainWindow &w = Main();
    if (!w.m_user)
        return;
    TQPresenceState reported = ProvContactGetAvailability(w.m_user);
    if (reported == TQPrsIdle || ProvUserGetDeviceCount(w.m_user) < 2)
        SetAvailability(w.m_presence, w.m_statusText, m_autoReplyText, false);
    else
        SetAvailability(reported, ProvContactGetAvailabilityText(w.m_user), L"", true);
    ApplyColorSettings();
    if (requested && w.m_presence == TQPrsIdle)
        SetAvailability(TQPrsAvailable, L"", L"", false);
}

void CMainPresence::OnConnectionLost()
{
    RestartIdleDetector(false);
}

void CMainPresence::OnSignedOut()
{
    RestartIdleDetector(false);
    // A later sign-in starts without an automatic presence to undo.
    m_autoPresence = false;
    m_idleReported = false;
    m_savedStatusText = L"";
    m_autoReplyText = L"";
}

void CMainPresence::OnOwnPresenceChanged()
{
    CMainWindow &w = Main();
    if (!w.m_user || g_shuttingDown)
        return;
    TQPresenceState state = ProvContactGetAvailability(w.m_user);
    _bstr_t text = ProvContactGetAvailabilityText(w.m_user);
    if (m_idleReported && state == TQPrsAvailable) {
        // Made Available elsewhere while the user is still away here.
        ApplyAutoPresence(TQPrsIdle, true, true);
        m_savedStatusText = text;
    } else if (state != w.m_presence || (state != TQPrsIdle && !SameText(text, w.m_statusText))) {
        SetAvailability(state, text, L"", true);
        m_savedStatusText = L"";
        m_autoPresence = false;
    }
    g_clientApiEvents.FirePresenceChanged();
}
