// The contact list control: the child window that every screen showing
// contacts embeds, holding one contact tree under an optional header band
// (a caption and the filter choice). The main window fills it from the
// signed-in user's contact list, passes presence changes to every open
// list through the registry, and empties it at sign-out; pickers fill it
// with chosen users.
#ifndef CONTACTSCTRL_H
#define CONTACTSCTRL_H

#include "contactstree.h"
#include "core/tqclres.h"

class CConversationWnd;

class CContactsCtrl : public CWindowImpl<CContactsCtrl> {
public:
    DECLARE_WND_CLASS_CURSOR(L"TQContacts", 0, -1, IDC_ARROW)
    enum { CONTROL_ID = 1223, TREE_ID = 100, BAND_HEIGHT = 28, TIMER_MENU_CLOSED = 552, BAND_TOOL_ID = 0x3B };
    // The context menu's e-mail command.
    enum { CMD_EMAIL = 1925 };

    CContactsCtrl();
    ~CContactsCtrl();

    BEGIN_MSG_MAP(CContactsCtrl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_MOVE, OnSize)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_SETFONT, OnSetFont)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnRButtonUp)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    COMMAND_ID_HANDLER(ID_FILTER_ALL, OnFilterCommand)
    COMMAND_ID_HANDLER(ID_FILTER_ONLINE, OnFilterCommand)
    COMMAND_ID_HANDLER(CMD_EMAIL, OnEmailCommand)
    COMMAND_ID_HANDLER(ID_SEND_FILE_TO_CONTACT, OnSendFileCommand)
    COMMAND_ID_HANDLER(ID_SEND_BROADCAST, OnBroadcastCommand)
    COMMAND_ID_HANDLER(ID_INVITE_TO_MEETING, OnMeetingCommand)
    COMMAND_ID_HANDLER(ID_ADD_CONTACT, OnAddContactCommand)
    COMMAND_ID_HANDLER(ID_PROPERTIES, OnPropertiesCommand)
    COMMAND_ID_HANDLER(ID_DELETE, OnDeleteCommand)
    COMMAND_ID_HANDLER(ID_RENAME, OnRenameCommand)
    COMMAND_ID_HANDLER(ID_IGNORE, OnIgnoreCommand)
    COMMAND_ID_HANDLER(ID_REMOVE_PARTICIPANT, OnRemoveParticipantCommand)
    COMMAND_ID_HANDLER(ID_ADD_TO_CONTACTS, OnAddToContactsCommand)
    COMMAND_RANGE_HANDLER(ID_PLUGIN_ACTION_FIRST, ID_PLUGIN_ACTION_LAST, OnPluginCommand)
    // The commands that open conversation and history windows go to the
    // owner (the main window's routes).
    MESSAGE_HANDLER(WM_COMMAND, OnForward)
    MESSAGE_HANDLER(CContactsTree::WM_ROW_DOUBLECLICKED, OnForward)
    MESSAGE_HANDLER(CContactsTree::WM_ROW_PROPERTIES, OnForward)
    END_MSG_MAP()

    // The main-list flag puts the tree in the user's-list mode; the band
    // flag puts a band with the caption above it.
    HWND Create(HWND parent, const RECT &rect, bool mainList, bool headerBand = false, const wchar_t *caption = nullptr);
    // In place of a dialog's placeholder control, bordered.
    HWND CreateOverItem(HWND dialog, int placeholderId, bool mainList, bool headerBand, const wchar_t *caption);
    CContactsTree &Tree() { return m_tree; }
    void FocusTree() { m_tree.SetFocus(); }

    // Modes and set-up.
    void SetPickerMode();
    // A participants list (mode 4) of the window.
    void ShowConversationParticipants(ParticipantsHost *host);
    void SetParticipantFlagA(bool flag) { m_tree.SetParticipantFlags(flag, m_tree.ParticipantFlagB()); }
    void SetParticipantFlagB(bool flag) { m_tree.SetParticipantFlags(m_tree.ParticipantFlagA(), flag); }
    void EnableContextMenu(bool flag) { m_tree.EnableContextMenu(flag); }
    // Shrinks the control so that the tree shows whole rows.
    void SnapHeightToRows();

    // The signed-in user's folders and contacts.
    void LoadContactList() { m_tree.Reload(); }
    // Removes every row and item (sign-out).
    void Clear() { m_tree.ReloadOrRebuild(); }
    void OnPresenceChanged(ITQContact *contact) { m_tree.OnPresenceChanged(contact); }
    void SaveCollapsedFolders() { m_tree.SaveCollapsedFolders(); }
    // The contact-list font setting changed: the band is drawn again, and
    // every open tree rebuilds its fonts from the settings and re-applies
    // its settings (collapsed folders stored, reloaded, caret row kept).
    void ApplyFontToAllContactTrees();

    // View settings; the main list keeps them in the settings store.
    void SetFilter(int mode);
    void SetSort(int mode);
    void ApplyViewSettings();
    int GetFilterMode() const { return m_tree.GetFilterMode(); }
    int GetSortMode() const { return m_tree.GetSortMode(); }

    // Selection queries.
    bool IsEmpty() const { return m_tree.IsEmpty(); }
    int GetSelectedCount() const;
    ITQContact *GetSelectedContact() const;
    ITQContact *GetSelectedObjectAt(int n) { return m_tree.GetSelectedObjectAt(n); }
    ITQFolder *GetSelectedFolderAt(int n) { return m_tree.GetSelectedFolderAt(n); }
    ITQContact *GetNextSelectedObject(bool restart) { return m_tree.GetNextSelectedObject(restart); }
    bool IsFolderSelected() { return m_tree.IsFolderSelected(); }
    bool HasSelectedFolderWithContacts();
    // Appends copies of the selected contacts; a selected folder gives its
    // contacts that pass the filter.
    void GetSelection(ContactItemList &list);
    int CountFolders() { return m_tree.CountFolders(); }
    const wchar_t *GetFolderNameAt(int n) { return m_tree.GetFolderNameAt(n); }
    int CountContactsInFolder(const wchar_t *folderName);
    ContactTreeItem *FindContactInFolder(const wchar_t *folderName, int n)
    {
        return m_tree.FindContactInFolder(folderName, n);
    }
    bool IsFolderExpanded(const wchar_t *name) { return m_tree.IsFolderExpanded(name); }
    bool ExpandFolder(const wchar_t *name) { return m_tree.ExpandFolder(name); }
    bool CollapseFolder(const wchar_t *name) { return m_tree.CollapseFolder(name); }
    void SelectAll() { m_tree.SelectAll(); }
    void ClearSelection() { m_tree.ClearSelection(); }
    bool SelectContact(const wchar_t *folderName, const wchar_t *dn) { return m_tree.SelectContact(folderName, dn); }
    bool SelectAndShowContact(const wchar_t *folderName, const wchar_t *dn)
    {
        return m_tree.SelectAndShowContact(folderName, dn);
    }
    void ToggleSelectedFolder() { m_tree.ToggleFolder(); }

    // Edits of the user's contact list; each needs a signed-in user and
    // answers whether it was done.
    bool AddContactToFolder(ITQContact *contact, const wchar_t *folderName);
    bool AddContactById(const wchar_t *userId, const wchar_t *folderName);
    bool AddContactsToFolder(ITQContact **contacts, int count, const wchar_t *folderName);
    // The add-contact wizard, within the list's limit and rights.
    bool AddContactDialog();
    // The selected contacts into a folder of the main list.
    void AddSelectionToFolder(const wchar_t *folderName);
    bool CreateFolder(const wchar_t *name, bool startRename);
    // Asks first when a selected folder holds contacts.
    bool DeleteSelected();
    void RemoveSelected() { m_tree.RemoveSelected(); }
    void RenameSelected();
    void EndRename() { m_tree.EndRename(); }
    bool UpdateContactName(const wchar_t *dn, const wchar_t *folderName, const wchar_t *displayName);
    void MoveSelectedUp() { m_tree.MoveSelectedUp(); }
    void MoveSelectedDown() { m_tree.MoveSelectedDown(); }
    // The properties dialog of the selected contact; its name row follows
    // an OK.
    bool ShowProperties();
    void ShowContextMenu() { m_tree.ShowContextMenu(-1, -1); }

    // Picker rows.
    bool AddContactObject(ITQContact *contact);
    bool AddContactObjectNoRefresh(ITQContact *contact) { return m_tree.AddContactItem(contact); }
    void ResortAndScroll() { m_tree.SendMessage(CContactsTree::WM_RESORT); }

    // Participants lists: the row with the contact's DN.
    void SetContactIgnored(ITQContact *contact);
    void SetContactFlags(ITQContact *contact, long rights);
    void SetContactInvited(ITQContact *contact, bool flag);
    bool RemoveContactRow(ITQContact *contact);

    // Actions on the selection that need no other window.
    bool EmailSelection();
    // A conversation with the contacts (see OpenConversationWithContacts
    // below); `option` asks for a new conversation rather than an open one.
    bool OpenConversationWithContacts(ContactItemList &list, CConversationWnd *window, int option);
    bool OpenConversationWithSelection(int option);
    // The history window of each contact, in order.
    void ShowHistoryForContacts(ContactItemList &list);
    void ShowHistoryForSelection();
    // Actions that open other windows. A file goes to exactly one contact,
    // through its conversation window (`option`: a new window rather than
    // an open one), where the user picks it.
    bool SendFileToContacts(ContactItemList &list, int option);
    bool SendFileToSelection(int option);
    // A broadcast to the selection: the window open for exactly these
    // recipients, else a new one. False for an empty selection.
    bool StartBroadcastToSelection(int option);
    // A web meeting: offline contacts asked about and dropped, the meeting
    // opened in the browser and the others invited to it.
    bool InviteContactsToMeeting(ContactItemList &list);
    bool InviteSelectionToMeeting();


private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnSetFont(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFilterCommand(WORD, WORD, HWND, BOOL &);
    LRESULT OnEmailCommand(WORD, WORD, HWND, BOOL &)
    {
        EmailSelection();
        return 0;
    }
    LRESULT OnSendFileCommand(WORD, WORD, HWND, BOOL &)
    {
        SendFileToSelection(0);
        return 0;
    }
    LRESULT OnBroadcastCommand(WORD, WORD, HWND, BOOL &)
    {
        StartBroadcastToSelection(0);
        return 0;
    }
    LRESULT OnMeetingCommand(WORD, WORD, HWND, BOOL &)
    {
        InviteSelectionToMeeting();
        return 0;
    }
    LRESULT OnForward(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnAddContactCommand(WORD, WORD, HWND, BOOL &)
    {
        AddContactDialog();
        return 0;
    }
    LRESULT OnPropertiesCommand(WORD, WORD, HWND, BOOL &)
    {
        ShowProperties();
        return 0;
    }
    LRESULT OnDeleteCommand(WORD, WORD, HWND, BOOL &)
    {
        DeleteSelected();
        return 0;
    }
    LRESULT OnRenameCommand(WORD, WORD, HWND, BOOL &)
    {
        RenameSelected();
        return 0;
    }
    LRESULT OnIgnoreCommand(WORD, WORD, HWND, BOOL &)
    {
        m_tree.ToggleIgnore();
        return 0;
    }
    LRESULT OnRemoveParticipantCommand(WORD, WORD, HWND, BOOL &)
    {
        m_tree.RemoveFromConversation();
        return 0;
    }
    LRESULT OnPluginCommand(WORD, WORD id, HWND, BOOL &);
    LRESULT OnAddToContactsCommand(WORD, WORD, HWND, BOOL &);

    // The band (contactsband.cpp).
    int BandHeight() const { return m_band ? BAND_HEIGHT : 0; }
    void MakeBandFonts();
    void CreateBandTip();
    void RelayToBandTip(UINT msg, WPARAM wParam, LPARAM lParam);
    void DrawBand(HDC dc, const RECT &band);
    void InvalidateBand();
    void ShowViewMenu(bool rightButton);

    CContactsTree m_tree;
    bool m_band;
    bool m_bordered;
    bool m_menuJustClosed;
    bool m_menuOpen;
    _bstr_t m_caption;
    HFONT m_fontMedium, m_fontBold;
    UINT_PTR m_menuTimer;
    HWND m_bandTip;
    HWND m_owner;
    RECT m_bandRect;
    HBITMAP m_bandBitmap;
    bool m_mainList;
};

// The contact list control of the main window (the one showing the user's
// list in mode 1); null while there is none.
CContactsCtrl *MainContactsCtrl();

// Every contact tree whose control exists, for the changes that concern
// all lists at once.
namespace ContactTreeRegistry {
void Add(CContactsTree *tree);
void Remove(CContactsTree *tree);
int Count();
bool Contains(const CContactsTree *tree);
} // namespace ContactTreeRegistry

// A contact's presence changed: every open list follows.
void UpdatePresenceInAllTrees(ITQContact *contact);
// Sign-in finished: every list of the contact list reloads, the others take
// the user.
void ReloadAllContactTrees();
// Sign-out or a lost connection: lists of the contact list drop their
// items, participants and picker lists mark theirs stale.
void RefreshAllContactTrees();
// The connection was lost: every list of the contact list keeps which of
// its folders are open for the same user's next load (they cannot be stored
// without the connection).
void KeepFolderStatesInAllTrees();
void ClearAllContactTrees();
// Before a conversation, invitation or meeting with several contacts: true
// when none is offline, or the user agrees to go on without the offline
// ones (asked with their names while there are fewer than eight); false
// when all are offline. RemoveOfflineContacts then drops them.
bool ConfirmOfflineContacts(ContactItemList &list, bool forMeeting);
void RemoveOfflineContacts(ContactItemList &list);
// Both of them: false when the user refused or nobody is left.
bool DropOfflineContacts(ContactItemList &list, bool forMeeting);
// One conversation with the contacts: the first opens (or finds) the
// window, the others are invited into it; with `window` all are invited
// there. With several contacts or a window the offline ones are asked about
// and dropped first; a conference too small for them is refused (467) and
// a full one ends the walk. False when nothing or not all could be done.
// `option` is the keep-new flag of the conversation opened.
bool OpenConversationWithContacts(ContactItemList &list, CConversationWnd *window, bool sendFileAfterOpen,
                                  int option = 0);
// A web meeting: offline contacts asked about and dropped, the meeting
// opened in the browser (a web address only) and the others invited to it;
// 593 when the meeting cannot be set up or opened.
bool InviteToMeeting(ContactItemList &list, HWND owner);
// Opens a "mailto:" address of the contacts' e-mail addresses joined by
// ","; false for an empty list.
bool EmailContacts(ContactItemList &list);

// Settings changed: each list stores its collapsed folders (flag 1),
// reloads and repaints at once.
void UpdateAllContactTrees(int flag);

#endif
