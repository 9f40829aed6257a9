// The edit dialog of one saved custom state (see customedit.h).
#include "customedit.h"

#include <windowsx.h>

#include <string>

#include "customstates.h"
#include "controls/presenceimage.h"
#include "provcalls.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "util/tqstrutil.h"

namespace {

// The base presences offered, in this order.
const TQPresenceState kChoices[] = {TQPrsAway, TQPrsBusy, TQPrsAvailable};

// The buffer has one character more than the reported length, for the terminator. The reported
// length may exceed the text really copied, so the string is cut at its first null: "Lunch"
// reports 5, gets a buffer of 6 and ends with 5 characters.
_bstr_t WindowText(HWND window)
{
    int length = ::GetWindowTextLengthW(window);
    std::wstring text((size_t)length + 1, L'\0');
    ::GetWindowTextW(window, &text[0], length + 1);
    text.resize(wcslen(text.c_str()));
    return _bstr_t(text.c_str());
}

} // namespace

int StateRowHeight(HWND window)
{
    // The minimum also serves as the result when no device context or metrics are available. A
    // text height of 16 gives 20, a height of 24 gives 24.
    int height = 20;
    HDC dc = ::GetDC(window);
    if (dc) {
        // A fresh device context does not carry the window's font, so it is selected before
        // measuring. The old one goes back before the context is released.
        HGDIOBJ old = SelectObject(dc, (HFONT)::SendMessageW(window, WM_GETFONT, 0, 0));
        TEXTMETRICW metrics = {};
        if (GetTextMetricsW(dc, &metrics) && metrics.tmHeight > height)
            height = metrics.tmHeight;
        SelectObject(dc, old);
        ::ReleaseDC(window, dc);
    }
    return height;
}

void DrawStateRow(const DRAWITEMSTRUCT &item, TQPresenceState presence, const wchar_t *text, bool focus)
{
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    bool selected = (item.itemState & ODS_SELECTED) != 0;
    // The context belongs to the control that asked for the drawing, so colours and background
    // mode are saved here and put back at the end.
    COLORREF oldText = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    COLORREF oldBack = SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    RECT image = {r.left + 3, r.top, r.right, r.bottom};
    DrawPresenceImage(presence, dc, image);
    RECT t = {r.left + 28, r.top, r.right, r.bottom};
    int oldMode = SetBkMode(dc, TRANSPARENT);
    // DT_NOPREFIX shows an ampersand in a user's title as typed instead of underlining the next
    // letter; a title too long for the row ends in an ellipsis.
    DrawTextW(dc, text ? text : L"", -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetBkMode(dc, oldMode);
    if (focus && (item.itemState & ODS_FOCUS))
        DrawFocusRect(dc, &r);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

// Without edit, the given index and presence are ignored and become -1 and TQPrsInvalid. Empty
// texts are replaced by a real empty string, because a _bstr_t holding no string converts to a
// null pointer.
CCustomEditDlg::CCustomEditDlg(ITQUser *user, bool edit, long index, TQPresenceState presence, const _bstr_t &name,
                               const _bstr_t &autoReply)
    : m_user(user), m_edit(edit), m_index(edit ? index : -1), m_presence(edit ? presence : TQPrsInvalid),
      m_name(name.length() ? name : _bstr_t(L"")), m_autoReply(autoReply.length() ? autoReply : _bstr_t(L""))
{
}

_bstr_t CCustomEditDlg::PresenceName(TQPresenceState presence)
{
    switch (presence) {
    case TQPrsAvailable:
        return LoadResString(IDS_PRESENCE_AVAILABLE);
    case TQPrsBusy:
        return LoadResString(IDS_PRESENCE_BUSY);
    case TQPrsAway:
        return LoadResString(IDS_PRESENCE_AWAY);
    case TQPrsIdle:
        return LoadResString(IDS_PRESENCE_IDLE);
    default:
        return LoadResString(IDS_PRESENCE_OFFLINE);
    }
}

LRESULT CCustomEditDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    HWND list = GetDlgItem(IDC_STATE_PRESENCE);
    // A new state carries TQPrsInvalid, which matches no choice, so entry 0 (Away) stays chosen.
    // For a saved Busy state the loop sets 1.
    int chosen = 0;
    for (int i = 0; i < (int)(sizeof kChoices / sizeof kChoices[0]); i++) {
        // An owner-drawn list without strings keeps the value as the item.
        ComboBox_AddItemData(list, (LPARAM)kChoices[i]);
        if (kChoices[i] == m_presence)
            chosen = i;
    }
    ComboBox_SetCurSel(list, chosen);
    HWND name = GetDlgItem(IDC_STATE_NAME);
    ::SetWindowTextW(name, (const wchar_t *)m_name);
    // The limit applies to what the user enters; text set by the program, as just above, is not
    // shortened by it.
    Edit_LimitText(name, MAX_NAME);
    HWND reply = GetDlgItem(IDC_STATE_REPLY);
    ::SetWindowTextW(reply, (const wchar_t *)m_autoReply);
    Edit_LimitText(reply, MAX_REPLY);
    // Setting the selection from code sends no CBN_SELCHANGE, so the reply field has to be brought
    // in line by hand.
    UpdateReplyField();
    return TRUE;
}

TQPresenceState CCustomEditDlg::SelectedPresence() const
{
    HWND list = GetDlgItem(IDC_STATE_PRESENCE);
    int selected = ComboBox_GetCurSel(list);
    // Without a selection the index is -1, which must not be used to fetch item data.
    if (selected < 0)
        return TQPrsInvalid;
    return (TQPresenceState)ComboBox_GetItemData(list, selected);
}

void CCustomEditDlg::UpdateReplyField()
{
    TQPresenceState presence = SelectedPresence();
    // Of the three choices offered, Away and Busy enable the field and Available disables it. Its
    // text is left alone, so switching back shows it again.
    bool enable = presence != TQPrsAvailable && presence != TQPrsOffline && presence != TQPrsInvalid;
    ::EnableWindow(GetDlgItem(IDC_STATE_REPLY), enable);
}

LRESULT CCustomEditDlg::OnPresenceChange(WORD, WORD, HWND, BOOL &)
{
    UpdateReplyField();
    return 0;
}

// Typed or pasted, these characters never stay in a name.
LRESULT CCustomEditDlg::OnNameChange(WORD, WORD, HWND, BOOL &)
{
    StripCharsFromEdit(GetDlgItem(IDC_STATE_NAME), L";'\"");
    return 0;
}

LRESULT CCustomEditDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    // m_index is a position in the server's list and may name another state once that list has
    // changed, so nothing is saved. The dialog stays open; after Cancel the opener sees the same
    // flag and reloads.
    if (CustomStatusListChanged()) {
        ShowResMessageBox(IDS_STATES_CHANGED, MB_ICONEXCLAMATION);
        return 0;
    }
    if (!m_user)
        return 0;
    m_presence = SelectedPresence();
    m_name = WindowText(GetDlgItem(IDC_STATE_NAME));
    if (!m_name.length()) {
        ShowResMessageBox(IDS_STATE_NAME_EMPTY, MB_ICONSTOP);
        ::SetFocus(GetDlgItem(IDC_STATE_NAME));
        return 0;
    }
    // Kept as typed, also while the field is disabled.
    m_autoReply = WindowText(GetDlgItem(IDC_STATE_REPLY));
    CComPtr<ITQUserSettings> settings = ProvUserGetUserSettings(m_user);
    if (!settings)
        return 0;
    // An edit overwrites the state at m_index, while a new state is created without a position.
    HRESULT hr = m_edit ? ProvUserSettingsSetSavedStatus(settings, m_index, m_presence, m_name, m_autoReply)
                        : ProvUserSettingsCreateSavedStatus(settings, m_presence, m_name, m_autoReply);
    // A failure was shown by the wrapper; the input stays for another try.
    if (SUCCEEDED(hr))
        EndDialog(IDOK);
    return 0;
}

LRESULT CCustomEditDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CCustomEditDlg::OnDrawItem(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    const DRAWITEMSTRUCT *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
    if (!item || wp != IDC_STATE_PRESENCE) {
        handled = FALSE;
        return FALSE;
    }
    // Item -1 means there is no item to draw, so its data must not be read as a presence.
    if (item->itemID == (UINT)-1)
        return TRUE;
    TQPresenceState presence = (TQPresenceState)item->itemData;
    _bstr_t name = PresenceName(presence);
    // Passing true leaves the focus rectangle to the item's ODS_FOCUS flag alone.
    DrawStateRow(*item, presence, name.length() ? (const wchar_t *)name : L"", true);
    return TRUE;
}

LRESULT CCustomEditDlg::OnMeasureItem(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    MEASUREITEMSTRUCT *item = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
    if (!item || wp != IDC_STATE_PRESENCE) {
        handled = FALSE;
        return FALSE;
    }
    HWND control = GetDlgItem(IDC_STATE_PRESENCE);
    // Windows asks for this size while the control is being created, before WM_INITDIALOG, so the
    // control may not be found yet. The dialog's own font is measured then and the width is left
    // as it came.
    item->itemHeight = (UINT)StateRowHeight(control ? control : m_hWnd);
    if (control) {
        RECT r;
        ::GetClientRect(control, &r);
        item->itemWidth = (UINT)(r.right - r.left);
    }
    return TRUE;
}
