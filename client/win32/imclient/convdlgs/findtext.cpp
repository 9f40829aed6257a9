/*
 * Puts a small front on the search kept in the rich-edit wrapper: opening the dialog resets the
 * stored position, a click on a direction shifts it, and each search reads the controls afresh.
 * The window is registered as a modeless dialog from its initialisation until WM_DESTROY, and the
 * two calls must stay paired. Without a target the controls still work but nothing is searched.
 */
#include "findtext.h"

#include "controls/dlgmsghook.h"
#include "dlgcommon.h"
#include "util/clutilwindows.h"

LRESULT CFindText::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    RegisterModelessDialog(m_hWnd);
    if (m_target)
        m_target->ResetFindPosition();
    ::CheckRadioButton(m_hWnd, IDC_FIND_UP, IDC_FIND_DOWN, IDC_FIND_DOWN);
    ::SetFocus(GetDlgItem(IDC_FIND_TEXT));
    ::EnableWindow(GetDlgItem(IDOK), FALSE);
    CenterWindowEx(m_hWnd, GetParent());
    // FALSE keeps the focus on the edit box; TRUE would let the dialog manager move it to its own
    // default control.
    return FALSE;
}

LRESULT CFindText::OnTextChange(WORD, WORD, HWND, BOOL &)
{
    ::EnableWindow(GetDlgItem(IDOK), ::GetWindowTextLengthW(GetDlgItem(IDC_FIND_TEXT)) > 0);
    return 0;
}

LRESULT CFindText::OnUp(WORD, WORD, HWND, BOOL &)
{
    if (m_target)
        m_target->StepFindPosition(1);
    return 0;
}

LRESULT CFindText::OnDown(WORD, WORD, HWND, BOOL &)
{
    if (m_target)
        m_target->StepFindPosition(0);
    return 0;
}

LRESULT CFindText::OnFindNext(WORD, WORD, HWND, BOOL &)
{
    if (!m_target)
        return 0;
    _bstr_t text = DialogItemText(GetDlgItem(IDC_FIND_TEXT));
    // Enter reaches here while the button is disabled.
    if (!text.length())
        return 0;
    bool matchCase = ::IsDlgButtonChecked(m_hWnd, IDC_MATCH_CASE) == BST_CHECKED;
    bool down = ::IsDlgButtonChecked(m_hWnd, IDC_FIND_DOWN) == BST_CHECKED;
    m_target->FindNext(matchCase, down, text);
    return 0;
}

LRESULT CFindText::OnClose(WORD, WORD, HWND, BOOL &)
{
    DestroyWindow();
    return 0;
}

LRESULT CFindText::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    HWND parent = GetParent();
    // The message is posted, so the parent handles it from its message loop and not in the middle
    // of this window's destruction.
    if (parent)
        ::PostMessageW(parent, WM_FIND_DIALOG_CLOSED, 0, 0);
    UnregisterModelessDialog(m_hWnd);
    return 0;
}
