// The Privacy page's user picker (see privacypicker.h).
#include "privacypicker.h"

#include <commctrl.h>
#include <prsht.h>

#include <memory>

#include "contacts/contactitem.h"
#include "contacts/contactsctrl.h"
#include "contacts/contactstree.h"
#include "controls/dlgheader.h"
#include "core/tqclres.h"
#include "core/provholder.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "directory/searchwizard.h"
#include "tqatlwin.h"
#include "util/clutilwindows.h"

namespace {

// One run's state; the picker runs modally, one at a time.
struct PickerRun {
    // The text is borrowed from the caller and must stay valid until the wizard has closed.
    const wchar_t *caption = L"";
    // The list is not destroyed with its page: RunUserPicker takes it down after the sheet has
    // returned.
    std::unique_ptr<CContactsCtrl> contacts;
    std::unique_ptr<CDlgHeader> banner;
};
// Points to the PickerRun on the stack of RunUserPicker and is null outside a run. The page
// procedure can reach the run only through it, which is why a second picker cannot be open at the
// same time.
PickerRun *g_run = nullptr;

// A page message can come before the list is made, or when its window could not be created, so
// each stage is tested before the selection is asked for.
bool ContactSelected()
{
    return g_run && g_run->contacts && g_run->contacts->IsWindow() && g_run->contacts->GetSelectedContact();
}

// Finish only with a contact row selected; the list reports each change
// of its selection.
void UpdateButtons(HWND page)
{
    if (!g_run || !g_run->contacts || !g_run->contacts->IsWindow())
        return;
    ::PostMessageW(::GetParent(page), PSM_SETWIZBUTTONS, 0,
                   ContactSelected() ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH);
}

// Handles the first wizard page: it builds the list, keeps Finish in step with the selection and
// collects the chosen contacts. For notifications, TRUE only says that the message was handled;
// the answer to the sheet goes through DWLP_MSGRESULT.
INT_PTR CALLBACK ContactPickerPageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        if (!g_run)
            return TRUE;
        ::SetDlgItemTextW(page, IDC_PICKER_BANNER, g_run->caption);
        g_run->banner.reset(new CDlgHeader);
        g_run->banner->Create(page, IDC_PICKER_BANNER);
        g_run->contacts.reset(new CContactsCtrl);
        // Under a band that names the list.
        if (g_run->contacts->CreateOverItem(page, IDC_CONTACTS_PLACEHOLDER, false, true,
                                            LoadResString(IDS_TAB_CONTACTS))) {
            // Picker mode, sort order and filter are set before LoadContactList fills the list,
            // and the height is fitted to the rows last.
            g_run->contacts->SetPickerMode();
            g_run->contacts->SetSort(1);
            g_run->contacts->EnableContextMenu(false);
            g_run->contacts->SetFilter(0);
            ::SetWindowPos(g_run->contacts->m_hWnd, HWND_TOP, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
            g_run->contacts->LoadContactList();
            g_run->contacts->SnapHeightToRows();
        }
        // The page's parent is the wizard sheet, which is centred over the window that owns it.
        CenterWindowEx(::GetParent(page), ::GetWindow(::GetParent(page), GW_OWNER));
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR *header = (const NMHDR *)lp;
        if (!header)
            break;
        // This comes when the page is first shown and again on each return from the search pages,
        // so the buttons are set anew each time. UpdateButtons posts its message, so the sheet
        // finishes the page change first.
        if (header->code == PSN_SETACTIVE) {
            ShowPickerFirstPage(::GetParent(page));
            UpdateButtons(page);
            ::SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        if (header->code == TVN_SELCHANGEDW || header->code == TVN_SELCHANGEDA) {
            UpdateButtons(page);
            return TRUE;
        }
        // Without a selected contact the message result is TRUE, which keeps the wizard open.
        // Otherwise it is 0 and the sheet closes.
        if (header->code == PSN_WIZFINISH) {
            if (!ContactSelected()) {
                ::SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            // Into the search pages' shared result list, which the run
            // hands to its caller.
            if (g_run && g_run->contacts) {
                // The argument true starts the walk through the selected rows and false continues
                // it, until null ends the loop.
                for (ITQContact *c = g_run->contacts->GetNextSelectedObject(true); c;
                     c = g_run->contacts->GetNextSelectedObject(false))
                    WizardChosenUsers().AddContact(c);
            }
            ::SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        if (HIWORD(wp) == BN_CLICKED && LOWORD(wp) == IDC_FIND_USERS) {
            TurnToSearchPages(::GetParent(page));
            return TRUE;
        }
        break;
    // A double click on a row: the list in its picker mode asks for the
    // row's properties, which here means that row is the choice.
    case CContactsTree::WM_ROW_DOUBLECLICKED:
    // Pressing Finish leads to the PSN_WIZFINISH branch above, so a double click passes the same
    // selection test as the button.
    case CContactsTree::WM_ROW_PROPERTIES:
        ::PostMessageW(::GetParent(page), PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        return TRUE;
    // The banner's window is destroyed before its object is released, while the page it sits on is
    // going away.
    case WM_DESTROY:
        if (g_run && g_run->banner) {
            if (g_run->banner->IsWindow())
                g_run->banner->DestroyWindow();
            g_run->banner.reset();
        }
        break;
    }
    return FALSE;
}

} // namespace

bool RunUserPicker(HWND parent, const wchar_t *caption, ContactItemList &chosen)
{
    // A call during a running picker answers false and leaves that run untouched.
    if (g_run)
        return false;
    PickerRun run;
    run.caption = caption ? caption : L"";
    g_run = &run;
    BeginPickerRun(true);
    HPROPSHEETPAGE pages[3] = {CreateWizardPage(IDD_PICK_CONTACTS, ContactPickerPageProc, 0),
                               CreateWizardPage(IDD_SEARCH_CRITERIA, CriteriaPageProc, 0),
                               CreateWizardPage(IDD_SEARCH_RESULTS, ResultsPageProc, 0)};
    INT_PTR result = RunWizardSheet(parent, pages, 3);
    bool picked = false;
    if (result > 0) {
        if (parent)
            ::UpdateWindow(parent);
        if (WizardOptionChosen())
            AddWizardContacts();
        ContactItemList &list = WizardChosenUsers();
        // The typed id counts only when nobody was chosen. Without a provider holder the lookup
        // gives null, which is reported as an unknown user.
        if (!list.GetCount() && WizardTypedUserId().length()) {
            CComPtr<ITQContact> typed =
                g_providerHolder ? g_providerHolder->LookupUser(WizardTypedUserId()) : CComPtr<ITQContact>();
            if (typed)
                list.AddContact(typed);
            else
                ShowResMessageBox(IDS_TYPED_USER_UNKNOWN, MB_ICONERROR);
        }
        for (int i = 0; ITQContact *c = list.GetObjectAt(i); ++i)
            chosen.AddContact(c);
        // A finished wizard can still leave the list empty, so the answer depends on the users
        // collected and not on the button pressed.
        picked = chosen.GetCount() > 0;
    }
    // The list's window goes first, then its object, and g_run is cleared last. It must not keep
    // its value beyond this call, since `run` ends with the function.
    if (run.contacts && run.contacts->IsWindow())
        run.contacts->DestroyWindow();
    run.contacts.reset();
    g_run = nullptr;
    return picked;
}
