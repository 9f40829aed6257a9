// Dialogs over the contact list:
//   CBadContactsDlg     after sign-in, the contacts the server does not
//                       know; OK removes them from their folders
//   COrganizeDlg        a copy of the contact list with buttons that add,
//                       make folders, rename, remove, move and reorder
//   CSortArrange        a manual order does not show while the list is
//                       sorted; its do-not-show-again choice lasts until
//                       the user logs off Windows
//   CSelectParticipants which of a conversation's participants go into a
//                       new conversation
#ifndef CONTACTDLGS_H
#define CONTACTDLGS_H

#include <windows.h>
#include <comdef.h>

#include <vector>

#include "contacts/contactsctrl.h"
#include "dialogs/askagaindlg.h"
#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "tqcontract.h"

class CBadContactsDlg : public CDialogImpl<CBadContactsDlg> {
public:
    enum { IDD = IDD_BAD_CONTACTS };

    BEGIN_MSG_MAP(CBadContactsDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // The rows to list (not owned; they outlive the dialog's run).
    std::vector<ContactTreeItem *> &Rows() { return m_rows; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    std::vector<ContactTreeItem *> m_rows;
    DialogFont m_font;
};

// After sign-in: the contacts of the list (root folder first, then every
// folder) whose presence is invalid, shown in the dialog over the active
// window when there are any. True when it ended with OK (the contact lists
// must then be updated).
bool ShowBadContactsDialog(CContactsCtrl &contacts);

// What the organise dialog asks of the contact list's editing (adding,
// folders, properties, renaming, removing, moving and reordering), which
// the contact list provides; an empty entry does nothing. The answers say
// whether something changed.
struct OrganizeActions {
    bool (*addContact)(CContactsCtrl &list);
    bool (*createFolder)(CContactsCtrl &list, const wchar_t *name);
    bool (*showProperties)(CContactsCtrl &list);
    void (*renameSelected)(CContactsCtrl &list);
    bool (*deleteSelected)(CContactsCtrl &list);
    bool (*moveDialog)(CContactsCtrl &list);
    bool (*moveSelected)(CContactsCtrl &list, int direction); // -1 up, 1 down
};
extern OrganizeActions g_organizeActions;

class COrganizeDlg : public CDialogImpl<COrganizeDlg> {
public:
    enum { IDD = IDD_ORGANIZE };

    BEGIN_MSG_MAP(COrganizeDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_HANDLER(CContactsTree::WM_ROW_DOUBLECLICKED, OnRowActivated)
    COMMAND_ID_HANDLER(IDC_ORGANIZE_ADD, OnAdd)
    COMMAND_ID_HANDLER(IDC_ORGANIZE_NEW_FOLDER, OnNewFolder)
    COMMAND_ID_HANDLER(IDC_ORGANIZE_PROPERTIES, OnProperties)
    COMMAND_ID_HANDLER(IDC_ORGANIZE_RENAME, OnRename)
    COMMAND_ID_HANDLER(IDC_DELETE, OnRemove)
    COMMAND_ID_HANDLER(IDC_ORGANIZE_MOVE, OnMove)
    COMMAND_ID_HANDLER(IDC_MOVE_UP, OnMoveRow)
    COMMAND_ID_HANDLER(IDC_MOVE_DOWN, OnMoveRow)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

    // Runs the dialog over the active window; afterwards, when rows were
    // reordered while the opener's list is sorted, the sort notice (unless
    // the user asked not to see it). Whether anything changed.
    bool Run(bool openerSorted);
    CContactsCtrl &List() { return m_list; }
    // The buttons as the selection allows them (after every action and on
    // the list's selection notifications).
    void UpdateButtons();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRowActivated(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnAdd(WORD, WORD, HWND, BOOL &);
    LRESULT OnNewFolder(WORD, WORD, HWND, BOOL &);
    LRESULT OnProperties(WORD, WORD, HWND, BOOL &);
    LRESULT OnRename(WORD, WORD, HWND, BOOL &);
    LRESULT OnRemove(WORD, WORD, HWND, BOOL &);
    LRESULT OnMove(WORD, WORD, HWND, BOOL &);
    LRESULT OnMoveRow(WORD, WORD id, HWND, BOOL &);
    LRESULT OnClose(WORD, WORD, HWND, BOOL &);

    CContactsCtrl m_list;
    bool m_changed = false;
    bool m_reordered = false;
    DialogFont m_font;
};

class CSortArrange : public CAskAgainDialog<CSortArrange> {
public:
    enum { IDD = IDD_SORT_ARRANGE };
    // Cancel ends with 0.
    enum { kCancelResult = 0 };

    BEGIN_MSG_MAP(CSortArrange)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // Shows string `textId` over the active window: IDOK or 0.
    INT_PTR DoModal(UINT textId);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    // With the box ticked, the notice stays away until the next logon.
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);

    UINT m_textId = 0;
};

// A participant of a conversation as the picker sees it.
struct ParticipantChoice {
    _bstr_t dn;
    CComPtr<ITQContact> contact;
    bool left = false; // gone from the conversation
};

class CSelectParticipants : public CDialogImpl<CSelectParticipants> {
public:
    enum { IDD = IDD_SELECT_PARTICIPANTS };

    // The signed-in user's DN (never offered) and the conversation's
    // participants (those who left are not offered either).
    CSelectParticipants(const wchar_t *ownDn, const std::vector<ParticipantChoice> &candidates)
        : m_ownDn(ownDn ? ownDn : L""), m_candidates(candidates)
    {
    }

    BEGIN_MSG_MAP(CSelectParticipants)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // After IDOK: the chosen participants in the order chosen.
    const std::vector<ParticipantChoice> &GetResult() const { return m_result; }
    CContactsCtrl &List() { return m_list; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    _bstr_t m_ownDn;
    std::vector<ParticipantChoice> m_candidates;
    std::vector<ParticipantChoice> m_result;
    CContactsCtrl m_list;
    DialogFont m_font;
};

#endif
