/*
 * Asks for a chat room's name and keeps the text of recent rooms up to date. The stored text is
 * split into the combo box when the dialog opens; OK reads the name back, rebuilds the text from
 * the name and the box's entries, and closes. Cancel leaves both strings as they were.
 */
#include "joinchat.h"

#include <windowsx.h>

#include <string>
#include <vector>

#include "dlgcommon.h"
#include "recentrooms.h"
#include "util/clutilwindows.h"

LRESULT CJoinChatRoom::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    SetAppBigIcon(m_hWnd);
    FillRecentRooms();
    // This must follow the filling, because selecting the first recent room gives the box its
    // text. Without recent rooms OK starts disabled.
    UpdateOkButton();
    ShowWindow(SW_SHOWNORMAL);
    ::SetForegroundWindow(m_hWnd);
    ::SetActiveWindow(m_hWnd);
    CenterWindowEx(m_hWnd, GetParent());
    return 1;
}

void CJoinChatRoom::FillRecentRooms()
{
    HWND box = GetDlgItem(IDC_RECENT_ROOMS);
    if (m_recentRooms.length()) {
        std::vector<std::wstring> names = SplitRecentRooms(m_recentRooms);
        // Inserting at an explicit index keeps the stored order even if the box is a sorted one.
        for (size_t i = 0; i < names.size(); i++)
            ::SendMessageW(box, CB_INSERTSTRING, (WPARAM)i, (LPARAM)names[i].c_str());
        ComboBox_SetCurSel(box, 0);
    }
    ::SendMessageW(box, CB_LIMITTEXT, RECENT_ROOM_NAME_MAX, 0);
}

void CJoinChatRoom::UpdateOkButton()
{
    ::EnableWindow(GetDlgItem(IDOK), ::GetWindowTextLengthW(GetDlgItem(IDC_RECENT_ROOMS)) > 0);
}

void CJoinChatRoom::StoreRecentRooms()
{
    HWND box = GetDlgItem(IDC_RECENT_ROOMS);
    std::vector<std::wstring> entries;
    int count = ComboBox_GetCount(box);
    for (int i = 0; i < count; i++) {
        int length = ComboBox_GetLBTextLen(box, i);
        // An entry whose length cannot be read is skipped and so drops out of the stored rooms.
        if (length < 0)
            continue;
        std::wstring entry((size_t)length + 1, L'\0');
        ::SendMessageW(box, CB_GETLBTEXT, (WPARAM)i, (LPARAM)&entry[0]);
        entry.resize(wcslen(entry.c_str()));
        entries.push_back(entry);
    }
    // The name may also be among the entries, for instance when it was picked from the list; both
    // are handed to JoinRecentRooms as they are.
    std::wstring name = m_roomName.length() ? (const wchar_t *)m_roomName : L"";
    m_recentRooms = _bstr_t(JoinRecentRooms(name, entries).c_str());
}

LRESULT CJoinChatRoom::OnOK(WORD, WORD, HWND, BOOL &)
{
    m_roomName = DialogItemText(GetDlgItem(IDC_RECENT_ROOMS));
    // The button is disabled for an empty name; Enter still reaches here.
    if (!m_roomName.length())
        return 0;
    // StoreRecentRooms reads m_roomName, so the name has to be set before this call.
    StoreRecentRooms();
    EndDialog(IDOK);
    return 0;
}

LRESULT CJoinChatRoom::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CJoinChatRoom::OnEditChange(WORD, WORD, HWND, BOOL &)
{
    UpdateOkButton();
    return 0;
}
