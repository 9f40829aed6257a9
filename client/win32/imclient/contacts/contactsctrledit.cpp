// The contact list control's edits: the rights and limits around the
// tree's own operations, the add-contact wizard, the question before a
// folder with contacts is deleted, and the properties dialog.
#include "contactsctrl.h"

#include "contactdlg/contactprops.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "directory/searchwizard.h"
#include "provcalls.h"

// Guards edits of the contact list before they reach the tree. The methods test some mix of a
// signed-in user, the right to change the list, its size limit and the tree's mode, then hand the
// work to m_tree. The checks differ: adding by object or id asks here only for a signed-in user,
// while creating a folder or changing a name also asks for the right to modify the list. A
// selection made in another list is added through the main window's control, so it lands in the
// user's own list.
bool CContactsCtrl::AddContactToFolder(ITQContact *contact, const wchar_t *folderName)
{
    if (!SignedInUser() || !contact)
        return false;
    return m_tree.AddContactToFolder(contact, folderName);
}

bool CContactsCtrl::AddContactById(const wchar_t *userId, const wchar_t *folderName)
{
    if (!userId || !*userId || !SignedInUser())
        return false;
    return m_tree.AddContactById(userId, folderName);
}

bool CContactsCtrl::AddContactsToFolder(ITQContact **contacts, int count, const wchar_t *folderName)
{
    // A count of zero or less is refused, so an empty selection answers false rather than counting
    // as done.
    if (count < 1 || !SignedInUser())
        return false;
    return m_tree.AddContactsToFolder(contacts, count, folderName);
}

bool CContactsCtrl::AddContactDialog()
{
    ResetWizardSearch();
    CComPtr<ITQUser> user = SignedInUser();
    if (!user)
        return false;
    long count = 1, maximum = 1;
    // Equal values keep the wizard shut: when the limits cannot be read, 1 < 1 fails and nothing
    // is added. With 99 of 100 contacts the wizard can open; with 100 of 100 the user gets the
    // message naming 100.
    if (FAILED(ProvUserGetContactListLimits(user, &count, &maximum)))
        count = maximum = 1;
    bool added = false;
    if (count < maximum) {
        if (ProvUserCanModifyContactList(user)) {
            SetWizardFinishCaption(ItemText(LoadResString(IDS_ADD_CONTACT_FINISH)));
            HWND owner = GetParent();
            added = RunAddContactWizard(owner, false) != 0;
            if (added && owner)
                ::UpdateWindow(owner);
        } else {
            ShowResMessageBox(IDS_NO_CONTACT_LIST_RIGHT, MB_ICONEXCLAMATION);
        }
    } else {
        wchar_t text[512];
        FormatResText(text, 512, ItemText(LoadResString(IDS_CONTACT_LIST_FULL)), "d", static_cast<int>(maximum));
        ShowMessageBox(text, MB_ICONEXCLAMATION);
    }
    EndWizardSearch();
    return added;
}

void CContactsCtrl::AddSelectionToFolder(const wchar_t *folderName)
{
    CContactsCtrl *main = MainContactsCtrl();
    ContactItemList chosen;
    GetSelection(chosen);
    // Without a main list the loop does not run at all. The list holds copies, so it does not
    // depend on the rows of this tree while the main one changes.
    for (int i = 0; main && i < chosen.GetCount(); ++i)
        main->AddContactToFolder(chosen.GetObjectAt(i), folderName);
    const int mode = m_tree.GetMode();
    if (mode == CContactsTree::MODE_PARTICIPANTS || mode == CContactsTree::MODE_PICKER)
        UpdateAllContactTrees(1);
}

bool CContactsCtrl::CreateFolder(const wchar_t *name, bool startRename)
{
    CComPtr<ITQUser> user = SignedInUser();
    if (!user)
        return false;
    // The missing right is reported here, whereas UpdateContactName refuses silently.
    if (!ProvUserCanModifyContactList(user)) {
        ShowResMessageBox(IDS_NO_CONTACT_LIST_RIGHT, MB_ICONEXCLAMATION);
        return false;
    }
    return m_tree.CreateFolderNamed(name, startRename);
}

bool CContactsCtrl::DeleteSelected()
{
    // Cancelling answers false with nothing deleted. Contacts and empty folders go without a
    // question.
    if (HasSelectedFolderWithContacts() &&
        ShowMessageBox(ItemText(LoadResString(IDS_DELETE_FOLDERS_ASK)), MB_OKCANCEL) != IDOK)
        return false;
    return m_tree.DeleteSelectedItems();
}

void CContactsCtrl::RenameSelected()
{
    const int mode = m_tree.GetMode();
    // Rows of participants and picker lists are not entries of the user's list, so a rename is
    // ignored there.
    if (mode != CContactsTree::MODE_PARTICIPANTS && mode != CContactsTree::MODE_PICKER)
        m_tree.StartRename();
}

bool CContactsCtrl::UpdateContactName(const wchar_t *dn, const wchar_t *folderName, const wchar_t *displayName)
{
    CComPtr<ITQUser> user = SignedInUser();
    if (!user || !ProvUserCanModifyContactList(user))
        return false;
    ResetWizardSearch();
    bool done = m_tree.UpdateContactName(dn, folderName, displayName);
    EndWizardSearch();
    return done;
}

bool CContactsCtrl::ShowProperties()
{
    const int mode = m_tree.GetMode();
    CComPtr<ITQUser> user = SignedInUser();
    // The dialog opens in every case; without a user, without the right, or in a participants or
    // picker list it is merely not editable.
    bool editable = mode != CContactsTree::MODE_PARTICIPANTS && mode != CContactsTree::MODE_PICKER && user &&
                    ProvUserCanModifyContactList(user);
    bool ok = ShowSelectedContactProperties(this, editable);
    if (ok)
        m_tree.RefreshSelectedName();
    return ok;
}
