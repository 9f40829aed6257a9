// The chat-room properties sheet (see roomprops.h).
#include "roomprops.h"
#include "roompropsstate.h"

#include <commctrl.h>
#include <prsht.h>

#include <string>

#include "controls/presenceimage.h"
#include "core/provholder.h"
#include "core/tqlanglib.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "dialogs/dialogtools.h"
#include "directory/searchwizard.h"
#include "directory/userpicker.h"
#include "provcalls.h"
#include "tqatlptr.h"
#include "tqatlwin.h"

namespace {

// RoomProps builds its static record on the first call, so this reference is bound to a finished
// record however early it is initialised.
ChatRoomProps &g_props = RoomProps();
// The sheet is modal to the window that opened it only: a room window or
// the list may ask for another while it runs, and all share one record.
bool g_sheetRunning = false;
// Set by SheetCallback once the sheet's window exists, so it can still be null while
// g_sheetRunning is already true.
HWND g_sheetWindow = nullptr;

_bstr_t FieldText(HWND page, int id)
{
    const int length = ::GetWindowTextLengthW(::GetDlgItem(page, id));
    // One extra character, because GetDlgItemTextW counts the terminator in its limit: a
    // four-letter text needs 5. An empty field still gets a buffer of 1.
    std::wstring text(length + 1, L'\0');
    ::GetDlgItemTextW(page, id, &text[0], length + 1);
    return _bstr_t(text.c_str());
}

// Puts owner, DN, name and presence into the record together, so they describe one person. The
// record takes its own reference, and the caller keeps and releases its own. The caller must
// really hold one, since the record's old reference goes first and may be on the same object. Null
// means no owner.
void TakeOwner(ITQContact *owner)
{
    Drop(g_props.owner);
    if (!owner) {
        g_props.ownerDn = _bstr_t(L"");
        g_props.ownerName = _bstr_t(L"");
        g_props.ownerPresence = (TQPresenceState)2;
        return;
    }
    owner->AddRef();
    g_props.owner = owner;
    g_props.ownerDn = ProvContactGetDN(owner);
    _bstr_t name = ProvContactGetFullName(owner);
    // The name shown falls back from full name to user id to DN, so an owner without a full name
    // still gets a label.
    if (!name.length())
        name = ProvContactGetDisplayUserID(owner);
    if (!name.length())
        name = g_props.ownerDn;
    g_props.ownerName = name;
    g_props.ownerPresence = ProvContactGetAvailability(owner);
}

// Whether two room objects name one room: the same object, or the same
// name (room names are unique on the server), compared without regard to
// case.
bool SameRoom(ITQChat *a, ITQChat *b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    const _bstr_t one = ProvChatGetRoomName(a), other = ProvChatGetRoomName(b);
    // Empty names match nothing, so two rooms whose names cannot be read do not count as one.
    return one.length() && other.length() && !_wcsicmp(Text(one), Text(other));
}

// Compares the DN now in the record, so it follows an owner picked or cleared on the page before
// anything is applied. g_props.isOwner, by contrast, is fixed when the sheet starts.
bool OwnerIsUser()
{
    _bstr_t userDn = ProvContactGetDN(g_props.user);
    return g_props.ownerDn.length() && userDn.length() && !_wcsicmp(Text(g_props.ownerDn), Text(userDn));
}

// Needs PrepareNewRoom or PrepareExistingRoom first, for the user and the chat. For an existing
// room the name is not read here; it stays as the caller passed it.
void LoadProps()
{
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    if (g_props.newRoom) {
        // The owner pointer stays null for a new room although the DN and name show the user.
        // ApplyGeneral takes that null as the order to make the user the owner.
        Drop(g_props.owner);
        g_props.ownerDn = ProvContactGetDN(g_props.user);
        _bstr_t name = ProvContactGetFullName(g_props.user);
        if (!name.length())
            name = ProvContactGetDisplayUserID(g_props.user);
        g_props.ownerName = name.length() ? name : g_props.ownerDn;
        g_props.ownerPresence = ProvContactGetAvailability(g_props.user);
        g_props.name = g_props.description = g_props.disclaimer = _bstr_t(L"");
        g_props.creator = g_props.created_at = _bstr_t(L"");
        g_props.archive = false;
        g_props.published = true;
        g_props.limit = 50;
        g_props.passwordRequired = false;
        g_props.defaultRights = 3;
    } else {
        // A room whose owner cannot be read shows none, never an earlier room's.
        ITQContact *owner = nullptr;
        TakeOwner(nullptr);
        if (SUCCEEDED(ProvChatGetOwner(g_props.chat, &owner)))
            TakeOwner(owner);
        // TakeOwner added its own reference, so the one from ProvChatGetOwner is given back here.
        Drop(owner);
        g_props.description = ProvChatGetDescription(g_props.chat);
        g_props.disclaimer = ProvChatGetDisclaimer(g_props.chat);
        g_props.limit = ProvChatGetMaxParticipants(g_props.chat);
        g_props.passwordRequired = ProvChatIsPasswordRequired(g_props.chat) != 0;
        g_props.archive = ProvChatGetAlwaysArchive(g_props.chat) != 0;
        g_props.published = ProvChatGetIsPublished(g_props.chat) != 0;
        g_props.defaultRights = ProvChatGetDefaultAccess(g_props.chat);
        const DATE when = ProvChatGetCreationTime(g_props.chat);
        // Two halves of 64, one for the date and one for the time. The initialiser zeroes the
        // whole array, so the text is still terminated if the time cannot be formatted. A creation
        // time of 0 leaves it empty.
        wchar_t stamp[128] = L"";
        SYSTEMTIME st;
        if (when && VariantTimeToSystemTime(when, &st)) {
            int n = GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, stamp, 64);
            if (n > 0) {
                // GetDateFormatW counts the terminator in n. A ten-character date gives n = 11:
                // the terminator at index 10 becomes a space and the time starts at index 11.
                stamp[n - 1] = L' ';
                GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, stamp + n, 64);
            }
        }
        g_props.created_at = _bstr_t(stamp);
        g_props.creator = ProvChatGetCreator(g_props.chat);
    }
    ::SetCursor(old);
}

// Matches the controls to the owner now in the record, so it must run again after each owner
// change. Someone who gives the room away finds the fields locked once that is applied. Clearing
// the owner stays possible for any existing room, but not for a new one.
void GeneralEnable(HWND page)
{
    if (g_props.access)
        AccessEnable(g_props.access);
    const BOOL owner = OwnerIsUser() || g_props.newRoom ? TRUE : FALSE;
    ::EnableWindow(::GetDlgItem(page, IDC_CLEAR_OWNER), !g_props.newRoom);
    for (int id : {IDC_ROOM_OWNER, IDC_CHOOSE_OWNER, IDC_ROOM_NAME, IDC_ROOM_DESCRIPTION, IDC_ROOM_DISCLAIMER,
                   IDC_ROOM_LIMIT, IDC_SPIN, IDC_ROOM_ARCHIVE, IDC_ROOM_PUBLISHED})
        ::EnableWindow(::GetDlgItem(page, id), owner);
}

// Trims the name; false (with the message shown) when nothing is left.
bool ValidName(HWND page)
{
    // Only trailing white space is cut, so a name of nothing but blanks ends up empty and is
    // refused. The trimmed text goes back into the field, where ApplyGeneral reads it.
    std::wstring name = Text(FieldText(page, IDC_ROOM_NAME));
    while (!name.empty() && iswspace(name.back()))
        name.pop_back();
    ::SetDlgItemTextW(page, IDC_ROOM_NAME, name.c_str());
    if (name.empty()) {
        ShowMessageBox(LoadResString(IDS_ROOM_NAME_EMPTY), MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// A refused update leaves the server as it was, but the room still holds
// the changes it was given: each is set back to the server's value, so
// that the next update carries only its own. The sheet's name is the
// server's again (the list shows it); the page keeps what was typed.
void TakeBackGeneral()
{
    ITQChat *chat = g_props.chat;
    g_props.name = ProvChatGetRoomName(chat);
    // Only an owner's sheet sends a name in ApplyGeneral, so only then is there one to set back.
    if (g_props.isOwner)
        ProvChatSetRoomName(chat, g_props.name);
    CComPtr<ITQContact> owner;
    if (SUCCEEDED(ProvChatGetOwner(chat, &owner)))
        ProvChatSetOwner(chat, owner);
    ProvChatSetDescription(chat, ProvChatGetDescription(chat));
    ProvChatSetDisclaimer(chat, ProvChatGetDisclaimer(chat));
    ProvChatSetMaxParticipants(chat, ProvChatGetMaxParticipants(chat));
    ProvChatSetAlwaysArchive(chat, ProvChatGetAlwaysArchive(chat));
    ProvChatSetIsPublished(chat, ProvChatGetIsPublished(chat));
}

// Copies the page into the record, hands the values to the room object and then commits them in
// one call. A new room is first made as an object and exists on the server only after
// ProvChatCommitCreate. False keeps the sheet open.
bool ApplyGeneral(HWND page)
{
    g_props.ownerName = FieldText(page, IDC_ROOM_OWNER);
    g_props.name = FieldText(page, IDC_ROOM_NAME);
    g_props.description = FieldText(page, IDC_ROOM_DESCRIPTION);
    g_props.disclaimer = FieldText(page, IDC_ROOM_DISCLAIMER);
    std::wstring limit = Text(FieldText(page, IDC_ROOM_LIMIT));
    // At most nine digits, so the largest value, 999999999, still fits a long. An empty field or
    // one with other characters leaves the earlier limit in place.
    if (!limit.empty() && limit.size() < 10 && limit.find_first_not_of(L"0123456789") == std::wstring::npos)
        g_props.limit = _wtol(limit.c_str());
    g_props.archive = ::IsDlgButtonChecked(page, IDC_ROOM_ARCHIVE) == BST_CHECKED;
    g_props.published = ::IsDlgButtonChecked(page, IDC_ROOM_PUBLISHED) == BST_CHECKED;
    const bool creating = g_props.newRoom;
    if (creating && !g_props.chat && FAILED(ProvUserCreateChatRoom(g_props.user, g_props.name, &g_props.chat)))
        return false;
    bool ok = true;
    // A new room already got its name in ProvUserCreateChatRoom.
    if (!creating && g_props.isOwner)
        ProvChatSetRoomName(g_props.chat, g_props.name);
    HRESULT hr;
    // A null owner has two meanings: for a new room the user becomes the owner, for an existing
    // one the owner is removed.
    if (g_props.owner)
        hr = ProvChatSetOwner(g_props.chat, g_props.owner);
    else if (creating)
        hr = ProvChatSetSelfAsOwner(g_props.chat);
    else
        hr = ProvChatSetOwner(g_props.chat, nullptr);
    ok = SUCCEEDED(hr);
    if (ok) {
        ProvChatSetDescription(g_props.chat, g_props.description);
        ProvChatSetDisclaimer(g_props.chat, g_props.disclaimer);
        ProvChatSetMaxParticipants(g_props.chat, g_props.limit);
        ProvChatSetAlwaysArchive(g_props.chat, g_props.archive ? 1 : 0);
        ProvChatSetIsPublished(g_props.chat, g_props.published ? 1 : 0);
        if (creating) {
            if (FAILED(ProvChatCommitCreate(g_props.chat))) {
                // Error 47 selects the message that the room exists. Without a provider holder the
                // error counts as 0 and the general failure message appears.
                ShowFormatted((g_providerHolder ? (int)g_providerHolder->GetLastError() : 0) == 47 ? IDS_ROOM_EXISTS : IDS_ROOM_CREATE_FAILED, MB_ICONINFORMATION);
                ok = false;
            } else {
                Drop(g_props.created);
                // The created room gets a reference of its own beside g_props.chat, which
                // TakeCreatedRoom later hands to the caller.
                g_props.chat->AddRef();
                g_props.created = g_props.chat;
                // From here on the sheet edits an existing room, so a second Apply updates it
                // instead of creating another.
                g_props.newRoom = false;
                // A password chosen before the room existed is set now.
                if (g_props.newPassword.length() &&
                    SUCCEEDED(ProvChatSetPassword(g_props.chat, g_props.oldPassword, g_props.newPassword))) {
                    g_props.passwordRequired = true;
                    if (g_props.access)
                        ::EnableWindow(::GetDlgItem(g_props.access, IDC_REMOVE_PASSWORD), TRUE);
                }
                // Both passwords are wiped whether or not the server took the new one, so neither
                // stays in the record longer than this step.
                WipeText(g_props.oldPassword);
                WipeText(g_props.newPassword);
                g_props.oldPassword = g_props.newPassword = _bstr_t();
            }
        } else if (g_props.generalChanged && FAILED(ProvChatCommitUpdate(g_props.chat))) {
            // The message comes before TakeBackGeneral because ShowFormatted inserts g_props.name,
            // which is still the name the user typed; afterwards it is the server's.
            ShowFormatted(IDS_ROOM_UPDATE_FAILED, MB_ICONINFORMATION);
            TakeBackGeneral();
            ok = false;
        }
    }
    if (ok) {
        // Cleared only on success, so after a refusal the next Apply tries again.
        g_props.generalChanged = false;
        GeneralEnable(page);
    } else if (creating) {
        // The next apply creates the room anew.
        Drop(g_props.chat);
    }
    return ok;
}

void FillGeneral(HWND page)
{
    // Filling the controls sends the same notifications as typing. The flag makes the page ignore
    // them, otherwise it would count as changed as soon as it opens.
    g_props.filling = true;
    ::SendDlgItemMessageW(page, IDC_ROOM_NAME, EM_LIMITTEXT, 64, 0);
    ::SendDlgItemMessageW(page, IDC_ROOM_DESCRIPTION, EM_LIMITTEXT, 1024, 0);
    ::SendDlgItemMessageW(page, IDC_ROOM_DISCLAIMER, EM_LIMITTEXT, 1024, 0);
    ::SetDlgItemTextW(page, IDC_ROOM_OWNER, Text(g_props.ownerName));
    ::SetDlgItemTextW(page, IDC_ROOM_NAME, Text(g_props.name));
    ::SetDlgItemTextW(page, IDC_ROOM_DESCRIPTION, Text(g_props.description));
    ::SetDlgItemTextW(page, IDC_ROOM_DISCLAIMER, Text(g_props.disclaimer));
    ::CheckDlgButton(page, IDC_ROOM_ARCHIVE, g_props.archive ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(page, IDC_ROOM_PUBLISHED, g_props.published ? BST_CHECKED : BST_UNCHECKED);
    HWND spin = ::GetDlgItem(page, IDC_SPIN);
    ::SendMessageW(spin, UDM_SETBUDDY, (WPARAM)::GetDlgItem(page, IDC_ROOM_LIMIT), 0);
    ::SendMessageW(spin, UDM_SETBASE, 10, 0);
    ::SendMessageW(spin, UDM_SETRANGE32, 1, 500);
    ::SendMessageW(spin, UDM_SETPOS32, 0, g_props.limit);
    // The limit is written as text after the spin control is set up, so the field shows the
    // record's number whatever the spin control put there. lastLimit keeps it as the text to fall
    // back to.
    _snwprintf(g_props.lastLimit, 10, L"%ld", g_props.limit);
    ::SetDlgItemTextW(page, IDC_ROOM_LIMIT, g_props.lastLimit);
    GeneralEnable(page);
    g_props.filling = false;
}

INT_PTR CALLBACK ChatGeneralPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        g_props.general = page;
        g_props.generalChanged = false;
        FillGeneral(page);
        ::PostMessageW(page, WM_NEXTDLGCTL, (WPARAM)::GetDlgItem(page, IDC_ROOM_NAME), TRUE);
        // TRUE lets the dialog manager place the focus first; the posted message is handled later
        // and moves it to the name.
        return TRUE;
    case WM_COMMAND: {
        if (g_props.filling)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        // EN_UPDATE comes before the new text is drawn, so a number above 500 is replaced before
        // it shows. With "500" in the field, another 0 makes "5000", which is put back to "500"
        // with a beep.
        if (id == IDC_ROOM_LIMIT && code == EN_UPDATE) {
            wchar_t text[10] = L"";
            ::GetDlgItemTextW(page, IDC_ROOM_LIMIT, text, 10);
            if (_wtol(text) > 500) {
                // Setting the text sends EN_UPDATE and EN_CHANGE again, and the flag keeps this
                // handler from answering its own change.
                g_props.filling = true;
                ::SetDlgItemTextW(page, IDC_ROOM_LIMIT, g_props.lastLimit);
                g_props.filling = false;
                ::MessageBeep(0);
            } else {
                // Both buffers hold 10 characters, so the copy fits. Any text up to 500 becomes
                // the new fallback, an empty one included.
                wcscpy(g_props.lastLimit, text);
            }
            return TRUE;
        }
        if (id == IDC_CHOOSE_OWNER && code == BN_CLICKED) {
            // The first user chosen, or else the one typed, becomes the owner.
            UserPicker picker;
            ResetWizardSearch();
            SetUserPickerMode(&picker, 1);
            ITQContact *chosen = nullptr;
            if (RunUserPickerWizard(&picker, page)) {
                chosen = GetPickedUserCount() > 0 ? GetPickedUser(0) : nullptr;
                if (!chosen)
                    chosen = LookupTypedUser();
            }
            EndWizardSearch();
            if (chosen) {
                TakeOwner(chosen);
                const _bstr_t full = ProvContactGetFullName(chosen);
                g_props.ownerName = full;
                ::SetDlgItemTextW(page, IDC_ROOM_OWNER, Text(full));
                // TakeOwner holds its own reference by now; this ends the one that came with the
                // choice.
                chosen->Release();
            }
        }
        if (id == IDC_CLEAR_OWNER && code == BN_CLICKED) {
            ::SetDlgItemTextW(page, IDC_ROOM_OWNER, L"");
            // With the owner now null, the next Apply removes it from the room.
            TakeOwner(nullptr);
        }
        // The two owner buttons run on into this test, so they mark the page as changed like any
        // other click.
        if (code == BN_CLICKED || code == EN_CHANGE || code == 5 || code == 9) {
            ::SendMessageW(::GetParent(page), PSM_CHANGED, (WPARAM)page, 0);
            g_props.generalChanged = true;
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR *hdr = (const NMHDR *)lParam;
        LONG_PTR result = PSNRET_NOERROR;
        switch (hdr->code) {
        case PSN_KILLACTIVE:
            // TRUE keeps the page active. The sheet also asks this before it applies, so an empty
            // name can neither be left behind nor sent.
            result = ValidName(page) ? FALSE : TRUE;
            break;
        case PSN_APPLY:
            // The sheet sends PSN_APPLY to pages without changes too, hence the page's own flag. A
            // new room is created even if nothing was marked as changed.
            if (g_props.generalChanged || g_props.newRoom) {
                HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
                const bool ok = ValidName(page) && ApplyGeneral(page);
                ::SetCursor(old);
                // The refusal keeps the sheet open, with the user's input, on the page that is
                // showing.
                result = ok ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
            }
            break;
        case PSN_QUERYCANCEL:
            result = FALSE;
            break;
        default:
            return FALSE;
        }
        ::SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
        // The sheet reads DWLP_MSGRESULT only when the procedure answers TRUE; after FALSE the
        // result set above would be ignored.
        return TRUE;
    }
    case WM_DESTROY:
        // RoomPropsOwnerChanged tests this handle before it updates the page, so it must not
        // outlive the window.
        g_props.general = nullptr;
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK ChatGeneralViewPageProc(HWND page, UINT msg, WPARAM, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // The read-only page uses the same handle as the editable one, since a sheet has one or
        // the other. RoomPropsOwnerChanged tells them apart by the choose button.
        g_props.general = page;
        ::SetDlgItemTextW(page, IDC_ROOM_OWNER, Text(g_props.ownerName));
        ::SetDlgItemTextW(page, IDC_ROOM_NAME, Text(g_props.name));
        ::SetDlgItemTextW(page, IDC_ROOM_DESCRIPTION, Text(g_props.description));
        ::SetDlgItemTextW(page, IDC_ROOM_PASSWORD_REQUIRED,
                          Text(LoadResString(g_props.passwordRequired ? IDS_YES : IDS_NO)));
        ::SetDlgItemTextW(page, IDC_ROOM_ARCHIVE, Text(LoadResString(g_props.archive ? IDS_YES : IDS_NO)));
        ::SetDlgItemInt(page, IDC_ROOM_LIMIT_TEXT, (UINT)g_props.limit, TRUE);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *draw = (const DRAWITEMSTRUCT *)lParam;
        if (draw->CtlID != IDC_OWNER_PRESENCE)
            return FALSE;
        ::FillRect(draw->hDC, &draw->rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
        DrawPresenceImage(g_props.ownerPresence, draw->hDC, draw->rcItem);
        return TRUE;
    }
    case WM_DESTROY:
        g_props.general = nullptr;
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK ChatInfoPageProc(HWND page, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        ::SetDlgItemTextW(page, IDC_ROOM_CREATOR, Text(g_props.creator));
        ::SetDlgItemTextW(page, IDC_ROOM_CREATED, Text(g_props.created_at));
        return TRUE;
    }
    return FALSE;
}

// Set just before PropertySheetW and read in SheetCallback, which gets no parameter of the
// caller's own.
bool g_singleView = false;

int CALLBACK SheetCallback(HWND sheet, UINT msg, LPARAM lParam)
{
    if (msg == PSCB_PRECREATE && lParam) {
        // The extended form starts with version 1 and 0xFFFF, its style
        // after the help id and the extended style; the plain form starts
        // with the style.
        WORD *words = (WORD *)lParam;
        // Counted in words, the extended form has version and mark at 0 and 1, the help id at 2
        // and 3 and the extended style at 4 and 5, so its style begins at word 6. In the plain
        // form word 1 is the upper half of the style.
        DWORD *style = words[1] == 0xFFFF ? (DWORD *)(words + 6) : (DWORD *)words;
        *style &= ~(DWORD)DS_CONTEXTHELP;
    } else if (msg == PSCB_INITIALIZED) {
        g_sheetWindow = sheet;
        if (g_rightToLeft)
            ::SetWindowLongPtrW(sheet, GWL_EXSTYLE, ::GetWindowLongPtrW(sheet, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
        // With the read-only page alone there is nothing to confirm, so OK is hidden and Cancel
        // reads as Close.
        if (g_singleView) {
            ::ShowWindow(::GetDlgItem(sheet, IDOK), SW_HIDE);
            ::SetDlgItemTextW(sheet, IDCANCEL, Text(LoadResString(IDS_CLOSE)));
        }
    }
    return 0;
}

} // namespace

bool RoomPropsSheetOpen()
{
    if (!g_sheetRunning)
        return false;
    // The answer rests on the running flag alone. Before the window exists there is nothing to
    // bring forward, but the caller is still turned away.
    if (g_sheetWindow && ::IsWindow(g_sheetWindow))
        ::SetForegroundWindow(g_sheetWindow);
    return true;
}

void PrepareNewRoom(ITQUser *user)
{
    RoomPropsClear();
    g_props.newRoom = true;
    // Stored without a reference, so the caller must keep the user alive until the sheet has
    // closed.
    g_props.user = user;
    g_props.name = _bstr_t(L"");
}

void PrepareExistingRoom(ITQUser *user, const wchar_t *roomName, ITQChat *chat)
{
    RoomPropsClear();
    g_props.newRoom = false;
    g_props.user = user;
    g_props.name = _bstr_t(roomName ? roomName : L"");
    if (chat)
        chat->AddRef();
    // The record holds its own reference on the chat until RoomPropsClear, which the caller runs
    // after the sheet.
    g_props.chat = chat;
}

INT_PTR ShowChatRoomProperties(HWND parent, int startPage)
{
    LoadProps();
    // Decided once, after LoadProps has read the owner's DN, and it picks the pages for the whole
    // run. A later change of owner only locks or unlocks controls.
    g_props.isOwner = g_props.newRoom || OwnerIsUser();
    // A new room has no chat object yet to ask for rights.
    const long rights = g_props.newRoom ? 0 : ProvChatGetRights(g_props.chat);
    PROPSHEETPAGEW pages[4] = {};
    int count = 0;
    auto add = [&](int id, DLGPROC proc) {
        PROPSHEETPAGEW &p = pages[count++];
        p.dwSize = sizeof p;
        p.hInstance = tqatl::ResourceInstance();
        p.pszTemplate = MAKEINTRESOURCEW(id);
        p.pfnDlgProc = proc;
    };
    if (g_props.isOwner)
        add(IDD_ROOM_GENERAL, ChatGeneralPageProc);
    else
        add(IDD_ROOM_GENERAL_VIEW, ChatGeneralViewPageProc);
    // The access page needs the bit of value 4: rights of 6 contain it, rights of 3 do not.
    if (g_props.newRoom || (rights & 4))
        add(IDD_ROOM_ACCESS, ChatAccessPageProc);
    if (g_props.isOwner)
        add(IDD_ROOM_INFO, ChatInfoPageProc);
    g_singleView = count == 1 && !g_props.isOwner;
    _bstr_t caption = LoadResString(IDS_ROOM_PROPERTIES);
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | (g_singleView ? PSH_NOAPPLYNOW : 0) |
                     (g_rightToLeft ? PSH_RTLREADING : 0);
    header.hwndParent = parent;
    header.hInstance = tqatl::ResourceInstance();
    header.pszCaption = Text(caption);
    header.nPages = (UINT)count;
    // A start page this user does not get falls back to the first: page 1 of a sheet with one page
    // becomes 0.
    header.nStartPage = (UINT)(startPage < count ? startPage : 0);
    header.ppsp = pages;
    header.pfnCallback = SheetCallback;
    // PropertySheetW handles messages until the sheet closes, so other windows can ask for a sheet
    // meanwhile; the flag is what stops them.
    g_sheetRunning = true;
    const INT_PTR result = ::PropertySheetW(&header);
    g_sheetRunning = false;
    g_sheetWindow = nullptr;
    return result;
}

_bstr_t RoomPropsName() { return g_props.name; }

// Hands the reference over: the caller must release it, and a second call gives null. Call it
// before RoomPropsClear, which would drop the room.
ITQChat *TakeCreatedRoom()
{
    ITQChat *chat = g_props.created;
    g_props.created = nullptr;
    return chat;
}

void RoomPropsOwnerChanged(ITQChat *chat, ITQContact *owner)
{
    if (!SameRoom(chat, g_props.chat))
        return;
    // The record changes even when the general page has no window yet, and the page then fills
    // itself from it. It must come before GeneralEnable, which compares the new owner's DN.
    TakeOwner(owner);
    if (g_props.general) {
        // Only the editable page has the choose button; the read-only one has no fields to lock or
        // unlock.
        if (::GetDlgItem(g_props.general, IDC_CHOOSE_OWNER))
            GeneralEnable(g_props.general);
        ::SetDlgItemTextW(g_props.general, IDC_ROOM_OWNER, Text(g_props.ownerName));
        ::InvalidateRect(::GetDlgItem(g_props.general, IDC_OWNER_PRESENCE), nullptr, TRUE);
    }
}

// Releases the references and wipes the passwords. The room's name stays, so RoomPropsName still
// answers afterwards, and the other values stay until LoadProps overwrites them.
void RoomPropsClear()
{
    Drop(g_props.chat);
    Drop(g_props.created);
    Drop(g_props.owner);
    WipeText(g_props.oldPassword);
    WipeText(g_props.newPassword);
    g_props.oldPassword = g_props.newPassword = _bstr_t();
    g_props.generalChanged = g_props.accessChanged = false;
}

ChatRoomProps &RoomProps()
{
    static ChatRoomProps props;
    return props;
}

void ShowFormatted(UINT id, UINT icon)
{
    wchar_t text[1200];
    FormatResText(text, 1200, LoadResString(id), "s", Text(RoomProps().name));
    ShowMessageBox(text, icon);
}
