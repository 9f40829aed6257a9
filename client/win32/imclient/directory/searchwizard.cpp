// The search wizards' shared state, the sheet set-up, the criteria page and
// the add-contact wizard (searchwizard.h).
#include "searchwizard.h"

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contacts/contactsctrl.h"
#include "controls/dlgheader.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "wizardstate.h"

// Runs the directory search wizards: the criteria page turns what is typed into criteria or a user
// id in this shared state, and the add-contact run hands the outcome to the main contact list.
// Each change on the page goes through FormChanged, which reads the controls into the state and
// then sets the sheet's buttons from it. A run clears the state and sets its page count before the
// sheet opens. The search, the searching flag and the results page's handle are accessed here
// under the lock.
WizardState g_wizard;

namespace {

const int kMaxCriterion = 128;
// Longer than the 128 characters the edits accept, so typed text is read whole.
const int kReadCriterion = 258;

const int kEdits[] = {IDC_NAME, IDC_USERID, IDC_FIRST_NAME_EDIT, IDC_LAST_NAME_EDIT, IDC_USERID_EDIT,
                      IDC_TITLE_EDIT, IDC_DEPARTMENT_EDIT};
// The advanced rows: edit, operator and label of each criterion.
struct Row {
    int edit, op, label;
};
// In the order of the CRIT_ indexes: ReadCriteria uses one index for both the row and the
// criterion, so reordering one side alone would mix up the fields.
const Row kRows[CRIT_COUNT] = {{IDC_FIRST_NAME_EDIT, IDC_FIRST_NAME_OP, IDC_FIRST_NAME_ROW},
                               {IDC_LAST_NAME_EDIT, IDC_LAST_NAME_OP, IDC_LAST_NAME_ROW},
                               {IDC_USERID_EDIT, IDC_USERID_OP, IDC_USERID_ROW},
                               {IDC_TITLE_EDIT, IDC_TITLE_OP, IDC_TITLE_ROW},
                               {IDC_DEPARTMENT_EDIT, IDC_DEPARTMENT_OP, IDC_DEPARTMENT_ROW}};
// Shown and hidden together when the form changes. IDC_BASIC is left out because it is visible
// just when these are not.
const int kBasicControls[] = {IDC_ADVANCED, IDC_BY_USERID, IDC_LABEL,     IDC_USERID,
                              IDC_BY_NAME,  IDC_NAME_LABEL, IDC_NAME, IDC_NAME_HINT};
// Indexed by the operator box's selection, so the order must match the strings added in
// WM_INITDIALOG: choice 1 is "contains" in both.
const TQSearchOperator kOperators[3] = {TQSearchStartsWith, TQSearchContains, TQSearchEquals};

UINT FocusMessage()
{
    // Registered once; the same string gives the same id throughout the session, and 0 means the
    // registration failed.
    static UINT message = RegisterWindowMessageW(L"TQWizardFocus");
    return message;
}

_bstr_t ItemTextOf(HWND page, int id)
{
    wchar_t text[kReadCriterion + 1] = L"";
    GetDlgItemTextW(page, id, text, kReadCriterion + 1);
    return text;
}

void Show(HWND page, int id, bool show) { ::ShowWindow(GetDlgItem(page, id), show ? SW_SHOW : SW_HIDE); }
void Enable(HWND page, int id, bool enable) { ::EnableWindow(GetDlgItem(page, id), enable); }

// A criterion counts when it holds something besides "*".
bool Filled(const _bstr_t &text)
{
    for (const wchar_t *p = ItemText(text); *p; ++p)
        if (*p != L'*')
            return true;
    return false;
}

// The advanced form hides the radio buttons but they keep their check, so the form has to be
// tested as well.
bool UserIdChosen(HWND page) { return !g_wizard.advanced && IsDlgButtonChecked(page, IDC_BY_USERID) == BST_CHECKED; }

// Overwrites every criterion, so nothing from the other form lingers. The basic form has one name
// for two criteria: typing "Ann" stores "Ann" as both CRIT_FIRST and CRIT_LAST, each with "starts
// with", and empties the other three.
void ReadCriteria(HWND page)
{
    if (!g_wizard.advanced) {
        _bstr_t name = ItemTextOf(page, IDC_NAME);
        g_wizard.typedUserId = ItemTextOf(page, IDC_USERID);
        for (int i = 0; i < CRIT_COUNT; ++i) {
            g_wizard.criteria[i].text = i == CRIT_FIRST || i == CRIT_LAST ? name : _bstr_t(L"");
            g_wizard.criteria[i].op = TQSearchStartsWith;
        }
        return;
    }
    // The advanced form has no typed id to add; one left from the basic form must not reach
    // AddWizardContacts, which falls back on it when no user is chosen.
    g_wizard.typedUserId = L"";
    for (int i = 0; i < CRIT_COUNT; ++i) {
        g_wizard.criteria[i].text = ItemTextOf(page, kRows[i].edit);
        LRESULT choice = SendDlgItemMessageW(page, kRows[i].op, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected; that counts as "starts with".
        g_wizard.criteria[i].op = kOperators[choice >= 0 && choice < 3 ? choice : 0];
    }
}

// Judges by the stored text, not the edits, so ReadCriteria must have run after the last change. A
// typed id can finish at once, while a search needs at least one filled criterion and goes on with
// Next: "*" alone enables neither.
void UpdateCriteriaButtons(HWND page)
{
    DWORD buttons;
    if (UserIdChosen(page)) {
        buttons = Filled(g_wizard.typedUserId) ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH;
    } else {
        bool any = false;
        for (const WizardCriterion &c : g_wizard.criteria)
            any = any || Filled(c.text);
        buttons = any ? PSWIZB_NEXT | PSWIZB_DISABLEDFINISH : PSWIZB_DISABLEDFINISH;
    }
    // With three pages another page comes before this one; with two this is the first and has
    // nothing to go back to.
    if (g_wizard.pageCount > 2)
        buttons |= PSWIZB_BACK;
    // Posted, as the sheet requires while it is still handling PSN_SETACTIVE.
    PostMessageW(GetParent(page), PSM_SETWIZBUTTONS, 0, buttons);
}

void FormChanged(HWND page)
{
    ReadCriteria(page);
    UpdateCriteriaButtons(page);
}

// The basic form's two choices: a search by name, or a typed user id.
void Choose(HWND page, bool userId)
{
    // Checked first, because FormChanged below asks the radio buttons which choice applies.
    CheckRadioButton(page, IDC_BY_NAME, IDC_BY_USERID, userId ? IDC_BY_USERID : IDC_BY_NAME);
    Enable(page, IDC_LABEL, userId);
    Enable(page, IDC_USERID, userId);
    for (int id : {IDC_NAME_LABEL, IDC_NAME, IDC_NAME_HINT, IDC_ADVANCED})
        Enable(page, id, !userId);
    // Next is moved onto Finish's place when the page becomes active, so just one of the two may
    // be visible.
    ShowSheetButton(GetParent(page), SHEET_NEXT, !userId);
    ShowSheetButton(GetParent(page), SHEET_FINISH, userId);
    // Comes after the enabling above: a disabled edit cannot take the focus.
    SetFocus(GetDlgItem(page, userId ? IDC_USERID : IDC_NAME));
    FormChanged(page);
}

void NameChoice(HWND page) { Choose(page, false); }
void UserIdChoice(HWND page) { Choose(page, true); }

void AdvancedForm(HWND page)
{
    for (int id : kBasicControls)
        Show(page, id, false);
    Show(page, IDC_BASIC, true);
    for (const Row &row : kRows) {
        Show(page, row.edit, true);
        Show(page, row.op, true);
        Show(page, row.label, true);
    }
    // Must be set before FormChanged, which reads the form this flag names.
    g_wizard.advanced = true;
    ShowSheetButton(GetParent(page), SHEET_NEXT, true);
    ShowSheetButton(GetParent(page), SHEET_FINISH, false);
    SetFocus(GetDlgItem(page, IDC_FIRST_NAME_EDIT));
    FormChanged(page);
}

void BasicForm(HWND page)
{
    for (int id : kBasicControls)
        Show(page, id, true);
    Show(page, IDC_BASIC, false);
    for (const Row &row : kRows) {
        Show(page, row.edit, false);
        Show(page, row.op, false);
        Show(page, row.label, false);
    }
    // Cleared before the choice is applied, or ReadCriteria would still read the advanced rows.
    // The radio buttons kept their check while hidden, so the user returns to the earlier choice.
    g_wizard.advanced = false;
    if (IsDlgButtonChecked(page, IDC_BY_USERID) == BST_CHECKED)
        UserIdChoice(page);
    else
        NameChoice(page);
}

RECT ButtonRect(HWND sheet, int id)
{
    RECT r = {0, 0, 0, 0};
    HWND button = GetDlgItem(sheet, id);
    if (button) {
        GetWindowRect(button, &r);
        // Passing two points makes the call treat them as a rectangle, which keeps left and right
        // in order when the sheet is mirrored.
        MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT *>(&r), 2);
    }
    return r;
}

// Lays out three places from right to left, using the widest button for the middle and left ones.
// With Cancel starting at 400, Finish at 310 to 390 and no button wider than 80, the gap is 10,
// the middle place 220 to 300 and the left one 130 to 210. It measures the buttons where they
// stand, so it has to run before they are moved.
void ComputeButtonPlaces(HWND sheet)
{
    RECT cancel = ButtonRect(sheet, IDCANCEL), finish = ButtonRect(sheet, SHEET_FINISH);
    RECT next = ButtonRect(sheet, SHEET_NEXT), back = ButtonRect(sheet, SHEET_BACK);
    const int gap = cancel.left - finish.right;
    int width = finish.right - finish.left;
    width = std::max<int>(width, next.right - next.left);
    width = std::max<int>(width, back.right - back.left);
    g_wizard.finishPlace = finish;
    g_wizard.middlePlace = {finish.left - gap - width, finish.top, finish.left - gap, finish.bottom};
    g_wizard.leftPlace = {g_wizard.middlePlace.left - gap - width, finish.top, g_wizard.middlePlace.left - gap,
                          finish.bottom};
}

// A criterion in use holds "*", which the search does not need.
void WarnOfWildcards(HWND page)
{
    bool star = false;
    if (g_wizard.advanced) {
        for (const WizardCriterion &c : g_wizard.criteria)
            star = star || wcschr(ItemText(c.text), L'*');
    } else {
        // The basic form's name is stored in both name criteria, so looking at the first is
        // enough.
        star = wcschr(ItemText(g_wizard.criteria[CRIT_FIRST].text), L'*') ||
               wcschr(ItemText(g_wizard.typedUserId), L'*');
    }
    if (!star)
        return;
    std::wstring text = ItemText(LoadResString(IDS_WILDCARD));
    if (!g_wizard.advanced)
        text += std::wstring(L" \n\n") + ItemText(LoadResString(IDS_WILDCARD_BASIC));
    ShowMessageBox(text.c_str(), 0);
}

// The page owns its banner through DWLP_USER from WM_INITDIALOG to WM_DESTROY; outside that span
// this gives null.
CDlgHeader *BannerOf(HWND page) { return reinterpret_cast<CDlgHeader *>(GetWindowLongPtrW(page, DWLP_USER)); }

} // namespace

// The place is in the sheet's client coordinates, as ButtonRect gives them. A button the sheet
// lacks is skipped.
void MoveSheetButton(HWND sheet, int id, const RECT &place)
{
    if (HWND button = GetDlgItem(sheet, id))
        SetWindowPos(button, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowSheetButton(HWND sheet, int id, bool show)
{
    if (HWND button = GetDlgItem(sheet, id))
        ::ShowWindow(button, show ? SW_SHOW : SW_HIDE);
}

void ApplyFinishCaption(HWND sheet)
{
    // An empty caption leaves the text the button already has.
    if (g_wizard.finishCaption.length())
        SetDlgItemTextW(sheet, SHEET_FINISH, g_wizard.finishCaption);
}

// Gives out the list itself, not a copy: what a caller changes here is what AddWizardContacts
// adds.
ContactItemList &WizardChosenUsers() { return g_wizard.chosen; }
// Null clears the caption. Set it before the run; RunAddContactWizard empties it afterwards, so it
// serves one run.
void SetWizardFinishCaption(const wchar_t *caption) { g_wizard.finishCaption = caption ? caption : L""; }
void SetWizardPageCount(int pages) { g_wizard.pageCount = pages; }
void SetWizardOptionEnabled(bool enabled) { g_wizard.optionEnabled = enabled; }
bool WizardOptionChosen() { return g_wizard.optionChosen; }
const _bstr_t &WizardTypedUserId() { return g_wizard.typedUserId; }

// Also forgets the target folder, so a caller sets the folder after this call.
void ClearWizardCriteria(bool typedUserIdToo)
{
    if (typedUserIdToo)
        g_wizard.typedUserId = L"";
    for (WizardCriterion &c : g_wizard.criteria) {
        c.text = L"";
        c.op = TQSearchStartsWith;
    }
    g_wizard.targetFolder = L"";
}

void BeginPickerRun(bool optionEnabled)
{
    // The user id typed earlier is kept, unlike in the add-contact run.
    ClearWizardCriteria(false);
    g_wizard.optionEnabled = optionEnabled;
    EnterCriticalSection(&g_wizard.lock);
    g_wizard.resultsPage = nullptr;
    LeaveCriticalSection(&g_wizard.lock);
    g_wizard.pageCount = 3;
}

void TurnToSearchPages(HWND sheet)
{
    // Page indexes start at 0, so this is the second page. The message is sent, so the page has
    // been activated before the caption is set, and this caption replaces one applied during
    // activation.
    SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
    SetDlgItemTextW(sheet, SHEET_FINISH, ItemText(LoadResString(IDS_CAPTION_FINISH)));
    ShowSheetButton(sheet, SHEET_BACK, true);
    ShowSheetButton(sheet, SHEET_NEXT, true);
}

void ShowPickerFirstPage(HWND sheet)
{
    SetDlgItemTextW(sheet, SHEET_FINISH, ItemText(LoadResString(IDS_CAPTION_OK)));
    ShowSheetButton(sheet, SHEET_FINISH, true);
    ShowSheetButton(sheet, SHEET_NEXT, false);
    ShowSheetButton(sheet, SHEET_BACK, false);
}

// A snapshot: the value may change as soon as the lock is left.
bool WizardSearching()
{
    EnterCriticalSection(&g_wizard.lock);
    bool searching = g_wizard.searching;
    LeaveCriticalSection(&g_wizard.lock);
    return searching;
}

HWND WizardResultsPage()
{
    EnterCriticalSection(&g_wizard.lock);
    HWND page = g_wizard.resultsPage;
    LeaveCriticalSection(&g_wizard.lock);
    return page;
}

// Remembers which form was open; WM_INITDIALOG reads it back for the next wizard.
void StoreAdvancedSearchChoice() { g_prefsStore.SetAdvancedSearch(g_wizard.advanced ? 1 : 0); }

// A running worker holds a reference of its own: the state's can always go.
void ResetWizardSearch()
{
    EnterCriticalSection(&g_wizard.lock);
    ITQUserSearch *search = g_wizard.search;
    // Taken out of the state under the lock but released outside it, since a last release can run
    // the object's clean-up. A second call finds null and does nothing.
    g_wizard.search = nullptr;
    LeaveCriticalSection(&g_wizard.lock);
    if (search)
        search->Release();
}

// Empties the chosen users too, so call it once they have been added or read.
void EndWizardSearch()
{
    g_wizard.chosen.DeleteAll();
    ResetWizardSearch();
}

INT_PTR CALLBACK CriteriaPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The second test matters if registration failed: the id would then be 0, which is WM_NULL.
    // Applying the current choice again puts the focus in the right edit and restores the buttons'
    // visibility.
    if (msg == FocusMessage() && msg) {
        if (g_wizard.advanced)
            AdvancedForm(page);
        else if (IsDlgButtonChecked(page, IDC_BY_USERID) == BST_CHECKED)
            UserIdChoice(page);
        else
            NameChoice(page);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG: {
        CDlgHeader *banner = new CDlgHeader;
        banner->Create(page, IDC_HEADER_PLACE);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(banner));
        // Done here because PSN_SETACTIVE, which comes later, moves the buttons away from these
        // places.
        ComputeButtonPlaces(GetParent(page));
        for (const Row &row : kRows) {
            for (UINT text : {IDS_OP_STARTS_WITH, IDS_OP_CONTAINS, IDS_OP_EQUALS})
                SendDlgItemMessageW(page, row.op, CB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(ItemText(LoadResString(text))));
            SendDlgItemMessageW(page, row.op, CB_SETCURSEL, 0, 0);
        }
        for (int id : kEdits)
            SendDlgItemMessageW(page, id, EM_LIMITTEXT, kMaxCriterion, 0);
        g_wizard.advanced = g_prefsStore.GetAdvancedSearch() != 0;
        CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
        // Without a signed-in user who may search, the name choice and with it the advanced form
        // stay out of reach: Choose disables IDC_ADVANCED for a user id, and IDC_BY_NAME is
        // disabled below.
        if (user && ProvUserCanSearch(user)) {
            if (g_wizard.advanced) {
                AdvancedForm(page);
            } else {
                // BasicForm picks its choice from the radio buttons, so one must be checked
                // beforehand.
                CheckRadioButton(page, IDC_BY_NAME, IDC_BY_USERID, IDC_BY_NAME);
                BasicForm(page);
            }
        } else {
            // Only a typed user id can be added.
            CheckRadioButton(page, IDC_BY_NAME, IDC_BY_USERID, IDC_BY_USERID);
            BasicForm(page);
            Enable(page, IDC_BY_NAME, false);
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        HWND sheet = GetParent(page);
        switch (header->code) {
        case PSN_SETACTIVE:
            UpdateCriteriaButtons(page);
            MoveSheetButton(sheet, SHEET_BACK, g_wizard.middlePlace);
            MoveSheetButton(sheet, SHEET_NEXT, g_wizard.finishPlace);
            ApplyFinishCaption(sheet);
            // Posted so that it arrives after the sheet has finished activating the page and
            // setting the focus itself.
            PostMessageW(page, FocusMessage(), 0, 0);
            // A dialog procedure returns a notification's result through DWLP_MSGRESULT; 0 accepts
            // the activation.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_WIZNEXT:
            StoreAdvancedSearchChoice();
            // The warning just informs: the result 0 below lets the sheet go on to the next page.
            WarnOfWildcards(page);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        // Cancelling stores the form too; for Finish, RunAddContactWizard does it.
        case PSN_RESET:
            StoreAdvancedSearchChoice();
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code == EN_CHANGE) {
            FormChanged(page);
        } else if (code == CBN_SELENDOK) {
            // An operator does not affect which buttons are enabled, so they are left as they are.
            ReadCriteria(page);
        } else if (code == BN_CLICKED) {
            switch (id) {
            case IDC_BASIC: BasicForm(page); break;
            case IDC_ADVANCED: AdvancedForm(page); break;
            case IDC_BY_USERID: UserIdChoice(page); break;
            case IDC_BY_NAME: NameChoice(page); break;
            default: return FALSE;
            }
        } else {
            return FALSE;
        }
        return TRUE;
    }
    case WM_DESTROY:
        if (CDlgHeader *banner = BannerOf(page)) {
            // Cleared before the banner goes, so that messages during its destruction cannot find
            // it through BannerOf.
            SetWindowLongPtrW(page, DWLP_USER, 0);
            if (banner->IsWindow())
                banner->DestroyWindow();
            delete banner;
        }
        return FALSE;
    }
    return FALSE;
}

int CALLBACK WizardSheetCallback(HWND sheet, UINT msg, LPARAM)
{
    // Mirrors the whole sheet for right-to-left languages, once its window exists.
    if (msg == PSCB_INITIALIZED && g_rightToLeft)
        SetWindowLongPtrW(sheet, GWL_EXSTYLE, GetWindowLongPtrW(sheet, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    return 0;
}

// Gives null when the dialog template cannot be loaded; RunWizardSheet accepts that and gives up
// the whole sheet, so callers need not check.
HPROPSHEETPAGE CreateWizardPage(UINT templateId, DLGPROC proc, LPARAM context, const wchar_t *title)
{
    PROPSHEETPAGEW page = {};
    page.dwSize = sizeof(page);
    page.dwFlags = PSP_DLGINDIRECT | (title ? PSP_USETITLE : 0);
    page.hInstance = tqatl::ModuleInstance();
    page.pResource = tqatl::LoadDialogTemplate(templateId);
    page.pfnDlgProc = proc;
    page.lParam = context;
    page.pszTitle = title;
    return page.pResource ? CreatePropertySheetPageW(&page) : nullptr;
}

// Takes over the pages in every case: PropertySheetW destroys those it is given, and if one is
// null the others are destroyed here. Returns a positive value for Finish, 0 for Cancel and -1 on
// failure.
INT_PTR RunWizardSheet(HWND parent, HPROPSHEETPAGE *pages, int count)
{
    for (int i = 0; i < count; ++i)
        if (!pages[i]) {
            for (int j = 0; j < count; ++j)
                if (pages[j])
                    DestroyPropertySheetPage(pages[j]);
            return -1;
        }
    // The list view and animation classes must be registered before a page using them is created,
    // or its dialog would fail.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_ANIMATE_CLASS};
    InitCommonControlsEx(&controls);
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_WIZARD | PSH_WIZARDHASFINISH | PSH_USECALLBACK | (g_rightToLeft ? PSH_RTLREADING : 0);
    header.hwndParent = parent;
    header.hInstance = tqatl::ModuleInstance();
    header.nPages = count;
    header.nStartPage = 0;
    header.phpage = pages;
    header.pfnCallback = WizardSheetCallback;
    return PropertySheetW(&header);
}

int RunAddContactWizard(HWND parent, bool optionEnabled)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return 0;
    ClearWizardCriteria(true);
    // The folder of the main list's selected contact, or its selected
    // folder; the root means none.
    if (CContactsCtrl *main = MainContactsCtrl()) {
        // A selected contact decides first; failing that, the first selected folder row. For the
        // root the target stays empty.
        CComPtr<ITQFolder> folder;
        if (ITQContact *contact = main->GetSelectedContact())
            ProvContactGetParentFolder(contact, &folder);
        if (!folder)
            for (ContactTreeItem *row = main->Tree().GetNextSelected(nullptr); row && !folder;
                 row = main->Tree().GetNextSelected(row))
                if (row->kind == ContactTreeItem::KIND_FOLDER)
                    folder = row->folder;
        if (folder && !ProvFolderGetIsRoot(folder))
            g_wizard.targetFolder = ProvFolderGetName(folder);
    }
    g_wizard.optionEnabled = optionEnabled;
    EnterCriticalSection(&g_wizard.lock);
    g_wizard.resultsPage = nullptr;
    LeaveCriticalSection(&g_wizard.lock);
    g_wizard.pageCount = 2;
    HPROPSHEETPAGE pages[2] = {CreateWizardPage(IDD_SEARCH_CRITERIA, CriteriaPageProc, 0),
                               CreateWizardPage(IDD_SEARCH_RESULTS, ResultsPageProc, 0)};
    INT_PTR result = RunWizardSheet(parent, pages, 2);
    int added = 0;
    // Cancel gives 0 and failure -1; neither adds anything.
    if (result > 0) {
        if (parent)
            UpdateWindow(parent);
        StoreAdvancedSearchChoice();
        added = AddWizardContacts();
    }
    g_wizard.finishCaption = L"";
    return added;
}

// The result is 1 for success and 0 for failure, not a number of contacts: adding five users gives
// 1. One user and several go to the main list by different calls; with none chosen, the typed user
// id is added instead.
int AddWizardContacts()
{
    CContactsCtrl *main = MainContactsCtrl();
    if (!main)
        return 0;
    const wchar_t *folder = ItemText(g_wizard.targetFolder);
    ContactItemList &chosen = g_wizard.chosen;
    const int count = chosen.GetCount();
    if (count == 1)
        return main->AddContactToFolder(chosen.GetObjectAt(0), folder) ? 1 : 0;
    if (count > 1) {
        std::vector<ITQContact *> contacts;
        for (int i = 0; i < count; ++i)
            contacts.push_back(chosen.GetObjectAt(i));
        return main->AddContactsToFolder(contacts.data(), count, folder) ? 1 : 0;
    }
    return main->AddContactById(ItemText(g_wizard.typedUserId), folder) ? 1 : 0;
}
