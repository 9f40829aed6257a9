// The chat-room list window (see chatrooms.h).
#include "chatrooms.h"

#include <commctrl.h>

#include "chatpassword.h"
#include "roomprops.h"
#include "controls/dlgmsghook.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "tqatlptr.h"
#include "util/postpayload.h"

namespace {
const int kDefaultNameWidth = 210;
// At least this many milliseconds pass between two repaints while batches of rooms arrive.
const DWORD kRepaintMs = 250;
} // namespace

CChatRooms::CChatRooms()
    : m_lab(0), m_worker(nullptr), m_list(this, 1), m_savedCursor(nullptr), m_cursorSaved(false),
      m_user(nullptr), m_links(), m_redrawOn(true), m_lastRepaint(0)
{
}

// Destroying the window runs OnDestroy, which already drops the worker and the user. The releases
// below matter when no window is open, for instance after Attach without Show.
CChatRooms::~CChatRooms()
{
    if (m_hWnd)
        DestroyWindow();
    ReleaseWorker();
    if (m_user)
        m_user->Release();
}

// Must come before each Show that has to create the window, because OnDestroy gives the user up
// again. A null user just drops the present one.
void CChatRooms::Attach(long lab, ITQUser *user)
{
    m_lab = lab;
    // The new reference is taken before the old one goes, so attaching the same user again cannot
    // free it in between.
    if (user)
        user->AddRef();
    if (m_user)
        m_user->Release();
    m_user = user;
}

bool CChatRooms::Show()
{
    // An open window is brought back and keeps its rows; no new search starts.
    if (m_hWnd) {
        if (IsIconic())
            ShowWindow(SW_RESTORE);
        ::SetForegroundWindow(m_hWnd);
        return true;
    }
    if (!m_user)
        return false;
    if (!Create(nullptr))
        return false;
    ::SetForegroundWindow(m_hWnd);
    return true;
}

LRESULT CChatRooms::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    HICON icon = (HICON)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDI_CHAT_ROOM), IMAGE_ICON, 0, 0,
                                   LR_DEFAULTSIZE | LR_SHARED);
    if (icon)
        SendMessage(WM_SETICON, ICON_BIG, (LPARAM)icon);
    m_list.SubclassWindow(GetDlgItem(IDC_ROOM_LIST));
    // The object can outlive its window, and an earlier window may have closed with repainting
    // off, so both values start afresh.
    m_redrawOn = true;
    m_lastRepaint = GetTickCount();
    ListView_SetExtendedListViewStyle(m_list.m_hWnd, LVS_EX_FULLROWSELECT);
    RegisterModelessDialog(m_hWnd);
    // The columns must exist before the search starts, since each found room fills both of them.
    SetUpColumns();
    StartSearch();
    UpdateButtons(nullptr);
    if (m_user && !ProvUserCanCreateChatRooms(m_user))
        RemoveCreateButton();
    // A class cursor would be put back by the default WM_SETCURSOR handling at each mouse move
    // over the dialog, undoing the wait cursor set during the search.
    if (GetClassLongPtrW(m_hWnd, GCLP_HCURSOR))
        SetClassLongPtrW(m_hWnd, GCLP_HCURSOR, 0);
    CenterWindow();
    return TRUE;
}

void CChatRooms::SetUpColumns()
{
    // A stored width of zero or less counts as not set and gets a default.
    int nameWidth = g_prefsStore.GetChatRoomsNameColWidth();
    if (nameWidth <= 0)
        nameWidth = kDefaultNameWidth;
    int countWidth = g_prefsStore.GetChatRoomsCountColWidth();
    if (countWidth <= 0) {
        RECT client;
        ::GetClientRect(m_list.m_hWnd, &client);
        // The second column takes what the first leaves, less the width of a scroll bar thumb: a
        // client width of 320 with 210 for the name and a thumb of 17 gives 93.
        countWidth = client.right - nameWidth - GetSystemMetrics(SM_CXHTHUMB);
    }
    _bstr_t name = LoadResString(IDS_COLUMN_NAME), count = LoadResString(IDS_COLUMN_PARTICIPANTS);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    column.cx = nameWidth;
    column.pszText = (wchar_t *)name;
    ListView_InsertColumn(m_list.m_hWnd, 0, &column);
    column.cx = countWidth;
    column.pszText = (wchar_t *)count;
    ListView_InsertColumn(m_list.m_hWnd, 1, &column);
}

// Closes the gap Create leaves: Delete moves to its place and Properties to Delete's old one. Both
// rectangles are read before anything moves, and turned from screen to client coordinates, which
// SetWindowPos expects for child windows.
void CChatRooms::RemoveCreateButton()
{
    HWND create = GetDlgItem(IDC_CREATE_ROOM), del = GetDlgItem(IDC_DELETE), props = GetDlgItem(IDC_ROOM_PROPERTIES);
    if (!create)
        return;
    RECT createRect, deleteRect;
    ::GetWindowRect(create, &createRect);
    ::GetWindowRect(del, &deleteRect);
    ::MapWindowPoints(nullptr, m_hWnd, (POINT *)&createRect, 2);
    ::MapWindowPoints(nullptr, m_hWnd, (POINT *)&deleteRect, 2);
    ::SetWindowPos(del, nullptr, createRect.left, createRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(props, nullptr, deleteRect.left, deleteRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::DestroyWindow(create);
}

// Results come back as messages: batches of rooms go to OnRoomFound, the end to OnSearched. A
// failed start posts that end itself, so the message box it leads to appears after OnInitDialog
// has returned.
void CChatRooms::StartSearch()
{
    ReleaseWorker();
    m_worker = new CChatRoomsThreadMgr(m_hWnd, m_list.m_hWnd);
    if (!m_worker->Start(m_user)) {
        // No worker: the list behaves as after an empty search.
        PostMessage(WM_CHATROOM_SEARCHED, 0, (LPARAM)E_FAIL);
    }
}

void CChatRooms::ReleaseWorker()
{
    // Callable at any time: the pointer is cleared, so the later calls from OnDestroy and the
    // destructor do nothing. Stop comes first, while this object's reference still keeps the
    // manager alive.
    if (m_worker) {
        m_worker->Stop();
        m_worker->Release();
        m_worker = nullptr;
    }
}

// Appends one batch and answers how many chats the rows took over. In a batch of three whose
// second record has no chat, the answer is 2 and the chat fields of the first and third are null
// afterwards.
LRESULT CChatRooms::OnRoomFound(UINT, WPARAM wp, LPARAM lp, BOOL &)
{
    // Lent by the search; another program's value names nothing.
    ChatRoomRecord *records = static_cast<ChatRoomRecord *>(const_cast<void *>(BorrowPayload(PostedFoundRooms, wp)));
    const long count = (long)lp;
    // Answering 0 with the records untouched leaves each chat with the search, which is also how a
    // batch arriving after Stop is turned away.
    if (!records || count <= 0 || !m_list.m_hWnd || !m_worker || m_worker->IsStopping())
        return 0;
    if (!m_cursorSaved) {
        m_savedCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        m_cursorSaved = true;
    }
    // The list repaints at most every kRepaintMs while rooms come: one that
    // redraws as each row or batch comes makes thousands of rooms take
    // seconds.
    if (m_redrawOn) {
        m_list.SendMessage(WM_SETREDRAW, FALSE);
        m_redrawOn = false;
    }
    long taken = 0;
    for (long i = 0; i < count; i++) {
        ChatRoomRecord &record = records[i];
        if (!record.chat)
            continue;
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = ListView_GetItemCount(m_list.m_hWnd);
        item.pszText = record.name ? record.name : (wchar_t *)L"";
        item.lParam = (LPARAM)record.chat;
        // The index the list returns is used from here on, as it need not be the one asked for if
        // the list sorts its rows.
        const int row = ListView_InsertItem(m_list.m_hWnd, &item);
        if (row < 0)
            continue; // the worker keeps and releases the chat
        record.chat = nullptr; // the row holds the reference now
        taken++;
        // Sixteen characters are enough: the longest 32-bit long, -2147483648, takes 11 and the
        // terminator one.
        wchar_t text[16];
        wsprintfW(text, L"%ld", record.participants);
        ListView_SetItemText(m_list.m_hWnd, row, 1, text);
    }
    // With batches 100, 200 and 300 ms after the last repaint, the third one repaints, and the
    // next batch turns drawing off again. The unsigned difference stays right when the tick count
    // wraps. Rows added after the last repaint show up when OnSearched resumes drawing.
    if (GetTickCount() - m_lastRepaint >= kRepaintMs)
        ResumeRedraw();
    return taken;
}

LRESULT CChatRooms::OnSearched(UINT, WPARAM, LPARAM lp, BOOL &)
{
    const HRESULT result = (HRESULT)lp;
    // The manager of this search goes; a post from a search stopped by a
    // closing window finds none.
    const bool closing = m_worker && m_worker->IsStopping();
    ReleaseWorker();
    ResumeRedraw();

    // A timeout is reported even when some rooms came. Other failures show only as an empty list,
    // which gets the same message as a search that found nothing. Otherwise the first row is
    // selected unless the user already chose one.
    if (!closing && m_hWnd) {
        const int rows = ListView_GetItemCount(m_list.m_hWnd);
        if (result == RPC_E_TIMEOUT)
            ShowResMessageBox(IDS_ROOMS_TIMEOUT, MB_ICONEXCLAMATION);
        else if (!rows)
            ShowResMessageBox(IDS_ROOMS_NONE, MB_ICONINFORMATION);
        else if (Selected() < 0)
            SelectRow(0);
    }
    if (m_cursorSaved) {
        SetCursor(m_savedCursor);
        m_savedCursor = nullptr;
        m_cursorSaved = false;
    }
    return 0;
}

LRESULT CChatRooms::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    // The window's end also ends the attachment, so the next Show fails until Attach is called
    // again.
    if (m_user) {
        m_user->Release();
        m_user = nullptr;
    }
    UnregisterModelessDialog(m_hWnd);
    // The worker is stopped, not waited for: it may sit in a wait on a
    // silent server. It holds its own references, sends no room once
    // stopped, and its end finds no window.
    ReleaseWorker();
    // The order matters: the widths are read while the columns exist, and the rows are deleted
    // while this window still gets the list's notifications, because OnDeleteItem releases the
    // chat each row holds.
    if (m_list.m_hWnd) {
        g_prefsStore.SetChatRoomsNameColWidth(ListView_GetColumnWidth(m_list.m_hWnd, 0));
        g_prefsStore.SetChatRoomsCountColWidth(ListView_GetColumnWidth(m_list.m_hWnd, 1));
        ListView_DeleteAllItems(m_list.m_hWnd);
        HWND list = m_list.UnsubclassWindow();
        if (list)
            ::DestroyWindow(list);
        m_list.m_hWnd = nullptr;
    }
    if (m_cursorSaved) {
        SetCursor(m_savedCursor);
        m_cursorSaved = false;
    }
    return 0;
}

// The time is noted even when drawing is already on, so the interval counts from the latest call.
void CChatRooms::ResumeRedraw()
{
    m_lastRepaint = GetTickCount();
    if (m_redrawOn || !m_list.m_hWnd)
        return;
    m_redrawOn = true;
    m_list.SendMessage(WM_SETREDRAW, TRUE);
    m_list.Invalidate(FALSE);
}

int CChatRooms::Selected() const
{
    return m_list.m_hWnd ? ListView_GetNextItem(m_list.m_hWnd, -1, LVNI_SELECTED) : -1;
}

// The pointer is borrowed from the row and gets no reference of its own. A caller that lets
// messages run while using it needs to hold one, as JoinSelected does. No selection (-1) gives
// null.
ITQChat *CChatRooms::ChatAt(int row) const
{
    if (row < 0 || !m_list.m_hWnd)
        return nullptr;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return ListView_GetItem(m_list.m_hWnd, &item) ? reinterpret_cast<ITQChat *>(item.lParam) : nullptr;
}

void CChatRooms::SelectRow(int row)
{
    ListView_SetItemState(m_list.m_hWnd, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(m_list.m_hWnd, row, FALSE);
}

// Join and Properties need a selected row; Delete also needs the user to own the room. With a null
// chat, or an owner that cannot be read, Delete stays disabled.
void CChatRooms::UpdateButtons(ITQChat *chat)
{
    const bool selected = Selected() >= 0;
    bool owner = false;
    if (selected && chat && m_user) {
        CComPtr<ITQContact> contact;
        if (SUCCEEDED(ProvChatGetOwner(chat, &contact)) && contact) {
            _bstr_t ownerDn = ProvContactGetDN(contact);
            _bstr_t userDn = ProvContactGetDN(m_user);
            // Names are compared without regard to case, and an empty one matches nothing, so two
            // unreadable names do not make the user an owner.
            owner = ownerDn.length() && userDn.length() && _wcsicmp(ownerDn, userDn) == 0;
        }
    }
    ::EnableWindow(GetDlgItem(IDC_JOIN_ROOM), selected);
    ::EnableWindow(GetDlgItem(IDC_ROOM_PROPERTIES), selected);
    ::EnableWindow(GetDlgItem(IDC_DELETE), owner);
}

LRESULT CChatRooms::OnItemChanged(int, LPNMHDR header, BOOL &)
{
    NMLISTVIEW *change = reinterpret_cast<NMLISTVIEW *>(header);
    // Moving the selection reports the row that loses it as well; a report with no new state is
    // passed over and the newly selected row sets the buttons.
    if (change->uNewState)
        UpdateButtons(ChatAt(change->iItem));
    return 0;
}

// The one place a row's reference is given back, whether the row goes singly in DeleteRoom or with
// all others in OnDestroy. Code that removes a row must not release the chat as well.
LRESULT CChatRooms::OnDeleteItem(int, LPNMHDR header, BOOL &)
{
    NMLISTVIEW *gone = reinterpret_cast<NMLISTVIEW *>(header);
    if (ITQChat *chat = reinterpret_cast<ITQChat *>(gone->lParam))
        chat->Release();
    return 0;
}

LRESULT CChatRooms::OnListDoubleClick(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    bHandled = FALSE; // the list selects the row first
    m_list.DefWindowProc(WM_LBUTTONDBLCLK, 0, 0);
    JoinSelected();
    // The list has had the message above; left unhandled, it would get it a second time.
    bHandled = TRUE;
    return 0;
}

LRESULT CChatRooms::OnListGetDlgCode(UINT, WPARAM, LPARAM lp, BOOL &bHandled)
{
    // The dialog manager passes the key message it is asking about, or null for a general query.
    // Enter joins the selected room; other queries get the list's own answer.
    const MSG *msg = reinterpret_cast<const MSG *>(lp);
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        JoinSelected();
        return 0;
    }
    bHandled = FALSE;
    return 0;
}

// The row is found by the text it still shows, not by the chat, so oldName must be the name before
// the change. The new name is read from the chat. False means that no row was changed.
bool CChatRooms::OnChatChanged(ITQChat *chat, const wchar_t *oldName)
{
    if (!m_hWnd || !m_list.m_hWnd || !chat || !oldName)
        return false;
    LVFINDINFOW find = {};
    find.flags = LVFI_STRING;
    find.psz = oldName;
    const int row = ListView_FindItem(m_list.m_hWnd, -1, &find);
    if (row < 0)
        return false;
    _bstr_t name = ProvChatGetRoomName(chat);
    ListView_SetItemText(m_list.m_hWnd, row, 0, name.length() ? (wchar_t *)name : (wchar_t *)L"");
    return true;
}

void CChatRooms::Refresh(ITQChat *chat, ITQContact *owner)
{
    // The flag is set only while OnProperties runs its sheet, so an owner change reaches the sheet
    // of an existing room, not one opened for a new room.
    if (m_sheetOpen)
        RoomPropsOwnerChanged(chat, owner);
    if (m_hWnd)
        UpdateButtons(ChatAt(Selected()));
}

// Tries an open window for the room first, then a join without a password, and asks for one only
// when the provider says that the password was the reason. True means the room was opened or
// activated and the closing command posted.
bool CChatRooms::JoinSelected()
{
    if (!m_user)
        return false;
    const TQPresenceState own = ProvContactGetAvailability(m_user);
    if (own == TQPrsOffline || own == 0) {
        ShowResMessageBox(IDS_OWN_PRESENCE_OFFLINE, MB_ICONINFORMATION);
        return false;
    }
    ITQChat *chat = ChatAt(Selected());
    if (!chat)
        return false;
    // The password dialog runs its own message loop, in which the row and its reference could go;
    // this reference keeps the chat for FinishJoin.
    CComPtr<ITQChat> hold(chat);
    _bstr_t name = ProvChatGetRoomName(chat);
    if (m_links.findRoomWindow) {
        if (HWND window = m_links.findRoomWindow(name)) {
            if (!m_links.activateRoomWindow || !m_links.activateRoomWindow(window, chat))
                return false;
            // Posted, so the command is handled after this call and the list handlers above it
            // have returned.
            PostMessage(WM_COMMAND, IDOK);
            return true;
        }
    }
    CComPtr<ITQConference> conference;
    if (FAILED(ProvChatJoin(chat, _bstr_t(L""), &conference)) || !conference) {
        conference.Release();
        const int code = g_providerHolder ? (int)g_providerHolder->GetLastError() : 0;
        if (code != TQErrPasswordInvalid) {
            ShowProviderError(code);
            return false;
        }
        CChatRoomPassword dialog;
        dialog.SetRoomName(name);
        dialog.SetTarget(m_hWnd);
        if (dialog.DoModal(m_hWnd) != IDOK || !dialog.Result())
            return false;
        // The dialog's result is the conference OnTryPassword joined. TakeResult clears it there
        // and Attach adds no reference, so exactly one owner remains.
        conference.Attach(reinterpret_cast<ITQConference *>(dialog.TakeResult()));
    }
    FinishJoin(chat, conference);
    return true;
}

void CChatRooms::FinishJoin(ITQChat *chat, ITQConference *conference)
{
    // Noted before the room window opens, since opening it can change the foreground window; the
    // new window is told which one it was.
    HWND foreground = ::GetForegroundWindow();
    HWND window = m_links.openRoomWindow ? m_links.openRoomWindow(conference, m_lab) : nullptr;
    if (window)
        ::PostMessageW(window, WM_CONV_JOINED_FROM_LIST, (WPARAM)foreground, 0);
    PostMessage(WM_COMMAND, IDOK);
    if (m_links.addRecentRoom)
        m_links.addRecentRoom(ProvChatGetRoomName(chat));
}

// Answers CChatRoomPassword's message: nonzero is the joined conference, zero a refusal already
// explained to the user, after which the dialog stays open. The room is taken from the selection,
// which the user cannot change while the modal dialog disables this window.
LRESULT CChatRooms::OnTryPassword(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ITQChat *chat = ChatAt(Selected());
    const wchar_t *password = static_cast<const wchar_t *>(BorrowPayload(PostedPassword, lp));
    if (!chat || !password)
        return 0;
    ITQConference *conference = nullptr;
    const HRESULT hr = ProvChatJoin(chat, _bstr_t(password ? password : L""), &conference);
    if (SUCCEEDED(hr) && conference)
        return (LRESULT)conference; // the reference passes to the dialog's result
    if (conference)
        conference->Release();
    if (hr == E_INVALIDARG)
        ShowResMessageBox(IDS_ERR_PASSWORD_INVALID, MB_ICONEXCLAMATION);
    else
        ShowProviderError(0);
    return 0;
}

void CChatRooms::DeleteRoom()
{
    const int row = Selected();
    ITQChat *chat = ChatAt(row);
    if (!chat)
        return;
    _bstr_t name = ProvChatGetRoomName(chat), format = LoadResString(IDS_ROOM_DELETE_ASK);
    wchar_t text[1024];
    FormatResText(text, 1024, format, "s", (const wchar_t *)(name.length() ? (const wchar_t *)name : L""));
    if (AskYesNo(text) != IDYES)
        return;
    // A failed delete keeps the row, as the room still exists.
    if (FAILED(ProvChatDelete(chat)))
        return;
    // This releases the chat through OnDeleteItem, so it is not used below.
    ListView_DeleteItem(m_list.m_hWnd, row);
    const int rows = ListView_GetItemCount(m_list.m_hWnd);
    // The selection stays at the same position or moves to the new last row: of five rows,
    // deleting row 2 selects the next room, now row 2, and deleting row 4 selects row 3. An
    // emptied list has nothing to select, so the buttons are set directly.
    if (rows > 0)
        SelectRow(row < rows ? row : rows - 1);
    else
        UpdateButtons(nullptr);
}

LRESULT CChatRooms::OnCreate(WORD, WORD, HWND, BOOL &)
{
    // The sheet's data is shared, not kept per window, so a second sheet would overwrite the first
    // one's. The sequence is prepare, show, take the results, then clear.
    if (RoomPropsSheetOpen())
        return 0;
    PrepareNewRoom(m_user);
    ShowChatRoomProperties(m_hWnd, 0);
    if (ITQChat *chat = TakeCreatedRoom()) {
        // The row holds the sheet's reference.
        _bstr_t name = RoomPropsName();
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = ListView_GetItemCount(m_list.m_hWnd);
        item.pszText = (wchar_t *)(name.length() ? (const wchar_t *)name : L"");
        item.lParam = (LPARAM)chat;
        const int row = ListView_InsertItem(m_list.m_hWnd, &item);
        if (row < 0) {
            // No row took the reference over, so it is given back here.
            chat->Release();
        } else {
            ListView_SetItemText(m_list.m_hWnd, row, 1, (wchar_t *)L"0");
            SelectRow(row);
            ListView_EnsureVisible(m_list.m_hWnd, row, FALSE);
        }
    }
    RoomPropsClear();
    m_list.SetFocus();
    return 0;
}

LRESULT CChatRooms::OnDelete(WORD, WORD, HWND, BOOL &)
{
    DeleteRoom();
    m_list.SetFocus();
    return 0;
}

LRESULT CChatRooms::OnJoin(WORD, WORD, HWND, BOOL &)
{
    JoinSelected();
    return 0;
}

LRESULT CChatRooms::OnProperties(WORD, WORD, HWND, BOOL &)
{
    const int row = Selected();
    ITQChat *chat = ChatAt(row);
    // The room is read again from the server first; if that fails, no sheet opens.
    if (chat && !RoomPropsSheetOpen() && SUCCEEDED(ProvChatRefresh(chat))) {
        wchar_t name[260] = L"";
        ListView_GetItemText(m_list.m_hWnd, row, 0, name, 260);
        PrepareExistingRoom(m_user, name, chat);
        m_sheetOpen = true;
        ShowChatRoomProperties(m_hWnd, 0);
        m_sheetOpen = false;
        // Read before RoomPropsClear below, so that a name changed in the sheet reaches the row.
        _bstr_t now = RoomPropsName();
        ListView_SetItemText(m_list.m_hWnd, row, 0, (wchar_t *)(now.length() ? (const wchar_t *)now : L""));
        RoomPropsClear();
        // The owner may have changed in the sheet, and with it the right to delete.
        UpdateButtons(chat);
    }
    m_list.SetFocus();
    return 0;
}

LRESULT CChatRooms::OnClose(WORD, WORD, HWND, BOOL &)
{
    DestroyWindow();
    return 0;
}
