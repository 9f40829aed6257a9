// The main window's chat-room list: the command that opens it (with the
// links the program's start-up fills in, g_roomWindowLinks) and the room
// events it hears.
#include "mainwnd.h"

#include "chatrooms/roomswindow.h"
#include "core/provrecord.h"
#include "core/eventwindows.h"

void CMainWindow::ShowChatRooms()
{
    if (!g_shuttingDown)
        ShowChatRoomsWindow(m_lab, m_user, g_roomWindowLinks);
}

LRESULT CMainWindow::OnChatRoomsCommand(WORD, WORD, HWND, BOOL &)
{
    ShowChatRooms();
    return 0;
}

void TellChatRoomsWindow(UINT eventMessage, const ProviderEventRecord &record)
{
    CChatRooms &rooms = ChatRoomsWindow();
    if (!rooms.m_hWnd)
        return;
    if (eventMessage == WM_PROV_CHATNAME)
        rooms.OnChatChanged(record.chat, record.oldName.length() ? (const wchar_t *)record.oldName : L"");
    else if (eventMessage == WM_PROV_CHATOWNER)
        rooms.Refresh(record.chat, record.contact);
}
