/*
 * Keeps a conversation's participants and answers who is there, who has left and who is to be
 * addressed. Lookups by contact go through IndexOfContact, whose -1 for a miss becomes null in
 * GetAt, so callers test one pointer. Leaving only sets a flag: entries stay in place until
 * DeleteAll, which keeps indexes and sender numbers stable.
 */
#include "participants.h"

#include <wchar.h>

#include <new>

#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

ParticipantPicker g_picker = nullptr;

bool SameUser(const _bstr_t &a, const wchar_t *b) { return _wcsicmp(Text(a), b ? b : L"") == 0; }

bool SameUserExactly(const _bstr_t &a, const wchar_t *b) { return wcscmp(Text(a), b ? b : L"") == 0; }

} // namespace

void SetParticipantPicker(ParticipantPicker picker) { g_picker = picker; }

void CParticipants::DeleteAll()
{
    for (CParticipant *p : m_list)
        delete p;
    m_list.clear();
}

bool CParticipants::Append(CParticipant *participant)
{
    // On failure the list is unchanged and the participant still belongs to the caller.
    try {
        m_list.push_back(participant);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Attach adopts the contact's reference without adding one, so deleting the participant after a
// failed Append releases the contact too. The sender number is drawn only after Append succeeds,
// so a failed add uses none up.
CParticipant *CParticipants::AddFromChat(ITQContact *contact, const wchar_t *ownUserId)
{
    CParticipant *participant = new CParticipant;
    participant->m_contact.Attach(contact);
    participant->m_userId = ProvContactGetDN(contact);
    participant->m_displayName = ProvContactGetDisplayName(contact);
    if (!participant->m_displayName.length())
        participant->m_displayName = ProvContactGetDisplayUserID(contact);
    if (!Append(participant)) {
        delete participant;
        return nullptr;
    }
    AssignSenderNumber(participant, ownUserId);
    return participant;
}

void CParticipants::AssignSenderNumber(CParticipant *participant, const wchar_t *ownUserId)
{
    if (!participant)
        return;
    // The own user gets 0 and leaves the counter alone; with m_lastSenderNumber at 2, anyone else
    // gets 3.
    participant->m_senderNumber = SameUserExactly(participant->m_userId, ownUserId) ? 0 : ++m_lastSenderNumber;
}

int CParticipants::GetActiveCount()
{
    int active = 0;
    for (int i = 0; i < GetCount(); i++)
        if (!GetAt(i)->m_gone)
            active++;
    return active;
}

int *CParticipants::GetRecipients(const wchar_t *userId)
{
    // The extra element holds the terminator. With four participants, the given user at 1 and a
    // gone one at 2, the result is 0, 3, -1.
    int *recipients = new int[(size_t)GetCount() + 1];
    int n = 0;
    for (int i = 0; i < GetCount(); i++) {
        CParticipant *p = GetAt(i);
        if (!SameUserExactly(p->m_userId, userId) && !p->m_gone && !p->m_invited)
            recipients[n++] = i;
    }
    recipients[n] = -1;
    return recipients;
}

_bstr_t CParticipants::GetNameAt(int index)
{
    CParticipant *p = GetAt(index);
    return p ? p->m_displayName : _bstr_t(L"");
}

int CParticipants::IndexOfContact(ITQContact *contact)
{
    if (!contact)
        return -1;
    _bstr_t dn = ProvContactGetDN(contact);
    for (int i = 0; i < GetCount(); i++)
        if (SameUser(GetAt(i)->m_userId, Text(dn)))
            return i;
    return -1;
}

bool CParticipants::FindByUserId(const wchar_t *userId)
{
    // A gone entry does not end the search, and an invited participant counts as found.
    for (int i = 0; i < GetCount(); i++)
        if (!GetAt(i)->m_gone && SameUser(GetAt(i)->m_userId, userId))
            return true;
    return false;
}

bool CParticipants::Contains(ITQContact *contact)
{
    CParticipant *p = GetAt(IndexOfContact(contact));
    return p && !p->m_gone && !p->m_invited;
}

bool CParticipants::MarkGoneByUserId(const wchar_t *userId)
{
    for (int i = 0; i < GetCount(); i++) {
        if (SameUser(GetAt(i)->m_userId, userId)) {
            // The invited flag stays as it was, unlike in MarkGone, and an entry that is already
            // gone still gives true.
            GetAt(i)->m_gone = true;
            return true;
        }
    }
    return false;
}

void CParticipants::MarkGone(int index, bool gone)
{
    if (CParticipant *p = GetAt(index)) {
        p->m_invited = false;
        p->m_gone = gone;
    }
}

void CParticipants::ReactivateContact(ITQContact *contact)
{
    CParticipant *p = GetAt(IndexOfContact(contact));
    if (p && !p->m_invited)
        p->m_gone = false;
}

void CParticipants::UpdateContact(const wchar_t *userId, const wchar_t *displayName)
{
    for (int i = 0; i < GetCount(); i++) {
        if (SameUser(GetAt(i)->m_userId, userId)) {
            GetAt(i)->m_displayName = displayName ? displayName : L"";
            return;
        }
    }
}

CParticipants *CParticipants::SelectForConversation(const wchar_t *ownUserId)
{
    // The count includes the own user and invited participants, so the own user with two others
    // already leads to the picker.
    if (GetActiveCount() >= 3)
        return g_picker ? g_picker(*this, ownUserId) : nullptr;
    CParticipants *chosen = new CParticipants;
    for (int i = 0; i < GetCount(); i++) {
        CParticipant *p = GetAt(i);
        if (!p->m_gone && !SameUser(p->m_userId, ownUserId))
            chosen->Append(p);
    }
    return chosen;
}
