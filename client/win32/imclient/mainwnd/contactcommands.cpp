// The main window's contact-list commands (contactcommands.h).
#include "contactcommands.h"

#include "contacts/contactsctrl.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "contactdlg/importexport.h"
#include "mainwnd.h"
#include "contactdlg/movecontacts.h"
#include "provcalls.h"

namespace {

// The contact list while the user is signed in and it is the pane shown.
CContactsCtrl *ShownList(CMainWindow *main)
{
    // Null when main is null, nobody is signed in, or GetSelectedTab() is nonzero because another
    // pane is in front. Callers must test the result before they use the list.
    if (!main || !main->IsSignedIn() || main->GetSelectedTab())
        return nullptr;
    return main->GetContactsCtrl();
}

bool MayModify(CMainWindow *main)
{
    // A null main or a missing user counts as having no right, so the result is false instead of a
    // failed call.
    ITQUser *user = main ? main->GetUser() : nullptr;
    return user && ProvUserCanModifyContactList(user);
}

// Windows disables the owner of a modal dialog, so callers use this to avoid starting a wizard,
// import or export while such a dialog is open over the main window.
bool Enabled(CMainWindow *main) { return main && main->m_hWnd && ::IsWindowEnabled(main->m_hWnd); }

} // namespace

bool AddFolderToContactList(CMainWindow &main, const wchar_t *name, int flag)
{
    // The order decides what the user notices: signed out fails silently, a missing right shows a
    // message, and another pane in front beeps. Past these checks the result is CreateFolder's
    // own.
    if (!main.IsSignedIn())
        return false;
    if (!MayModify(&main)) {
        ShowResMessageBox(IDS_NO_CONTACT_LIST_RIGHT, MB_ICONEXCLAMATION);
        return false;
    }
    if (main.GetSelectedTab()) {
        MessageBeep(MB_OK);
        return false;
    }
    return main.GetContactsCtrl()->CreateFolder(name, flag != 0);
}

bool ExportContactList(CMainWindow &main, const wchar_t *file)
{
    if (!main.IsSignedIn() || !Enabled(&main))
        return false;
    CExportContacts exporter(main.m_hWnd);
    // Null counts like an empty name, and OnExport relies on that: it passes nullptr to reach
    // Run().
    return file && *file ? exporter.WriteXml(file) : exporter.Run();
}

bool ImportContactList(CMainWindow &main, const wchar_t *file)
{
    if (!main.IsSignedIn() || !Enabled(&main))
        return false;
    CImportContacts importer(main.m_hWnd);
    return file && *file ? importer.Import(file) : importer.Run();
}

LRESULT CContactCommands::OnPropertiesMessage(UINT, WPARAM, LPARAM, BOOL &)
{
    if (CContactsCtrl *list = ShownList(m_main))
        list->ShowProperties();
    return 0;
}

LRESULT CContactCommands::OnAddContactMessage(UINT, WPARAM, LPARAM, BOOL &handled)
{
    // Forwards to the menu command's handler so that both routes share its checks; the arguments
    // are placeholders that OnAddContact ignores.
    return OnAddContact(0, ID_ADD_CONTACT, nullptr, handled);
}

LRESULT CContactCommands::OnAddContact(WORD, WORD, HWND, BOOL &)
{
    if (Enabled(m_main) && m_main->IsSignedIn())
        m_main->GetContactsCtrl()->AddContactDialog();
    return 0;
}

LRESULT CContactCommands::OnProperties(WORD, WORD, HWND, BOOL &)
{
    if (m_main->IsSignedIn())
        m_main->GetContactsCtrl()->ShowProperties();
    return 0;
}

LRESULT CContactCommands::OnPropertiesOfOne(WORD, WORD, HWND, BOOL &)
{
    CContactsCtrl *list = ShownList(m_main);
    // Needs exactly one selected row that is a contact: two contacts, or a single folder, leave
    // the key without effect.
    if (list && list->GetSelectedCount() == 1 && !list->IsFolderSelected() && list->GetSelectedContact())
        list->ShowProperties();
    return 0;
}

LRESULT CContactCommands::OnNewFolder(WORD, WORD, HWND, BOOL &)
{
    // The result can be dropped, since the function itself tells the user about a missing right or
    // beeps for a hidden list.
    AddFolderToContactList(*m_main, ItemText(LoadResString(IDS_NEW_FOLDER_NAME)), 1);
    return 0;
}

LRESULT CContactCommands::OnDelete(WORD, WORD, HWND, BOOL &)
{
    if (m_main->IsSignedIn())
        m_main->GetContactsCtrl()->DeleteSelected();
    return 0;
}

LRESULT CContactCommands::OnRename(WORD, WORD, HWND, BOOL &)
{
    CContactsCtrl *list = ShownList(m_main);
    if (!list)
        return 0;
    if (!MayModify(m_main))
        ShowResMessageBox(IDS_NO_CONTACT_LIST_RIGHT, MB_ICONEXCLAMATION);
    else
        list->RenameSelected();
    return 0;
}

LRESULT CContactCommands::OnDeleteKey(WORD, WORD, HWND, BOOL &handled)
{
    // A plug-in pane's own delete is the pane's.
    CContactsCtrl *list = ShownList(m_main);
    // Clearing handled lets the message search go on, so the key can still reach the pane in
    // front.
    if (!list) {
        handled = FALSE;
        return 0;
    }
    // Without the right the key does nothing and shows no message, unlike OnRename.
    if (MayModify(m_main))
        list->DeleteSelected();
    return 0;
}

LRESULT CContactCommands::OnEnterKey(WORD, WORD, HWND, BOOL &handled)
{
    CContactsCtrl *list = ShownList(m_main);
    if (!list) {
        handled = FALSE;
        return 0;
    }
    CContactsTree &tree = list->Tree();
    // The rename test must come first: while a folder's name is being edited, Enter has to finish
    // the edit, not fold or unfold that folder.
    if (tree.IsRenaming()) {
        tree.EndRename();
    } else if (list->GetSelectedCount() == 1 && list->IsFolderSelected()) {
        list->ToggleSelectedFolder();
    } else {
        // Conversations with the selection, through the main window's route.
        ::PostMessageW(m_main->m_hWnd, CContactsTree::WM_ROW_DOUBLECLICKED, 0, 0);
    }
    return 0;
}

LRESULT CContactCommands::OnMove(WORD, WORD, HWND, BOOL &)
{
    if (!m_main->IsSignedIn())
        return 0;
    CMoveContactDlg dialog;
    dialog.DoModal(m_main->GetContactsCtrl());
    return 0;
}

LRESULT CContactCommands::OnImport(WORD, WORD, HWND, BOOL &)
{
    ImportContactList(*m_main, nullptr);
    return 0;
}

LRESULT CContactCommands::OnExport(WORD, WORD, HWND, BOOL &)
{
    ExportContactList(*m_main, nullptr);
    return 0;
}
