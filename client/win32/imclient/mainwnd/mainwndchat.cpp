// The main window's chat-room list: the command that opens it, the room
// events it hears, and the links through which a room joined from it
// reaches a conversation window.
#include "mainwnd.h"

#include "chatrooms/roomswindow.h"
#include "convwnd/convroom.h"
#include "core/provrecord.h"
#include "eventwindows.h"

namespace {

HWND FindRoomWindow(const wchar_t *name) { return FindChatWindowByName(name); }

const RoomWindowLinks kRoomLinks = {FindRoomWindow, ActivateChatRoomWindow, OpenChatRoomWindow, nullptr};

} // namespace

void CMainWindow::ShowChatRooms()
{
    if (!g_shuttingDown)
        ShowChatRoomsWindow(m_lab, m_user, kRoomLinks);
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
