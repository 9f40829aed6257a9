// The participant pane (see particwnd.h).
#include "particwnd.h"

#include "contacts/contactstree.h"
#include "controls/bitmapimage.h"
#include "convtext.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "mainwnd/customedit.h"
#include "provcalls.h"
#include "tqcontract.h"

namespace {
const int kHeaderHeight = 22;
const int kRightsCell = 18;

bool ShowsOffline(long presence) { return presence == TQPrsOffline; }
} // namespace

std::wstring CParticWnd::Key(const wchar_t *userId)
{
    std::wstring key = userId ? userId : L"";
    CharLowerBuffW(&key[0], (DWORD)key.size());
    return key;
}

bool CParticWnd::CreatePane(HWND parent, CParticipants *participants, const wchar_t *ownUserId, UINT headerId)
{
    m_participants = participants;
    m_own = ownUserId ? ownUserId : L"";
    RECT empty = {0, 0, 0, 0};
    if (!Create(parent, empty, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
        return false;
    _bstr_t title = LoadResString(headerId);
    m_header = CreateWindowExW(0, L"STATIC", title.length() ? (const wchar_t *)title : L"",
                               WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0, 0, 0, m_hWnd,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    // A room's rows are drawn here, with the rights picture in front.
    const DWORD drawn = m_chatMode ? LBS_OWNERDRAWFIXED | LBS_HASSTRINGS : 0;
    m_list = CreateWindowExW(0, L"LISTBOX", L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL | drawn, 0, 0, 0, 0,
                             m_hWnd, (HMENU)(INT_PTR)kParticListId, GetModuleHandleW(nullptr), nullptr);
    if (!m_header || !m_list)
        return false;
    HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    ::SendMessageW(m_header, WM_SETFONT, (WPARAM)font, 0);
    ::SendMessageW(m_list, WM_SETFONT, (WPARAM)font, 0);
    Refresh();
    return true;
}

LRESULT CParticWnd::OnSize(UINT, WPARAM, LPARAM lp, BOOL &)
{
    const int w = LOWORD(lp), h = HIWORD(lp);
    ::MoveWindow(m_header, 4, 0, w - 4, kHeaderHeight, TRUE);
    ::MoveWindow(m_list, 0, kHeaderHeight, w, h > kHeaderHeight ? h - kHeaderHeight : 0, TRUE);
    return 0;
}

LRESULT CParticWnd::OnColorStatic(UINT, WPARAM wp, LPARAM, BOOL &)
{
    SetBkMode((HDC)wp, TRANSPARENT);
    SetTextColor((HDC)wp, GetSysColor(COLOR_BTNTEXT));
    return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
}

void CParticWnd::SetPresence(const wchar_t *userId, long presence)
{
    m_presence[Key(userId)] = presence;
    Refresh();
}

long CParticWnd::GetPresence(const wchar_t *userId) const
{
    auto found = m_presence.find(Key(userId));
    return found == m_presence.end() ? (long)TQPrsUnknown : found->second;
}

void CParticWnd::Refresh()
{
    if (!m_list)
        return;
    ::SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(m_list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; m_participants && i < m_participants->GetCount(); i++) {
        CParticipant *p = m_participants->GetAt(i);
        if (!p || p->m_gone)
            continue;
        std::wstring row = (const wchar_t *)BoundedPeerText(p->m_displayName.length() ? (const wchar_t *)p->m_displayName
                                                                                        : (const wchar_t *)p->m_userId);
        if (!p->m_invited) {
            _bstr_t state = CCustomEditDlg::PresenceName((TQPresenceState)GetPresence(p->m_userId));
            if (state.length())
                row += std::wstring(L" (") + (const wchar_t *)state + L")";
        }
        const LRESULT at = ::SendMessageW(m_list, LB_ADDSTRING, 0, (LPARAM)row.c_str());
        if (at >= 0)
            ::SendMessageW(m_list, LB_SETITEMDATA, (WPARAM)at, (LPARAM)i);
    }
    ::SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_list, nullptr, TRUE);
}

std::vector<_bstr_t> CParticWnd::GetOfflineNames() const
{
    std::vector<_bstr_t> names;
    for (int i = 0; m_participants && i < m_participants->GetCount(); i++) {
        CParticipant *p = m_participants->GetAt(i);
        if (!p || p->m_gone || p->m_invited || Key(p->m_userId) == Key(m_own.c_str()))
            continue;
        if (ShowsOffline(GetPresence(p->m_userId)))
            names.push_back(BoundedPeerText(p->m_displayName));
    }
    return names;
}

std::vector<std::wstring> CParticWnd::Rows() const
{
    std::vector<std::wstring> rows;
    const int n = m_list ? (int)::SendMessageW(m_list, LB_GETCOUNT, 0, 0) : 0;
    for (int i = 0; i < n; i++) {
        std::wstring row((size_t)::SendMessageW(m_list, LB_GETTEXTLEN, i, 0) + 1, L'\0');
        ::SendMessageW(m_list, LB_GETTEXT, i, (LPARAM)&row[0]);
        row.resize(wcslen(row.c_str()));
        rows.push_back(row);
    }
    return rows;
}

// ---- chat rooms ----------------------------------------------------------------

void CParticWnd::SetChatMode(bool chat) { m_chatMode = chat; }

void CParticWnd::ShowRights(ITQConference *conference, ITQContact *contact)
{
    if (!conference || !contact)
        return;
    m_rights[Key(_bstr_t(ProvContactGetDN(contact)))] = ProvConferenceGetContactRights(conference, contact);
    if (m_list)
        ::InvalidateRect(m_list, nullptr, TRUE);
}

void CParticWnd::ShowAllRights(ITQConference *conference, const wchar_t *ownUserId)
{
    for (int i = 0; conference && m_participants && i < m_participants->GetCount(); i++) {
        CParticipant *p = m_participants->GetAt(i);
        if (p && p->m_contact && Key(p->m_userId) != Key(ownUserId))
            ShowRights(conference, p->m_contact);
    }
}

void CParticWnd::MarkIgnored(ITQContact *contact)
{
    if (!contact)
        return;
    m_ignored[Key(_bstr_t(ProvContactGetDN(contact)))] = true;
    if (m_list)
        ::InvalidateRect(m_list, nullptr, TRUE);
}

long CParticWnd::ShownRights(const wchar_t *userId) const
{
    auto found = m_rights.find(Key(userId));
    return found == m_rights.end() ? -1 : found->second;
}

bool CParticWnd::IsMarkedIgnored(const wchar_t *userId) const { return m_ignored.count(Key(userId)) != 0; }

HFONT CParticWnd::StruckFont()
{
    if (!m_struck) {
        LOGFONTW lf = {};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        lf.lfStrikeOut = TRUE;
        m_struck = CreateFontIndirectW(&lf);
    }
    return m_struck;
}

LRESULT CParticWnd::OnMeasureItem(UINT, WPARAM, LPARAM lp, BOOL &)
{
    MEASUREITEMSTRUCT *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
    if (measure && measure->CtlID == kParticListId)
        measure->itemHeight = kRightsCell;
    return TRUE;
}

LRESULT CParticWnd::OnDrawItem(UINT, WPARAM, LPARAM lp, BOOL &)
{
    const DRAWITEMSTRUCT *draw = reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
    if (!draw || draw->CtlID != kParticListId)
        return FALSE;
    FillRect(draw->hDC, &draw->rcItem, GetSysColorBrush(COLOR_WINDOW));
    if (draw->itemID == (UINT)-1)
        return TRUE;
    std::wstring text((size_t)::SendMessageW(m_list, LB_GETTEXTLEN, draw->itemID, 0) + 1, L'\0');
    ::SendMessageW(m_list, LB_GETTEXT, draw->itemID, (LPARAM)&text[0]);
    text.resize(wcslen(text.c_str()));
    CParticipant *p = m_participants ? m_participants->GetAt((int)draw->itemData) : nullptr;
    RECT cell = {draw->rcItem.left, draw->rcItem.top, draw->rcItem.left + kRightsCell, draw->rcItem.bottom};
    if (p) {
        const long rights = ShownRights(p->m_userId);
        if (rights >= 0) {
            static BitmapImage strip;
            if (!strip.GetBitmap())
                strip.LoadFromResources(IDB_RIGHTS_STRIP, true);
            strip.DrawFrameCentered(draw->hDC, cell, CContactsTree::RightsFrame(rights));
        }
    }
    RECT area = draw->rcItem;
    area.left = cell.right + 2;
    const bool struck = p && IsMarkedIgnored(p->m_userId);
    HGDIOBJ old = SelectObject(draw->hDC, struck ? StruckFont() : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(draw->hDC, TRANSPARENT);
    SetTextColor(draw->hDC, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(draw->hDC, text.c_str(), (int)text.size(), &area,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(draw->hDC, old);
    return TRUE;
}

LRESULT CParticWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    if (m_struck)
        DeleteObject(m_struck);
    m_struck = nullptr;
    handled = FALSE;
    return 0;
}
