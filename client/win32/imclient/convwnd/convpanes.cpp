// The conversation window's header (see convpanes.h).
#include "convpanes.h"

#include <algorithm>

#include "controls/presenceimage.h"
#include "convtext.h"
#include "convwnd.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/clutilcolors.h"
#include "util/clutilfonts.h"
#include "util/bstrtext.h"

// Draws the strip that shows a conversation's picture, title, suffix and side panel toggle, and
// answers the mouse on it. Painting runs from OnPaint into Render, which asks the owner window for
// the title through GetHeaderTitle and shortens it with FitText when it is too wide. Render also
// leaves state for the mouse handlers: m_toggleWidth for the hit test, and m_full, which holds
// text only while the title is cut and so decides whether a tip may show. CreateHeader has to come
// first, as it sets the owner, the font and the toggle bitmap.
std::wstring CConvHeader::FitText(const std::wstring &title, int titleWidth, int areaWidth)
{
    // Also keeps the division below from a zero width.
    if (titleWidth <= 0 || areaWidth <= 0)
        return L"...";
    // Scales the length by the share that fits: 40 characters, 400 pixels wide, in 200 pixels give
    // 40 * 200 / 400 - 2 = 18, so 17 characters and the dots remain.
    const long long n = (long long)title.size() * areaWidth / titleWidth - 2;
    std::wstring out = n - 1 > 0 ? title.substr(0, (size_t)std::min<long long>(n - 1, (long long)title.size())) : L"";
    return out + L"...";
}

CConvHeader::~CConvHeader()
{
    if (m_font)
        DeleteObject(m_font);
}

// The owner is stored before the window exists, so messages sent during creation find it. The
// rectangle is empty, so nothing shows until the header is given a size.
bool CConvHeader::CreateHeader(CConversationWnd *owner)
{
    m_owner = owner;
    RECT empty = {0, 0, 0, 0};
    if (!Create(owner->m_hWnd, empty, nullptr, WS_CHILD | WS_VISIBLE))
        return false;
    m_font = CreateInterfaceFont(FontHeightOrDefault(0), FW_BOLD);
    m_toggle.LoadFromResources(IDB_SIDE_PANEL_TOGGLE, false);
    return true;
}

// With now set, UpdateWindow paints before the call returns; otherwise no repaint is requested
// here.
void CConvHeader::Refresh(bool now)
{
    m_back.Forget();
    if (now && m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

// Tests x only, so the full height counts, and reaches 2 pixels left of the picture: with a client
// width of 400 and a toggle of 16, x from 382 on is a hit. The width is the one the last Render
// stored.
bool CConvHeader::OverToggle(int x) const
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    return m_owner && !m_owner->IsSystemBroadcast() && x >= client.right - (m_toggleWidth + 2);
}

void CConvHeader::Render(HDC dc, const RECT &client)
{
    HBRUSH fill = CreateSolidBrush(WindowsColorsMode && m_owner ? m_owner->GetWorkspaceColor() : CurrentFrameColor);
    FillRect(dc, &client, fill);
    DeleteObject(fill);

    std::wstring title, suffix;
    long presence = TQPrsUnknown;
    bool partner = false, mobile = false;
    UINT kindImage = 0;
    if (m_owner)
        partner = m_owner->GetHeaderTitle(title, suffix, presence, mobile, &kindImage);
    m_kindImageId = kindImage;
    RECT picture = {6, 4, 26, 24};
    if (partner) {
        DrawPresenceImage((TQPresenceState)presence, dc, picture);
    } else if (kindImage) {
        // The bitmap is loaded again only when the kind changes, not at each paint.
        if (m_kindImageLoaded != kindImage) {
            m_kindImage.Free();
            m_kindImage.LoadFromResources(kindImage, false);
            m_kindImageLoaded = kindImage;
        }
        m_kindImage.DrawFrameCentered(dc, picture, 0);
    }
    // A partner on a mobile device: the device's picture beside the
    // presence, centred in the next 20 pixels.
    if (partner && mobile && (m_mobile.GetBitmap() || m_mobile.LoadFromResources(IDB_MOBILE, false))) {
        // A picture 10 wide lands at 28 + 5 = 33. Moving picture.right to 48 makes the title start
        // at 58 instead of 36.
        const int width = m_mobile.GetFrameWidth(), height = m_mobile.GetHeight();
        m_mobile.DrawFirstFrame(dc, 28 + (20 - width) / 2, 4 + (20 - height) / 2);
        picture.right = 48;
    }

    // One frame's width: the bitmap holds four frames side by side.
    m_toggleWidth = m_toggle.GetBitmap() ? m_toggle.GetWidth() / 4 : 0;
    const bool sideShown = m_owner && m_owner->IsSidePanelShown();
    RECT area = {picture.right + 10, 0, client.right - m_toggleWidth, client.bottom};
    if (sideShown && m_owner) {
        // The panel's rectangle is in the owner's coordinates and must be mapped to the header's
        // before the title area is cut at its left edge.
        RECT side = m_owner->SidePanelRect();
        ::MapWindowPoints(m_owner->m_hWnd, m_hWnd, reinterpret_cast<POINT *>(&side), 2);
        area.right = std::min(area.right, side.left);
    }
    HGDIOBJ old = m_font ? SelectObject(dc, m_font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, WindowsColorsMode && m_owner ? m_owner->GetTextColor() : RGB(255, 255, 255));
    // DT_CALCRECT overwrites the rectangle it gets, so a copy is measured and area stays whole for
    // drawing.
    RECT measure = area;
    DrawTextW(dc, title.c_str(), (int)title.size(), &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int titleWidth = measure.right - measure.left, areaWidth = area.right - area.left;
    if (titleWidth > areaWidth) {
        m_full = title;
        m_shown = FitText(title, titleWidth, areaWidth);
    } else {
        // An empty m_full stops RelayToTip, and a tip left from a longer title goes too.
        m_full.clear();
        m_shown = title;
        DestroyTip();
    }
    DrawTextW(dc, m_shown.c_str(), (int)m_shown.size(), &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The suffix follows only a title shown whole, starting where its measured width ends.
    if (!suffix.empty() && m_full.empty()) {
        RECT after = area;
        after.left += titleWidth;
        DrawTextW(dc, suffix.c_str(), (int)suffix.size(), &after,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (old)
        SelectObject(dc, old);
    if (m_toggle.GetBitmap() && !(m_owner && m_owner->IsSystemBroadcast()))
        m_toggle.DrawFrame(dc, sideShown ? 0 : 1, client.right - m_toggleWidth, 5);
}

LRESULT CConvHeader::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
    m_back.Paint(
        m_hWnd,
        [&](HDC dc) {
            RECT client;
            GetClientRect(&client);
            Render(dc, client);
        },
        false);
    return 0;
}

// Clearing the handle lets RelayToTip create a new tip later.
void CConvHeader::DestroyTip()
{
    if (m_tip)
        ::DestroyWindow(m_tip);
    m_tip = nullptr;
}

void CConvHeader::RelayToTip(UINT message, WPARAM wp, LPARAM lp)
{
    if (m_full.empty())
        return;
    RECT client;
    GetClientRect(&client);
    if (!m_tip) {
        m_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        if (!m_tip)
            return;
        ::SetWindowPos(m_tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        TTTOOLINFOW tool = {};
        tool.cbSize = sizeof tool;
        tool.hwnd = m_hWnd;
        tool.uId = 1;
        tool.rect = client;
        // The tip asks for its text when it shows, and OnTipText answers, so it follows later
        // changes of m_full.
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        if (!::SendMessageW(m_tip, TTM_ADDTOOLW, 0, (LPARAM)&tool)) {
            // Without its tool the tip is useless; dropping it makes the next mouse message try
            // again.
            DestroyTip();
            return;
        }
    } else {
        // The header may have been resized since the tip was made. The window and uId must match
        // those of the added tool.
        TTTOOLINFOW tool = {};
        tool.cbSize = sizeof tool;
        tool.hwnd = m_hWnd;
        tool.uId = 1;
        tool.rect = client;
        ::SendMessageW(m_tip, TTM_NEWTOOLRECTW, 0, (LPARAM)&tool);
    }
    ::SendMessageW(m_tip, TTM_SETMAXTIPWIDTH, 0, client.right / 3);
    // The tool does not subclass the header, so the tip sees mouse messages only when they are
    // relayed.
    MSG msg = {m_hWnd, message, wp, lp, 0, {(short)LOWORD(lp), (short)HIWORD(lp)}};
    ::SendMessageW(m_tip, TTM_RELAYEVENT, 0, (LPARAM)&msg);
}

LRESULT CConvHeader::OnTipText(int, LPNMHDR header, BOOL &)
{
    NMTTDISPINFOW *info = reinterpret_cast<NMTTDISPINFOW *>(header);
    // Points into m_full itself, so the text holds only until m_full changes.
    info->lpszText = const_cast<wchar_t *>(m_full.c_str());
    return 0;
}

LRESULT CConvHeader::OnRelay(UINT message, WPARAM wp, LPARAM lp, BOOL &handled)
{
    RelayToTip(message, wp, lp);
    handled = FALSE;
    return 0;
}

LRESULT CConvHeader::OnMouseMove(UINT message, WPARAM wp, LPARAM lp, BOOL &handled)
{
    // The cast to short keeps coordinates left of the window negative.
    if (OverToggle((short)LOWORD(lp)))
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
    else
        RelayToTip(message, wp, lp);
    handled = FALSE;
    return 0;
}

LRESULT CConvHeader::OnLButtonUp(UINT message, WPARAM wp, LPARAM lp, BOOL &handled)
{
    RelayToTip(message, wp, lp);
    if (OverToggle((short)LOWORD(lp)) && m_owner)
        m_owner->ShowControlPanel(!m_owner->IsSidePanelShown());
    handled = FALSE;
    return 0;
}

// The font is not released here but in the destructor.
LRESULT CConvHeader::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    m_back.Free();
    DestroyTip();
    handled = FALSE;
    return 0;
}

// ---- the window's side of the header ---------------------------------------------------

// The title and, apart from a partner's presence, the picture (bitmap id,
// 0 for none): a chat room, a broadcast, a system broadcast, a group, else
// the partner with their availability text.
bool CConversationWnd::GetHeaderTitle(std::wstring &title, std::wstring &suffix, long &presence, bool &mobile,
                                      UINT *picture)
{
    suffix.clear();
    presence = TQPrsUnknown;
    mobile = false;
    UINT unused = 0;
    // Callers may pass no picture; the id then goes to a local.
    UINT &image = picture ? *picture : unused;
    image = 0;
    if (RoomHeaderTitle(title)) {
        image = IDB_HEADER_CHAT_ROOM;
        return false;
    }
    if (IsBroadcastKind()) {
        title = Text(LoadResString(m_systemBroadcast ? IDS_SYSTEM_BROADCAST_LABEL : IDS_BROADCAST));
        image = m_systemBroadcast ? IDB_HEADER_SYSTEM_BROADCAST : IDB_ACTION_BROADCAST;
        return false;
    }
    const int active = m_participants.GetActiveCount();
    // Three active participants make a group; two go on to the partner search unless the
    // conference counts just one.
    if (active > 2 || (m_conference && ProvConferenceGetParticipantCount(m_conference) == 1)) {
        title = Text(LoadResString(IDS_GROUP_CONVERSATION));
        image = IDB_HEADER_GROUP;
        return false;
    }
    for (int i = 0; i < m_participants.GetCount(); i++) {
        CParticipant *p = m_participants.GetAt(i);
        // The first participant who is neither gone nor the user is the partner.
        if (!p || p->m_gone || IsOwn(Text(p->m_userId)))
            continue;
        title = Text(p->m_displayName.length() ? p->m_displayName : p->m_userId);
        if (p->m_contact) {
            presence = ProvContactGetAvailability(p->m_contact);
            mobile = ProvContactIsMobile(p->m_contact) != 0;
            _bstr_t text = BoundedPeerText(Text(ProvContactGetAvailabilityText(p->m_contact)));
            if (text.length())
                suffix = std::wstring(L" (") + Text(text) +
                         (mobile ? std::wstring(L"/") + Text(LoadResString(IDS_MOBILE)) : std::wstring()) + L")";
        }
        // True makes Render draw the presence, which stays TQPrsUnknown for a partner without a
        // contact.
        return true;
    }
    title.clear();
    return false;
}
