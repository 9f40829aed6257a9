// The participant pane (see particwnd.h).
#include "particwnd.h"

#include "convpanes.h"
#include "convtext.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "tqcontract.h"
#include "util/bstrtext.h"

namespace {
const int kHeaderHeight = 22;

} // namespace

// Folds a user id to lower case, so ids differing only in case meet in m_presence and in the tests
// for the own user. Null gives the empty key.
std::wstring CParticWnd::Key(const wchar_t *userId)
{
    std::wstring key = userId ? userId : L"";
    if (!key.empty())
        CharLowerBuffW(&key[0], (DWORD)key.size());
    return key;
}

void CParticWnd::SetOptions(bool broadcast, bool chatRoom, ParticipantsHost *host, HWND conversation)
{
    m_broadcast = broadcast;
    m_chatRoom = chatRoom;
    m_host = host;
    m_conversation = conversation;
}

// The options must be set before this call, since the mode flags and the host reach the contacts
// control only here. The participants are kept as a plain pointer and read again at each refill,
// so they must outlive the pane's use of them.
bool CParticWnd::CreatePane(HWND parent, CParticipants *participants, const wchar_t *ownUserId, UINT headerId)
{
    m_participants = participants;
    m_own = ownUserId ? ownUserId : L"";
    m_owner = parent;
    m_ownerDrawn = TRUE;
    m_expanded = TRUE;
    m_fill = TRUE;
    m_headerHeight = kHeaderHeight;
    RECT empty = {0, 0, 0, 0};
    if (!Create(parent, empty, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
        return false;
    SetHeaderText(Text(LoadResString(headerId)));
    SetHeaderColors(kConvPaneHeaderColor, RGB(255, 255, 255));
    SetBackColor(RGB(255, 255, 255));
    // The contacts control is the section's list part, in place of the
    // plain content window.
    if (m_content.m_hWnd)
        m_content.DestroyWindow();
    // The control is put into its participants mode before its window is created and before the
    // first row goes in.
    m_contacts.SetParticipantFlagA(m_broadcast);
    m_contacts.SetParticipantFlagB(m_chatRoom);
    m_contacts.ShowConversationParticipants(m_host);
    if (!m_contacts.Create(m_hWnd, empty, false))
        return false;
    // From here the drop-down section holds the contacts control's window as its content.
    m_content = m_contacts.m_hWnd;
    ShowParticipants();
    return true;
}

// Only adds rows; Refresh empties the list first. It sets the invited mark where a participant has
// it but never takes one away, which is SetInvited's work.
void CParticWnd::ShowParticipants()
{
    if (!m_participants || !m_contacts.m_hWnd)
        return;
    const std::wstring own = Key(m_own.c_str());
    for (int i = 0; i < m_participants->GetCount(); i++) {
        CParticipant *p = m_participants->GetAt(i);
        // Entries without a contact have nothing to show as a row, and the own user is left out
        // whatever the case of the id.
        if (!p || !p->m_contact || Key(Text(p->m_userId)) == own)
            continue;
        m_contacts.AddContactObjectNoRefresh(p->m_contact);
        if (p->m_invited)
            m_contacts.SetContactInvited(p->m_contact, true);
    }
    m_contacts.ResortAndScroll();
}

void CParticWnd::Refresh()
{
    if (!m_contacts.m_hWnd)
        return;
    // In the participants mode the control's own clearing keeps the rows
    // (stale) for a reconnect; a refill starts from none.
    m_contacts.Tree().RemoveAllItems();
    ShowParticipants();
}

void CParticWnd::AddContact(ITQContact *contact)
{
    // The row lookup keeps a contact that is already shown from being added again, for example
    // when an invited person joins.
    if (contact && m_contacts.m_hWnd && !RowOf(Text(ProvContactGetDN(contact))))
        m_contacts.AddContactObject(contact);
}

void CParticWnd::AddContactNoRefresh(ITQContact *contact)
{
    // The add stands on the left of the or on purpose: the other way round, a flag already set
    // would skip the call and lose every row after the first.
    if (contact && m_contacts.m_hWnd && !RowOf(Text(ProvContactGetDN(contact))))
        m_unsorted = m_contacts.AddContactObjectNoRefresh(contact) || m_unsorted;
}

// Sorts once for all rows added since the last call, and does nothing when none was added.
void CParticWnd::ShowAddedRows()
{
    if (!m_unsorted)
        return;
    m_unsorted = false;
    if (m_contacts.m_hWnd)
        m_contacts.ResortAndScroll();
}

void CParticWnd::RemoveContact(ITQContact *contact)
{
    if (contact && m_contacts.m_hWnd)
        m_contacts.RemoveContactRow(contact);
}

void CParticWnd::SetInvited(ITQContact *contact, bool flag)
{
    if (contact && m_contacts.m_hWnd)
        m_contacts.SetContactInvited(contact, flag);
}

void CParticWnd::MarkIgnored(ITQContact *contact)
{
    if (contact && m_contacts.m_hWnd)
        m_contacts.SetContactIgnored(contact);
}

// The rights are asked from the conference each time and kept on the row only, where ShownRights
// reads them back. After a change the caller has to call this again.
void CParticWnd::ShowRights(ITQConference *conference, ITQContact *contact)
{
    if (conference && contact && m_contacts.m_hWnd)
        m_contacts.SetContactFlags(contact, ProvConferenceGetContactRights(conference, contact));
}

void CParticWnd::ShowAllRights(ITQConference *conference, const wchar_t *ownUserId)
{
    const std::wstring own = Key(ownUserId);
    // A null conference or participant list ends the loop before its first round.
    for (int i = 0; conference && m_participants && i < m_participants->GetCount(); i++) {
        CParticipant *p = m_participants->GetAt(i);
        if (p && p->m_contact && Key(Text(p->m_userId)) != own)
            ShowRights(conference, p->m_contact);
    }
}

// Changes only the remembered value; no row is updated from it.
void CParticWnd::SetPresence(const wchar_t *userId, long presence) { m_presence[Key(userId)] = presence; }

long CParticWnd::GetPresence(const wchar_t *userId) const
{
    auto found = m_presence.find(Key(userId));
    // Looks the key up without making an entry, so a user never heard of stays distinct from one
    // stored as offline.
    return found == m_presence.end() ? (long)TQPrsUnknown : found->second;
}

std::vector<_bstr_t> CParticWnd::GetOfflineNames()
{
    std::vector<_bstr_t> names;
    if (!m_contacts.m_hWnd)
        return names;
    // Only the list's first folder is searched. The presence comes from the rows themselves and
    // not from m_presence, so the names match what the user sees.
    const wchar_t *folder = m_contacts.GetFolderNameAt(0);
    const int count = m_contacts.CountContactsInFolder(folder);
    for (int i = 0; i < count; i++) {
        ContactTreeItem *row = m_contacts.FindContactInFolder(folder, i);
        if (!row)
            continue;
        const TQPresenceState presence = row->GetPresence();
        if (presence == TQPrsOffline || presence == TQPrsInvalid)
            names.push_back(BoundedPeerText(Text(row->GetName())));
    }
    return names;
}

std::vector<ITQContact *> CParticWnd::SelectedContacts()
{
    std::vector<ITQContact *> contacts;
    if (!m_contacts.m_hWnd)
        return contacts;
    // The first call restarts the control's selection walk and the rest continue it.
    // GetNextSelected uses the same walk, so the two should not be mixed. The pointers returned
    // carry no reference of their own.
    for (ITQContact *c = m_contacts.GetNextSelectedObject(true); c; c = m_contacts.GetNextSelectedObject(false))
        contacts.push_back(c);
    return contacts;
}

void CParticWnd::Repaint()
{
    if (!m_hWnd)
        return;
    // Marks the section for a later paint, while the tree below is painted before this returns.
    CDropDownCtl::Invalidate();
    if (m_contacts.Tree().m_hWnd) {
        m_contacts.Tree().Invalidate(FALSE);
        m_contacts.Tree().UpdateWindow();
    }
}

// Takes the id as given, without Key. A missing window, a null id and an empty id all give null,
// which the callers read as no row.
ContactTreeItem *CParticWnd::RowOf(const wchar_t *userId)
{
    return m_contacts.m_hWnd && userId && *userId ? m_contacts.Tree().FindRowByDN(userId) : nullptr;
}

long CParticWnd::ShownRights(const wchar_t *userId)
{
    ContactTreeItem *row = RowOf(userId);
    return row ? row->rights : -1;
}

bool CParticWnd::IsMarkedIgnored(const wchar_t *userId)
{
    ContactTreeItem *row = RowOf(userId);
    return row && row->IsIgnored();
}

bool CParticWnd::IsMarkedInvited(const wchar_t *userId)
{
    ContactTreeItem *row = RowOf(userId);
    return row && row->invited;
}

std::vector<std::wstring> CParticWnd::Rows()
{
    std::vector<std::wstring> rows;
    if (m_contacts.m_hWnd)
        for (ContactTreeItem *row : m_contacts.Tree().Rows())
            rows.push_back(Text(row->GetName()));
    return rows;
}

// The list's commands that belong to the conversation: adding the selected
// participant to the contact list, a conversation with the selection and
// the history go to the window's own commands of the same meaning.
LRESULT CParticWnd::OnForwardCommand(WORD, WORD id, HWND, BOOL &)
{
    UINT command = id;
    if (id == ID_ADD_TO_CONTACTS)
        command = ID_ADD_PARTICIPANT_TO_CONTACTS;
    else if (id == ID_SEND_MESSAGE)
        command = ID_CONVERSATION_WITH_SELECTED;
    // Sent rather than posted, so the conversation has handled the command, with the selection
    // still as it was, before this returns. The history command keeps its id; without a
    // conversation window the command is dropped.
    if (m_conversation)
        ::SendMessageW(m_conversation, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return 0;
}
