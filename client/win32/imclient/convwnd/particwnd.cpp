// The participant pane (see particwnd.h).
#include "particwnd.h"

#include "convtext.h"
#include "core/tqrestext.h"
#include "mainwnd/customedit.h"
#include "tqcontract.h"

namespace {
const int kHeaderHeight = 22;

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
    m_list = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL,
                             0, 0, 0, 0, m_hWnd, (HMENU)(INT_PTR)kParticListId, GetModuleHandleW(nullptr), nullptr);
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
        ::SendMessageW(m_list, LB_ADDSTRING, 0, (LPARAM)row.c_str());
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
