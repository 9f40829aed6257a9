// The user picker (userpicker.h) and its first page.
#include "userpicker.h"

#include <commctrl.h>
#include <prsht.h>

#include "contacts/contactsctrl.h"
#include "controls/dlgheader.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "searchwizard.h"
#include "util/clutilwindows.h"
#include "wizardstate.h"

namespace {

// Runs the picker wizard and answers afterwards for whom it chose. RunUserPickerWizard lends the
// caller's UserPicker to the first page, which builds its contact list there when it starts and
// copies the list's selection into g_wizard.chosen when Finish is pressed. That shared state
// outlives the sheet, so GetPickedUser and LookupTypedUser read it after the run. The list belongs
// to the run and not to the page: it is deleted once the sheet has returned.
bool IsOfflineLike(TQPresenceState p) { return p == TQPrsInvalid || p == TQPrsOffline || p == TQPrsUnknown; }

struct PageData {
    UserPicker *picker;
    CDlgHeader *banner;
};

} // namespace

bool ListShowsContact(CContactsCtrl &list)
{
    for (ContactTreeItem *row : list.Tree().Rows())
        if (row->kind == ContactTreeItem::KIND_CONTACT)
            return true;
    return false;
}

CContactsCtrl *CreatePickerContactList(HWND page, int filter)
{
    CContactsCtrl *list = new CContactsCtrl;
    _bstr_t caption = LoadResString(IDS_TAB_CONTACTS);
    // On failure the object still comes back, without a window, so callers test IsWindow rather
    // than null before they use the list.
    if (!list->CreateOverItem(page, IDC_CONTACTS_PLACE, false, true, ItemText(caption)))
        return list;
    list->SetSort(1);
    list->EnableContextMenu(false);
    list->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    list->SetFilter(filter);
    list->LoadContactList();
    // Folder rows stay whatever the filter: a list without a contact row
    // shows nobody, and then everyone is shown.
    if (filter != 0 && !ListShowsContact(*list))
        list->SetFilter(0);
    list->SnapHeightToRows();
    return list;
}

// Takes the pointer by reference and clears it, so a second call does nothing. The list's window
// usually went with the page that held it, and then only the object is left to delete.
void DeletePickerContactList(CContactsCtrl *&list)
{
    if (!list)
        return;
    if (list->IsWindow())
        list->DestroyWindow();
    delete list;
    list = nullptr;
}

namespace {

PageData *DataOf(HWND page) { return reinterpret_cast<PageData *>(GetWindowLongPtrW(page, DWLP_USER)); }

void UpdatePickerButtons(HWND page)
{
    PageData *data = DataOf(page);
    bool any = false;
    if (data && data->picker->list) {
        ContactItemList selection;
        data->picker->list->GetSelection(selection);
        any = selection.GetCount() > 0;
    }
    // Posted, so the sheet changes its buttons after the notification being handled has returned.
    // Neither flag includes Back or Next.
    PostMessageW(GetParent(page), PSM_SETWIZBUTTONS, 0, any ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH);
}

} // namespace

// The main list's rows belong to another tree, so each contact is found again by its folder's name
// and its DN. One online contact is enough to carry over the whole selection: of two offline and
// one online, all three are selected. With three offline ones and evenOffline false, the function
// returns before ClearSelection and the list keeps what it had.
void PreselectMainSelection(CContactsCtrl *list, bool evenOffline)
{
    CContactsCtrl *main = MainContactsCtrl();
    if (!main || main == list)
        return;
    std::vector<ITQContact *> selected;
    bool online = false;
    for (ContactTreeItem *row = main->Tree().GetNextSelected(nullptr); row; row = main->Tree().GetNextSelected(row))
        if (row->kind == ContactTreeItem::KIND_CONTACT && row->object) {
            selected.push_back(row->object);
            online = online || !IsOfflineLike(ProvContactGetAvailability(row->object));
        }
    if (!online && !evenOffline)
        return;
    list->ClearSelection();
    for (ITQContact *contact : selected) {
        // Declared inside the loop, so each pass starts with the null pointer that CComPtr's
        // address operator expects and releases its folder at the end.
        CComPtr<ITQFolder> folder;
        ProvContactGetParentFolder(contact, &folder);
        list->SelectContact(ItemText(ProvFolderGetName(folder)), ItemText(ProvContactGetDN(contact)));
    }
}

bool HandleContactsPageCommand(HWND page, UINT msg, WPARAM wParam)
{
    HWND sheet = GetParent(page);
    if (msg == WM_USER + 4) { // a contact of the list was double-clicked
        // Posted, so that Finish is pressed after the double-click has been handled; the selection
        // is then collected through PSN_WIZFINISH, as with the button itself.
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        return true;
    }
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED ||
        (LOWORD(wParam) != IDC_BY_NAME && LOWORD(wParam) != IDC_SEARCH_DIRECTORY))
        return false;
    TurnToSearchPages(sheet);
    return true;
}

void DeleteBanner(CDlgHeader *banner)
{
    if (banner && banner->IsWindow())
        banner->DestroyWindow();
    delete banner;
}

// Has to come before the run, since the page reads the mode once, while it is being initialised.
void SetUserPickerMode(UserPicker *picker, int mode)
{
    if (picker)
        picker->mode = mode;
}

INT_PTR CALLBACK PickerContactsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // A property page gets its own PROPSHEETPAGEW here, and the lParam inside it is the
        // caller's picker.
        const PROPSHEETPAGEW *sheetPage = reinterpret_cast<const PROPSHEETPAGEW *>(lParam);
        PageData *data = new PageData{reinterpret_cast<UserPicker *>(sheetPage->lParam), new CDlgHeader};
        // Stored before the list is made, so that notifications sent meanwhile find the page's
        // data; with the list pointer still null they leave Finish disabled.
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
        data->banner->Create(page, IDC_HEADER_PLACE);
        UserPicker *picker = data->picker;
        picker->list = CreatePickerContactList(page, picker->mode);
        if (picker->list->IsWindow())
            PreselectMainSelection(picker->list, false);
        CenterWindowEx(GetParent(page), GetWindow(GetParent(page), GW_OWNER));
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        PageData *data = DataOf(page);
        HWND sheet = GetParent(page);
        switch (header->code) {
        // Comes also when the user returns from the search pages, so the buttons and the focus are
        // set anew each time. The zero message result accepts the activation.
        case PSN_SETACTIVE:
            UpdatePickerButtons(page);
            ShowPickerFirstPage(sheet);
            if (data && data->picker->list)
                data->picker->list->FocusTree();
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW: UpdatePickerButtons(page); return TRUE;
        case PSN_WIZFINISH:
            // Emptied first, so a page without a list ends with nobody chosen instead of with the
            // users of an earlier run.
            g_wizard.chosen.DeleteAll();
            if (data && data->picker->list)
                data->picker->list->GetSelection(g_wizard.chosen);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
    case WM_USER + 4: return HandleContactsPageCommand(page, msg, wParam);
    case WM_DESTROY:
        if (PageData *data = DataOf(page)) {
            // Cleared before the data is deleted, so that DataOf gives null to any later message.
            // The picker and its list are not the page's to delete.
            SetWindowLongPtrW(page, DWLP_USER, 0);
            DeleteBanner(data->banner);
            delete data;
        }
        return FALSE;
    }
    return FALSE;
}

bool RunUserPickerWizard(UserPicker *picker, HWND parent)
{
    if (!picker)
        return false;
    // Resets the shared wizard state before the pages are made, since they work on it from their
    // first message on.
    BeginPickerRun(true);
    _bstr_t title = LoadResString(IDS_PICK_TITLE);
    HPROPSHEETPAGE pages[3] = {
        CreateWizardPage(IDD_PICK_FROM_CONTACTS, PickerContactsPageProc, reinterpret_cast<LPARAM>(picker),
                         ItemText(title)),
        CreateWizardPage(IDD_SEARCH_CRITERIA, CriteriaPageProc, 0),
        CreateWizardPage(IDD_SEARCH_RESULTS, ResultsPageProc, 0)};
    INT_PTR result = RunWizardSheet(parent, pages, 3);
    // Done however the sheet ended. The selection has already been copied at Finish, and the
    // picker is left with a null list, ready for another run.
    DeletePickerContactList(picker->list);
    // PropertySheetW answers a positive value for Finish, 0 for Cancel and -1 for an error, so
    // only Finish counts as true.
    return result > 0;
}

int GetPickedUserCount() { return g_wizard.chosen.GetCount(); }

ITQContact *GetPickedUser(int n)
{
    ITQContact *contact = n >= 0 && n < g_wizard.chosen.GetCount() ? g_wizard.chosen.GetObjectAt(n) : nullptr;
    if (contact)
        contact->AddRef();
    return contact;
}

ITQContact *LookupTypedUser()
{
    // An empty user id gives null without asking the provider.
    if (!g_providerHolder || !g_wizard.typedUserId.length())
        return nullptr;
    CComPtr<ITQContact> contact = g_providerHolder->LookupUser(g_wizard.typedUserId);
    // Detach hands the reference to the caller instead of releasing it on return.
    return contact.Detach();
}
