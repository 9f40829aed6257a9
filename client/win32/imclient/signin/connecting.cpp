// The connecting window (see connecting.h).
#include "connecting.h"

#include <commctrl.h>

#include "util/clutilwindows.h"
#include "core/msgevents.h"
#include "core/tqlanglib.h"
#include "core/tqrestext.h"

// Fills and runs the connecting window. The server and port are stored as text first, because
// OnInitDialog reads them once to build the status line. Cancelling only raises the connect-cancel
// flag and changes the controls; the window stays up until Close destroys it. The two free
// functions take a plain dialog handle, so another window with the same controls can share them.
void CConnecting::SetNumber(long number)
{
    wchar_t text[16];
    // The longest value, -2147483648, takes 11 characters and the null, so 16 are enough.
    wsprintfW(text, L"%ld", number);
    m_port = text;
}

void CConnecting::DisableCancel()
{
    if (m_hWnd) ::EnableWindow(GetDlgItem(IDCANCEL), FALSE);
}

void CConnecting::Close()
{
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

LRESULT CConnecting::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    InitConnectingWindow(m_hWnd, m_server, m_port);
    return TRUE;
}

LRESULT CConnecting::OnCancel(WORD, WORD, HWND, BOOL &)
{
    CancelConnecting(m_hWnd);
    return 0;
}

void InitConnectingWindow(HWND dialog, const _bstr_t &server, const wchar_t *port)
{
    // LR_SHARED leaves the icon to the system, so nothing here destroys it.
    HICON icon = (HICON)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 0, 0,
                                   LR_DEFAULTSIZE | LR_SHARED);
    if (icon) ::SendMessageW(dialog, WM_SETICON, ICON_BIG, (LPARAM)icon);
    ApplyAppTitleToWindowText(dialog);

    if (server.length()) {
        wchar_t line[260] = L"";
        ::GetDlgItemTextW(dialog, IDC_CONNECT_STATUS, line, 260);
        // Server "im1" with port "8300" adds "im1:8300" to the template's own text, which must
        // therefore be read first.
        _bstr_t text = _bstr_t(line) + server + L":" + port;
        ::SetDlgItemTextW(dialog, IDC_CONNECT_STATUS, text);
    }

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_ANIMATE_CLASS};
    InitCommonControlsEx(&controls);
    // The null test comes first because FindResourceW with a null module searches the executable
    // instead.
    HMODULE clips = g_brandingLibrary && FindResourceW(g_brandingLibrary, MAKEINTRESOURCEW(IDAVI_CONNECTING), L"AVI")
                        ? g_brandingLibrary
                        : tqatl::ResourceInstance();
    ::SendDlgItemMessageW(dialog, IDC_CONNECT_ANIMATION, ACM_OPENW, (WPARAM)clips,
                          (LPARAM)MAKEINTRESOURCEW(IDAVI_CONNECTING));
    CenterWindowEx(dialog, nullptr);
}

bool CancelConnecting(HWND dialog)
{
    // Once only: Esc and the window's close still reach a disabled Cancel.
    HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
    if (!::IsWindowEnabled(cancel)) return false;
    // The flag first: the engine may ask its connect question at any moment.
    SetConnectCancel(true);
    ::SetDlgItemTextW(dialog, IDC_CONNECT_STATUS, LoadResString(IDS_CANCELLING));
    ::EnableWindow(cancel, FALSE);
    return true;
}
