// The Alerts page of the preferences dialog (see prefsalerts.h).
#include "prefsalerts.h"

#include <commctrl.h>
#include <mmsystem.h>

#include "core/clientseams.h"
#include "core/tqrestext.h"
#include "prefspaths.h"
#include "util/clutilfiles.h"
#include "util/waitcursor.h"
#include "util/bstrtext.h"

namespace {

// The events in row order: name string and the store's accessors.
struct EventRow {
    // String resource number of the event's name, used for the list row and for the title of the
    // browse dialog.
    UINT name;
    _bstr_t (PrefsStore::*get)();
    HRESULT (PrefsStore::*set)(_bstr_t);
    // The file offered for an event whose stored sound is empty.
    _bstr_t (PrefsStore::*defaultFile)();
    // Both pop-up accessors are null for an event without a pop-up setting, so test before calling
    // through them.
    int (PrefsStore::*getPopup)();
    HRESULT (PrefsStore::*setPopup)(int);
};

// The position here is the row number everywhere: in m_rows, in the list view and in the order
// table in Apply. Moving an entry means changing that table too, since it calls setPopup without a
// null test and so must leave out rows 3 and 4.
const EventRow kEvents[CPrefsAlertsDlg::ROWS] = {
    {491, &PrefsStore::GetPresenceOpenSound, &PrefsStore::SetPresenceOpenSound, &PrefsStore::GetDefaultPresenceOpenSound,
     &PrefsStore::GetShowPresenceOpen, &PrefsStore::SetShowPresenceOpen},
    {492, &PrefsStore::GetPresenceCloseSound, &PrefsStore::SetPresenceCloseSound,
     &PrefsStore::GetDefaultPresenceCloseSound, &PrefsStore::GetShowPresenceClose, &PrefsStore::SetShowPresenceClose},
    {437, &PrefsStore::GetFirstMessageInSound, &PrefsStore::SetFirstMessageInSound,
     &PrefsStore::GetDefaultFirstMessageInSound, &PrefsStore::GetShowFirstMessageIn, &PrefsStore::SetShowFirstMessageIn},
    {493, &PrefsStore::GetMessageInSound, &PrefsStore::SetMessageInSound, &PrefsStore::GetDefaultMessageInSound, nullptr,
     nullptr},
    {494, &PrefsStore::GetMessageOutSound, &PrefsStore::SetMessageOutSound, &PrefsStore::GetDefaultMessageOutSound,
     nullptr, nullptr},
    {538, &PrefsStore::GetBroadcastInSound, &PrefsStore::SetBroadcastInSound, &PrefsStore::GetDefaultBroadcastInSound,
     &PrefsStore::GetShowBroadcastIn, &PrefsStore::SetShowBroadcastIn},
    {539, &PrefsStore::GetSysBroadcastInSound, &PrefsStore::SetSysBroadcastInSound,
     &PrefsStore::GetDefaultSysBroadcastInSound, &PrefsStore::GetShowSysBroadcastIn,
     &PrefsStore::SetShowSysBroadcastIn},
};

const int kMaxPath = 260;

} // namespace

// Copies the store into m_rows, which the page then edits; nothing is written back until Apply.
void CPrefsAlertsDlg::LoadSettings()
{
    WaitCursor wait;
    PrefsStore &store = g_prefsStore;
    for (int i = 0; i < ROWS; ++i) {
        std::wstring path = TextString((store.*kEvents[i].get)());
        // The store has no separate switch: an empty path means the sound is off. The default file
        // is then filled in for display, so an event stored as "" gets play = false with its
        // default path, and Apply writes "" again while the box stays unticked.
        m_rows[i].play = !path.empty();
        m_rows[i].path = path.empty() ? TextString((store.*kEvents[i].defaultFile)()) : path;
        m_rows[i].edited = false;
    }
    // Rows without a pop-up getter come out false, because the null test stands before the call.
    for (int i = 0; i < ROWS; ++i)
        m_rows[i].popup = kEvents[i].getPopup && (store.*kEvents[i].getPopup)() != 0;
    m_quiet = store.GetQuietUnlessAvailable() != 0;
}

// Puts the row's two marks into words, the pop-up part first and the sound part second; FillEvents
// and RefreshRow store the result in the list's second column.
std::wstring CPrefsAlertsDlg::RowStateText(int row) const
{
    bool popup = HasPopup(row) && m_rows[row].popup;
    return TextString(LoadResString(popup ? IDS_ALERT_POPUP_ON : IDS_ALERT_POPUP_OFF)) +
           TextString(LoadResString(m_rows[row].play ? IDS_ALERT_SOUND_ON : IDS_ALERT_SOUND_OFF));
}

LRESULT CPrefsAlertsDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    // Must come before FillEvents, which builds its state texts from m_rows.
    LoadSettings();
    // Held until the end of the set-up, so that filling the list and the controls neither marks
    // the page as changed nor runs the selection handling.
    m_initialising = true;
    CheckItem(m_hWnd, IDC_QUIET, m_quiet);
    m_soundMark.LoadFromResources(IDB_ALERT_SOUND, false);
    m_popupMark.LoadFromResources(IDB_ALERT_POPUP, false);
    FillEvents();
    // From here on OnDrawItem paints rows; earlier requests are answered without drawing.
    m_listReady = true;
    if (m_playImage.LoadFromResources(IDB_PLAY, false)) {
        // The picture on the button face, its transparent parts filled.
        int width = m_playImage.GetWidth(), height = m_playImage.GetHeight();
        HDC screen = ::GetDC(m_hWnd);
        HDC dc = ::CreateCompatibleDC(screen);
        // The button doesn't take ownership of a bitmap given by BM_SETIMAGE, so the handle is
        // kept in the member and deleted in OnDestroy.
        m_playBitmap = ::CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = ::SelectObject(dc, m_playBitmap);
        RECT all = {0, 0, width, height};
        ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
        m_playImage.DrawCentered(dc, all);
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        ::ReleaseDC(m_hWnd, screen);
        ::SendMessageW(GetDlgItem(IDC_ALERT_PLAY), BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)m_playBitmap);
    }
    UpdateControls(SelectedRow());
    m_initialising = false;
    return TRUE;
}

void CPrefsAlertsDlg::FillEvents()
{
    HWND list = GetDlgItem(IDC_ALERT_EVENTS);
    RECT client;
    ::GetClientRect(list, &client);
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t *>(L"");
    column.cx = client.right - client.left;
    ListView_InsertColumn(list, 0, &column);
    // The second column has no width: it carries the state text of RowStateText, while the marks
    // seen by the user are drawn in the first column.
    column.cx = 0;
    ListView_InsertColumn(list, 1, &column);
    HDC dc = ::GetDC(list);
    // Names are measured in the dialog's font, as a fresh device context would measure in the
    // system font.
    HGDIOBJ old = ::SelectObject(dc, (HFONT)::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    int widest = 0;
    for (int i = 0; i < ROWS; ++i) {
        std::wstring name = TextString(LoadResString(kEvents[i].name));
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_STATE;
        item.iItem = i;
        item.pszText = &name[0];
        // The first row starts out selected, so UpdateControls has a row to show when the page
        // opens.
        if (i == 0)
            item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        ListView_InsertItem(list, &item);
        RECT box = {0, 0, 9999, 9999};
        ::DrawTextW(dc, name.c_str(), -1, &box, DT_CALCRECT | DT_SINGLELINE);
        if (box.right - box.left > widest)
            widest = box.right - box.left;
        std::wstring state = RowStateText(i);
        ListView_SetItemText(list, i, 1, &state[0]);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(list, dc);
    // The 50 pixels make room for the margin and the two marks, which take 47 in OnDrawItem. In a
    // client area 300 wide, a widest name of 180 gives 230 and is raised to 300; one of 280 gives
    // 330 and the list scrolls sideways.
    int width = widest + 50;
    if (width < client.right - client.left)
        width = client.right - client.left;
    ListView_SetColumnWidth(list, 0, width);
}

int CPrefsAlertsDlg::SelectedRow() const
{
    int row = ListView_GetNextItem(GetDlgItem(IDC_ALERT_EVENTS), -1, LVNI_SELECTED);
    // Anything outside the table becomes -1, so callers need only test for a negative row before
    // indexing m_rows.
    return row >= 0 && row < ROWS ? row : -1;
}

// Follows the check box rather than a row, so it also works while no row is selected.
void CPrefsAlertsDlg::EnableSoundControls()
{
    bool on = IsItemChecked(m_hWnd, IDC_ALERT_SOUND);
    EnableItem(m_hWnd, IDC_ALERT_FILE, on);
    EnableItem(m_hWnd, IDC_BROWSE, on);
    EnableItem(m_hWnd, IDC_ALERT_PLAY, on);
}

void CPrefsAlertsDlg::UpdateControls(int row)
{
    if (row < 0) {
        EnableSoundControls();
        return;
    }
    // The earlier value is put back at the end, as this also runs inside OnInitDialog, where the
    // flag must stay set.
    bool was = m_initialising;
    m_initialising = true;
    CheckItem(m_hWnd, IDC_ALERT_POPUP, HasPopup(row) && m_rows[row].popup);
    CheckItem(m_hWnd, IDC_ALERT_SOUND, m_rows[row].play);
    // Setting the text raises EN_CHANGE, which OnCommand ignores while m_initialising is set; the
    // mark is also saved and restored, so merely showing a row doesn't count as an edit.
    bool edited = m_rows[row].edited;
    SetDlgItemTextW(IDC_ALERT_FILE, m_rows[row].path.c_str());
    m_rows[row].edited = edited;
    EnableItem(m_hWnd, IDC_ALERT_POPUP, HasPopup(row));
    EnableSoundControls();
    m_initialising = was;
}

void CPrefsAlertsDlg::OnSetActive()
{
    UpdateControls(SelectedRow());
}

void CPrefsAlertsDlg::RefreshRow(int row)
{
    HWND list = GetDlgItem(IDC_ALERT_EVENTS);
    std::wstring state = RowStateText(row);
    // Keeps the hidden state text in step with m_rows; the repaint that follows brings the drawn
    // marks up to date.
    ListView_SetItemText(list, row, 1, &state[0]);
    ::InvalidateRect(list, nullptr, TRUE);
}

LRESULT CPrefsAlertsDlg::OnItemChanged(int, LPNMHDR, BOOL &)
{
    if (m_initialising)
        return 0;
    int row = SelectedRow();
    // Moving the selection can report the old row's loss before the new row's gain, so an empty
    // selection here may be momentary. It starts the timer instead of choosing a row at once, and
    // a timer already running isn't started again.
    if (row >= 0) {
        UpdateControls(row);
    } else if (!m_timer) {
        // A click below the rows leaves none selected: the last row is
        // chosen once a double click can no longer follow.
        m_timer = g_clientSeams.setTimer(m_hWnd, SELECT_TIMER, ::GetDoubleClickTime(), nullptr);
    }
    return 0;
}

LRESULT CPrefsAlertsDlg::OnTimer(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    if (wp != SELECT_TIMER) {
        handled = FALSE;
        return 0;
    }
    // A window timer repeats until killed; zeroing m_timer lets OnItemChanged start it again.
    g_clientSeams.killTimer(m_hWnd, SELECT_TIMER);
    m_timer = 0;
    // A row chosen while the timer ran is left alone.
    if (SelectedRow() < 0) {
        HWND list = GetDlgItem(IDC_ALERT_EVENTS);
        ListView_SetItemState(list, ROWS - 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    return 0;
}

LRESULT CPrefsAlertsDlg::OnCommand(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    WORD id = LOWORD(wp), code = HIWORD(wp);
    HWND control = (HWND)lp;
    // The message stays marked as unhandled on every path, so it is passed on after the page has
    // updated its rows.
    handled = FALSE;
    if (!m_initialising && code == BN_CLICKED && control) {
        // Ticking a box changes the page, pressing a button such as Play doesn't. The test for a
        // control handle keeps out menu commands, whose notification code is 0 like BN_CLICKED.
        // The quiet box has no case below and relies on this test.
        LONG type = ::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
            SetChanged();
    }
    int row = SelectedRow();
    switch (id) {
    case IDC_ALERT_POPUP:
        if (code == BN_CLICKED && row >= 0 && HasPopup(row)) {
            m_rows[row].popup = IsItemChecked(m_hWnd, IDC_ALERT_POPUP);
            RefreshRow(row);
            SetChanged();
        }
        break;
    case IDC_ALERT_SOUND:
        if (code == BN_CLICKED && row >= 0) {
            m_rows[row].play = IsItemChecked(m_hWnd, IDC_ALERT_SOUND);
            EnableSoundControls();
            RefreshRow(row);
            SetChanged();
        }
        break;
    case IDC_ALERT_FILE:
        // Only typing by the user counts; text set by UpdateControls comes with m_initialising
        // set.
        if (code == EN_CHANGE && !m_initialising && row >= 0) {
            m_rows[row].path = TextString(ItemText(m_hWnd, IDC_ALERT_FILE, kMaxPath));
            m_rows[row].edited = true;
            SetChanged();
        }
        break;
    case IDC_ALERT_PLAY:
        // Plays what the edit field shows, applied or not. SND_ASYNC returns at once, so the
        // dialog doesn't wait for the sound to end.
        if (code == BN_CLICKED)
            g_clientSeams.playSound(ItemText(m_hWnd, IDC_ALERT_FILE, kMaxPath), nullptr, SND_FILENAME | SND_ASYNC);
        break;
    case IDC_BROWSE:
        if (code == BN_CLICKED && row >= 0 && BrowseSound(row))
            SetChanged();
        break;
    }
    return 0;
}

// Answers whether a file was chosen; on cancel the row and the edit field stay as they were. The
// caller passes a valid row.
bool CPrefsAlertsDlg::BrowseSound(int row)
{
    wchar_t title[512];
    FormatResText(title, 512, LoadResString(IDS_ALERT_BROWSE_TITLE), "s",
                  (const wchar_t *)LoadResString(kEvents[row].name));
    // Serves as both the initial name and the result. The copy below takes at most 259 characters
    // and a terminator, well within the 2600.
    std::wstring buffer(2600, L'\0');
    _bstr_t current = ItemText(m_hWnd, IDC_ALERT_FILE, kMaxPath - 1);
    _bstr_t folder;
    if (current.length()) {
        lstrcpynW(&buffer[0], current, kMaxPath);
        // The dialog opens in the folder of the current sound, or in the program's folder when the
        // field is empty.
        GetPathFolder(folder, current);
    } else {
        GetPathFolder(folder, ProgramPath().c_str());
    }
    std::wstring filter = TextString(LoadResString(IDS_WAVE_FILES));
    // The filter is a pair of strings, label and pattern, each ended by a null, with one more null
    // closing the list; push_back is used because appending a literal stops at its terminator.
    filter.push_back(L'\0');
    filter += L"*.wav";
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    // One file: with several allowed the dialog answers the folder alone
    // when one file is chosen the new way.
    const FileDialogRequest request = {m_hWnd, filter.c_str(), title,
                                       folder.length() ? (const wchar_t *)folder : nullptr, L"*.wav",
                                       OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY};
    if (!AskFileName(false, request, &buffer[0], (DWORD)buffer.size()))
        return false;
    SetDlgItemTextW(IDC_ALERT_FILE, buffer.c_str());
    // Setting the field has already raised EN_CHANGE, which stored the text as read back within
    // kMaxPath; this stores the name as the dialog gave it. Taking c_str() drops the unused rest
    // of the buffer.
    m_rows[row].path = buffer.c_str();
    m_rows[row].edited = true;
    return true;
}

LRESULT CPrefsAlertsDlg::OnDrawItem(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    const DRAWITEMSTRUCT *draw = (const DRAWITEMSTRUCT *)lp;
    // Other owner-drawn controls are left to other handlers.
    if (wp != IDC_ALERT_EVENTS || !draw) {
        handled = FALSE;
        return 0;
    }
    // An itemID of (UINT)-1 stands for no item; cast to int it is negative and the range test
    // below rejects it.
    int row = (int)draw->itemID;
    if (!m_listReady || row < 0 || row >= ROWS)
        return TRUE;
    HDC dc = draw->hDC;
    RECT r = draw->rcItem;
    bool selected = (draw->itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &r, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    COLORREF oldText = ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    COLORREF oldBack = ::SetBkColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    int x = r.left + 3;
    // Each mark has a 20-pixel slot and the next starts 22 further on. With r.left = 0 the pop-up
    // slot is 3 to 23, the sound slot 25 to 45, and the name starts at 47. A missing mark leaves
    // its slot empty, so names stay aligned.
    RECT mark = {x, r.top, x + 20, r.bottom};
    if (HasPopup(row) && m_rows[row].popup)
        m_popupMark.DrawCentered(dc, mark);
    x += 22;
    mark.left = x;
    mark.right = x + 20;
    if (m_rows[row].play)
        m_soundMark.DrawCentered(dc, mark);
    x += 22;
    RECT text = {x, r.top, r.right, r.bottom};
    std::wstring name = TextString(LoadResString(kEvents[row].name));
    ::DrawTextExW(dc, &name[0], -1, &text, DT_VCENTER | DT_SINGLELINE, nullptr);
    ::SetTextColor(dc, oldText);
    ::SetBkColor(dc, oldBack);
    return TRUE;
}

LRESULT CPrefsAlertsDlg::OnMeasureItem(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    MEASUREITEMSTRUCT *measure = (MEASUREITEMSTRUCT *)lp;
    if (wp != IDC_ALERT_EVENTS || !measure) {
        handled = FALSE;
        return 0;
    }
    HDC dc = ::GetDC(m_hWnd);
    RECT box = {0, 0, 0, 0};
    ::DrawTextW(dc, L"Wysiwyg", -1, &box, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    ::ReleaseDC(m_hWnd, dc);
    // The row takes the taller of a line of text and the sound mark, so that neither is cut: 16
    // for the text and 20 for the mark give 20.
    int height = box.bottom - box.top;
    if (m_soundMark.GetHeight() > height)
        height = m_soundMark.GetHeight();
    RECT client;
    ::GetClientRect(GetDlgItem(IDC_ALERT_EVENTS), &client);
    measure->itemHeight = (UINT)height;
    measure->itemWidth = (UINT)(client.right - client.left);
    return TRUE;
}

LRESULT CPrefsAlertsDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    // A timer started by a click below the rows may still be pending.
    if (m_timer)
        g_clientSeams.killTimer(m_hWnd, SELECT_TIMER);
    m_timer = 0;
    m_playImage.Free();
    if (m_playBitmap)
        ::DeleteObject(m_playBitmap);
    m_playBitmap = nullptr;
    // Lets the destroy message go on to further handlers after this clean-up.
    handled = FALSE;
    return 0;
}

// Writes the page to the store and answers whether it may be left as applied. Sounds are checked
// before the first write, so a bad file changes nothing. A write that isn't kept stops the rest;
// earlier ones stand, and m_changed stays set, so the next Apply writes the whole page again.
bool CPrefsAlertsDlg::Apply()
{
    if (!m_changed)
        return true;
    // A path the user typed or browsed must name a wave file before it is
    // kept; the page stays changed until it does.
    for (int i = 0; i < ROWS; ++i)
        if (m_rows[i].play && m_rows[i].edited && !CheckSoundToKeep(m_rows[i].path.c_str()))
            return false;
    WaitCursor wait;
    m_quiet = IsItemChecked(m_hWnd, IDC_QUIET);
    PrefsStore &store = g_prefsStore;
    bool kept = true;
    for (int i = 0; i < ROWS && kept; ++i) {
        // A silent event is stored as an empty path, the form LoadSettings reads as off.
        kept = ServerWriteKept((store.*kEvents[i].set)(_bstr_t(m_rows[i].play ? m_rows[i].path.c_str() : L"")));
        // A silent row keeps its edited mark: its path wasn't checked, so it must still be when
        // the sound is turned on later.
        if (kept && m_rows[i].play)
            m_rows[i].edited = false;
    }
    // The pop-up settings in the order of their names, then the quiet switch.
    static const int kPopupOrder[] = {0, 1, 2, 5, 6};
    for (int i = 0; i < 5 && kept; ++i)
        kept = ServerWriteKept((store.*kEvents[kPopupOrder[i]].setPopup)(m_rows[kPopupOrder[i]].popup));
    // The quiet switch is written last, and only if the writes before it were kept.
    kept = kept && ServerWriteKept(store.SetQuietUnlessAvailable(m_quiet));
    if (!kept)
        return false;
    m_changed = false;
    return true;
}
