// CParticWnd: the participant pane at the side of a conversation window: a
// drop-down section whose list part is the contact list control in its
// participants mode. It shows the conversation's participants other than
// the signed-in user with their presence (in a chat room also their rights
// and the ignored mark), lets the user select them, open their properties
// (double click, Enter) and use the list's context menu (ignore, remove
// from the conversation, add to contacts), which calls back into the
// conversation window through its ParticipantsHost. It holds no participant
// data of its own beyond the presence last heard for each user id, which
// the window's presence lines compare against.
#ifndef PARTICWND_H
#define PARTICWND_H

#include <windows.h>
#include <comdef.h>

#include <map>
#include <string>
#include <vector>

#include "contacts/contactlinks.h"
#include "contacts/contactsctrl.h"
#include "controls/dropdownctl.h"
#include "conversation/participants.h"
#include "tqatlwin.h"

class CParticWnd : public CDropDownCtl {
public:
    DECLARE_WND_CLASS(L"TQParticipants")
    tqatl::CWndClassInfo &PaneClassInfo() override { return GetWndClassInfo(); }
    // Posted by the contacts control when a row is double-clicked.
    enum { WM_ROW_PROPERTIES = CContactsTree::WM_ROW_PROPERTIES, WM_REFILL = WM_USER + 9 };

    // Before CreatePane: the list's participants-mode flags (A: a broadcast,
    // rows may be removed; B: a chat room, rights, ignore and removal) and
    // the window the list's commands call back.
    void SetOptions(bool broadcast, bool chatRoom, ParticipantsHost *host, HWND conversation);
    bool CreatePane(HWND parent, CParticipants *participants, const wchar_t *ownUserId, UINT headerId);

    // Every participant but the own user into the list (also those who left
    // or are invited: the list shows their state), sorted once.
    void ShowParticipants();
    // Empties the list and shows the participants again (message 1033).
    void Refresh();
    void AddContact(ITQContact *contact);
    // The same, left unsorted until ShowAddedRows: a slice of joins adds
    // many rows and sorts once.
    void AddContactNoRefresh(ITQContact *contact);
    void ShowAddedRows();
    void RemoveContact(ITQContact *contact);
    void SetInvited(ITQContact *contact, bool flag);
    void MarkIgnored(ITQContact *contact);
    // The contact's rights in the conference on its row.
    void ShowRights(ITQConference *conference, ITQContact *contact);
    // The rights of every participant but the given user.
    void ShowAllRights(ITQConference *conference, const wchar_t *ownUserId);

    // The presence of a participant (by user id) as last heard.
    void SetPresence(const wchar_t *userId, long presence);
    long GetPresence(const wchar_t *userId) const;
    // The names of the rows that show as offline (or with no presence).
    std::vector<_bstr_t> GetOfflineNames();

    // The selection in the list.
    ITQContact *GetSelectedContact() const { return m_contacts.GetSelectedContact(); }
    ITQContact *GetNextSelected(bool restart) { return m_contacts.GetNextSelectedObject(restart); }
    int GetSelectedCount() const { return m_contacts.GetSelectedCount(); }
    // The selected participants' contacts, in display order.
    std::vector<ITQContact *> SelectedContacts();
    bool ShowProperties() { return m_contacts.ShowProperties(); }
    void FocusList() { m_contacts.FocusTree(); }
    void Repaint();
    CContactsCtrl &Contacts() { return m_contacts; }
    bool IsCollapsed() const { return m_hWnd && !m_expanded; }
    // The header's height plus, while expanded, at least a few rows.
    int GetHeaderHeight() const { return m_headerHeight; }

    // What a row shows, for the window and its tests: the rights (-1 when
    // the user has no row), the ignored and invited marks, the names.
    long ShownRights(const wchar_t *userId);
    bool IsMarkedIgnored(const wchar_t *userId);
    bool IsMarkedInvited(const wchar_t *userId);
    std::vector<std::wstring> Rows();

    BEGIN_MSG_MAP(CParticWnd)
    MESSAGE_HANDLER(WM_ROW_PROPERTIES, OnRowProperties)
    MESSAGE_HANDLER(WM_REFILL, OnRefill)
    COMMAND_ID_HANDLER(ID_ADD_TO_CONTACTS, OnForwardCommand)
    COMMAND_ID_HANDLER(ID_SEND_MESSAGE, OnForwardCommand)
    COMMAND_ID_HANDLER(ID_SHOW_HISTORY, OnForwardCommand)
    CHAIN_MSG_MAP(CDropDownCtl)
    END_MSG_MAP()

private:
    LRESULT OnRowProperties(UINT, WPARAM, LPARAM, BOOL &)
    {
        ShowProperties();
        return 0;
    }
    LRESULT OnRefill(UINT, WPARAM, LPARAM, BOOL &)
    {
        Refresh();
        return 0;
    }
    LRESULT OnForwardCommand(WORD, WORD, HWND, BOOL &);
    ContactTreeItem *RowOf(const wchar_t *userId);
    static std::wstring Key(const wchar_t *userId);

    CContactsCtrl m_contacts;
    CParticipants *m_participants = nullptr;
    ParticipantsHost *m_host = nullptr;
    HWND m_conversation = nullptr;
    std::wstring m_own;
    bool m_broadcast = false, m_chatRoom = false;
    bool m_unsorted = false;
    std::map<std::wstring, long> m_presence;
};

#endif
