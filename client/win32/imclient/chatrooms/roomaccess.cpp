// The access page of the chat-room properties sheet: who may do what in the
// room (a row for everybody else, a row per user with rights of their own)
// and the room's password. Access changes go to the server when the sheet
// is applied, all in one update; password changes of an existing room at once.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "roomprops.h"

#include "account/changepassword.h"
#include "chatpassword.h"
#include "chatrooms.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "dialogs/dialogtools.h"
#include "directory/searchwizard.h"
#include "directory/userpicker.h"
#include "provcalls.h"
#include "roompropsstate.h"
#include "util/postpayload.h"

namespace {

// One row's state. With no flag set the entry matches the server; added and removed together mean
// a user who came and went between two applies, which ApplyAccess passes over. The rights are a
// sum of 1, 2, 4 and 8, in the order of kRightBoxes, so 5 is the first and the third box.
struct ChatAccessEntry {
    bool added = false, removed = false, modified = false;
    ITQContact *contact = nullptr; // one reference; none for the default entry
    long rights = 0;
    long serverRights = 0; // what the server holds, for a refused apply
};

// The sheet's access list; entries are found by their contact pointer.
class CChatAccessList {
public:
    virtual ~CChatAccessList() { Clear(); }
    // The entry of this contact: the same object, or the same user (the
    // picker may hand out another object for a user already listed).
    ChatAccessEntry *Find(ITQContact *contact)
    {
        // Removed entries are found too, which lets InsertRow revive one instead of listing the
        // same user twice. The pointer pass comes first because it needs no call to the provider.
        for (ChatAccessEntry *e : m_entries)
            if (e->contact == contact)
                return e;
        const _bstr_t dn = ProvContactGetDN(contact);
        // Without this exit, a contact with an empty name would match another entry whose name is
        // empty as well.
        if (!dn.length())
            return nullptr;
        for (ChatAccessEntry *e : m_entries)
            if (!_wcsicmp(Text(ProvContactGetDN(e->contact)), Text(dn)))
                return e;
        return nullptr;
    }
    // The list owns the entry from here on, including the contact reference it carries.
    void Append(ChatAccessEntry *entry) { m_entries.push_back(entry); }
    const std::vector<ChatAccessEntry *> &Entries() const { return m_entries; }
    // Forgets the removed entries: the server no longer holds them (or
    // never did).
    void DropRemoved()
    {
        // Freed entries must not be reachable from a row any more. RemoveUsers deletes the row
        // when it sets the removed flag, so no row's lParam points at them.
        std::vector<ChatAccessEntry *> kept;
        for (ChatAccessEntry *e : m_entries)
            if (e->removed)
                Free(e);
            else
                kept.push_back(e);
        m_entries.swap(kept);
    }
    void Clear()
    {
        for (ChatAccessEntry *e : m_entries)
            Free(e);
        m_entries.clear();
    }

private:
    static void Free(ChatAccessEntry *e)
    {
        Drop(e->contact);
        delete e;
    }

    std::vector<ChatAccessEntry *> m_entries;
};

// Page state at file scope, so it serves one open sheet at a time. The rows keep raw pointers to
// these entries in their lParam; InitPage empties the list before filling it and WM_DESTROY
// empties it again.
CChatAccessList g_access;
// The entry behind row 0, the row for everybody else. It is not part of g_access and has no
// contact, so code that walks the rows for users starts at row 1.
ChatAccessEntry g_default;
// True while the code itself fills controls; the page procedure then ignores commands and row
// changes. It is a plain flag, not a counter: ShowRights clears it even when its caller had set
// it, which is why InitPage calls ShowRights last.
bool g_filling = false;

// Index i stands for the bit 1 << i here and in kRightLabels, so both arrays must keep the same
// order.
const int kRightBoxes[4] = {IDC_RIGHT_READ, IDC_RIGHT_SEND, IDC_RIGHT_ACCESS, IDC_RIGHT_MODERATE};
const UINT kRightLabels[4] = {IDS_RIGHT_READ, IDS_RIGHT_SEND, IDS_RIGHT_ACCESS, IDS_RIGHT_MODERATE};

// Joins the labels of the set bits: 3 gives the first two labels with a comma between them, and 0
// gives an empty text. Bits above 8 show nothing, but they stay in the entry because a box changes
// its own bit only.
std::wstring RightsText(long rights)
{
    std::wstring text;
    for (int i = 0; i < 4; i++)
        if (rights & (1L << i)) {
            if (!text.empty())
                text += L", ";
            text += Text(LoadResString(kRightLabels[i]));
        }
    return text;
}

HWND List(HWND page) { return ::GetDlgItem(page, IDC_ACCESS_LIST); }

// Gives null for a negative row, so the result of SelectedRow can be passed straight in when
// nothing is selected.
ChatAccessEntry *EntryAt(HWND page, int row)
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return row >= 0 && ListView_GetItem(List(page), &item) ? (ChatAccessEntry *)item.lParam : nullptr;
}

int SelectedRow(HWND page) { return ListView_GetNextItem(List(page), -1, LVNI_SELECTED); }

// Appends a row and links it to its entry; a null contact means the default entry. The name needs
// to live only through the call, since the list view keeps its own copy of the text.
void InsertRow(HWND page, ITQContact *contact, const wchar_t *name, long rights)
{
    ChatAccessEntry *entry = &g_default;
    if (contact) {
        entry = g_access.Find(contact);
        if (entry) {
            // Back on the list: a user the server holds is changed only
            // when the rights differ from the server's.
            entry->removed = false;
            // If the server holds 3 and the user was removed and is picked again with 1, this
            // becomes an update; picked again with 3, nothing is sent. An entry the server has
            // never had stays an addition.
            entry->modified = !entry->added && rights != entry->serverRights;
        } else {
            entry = new ChatAccessEntry;
            contact->AddRef();
            entry->contact = contact;
            entry->added = true;
            g_access.Append(entry);
        }
    }
    entry->rights = rights;
    ChatRoomProps &p = RoomProps();
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // accessRows is the next free index, so each deletion has to count it down.
    item.iItem = p.accessRows++;
    item.pszText = (wchar_t *)name;
    item.lParam = (LPARAM)entry;
    const int row = ListView_InsertItem(List(page), &item);
    std::wstring text = RightsText(rights);
    ListView_SetItemText(List(page), row, 1, (wchar_t *)text.c_str());
}

void ShowRights(HWND page, long rights)
{
    g_filling = true;
    for (int i = 0; i < 4; i++)
        ::CheckDlgButton(page, kRightBoxes[i], (rights & (1L << i)) ? BST_CHECKED : BST_UNCHECKED);
    g_filling = false;
    // An enabled list means the user may edit. The read box is then locked while bit 2 (send) is
    // set, because sending needs reading; in a list that is read-only the box stays as
    // AccessEnable left it.
    if (::IsWindowEnabled(List(page)))
        ::EnableWindow(::GetDlgItem(page, IDC_RIGHT_READ), !(rights & 2));
}

// Two marks are needed: PSM_CHANGED makes the sheet offer Apply, and accessChanged makes PSN_APPLY
// send the list.
void MarkChanged(HWND page)
{
    ::SendMessageW(::GetParent(page), PSM_CHANGED, (WPARAM)page, 0);
    RoomProps().accessChanged = true;
}

// Changes the first selected row. Ticking send on rights 4 gives 6 and then 7 with reading added;
// ShowRights then locks the read box. Unticking send gives 5 and unlocks it.
void OnRightBox(HWND page, int id)
{
    const int row = SelectedRow(page);
    ChatAccessEntry *entry = EntryAt(page, row);
    if (entry) {
        long bit = 0;
        for (int i = 0; i < 4; i++)
            if (kRightBoxes[i] == id)
                bit = 1L << i;
        const bool on = ::IsDlgButtonChecked(page, id) == BST_CHECKED;
        entry->rights = on ? entry->rights | bit : entry->rights & ~bit;
        // Sending needs reading.
        if (bit == 2 && on)
            entry->rights |= 1;
        // Set for an added entry as well, without effect there: ApplyAccess tests added first and
        // sends the entry as an addition with its latest rights.
        entry->modified = true;
        entry->removed = false;
        ShowRights(page, entry->rights);
        std::wstring text = RightsText(entry->rights);
        ListView_SetItemText(List(page), row, 1, (wchar_t *)text.c_str());
    }
    MarkChanged(page);
}

// The users chosen in the user picker (or the one typed there), each with a
// reference for the caller.
std::vector<ITQContact *> PickWithWizard(HWND parent)
{
    UserPicker picker;
    ResetWizardSearch();
    SetUserPickerMode(&picker, 0);
    std::vector<ITQContact *> chosen;
    if (RunUserPickerWizard(&picker, parent)) {
        const int count = GetPickedUserCount();
        for (int i = 0; i < count; i++)
            if (ITQContact *c = GetPickedUser(i))
                chosen.push_back(c);
        if (chosen.empty())
            if (ITQContact *c = LookupTypedUser())
                chosen.push_back(c);
    }
    // Reached after a cancel too, and placed after the picked or typed users have been read.
    EndWizardSearch();
    return chosen;
}

// The picker in use, replaceable through SetRoomUserPick. Each contact it returns must carry a
// reference, because AddUsers releases every one.
RoomUserPick g_pick = PickWithWizard;

void AddUsers(HWND page)
{
    std::vector<ITQContact *> chosen = g_pick(page);
    int first = -1;
    for (ITQContact *c : chosen) {
        _bstr_t dn = ProvContactGetDN(c);
        bool listed = false;
        const int rows = ListView_GetItemCount(List(page));
        // Only visible rows are compared, so a user removed earlier counts as not listed and goes
        // through InsertRow, which revives the old entry.
        for (int r = 1; r < rows && !listed; r++) {
            ChatAccessEntry *e = EntryAt(page, r);
            listed = e && e->contact && !_wcsicmp(Text(ProvContactGetDN(e->contact)), Text(dn));
        }
        if (!listed) {
            const int row = RoomProps().accessRows;
            // A new user starts with the rights everybody else has at this moment, including a
            // change not yet applied.
            InsertRow(page, c, Text(ProvContactGetDisplayName(c)), g_default.rights);
            if (first < 0)
                first = row;
            MarkChanged(page);
        }
        // The picker's reference ends here; a new entry has taken its own in InsertRow.
        c->Release();
    }
    if (first >= 0) {
        // Index -1 addresses all rows. Clearing the old selection first leaves just the first new
        // row selected.
        ListView_SetItemState(List(page), -1, 0, LVIS_SELECTED);
        ListView_SetItemState(List(page), first, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

void RemoveUsers(HWND page)
{
    int last = -1, row;
    // The search starts after row 0, so the row for everybody else is never removed, even when
    // selected. It restarts after each deletion because the later rows move up.
    while ((row = ListView_GetNextItem(List(page), 0, LVNI_SELECTED)) > 0) {
        // The entry outlives its row: ApplyAccess needs it to tell the server about the removal.
        if (ChatAccessEntry *e = EntryAt(page, row))
            e->removed = true;
        ListView_DeleteItem(List(page), row);
        RoomProps().accessRows--;
        last = row;
    }
    if (last < 0)
        return;
    const int rows = ListView_GetItemCount(List(page));
    // The selection moves to the row that took the last removed one's place. With five rows and
    // rows 2 and 4 removed, the second deletion happens at index 3, three rows remain, and row 2
    // is selected. When only row 0 is left it is selected and the remove button goes off.
    const int next = last < rows ? last : rows - 1;
    ListView_SetItemState(List(page), next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ::EnableWindow(::GetDlgItem(page, IDC_REMOVE_USERS), next > 0);
    ::SetFocus(List(page));
    MarkChanged(page);
}

// An existing room gets its password on the server at once, outside the sheet's Apply; if the
// server refuses, passwordRequired stays as it was.
void SetPassword(HWND page)
{
    ChatRoomProps &p = RoomProps();
    CChangePasswordDlg dialog;
    dialog.SetTarget(p.user);
    dialog.SetChatRoomMode(true);
    dialog.EnableOldPassword(p.passwordRequired);
    if (dialog.DoModal(page) != IDOK)
        return;
    if (p.newRoom || !p.chat) {
        // Set once the room exists.
        WipeText(p.oldPassword);
        WipeText(p.newPassword);
        // The earlier texts are wiped before these assignments, while their buffers can still be
        // reached. A plain _bstr_t assignment would share the dialog's buffer, so that wiping one
        // would blank the other.
        p.oldPassword = OwnCopy(dialog.GetOldPassword());
        p.newPassword = OwnCopy(dialog.GetNewPassword());
        p.passwordRequired = true;
    } else if (SUCCEEDED(ProvChatSetPassword(p.chat, dialog.GetOldPassword(), dialog.GetNewPassword()))) {
        p.passwordRequired = true;
    }
    ::EnableWindow(::GetDlgItem(page, IDC_REMOVE_PASSWORD), p.passwordRequired);
}

void RemovePassword(HWND page)
{
    ChatRoomProps &p = RoomProps();
    if (p.newRoom || !p.chat) {
        WipeText(p.oldPassword);
        WipeText(p.newPassword);
        p.oldPassword = p.newPassword = _bstr_t();
        p.passwordRequired = false;
        ::EnableWindow(::GetDlgItem(page, IDC_REMOVE_PASSWORD), FALSE);
        return;
    }
    // The dialog sends WM_CHAT_TRY_PASSWORD to this page, whose handler calls TryRemovePassword.
    // The password is therefore already gone and passwordRequired cleared when IDOK comes back,
    // and only the button is left to update.
    CChatRoomPassword dialog;
    dialog.SetRoomName(p.name);
    dialog.SetTarget(page);
    if (dialog.DoModal(page) == IDOK)
        ::EnableWindow(::GetDlgItem(page, IDC_REMOVE_PASSWORD), FALSE);
}

// The room-password dialog's current password: the room's password goes.
LRESULT TryRemovePassword(const wchar_t *typed)
{
    ChatRoomProps &p = RoomProps();
    if (p.newRoom || !p.chat) {
        p.passwordRequired = false;
        return 1;
    }
    // The typed text goes in as the old password and an empty text as the new one, which removes
    // it. A failure returns 0 and leaves passwordRequired set.
    if (FAILED(ProvChatSetPassword(p.chat, _bstr_t(typed ? typed : L""), _bstr_t(L""))))
        return 0;
    p.passwordRequired = false;
    return 1;
}

// Sends the marked changes in one update; a refused update leaves the
// server as it was, and the room's pending changes are taken back so that a
// later update cannot carry them.
bool ApplyAccess()
{
    ChatRoomProps &p = RoomProps();
    if (!p.chat)
        return false;
    // Each entry leads to one call at most. An entry both added and removed matches no branch,
    // since the server never knew it.
    for (ChatAccessEntry *e : g_access.Entries()) {
        if (e->added && !e->removed)
            ProvChatAddAccess(p.chat, e->contact, e->rights);
        else if (e->removed && !e->added)
            ProvChatRemoveAccess(p.chat, e->contact);
        else if (e->modified && !e->removed)
            ProvChatUpdateAccess(p.chat, e->contact, e->rights);
    }
    // Sent with every update, changed or not; the default entry's modified flag is not consulted.
    ProvChatSetDefaultAccess(p.chat, g_default.rights);
    if (FAILED(ProvChatCommitUpdate(p.chat))) {
        ShowFormatted(IDS_ROOM_UPDATE_FAILED, MB_ICONINFORMATION);
        // Mirrors the loop above with the opposite calls, restoring serverRights where rights had
        // been replaced. The entries keep their flags and new rights, so the next Apply sends the
        // same changes again.
        for (ChatAccessEntry *e : g_access.Entries()) {
            if (e->added && !e->removed)
                ProvChatRemoveAccess(p.chat, e->contact);
            else if (e->removed && !e->added)
                ProvChatAddAccess(p.chat, e->contact, e->serverRights);
            else if (e->modified && !e->removed)
                ProvChatUpdateAccess(p.chat, e->contact, e->serverRights);
        }
        ProvChatSetDefaultAccess(p.chat, g_default.serverRights);
        return false;
    }
    // What the server now holds: the removed entries are gone, the others
    // are as sent.
    g_access.DropRemoved();
    // Without this reset the next Apply would add the same users a second time, and a refused one
    // would go back to outdated rights.
    for (ChatAccessEntry *e : g_access.Entries()) {
        e->serverRights = e->rights;
        e->added = e->modified = false;
    }
    g_default.serverRights = g_default.rights;
    p.accessChanged = false;
    return true;
}

// Order matters here: the entries are loaded before their rows, so that InsertRow finds them and
// does not mark them as added; the default row goes in first to get index 0; AccessEnable runs
// before ShowRights.
void InitPage(HWND page)
{
    ChatRoomProps &p = RoomProps();
    g_filling = true;
    p.access = page;
    p.accessRows = 0;
    p.accessChanged = false;
    g_access.Clear();
    if (!p.newRoom && p.chat) {
        const long count = ProvChatGetAccessCount(p.chat);
        for (long i = 0; i < count; i++) {
            ITQContact *contact = nullptr;
            long rights = 0;
            if (FAILED(ProvChatGetAccessByIndex(p.chat, (int)i, &contact, &rights)) || !contact)
                continue;
            ChatAccessEntry *entry = new ChatAccessEntry;
            entry->contact = contact; // the call's reference
            entry->rights = entry->serverRights = rights;
            g_access.Append(entry);
        }
    }
    HWND list = List(page);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    RECT client = {};
    ::GetClientRect(list, &client);
    // Kept in locals because column.pszText points into them until the insert calls; a temporary
    // would be gone at the end of its own statement.
    _bstr_t name = LoadResString(IDS_COLUMN_NAME), rights = LoadResString(IDS_COLUMN_RIGHTS);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 120;
    column.pszText = (wchar_t *)Text(name);
    ListView_InsertColumn(list, 0, &column);
    // The second column takes what the first leaves: a client width of 300 gives 180.
    column.cx = client.right - 120;
    column.pszText = (wchar_t *)Text(rights);
    ListView_InsertColumn(list, 1, &column);
    g_default = ChatAccessEntry();
    g_default.serverRights = p.defaultRights;
    InsertRow(page, nullptr, Text(LoadResString(IDS_ROOM_EVERYONE)), p.defaultRights);
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Walks a copy, because InsertRow can append to the same list and that would invalidate the
    // iteration.
    for (ChatAccessEntry *e : std::vector<ChatAccessEntry *>(g_access.Entries())) {
        const long r = e->rights;
        InsertRow(page, e->contact, Text(ProvContactGetDisplayName(e->contact)), r);
    }
    AccessEnable(page);
    ShowRights(page, p.defaultRights);
    g_filling = false;
}

} // namespace

// Null brings back the wizard.
void SetRoomUserPick(RoomUserPick pick) { g_pick = pick ? pick : PickWithWizard; }

void AccessEnable(HWND page)
{
    ChatRoomProps &p = RoomProps();
    // Bit 4 is the right of the third box, IDC_RIGHT_ACCESS. A room that does not exist yet is
    // open to editing by whoever creates it.
    const bool mayEdit = p.newRoom || !p.chat || (ProvChatGetRights(p.chat) & 4);
    const int selected = SelectedRow(page);
    ::EnableWindow(::GetDlgItem(page, IDC_REMOVE_USERS), mayEdit && selected > 0);
    ::EnableWindow(::GetDlgItem(page, IDC_SET_PASSWORD), mayEdit);
    ::EnableWindow(::GetDlgItem(page, IDC_REMOVE_PASSWORD), mayEdit && !p.newRoom && p.passwordRequired);
    // This enables the read box whatever the send right says; InitPage calls ShowRights afterwards
    // to lock it again where needed.
    for (int id : {IDC_ACCESS_LIST, IDC_ADD_USERS, IDC_RIGHT_READ, IDC_RIGHT_SEND, IDC_RIGHT_ACCESS, IDC_RIGHT_MODERATE})
        ::EnableWindow(::GetDlgItem(page, id), mayEdit);
}

// The return value only tells whether the message was handled. Answers to the sheet and to the
// password dialog travel through DWLP_MSGRESULT.
INT_PTR CALLBACK ChatAccessPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        InitPage(page);
        return TRUE;
    case WM_COMMAND: {
        if (g_filling)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code != BN_CLICKED && code != EN_CHANGE)
            return FALSE;
        switch (id) {
        case IDC_SET_PASSWORD:
            SetPassword(page);
            return TRUE;
        case IDC_REMOVE_PASSWORD:
            RemovePassword(page);
            return TRUE;
        case IDC_ADD_USERS:
            AddUsers(page);
            return TRUE;
        case IDC_REMOVE_USERS:
            RemoveUsers(page);
            return TRUE;
        case IDC_RIGHT_READ:
        case IDC_RIGHT_SEND:
        case IDC_RIGHT_ACCESS:
        case IDC_RIGHT_MODERATE:
            OnRightBox(page, id);
            // Keeps the sheet's shared defaultRights in step when the change was made on row 0.
            // With nothing selected EntryAt gives null, which does not match.
            if (EntryAt(page, SelectedRow(page)) == &g_default)
                RoomProps().defaultRights = g_default.rights;
            return TRUE;
        }
        MarkChanged(page);
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR *hdr = (const NMHDR *)lParam;
        if (hdr->idFrom == IDC_ACCESS_LIST) {
            if (hdr->code == LVN_ITEMCHANGED) {
                const NMLISTVIEW *change = (const NMLISTVIEW *)lParam;
                // A row losing its selection or focus reports a new state of 0 and is skipped, so
                // the boxes follow the row that gains it.
                if (change->uNewState && !g_filling) {
                    if (ChatAccessEntry *e = EntryAt(page, change->iItem))
                        ShowRights(page, e->rights);
                    ::EnableWindow(::GetDlgItem(page, IDC_REMOVE_USERS),
                                   change->iItem > 0 && ::IsWindowEnabled(List(page)));
                }
            }
            return FALSE;
        }
        LONG_PTR result = PSNRET_NOERROR;
        switch (hdr->code) {
        case PSN_APPLY:
            if (RoomProps().accessChanged) {
                HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
                // A refused update keeps the sheet open on this page, with the user's changes
                // still in the list.
                result = ApplyAccess() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
                ::SetCursor(old);
            }
            break;
        case PSN_KILLACTIVE:
        case PSN_QUERYCANCEL:
            // FALSE lets the sheet leave the page or cancel.
            result = FALSE;
            break;
        case PSN_RESET:
            break;
        default:
            return FALSE;
        }
        ::SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_CHAT_TRY_PASSWORD: {
        // Lent by the password dialog; another program's value tries nothing.
        const wchar_t *typed = static_cast<const wchar_t *>(BorrowPayload(PostedPassword, lParam));
        ::SetWindowLongPtrW(page, DWLP_MSGRESULT, typed ? TryRemovePassword(typed) : 0);
        return TRUE;
    }
    case WM_DESTROY:
        // Releases the contacts while the page goes; the null handle then shows the rest of the
        // sheet that there is no access page.
        g_access.Clear();
        RoomProps().access = nullptr;
        return FALSE;
    }
    return FALSE;
}
