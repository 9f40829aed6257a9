// The broadcast kinds of the conversation window: starting a broadcast or a
// system broadcast, its recipients, its logged-off state and its send
// command (see convwnd.h).
#include "convwnd.h"

#include "core/apieventslink.h"
#include "convtext.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

void Inform(UINT id, UINT icon = MB_ICONINFORMATION) { ShowMessageBox(Text(LoadResString(id)), MB_OK | icon); }

} // namespace

// The kind is set only after StartConference has succeeded, so a failed start returns with the
// kind unset by this method. False here marks the ordinary broadcast, as true marks the system one
// in StartSystemBroadcast.
bool CConversationWnd::StartBroadcastWithContact(ITQContact *contact)
{
    if (!StartConference(contact, true))
        return false;
    SetBroadcastKind(false);
    return true;
}

bool CConversationWnd::StartSystemBroadcast()
{
    CComPtr<ITQUser> user = SignedInUser();
    if (!user)
        return false;
    // A refused creation is shown by the call's own error report.
    CComPtr<ITQConference> conference;
    if (FAILED(ProvUserCreateSystemBroadcast(user, &conference)))
        return false;
    // The call can succeed and still give no conference. That case has no error report of its own,
    // so the provider's last error is shown here, or 0 when there is no provider holder.
    if (!conference) {
        ShowProviderError(g_providerHolder ? (int)g_providerHolder->GetLastError() : 0);
        return false;
    }
    SetBroadcastKind(true);
    m_conference = conference;
    return true;
}

bool CConversationWnd::AddParticipants(const std::vector<ITQContact *> &contacts)
{
    if (!m_conference)
        return false;
    // Taken before the loop, as the callers check the limit first.
    const long cap = ProvConferenceGetMaxParticipants(m_conference) - m_participants.GetActiveCount() + 1;
    std::vector<ITQContact *> collected;
    for (ITQContact *contact : contacts) {
        // A null entry ends the loop instead of being skipped: contacts after it are not added.
        if (!contact || (long)collected.size() > cap)
            break;
        const int index = m_participants.IndexOfContact(contact);
        CParticipant *p = m_participants.GetAt(index);
        // Someone listed and still present is passed over and not sent to the provider again.
        // Someone listed but gone is reactivated in the existing entry, so no second one is made.
        if (p && !p->m_gone)
            continue;
        if (p)
            m_participants.ReactivateContact(contact);
        else
            AddParticipant(contact);
        m_partic.SetPresence(Text(ProvContactGetDN(contact)), ProvContactGetAvailability(contact));
        collected.push_back(contact);
    }
    m_partic.Refresh();
    if (!collected.empty()) {
        // The provider gets a null-terminated copy with a count that leaves the terminator out:
        // three collected contacts make an array of four and a count of 3.
        std::vector<ITQContact *> array(collected);
        array.push_back(nullptr);
        ProvConferenceAddContactArray(m_conference, array.data(), (long)collected.size());
    }
    UpdateTitle();
    return true;
}

// The match goes one way: each participant but the user must be among the contacts, while extra
// contacts do not matter. With A and B in the window, the list A, B, C matches and the list A does
// not. A participant who is gone makes the match fail.
bool CConversationWnd::MatchRecipients(const std::vector<ITQContact *> &contacts)
{
    for (int i = 0; i < m_participants.GetCount(); i++) {
        CParticipant *p = m_participants.GetAt(i);
        if (!p || IsOwn(Text(p->m_userId)))
            continue;
        if (p->m_gone)
            return false;
        bool listed = false;
        for (ITQContact *contact : contacts)
            if (contact && lstrcmpiW(Text(ProvContactGetDN(contact)), Text(p->m_userId)) == 0)
                listed = true;
        if (!listed)
            return false;
    }
    return true;
}

void CConversationWnd::SetOffline(bool offline)
{
    if (offline) {
        m_offline = true;
        EndSession();
        ShowLoggedState();
        return;
    }
    CComPtr<ITQUser> user = SignedInUser();
    if (!user || !m_offline)
        return;
    // A new conference is needed because going offline ended the session. The returns on failure
    // below leave m_offline set, so the window stays logged off and a later call can try again.
    CComPtr<ITQConference> conference;
    if (m_systemBroadcast) {
        if (FAILED(ProvUserCreateSystemBroadcast(user, &conference)) || !conference)
            return;
    } else {
        if (FAILED(ProvUserCreateBroadcast(user, &conference)) || !conference)
            return;
        // The new broadcast has to be given its recipients again. Those who are gone and the
        // user's own entry are left out, and one failed addition does not stop the others.
        for (int i = 0; i < m_participants.GetCount(); i++) {
            CParticipant *p = m_participants.GetAt(i);
            if (p && !p->m_gone && !IsOwn(Text(p->m_userId)))
                ProvConferenceAddParticipant(conference, p->m_userId);
        }
    }
    m_conference = conference;
    m_compose.SetConference(m_conference);
    m_offline = false;
    m_compose.SetEnabled(true);
    SetStatusText(L"");
}

bool CConversationWnd::SendBroadcast()
{
    CComPtr<ITQUser> user = SignedInUser();
    if (m_offline || !user || !m_conference)
        return false;
    // The active count is taken to include the user, so 1 means there is nobody to send to. A
    // system broadcast has no such list and skips the test.
    if (!m_systemBroadcast && m_participants.GetActiveCount() < 2) {
        Inform(IDS_BROADCAST_NO_RECIPIENT);
        return false;
    }
    if (!ComposeReadyToSend(user))
        return false;
    // Both forms of the text are read before the sending event fires, so what goes out is the text
    // as it stood before any handler ran.
    _bstr_t plain;
    m_compose.GetTextWithEmoticons(plain);
    std::string rtf;
    if (!m_compose.GetRtfForSend(rtf))
        return false;
    if (!FireHeld([&] { g_clientApiEventsLink->FireBroadcastSending(m_hWnd); }))
        return false;
    if (!SendText(rtf, plain))
        return false;
    m_compose.ResetFontAfterSend();
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    wchar_t date[64] = L"", clock[64] = L"", line[256];
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, ARRAYSIZE(date));
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, clock, ARRAYSIZE(clock));
    FormatResText(line, ARRAYSIZE(line), Text(LoadResString(IDS_BROADCAST_SENT)), "ss", date, clock);
    SetStatusText(line);
    // This comes after the send and only informs: the result stays true.
    if (!m_systemBroadcast && !m_partic.GetOfflineNames().empty())
        Inform(IDS_BROADCAST_SOME_OFFLINE);
    return true;
}
