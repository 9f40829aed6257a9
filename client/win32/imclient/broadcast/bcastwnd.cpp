// The broadcast window: children, layout, rows and commands (see
// bcastwnd.h).
#include "bcastwnd.h"

#include <richedit.h>
#include <shellapi.h>

#include <algorithm>

#include "about/aboutdlg.h"
#include "core/apieventslink.h"
#include "contactdlg/contactprops.h"
#include "contacts/contactsctrl.h"
#include "convdlgs/addname.h"
#include "controls/accelhook.h"
#include "controls/dlgmsghook.h"
#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutilhelp.h"
#include "util/shellhelp.h"
#include "util/tqregistry.h"
#include "tqatlwinbase.h"
#include "util/bstrtext.h"

namespace {

// Runs the window that lists received broadcasts above a reading pane. AddBroadcast wraps a
// message in an entry and stores its pointer in a list row, which owns it from then on;
// OnRowDeleted frees it. Selecting a single row sends its entry through ShowEntry to the pane, and
// the commands work on the selected rows. OnInitDialog creates the controls that layout, splitter
// and menus rely on, and OnDestroy stores the settings before it takes them down.
const int kMinList = 56, kMinPane = 42, kSplitterHeight = 4;
const wchar_t kPlacementKey[] = L"SOFTWARE\\Ostrel\\Quillet";

// The folder that added senders go to, chosen in the add-name dialog.
bool PickFolderByDialog(HWND owner, _bstr_t &folderName)
{
    CConvAddName dialog;
    if (dialog.DoModal(owner) != IDOK)
        return false;
    folderName = dialog.m_folderName;
    return true;
}

// A sender's properties: the contact dialog, read-only, without a title.
void ShowSenderProperties(HWND, ITQContact *contact) { ShowContactPropertiesFor(contact, false, nullptr); }

// Raised before use, so the first broadcast of a run gets id 1.
long g_nextBroadcastId = 0;

} // namespace

// Both pointers may be replaced or set to null; OnAddSenders and OnProperties do nothing when
// theirs is null.
bool (*g_pickContactFolder)(HWND owner, _bstr_t &folderName) = PickFolderByDialog;
void (*g_showContactProperties)(HWND owner, ITQContact *contact) = ShowSenderProperties;

CBroadcastWnd::CBroadcastWnd() : m_viewer(this, 1), m_header(this)
{
    m_faceColour = GetSysColor(COLOR_BTNFACE);
    // A system brush is shared and belongs to Windows, so OnDestroy does not delete it.
    m_faceBrush = GetSysColorBrush(COLOR_BTNFACE);
}

// ---- arrival -------------------------------------------------------------

void CBroadcastWnd::AddBroadcast(ITQReceiveInstantMessage *message, bool system)
{
    if (!message || !m_list)
        return;
    const long id = ++g_nextBroadcastId;
    if (g_clientApiEventsLink)
        g_clientApiEventsLink->FireBroadcastReceived(id);
    CBroadcastEntry *entry = new CBroadcastEntry(message, system);
    // GetSender hands over a reference, so each use here ends with Release. The subscription is
    // undone in OnRowDeleted.
    if (ITQContact *sender = entry->GetSender()) {
        ProvContactSubscribeToContact(sender);
        sender->Release();
    }
    // A new row is selected only if nothing else is, so an arriving broadcast does not replace the
    // one being read.
    const bool selectIt = CountRows() == 0 || CountSelected() == 0;
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | (selectIt ? LVIF_STATE : 0);
    item.iItem = CountRows();
    item.pszText = const_cast<wchar_t *>(Text(entry->senderName));
    item.lParam = (LPARAM)entry;
    item.state = item.stateMask = selectIt ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    // Until the insertion succeeds no row owns the entry, so a failure must delete it here.
    if (ListView_InsertItem(m_list, &item) < 0) {
        delete entry;
        return;
    }
    // The row was appended at the end; sorting may move it, so its index must not be used after
    // this.
    Sort();
    UpdateCaption();
    ShowWindow(SW_SHOWNORMAL);
    PostMessage(WM_BROADCAST_FLASH);
    if (g_prefsStore.GetStoreHistoryLocally() && g_saveReceivedBroadcast)
        g_saveReceivedBroadcast(*entry);
}

void CBroadcastWnd::SetOffline(bool offline)
{
    ::InvalidateRect(m_list, nullptr, TRUE);
    if (offline)
        return;
    // After a new sign-in the senders of the rows still listed are subscribed again.
    for (int row = 0; row < CountRows(); row++)
        if (CBroadcastEntry *entry = RowEntry(row))
            if (ITQContact *sender = entry->GetSender()) {
                ProvContactSubscribeToContact(sender);
                sender->Release();
            }
}

// ---- initialisation and destruction --------------------------------------

LRESULT CBroadcastWnd::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    if (g_rightToLeft)
        ModifyStyleEx(0, WS_EX_LAYOUTRTL);
    RegisterModelessDialog(m_hWnd);
    InstallAccelHook(m_hWnd, IDA_BROADCASTS);
    wchar_t caption[256] = L"";
    GetWindowTextW(caption, 256);
    // Kept so that UpdateCaption can put the plain caption back once at most one row is left.
    m_caption = caption;

    RECT rect = {0, 0, 525, 350};
    bool valid = false;
    ReadPlacement(rect, valid);
    // This can send WM_SIZE before the list is known; Layout returns at once while m_list is null.
    SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (!valid)
        CenterWindow(::GetDesktopWindow());
    m_onTop = g_prefsStore.GetBroadcastAlwaysOnTop() != 0;
    m_zoom = g_prefsStore.GetBroadcastZoom(3);

    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    m_font.Apply(m_hWnd);
    // The bold font is a copy of the dialog font with only the weight changed; it belongs to this
    // window and OnDestroy deletes it.
    LOGFONTW lf = {};
    if (m_font.GetFont() && GetObjectW(m_font.GetFont(), sizeof lf, &lf)) {
        lf.lfWeight = FW_BOLD;
        m_boldFont = CreateFontIndirectW(&lf);
    }
    SetIcon((HICON)::LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(61), IMAGE_ICON, 32, 32, 0), TRUE);
    m_menu = ::LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_BROADCASTS));
    if (m_menu)
        ::SetMenu(m_hWnd, m_menu);
    m_systemImage.LoadFromResources(IDB_HEADER_SYSTEM_BROADCAST, false);

    m_list = GetDlgItem(IDC_ITEM_LIST);
    ListView_SetExtendedListViewStyle(m_list, LVS_EX_FULLROWSELECT);
    int widths[kBroadcastColumns];
    RestoreColumnWidths(widths);
    FillColumns(widths);
    m_header.SubclassWindow(ListView_GetHeader(m_list));

    // The pane is created in code and then placed behind the list in the z-order, which is also
    // the tab order, so Tab goes from the list to the pane.
    HWND pane = ::CreateWindowExW(0, L"RichEdit20W", L"",
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE |
                                      ES_AUTOVSCROLL | ES_READONLY | ES_NOHIDESEL,
                                  0, 0, 10, 10, m_hWnd, (HMENU)(INT_PTR)kBroadcastViewer, nullptr, nullptr);
    ::SetWindowPos(pane, m_list, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_viewer.SubclassWindow(pane);
    m_viewer.Init();
    m_splitter = ::CreateWindowExW(0, L"static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, kSplitterHeight, m_hWnd,
                                   (HMENU)(INT_PTR)kBroadcastSplitter, nullptr, nullptr);
    // m_zoom is checked here as well as in the viewer because the context menu computes the marked
    // item from it.
    if (m_zoom < 1 || m_zoom > 5)
        m_zoom = 3;
    m_viewer.SetZoomLevel(m_zoom);

    // The three buttons share the largest width and height found: widths of 75, 90 and 60 give 90
    // for each. Layout and OnGetMinMaxInfo build on these values.
    for (int id : {IDC_DELETE_SELECTED, IDC_DELETE_ALL, ID_CLOSE_TO_TRAY}) {
        RECT rc = {};
        ::GetWindowRect(GetDlgItem(id), &rc);
        m_buttonWidth = std::max(m_buttonWidth, (int)(rc.right - rc.left));
        m_buttonHeight = std::max(m_buttonHeight, (int)(rc.bottom - rc.top));
    }
    ::EnableWindow(GetDlgItem(IDC_DELETE_SELECTED), FALSE);
    RECT client = {};
    GetClientRect(&client);
    // Posted, so the first layout runs after the dialog is set up, with the button sizes known.
    PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    ::SetFocus(m_list);
    // FALSE tells the dialog manager to leave the focus on the list, where it was just set.
    return FALSE;
}

LRESULT CBroadcastWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    // Placement and column widths are read from the live controls, so they are saved before
    // anything is destroyed or m_list is cleared.
    WritePlacement();
    g_prefsStore.SetBroadcastAlwaysOnTop(m_onTop);
    g_prefsStore.SetBroadcastZoom(m_zoom);
    SaveColumnWidths();
    RemoveAccelHook();
    UnregisterModelessDialog(m_hWnd);
    // Removing the rows frees their entries through OnRowDeleted. It must happen while m_list is
    // still set, since DeleteAllRows skips a null list.
    DeleteAllRows();
    if (m_splitter)
        ::DestroyWindow(m_splitter);
    m_splitter = nullptr;
    m_viewer.Shutdown();
    if (m_viewer.m_hWnd) {
        // The pane's own window procedure is put back before the window is destroyed.
        HWND pane = m_viewer.UnsubclassWindow(TRUE);
        ::DestroyWindow(pane);
    }
    if (m_header.m_hWnd)
        m_header.UnsubclassWindow(TRUE);
    if (m_flashTimer)
        g_clientSeams.killTimer(m_hWnd, kBroadcastFlashTimer);
    m_flashTimer = 0;
    if (m_boldFont)
        DeleteObject(m_boldFont);
    m_boldFont = nullptr;
    m_list = nullptr;
    return 0;
}

// The main window's close (sign-out, exit): asks when rows remain. The
// close box and Escape only hide the window.
LRESULT CBroadcastWnd::OnClose(UINT, WPARAM, LPARAM, BOOL &)
{
    // This handler destroys nothing; it only leaves the answer in m_closeCancelled. With no rows
    // there is no question and the close counts as accepted, while an answer other than Yes
    // cancels it.
    m_closeCancelled = false;
    if (CountRows() > 0) {
        ShowWindow(SW_SHOWNORMAL);
        ::SetForegroundWindow(m_hWnd);
        std::wstring text = Text(LoadResString(IDS_BROADCASTS_CLOSE_ASK));
        text += L"\n\n";
        text += Text(LoadResString(IDS_BROADCASTS_CLOSE_ASK2));
        m_closeCancelled = AskYesNo(text.c_str()) != IDYES;
    }
    return 0;
}

LRESULT CBroadcastWnd::OnSysCommand(UINT, WPARAM wp, LPARAM, BOOL &bHandled)
{
    // Windows uses the low four bits of the command itself, so they are masked off before the
    // comparison.
    if ((wp & 0xFFF0) == SC_CLOSE) {
        ShowWindow(SW_HIDE);
        return 0;
    }
    bHandled = FALSE;
    return 0;
}

LRESULT CBroadcastWnd::OnHide(WORD, WORD, HWND, BOOL &)
{
    ShowWindow(SW_HIDE);
    return 0;
}

// ---- placement -------------------------------------------------------------

void CBroadcastWnd::ReadPlacement(RECT &rect, bool &valid)
{
    valid = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // The order matters: height and width are added to a top and left read before them. X 100, Y
    // 50, height 350 and width 525 give the rectangle 100, 50, 625, 400.
    const wchar_t *names[] = {L"BroadcastX", L"BroadcastY", L"BroadcastHeight", L"BroadcastWidth"};
    int read = 0;
    for (const wchar_t *name : names) {
        DWORD value = 0, size = sizeof value, type = 0;
        // The first value that is missing or not a DWORD ends the loop, so read stays below 4 and
        // valid stays false. The rectangle may then be partly overwritten, and the caller centres
        // the window.
        if (RegQueryValueExW(key, name, nullptr, &type, (BYTE *)&value, &size) != ERROR_SUCCESS || type != REG_DWORD)
            break;
        const LONG v = (LONG)value;
        switch (read++) {
        case 0: rect.left = v; break;
        case 1: rect.top = v; break;
        case 2: rect.bottom = rect.top + v; break;
        default: rect.right = rect.left + v; break;
        }
    }
    if (read == 4) {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueExW(key, L"BroadcastListHeight", nullptr, &type, (BYTE *)&value, &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
            m_storedListHeight = (int)value;
        const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
        // A negative position or a size beyond the full-screen client area of the primary monitor
        // is refused too.
        valid = rect.left >= 0 && rect.top >= 0 && width >= 0 && width <= GetSystemMetrics(SM_CXFULLSCREEN) &&
                height >= 0 && height <= GetSystemMetrics(SM_CYFULLSCREEN);
    }
    RegCloseKey(key);
}

void CBroadcastWnd::WritePlacement()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    // A minimised or maximised window has no normal rectangle to store, so the values saved
    // earlier stay in place.
    if (!::IsIconic(m_hWnd) && !::IsZoomed(m_hWnd)) {
        RECT rc = {}, list = {};
        GetWindowRect(&rc);
        ::GetWindowRect(m_list, &list);
        // The values pair up by index with the names below, which must match those in
        // ReadPlacement.
        const DWORD values[] = {(DWORD)rc.left, (DWORD)rc.top, (DWORD)(rc.bottom - rc.top), (DWORD)(rc.right - rc.left),
                                (DWORD)(list.bottom - list.top)};
        const wchar_t *names[] = {L"BroadcastX", L"BroadcastY", L"BroadcastHeight", L"BroadcastWidth",
                                  L"BroadcastListHeight"};
        for (int i = 0; i < 5; i++)
            RegSetValueExW(key, names[i], 0, REG_DWORD, (const BYTE *)&values[i], sizeof(DWORD));
    }
    RegCloseKey(key);
}

// ---- layout and splitter ----------------------------------------------------

void CBroadcastWnd::Layout()
{
    if (!m_list)
        return;
    RECT client = {};
    GetClientRect(&client);
    const int H = client.bottom, B = m_buttonHeight;
    const int x0 = client.left + 4, x1 = client.right - 4;
    // The 66 is 24 pixels of margins and splitter plus the 42 of kMinPane. With H 350 and B 23 the
    // list may reach 261, which leaves 350 - 23 - 24 - 261 = 42 for the pane.
    const int maximum = H - B - 66;
    RECT list = {}, pane = {};
    ::GetWindowRect(m_list, &list);
    ::GetWindowRect(m_viewer.m_hWnd, &pane);
    int h;
    // Zero marks the first layout: the height comes from the stored value or 150, at least
    // kMinList, and falls back to 150 or less when it exceeds the maximum.
    if (!m_previousBottom) {
        h = m_storedListHeight ? m_storedListHeight : 150;
        if (h < kMinList)
            h = kMinList;
        if (h > maximum)
            h = std::min(maximum, 150);
    } else {
        const int g = H - m_previousBottom, L = list.bottom - list.top, V = pane.bottom - pane.top;
        // The list takes the change in window height and the pane keeps its own. Growing from 350
        // to 400 turns a list of 150 into 200, while with B 23 the pane stays at 153.
        h = L + g;
        int v = V + g;
        if (h < kMinList) {
            h = kMinList;
            v += kMinList - L;
        }
        if (v < kMinPane)
            h += kMinPane - V;
        h = std::min(h, maximum);
    }
    const int listTop = client.top + 4;
    const int buttonsY = H - B - 8;
    // Six windows move in one step: list, splitter, three buttons and pane.
    HDWP dwp = BeginDeferWindowPos(6);
    dwp = DeferWindowPos(dwp, m_list, nullptr, x0, listTop, x1 - x0, h, SWP_NOZORDER | SWP_NOACTIVATE);
    dwp = DeferWindowPos(dwp, m_splitter, nullptr, x0, listTop + h, x1 - x0, kSplitterHeight,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    int right = client.right - 4;
    // Placed from the right edge inwards. With a client width of 517 and buttons 90 wide, the left
    // edges are 423, 325 and 227.
    for (int id : {ID_CLOSE_TO_TRAY, IDC_DELETE_ALL, IDC_DELETE_SELECTED}) {
        dwp = DeferWindowPos(dwp, GetDlgItem(id), nullptr, right - m_buttonWidth, buttonsY, m_buttonWidth, B,
                             SWP_NOZORDER | SWP_NOACTIVATE);
        right -= m_buttonWidth + 8;
    }
    const int paneTop = listTop + h + kSplitterHeight;
    dwp = DeferWindowPos(dwp, m_viewer.m_hWnd, nullptr, x0, paneTop, x1 - x0, std::max(0, buttonsY - 8 - paneTop),
                         SWP_NOZORDER | SWP_NOACTIVATE);
    EndDeferWindowPos(dwp);
    // The next call measures the change in height against this value.
    m_previousBottom = H;
}

LRESULT CBroadcastWnd::OnSize(UINT, WPARAM wp, LPARAM, BOOL &)
{
    // A minimised window has no useful client height; laying it out would spoil m_previousBottom
    // and with it the split.
    if (wp != SIZE_MINIMIZED)
        Layout();
    return 0;
}

LRESULT CBroadcastWnd::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lp, BOOL &)
{
    MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(lp);
    // Room for the three buttons with their gaps, plus the frame on both sides: buttons of 90 need
    // 3 * 98 = 294.
    info->ptMinTrackSize.x = 3 * (m_buttonWidth + 8) + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
    // The 122 is kMinList plus the 66 from Layout, so at a client height of 122 plus the button
    // height the list's maximum is exactly its minimum of 56.
    info->ptMinTrackSize.y = GetSystemMetrics(SM_CYMIN) + 122 + GetSystemMetrics(SM_CYMENUSIZE) + m_buttonHeight;
    return 0;
}

LRESULT CBroadcastWnd::OnCtlColorStatic(UINT, WPARAM wp, LPARAM lp, BOOL &bHandled)
{
    if ((HWND)lp != m_splitter) {
        bHandled = FALSE;
        return 0;
    }
    ::SetBkColor((HDC)wp, m_faceColour);
    return (LRESULT)m_faceBrush;
}

bool CBroadcastWnd::OverSplitter(POINT p) const
{
    // Mapping both corners in one call lets Windows swap left and right for a mirrored window, so
    // the rectangle stays well formed in a right-to-left layout.
    RECT rc = {};
    ::GetWindowRect(m_splitter, &rc);
    ::MapWindowPoints(nullptr, m_hWnd, (POINT *)&rc, 2);
    return PtInRect(&rc, p) != FALSE;
}

LRESULT CBroadcastWnd::OnSetCursor(UINT, WPARAM wp, LPARAM, BOOL &bHandled)
{
    POINT p = {};
    GetCursorPos(&p);
    ScreenToClient(&p);
    m_hover = m_splitter && ((HWND)wp == m_splitter || (HWND)wp == m_hWnd) && OverSplitter(p);
    // While dragging, the sizing cursor stays even if the pointer has slipped off the narrow
    // splitter.
    if (!m_hover && !m_dragging) {
        bHandled = FALSE;
        return 0;
    }
    ::SetCursor(LoadCursor(nullptr, IDC_SIZENS));
    return TRUE;
}

LRESULT CBroadcastWnd::OnLButtonDown(UINT, WPARAM, LPARAM lp, BOOL &)
{
    // The casts through short keep the sign: a low word of 0xFFFB becomes -5 and not 65531.
    // Captured mouse messages can carry such positions outside the window.
    POINT p = {(int)(short)LOWORD(lp), (int)(short)HIWORD(lp)};
    // A static control without SS_NOTIFY lets the mouse through, so clicks on the splitter arrive
    // here at the dialog.
    if (m_splitter && OverSplitter(p)) {
        ::SetCapture(m_hWnd);
        m_dragging = true;
        m_lastDrag = p;
    }
    return 0;
}

LRESULT CBroadcastWnd::OnMouseMove(UINT, WPARAM, LPARAM lp, BOOL &)
{
    if (!m_dragging)
        return 0;
    POINT p = {(int)(short)LOWORD(lp), (int)(short)HIWORD(lp)};
    RECT client = {}, list = {}, pane = {};
    GetClientRect(&client);
    if (p.y < client.top || p.y >= client.bottom)
        return 0;
    ::GetWindowRect(m_list, &list);
    ::GetWindowRect(m_viewer.m_hWnd, &pane);
    ::MapWindowPoints(nullptr, m_hWnd, (POINT *)&list, 2);
    ::MapWindowPoints(nullptr, m_hWnd, (POINT *)&pane, 2);
    const int d = p.y - m_lastDrag.y;
    // What the list gains the pane loses. From 150 and 153, a move of 20 gives 170 and 133; a move
    // of 120 would leave the pane 33, below kMinPane, and is ignored.
    const int listHeight = list.bottom - list.top + d, paneHeight = pane.bottom - pane.top - d;
    if (listHeight < kMinList || paneHeight < kMinPane)
        return 0;
    // Advanced only when the move is carried out, so after a refused move the next distance still
    // counts from the last accepted position.
    m_lastDrag = p;
    const int width = list.right - list.left;
    ::MoveWindow(m_list, list.left, list.top, width, listHeight, TRUE);
    ::MoveWindow(m_splitter, list.left, list.top + listHeight, width, kSplitterHeight, TRUE);
    ::MoveWindow(m_viewer.m_hWnd, pane.left, list.top + listHeight + kSplitterHeight, pane.right - pane.left,
                 paneHeight, TRUE);
    return 0;
}

LRESULT CBroadcastWnd::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_dragging) {
        m_dragging = false;
        ReleaseCapture();
    }
    return 0;
}

// ---- caption and flashing ---------------------------------------------------

void CBroadcastWnd::UpdateCaption()
{
    const int rows = CountRows();
    if (rows > 1) {
        wchar_t caption[512];
        wsprintfW(caption, Text(LoadResString(IDS_BROADCASTS_CAPTION)), rows);
        SetWindowTextW(caption);
    } else {
        SetWindowTextW(m_caption.c_str());
    }
}

LRESULT CBroadcastWnd::OnFlash(UINT, WPARAM, LPARAM, BOOL &)
{
    // A window already in front needs no flashing.
    if (::GetForegroundWindow() == m_hWnd)
        return 0;
    m_flashState = true;
    ::FlashWindow(m_hWnd, TRUE);
    // Setting a timer with the same window and id replaces the running one, so several arrivals do
    // not pile up timers. A blink time of 530 ms gives a period of 1060 ms.
    m_flashTimer = g_clientSeams.setTimer(m_hWnd, kBroadcastFlashTimer, 2 * GetCaretBlinkTime(), nullptr);
    return 0;
}

LRESULT CBroadcastWnd::OnTimer(UINT, WPARAM wp, LPARAM, BOOL &bHandled)
{
    if (wp != kBroadcastFlashTimer) {
        bHandled = FALSE;
        return 0;
    }
    // Bringing the window to the front is what ends the flashing; the next tick removes the timer.
    if (::GetForegroundWindow() == m_hWnd) {
        g_clientSeams.killTimer(m_hWnd, kBroadcastFlashTimer);
        m_flashTimer = 0;
        m_flashState = false;
    } else {
        m_flashState = !m_flashState;
        ::FlashWindow(m_hWnd, m_flashState);
    }
    return 0;
}

// ---- rows --------------------------------------------------------------------

int CBroadcastWnd::CountRows() const { return m_list ? ListView_GetItemCount(m_list) : 0; }

int CBroadcastWnd::CountSelected() const { return m_list ? ListView_GetSelectedCount(m_list) : 0; }

// The returned pointer still belongs to the row and becomes invalid once the row is deleted.
CBroadcastEntry *CBroadcastWnd::RowEntry(int row) const
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!m_list || !ListView_GetItem(m_list, &item))
        return nullptr;
    return reinterpret_cast<CBroadcastEntry *>(item.lParam);
}

void CBroadcastWnd::GetSelectedEntries(std::vector<CBroadcastEntry *> &entries) const
{
    // The search begins at -1 so that row 0 is included. Found entries are appended; the vector is
    // not cleared first.
    for (int row = -1; m_list && (row = ListView_GetNextItem(m_list, row, LVNI_SELECTED)) >= 0;)
        if (CBroadcastEntry *entry = RowEntry(row))
            entries.push_back(entry);
}

void CBroadcastWnd::ShowEntry(CBroadcastEntry *entry)
{
    // The first call only asks for the size, which includes the terminating zero because the
    // length is given as -1. Three single-byte characters give 4, and the resize below cuts the
    // string back to 3. A failed conversion leaves an empty string.
    const int size = WideCharToMultiByte(CP_ACP, 0, Text(entry->rtfText), -1, nullptr, 0, nullptr, nullptr);
    std::string rtf(size > 0 ? (size_t)size : 1, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, Text(entry->rtfText), -1, &rtf[0], size, nullptr, nullptr);
    rtf.resize(strlen(rtf.c_str()));
    m_viewer.ClearText();
    m_viewer.ShowHeader(*entry);
    m_viewer.ShowRtf(rtf);
    if (g_prefsStore.GetEmoticons())
        m_viewer.ReplaceEmoticons(0, (long)entry->rtfText.length());
    // The flag is set at the first showing, and only then is the list repainted.
    if (!entry->read) {
        entry->read = true;
        ::InvalidateRect(m_list, nullptr, FALSE);
    }
}

LRESULT CBroadcastWnd::OnRowChanged(int, NMHDR *header, BOOL &)
{
    NMLISTVIEW *change = reinterpret_cast<NMLISTVIEW *>(header);
    const int selected = CountSelected();
    // The pane shows one broadcast at a time, so with no row or several rows selected it is
    // emptied.
    if (selected != 1) {
        m_viewer.ClearText();
    } else if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
               !(change->uOldState & LVIS_SELECTED)) {
        if (CBroadcastEntry *entry = RowEntry(change->iItem)) {
            ShowEntry(entry);
            m_viewer.ScrollToTop();
        }
    }
    ::EnableWindow(GetDlgItem(IDC_DELETE_SELECTED), selected > 0);
    return 0;
}

LRESULT CBroadcastWnd::OnRowDeleted(int, NMHDR *header, BOOL &)
{
    NMLISTVIEW *row = reinterpret_cast<NMLISTVIEW *>(header);
    CBroadcastEntry *entry = reinterpret_cast<CBroadcastEntry *>(row->lParam);
    if (!entry)
        return 0;
    // Undoes the subscription from AddBroadcast before the entry, through which the sender is
    // reached, is deleted.
    if (ITQContact *sender = entry->GetSender()) {
        ProvContactUnsubscribeFromContact(sender);
        sender->Release();
    }
    delete entry;
    return 0;
}

void CBroadcastWnd::DeleteSelectedRows()
{
    int first = -1;
    // Each deletion moves the later rows up by one, so the search starts again from the top every
    // time.
    for (int row; (row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED)) >= 0;) {
        if (first < 0)
            first = row;
        ListView_DeleteItem(m_list, row);
    }
    UpdateCaption();
    const int rows = CountRows();
    if (!rows) {
        m_viewer.ClearText();
    } else if (first >= 0) {
        // The selection goes to the row that moved into the first gap, or to the last row.
        // Deleting rows 1 and 3 of five selects 1; deleting 3 and 4 leaves three rows and selects
        // 2.
        const int next = std::min(first, rows - 1);
        ListView_SetItemState(m_list, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    ::EnableWindow(GetDlgItem(IDC_DELETE_SELECTED), CountSelected() > 0);
}

void CBroadcastWnd::DeleteAllRows()
{
    if (m_list)
        ListView_DeleteAllItems(m_list);
}

LRESULT CBroadcastWnd::OnDeleteSelected(WORD, WORD, HWND, BOOL &)
{
    DeleteSelectedRows();
    return 0;
}

LRESULT CBroadcastWnd::OnDeleteAll(WORD, WORD, HWND, BOOL &)
{
    DeleteAllRows();
    UpdateCaption();
    m_viewer.ClearText();
    ::EnableWindow(GetDlgItem(IDC_DELETE_SELECTED), FALSE);
    return 0;
}

LRESULT CBroadcastWnd::OnSelectAll(WORD, WORD, HWND, BOOL &)
{
    // The same command serves both controls and the focus decides; index -1 addresses all rows of
    // the list at once.
    if (::GetFocus() == m_viewer.m_hWnd)
        m_viewer.SelectAll();
    else
        ListView_SetItemState(m_list, -1, LVIS_SELECTED, LVIS_SELECTED);
    return 0;
}

// ---- menus -------------------------------------------------------------------

LRESULT CBroadcastWnd::OnInitMenu(UINT, WPARAM wp, LPARAM, BOOL &)
{
    HMENU menu = (HMENU)wp;
    const bool any = CountSelected() > 0;
    // Deleting, printing and saving work on local rows and need just a selection; the sender
    // commands also need a signed-in user.
    const bool sender = any && SignedInUser() != nullptr;
    for (int id : {IDC_DELETE_SELECTED, ID_PRINT_TEXT, ID_SAVE_TEXT})
        EnableMenuItem(menu, id, MF_BYCOMMAND | (any ? MF_ENABLED : MF_GRAYED));
    for (int id : {ID_REPLY_CONVERSATION, ID_ADD_SENDERS, ID_EMAIL_SENDER, ID_SENDER_PROPERTIES})
        EnableMenuItem(menu, id, MF_BYCOMMAND | (sender ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(menu, ID_TOGGLE_ON_TOP, MF_BYCOMMAND | (m_onTop ? MF_CHECKED : MF_UNCHECKED));
    return 0;
}

LRESULT CBroadcastWnd::OnRowRightClick(int, NMHDR *, BOOL &)
{
    if (!CountSelected())
        return 0;
    HMENU menu = ::LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_BROADCAST_LIST));
    if (!menu)
        return 0;
    POINT p = {};
    GetCursorPos(&p);
    // Accelerators and dialog keys are switched off while the menu is open. Both must be
    // registered again afterwards, or the window's shortcuts stop working.
    RemoveAccelHook();
    UnregisterModelessDialog(m_hWnd);
    g_clientSeams.trackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTBUTTON, p.x + 1, p.y + 1, 0, m_hWnd, nullptr);
    RegisterModelessDialog(m_hWnd);
    InstallAccelHook(m_hWnd, IDA_BROADCASTS);
    DestroyMenu(menu);
    return 0;
}

LRESULT CBroadcastWnd::OnViewerContextMenu(UINT, WPARAM, LPARAM lp, BOOL &)
{
    HMENU menu = ::LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_TRANSCRIPT));
    if (!menu)
        return 0;
    HMENU popup = GetSubMenu(menu, 0);
    POINT p = {(int)(short)LOWORD(lp), (int)(short)HIWORD(lp)};
    // Position -1 means the menu was called from the keyboard, so it opens near the top left
    // corner of the pane.
    if (lp == (LPARAM)-1) {
        p.x = 5;
        p.y = 3;
        ::ClientToScreen(m_viewer.m_hWnd, &p);
    }
    EnableMenuItem(popup, ID_VIEW_SELECT_ALL, MF_BYCOMMAND | (m_viewer.GetTextLength() ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(popup, ID_VIEW_COPY, MF_BYCOMMAND | (m_viewer.HasSelection() ? MF_ENABLED : MF_GRAYED));
    // The five zoom items have consecutive ids in level order, so level 3 marks ID_ZOOM_LARGEST +
    // 2. OnZoom does the reverse calculation.
    CheckMenuRadioItem(popup, ID_ZOOM_LARGEST, ID_ZOOM_SMALLEST, ID_ZOOM_LARGEST + m_zoom - 1, MF_BYCOMMAND);
    // The pane is the menu's owner, so the chosen command goes to the pane, whose messages are
    // routed back to this class.
    g_clientSeams.trackPopupMenu(popup, TPM_LEFTBUTTON, p.x + 1, p.y + 1, 0, m_viewer.m_hWnd, nullptr);
    DestroyMenu(menu);
    return 0;
}

LRESULT CBroadcastWnd::OnViewerCopy(WORD, WORD, HWND, BOOL &)
{
    m_viewer.Copy();
    return 0;
}

LRESULT CBroadcastWnd::OnViewerSelectAll(WORD, WORD, HWND, BOOL &)
{
    m_viewer.SelectAll();
    return 0;
}

LRESULT CBroadcastWnd::OnZoom(WORD, WORD id, HWND, BOOL &)
{
    m_zoom = id - ID_ZOOM_LARGEST + 1;
    m_viewer.SetZoomLevel(m_zoom);
    return 0;
}

LRESULT CBroadcastWnd::OnToggleOnTop(WORD, WORD, HWND, BOOL &)
{
    m_onTop = !m_onTop;
    SetWindowPos(m_onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
}

LRESULT CBroadcastWnd::OnHelp(WORD, WORD, HWND, BOOL &)
{
    OpenHelpPage();
    return 0;
}

LRESULT CBroadcastWnd::OnAbout(WORD, WORD, HWND, BOOL &)
{
    CAboutDlg about;
    about.DoModal(::GetActiveWindow());
    return 0;
}

// ---- senders -----------------------------------------------------------------

ITQContact *CBroadcastWnd::FirstSelectedSender() const
{
    // With several rows selected the topmost one counts. The sender comes with a reference that
    // the caller must release, or null if there is none.
    const int row = m_list ? ListView_GetNextItem(m_list, -1, LVNI_SELECTED) : -1;
    CBroadcastEntry *entry = row >= 0 ? RowEntry(row) : nullptr;
    return entry ? entry->GetSender() : nullptr;
}

LRESULT CBroadcastWnd::OnConversation(WORD, WORD, HWND, BOOL &)
{
    if (!SignedInUser() || !g_appControllerLink)
        return 0;
    if (ITQContact *sender = FirstSelectedSender()) {
        g_appControllerLink->OpenConversationWith(sender, _bstr_t(L""), 0 | 1);
        sender->Release();
    }
    return 0;
}

LRESULT CBroadcastWnd::OnEmail(WORD, WORD, HWND, BOOL &)
{
    if (!SignedInUser())
        return 0;
    if (ITQContact *sender = FirstSelectedSender()) {
        std::wstring mail = L"mailto:";
        // The address is copied into the string before the sender is released.
        mail += Text(ProvContactGetEMailAddress(sender));
        sender->Release();
        g_clientSeams.shellExecute(m_hWnd, nullptr, mail.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return 0;
}

LRESULT CBroadcastWnd::OnAddSenders(WORD, WORD, HWND, BOOL &)
{
    CComPtr<ITQUser> user = SignedInUser();
    CContactsCtrl *contacts = g_appControllerLink ? g_appControllerLink->GetContactsCtrl() : nullptr;
    if (!user || !contacts || !CountSelected() || !g_pickContactFolder)
        return 0;
    _bstr_t folder;
    if (!g_pickContactFolder(m_hWnd, folder))
        return 0;
    // The entries are collected after the dialog has closed, so rows that went away while it was
    // open leave no stale pointers here.
    std::vector<CBroadcastEntry *> entries;
    GetSelectedEntries(entries);
    for (CBroadcastEntry *entry : entries)
        if (ITQContact *sender = entry->GetSender()) {
            // An empty _bstr_t can hold a null pointer, so an empty string is passed in its place.
            contacts->AddContactToFolder(sender, folder.length() ? (const wchar_t *)folder : L"");
            sender->Release();
        }
    return 0;
}

LRESULT CBroadcastWnd::OnProperties(WORD, WORD, HWND, BOOL &)
{
    if (!SignedInUser() || !g_showContactProperties)
        return 0;
    if (ITQContact *sender = FirstSelectedSender()) {
        g_showContactProperties(m_hWnd, sender);
        sender->Release();
    }
    return 0;
}

LRESULT CBroadcastWnd::OnLink(int, NMHDR *header, BOOL &)
{
    ENLINK *link = reinterpret_cast<ENLINK *>(header);
    // The control reports other mouse events over a link as well; acting on the button's release
    // opens the link once per click.
    if (link->msg != WM_LBUTTONUP)
        return 0;
    TranscriptLink target = m_viewer.ResolveLink(link->chrg);
    // Only web and mail targets are opened. The question to the user comes last, so it is not
    // asked for a link that would not be opened anyway.
    if ((target.kind == TranscriptLink::kWeb || target.kind == TranscriptLink::kMail) && target.target.length() &&
        m_viewer.ConfirmConnectToInternet(Text(target.target))) {
        CShell shell;
        shell.Open(m_hWnd, Text(target.target));
    }
    return 0;
}

// ---- saving and printing commands --------------------------------------------

LRESULT CBroadcastWnd::OnSave(WORD, WORD, HWND, BOOL &)
{
    std::wstring name;
    // The file dialog appears only if something is selected, and the file is written only after a
    // name was confirmed.
    if (CountSelected() && PromptSaveFileName(name))
        SaveSelected(name.c_str());
    return 0;
}

LRESULT CBroadcastWnd::OnPrint(WORD, WORD, HWND, BOOL &)
{
    Print();
    return 0;
}
