// The move contacts dialog (movecontacts.h).
#include "movecontacts.h"

#include <string>

#include "contacts/contactsctrl.h"
#include "core/provholder.h"
#include "core/tqrestext.h"
#include "provcalls.h"

// Gives back the references that OnInitDialog took, whichever way the dialog was closed.
CMoveContactDlg::~CMoveContactDlg()
{
    for (ITQContact *contact : m_contacts)
        contact->Release();
}

bool CMoveContactDlg::DoModal(CContactsCtrl *control)
{
    // Must be set before the base class runs the dialog, because OnInitDialog reads the selection
    // from it.
    m_control = control;
    if (CDialogImpl<CMoveContactDlg>::DoModal(::GetActiveWindow()) != IDOK)
        return false;
    UpdateAllContactTrees(1);
    return true;
}

LRESULT CMoveContactDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    if (m_control) {
        // A selected folder row has no contact: it is passed over.
        const int count = m_control->GetSelectedCount();
        // The argument is true on the first pass only, to start from the first selected row; later
        // calls go on from there.
        for (int i = 0; i < count; ++i)
            if (ITQContact *contact = m_control->GetNextSelectedObject(i == 0)) {
                // The contacts are used until OnOK has moved them, so each is held by a reference
                // of its own.
                contact->AddRef();
                m_contacts.push_back(contact);
            }
    }
    std::wstring label;
    if (!m_contacts.empty()) {
        label = ItemText(ProvContactGetDisplayName(m_contacts.front()));
        // With three contacts selected and "Ann" first, the label reads "Ann, ...".
        if (m_contacts.size() > 1)
            label += L", ...";
    }
    ::SetDlgItemTextW(m_hWnd, IDC_PROMPT, label.c_str());
    // Needs m_contacts filled, since the selection decides which folders are offered.
    FillFolders();
    ::SendDlgItemMessageW(m_hWnd, IDC_TARGET_FOLDER, CB_SETCURSEL, 0, 0);
    return TRUE;
}

// Offers the targets that make sense for the selection. A single contact is not offered the folder
// it is already in, be it a subfolder or the root. For several contacts, which may come from
// different folders, the root and every readable folder are listed.
void CMoveContactDlg::FillFolders()
{
    HWND list = GetDlgItem(IDC_TARGET_FOLDER);
    _bstr_t rootName = LoadResString(IDS_ROOT_FOLDER);
    std::wstring leftOut;
    bool rootEntry = true, leaveOut = false;
    if (m_contacts.size() == 1) {
        CComPtr<ITQFolder> own;
        ProvContactGetParentFolder(m_contacts.front(), &own);
        // leaveOut is kept apart from the name, so that an empty folder name is not mistaken for
        // "nothing to leave out".
        if (own && !ProvFolderGetIsRoot(own)) {
            leftOut = ItemText(ProvFolderGetName(own));
            leaveOut = true;
        } else {
            rootEntry = false;
        }
    }
    if (rootEntry)
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ItemText(rootName)));
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    CComPtr<ITQFolder> root;
    if (!user || FAILED(ProvUserGetRootFolder(user, &root)) || !root)
        return;
    long folders = ProvFolderGetFolderCount(root);
    for (long i = 0; i < folders; ++i) {
        CComPtr<ITQFolder> folder;
        if (FAILED(ProvFolderGetFolder(root, i, &folder)) || !folder)
            continue;
        _bstr_t name = ProvFolderGetName(folder);
        // Compared by name, so another folder with the same name is left out as well.
        if (leaveOut && leftOut == ItemText(name))
            continue;
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ItemText(name)));
    }
}

LRESULT CMoveContactDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    // Without a user or a root folder the handler returns before EndDialog, and the dialog stays
    // open.
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return 0;
    // The chosen entry's text, whatever its length.
    HWND list = GetDlgItem(IDC_TARGET_FOLDER);
    // Negative when no entry is selected; chosen then stays empty.
    LRESULT at = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    std::wstring chosen;
    if (at >= 0) {
        LRESULT length = ::SendMessageW(list, CB_GETLBTEXTLEN, at, 0);
        if (length > 0) {
            // The length does not count the final zero, so "Work" needs 5 characters. The second
            // resize cuts the text back to 4, as a zero left inside the string would make the
            // comparisons below fail.
            chosen.resize(static_cast<size_t>(length) + 1);
            ::SendMessageW(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(&chosen[0]));
            chosen.resize(wcslen(chosen.c_str()));
        }
    }
    CComPtr<ITQFolder> root, target;
    if (FAILED(ProvUserGetRootFolder(user, &root)) || !root)
        return 0;
    // The root's name is tested first, so it means the root even if a folder below has the same
    // name.
    if (chosen != ItemText(LoadResString(IDS_ROOT_FOLDER))) {
        // The last folder of that exact name below the root.
        long folders = ProvFolderGetFolderCount(root);
        for (long i = 0; i < folders; ++i) {
            CComPtr<ITQFolder> folder;
            if (SUCCEEDED(ProvFolderGetFolder(root, i, &folder)) && folder &&
                chosen == ItemText(ProvFolderGetName(folder)))
                target = folder;
        }
    }
    // Reached with no target for the root entry, and also when the chosen folder is no longer
    // found.
    if (!target)
        target = root;
    // A refused move is shown by its wrapper; the others still go.
    for (ITQContact *contact : m_contacts)
        ProvFolderMoveContact(target, contact);
    // IDOK makes DoModal refresh the contact trees, so the dialog ends after the moves.
    EndDialog(IDOK);
    return 0;
}

LRESULT CMoveContactDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    // Any result but IDOK makes DoModal return false without a refresh.
    EndDialog(IDCANCEL);
    return 0;
}
