// The connecting window (see connecting.h).
#include "connecting.h"

#include <commctrl.h>

#include "clutilwindows.h"
#include "msgevents.h"
#include "tqlanglib.h"
#include "tqrestext.h"

void CConnecting::SetNumber(long number)
{
    // The longest 32-bit value, -2147483648, needs 12 characters with its terminator.
    wchar_t text[16];
    wsprintfW(text, L"%ld", number);
    m_port = text;
}

void CConnecting::DisableCancel()
{
    if (m_hWnd) ::EnableWindow(GetDlgItem(IDCANCEL), FALSE);
}

void CConnecting::Close()
{
    // Does nothing when the window was never created or is already gone.
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

LRESULT CConnecting::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    // LR_SHARED leaves the icon to the system, so it must not be destroyed here.
    HICON icon = (HICON)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 0, 0,
                                   LR_DEFAULTSIZE | LR_SHARED);
    if (icon) SendMessage(WM_SETICON, ICON_BIG, (LPARAM)icon);
    ApplyAppTitleToWindowText(m_hWnd);

    // The template's own status text serves as the prefix: server "chat" and port 5222 append
    // "chat:5222". Without a server that text stays as it is, and a port set later does not change
    // the line.
    if (m_server.length()) {
        wchar_t line[260] = L"";
        ::GetDlgItemTextW(m_hWnd, IDC_CONNECT_STATUS, line, 260);
        _bstr_t text = _bstr_t(line) + m_server + L":" + m_port;
        SetDlgItemText(IDC_CONNECT_STATUS, text);
    }

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_ANIMATE_CLASS};
    InitCommonControlsEx(&controls);
    // ACM_OPEN loads the clip from the module passed with it, so this must be the module that
    // really holds the resource; the branding library wins when it has one.
    HMODULE clips = g_brandingLibrary && FindResourceW(g_brandingLibrary, MAKEINTRESOURCEW(IDAVI_CONNECTING), L"AVI")
                        ? g_brandingLibrary
                        : tqatl::ResourceInstance();
    ::SendMessageW(GetDlgItem(IDC_CONNECT_ANIMATION), ACM_OPENW, (WPARAM)clips,
                   (LPARAM)MAKEINTRESOURCEW(IDAVI_CONNECTING));
    CenterWindowEx(m_hWnd, nullptr);
    return TRUE;
}

LRESULT CConnecting::OnCancel(WORD, WORD, HWND, BOOL &)
{
    // Once only: Esc still reaches a disabled Cancel.
    if (!::IsWindowEnabled(GetDlgItem(IDCANCEL))) return 0;
    // The flag first: the engine may ask its connect question at any moment.
    SetConnectCancel(true);
    // The dialog is not ended here; it stays up with this text until something else closes it.
    SetDlgItemText(IDC_CONNECT_STATUS, LoadResString(IDS_CANCELLING));
    // Disabling the button also arms the check at the top, so a second cancel returns at once.
    DisableCancel();
    return 0;
}
