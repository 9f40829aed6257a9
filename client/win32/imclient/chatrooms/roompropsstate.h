// The state the pages of the chat-room properties sheet share: one record
// for the one sheet that can be open (it is modal to the chat-room list).
#ifndef ROOMPROPSSTATE_H
#define ROOMPROPSSTATE_H

#include <windows.h>
#include <comdef.h>

#include "tqcontract.h"
#include "util/bstrtext.h"

struct ChatRoomProps {
    bool newRoom = false;
    ITQChat *chat = nullptr;
    ITQChat *created = nullptr;
    ITQUser *user = nullptr;
    ITQContact *owner = nullptr;
    _bstr_t ownerDn, ownerName;
    TQPresenceState ownerPresence = (TQPresenceState)2;
    _bstr_t name, description, disclaimer, creator, created_at;
    long limit = 50;
    bool archive = false, published = true, passwordRequired = false;
    long defaultRights = 3;
    bool isOwner = false;
    bool generalChanged = false;
    bool filling = false;
    HWND general = nullptr, access = nullptr;
    bool accessChanged = false;
    _bstr_t oldPassword, newPassword; // wiped after use
    int accessRows = 0;
    wchar_t lastLimit[10] = L"50";
};

ChatRoomProps &RoomProps();

template <typename T> void Drop(T *&p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Shows the format string id with the room's name.
void ShowFormatted(UINT id, UINT icon);

// The access page (roomaccess.cpp).
INT_PTR CALLBACK ChatAccessPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
void AccessEnable(HWND page);

#endif
