// The participant wizard's own pages (partwizard.h): the contacts page
// (template 2040) and the invite page of a chat-room invitation (2033).
// The search pages between them are those of directory/searchwizard.h.
#include "partwizard.h"

#include <commctrl.h>
#include <prsht.h>

#include "contacts/contactsctrl.h"
#include "controls/dlgheader.h"
#include "convwnd/convwnd.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "directory/searchwizard.h"
#include "directory/userpicker.h"
#include "directory/wizardstate.h"
#include "provcalls.h"
#include "util/clutilwindows.h"
#include "controls/presenceimage.h"

namespace {

// Positions in the page array RunParticipantWizard builds; the two search pages take 1 and 2
// between them.
enum { kContactsPage = 0, kInvitePage = 3 };

// Owned by the contacts page: allocated in WM_INITDIALOG and freed in WM_DESTROY. The wizard
// record belongs to the caller of the sheet and is not freed with it.
struct ContactsPageData {
    ParticipantWizard *wizard;
    CDlgHeader *banner;
};

// Null before WM_INITDIALOG has stored the data and again after WM_DESTROY, so callers test it.
// The invite page keeps a different type in the same slot, hence two accessors.
ContactsPageData *ContactsDataOf(HWND page)
{
    return reinterpret_cast<ContactsPageData *>(GetWindowLongPtrW(page, DWLP_USER));
}
ParticipantWizard *InviteDataOf(HWND page)
{
    return reinterpret_cast<ParticipantWizard *>(GetWindowLongPtrW(page, DWLP_USER));
}

// A dialog procedure's return value only says that the message was handled; a property-sheet
// notification reads its real answer from DWLP_MSGRESULT.
INT_PTR Answer(HWND page, LONG_PTR result)
{
    SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
    return TRUE;
}

RECT SheetButtonPlace(HWND sheet, int id)
{
    RECT r = {0, 0, 0, 0};
    if (HWND button = GetDlgItem(sheet, id)) {
        GetWindowRect(button, &r);
        // Converts both corners at once from screen to sheet coordinates, the form in which
        // buttons are moved later. A missing button leaves an all-zero rectangle.
        MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT *>(&r), 2);
    }
    return r;
}

void SetSheetButtonText(HWND sheet, int id, UINT text)
{
    SetDlgItemTextW(sheet, id, ItemText(LoadResString(text)));
}

// The sheet goes to another page; the default move is cancelled.
INT_PTR GoToPage(HWND page, int index)
{
    // Posted, so that the page changes only after the current notification has been answered; -1
    // holds the sheet where it is until then.
    PostMessageW(GetParent(page), PSM_SETCURSEL, index, 0);
    return Answer(page, -1);
}

void UpdateContactsButtons(HWND page)
{
    ContactsPageData *data = ContactsDataOf(page);
    if (!data)
        return;
    HWND sheet = GetParent(page);
    // With four pages Next is offered whatever is selected. With three, Finish is enabled only
    // while at least one contact is selected.
    if (data->wizard->pageCount == 4) {
        ShowSheetButton(sheet, SHEET_FINISH, true);
        EnableWindow(GetDlgItem(sheet, SHEET_FINISH), TRUE);
        PostMessageW(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
        return;
    }
    ContactItemList selection;
    if (data->wizard->contactsList)
        data->wizard->contactsList->GetSelection(selection);
    PostMessageW(sheet, PSM_SETWIZBUTTONS, 0, selection.GetCount() > 0 ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH);
}

void CollectSelection(CContactsCtrl *list)
{
    // The old choice is always replaced, so a null list or an empty selection leaves nobody
    // chosen.
    WizardChosenUsers().DeleteAll();
    if (list)
        list->GetSelection(WizardChosenUsers());
}

void UpdateInviteButtons(HWND page)
{
    ParticipantWizard *wizard = InviteDataOf(page);
    if (!wizard || !wizard->inviteList)
        return;
    const bool any = ListShowsContact(*wizard->inviteList);
    PostMessageW(GetParent(page), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | (any ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
    EnableWindow(GetDlgItem(page, IDC_REMOVE_SELECTED), wizard->inviteList->GetSelectedCount() > 0);
}

// The chosen users into the invite page's list; with several, those
// offline are left out. Reached through the search pages without a chosen
// user, the typed user id is looked up.
void FillInviteList(ParticipantWizard *wizard)
{
    CContactsCtrl *list = wizard->inviteList;
    list->Tree().RemoveAllItems();
    ContactItemList &chosen = WizardChosenUsers();
    // Two chosen with one offline leave one entry, while a single chosen user is listed even when
    // offline. Coming from the contacts page with nobody selected gives an empty list and no
    // lookup or message.
    if (chosen.GetCount() > 0 || wizard->cameFromContactsPage) {
        const bool several = chosen.GetCount() > 1;
        for (int i = 0; i < chosen.GetCount(); ++i) {
            ITQContact *contact = chosen.GetObjectAt(i);
            if (contact && !(several && IsOfflineLike(ProvContactGetAvailability(contact))))
                list->AddContactObject(contact);
        }
        return;
    }
    CComPtr<ITQContact> typed;
    typed.Attach(LookupTypedUser());
    if (typed)
        list->AddContactObject(typed);
    else
        ShowResMessageBox(IDS_TYPED_USER_UNKNOWN, MB_ICONERROR);
}

} // namespace

void SelectContactsInPicker(ParticipantWizard *wizard)
{
    if (wizard && wizard->contactsList)
        PreselectMainSelection(wizard->contactsList, wizard->mode == kWizardEmail);
}

INT_PTR CALLBACK ParticipantWizardPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // The sheet passes the page's PROPSHEETPAGEW here; its lParam carries the record given to
        // CreateWizardPage.
        const PROPSHEETPAGEW *sheetPage = reinterpret_cast<const PROPSHEETPAGEW *>(lParam);
        ContactsPageData *data =
            new ContactsPageData{reinterpret_cast<ParticipantWizard *>(sheetPage->lParam), new CDlgHeader};
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
        ParticipantWizard *wizard = data->wizard;
        HWND sheet = GetParent(page);
        data->banner->Create(page, IDC_HEADER_PLACE);
        // Measured before any page moves a button, because these places are restored each time the
        // contacts page of a four-page run is activated.
        wizard->finishPlace = SheetButtonPlace(sheet, SHEET_FINISH);
        wizard->nextPlace = SheetButtonPlace(sheet, SHEET_NEXT);
        // E-mail reaches people who are offline as well.
        wizard->contactsList = CreatePickerContactList(page, wizard->mode == kWizardEmail ? 0 : 1);
        if (wizard->contactsList->IsWindow())
            SelectContactsInPicker(wizard);
        CenterWindowEx(sheet, GetWindow(sheet, GW_OWNER));
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        ContactsPageData *data = ContactsDataOf(page);
        if (!data)
            return FALSE;
        ParticipantWizard *wizard = data->wizard;
        HWND sheet = GetParent(page);
        switch (header->code) {
        case PSN_SETACTIVE:
            // Cleared on each activation and set again only by Next, so the flag tells the invite
            // page by which way it was reached.
            wizard->cameFromContactsPage = false;
            UpdateContactsButtons(page);
            if (wizard->pageCount == 3) {
                SetSheetButtonText(sheet, SHEET_FINISH, IDS_CAPTION_OK);
                ShowSheetButton(sheet, SHEET_FINISH, true);
                ShowSheetButton(sheet, SHEET_NEXT, false);
            } else {
                // The invite page hides Next and moves Back into its place, so the layout is
                // rebuilt on return.
                ShowSheetButton(sheet, SHEET_NEXT, true);
                MoveSheetButton(sheet, SHEET_NEXT, wizard->nextPlace);
                MoveSheetButton(sheet, SHEET_FINISH, wizard->finishPlace);
            }
            ShowSheetButton(sheet, SHEET_BACK, false);
            if (wizard->contactsList)
                wizard->contactsList->FocusTree();
            return Answer(page, 0);
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW: UpdateContactsButtons(page); return TRUE;
        case PSN_WIZNEXT:
            if (wizard->pageCount != 4)
                return Answer(page, 0);
            wizard->cameFromContactsPage = true;
            // Zeroing the counter makes the invite page refill itself from the choice collected
            // next; without it a changed selection would not show there.
            wizard->inviteActivations = 0;
            CollectSelection(wizard->contactsList);
            return GoToPage(page, kInvitePage);
        // Collected now because RunParticipantWizard reads the chosen users after the sheet has
        // closed.
        case PSN_WIZFINISH: CollectSelection(wizard->contactsList); return Answer(page, 0);
        }
        return FALSE;
    }
    case WM_COMMAND:
    case WM_USER + 4: return HandleContactsPageCommand(page, msg, wParam);
    case WM_DESTROY:
        if (ContactsPageData *data = ContactsDataOf(page)) {
            // The slot is cleared before the data is freed, so a notification arriving during the
            // clean-up finds null and is ignored.
            SetWindowLongPtrW(page, DWLP_USER, 0);
            DeleteBanner(data->banner);
            delete data;
        }
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK ParticipantWizardSearchPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        const PROPSHEETPAGEW *sheetPage = reinterpret_cast<const PROPSHEETPAGEW *>(lParam);
        // This page stores the caller's record directly and owns nothing in that slot, so it needs
        // no WM_DESTROY handling; RunParticipantWizard deletes the list.
        ParticipantWizard *wizard = reinterpret_cast<ParticipantWizard *>(sheetPage->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(wizard));
        wizard->inviteList = new CContactsCtrl;
        CContactsCtrl *list = wizard->inviteList;
        if (list->CreateOverItem(page, IDC_CONTACTS_PLACE, false, false, nullptr)) {
            list->SetPickerMode();
            list->SetSort(1);
            list->EnableContextMenu(false);
            list->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
            list->SnapHeightToRows();
        }
        const bool room = wizard->window && wizard->window->IsChatRoom();
        _bstr_t text = room ? wizard->invitationText : LoadResString(IDS_DEFAULT_INVITATION);
        SetDlgItemTextW(page, IDC_INVITATION_TEXT, ItemText(text));
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        ParticipantWizard *wizard = InviteDataOf(page);
        if (!wizard || !wizard->inviteList)
            return FALSE;
        HWND sheet = GetParent(page);
        switch (header->code) {
        case PSN_SETACTIVE:
            // While the counter is above 0 the list is left alone, so activating the page again
            // does not bring back contacts the user removed.
            if (wizard->inviteActivations <= 0) {
                ++wizard->inviteActivations;
                SetSheetButtonText(sheet, SHEET_FINISH, IDS_CAPTION_FINISH);
                ShowSheetButton(sheet, SHEET_FINISH, true);
                ShowSheetButton(sheet, SHEET_BACK, true);
                EnableWindow(GetDlgItem(sheet, SHEET_BACK), TRUE);
                const RECT nextPlace = SheetButtonPlace(sheet, SHEET_NEXT);
                ShowSheetButton(sheet, SHEET_NEXT, false);
                MoveSheetButton(sheet, SHEET_BACK, nextPlace);
                FillInviteList(wizard);
                wizard->inviteList->FocusTree();
                UpdateInviteButtons(page);
            }
            return Answer(page, 0);
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW: UpdateInviteButtons(page); return TRUE;
        case PSN_WIZFINISH: {
            wchar_t text[1024] = L"";
            GetDlgItemTextW(page, IDC_INVITATION_TEXT, text, ARRAYSIZE(text));
            wizard->invitationText = text;
            // CollectSelection takes only what is selected, so selecting everything first makes
            // the final choice match what the list still shows, without those removed.
            wizard->inviteList->SelectAll();
            CollectSelection(wizard->inviteList);
            return Answer(page, 0);
        }
        case PSN_WIZBACK:
            // From the contacts page the search pages were skipped going forward, so Back skips
            // them too, from page 3 to 0. Otherwise the sheet makes its usual step back.
            if (wizard->cameFromContactsPage)
                return GoToPage(page, kContactsPage);
            return Answer(page, 0);
        case PSN_KILLACTIVE:
            // Runs on leaving the page in either direction; FALSE in the result lets it go.
            SetSheetButtonText(sheet, SHEET_NEXT, IDS_CAPTION_NEXT);
            return Answer(page, FALSE);
        }
        return FALSE;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_REMOVE_SELECTED) {
            if (ParticipantWizard *wizard = InviteDataOf(page))
                if (wizard->inviteList)
                    wizard->inviteList->RemoveSelected();
            // Removing may empty the list, which must disable Finish.
            UpdateInviteButtons(page);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
