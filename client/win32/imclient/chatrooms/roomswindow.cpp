// The chat-room list of the run (see roomswindow.h).
#include "roomswindow.h"

// Start-up code elsewhere fills these; until then the links are zero-initialised.
RoomWindowLinks g_roomWindowLinks = {};

CChatRooms &ChatRoomsWindow()
{
    static CChatRooms rooms;
    return rooms;
}

bool ShowChatRoomsWindow(long lab, ITQUser *user, const RoomWindowLinks &links)
{
    CChatRooms &rooms = ChatRoomsWindow();
    // A list that is already open keeps its user and links: the new arguments are ignored and the
    // window is only shown again.
    if (rooms.m_hWnd)
        return rooms.Show();
    if (!user)
        return false;
    rooms.Attach(lab, user);
    rooms.SetRoomLinks(links);
    return rooms.Show();
}

void DestroyChatRoomsWindow()
{
    CChatRooms &rooms = ChatRoomsWindow();
    if (rooms.m_hWnd)
        rooms.DestroyWindow();
}
