// The conversation's information pane (see infopane.h).
#include "infopane.h"

#include <algorithm>

#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "tqcontract.h"
#include "util/clutilcolors.h"
#include "util/clutilfonts.h"
#include "util/bstrtext.h"

namespace {

// The formatted prefix of a line and the own-state line are built in
// buffers of this many characters; a longer text is cut.
const size_t kPrefixChars = 260;

// Gives the string id of the presence word in the own-state line. Available and the not yet known
// state both fall to 0, which Refresh takes as no line at all.
UINT OwnStateLabel(int state)
{
    switch (state) {
    case CInfoWnd::kOwnAway:
        return IDS_PRESENCE_AWAY;
    case CInfoWnd::kOwnBusy:
        return IDS_PRESENCE_BUSY;
    case CInfoWnd::kOwnIdle:
        return IDS_PRESENCE_IDLE;
    case CInfoWnd::kOwnOffline:
        return IDS_PRESENCE_SIGNED_OUT;
    default:
        return 0;
    }
}

} // namespace

CInfoWnd::CInfoWnd() {}

CInfoWnd::~CInfoWnd()
{
    if (m_font)
        DeleteObject(m_font);
}

// The pane starts with an empty rectangle, so the parent has to size it. A missing font is no
// failure: with m_font null, measuring and painting both use the device context's default font.
bool CInfoWnd::CreatePane(HWND parent)
{
    RECT empty = {0, 0, 0, 0};
    if (!Create(parent, empty, nullptr, WS_CHILD | WS_VISIBLE))
        return false;
    CreatePaneFont();
    return true;
}

bool CInfoWnd::CreatePaneFont()
{
    // A second call keeps the first font, so the font can be made before the window and CreatePane
    // does not replace it.
    if (m_font)
        return true;
    m_font = CreateInterfaceFont(-11, FW_NORMAL);
    return m_font != nullptr;
}

// ---- names ---------------------------------------------------------------------

bool CInfoWnd::Add(std::vector<std::wstring> &list, const wchar_t *name)
{
    // A null name and a name already listed both leave the list as it is.
    if (!name || std::find(list.begin(), list.end(), name) != list.end())
        return false;
    list.push_back(name);
    return true;
}

// Erasing the first match is enough, because Add never lets a name in twice. The other names keep
// their order.
bool CInfoWnd::Remove(std::vector<std::wstring> &list, const wchar_t *name)
{
    if (!name)
        return false;
    auto at = std::find(list.begin(), list.end(), name);
    if (at == list.end())
        return false;
    list.erase(at);
    return true;
}

// Keeps a name in at most one of the four state lists. The target is left out of the removal, so a
// name already there keeps its place in the line. The invited list is separate: a caller whose
// invitee has joined must also call RemoveInvitee.
void CInfoWnd::MoveTo(List target, const wchar_t *name)
{
    for (List list : {kAway, kBusy, kIdle, kOffline})
        if (list != target)
            Remove(m_lists[list], name);
    Add(m_lists[target], name);
    Refresh();
}

void CInfoWnd::AddInvitee(const wchar_t *name)
{
    Add(m_lists[kInvited], name);
    Refresh();
}

// The invited line and its measured size stay as they were until the next Refresh, so a caller
// that does nothing else must refresh.
bool CInfoWnd::RemoveInvitee(const wchar_t *name) { return Remove(m_lists[kInvited], name); }

void CInfoWnd::RemoveFromStateLists(const wchar_t *name)
{
    for (List list : {kAway, kBusy, kIdle, kOffline})
        Remove(m_lists[list], name);
    Refresh();
}

// A renamed name goes to the end of its list. If the new name is already listed, Add refuses it
// and the two entries become one. Lists without the old name are not touched.
void CInfoWnd::RenameName(const wchar_t *oldName, const wchar_t *newName)
{
    for (List list : {kAway, kBusy, kIdle, kInvited, kOffline})
        if (Remove(m_lists[list], oldName))
            Add(m_lists[list], newName);
    Refresh();
}

void CInfoWnd::ApplyPresence(const wchar_t *name, long presence)
{
    switch (presence) {
    case TQPrsAvailable:
        RemoveFromStateLists(name);
        break;
    case TQPrsIdle:
        MoveToIdle(name);
        break;
    case TQPrsAway:
        MoveToAway(name);
        break;
    case TQPrsBusy:
        MoveToBusy(name);
        break;
    case TQPrsOffline:
    case TQPrsInvalid:
        MoveToOffline(name);
        break;
    default:
        break;
    }
}

// Translates the provider's numbers into the pane's own, which differ. A value with no case here
// keeps the last state and skips the refresh.
void CInfoWnd::SetOwnPresence(long presence)
{
    switch (presence) {
    case TQPrsAvailable:
        m_ownState = kOwnAvailable;
        break;
    case TQPrsAway:
        m_ownState = kOwnAway;
        break;
    case TQPrsBusy:
        m_ownState = kOwnBusy;
        break;
    case TQPrsIdle:
        m_ownState = kOwnIdle;
        break;
    case TQPrsOffline:
        m_ownState = kOwnOffline;
        break;
    default:
        return;
    }
    Refresh();
}

// ---- lines ---------------------------------------------------------------------

std::wstring CInfoWnd::BuildLine(UINT formatId, UINT argumentId, List list) const
{
    const std::vector<std::wstring> &names = m_lists[list];
    // An empty list must give an empty string, not a bare label: HasContent, Refresh and OnPaint
    // all take an empty line as absent.
    if (names.empty())
        return std::wstring();
    wchar_t prefix[kPrefixChars];
    // Only the label is bounded by the buffer. The names are appended to the string afterwards, so
    // a long list is not cut.
    FormatResText(prefix, kPrefixChars, Text(LoadResString(formatId)), "s", Text(LoadResString(argumentId)));
    std::wstring line = prefix;
    for (size_t i = 0; i < names.size(); i++) {
        if (i)
            line += L", ";
        line += names[i];
    }
    return line;
}

// Has to run after every change to the lists, the own state or the modes, since GetHeight and
// OnPaint work from the stored lines and sizes. The two mode setters only store their flag, so new
// wording appears with the next call.
void CInfoWnd::Refresh()
{
    const UINT stateFormat = m_broadcast ? IDS_INFO_BROADCAST_STATE : IDS_INFO_STATE;
    m_lines[kLineAway] = BuildLine(stateFormat, IDS_PRESENCE_AWAY, kAway);
    m_lines[kLineBusy] = BuildLine(stateFormat, IDS_PRESENCE_BUSY, kBusy);
    m_lines[kLineIdle] = BuildLine(stateFormat, IDS_PRESENCE_IDLE, kIdle);
    m_lines[kLineInvited] =
        BuildLine(IDS_INFO_INVITED, m_systemBroadcast ? IDS_WORD_USERS : IDS_WORD_PARTICIPANTS, kInvited);
    m_lines[kLineOffline] = BuildLine(IDS_INFO_OFFLINE, IDS_PRESENCE_OFFLINE, kOffline);
    // Cleared first, because a state without a label writes nothing and would otherwise leave the
    // former state's text.
    m_lines[kLineOwn].clear();
    if (UINT label = OwnStateLabel(m_ownState)) {
        wchar_t own[kPrefixChars];
        FormatResText(own, kPrefixChars, Text(LoadResString(IDS_INFO_OWN_STATE)), "s", Text(LoadResString(label)));
        m_lines[kLineOwn] = own;
    }
    // Measured in the pane's font, on the pane or, before it exists, on the
    // screen.
    HWND window = m_hWnd;
    HDC dc = ::GetDC(window);
    HGDIOBJ old = m_font ? SelectObject(dc, m_font) : nullptr;
    for (int i = 0; i < kLineCount; i++) {
        // A line that has become empty must measure zero, or LineHeight would still give it room.
        m_measured[i] = SIZE{0, 0};
        if (!m_lines[i].empty())
            GetTextExtentPoint32W(dc, m_lines[i].c_str(), (int)m_lines[i].size(), &m_measured[i]);
    }
    if (old)
        SelectObject(dc, old);
    ::ReleaseDC(window, dc);
}

bool CInfoWnd::HasContent() const
{
    for (const std::wstring &line : m_lines)
        if (!line.empty())
            return true;
    return false;
}

// The flag is set before the load, so a picture that cannot be loaded is tried once and not at
// every paint. Without a bitmap both sizes are 0 and the text takes the room.
void CInfoWnd::PictureSize(int &width, int &height) const
{
    if (!m_pictureLoaded) {
        m_pictureLoaded = true;
        m_picture.LoadFromResources(IDB_INFO, false);
    }
    width = height = 0;
    if (m_picture.GetBitmap()) {
        width = m_picture.GetFrameWidth();
        height = m_picture.GetHeight();
    }
}

int CInfoWnd::LineHeight(int width, SIZE measured, int pictureWidth, int pictureHeight)
{
    if (measured.cx <= 0)
        return 0;
    // The room beside the picture; a pane narrower than the picture still
    // gets one row per character width rather than a division by nothing.
    const int room = std::max(1, width - pictureWidth - 5);
    // Division rounded up. With width 200, a picture of 16 x 16 and a text of 400 x 13, the room
    // is 179 and (400 + 178) / 179 gives 3 rows, 39 high. A text 100 wide gives one row of 13,
    // which the picture raises to 16.
    const long long rows = ((long long)measured.cx + room - 1) / room;
    const long long height = rows * measured.cy;
    // The 64-bit product cannot overflow for a very long list, and the cap keeps one line's height
    // within 32767.
    return (int)std::min<long long>(std::max<long long>(height, pictureHeight), 0x7FFF);
}

int CInfoWnd::GetHeight(int width) const
{
    int pw, ph;
    PictureSize(pw, ph);
    int total = 0;
    for (int i = 0; i < kLineCount; i++)
        total += LineHeight(width, m_measured[i], pw, ph);
    return total;
}

// Fills the whole background itself, since OnEraseBkgnd reports the erase as done without drawing.
LRESULT CInfoWnd::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    int pw, ph;
    PictureSize(pw, ph);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, WindowsColorsMode ? GetSysColor(COLOR_WINDOWTEXT) : RGB(0, 0, 0));
    HGDIOBJ old = m_font ? SelectObject(dc, m_font) : nullptr;
    int y = 0;
    for (int i = 0; i < kLineCount; i++) {
        if (m_lines[i].empty())
            continue;
        RECT picture = {3, y, pw, y + ph};
        // Neither y nor the picture's height changes after this skip, so no later line fits
        // either.
        if (picture.bottom > client.bottom)
            continue;
        if (m_picture.GetBitmap())
            m_picture.DrawCentered(dc, picture);
        // The same rule GetHeight adds up, with the client width, so the lines advance as the
        // window reserved room for them.
        const int height = std::max(LineHeight(client.right, m_measured[i], pw, ph), ph);
        RECT text = {pw + 8, y, client.right, y + height};
        if (text.bottom > client.bottom)
            continue;
        // DT_NOPREFIX shows an ampersand in a display name as it is instead of underlining the
        // next letter.
        DrawTextW(dc, m_lines[i].c_str(), (int)m_lines[i].size(), &text, DT_WORDBREAK | DT_VCENTER | DT_NOPREFIX);
        y += height;
    }
    if (old)
        SelectObject(dc, old);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}
