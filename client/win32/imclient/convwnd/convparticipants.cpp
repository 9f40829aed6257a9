// The participant pane's side of the conversation window: what the pane's
// list calls back (ignore, remove, add, invite) and the selection that the
// participant commands act on.
#include "convwnd.h"

#include "convtext.h"
#include "core/proverrorhook.h"
#include "provcalls.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {
} // namespace

bool CConvParticipantsHost::IsBroadcast() { return m_window.IsBroadcastKind(); }

ITQConference *CConvParticipantsHost::Conference() { return m_window.GetConference(); }

void CConvParticipantsHost::IgnoreParticipant(ITQContact *contact, bool ignore)
{
    m_window.IgnoreParticipant(contact, ignore);
}

void CConvParticipantsHost::RemoveFromConference(ITQContact *contact) { m_window.RemoveFromConference(contact); }

void CConvParticipantsHost::RemoveParticipant(ITQContact *contact) { m_window.RemoveParticipant(contact); }

// A contact dropped on a broadcast's list becomes a recipient at once.
void CConvParticipantsHost::AddParticipant(ITQContact *contact)
{
    if (!contact || !m_window.GetConference())
        return;
    m_window.AddParticipant(contact);
    m_window.m_partic.AddContact(contact);
    ProvConferenceAddContact(m_window.GetConference(), contact);
}

void CConvParticipantsHost::Invite(ITQContact *contact, const wchar_t *text) { m_window.Invite(contact, text); }

void CConvParticipantsHost::UpdateTitle() { m_window.UpdateTitle(); }

bool CConversationWnd::IgnoreParticipant(ITQContact *contact, bool ignore)
{
    return contact && m_conference && SUCCEEDED(ProvConferenceIgnore(m_conference, contact, ignore ? 1 : 0));
}

bool CConversationWnd::RemoveFromConference(ITQContact *contact)
{
    return contact && m_conference && SUCCEEDED(ProvConferenceRemoveParticipant(m_conference, contact, _bstr_t(L"")));
}

void CConversationWnd::RemoveParticipant(ITQContact *contact)
{
    TakeQueuedJoins();
    if (!contact)
        return;
    // The contact may be the row's own reference, which the pane drops.
    CComPtr<ITQContact> held = contact;
    const _bstr_t dn = ProvContactGetDN(held);
    const int index = m_participants.IndexOfContact(held);
    const _bstr_t name = index >= 0 ? m_participants.GetAt(index)->m_displayName : _bstr_t();
    m_partic.RemoveContact(held);
    m_participants.MarkGoneByUserId(Text(dn));
    if (m_conference)
        ProvConferenceRemoveContact(m_conference, held);
    if (m_info.m_hWnd && name.length()) {
        m_info.RemoveFromStateLists(Text(name));
        m_info.Refresh();
        Layout();
        m_info.Invalidate();
    }
    UpdateTitle();
}

void CConversationWnd::UpdateContact(ITQContact *contact, const wchar_t *displayName)
{
    TakeQueuedJoins();
    CParticipant *p = m_participants.GetAt(m_participants.IndexOfContact(contact));
    if (!p || !displayName)
        return;
    const _bstr_t name = BoundedPeerText(displayName);
    if (m_info.m_hWnd) {
        m_info.RenameName(Text(p->m_displayName), Text(name));
        m_info.Invalidate();
    }
    m_partic.RemoveContact(contact);
    if (!p->m_gone && !IsOwn(Text(p->m_userId)))
        m_partic.AddContact(contact);
    m_participants.UpdateContact(Text(p->m_userId), Text(name));
    m_header.Refresh(true);
    UpdateTitle();
}

void CConversationWnd::LoadParticipants()
{
    if (!m_conference)
        return;
    const long count = ProvConferenceGetInviteeList(m_conference);
    for (long i = 0; i < count; i++) {
        CComPtr<ITQContact> contact;
        long invited = 0;
        if (FAILED(ProvConferenceGetInvitee(m_conference, i, &contact, &invited)) || !contact)
            continue;
        AddParticipant(contact);
        CParticipant *p = m_participants.GetAt(m_participants.IndexOfContact(contact));
        if (!p || IsOwn(Text(p->m_userId)))
            continue;
        m_partic.AddContact(contact);
        if (invited) {
            p->m_invited = true;
            m_partic.SetInvited(contact, true);
        }
    }
    ProvConferenceReleaseInviteeList(m_conference);
}

// The controller's dropped contact: invited without a text; the reference
// that came with the message is released here.
LRESULT CConversationWnd::OnInviteContact(UINT, WPARAM wp, LPARAM, BOOL &)
{
    ITQContact *contact = static_cast<ITQContact *>(TakePostedPayload(PostedInvitee, wp));
    if (contact) {
        Invite(contact, nullptr);
        contact->Release();
    }
    return 0;
}

// The engine ends a conference for both sides alone only while it lists no
// invitee, which a conversation of two may still do (an invitee taken out
// of the window before answering): such a conference is left as a whole,
// with nothing to ask the user, and the window gets a new conference with
// its partner, as after a reconnect.
bool CConversationWnd::LeaveConference()
{
    if (!m_conference)
        return false;
    {
        QuietProviderErrors quiet;
        if (SUCCEEDED(ProvConferenceLeaveTwoWay(m_conference, _bstr_t(L""))))
            return true;
    }
    LeaveAndWait(0);
    Reconnect();
    return m_conference != nullptr;
}

std::vector<CParticipant *> CConversationWnd::SelectedParticipants()
{
    std::vector<CParticipant *> selected;
    for (ITQContact *contact : m_partic.SelectedContacts()) {
        CParticipant *p = m_participants.GetAt(m_participants.IndexOfContact(contact));
        if (p && !IsOwn(Text(p->m_userId)))
            selected.push_back(p);
    }
    return selected;
}
