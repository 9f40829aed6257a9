// The contact properties dialog (contactprops.h).
#include "contactprops.h"

#include <commctrl.h>

#include <string>

#include "contacts/contactsctrl.h"
#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/tqstrutil.h"

namespace {

struct AttributeLabel {
    const wchar_t *name;
    UINT string;
};
// Attribute names that have a translated label. The comparison is case-sensitive, so "Mail" would
// be shown under its own name.
const AttributeLabel kLabels[] = {
    {L"mail", IDS_ATTR_MAIL},
    {L"ou", IDS_COLUMN_DEPARTMENT},
    {L"title", IDS_COLUMN_TITLE},
    {L"personalTitle", IDS_ATTR_PERSONAL_TITLE},
    {L"l", IDS_ATTR_LOCATION},
    {L"description", IDS_ATTR_DESCRIPTION},
    {L"telephoneNumber", IDS_ATTR_TELEPHONE},
    {L"mailstop", IDS_ATTR_MAILSTOP},
};

// The dialog object lives on this stack frame, so its reference to the contact ends when the modal
// loop does.
INT_PTR RunDialog(ITQContact *contact, CContactsCtrl *control, bool editable, const wchar_t *title)
{
    CContactsDlg dialog(contact, control, editable, title);
    return dialog.DoModal(::GetActiveWindow());
}

} // namespace

// Takes its own reference to the contact, released in the destructor, while the control is merely
// stored. A null title becomes an empty one, which makes OnInitDialog keep the template's caption.
CContactsDlg::CContactsDlg(ITQContact *contact, CContactsCtrl *control, bool editable, const wchar_t *title)
    : m_contact(contact), m_control(control), m_editable(editable), m_title(title ? title : L"")
{
    if (m_contact)
        m_contact->AddRef();
}

CContactsDlg::~CContactsDlg()
{
    if (m_contact)
        m_contact->Release();
}

_bstr_t CContactsDlg::FormatAttribute(const wchar_t *name)
{
    for (const AttributeLabel &label : kLabels)
        if (name && wcscmp(name, label.name) == 0) {
            _bstr_t text = LoadResString(label.string);
            if (text.length())
                return text;
        }
    return name ? name : L"";
}

LRESULT CContactsDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    // Applied before FillDetails runs, because MeasureColumns measures with this font when there
    // is one.
    m_font.Apply(m_hWnd);
    if (m_title.length())
        SetWindowTextW(m_title);
    // One template serves both forms: the editable one hides the full-name text and fills the name
    // box, the read-only one does the reverse and later turns Cancel into Close.
    if (m_editable) {
        ::ShowWindow(GetDlgItem(IDC_FULL_NAME), SW_HIDE);
        ::SetDlgItemTextW(m_hWnd, IDC_NAME, ItemText(ProvContactGetDisplayName(m_contact)));
        ::SendDlgItemMessageW(m_hWnd, IDC_NAME, EM_LIMITTEXT, MAX_NAME, 0);
    } else {
        ::ShowWindow(GetDlgItem(IDC_NAME), SW_HIDE);
        ::SetDlgItemTextW(m_hWnd, IDC_FULL_NAME, ItemText(ProvContactGetFullName(m_contact)));
        ::SetDlgItemTextW(m_hWnd, IDC_LABEL, ItemText(LoadResString(IDS_FULL_NAME_LABEL)));
    }
    ::SetDlgItemTextW(m_hWnd, IDC_SHOWN_USERID, ItemText(ProvContactGetDisplayUserID(m_contact)));
    ::SetDlgItemTextW(m_hWnd, IDC_FIRST_NAME, ItemText(ProvContactGetFirstName(m_contact)));
    ::SetDlgItemTextW(m_hWnd, IDC_LAST_NAME, ItemText(ProvContactGetLastName(m_contact)));
    if (GetDlgItem(IDC_PRESENCE_TEXT)) {
        _bstr_t text = ProvContactGetAvailabilityText(m_contact);
        // An offline contact gets no mobile suffix; for one that is present and mobile, the text
        // "Away" would become "Away/" plus the mobile string.
        if (ProvContactGetAvailability(m_contact) != TQPrsOffline && ProvContactIsMobile(m_contact)) {
            text += L"/";
            text += LoadResString(IDS_MOBILE);
        }
        ::SetDlgItemTextW(m_hWnd, IDC_PRESENCE_TEXT, ItemText(text));
    }
    // Creates the columns, which must exist before FillDetails adds rows and compares widths.
    FillGeneral();
    FillDetails();
    // OK is disabled after the name box has been filled, because setting that text can raise
    // EN_CHANGE, whose handler enables the button. It then stays disabled until the user edits the
    // name.
    if (m_editable) {
        ::EnableWindow(GetDlgItem(IDOK), FALSE);
    } else {
        ::SetDlgItemTextW(m_hWnd, IDCANCEL, ItemText(LoadResString(IDS_CLOSE)));
        ::ShowWindow(GetDlgItem(IDOK), SW_HIDE);
    }
    return TRUE;
}

void CContactsDlg::FillGeneral()
{
    HWND list = GetDlgItem(IDC_LIST);
    ListView_SetExtendedListViewStyleEx(list, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client;
    ::GetClientRect(list, &client);
    const int width = client.right;
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // Kept in variables because column.pszText borrows their text while each message is handled.
    _bstr_t first = LoadResString(IDS_ATTRIBUTE_COLUMN), second = LoadResString(IDS_VALUE_COLUMN);
    column.pszText = const_cast<wchar_t *>(ItemText(first));
    column.cx = width / 4;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.pszText = const_cast<wchar_t *>(ItemText(second));
    // The second column takes the remainder less the width of a scroll bar, so both columns still
    // fit beside one: a client width of 400 with a 17-pixel bar gives 100 and 283.
    column.cx = width - width / 4 - GetSystemMetrics(SM_CXVSCROLL);
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
}

// Returns the column width a text needs: DT_CALCRECT makes DrawText compute the rectangle without
// drawing, and 15 pixels are added, so a text 120 wide gives 135. DT_NOPREFIX keeps an "&" in a
// value counted as a character.
int CContactsDlg::MeasureColumns(const wchar_t *text)
{
    HWND list = GetDlgItem(IDC_LIST);
    HDC dc = ::GetDC(list);
    HGDIOBJ old = SelectObject(dc, m_font.GetFont() ? m_font.GetFont() : reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    RECT r = {0, 0, 55555, 55555};
    DrawTextExW(dc, const_cast<wchar_t *>(text), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE, nullptr);
    // The earlier font must be selected again before the device context is released.
    SelectObject(dc, old);
    ::ReleaseDC(list, dc);
    return r.right - r.left + 15;
}

void CContactsDlg::FillDetails()
{
    HWND list = GetDlgItem(IDC_LIST);
    long count = ProvContactGetProperties(m_contact);
    // With nothing to list, the widths set by FillGeneral stand and no row is selected.
    if (count <= 0) {
        ::EnableWindow(list, FALSE);
        return;
    }
    std::wstring longestLabel, longestValue;
    // Counts rows inserted, not properties read: if the second of three properties fails, the
    // third still goes to row 1.
    int row = 0;
    for (long i = 0; i < count; ++i) {
        BSTR name = nullptr, value = nullptr;
        if (FAILED(ProvContactGetProperty(m_contact, i, &name, &value))) {
            // SysFreeString ignores null, so both can be freed whether or not the failed call
            // filled them.
            SysFreeString(name);
            SysFreeString(value);
            continue;
        }
        _bstr_t label = FormatAttribute(name ? name : L"");
        const wchar_t *shown = value ? value : L"";
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t *>(ItemText(label));
        int at = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // The value goes to the row the list reports, not the one asked for. After a failed
        // insertion `row` stays put, so the next property takes that place.
        if (at >= 0) {
            item.iItem = at;
            item.iSubItem = 1;
            item.pszText = const_cast<wchar_t *>(shown);
            ::SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&item));
            ++row;
        }
        // Remembering just the text with the most characters per column keeps the measuring to two
        // calls, however many rows there are.
        if (label.length() > longestLabel.size())
            longestLabel = ItemText(label);
        if (wcslen(shown) > longestValue.size())
            longestValue = shown;
        // Freed only now, because `shown` points into `value` until its last use above.
        SysFreeString(name);
        SysFreeString(value);
    }
    // Wider, never narrower.
    int widths[2] = {MeasureColumns(longestLabel.c_str()), MeasureColumns(longestValue.c_str())};
    // For a column of 100, a measured 135 widens it and a measured 80 leaves it alone.
    for (int c = 0; c < 2; ++c)
        if (widths[c] > ListView_GetColumnWidth(list, c))
            ListView_SetColumnWidth(list, c, widths[c]);
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

LRESULT CContactsDlg::OnNameChange(WORD, WORD, HWND, BOOL &)
{
    if (!m_editable)
        return 0;
    HWND edit = GetDlgItem(IDC_NAME);
    // Stripping comes before the length test, so a name made only of semicolons leaves OK
    // disabled.
    StripCharsFromEdit(edit, L";");
    ::EnableWindow(GetDlgItem(IDOK), ::GetWindowTextLengthW(edit) > 0);
    return 0;
}

LRESULT CContactsDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    if (m_editable) {
        // Room for the 64 characters the edit box accepts, the terminator and one spare.
        wchar_t text[MAX_NAME + 2] = L"";
        ::GetDlgItemTextW(m_hWnd, IDC_NAME, text, MAX_NAME + 2);
        // The provider is called only when the text differs, case included, from the current
        // display name; an unchanged name closes the dialog with IDOK and writes nothing.
        if (wcscmp(text, ItemText(ProvContactGetDisplayName(m_contact))) != 0 &&
            FAILED(ProvContactSetDisplayName(m_contact, text)))
            return 0; // the wrapper has said why; the user may correct it
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CContactsDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CContactsDlg::OnContextMenu(UINT, WPARAM, LPARAM, BOOL &)
{
    HWND list = GetDlgItem(IDC_LIST);
    POINT cursor;
    GetCursorPos(&cursor);
    RECT rect;
    ::GetWindowRect(list, &rect);
    // The test uses the cursor, not the message's coordinates, so a keyboard request while the
    // pointer is outside the list shows no menu.
    if (!PtInRect(&rect, cursor) || !ListView_GetSelectedCount(list) || ListView_GetSelectionMark(list) < 0)
        return 0;
    HMENU bar = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_PROPERTY_COPY));
    if (!bar)
        return 0;
    // Without TPM_RETURNCMD the choice arrives as a WM_COMMAND at this dialog, where the message
    // map hands ID_COPY to OnCopy.
    g_clientSeams.trackPopupMenu(GetSubMenu(bar, 0), TPM_RIGHTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd,
                                 nullptr);
    // Destroying the bar also destroys the submenu that was shown.
    DestroyMenu(bar);
    return 0;
}

LRESULT CContactsDlg::OnCopy(WORD, WORD, HWND, BOOL &)
{
    HWND list = GetDlgItem(IDC_LIST);
    int mark = ListView_GetSelectionMark(list);
    if (mark < 0 || !ListView_GetSelectedCount(list))
        return 0;
    wchar_t value[MAX_COPY + 1] = L"";
    LVITEMW item = {};
    item.iSubItem = 1;
    item.pszText = value;
    // The limit includes the terminator, so at most 1026 characters of a value are copied.
    item.cchTextMax = MAX_COPY + 1;
    ::SendMessageW(list, LVM_GETITEMTEXTW, mark, reinterpret_cast<LPARAM>(&item));
    if (!OpenClipboard(m_hWnd))
        return 0;
    EmptyClipboard();
    // CF_UNICODETEXT must end in a null, so the terminator is counted: "abc" takes 8 bytes.
    size_t bytes = (wcslen(value) + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void *p = GlobalLock(memory)) {
            memcpy(p, value, bytes);
            GlobalUnlock(memory);
            // On success the system owns the block and it must not be freed here; on failure it is
            // still ours.
            if (!SetClipboardData(CF_UNICODETEXT, memory))
                GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
    return 0;
}

bool ShowContactPropertiesFor(ITQContact *contact, bool editable, const wchar_t *title)
{
    if (!contact)
        return false;
    // Keeps the contact alive through the modal loop, even if the caller's reference goes away
    // meanwhile.
    CComPtr<ITQContact> held = contact;
    // The Close button of the read-only form is IDCANCEL, so closing with it gives false.
    return RunDialog(held, nullptr, editable, title) != IDCANCEL;
}

bool ShowSelectedContactProperties(CContactsCtrl *control, bool editable)
{
    if (!control || !g_providerHolder || !g_providerHolder->GetUser())
        return false;
    CComPtr<ITQContact> contact = control->GetSelectedContact();
    if (!contact)
        return false;
    // Stricter than ShowContactPropertiesFor: any result other than IDOK, not just Cancel, gives
    // false.
    return RunDialog(contact, control, editable, nullptr) == IDOK;
}
