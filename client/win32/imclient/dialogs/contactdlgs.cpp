// The contact-list dialogs (see contactdlgs.h).
#include "contactdlgs.h"

#include <commctrl.h>

#include "core/provholder.h"
#include "dialogs/dialogtools.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/waitcursor.h"

// Starts with null entries, as a global without an initializer does, so the handlers below test an
// entry before they call it.
OrganizeActions g_organizeActions;

namespace {

void AddColumn(HWND list, int index, UINT heading, int width)
{
    _bstr_t text = LoadResString(heading);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    // An empty _bstr_t can hold a null pointer, so an empty heading is passed as L"" instead.
    column.pszText = const_cast<wchar_t *>(text.length() ? (const wchar_t *)text : L"");
    ListView_InsertColumn(list, index, &column);
}

} // namespace

// ---- invalid contacts -------------------------------------------------------------------

LRESULT CBadContactsDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    CenterWindow(GetParent());
    HWND list = GetDlgItem(IDC_BAD_CONTACT_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    RECT client;
    ::GetClientRect(list, &client);
    // The two columns share the client width equally: 300 pixels give 150 each.
    AddColumn(list, 0, IDS_COLUMN_CONTACT, client.right / 2);
    AddColumn(list, 1, IDS_COLUMN_FOLDER, client.right / 2);
    // Without a sign-in the dialog still opens, with its columns but no rows.
    if (!SignedIn())
        return TRUE;
    int index = 0;
    for (ContactTreeItem *row : m_rows) {
        _bstr_t name = row->GetName(), folderName;
        ITQFolder *folder = row->GetFolder();
        // A contact directly in the root folder keeps an empty folder column.
        if (folder && !ProvFolderGetIsRoot(folder))
            folderName = ProvFolderGetName(folder);
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = index;
        item.pszText = const_cast<wchar_t *>(ItemText(name));
        // The row pointer travels in the item, and OnOK reads it back from there, so the rows must
        // stay alive until the dialog has ended.
        item.lParam = (LPARAM)row;
        // The control returns the position it really used. The folder text goes to that position,
        // and the next row is asked for one below it.
        index = ListView_InsertItem(list, &item);
        ListView_SetItemText(list, index, 1, const_cast<wchar_t *>(ItemText(folderName)));
        index++;
    }
    return TRUE;
}

LRESULT CBadContactsDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    // When the user is no longer signed in, OK does nothing and the dialog stays open; Cancel
    // still closes it.
    if (!SignedIn())
        return 0;
    {
        // The inner block ends the wait cursor's lifetime before EndDialog is called.
        WaitCursor wait;
        HWND list = GetDlgItem(IDC_BAD_CONTACT_LIST);
        const int count = ListView_GetItemCount(list);
        for (int i = 0; i < count; i++) {
            LVITEMW item = {};
            item.mask = LVIF_PARAM;
            item.iItem = i;
            if (!ListView_GetItem(list, &item))
                continue;
            ContactTreeItem *row = reinterpret_cast<ContactTreeItem *>(item.lParam);
            // A refused removal is shown by the error hook; the others go on.
            if (row && row->GetFolder() && row->GetObject())
                ProvFolderRemoveContact(row->GetFolder(), row->GetObject());
        }
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CBadContactsDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}

bool ShowBadContactsDialog(CContactsCtrl &contacts)
{
    CBadContactsDlg dialog;
    const int folders = contacts.CountFolders();
    // Index -1 stands for the root folder, which is addressed by an empty name; with two folders
    // the loop runs over -1, 0 and 1. A folder without a name is skipped.
    for (int f = -1; f < folders; f++) {
        const wchar_t *name = f < 0 ? L"" : contacts.GetFolderNameAt(f);
        if (!name)
            continue;
        const int count = contacts.CountContactsInFolder(name);
        for (int i = 0; i < count; i++) {
            ContactTreeItem *row = contacts.FindContactInFolder(name, i);
            if (row && row->GetPresence() == TQPrsInvalid)
                dialog.Rows().push_back(row);
        }
    }
    // With no invalid contact the dialog is never shown and the answer is false.
    return !dialog.Rows().empty() && dialog.DoModal(GetActiveWindow()) == IDOK;
}

// ---- organise -------------------------------------------------------------------------------

bool COrganizeDlg::Run(bool openerSorted)
{
    DoModal(GetActiveWindow());
    if (m_reordered && openerSorted && g_prefsStore.GetSortArrangeKey()) {
        CSortArrange notice;
        notice.DoModal(IDS_SORT_ARRANGE_PROMPT);
    }
    return m_changed;
}

LRESULT COrganizeDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    m_list.CreateOverItem(m_hWnd, IDC_CONTACTS_PLACEHOLDER, false, false, nullptr);
    // The user's own order, which the buttons change.
    m_list.Tree().SetSortMode(0);
    m_list.EnableContextMenu(false);
    m_list.LoadContactList();
    m_list.SnapHeightToRows();
    // Comes last because it reads the selection from the list created above.
    UpdateButtons();
    return TRUE;
}

// Works out six button states from the number of selected rows and whether a folder is selected.
// One contact allows everything, except moving when there is only one folder; one folder allows
// rename, remove, up and down. Three contacts allow remove, move, up and down, while a multiple
// selection of folders leaves only remove.
void COrganizeDlg::UpdateButtons()
{
    // Before the list window exists the selection counts as empty, which disables all six.
    const int selected = m_list.m_hWnd ? m_list.GetSelectedCount() : 0;
    const bool folder = selected && m_list.IsFolderSelected();
    bool rename = true, remove = true, move = true, properties = true, up = true, down = true;
    if (selected == 0) {
        rename = remove = move = properties = up = down = false;
    } else if (selected == 1) {
        if (folder)
            move = properties = false;
        else
            move = m_list.CountFolders() > 1;
    } else {
        properties = rename = false;
        move = up = down = !folder;
    }
    const std::pair<int, bool> buttons[] = {{IDC_ORGANIZE_RENAME, rename}, {IDC_DELETE, remove},
                                            {IDC_ORGANIZE_MOVE, move},     {IDC_ORGANIZE_PROPERTIES, properties},
                                            {IDC_MOVE_DOWN, down},         {IDC_MOVE_UP, up}};
    for (const auto &b : buttons)
        ::EnableWindow(GetDlgItem(b.first), b.second);
}

LRESULT COrganizeDlg::OnNotify(UINT, WPARAM, LPARAM lp, BOOL &handled)
{
    const NMHDR *header = reinterpret_cast<const NMHDR *>(lp);
    // The selection message is accepted in its ANSI and its Unicode form. Other notifications are
    // marked unhandled so that they get their normal processing.
    if (!header || (header->code != TVN_SELCHANGEDA && header->code != TVN_SELCHANGEDW)) {
        handled = FALSE;
        return 0;
    }
    UpdateButtons();
    return 0;
}

// A double click takes the same path as the properties button but does not look at whether that
// button is enabled, so showProperties can be called with a selection for which it is disabled.
LRESULT COrganizeDlg::OnRowActivated(UINT, WPARAM, LPARAM, BOOL &)
{
    BOOL handled = TRUE;
    return OnProperties(0, IDC_ORGANIZE_PROPERTIES, nullptr, handled);
}

LRESULT COrganizeDlg::OnAdd(WORD, WORD, HWND, BOOL &)
{
    if (g_organizeActions.addContact) {
        m_changed = g_organizeActions.addContact(m_list);
        m_list.ApplyFontToAllContactTrees();
    }
    UpdateButtons();
    return 0;
}

LRESULT COrganizeDlg::OnNewFolder(WORD, WORD, HWND, BOOL &)
{
    if (g_organizeActions.createFolder) {
        // The resource text is the name handed to createFolder; a false answer leaves m_changed as
        // it was.
        _bstr_t name = LoadResString(IDS_NEW_FOLDER_NAME);
        if (g_organizeActions.createFolder(m_list, ItemText(name)))
            m_changed = true;
    }
    UpdateButtons();
    return 0;
}

LRESULT COrganizeDlg::OnProperties(WORD, WORD, HWND, BOOL &)
{
    if (g_organizeActions.showProperties && g_organizeActions.showProperties(m_list))
        m_changed = true;
    UpdateButtons();
    return 0;
}

LRESULT COrganizeDlg::OnRename(WORD, WORD, HWND, BOOL &)
{
    if (g_organizeActions.renameSelected) {
        g_organizeActions.renameSelected(m_list);
        // renameSelected returns nothing, so a rename counts as a change as soon as it is asked
        // for, whatever came of it.
        m_changed = true;
    }
    return 0;
}

LRESULT COrganizeDlg::OnRemove(WORD, WORD, HWND, BOOL &)
{
    if (g_organizeActions.deleteSelected && g_organizeActions.deleteSelected(m_list))
        m_changed = true;
    // A removal can change the selection, so the buttons are worked out again even when the action
    // reported no change.
    UpdateButtons();
    return 0;
}

LRESULT COrganizeDlg::OnMove(WORD, WORD, HWND, BOOL &)
{
    // Needs a selected contact as well as the entry; otherwise only the buttons are refreshed.
    if (m_list.GetSelectedContact() && g_organizeActions.moveDialog && g_organizeActions.moveDialog(m_list))
        m_changed = true;
    UpdateButtons();
    return 0;
}

// Serves both arrow buttons, with the id giving the direction: -1 for up, 1 for down. This is the
// one place that sets m_reordered, on which the sort notice in Run depends.
LRESULT COrganizeDlg::OnMoveRow(WORD, WORD id, HWND, BOOL &)
{
    if (g_organizeActions.moveSelected && g_organizeActions.moveSelected(m_list, id == IDC_MOVE_UP ? -1 : 1))
        m_changed = m_reordered = true;
    UpdateButtons();
    return 0;
}

// Bound to both OK and Cancel, so Escape after a successful move also ends with IDOK. The result
// tells whether something changed, not which button was used.
LRESULT COrganizeDlg::OnClose(WORD, WORD, HWND, BOOL &)
{
    EndDialog(m_changed ? IDOK : IDCANCEL);
    return 0;
}

// ---- sort notice ----------------------------------------------------------------------------

INT_PTR CSortArrange::DoModal(UINT textId)
{
    // Stored before the dialog runs, since OnInitDialog reads it while the base's DoModal is still
    // in progress. The base is named because this DoModal hides the inherited one.
    m_textId = textId;
    return CAskAgainDialog::DoModal(GetActiveWindow());
}

LRESULT CSortArrange::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL &handled)
{
    // The base comes first: it applies the font, sets the flag to 1 and clears the box.
    CAskAgainDialog::OnInitDialog(message, wParam, lParam, handled);
    ApplyAppTitleToWindowText(m_hWnd);
    _bstr_t text = LoadResString(m_textId);
    SetDlgItemText(IDC_PROMPT, ItemText(text));
    return TRUE;
}

LRESULT CSortArrange::OnOK(WORD code, WORD id, HWND control, BOOL &handled)
{
    // OnAnswer reads the box into the flag, so it must run before AskAgain() is asked. Storing 0
    // makes the test in COrganizeDlg::Run skip the notice from then on.
    OnAnswer(code, id, control, handled);
    if (!AskAgain())
        g_prefsStore.SetSortArrangeKey(0);
    return 0;
}

// ---- participant picker --------------------------------------------------------------------

LRESULT CSelectParticipants::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    SetAppBigIcon(m_hWnd);
    // If the list cannot be created the dialog still opens, only without anything to choose.
    if (m_list.CreateOverItem(m_hWnd, IDC_PARTICIPANTS_PLACEHOLDER, false, false, nullptr)) {
        m_list.Tree().SetSortMode(1);
        m_list.SetPickerMode();
        // Brings the list to the front of its siblings without moving, resizing or activating it.
        // Tab order follows this order, so the list also comes first there.
        m_list.SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        m_list.SnapHeightToRows();
        // Left out are those who have left, those without a contact object and the user, whose DN
        // is compared without regard to case: "CN=Ann" matches "cn=ann".
        for (const ParticipantChoice &c : m_candidates)
            if (!c.left && c.contact && _wcsicmp(ItemText(c.dn), ItemText(m_ownDn)) != 0)
                m_list.AddContactObject(c.contact);
    }
    ShowWindow(SW_SHOWNORMAL);
    ::SetForegroundWindow(m_hWnd);
    ::SetActiveWindow(m_hWnd);
    CenterWindow(nullptr);
    return TRUE;
}

LRESULT CSelectParticipants::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    // The handle is null when creation failed in OnInitDialog, and then there is nothing to
    // destroy.
    if (m_list.m_hWnd)
        m_list.DestroyWindow();
    return 0;
}

LRESULT CSelectParticipants::OnOK(WORD, WORD, HWND, BOOL &)
{
    // The result is built afresh from the selection. With nothing selected the dialog still ends
    // with IDOK and an empty result, so the opener must be ready for that.
    m_result.clear();
    const int count = m_list.GetSelectedCount();
    for (int i = 0; i < count; i++) {
        ITQContact *contact = m_list.GetSelectedObjectAt(i);
        if (!contact)
            continue;
        ParticipantChoice chosen;
        chosen.dn = ProvContactGetDN(contact);
        // The CComPtr takes a reference of its own, so the contact outlives the list window.
        chosen.contact = contact;
        m_result.push_back(chosen);
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CSelectParticipants::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}
