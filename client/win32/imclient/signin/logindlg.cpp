// The sign-in dialog's window (see logindlg.h); the loop that shows it is in
// loginrun.cpp.
#include "logindlg.h"

#include "util/clutilwindows.h"
#include "settings/prefsstore.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "signinworker.h"

// Shows the sign-in dialog and turns its fields into sign-in values. OnInitDialog fills the
// controls from m_login; OK checks all the fields before it writes any of them back to m_login and
// m_password, then sets m_accepted and ends the dialog with IDOK. Cancel ends it without reading
// the fields. m_advancedShown decides whether the server and port rows show, and the button
// positions and window height must stay in step with it. The banner control is subclassed while
// the dialog exists and painted here.
LoginLinks g_loginLinks;

namespace {

// Moving the server and port rows in or out moves the buttons and the
// dialog's bottom edge by their height.
const int kAdvancedRowsHeight = 65;

// The fields take at most this many characters; the port at most five
// digits, up to 65535.
const int kFieldLimit = 128;
const int kPortDigits = 5;
const UINT kHighestPort = 65535;

// Shifts a control by dy pixels, upwards when dy is negative; a missing control is skipped.
void MoveDown(HWND dialog, int id, int dy)
{
    HWND control = GetDlgItem(dialog, id);
    RECT r;
    if (!control || !GetWindowRect(control, &r)) return;
    // SetWindowPos wants the parent's client coordinates. Passing the rectangle as two points also
    // lets Windows swap its left and right edges in a mirrored dialog, so r.left stays the left
    // edge.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    SetWindowPos(control, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// ---- banner -------------------------------------------------------------------------

LRESULT CLoginBanner::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    Paint(dc);
    EndPaint(m_hWnd, &ps);
    return 0;
}

// The sender supplies the device context in wParam, so BeginPaint has no place here.
LRESULT CLoginBanner::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    Paint(reinterpret_cast<HDC>(wParam));
    return 0;
}

void CLoginBanner::Paint(HDC dc)
{
    // In a right-to-left layout the picture is drawn as it is, not mirrored.
    DWORD layout = GetLayout(dc);
    if (layout & LAYOUT_RTL) SetLayout(dc, 0);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The erase handler does nothing, so this fill must cover the whole client area, including
    // where there is no picture.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    int width = 0, height = 0;
    if (m_image.GetSize(&width, &height)) {
        int x = (client.right - width) / 2, y = (client.bottom - height) / 2;
        // A picture larger than the banner starts at 0 instead of a negative offset: 500 pixels in
        // a width of 400 would give x = -50 and lose its left edge.
        m_image.Draw(dc, x < 0 ? 0 : x, y < 0 ? 0 : y);
    }
    // The context may belong to whoever sent WM_PRINTCLIENT, so its layout is put back.
    if (layout & LAYOUT_RTL) SetLayout(dc, layout);
}

// ---- dialog -------------------------------------------------------------------------

CLoginDlg::CLoginDlg()
    : m_advancedShown(false), m_connectDone(false), m_accepted(false), m_showRemember(true),
      m_passwordSource(kPasswordTyped), m_parent(nullptr)
{
}

LRESULT CLoginDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    HICON icon = (HICON)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 0, 0,
                                   LR_DEFAULTSIZE | LR_SHARED);
    if (icon) SendMessage(WM_SETICON, ICON_BIG, (LPARAM)icon);
    _bstr_t format = LoadResString(IDS_LOGIN_TITLE), title = LoadAppTitle();
    wchar_t caption[260];
    FormatResText(caption, 260, format, "s", static_cast<const wchar_t *>(title));
    ::SetWindowTextW(m_hWnd, caption);

    m_banner.Image().LoadFromResources(IDB_LOGIN_BANNER, false);
    m_banner.Image().SetMirrored();
    m_banner.SubclassWindow(GetDlgItem(IDC_BANNER));

    for (int id : {IDC_USERID, IDC_PASSWORD, IDC_SERVER})
        SendDlgItemMessage(id, EM_LIMITTEXT, kFieldLimit);
    SendDlgItemMessage(IDC_PORT, EM_LIMITTEXT, kPortDigits);
    SetDlgItemText(IDC_USERID, m_login.userId.length() ? static_cast<const wchar_t *>(m_login.userId) : L"");
    SetDlgItemText(IDC_PASSWORD, L"");
    // A missing server or port opens the advanced rows, so the user sees what has to be filled in
    // or which default was put there.
    if (m_login.serverAddress.length())
        SetDlgItemText(IDC_SERVER, m_login.serverAddress);
    else
        m_advancedShown = true;
    if (m_login.serverPort)
        ::SetDlgItemInt(m_hWnd, IDC_PORT, static_cast<UINT>(m_login.serverPort), FALSE);
    else {
        ::SetDlgItemInt(m_hWnd, IDC_PORT, kDefaultServerPort, FALSE);
        m_advancedShown = true;
    }
    m_showRemember = g_prefsStore.GetShowRememberPassword() != 0;
    if (!m_showRemember) {
        // Cleared along with hiding the box, so the hidden box is unchecked and OnOK reads 0 from
        // it.
        m_login.savePassword = 0;
        ::ShowWindow(GetDlgItem(IDC_REMEMBER_PASSWORD), SW_HIDE);
    }
    CheckDlgButton(IDC_REMEMBER_PASSWORD, m_login.savePassword ? BST_CHECKED : BST_UNCHECKED);
    ::SetFocus(GetDlgItem(m_login.userId.length() ? IDC_PASSWORD : IDC_USERID));
    // The rows are laid out before centring because hiding them makes the window 65 pixels
    // shorter.
    UpdateControls(true);
    StretchBanner();
    CenterWindowEx(m_hWnd, m_parent && ::IsWindowVisible(m_parent) ? m_parent : nullptr);
    // An exit that came before the dialog was made ends it at once.
    if (g_shuttingDown)
        PostMessage(WM_COMMAND, IDCANCEL);
    // The focus was set here.
    return FALSE;
}

// Reads at most 128 characters, so CheckFields must have refused longer text first. The stack
// buffer is wiped because it may have held the password; the returned string still holds the text.
_bstr_t CLoginDlg::ReadField(int id)
{
    wchar_t text[kFieldLimit + 1] = L"";
    GetDlgItemText(id, text, kFieldLimit + 1);
    _bstr_t value(text);
    SecureZeroMemory(text, sizeof text);
    return value;
}

// Selects the whole field so that typing replaces the refused text. The constant false lets
// CheckFields return this call directly.
bool CLoginDlg::Refuse(int id, const wchar_t *text)
{
    ShowMessageBox(text, MB_ICONEXCLAMATION);
    HWND field = GetDlgItem(id);
    ::SetFocus(field);
    ::SendMessageW(field, EM_SETSEL, 0, -1);
    return false;
}

bool CLoginDlg::CheckFields()
{
    // A text longer than a field takes (one filled in by the program) is
    // refused, not cut.
    for (int id : {IDC_USERID, IDC_PASSWORD, IDC_SERVER})
        if (::GetWindowTextLengthW(GetDlgItem(id)) > kFieldLimit) {
            wchar_t text[256];
            FormatResText(text, 256, LoadResString(IDS_LOGIN_FIELD_TOO_LONG), "d", kFieldLimit);
            return Refuse(id, text);
        }
    BOOL read = FALSE;
    const UINT port = ::GetDlgItemInt(m_hWnd, IDC_PORT, &read, FALSE);
    // Both tests are needed: 70000 fits in five digits but is too high, while 000080 reads as 80
    // and is refused for its six characters. An empty field passes and gets the default in OnOK.
    if ((read && port > kHighestPort) || ::GetWindowTextLengthW(GetDlgItem(IDC_PORT)) > kPortDigits)
        return Refuse(IDC_PORT, LoadResString(IDS_LOGIN_BAD_PORT));
    return true;
}

LRESULT CLoginDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    // Returning without EndDialog keeps the dialog open, with m_login and m_password untouched.
    if (!CheckFields())
        return 0;
    m_login.userId = ReadField(IDC_USERID);
    m_password = ReadField(IDC_PASSWORD);
    m_passwordSource = kPasswordTyped;
    m_login.serverAddress = ReadField(IDC_SERVER);
    BOOL read = FALSE;
    UINT port = ::GetDlgItemInt(m_hWnd, IDC_PORT, &read, FALSE);
    // 443 is kept as typed; an empty field or 0 becomes 8300.
    m_login.serverPort = read && port ? static_cast<long>(port) : kDefaultServerPort;
    m_login.savePassword = ::IsDlgButtonChecked(m_hWnd, IDC_REMEMBER_PASSWORD) == BST_CHECKED ? 1 : 0;
    m_accepted = true;
    EndDialog(IDOK);
    return 0;
}

LRESULT CLoginDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CLoginDlg::OnAdvanced(WORD, WORD, HWND, BOOL &)
{
    m_advancedShown = !m_advancedShown;
    UpdateControls(false);
    return 0;
}

// The moves are relative, so every call after the first must follow a flip of m_advancedShown, as
// in OnAdvanced. Opening adds 65 pixels and closing takes them away; a second call in the same
// state would shift the buttons and the bottom edge again.
void CLoginDlg::UpdateControls(bool first)
{
    static const int kRows[] = {IDC_SERVER, IDC_SERVER_LABEL, IDC_PORT, IDC_PORT_LABEL};
    for (int id : kRows)
        ::ShowWindow(GetDlgItem(id), m_advancedShown ? SW_SHOW : SW_HIDE);
    // The template shows the rows: laying them out the first time moves
    // the edges only to hide them.
    if (!first || !m_advancedShown) {
        const int dy = m_advancedShown ? kAdvancedRowsHeight : -kAdvancedRowsHeight;
        for (int id : {IDOK, IDCANCEL, IDC_ADVANCED})
            MoveDown(m_hWnd, id, dy);
        RECT r;
        ::GetWindowRect(m_hWnd, &r);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    _bstr_t text = LoadResString(IDS_LOGIN_ADVANCED) + _bstr_t(m_advancedShown ? L" <<" : L" >>");
    SetDlgItemText(IDC_ADVANCED, text);
}

void CLoginDlg::StretchBanner()
{
    // WM_SIZE can arrive before OnInitDialog has subclassed the banner or after OnDestroy has let
    // it go.
    if (!m_banner.m_hWnd) return;
    RECT client, banner;
    ::GetClientRect(m_hWnd, &client);
    ::GetWindowRect(m_banner.m_hWnd, &banner);
    int height = banner.bottom - banner.top;
    // Keeps the control's own height; only a control without one takes the picture's height plus 4
    // pixels.
    if (height <= 0) height = m_banner.Image().GetHeight() + 4;
    ::SetWindowPos(m_banner.m_hWnd, nullptr, 0, 0, client.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CLoginDlg::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    StretchBanner();
    return 0;
}

LRESULT CLoginDlg::OnCtlColorDlg(UINT, WPARAM, LPARAM, BOOL &)
{
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
}

LRESULT CLoginDlg::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    // Without this the label text would be drawn on its own background colour instead of the white
    // brush returned below.
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
}

LRESULT CLoginDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    // A parent gets WM_DESTROY before its children are destroyed, so the banner control still
    // exists and can be detached here. The banner object is a member and outlives the window.
    if (m_banner.m_hWnd) m_banner.UnsubclassWindow();
    // Lets the default handling of WM_DESTROY go on.
    bHandled = FALSE;
    return 0;
}

HWND CLoginDlg::GetVisibleWindow()
{
    if (m_connecting.m_hWnd && ::IsWindowVisible(m_connecting.m_hWnd)) return m_connecting.m_hWnd;
    if (m_hWnd && ::IsWindowVisible(m_hWnd)) return m_hWnd;
    return nullptr;
}
