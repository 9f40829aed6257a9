// The about dialog (see aboutdlg.h).
#include "aboutdlg.h"

#include <commctrl.h>

#include <string>

#include "core/clientbuild.h"
#include "core/provholder.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/clutilfonts.h"
#include "util/bstrtext.h"

namespace {

// The face name is cut to 31 characters plus the terminator, the room LOGFONTW has for it. The
// caller owns the returned font; here the destructor deletes both.
HFONT MakeFont(const _bstr_t &face, int points)
{
    LOGFONTW lf = {};
    lf.lfHeight = FontHeightOrDefault(points);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, Text(face), LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

// Measures with whatever font is selected into the DC, so the caller selects it first. DT_CALCRECT
// only fills in the rectangle and draws nothing; DT_NOPREFIX matches Paint, so an ampersand counts
// as the character it is drawn as.
int TextWidth(HDC dc, const wchar_t *text)
{
    RECT r = {0, 0, 0, 0};
    DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return r.right - r.left;
}

} // namespace

CAboutDlg::CAboutDlg()
    : m_bannerWidth(0), m_bannerHeight(0), m_lineHeight(0), m_labelWidth(0), m_largeFont(nullptr),
      m_smallFont(nullptr), m_tip(nullptr), m_meetingRect{0, 0, 0, 0}
{
}

CAboutDlg::~CAboutDlg()
{
    if (m_largeFont)
        DeleteObject(m_largeFont);
    if (m_smallFont)
        DeleteObject(m_smallFont);
}

// Without a holder or a user the default facts go back: empty texts and both flags false.
// GetAddress hands the provider call the _bstr_t's own slot, so a string written there is freed
// with the facts.
AboutFacts CAboutDlg::ReadFacts()
{
    AboutFacts facts;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return facts;
    facts.signedIn = true;
    facts.userId = ProvContactGetDisplayUserID(user);
    long port = 0;
    ProvUserGetServer(user, facts.server.GetAddress(), &port);
    wchar_t number[16];
    wsprintfW(number, L"%d", (int)port);
    facts.port = number;
    facts.secure = ProvUserIsSecure(user) != 0;
    // The address stays empty when conferencing is off, and Paint takes its length as the sign
    // whether to draw the meeting row and its tip.
    if (ProvUserIsConferencingEnabled(user))
        ProvUserGetConferencingURL(user, facts.meetings.GetAddress());
    return facts;
}

_bstr_t CAboutDlg::VersionText()
{
    std::wstring text = TQ_CLIENT_VERSION_TEXT;
    FILETIME when;
    SYSTEMTIME st;
    wchar_t date[64];
    // The build stamp packs an MS-DOS date in its low word and a time in its high word. When any
    // of the three conversions fails, the text stays the version alone.
    if (DosDateTimeToFileTime(LOWORD(TQ_CLIENT_BUILD_STAMP), HIWORD(TQ_CLIENT_BUILD_STAMP), &when) &&
        FileTimeToSystemTime(&when, &st) &&
        GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64) > 0)
        text += std::wstring(L"   ") + date;
    return _bstr_t(text.c_str());
}

// Fonts come first, since the line height and label width are measured with them; both of these
// and the banner size must be known before the window is sized and painted.
LRESULT CAboutDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    ShowCursor(TRUE);
    m_font.Apply(m_hWnd);
    ApplyAppTitleToWindowText(m_hWnd);
    m_facts = ReadFacts();

    _bstr_t face;
    GetDefaultLogFont(face);
    m_largeFont = MakeFont(face, 9);
    m_smallFont = MakeFont(face, 8);
    HDC dc = GetDC();
    HGDIOBJ old = SelectObject(dc, m_largeFont);
    RECT sample = {0, 0, 0, 0};
    DrawTextW(dc, L"Sample", -1, &sample, DT_CALCRECT | DT_SINGLELINE);
    m_lineHeight = sample.bottom - sample.top;
    // The rows are drawn in the small font, so the labels are measured in it, while the line
    // height comes from the larger one and fits both.
    SelectObject(dc, m_smallFont);
    m_labelWidth = 0;
    // The widest label sets the column. The secure row has no label and is left out.
    for (UINT id : {IDS_ABOUT_VERSION, IDS_ABOUT_USER, IDS_ABOUT_SERVER, IDS_ABOUT_PORT, IDS_ABOUT_MEETINGS}) {
        int w = TextWidth(dc, Text(LoadResString(id)));
        if (w > m_labelWidth)
            m_labelWidth = w;
    }
    m_labelWidth += 8;
    // The DC gets its former font back before its release, so neither dialog font stays selected
    // when the destructor deletes it.
    SelectObject(dc, old);
    ReleaseDC(dc);

    // The banner keeps its orientation in a right-to-left interface.
    m_banner.LoadWithOverride(IDB_ABOUT_BANNER, false);
    m_banner.SetMirrored();
    m_banner.GetSize(&m_bannerWidth, &m_bannerHeight);

    RECT ok;
    HWND button = GetDlgItem(IDOK);
    ::GetWindowRect(button, &ok);
    const int okWidth = ok.right - ok.left, okHeight = ok.bottom - ok.top;
    SetWindowPos(nullptr, 0, 0, m_bannerWidth + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                 m_bannerHeight + okHeight + 12 * m_lineHeight + 2 * GetSystemMetrics(SM_CYDLGFRAME),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindow(GetParent());
    RECT client;
    // Read only after the resize, because the button is placed from the new right and bottom
    // edges.
    GetClientRect(&client);
    ::SetWindowPos(button, nullptr, client.right - kMargin - okWidth, client.bottom - kMargin - okHeight, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

LRESULT CAboutDlg::OnEraseBkgnd(UINT, WPARAM wp, LPARAM, BOOL &)
{
    RECT client;
    GetClientRect(&client);
    FillRect((HDC)wp, &client, (HBRUSH)GetStockObject(WHITE_BRUSH));
    return 1;
}

LRESULT CAboutDlg::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

// The DC belongs to the sender, so there is no BeginPaint here, and the background is filled
// explicitly before the content is drawn over it.
LRESULT CAboutDlg::OnPrintClient(UINT, WPARAM wp, LPARAM, BOOL &)
{
    BOOL handled = TRUE;
    OnEraseBkgnd(WM_ERASEBKGND, wp, 0, handled);
    Paint((HDC)wp);
    return 0;
}

// Shared by WM_PAINT and WM_PRINTCLIENT. One rectangle, text, moves down the window as lines are
// drawn, so the order of the calls is the order on screen.
void CAboutDlg::Paint(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    if (m_banner.GetBitmap()) {
        RECT banner = {0, 0, m_bannerWidth, m_bannerHeight};
        IntersectRect(&banner, &banner, &client);
        m_banner.DrawInRect(dc, banner);
    }
    RECT text = {kTextLeft, m_bannerHeight, client.right, client.bottom};
    HGDIOBJ old = SelectObject(dc, m_largeFont);
    const UINT single = DT_SINGLELINE | DT_NOPREFIX, value = single | DT_END_ELLIPSIS;
    DrawTextW(dc, TQ_CLIENT_COPYRIGHT, -1, &text, single);
    text.top += m_lineHeight;
    DrawTextW(dc, Text(LoadResString(IDS_ABOUT_HEADING)), -1, &text, single);
    text.top += 2 * m_lineHeight;

    SelectObject(dc, m_smallFont);
    // Draws one row and steps text down a line. The values rectangle is copied before that step,
    // so the one returned still has this row's top; its bottom is the client's less the margin.
    // Label 0 leaves the label column blank.
    auto row = [&](UINT label, const wchar_t *shown) {
        RECT values = text;
        values.left += m_labelWidth;
        values.bottom -= kMargin;
        if (label)
            DrawTextW(dc, Text(LoadResString(label)), -1, &text, single);
        DrawTextW(dc, shown, -1, &values, value);
        text.top += m_lineHeight;
        return values;
    };
    row(IDS_ABOUT_VERSION, Text(VersionText()));
    row(IDS_ABOUT_USER, Text(m_facts.userId));
    row(IDS_ABOUT_SERVER, Text(m_facts.server));
    row(IDS_ABOUT_PORT, Text(m_facts.port));
    if (m_facts.signedIn && m_facts.secure)
        row(0, Text(LoadResString(IDS_ABOUT_SECURE)));
    if (m_facts.meetings.length()) {
        // The returned rectangle reaches almost to the bottom of the window, so it is cut to one
        // line for the tip: with a top of 200 and a line height of 16 it ends at 216.
        RECT values = row(IDS_ABOUT_MEETINGS, Text(m_facts.meetings));
        values.bottom = values.top + m_lineHeight;
        ShowMeetingTip(values, Text(m_facts.meetings));
    }
    SelectObject(dc, old);
}

// Runs on every paint that shows the meeting row. The first creates the tooltip, later ones only
// move its area when the rectangle has changed; if creation failed, the next paint tries again.
void CAboutDlg::ShowMeetingTip(const RECT &rect, const wchar_t *address)
{
    TTTOOLINFOW tool = {};
    // The V2 size leaves out the structure's last field, so that common controls before version 6
    // accept it too.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    // The tooltip finds a tool by window and id together, so both must be the same in the add and
    // the move message.
    tool.uId = 1;
    tool.rect = rect;
    tool.lpszText = const_cast<wchar_t *>(address);
    if (!m_tip) {
        m_tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                  tqatl::ModuleInstance(), nullptr);
        if (m_tip)
            ::SendMessageW(m_tip, TTM_ADDTOOLW, 0, (LPARAM)&tool);
    } else if (!EqualRect(&rect, &m_meetingRect)) {
        ::SendMessageW(m_tip, TTM_NEWTOOLRECTW, 0, (LPARAM)&tool);
    }
    m_meetingRect = rect;
}

LRESULT CAboutDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDOK);
    return 0;
}

LRESULT CAboutDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}
