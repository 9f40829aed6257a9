// The search dialog's two date fields: the date controls' "TKDatePicker"
// windows, made at run time beside their labels, the dates typed into
// them, and the dates read back on OK. A date reaches the search only when
// it is a calendar day.
#include "arcsearchdlg.h"

#include <oleauto.h>

#include "arcdates.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "util/clutilfiles.h"
#include "util/syslib.h"
#include "tqatlwinbase.h"

namespace {

typedef void(WINAPI *InitDateControlsFn)(HINSTANCE);

// Gives the control's rectangle in the dialog's client coordinates, as MoveWindow expects for a
// child; all zeros when the dialog has no such control.
RECT ChildRect(HWND dialog, int id)
{
    RECT rc = {};
    HWND child = ::GetDlgItem(dialog, id);
    if (child) {
        ::GetWindowRect(child, &rc);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&rc), 2);
    }
    return rc;
}

} // namespace

bool InitDateControls()
{
    // The library is loaded and the function looked up on the first call only. The outcome is
    // kept, so a failure isn't tried again, and the library is never unloaded, which keeps the
    // pointer usable.
    static InitDateControlsFn init = [] {
        _bstr_t path;
        MakeProgramFilePath(L"tqcd32.dll", path);
        HMODULE library = path.length() ? LoadLibraryW(path) : nullptr;
        return BindFunction<InitDateControlsFn>(library, "InitTKDateCtrls");
    }();
    if (!init)
        return false;
    // Unlike the loading, this call is made every time a dialog asks for the controls.
    init(tqatl::ModuleInstance());
    return true;
}

void CLogSearchDlg::CreateDatePickers()
{
    if (!InitDateControls())
        return;
    // The window given as `after` sets the place in the tab order: participants, start date, end
    // date. The start field must therefore be made first.
    m_startPicker = CreateDatePicker(IDC_START_DATE, GetDlgItem(IDC_SEARCH_PARTICIPANTS));
    m_endPicker = CreateDatePicker(IDC_END_DATE, m_startPicker);
}

HWND CLogSearchDlg::CreateDatePicker(int id, HWND after)
{
    // Made without position or size; LayoutDatePickers supplies both on WM_SIZE.
    HWND picker = ::CreateWindowExW(0, TK_DATEPICKER_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, m_hWnd,
                                    (HMENU)(INT_PTR)id, tqatl::ModuleInstance(), nullptr);
    if (!picker)
        return nullptr;
    // The present style is read first, so that the two added bits don't wipe out the control's
    // others.
    LRESULT style = ::SendMessageW(picker, DPM_GETSTYLE, 0, 0);
    ::SendMessageW(picker, DPM_SETSTYLE, 0, style | DPS_CHECKBOX | DPS_EDITABLE);
    _bstr_t none = LoadResString(IDS_DATE_NOT_SET);
    ::SendMessageW(picker, DPM_SETEMPTYTEXT, 0, (LPARAM)(const wchar_t *)none);
    ::SendMessageW(picker, DPM_SETEMPTY, 0, 1);
    ::SetWindowPos(picker, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
    return picker;
}

LRESULT CLogSearchDlg::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    LayoutDatePickers();
    return 0;
}

void CLogSearchDlg::LayoutDatePickers()
{
    // WM_SIZE can arrive before the fields exist, and they stay null when the date controls are
    // missing.
    if (!m_startPicker || !m_endPicker)
        return;
    const RECT edit = ChildRect(m_hWnd, IDC_SEARCH_WORDS), startLabel = ChildRect(m_hWnd, IDC_START_LABEL),
               endLabel = ChildRect(m_hWnd, IDC_END_LABEL);
    const int height = edit.bottom - edit.top;
    // With the start label ending at 60 and the end label beginning at 200, left is 63 and width
    // is 200 - 21 - 63 = 116. The start field then ends at 179, and the end field gets the same
    // width.
    const int left = startLabel.right + 3, width = endLabel.left - 21 - left;
    ::MoveWindow(m_startPicker, left, startLabel.top - 1, width, height, TRUE);
    ::MoveWindow(m_endPicker, endLabel.right + 3, endLabel.top - 1, width, height, TRUE);
}

LRESULT CLogSearchDlg::OnParseDate(int, NMHDR *header, BOOL &bHandled)
{
    // The handler is mapped by notification code alone, so it also sees other senders; those are
    // passed on as not handled.
    if (header->hwndFrom != m_startPicker && header->hwndFrom != m_endPicker) {
        bHandled = FALSE;
        return 0;
    }
    DatePickerNotify *n = reinterpret_cast<DatePickerNotify *>(header);
    // Clearing the text is a valid entry and means no date.
    if (!n->text || !n->text[0]) {
        n->empty = 1;
        n->accept = 1;
        return 0;
    }
    DATE date = 0.0;
    SYSTEMTIME st = {};
    // The text is read by the user's regional settings and any time of day is dropped. The parts
    // are handed to the control only when all three steps succeed.
    if (SUCCEEDED(VarDateFromStr(n->text, LOCALE_USER_DEFAULT, VAR_DATEVALUEONLY, &date)) &&
        VariantTimeToSystemTime(date, &st) && IsValidSearchDay(st)) {
        n->year = st.wYear;
        n->month = st.wMonth;
        n->day = st.wDay;
        n->accept = 1;
        return 0;
    }
    // `accept` is not set on this path, so the control finds it as it sent it.
    ShowBadDate(header->hwndFrom == m_endPicker);
    return 0;
}

void CLogSearchDlg::ShowBadDate(bool endField)
{
    HWND picker = endField ? m_endPicker : m_startPicker;
    _bstr_t format = LoadResString(IDS_BAD_DATE), field = LoadResString(endField ? IDS_END_FIELD : IDS_START_FIELD);
    wchar_t text[260];
    FormatResText(text, 260, format, "s", (const wchar_t *)field);
    // The message comes before the focus change, so that the user is back in the field at fault
    // once the box closes.
    ShowMessageBox(text, MB_ICONEXCLAMATION);
    if (picker)
        ::SetFocus(picker);
}

// True with a zeroed day means that the field sets no limit, which also holds for a field that
// could not be made.
bool CLogSearchDlg::ReadPickerDate(HWND picker, SYSTEMTIME &day)
{
    day = SYSTEMTIME{};
    if (!picker || ::SendMessageW(picker, DPM_GETEMPTY, 0, 0) == 1)
        return true;
    ::SendMessageW(picker, DPM_GETDATE, 0, (LPARAM)&day);
    if (IsValidSearchDay(day))
        return true;
    // Zeroed again, so that the refused date doesn't stay in the caller's m_start or m_end.
    day = SYSTEMTIME{};
    ShowBadDate(picker == m_endPicker);
    return false;
}
