// The Privacy page of the preferences dialog (see prefsprivacy.h).
#include "prefsprivacy.h"

#include <windowsx.h>

#include <vector>

#include "contacts/contactitem.h"
#include "controls/bitmapimage.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "directory/searchwizard.h"
#include "privacypicker.h"
#include "prefslinks.h"
#include "provcalls.h"
#include "util/clutilfonts.h"
#include "util/waitcursor.h"

namespace {

const int kRowHeight = 20;

// The link is optional: while no callback is set, the server's list counts as unchanged.
bool PrivacyListChanged() { return g_prefsLinks.privacyListChanged && g_prefsLinks.privacyListChanged(); }

// LB_GETSELCOUNT answers LB_ERR, a negative number, on failure, so only a positive count sizes the
// vector. The result is empty when nothing is selected, and callers test for that.
std::vector<int> SelectedRows(HWND list)
{
    int count = ListBox_GetSelCount(list);
    std::vector<int> rows(count > 0 ? (size_t)count : 0);
    if (count > 0)
        ListBox_GetSelItems(list, count, rows.data());
    return rows;
}

// The item data of a row is a plain pointer to an entry held by m_allowed or m_denied, so the row
// must not outlive the entry. LB_ERR has to be tested before the cast, or -1 would pass as a
// pointer.
PrivacyEntry *EntryAt(HWND list, int row)
{
    LRESULT data = ::SendMessageW(list, LB_GETITEMDATA, (WPARAM)row, 0);
    return data == LB_ERR ? nullptr : (PrivacyEntry *)data;
}

// Two contacts are the same user when their DNs match exactly, case included. A contact without a
// DN matches nobody, not even another one without a DN.
bool SameDn(ITQContact *a, ITQContact *b)
{
    if (!a || !b)
        return false;
    _bstr_t x = ProvContactGetDN(a), y = ProvContactGetDN(b);
    return x.length() && y.length() && !wcscmp(x, y);
}

} // namespace

// The fonts are made in OnInitDialog, so both are still null when the page was never opened.
CPrefsPrivacyDlg::~CPrefsPrivacyDlg()
{
    if (m_normal)
        ::DeleteObject(m_normal);
    if (m_bold)
        ::DeleteObject(m_bold);
}

LRESULT CPrefsPrivacyDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    _bstr_t face;
    GetDefaultLogFont(face);
    LOGFONTW lf = {};
    lf.lfHeight = FontHeightOrDefault(8);
    lf.lfCharSet = 1;
    lstrcpynW(lf.lfFaceName, face.length() ? (const wchar_t *)face : L"", LF_FACESIZE);
    lf.lfWeight = FW_NORMAL;
    // One LOGFONTW serves both fonts, with only the weight changed between the calls. They are
    // made before Reload fills the lists, because OnDrawItem selects them for the rows.
    m_normal = ::CreateFontIndirectW(&lf);
    lf.lfWeight = FW_BOLD;
    m_bold = ::CreateFontIndirectW(&lf);
    Reload();
    return TRUE;
}

// Reads both lists from the server and returns 0 or the provider's error. The inner block ends the
// wait cursor before ShowProviderError can put up a message.
int CPrefsPrivacyDlg::LoadLists()
{
    int result = 0;
    {
        WaitCursor wait;
        if (!SignedInUser())
            return 0;
        // Rows of the list boxes point to the entries dropped here, so the boxes must already be
        // empty. Apply clears them before it calls Reload for that reason.
        m_allowed.RemoveAll();
        m_denied.RemoveAll();
        try {
            int allowed = g_prefsStore.LoadPrivacyAllowedList(m_allowed);
            int denied = g_prefsStore.LoadPrivacyDeniedList(m_denied);
            // Both lists are read even when the first one fails. If both fail, the error of the
            // denied list is the one reported.
            result = denied ? denied : allowed;
        } catch (const _com_error &) {
            // The user has no settings object: the lists stay empty.
            return 0;
        }
        // The change mark is cleared only after both lists were read. After a failed read it stays
        // set, so the next Apply still sees the change.
        if (!result && g_prefsLinks.clearPrivacyListChanged)
            g_prefsLinks.clearPrivacyListChanged();
    }
    ShowProviderError(result);
    return result;
}

// The box is not emptied here, so a caller that fills it again must reset it first or the rows
// would double. Entries marked as removed stay in the list without a row.
void CPrefsPrivacyDlg::FillList(int id, PrivacyList &list)
{
    HWND box = GetDlgItem(id);
    for (int i = 0; i < list.GetCount(); ++i)
        if (!list.At(i)->removed)
            ListBox_AddItemData(box, (LPARAM)list.At(i));
    if (ListBox_GetCount(box) > 0)
        ListBox_SetSel(box, TRUE, 0);
}

void CPrefsPrivacyDlg::Reload()
{
    LoadLists();
    // While this is set, OnListSelChange leaves the buttons alone. They are set once at the end,
    // when both boxes are filled and m_focused is known.
    m_initialising = true;
    FillList(IDC_ALLOWED_LIST, m_allowed);
    FillList(IDC_DENIED_LIST, m_denied);
    m_initialising = false;
    // The focus starts in the list without the rule: that is where users
    // are usually added.
    m_focused = RuleList() == IDC_DENIED_LIST ? IDC_ALLOWED_LIST : IDC_DENIED_LIST;
    ::SetFocus(GetDlgItem(m_focused));
    UpdateControls(m_focused);
}

// Only the denied list is searched. Without a marker in it the answer is the allowed list, which
// is also the result when both lists are empty.
int CPrefsPrivacyDlg::RuleList() const
{
    for (int i = 0; i < m_denied.GetCount(); ++i)
        if (const_cast<PrivacyList &>(m_denied).At(i)->marker)
            return IDC_DENIED_LIST;
    return IDC_ALLOWED_LIST;
}

// Sets the four buttons from the user's rights and the rows selected in the box `id`. The
// direction of a move comes from m_focused, so that member must be up to date before the call.
void CPrefsPrivacyDlg::UpdateControls(int id)
{
    CComPtr<ITQUser> user = SignedInUser();
    CComPtr<ITQUserSettings> settings = user ? ProvUserGetUserSettings(user) : CComPtr<ITQUserSettings>();
    if (!settings || !ProvUserSettingsCanModifyPrivacyList(settings)) {
        EnableItem(m_hWnd, IDC_MOVE_TO_DENIED, false);
        EnableItem(m_hWnd, IDC_PRIVACY_ADD, false);
        EnableItem(m_hWnd, IDC_MOVE_TO_ALLOWED, false);
        EnableItem(m_hWnd, IDC_PRIVACY_REMOVE, false);
        return;
    }
    // Adding needs no selection, only the right to change the list, so this button is on even when
    // both lists are empty.
    EnableItem(m_hWnd, IDC_PRIVACY_ADD, true);
    std::vector<int> rows = SelectedRows(GetDlgItem(id));
    int move = m_focused == IDC_ALLOWED_LIST ? IDC_MOVE_TO_DENIED : IDC_MOVE_TO_ALLOWED;
    int other = move == IDC_MOVE_TO_DENIED ? IDC_MOVE_TO_ALLOWED : IDC_MOVE_TO_DENIED;
    if (rows.empty()) {
        EnableItem(m_hWnd, IDC_MOVE_TO_DENIED, false);
        EnableItem(m_hWnd, IDC_MOVE_TO_ALLOWED, false);
        EnableItem(m_hWnd, IDC_PRIVACY_REMOVE, false);
        return;
    }
    // One such row decides for the whole selection. The rule is tested before the lock: with the
    // rule and a locked user selected together the move stays enabled, and MoveSelected then skips
    // the locked user.
    bool rule = false, locked = false;
    for (int row : rows)
        if (PrivacyEntry *e = EntryAt(GetDlgItem(id), row)) {
            rule = rule || e->marker;
            locked = locked || e->locked;
        }
    EnableItem(m_hWnd, other, false);
    if (rule) {
        // The rule can be moved, not removed.
        EnableItem(m_hWnd, move, true);
        EnableItem(m_hWnd, IDC_PRIVACY_REMOVE, false);
    } else if (locked) {
        EnableItem(m_hWnd, move, false);
        EnableItem(m_hWnd, IDC_PRIVACY_REMOVE, false);
    } else {
        EnableItem(m_hWnd, move, true);
        EnableItem(m_hWnd, IDC_PRIVACY_REMOVE, true);
    }
}

// The message map sends this notification code here from whichever control it comes. Clearing
// `handled` lets other handlers see it when it is not from one of the two lists.
LRESULT CPrefsPrivacyDlg::OnListFocus(WORD, WORD id, HWND, BOOL &handled)
{
    if (id != IDC_ALLOWED_LIST && id != IDC_DENIED_LIST) {
        handled = FALSE;
        return 0;
    }
    m_focused = id;
    HWND other = GetDlgItem(id == IDC_ALLOWED_LIST ? IDC_DENIED_LIST : IDC_ALLOWED_LIST);
    // The index -1 addresses all rows. Clearing the other box keeps the selection in one list at a
    // time, which lets Remove and Move work on m_focused alone.
    ListBox_SetSel(other, FALSE, -1);
    HWND list = GetDlgItem(id);
    // A list entered without a selection gets its first row selected, so the buttons have
    // something to act on.
    if (ListBox_GetSelCount(list) <= 0 && ListBox_GetCount(list) > 0)
        ListBox_SetSel(list, TRUE, 0);
    UpdateControls(id);
    return 0;
}

LRESULT CPrefsPrivacyDlg::OnListSelChange(WORD, WORD id, HWND, BOOL &handled)
{
    if (id != IDC_ALLOWED_LIST && id != IDC_DENIED_LIST) {
        handled = FALSE;
        return 0;
    }
    if (!m_initialising)
        UpdateControls(id);
    return 0;
}

// `first` is the topmost row that was selected before the deletion. The row that moved up into its
// place is selected, or the last one when there is none: with first 2 and two rows left, row 1 is
// taken.
void CPrefsPrivacyDlg::SelectAfterRemoval(HWND list, int first, int)
{
    ListBox_SetSel(list, FALSE, -1);
    int count = ListBox_GetCount(list);
    if (count <= 0)
        return;
    ListBox_SetSel(list, TRUE, first < count ? first : count - 1);
}

void CPrefsPrivacyDlg::RemoveSelected()
{
    HWND list = GetDlgItem(m_focused);
    std::vector<int> rows = SelectedRows(list);
    if (rows.empty())
        return;
    int countBefore = ListBox_GetCount(list);
    // Going from the last row to the first keeps the remaining indexes valid, since deleting a row
    // shifts only those below it.
    for (size_t i = rows.size(); i-- > 0;) {
        PrivacyEntry *e = EntryAt(list, rows[i]);
        // The rule and locked entries are never removed.
        if (!e || e->marker || e->locked)
            continue;
        // The entry is only marked and loses its row. It has to stay in the PrivacyList, because
        // that list is what Apply hands to the store to save.
        e->removed = 1;
        ListBox_DeleteString(list, rows[i]);
    }
    SelectAfterRemoval(list, rows.front(), countBefore);
    UpdateControls(m_focused);
    SetChanged();
}

// A move is a removal from the focused list and an addition to the other one, with a separate
// entry in each. Unlike RemoveSelected it lets the rule through, and skips only locked entries.
void CPrefsPrivacyDlg::MoveSelected()
{
    HWND list = GetDlgItem(m_focused);
    std::vector<int> rows = SelectedRows(list);
    if (rows.empty())
        return;
    int target = m_focused == IDC_ALLOWED_LIST ? IDC_DENIED_LIST : IDC_ALLOWED_LIST;
    int countBefore = ListBox_GetCount(list);
    for (size_t i = rows.size(); i-- > 0;) {
        PrivacyEntry *e = EntryAt(list, rows[i]);
        if (!e || e->locked)
            continue;
        e->removed = 1;
        ListBox_DeleteString(list, rows[i]);
        // `e` is still valid here because deleting the row does not delete the entry. The new row
        // is not selected, as the selection stays in the list the user is working in.
        AddEntry(target, e->contact, e->marker != 0, false);
    }
    SelectAfterRemoval(list, rows.front(), countBefore);
    UpdateControls(m_focused);
    ::SetFocus(list);
    SetChanged();
}

// Entries marked as removed are found too, so callers must look at that mark themselves. With
// everybodyElse set, the contact is not used and may be null, as it is for the rule's entry.
PrivacyEntry *CPrefsPrivacyDlg::FindEntry(PrivacyList &list, ITQContact *contact, bool everybodyElse)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        PrivacyEntry *e = list.At(i);
        if (everybodyElse ? e->marker != 0 : (!e->marker && SameDn(e->contact, contact)))
            return e;
    }
    return nullptr;
}

// Puts a user or the rule into a list and makes sure it has a row. A user moved away and back
// finds the old entry, whose removed mark is cleared, so no second entry for the same user arises.
void CPrefsPrivacyDlg::AddEntry(int id, ITQContact *contact, bool everybodyElse, bool select)
{
    PrivacyList &list = ListOf(id);
    PrivacyEntry *entry = FindEntry(list, contact, everybodyElse);
    if (entry) {
        // Taken out here earlier and not yet sent: the server never knew.
        if (entry->removed)
            entry->removed = 0;
        else
            entry->added = 1;
    } else {
        entry = new PrivacyEntry;
        entry->added = 1;
        entry->marker = everybodyElse ? 1 : 0;
        // The rule's entry has neither contact nor name. OnDrawItem takes its text from the
        // resources instead.
        if (!everybodyElse) {
            entry->contact = contact;
            entry->displayName = ProvContactGetDisplayName(contact);
        }
        if (!list.Append(entry))
            return;
    }
    HWND box = GetDlgItem(id);
    // Already a row (an entry that was not removed): nothing more to show.
    for (int i = 0; i < ListBox_GetCount(box); ++i)
        if (EntryAt(box, i) == entry)
            return;
    // A sorted box places the row by OnCompareItem, so the returned index tells where it went. It
    // is negative when the row could not be added.
    int row = ListBox_AddItemData(box, (LPARAM)entry);
    if (select && row >= 0) {
        ListBox_SetSel(box, FALSE, -1);
        if (id == m_focused)
            ListBox_SetSel(box, TRUE, row);
    }
}

// The chosen users become exceptions to the rule, so they go to the list without it: when
// everybody else is denied, they are added to the allowed list.
void CPrefsPrivacyDlg::AddChosen(ContactItemList &chosen)
{
    int target = RuleList() == IDC_DENIED_LIST ? IDC_ALLOWED_LIST : IDC_DENIED_LIST;
    PrivacyList &here = ListOf(target);
    PrivacyList &other = ListOf(target == IDC_ALLOWED_LIST ? IDC_DENIED_LIST : IDC_ALLOWED_LIST);
    // This is read before the loop, while the box may still be empty. When several users are then
    // added, each new row takes over the selection, so the last one keeps it if this list has the
    // focus.
    bool selectNew = ListBox_GetCount(GetDlgItem(target)) == 0;
    CComPtr<ITQUser> user = SignedInUser();
    _bstr_t own = user ? ProvContactGetDN(user) : _bstr_t();
    int added = 0, chosenCount = 0;
    bool self = false, inHere = false, inOther = false;
    for (int i = 0; ITQContact *c = chosen.GetObjectAt(i); ++i) {
        ++chosenCount;
        _bstr_t dn = ProvContactGetDN(c);
        if (own.length() && dn.length() && !_wcsicmp(dn, own)) {
            self = true;
            continue;
        }
        // A user who stands in the other list is refused, not moved; the move buttons are there
        // for that.
        PrivacyEntry *there = FindEntry(other, c, false);
        if (there && !there->removed) {
            inOther = true;
            continue;
        }
        // An entry marked as removed does not count as present. It goes on to AddEntry, which
        // brings it back.
        PrivacyEntry *mine = FindEntry(here, c, false);
        if (mine && !mine->removed) {
            inHere = true;
            continue;
        }
        AddEntry(target, c, false, selectNew);
        ++added;
    }
    UpdateControls(m_focused);
    // A refusal is reported when a single user was chosen or when nobody could be added. With
    // three chosen and one already listed, two are added and nothing is said. If several reasons
    // apply, the user's own entry comes first, then this list, then the other.
    if ((chosenCount == 1 || !added) && (self || inHere || inOther))
        ShowResMessageBox(self ? IDS_PRIVACY_SELF : inHere ? IDS_PRIVACY_ALREADY_HERE : IDS_PRIVACY_IN_OTHER,
                          MB_ICONEXCLAMATION);
    if (added)
        SetChanged();
}

LRESULT CPrefsPrivacyDlg::OnAdd(WORD, WORD, HWND, BOOL &)
{
    // AddChosen picks its target by the same test, so the picker's caption names the list the
    // users will go to.
    bool toAllowed = RuleList() == IDC_DENIED_LIST;
    ContactItemList chosen;
    ResetWizardSearch();
    bool picked =
        RunUserPicker(m_hWnd, LoadResString(toAllowed ? IDS_PRIVACY_ADD_ALLOWED : IDS_PRIVACY_ADD_DENIED), chosen);
    EndWizardSearch();
    if (picked)
        AddChosen(chosen);
    return 0;
}

LRESULT CPrefsPrivacyDlg::OnRemove(WORD, WORD, HWND, BOOL &)
{
    // The Delete key arrives here as well and does not depend on the button, so the button's state
    // is checked to keep the limits set by UpdateControls.
    if (::IsWindowEnabled(GetDlgItem(IDC_PRIVACY_REMOVE)))
        RemoveSelected();
    return 0;
}

LRESULT CPrefsPrivacyDlg::OnMove(WORD, WORD id, HWND, BOOL &)
{
    // Each move button works on the list it belongs to.
    if ((id == IDC_MOVE_TO_DENIED) == (m_focused == IDC_ALLOWED_LIST))
        MoveSelected();
    return 0;
}

// Sorts locked entries first, then the other users by name, and the rule last. The rule is
// compared before the lock, so it stays at the end even if it is locked.
LRESULT CPrefsPrivacyDlg::OnCompareItem(UINT, WPARAM, LPARAM lp, BOOL &)
{
    const COMPAREITEMSTRUCT *c = (const COMPAREITEMSTRUCT *)lp;
    const PrivacyEntry *a = (const PrivacyEntry *)c->itemData1, *b = (const PrivacyEntry *)c->itemData2;
    if (!a || !b)
        return 0;
    if (a->marker != b->marker)
        return a->marker ? 1 : -1;
    if (a->locked != b->locked)
        return a->locked ? -1 : 1;
    const wchar_t *x = a->displayName.length() ? (const wchar_t *)a->displayName : L"";
    const wchar_t *y = b->displayName.length() ? (const wchar_t *)b->displayName : L"";
    // lstrcmpW compares by the user's locale. The result is brought to -1, 0 or 1, the values
    // WM_COMPAREITEM expects.
    int order = lstrcmpW(x, y);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

LRESULT CPrefsPrivacyDlg::OnMeasureItem(UINT, WPARAM wp, LPARAM lp, BOOL &)
{
    MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lp;
    RECT client = {};
    ::GetClientRect(GetDlgItem((int)wp), &client);
    m->itemHeight = kRowHeight;
    m->itemWidth = (UINT)(client.right - client.left);
    return TRUE;
}

LRESULT CPrefsPrivacyDlg::OnDrawItem(UINT, WPARAM, LPARAM lp, BOOL &)
{
    const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lp;
    // An item id of -1 comes from an empty list that has the focus, so there is no entry to draw.
    if (!d || d->itemID == (UINT)-1)
        return TRUE;
    const PrivacyEntry *e = (const PrivacyEntry *)d->itemData;
    bool selected = (d->itemState & ODS_SELECTED) != 0;
    HDC dc = d->hDC;
    RECT r = d->rcItem;
    ::FillRect(dc, &r, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    COLORREF oldText = ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    if (e && e->locked) {
        BitmapImage lock;
        if (lock.LoadFromResources(IDB_LOCK, false)) {
            // The lock gets a column 16 pixels wide, from left + 1 to left + 17. The text starts
            // at left + 18 in rows without a lock too, so the names line up.
            RECT box = {r.left + 1, r.top, r.left + 17, r.bottom};
            lock.DrawCentered(dc, box);
        }
    }
    RECT text = {r.left + 18, r.top, r.right, r.bottom};
    // The device context belongs to the list box, so the font, background mode and text colour are
    // all put back after the text is drawn.
    HGDIOBJ old = ::SelectObject(dc, e && e->marker ? m_bold : m_normal);
    _bstr_t shown = e && e->marker ? LoadResString(IDS_PRIVACY_EVERYONE) : e ? e->displayName : _bstr_t(L"");
    ::DrawTextW(dc, shown.length() ? (const wchar_t *)shown : L"", -1, &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldText);
    if (d->itemState & ODS_FOCUS)
        ::DrawFocusRect(dc, &r);
    return TRUE;
}

LRESULT CPrefsPrivacyDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    // The rows go before the entries they point to. `handled` is cleared afterwards so that
    // WM_DESTROY is processed further.
    ListBox_ResetContent(GetDlgItem(IDC_ALLOWED_LIST));
    ListBox_ResetContent(GetDlgItem(IDC_DENIED_LIST));
    m_allowed.RemoveAll();
    m_denied.RemoveAll();
    handled = FALSE;
    return 0;
}

bool CPrefsPrivacyDlg::Apply()
{
    if (!m_changed)
        return true;
    if (!SignedInUser())
        return false;
    // When the list was changed elsewhere, the user's edits are dropped and the new state is
    // loaded. The answer is false, so the user can look at the new lists before applying again.
    if (PrivacyListChanged()) {
        ShowResMessageBox(IDS_PRIVACY_CHANGED, MB_ICONEXCLAMATION);
        ListBox_ResetContent(GetDlgItem(IDC_ALLOWED_LIST));
        ListBox_ResetContent(GetDlgItem(IDC_DENIED_LIST));
        Reload();
        m_changed = false;
        return false;
    }
    int result = 0;
    {
        WaitCursor wait;
        try {
            int allowed = g_prefsStore.SavePrivacyAllowedList(m_allowed);
            int denied = g_prefsStore.SavePrivacyDeniedList(m_denied);
            // Both lists are sent even if the first one fails, and the denied list's error wins.
            // m_changed is cleared only when both were saved, so after a failure another Apply
            // sends them again.
            result = denied ? denied : allowed;
        } catch (const _com_error &) {
            result = 0;
            return false;
        }
        if (!result)
            m_changed = false;
    }
    ShowProviderError(result);
    return result == 0;
}
