// The General page of the preferences dialog (see prefsgeneral.h).
#include "prefsgeneral.h"

#include <commctrl.h>
#include <stdio.h>
#include <windowsx.h>

#include "core/provholder.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/clutilfiles.h"
#include "util/waitcursor.h"

namespace {

// The language codes and the strings that name them, in this order.
const struct {
    const wchar_t *code;
    UINT name;
} kLanguages[] = {
    {L"AF", IDS_LANG_AF},     {L"AR", IDS_LANG_AR},     {L"CA", IDS_LANG_CA},     {L"ZHCN", IDS_LANG_ZHCN},
    {L"ZHTW", IDS_LANG_ZHTW}, {L"HR", IDS_LANG_HR},     {L"CS", IDS_LANG_CS},     {L"DA", IDS_LANG_DA},
    {L"NL", IDS_LANG_NL},     {L"EN", IDS_LANG_EN},     {L"ENGB", IDS_LANG_ENGB}, {L"FI", IDS_LANG_FI},
    {L"FR", IDS_LANG_FR},     {L"FRCA", IDS_LANG_FRCA}, {L"DE", IDS_LANG_DE},     {L"DECH", IDS_LANG_DECH},
    {L"IW", IDS_LANG_IW},     {L"HE", IDS_LANG_HE},     {L"EL", IDS_LANG_EL},     {L"HU", IDS_LANG_HU},
    {L"IS", IDS_LANG_IS},     {L"IT", IDS_LANG_IT},     {L"JA", IDS_LANG_JA},     {L"KO", IDS_LANG_KO},
    {L"NO", IDS_LANG_NO},     {L"PL", IDS_LANG_PL},     {L"PT", IDS_LANG_PT},     {L"RU", IDS_LANG_RU},
    {L"SK", IDS_LANG_SK},     {L"ES", IDS_LANG_ES},     {L"SV", IDS_LANG_SV},     {L"TH", IDS_LANG_TH},
    {L"TR", IDS_LANG_TR},     {L"UK", IDS_LANG_UK},
};

// Both limits are themselves allowed values. The check of the stored value, the spin range, the
// spin steps and CanLeave share them, so all four move together when one is changed.
const int kMinAway = 1, kMaxAway = 999;

// Drawing and sorting both take their text from here, so the list is ordered by what it shows. The
// pointer leads into the item and is valid only while the item lives.
const wchar_t *ShownText(const CPrefsGeneralDlg::LanguageItem *item)
{
    return item->name.empty() ? item->code : item->name.c_str();
}

} // namespace

// Searches kLanguages without regard to case and loads the string found. A null or unlisted code,
// or a string that loads empty, gives an empty name, and ShownText then falls back to the code.
std::wstring CPrefsGeneralDlg::LanguageName(const wchar_t *code)
{
    for (const auto &language : kLanguages)
        if (code && !lstrcmpiW(language.code, code)) {
            _bstr_t name = LoadResString(language.name);
            return name.length() ? std::wstring(static_cast<const wchar_t *>(name)) : std::wstring();
        }
    return std::wstring();
}

std::wstring CPrefsGeneralDlg::CodeOfLibrary(const wchar_t *fileName)
{
    std::wstring name = fileName ? fileName : L"";
    // The length test also protects substr below, which throws when its start lies past the end. A
    // name of exactly "TQCL" passes and gives an empty code, which AddLanguage skips.
    if (name.size() < 4 || _wcsnicmp(name.c_str(), L"TQCL", 4))
        return std::wstring();
    // For "TQCLEN.DLL" the four characters are "EN.D", and the dot in third place cuts them to
    // "EN". "TQCLZHTW.DLL" gives "ZHTW" whole.
    std::wstring code = name.substr(4, 4);
    if (code.size() >= 3 && code[2] == L'.')
        code.resize(2);
    return code;
}

std::wstring CPrefsGeneralDlg::CurrentLibraryCode()
{
    return std::wstring(g_languageCode) + g_regionCode;
}

void CPrefsGeneralDlg::LoadSettings()
{
    WaitCursor wait;
    PrefsStore &store = g_prefsStore;
    m_awayMinutes = store.GetAwayMinutes();
    m_setAway = store.GetSetAway() != 0;
    m_emoticons = store.GetEmoticons() != 0;
    m_startWithWindows = store.GetStartWithWindows() != 0;
    m_minimized = store.GetMinimized() != 0;
    // While saving is forbidden the box opens unchecked whatever value is stored.
    m_askToSave = store.GetAskToSave() != 0 && !store.GetMsgForceNoSave();
    m_askToConnect = store.GetMsgAskToConnectToInternet() != 0;
    m_alwaysAccept = store.GetAlwaysAccept() != 0;
    _bstr_t language = store.GetLanguage();
    // With no stored language the library in use counts as the choice. m_openingLanguage keeps
    // this starting point, so that Apply can tell whether the user picked another one.
    m_language = language.length() ? std::wstring(static_cast<const wchar_t *>(language)) : CurrentLibraryCode();
    m_openingLanguage = m_language;
    m_rememberPassword = m_openingRememberPassword = g_providerHolder && g_providerHolder->GetCachedSavePassword();
}

LRESULT CPrefsGeneralDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    // Must run before FillLanguages, because AddLanguage selects the item whose code equals
    // m_language.
    LoadSettings();
    // Setting the minutes text below raises EN_CHANGE. While this flag is up, OnCommand neither
    // marks the page changed nor moves the spin position, so merely opening the page does not
    // enable Apply.
    m_initialising = true;
    FillLanguages();
    m_listReady = true;
    ApplyAppTitleToWindowText(GetDlgItem(IDC_START_WITH_WINDOWS));
    ApplyAppTitleToWindowText(GetDlgItem(IDC_SHOW_AT_START));
    CheckItem(m_hWnd, IDC_START_WITH_WINDOWS, m_startWithWindows);
    // The box shows the opposite of the setting: checked means not minimized. Apply inverts it
    // back.
    CheckItem(m_hWnd, IDC_SHOW_AT_START, !m_minimized);
    CheckItem(m_hWnd, IDC_SET_AWAY, m_setAway);
    CheckItem(m_hWnd, IDC_EMOTICONS, m_emoticons);
    CheckItem(m_hWnd, IDC_ASK_TO_SAVE, m_askToSave);
    CheckItem(m_hWnd, IDC_ASK_BEFORE_LINKS, m_askToConnect);
    CheckItem(m_hWnd, IDC_ALWAYS_ACCEPT, m_alwaysAccept);
    if (g_prefsStore.GetMsgForceNoSave())
        EnableItem(m_hWnd, IDC_ASK_TO_SAVE, false);
    // A stored value such as 0 or 1500 is shown as 10; otherwise CanLeave would refuse the page
    // before the user had touched it. The 10 is stored only if Apply later runs on a changed page.
    if (m_awayMinutes < kMinAway || m_awayMinutes > kMaxAway)
        m_awayMinutes = 10;
    SetDlgItemInt(IDC_AWAY_MINUTES, (UINT)m_awayMinutes, TRUE);
    // The spin control gets the same range and position as the field, so its first step starts
    // from the number shown.
    HWND spin = GetDlgItem(IDC_SPIN);
    ::SendMessageW(spin, UDM_SETBUDDY, (WPARAM)GetDlgItem(IDC_AWAY_MINUTES), 0);
    ::SendMessageW(spin, UDM_SETBASE, 10, 0);
    ::SendMessageW(spin, UDM_SETRANGE32, kMinAway, kMaxAway);
    ::SendMessageW(spin, UDM_SETPOS32, 0, m_awayMinutes);
    CheckItem(m_hWnd, IDC_KEEP_PASSWORD, m_rememberPassword);
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    // Without a user, or where remembering is ruled out, the box is both disabled and hidden.
    // Apply tests the enabled state, so a check mark left in the hidden box does not count.
    if (!user || g_noRememberPassword || !ProvUserCanRememberPassword(user)) {
        m_rememberPassword = false;
        EnableItem(m_hWnd, IDC_KEEP_PASSWORD, false);
        ::ShowWindow(GetDlgItem(IDC_KEEP_PASSWORD), SW_HIDE);
    }
    // The minutes matter only while the Away rule is on; OnCommand repeats this after each change.
    EnableItem(m_hWnd, IDC_AWAY_MINUTES, IsItemChecked(m_hWnd, IDC_SET_AWAY));
    m_initialising = false;
    return TRUE;
}

void CPrefsGeneralDlg::FillLanguages()
{
    _bstr_t pattern;
    MakeProgramFilePath(L"TQCL*.DLL", pattern);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                AddLanguage(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    // No library found matches the stored language. The one in use is selected instead and also
    // becomes the opening language, so that this substitution is not announced as a language
    // change by Apply.
    if (ComboBox_GetCurSel(GetDlgItem(IDC_LANGUAGE)) < 0) {
        m_language = m_openingLanguage = CurrentLibraryCode();
        SelectLanguage(m_language, 4);
    }
}

void CPrefsGeneralDlg::AddLanguage(const wchar_t *fileName)
{
    std::wstring code = CodeOfLibrary(fileName);
    if (code.empty())
        return;
    LanguageItem *item = new LanguageItem;
    lstrcpynW(item->code, code.c_str(), 5);
    // The name has to be set before the item is added: a sorted owner-drawn list sends
    // WM_COMPAREITEM during the add, and OnCompareItem reads the name through ShownText.
    item->name = LanguageName(item->code);
    HWND list = GetDlgItem(IDC_LANGUAGE);
    int index = ComboBox_AddItemData(list, (LPARAM)item);
    // CB_ERR and CB_ERRSPACE are both negative. The list did not take the item, so it is freed
    // here; an item that was added belongs to the list until OnDestroy.
    if (index < 0) {
        delete item;
        return;
    }
    if (!lstrcmpiW(item->code, m_language.c_str()))
        ComboBox_SetCurSel(list, index);
}

void CPrefsGeneralDlg::SelectLanguage(const std::wstring &code, size_t chars)
{
    HWND list = GetDlgItem(IDC_LANGUAGE);
    int count = ComboBox_GetCount(list);
    for (int i = 0; i < count; ++i) {
        const LanguageItem *item = (const LanguageItem *)ComboBox_GetItemData(list, i);
        // A failed read returns CB_ERR as the item data, which is not null, so both values are
        // ruled out before the pointer is used.
        if (item && item != (void *)CB_ERR && !_wcsnicmp(item->code, code.c_str(), chars)) {
            ComboBox_SetCurSel(list, i);
            return;
        }
    }
}

LRESULT CPrefsGeneralDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    // WM_DESTROY reaches the dialog before its child windows are destroyed, so the list can still
    // be read. Each item's data is cleared after the delete, so that a late draw or compare finds
    // null instead of a freed item.
    HWND list = GetDlgItem(IDC_LANGUAGE);
    int count = ComboBox_GetCount(list);
    for (int i = 0; i < count; ++i) {
        LanguageItem *item = (LanguageItem *)ComboBox_GetItemData(list, i);
        if (item && item != (void *)CB_ERR)
            delete item;
        ComboBox_SetItemData(list, i, 0);
    }
    handled = FALSE;
    return 0;
}

LRESULT CPrefsGeneralDlg::OnDrawItem(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    const DRAWITEMSTRUCT *draw = (const DRAWITEMSTRUCT *)lp;
    if (wp != IDC_LANGUAGE || !draw) {
        handled = FALSE;
        return 0;
    }
    // An item number of -1 means the list has nothing to draw, as with an empty selection. The
    // message still counts as handled.
    if (!m_listReady || draw->itemID == (UINT)-1 || !draw->itemData)
        return TRUE;
    const LanguageItem *item = (const LanguageItem *)draw->itemData;
    bool selected = (draw->itemState & ODS_SELECTED) != 0;
    HDC dc = draw->hDC;
    RECT r = draw->rcItem;
    ::FillRect(dc, &r, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // The device context belongs to the control, so its text colour and background mode are put
    // back after drawing.
    COLORREF oldText = ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    RECT text = {r.left + 5, r.top, r.right, r.bottom};
    ::DrawTextW(dc, ShownText(item), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldText);
    if (draw->itemState & ODS_FOCUS)
        ::DrawFocusRect(dc, &r);
    return TRUE;
}

LRESULT CPrefsGeneralDlg::OnMeasureItem(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    MEASUREITEMSTRUCT *measure = (MEASUREITEMSTRUCT *)lp;
    if (wp != IDC_LANGUAGE || !measure) {
        handled = FALSE;
        return 0;
    }
    RECT edit = {}, list = {};
    ::GetClientRect(GetDlgItem(IDC_AWAY_MINUTES), &edit);
    ::GetClientRect(GetDlgItem(IDC_LANGUAGE), &list);
    // An edit field 16 pixels high gives items of 14. If the field does not exist yet when the
    // list asks for its measure, the rectangle stays zero, the height comes to -2 and 14 is used.
    int height = edit.bottom - edit.top - 2;
    measure->itemHeight = height > 0 ? (UINT)height : 14;
    measure->itemWidth = (UINT)(list.right - list.left);
    return TRUE;
}

LRESULT CPrefsGeneralDlg::OnCompareItem(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    const COMPAREITEMSTRUCT *compare = (const COMPAREITEMSTRUCT *)lp;
    if (wp != IDC_LANGUAGE || !compare || !compare->itemData1 || !compare->itemData2) {
        handled = FALSE;
        return 0;
    }
    int order = lstrcmpiW(ShownText((const LanguageItem *)compare->itemData1),
                          ShownText((const LanguageItem *)compare->itemData2));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

LRESULT CPrefsGeneralDlg::OnSpin(UINT, WPARAM wp, LPARAM, BOOL &)
{
    int code = LOWORD(wp);
    if (code != SB_LINEUP && code != SB_LINEDOWN && code != SB_THUMBPOSITION)
        return 0;
    int value = 0;
    bool number = ItemNumber(m_hWnd, IDC_AWAY_MINUTES, &value);
    // A thumb position carries the new value itself; the line codes step from the number in the
    // field. At 999 a step up gives 1000, which is dropped. SetDlgItemInt raises EN_CHANGE, and
    // through it OnCommand marks the page changed and moves the spin position.
    int next = code == SB_THUMBPOSITION ? (short)HIWORD(wp) : code == SB_LINEUP ? value + 1 : value - 1;
    if (number && next >= kMinAway && next <= kMaxAway)
        SetDlgItemInt(IDC_AWAY_MINUTES, (UINT)next, TRUE);
    HWND edit = GetDlgItem(IDC_AWAY_MINUTES);
    ::SetFocus(edit);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    return 0;
}

LRESULT CPrefsGeneralDlg::OnCommand(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    WORD id = LOWORD(wp), code = HIWORD(wp);
    if (IsChangeNotice(code)) {
        SetChanged();
        EnableItem(m_hWnd, IDC_AWAY_MINUTES, IsItemChecked(m_hWnd, IDC_SET_AWAY));
    }
    // Keeps the spin position in step with typed numbers. Text that is no number, such as an
    // emptied field, leaves the position alone.
    if (id == IDC_AWAY_MINUTES && code == EN_CHANGE && !m_initialising) {
        int value;
        if (ItemNumber(m_hWnd, IDC_AWAY_MINUTES, &value))
            ::SendMessageW(GetDlgItem(IDC_SPIN), UDM_SETPOS32, 0, value);
    }
    handled = FALSE;
    return 0;
}

bool CPrefsGeneralDlg::CanLeave()
{
    int value = 0;
    wchar_t text[256];
    UINT message = 0;
    if (!ItemNumber(m_hWnd, IDC_AWAY_MINUTES, &value)) {
        lstrcpynW(text, LoadResString(IDS_AWAY_NOT_NUMBER), 256);
        message = IDS_AWAY_NOT_NUMBER;
    } else if (value > kMaxAway) {
        // The message gets the first value that is refused: 1000 here, 0 for the lower limit. A
        // huge entry also ends here, since ItemNumber caps it at INT_MAX.
        FormatResText(text, 256, LoadResString(IDS_AWAY_TOO_LARGE), "d", kMaxAway + 1);
        message = IDS_AWAY_TOO_LARGE;
    } else if (value < kMinAway) {
        FormatResText(text, 256, LoadResString(IDS_AWAY_TOO_SMALL), "d", kMinAway - 1);
        message = IDS_AWAY_TOO_SMALL;
    }
    if (!message)
        return true;
    ::SetFocus(GetDlgItem(IDC_AWAY_MINUTES));
    ShowMessageBox(text, MB_ICONEXCLAMATION);
    return false;
}

bool CPrefsGeneralDlg::Apply()
{
    if (!m_changed)
        return true;
    bool kept = true;
    {
        // The block ends the wait cursor before the message box further down appears.
        WaitCursor wait;
        HWND list = GetDlgItem(IDC_LANGUAGE);
        int selected = ComboBox_GetCurSel(list);
        if (selected >= 0) {
            const LanguageItem *item = (const LanguageItem *)ComboBox_GetItemData(list, selected);
            if (item && item != (void *)CB_ERR)
                m_language = item->code;
        }
        int minutes;
        // The range is not tested here; CanLeave does that. Text that is no number keeps the
        // earlier minutes.
        if (ItemNumber(m_hWnd, IDC_AWAY_MINUTES, &minutes))
            m_awayMinutes = minutes;
        m_setAway = IsItemChecked(m_hWnd, IDC_SET_AWAY);
        m_emoticons = IsItemChecked(m_hWnd, IDC_EMOTICONS);
        m_startWithWindows = IsItemChecked(m_hWnd, IDC_START_WITH_WINDOWS);
        m_minimized = !IsItemChecked(m_hWnd, IDC_SHOW_AT_START);
        m_askToSave = IsItemChecked(m_hWnd, IDC_ASK_TO_SAVE);
        m_askToConnect = IsItemChecked(m_hWnd, IDC_ASK_BEFORE_LINKS);
        m_alwaysAccept = IsItemChecked(m_hWnd, IDC_ALWAYS_ACCEPT);
        m_rememberPassword = IsItemChecked(m_hWnd, IDC_KEEP_PASSWORD) && ::IsWindowEnabled(GetDlgItem(IDC_KEEP_PASSWORD));
        PrefsStore &store = g_prefsStore;
        // A refused server write has been shown; the page stays changed so
        // that the user's choice is not lost, and nothing after it is sent.
        kept = ServerWriteKept(store.SetAwayMinutes(m_awayMinutes)) && ServerWriteKept(store.SetSetAway(m_setAway)) &&
               ServerWriteKept(store.SetEmoticons(m_emoticons));
        // These three results are not tested. If a later server write is refused, they stay
        // written, and the next Apply writes them again because the page is still changed.
        if (kept) {
            store.SetStartWithWindows(m_startWithWindows);
            store.SetMinimized(m_minimized);
            store.SetLanguage(_bstr_t(m_language.c_str()));
            // Saving forbidden: the ask-to-save box is off and disabled.
            kept = ServerWriteKept(store.SetAskToSave(m_askToSave && !store.GetMsgForceNoSave())) &&
                   ServerWriteKept(store.SetMsgAskToConnectToInternet(m_askToConnect)) &&
                   ServerWriteKept(store.SetAlwaysAccept(m_alwaysAccept));
        }
        if (kept && m_rememberPassword != m_openingRememberPassword && g_providerHolder) {
            if (m_rememberPassword)
                g_providerHolder->RememberPassword();
            else
                g_providerHolder->ForgetPassword();
        }
    }
    if (!kept)
        return false;
    // Compared before the opening language is moved on, so each switch is announced once and a
    // later Apply with the same language stays silent.
    bool languageChanged = lstrcmpiW(m_language.c_str(), m_openingLanguage.c_str()) != 0;
    m_openingLanguage = m_language;
    m_changed = false;
    if (languageChanged) {
        wchar_t text[512];
        FormatResText(text, 512, LoadResString(IDS_LANGUAGE_CHANGED), "s", (const wchar_t *)LoadAppTitle());
        ShowMessageBox(text, MB_ICONINFORMATION);
    }
    return true;
}
