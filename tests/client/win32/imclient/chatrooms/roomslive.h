// The chat-room list on the real stack, in the test's own process: the
// main window of mainwnd/mainlive.h with a user signed in, the test server
// with the rooms of this folder's fixtures, and the links to conversation
// windows replaced by a recorder of the conferences joined.
#ifndef ROOMSLIVE_H
#define ROOMSLIVE_H

#include "mainwnd/mainlive.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "chatrooms/roomswindow.h"
#include "provcalls.h"

// The conferences the list handed over for a conversation window.
struct JoinedRooms {
    std::vector<CComPtr<ITQConference>> conferences;
    static JoinedRooms &Get()
    {
        static JoinedRooms joined;
        return joined;
    }
    static HWND Open(ITQConference *conference, long)
    {
        Get().conferences.emplace_back(conference);
        return nullptr;
    }
    void LeaveAll()
    {
        for (auto &c : conferences)
            ProvConferenceLeave(c, 0);
        conferences.clear();
    }
};

// Serves this thread's messages as a message loop does (GetMessage, which
// takes the worker's sent rooms at once) until the list's search ended, at
// most a minute.
inline bool ServeUntilRoomsSearched()
{
    const UINT_PTR guard = SetTimer(nullptr, 0, 60000, nullptr);
    MSG msg;
    bool late = false;
    while (ChatRoomsWindow().Worker() && !late && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        late = msg.message == WM_TIMER && msg.wParam == guard;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, guard);
    return !ChatRoomsWindow().Worker();
}

class RoomsLive : public MainLive {
protected:
    void TearDown() override
    {
        DestroyChatRoomsWindow();
        JoinedRooms::Get().LeaveAll();
        MainLive::TearDown();
    }
    CChatRooms &Rooms() { return ChatRoomsWindow(); }
    // Opens the list and waits for its search to end.
    bool OpenAndWait()
    {
        const RoomWindowLinks links = {nullptr, nullptr, JoinedRooms::Open, nullptr};
        if (!ShowChatRoomsWindow(0, main.GetUser(), links))
            return false;
        return ServeUntilSearched();
    }
    bool ServeUntilSearched() { return ServeUntilRoomsSearched(); }
    HWND List() { return Rooms().List(); }
    int Rows() { return ListView_GetItemCount(List()); }
    std::wstring Cell(int row, int column)
    {
        wchar_t text[300] = L"";
        ListView_GetItemText(List(), row, column, text, 300);
        return text;
    }
    int RowOf(const wchar_t *name)
    {
        for (int i = 0; i < Rows(); i++)
            if (Cell(i, 0) == name)
                return i;
        return -1;
    }
    void Select(int row)
    {
        ListView_SetItemState(List(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(Rooms().m_hWnd, id)) != FALSE; }
};

#endif
