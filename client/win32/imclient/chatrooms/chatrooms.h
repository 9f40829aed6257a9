// CChatRooms: the modeless chat-room list (template 2021, no owner). A
// worker (CChatRoomsThreadMgr) lists the server's rooms into it as they
// arrive; from it the user joins a room (with its password where one is
// needed), creates a room, deletes a room of their own, or opens a room's
// properties. The main window keeps one object for the whole run and
// reuses it at each opening.
//
// Joining hands the joined conference to the main window's room links
// (RoomWindowLinks), which open the room's conversation window.
#ifndef CHATROOMS_H
#define CHATROOMS_H

#include <windows.h>
#include <comdef.h>

#include "chatsearch.h"
#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "tqcontract.h"

// Message 1092: the room-password dialog asks its target to try a password
// (wParam = room name, lParam = password, both texts).
#define WM_CHAT_TRY_PASSWORD (WM_USER + 68)
// Message 1060: posted to a conversation window after a room was joined
// from the list (wParam = the foreground window before).
#define WM_CONV_JOINED_FROM_LIST (WM_USER + 36)

// What the list asks of the conversation windows, through the main window.
struct RoomWindowLinks {
    // The open conversation window of the room with this name, or null.
    HWND (*findRoomWindow)(const wchar_t *roomName);
    // Asks that window to join (when it has no conference) and come forward.
    bool (*activateRoomWindow)(HWND window, ITQChat *chat);
    // Opens a conversation window for a joined room (the window takes its
    // own reference on the conference) and loads its participants; null
    // when none opened.
    HWND (*openRoomWindow)(ITQConference *conference, long lab);
    // Puts the room at the front of the recent rooms.
    void (*addRecentRoom)(const wchar_t *roomName);
};

class CChatRooms : public CDialogImpl<CChatRooms> {
public:
    enum { IDD = IDD_CHAT_ROOMS };

    CChatRooms();
    ~CChatRooms() override;
    CChatRooms(const CChatRooms &) = delete;
    CChatRooms &operator=(const CChatRooms &) = delete;

    BEGIN_MSG_MAP(CChatRooms)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CHATROOM_FOUND, OnRoomFound)
    MESSAGE_HANDLER(WM_CHATROOM_SEARCHED, OnSearched)
    MESSAGE_HANDLER(WM_CHAT_TRY_PASSWORD, OnTryPassword)
    COMMAND_ID_HANDLER(IDC_CREATE_ROOM, OnCreate)
    COMMAND_ID_HANDLER(IDC_DELETE, OnDelete)
    COMMAND_ID_HANDLER(IDC_JOIN_ROOM, OnJoin)
    COMMAND_ID_HANDLER(IDC_ROOM_PROPERTIES, OnProperties)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    NOTIFY_HANDLER(IDC_ROOM_LIST, LVN_ITEMCHANGED, OnItemChanged)
    NOTIFY_HANDLER(IDC_ROOM_LIST, LVN_DELETEITEM, OnDeleteItem)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnListDoubleClick)
    MESSAGE_HANDLER(WM_GETDLGCODE, OnListGetDlgCode)
    END_MSG_MAP()

    // The main window's lab flag (handed to each conversation window opened
    // from here) and the signed-in user (one reference until the window goes).
    void Attach(long lab, ITQUser *user);
    void SetRoomLinks(const RoomWindowLinks &links) { m_links = links; }
    // Focuses the window when it exists, else creates it; false when it
    // could not be shown (nobody signed in, or no window).
    bool Show();

    // A room's name changed on the server: its row shows the new name.
    bool OnChatChanged(ITQChat *chat, const wchar_t *oldName);
    // A room's owner changed: the open properties sheet takes the new owner
    // when it shows that room, and the buttons follow.
    void Refresh(ITQChat *chat, ITQContact *owner);

    // Joins the selected room (join button, double click, Enter).
    bool JoinSelected();
    // Asks and deletes the selected room.
    void DeleteRoom();
    // The worker of the running search, or null.
    CChatRoomsThreadMgr *Worker() const { return m_worker; }
    HWND List() const { return m_list.m_hWnd; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRoomFound(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSearched(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTryPassword(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCreate(WORD, WORD, HWND, BOOL &);
    LRESULT OnDelete(WORD, WORD, HWND, BOOL &);
    LRESULT OnJoin(WORD, WORD, HWND, BOOL &);
    LRESULT OnProperties(WORD, WORD, HWND, BOOL &);
    LRESULT OnClose(WORD, WORD, HWND, BOOL &);
    LRESULT OnItemChanged(int, LPNMHDR, BOOL &);
    LRESULT OnDeleteItem(int, LPNMHDR, BOOL &);
    LRESULT OnListDoubleClick(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnListGetDlgCode(UINT, WPARAM, LPARAM, BOOL &);

    void SetUpColumns();
    void RemoveCreateButton();
    void StartSearch();
    void ReleaseWorker();
    // Lets the list paint again (it is held back while rooms come).
    void ResumeRedraw();
    void UpdateButtons(ITQChat *chat);
    int Selected() const;
    ITQChat *ChatAt(int row) const;
    void SelectRow(int row);
    // Opens the joined room's window and closes the list.
    void FinishJoin(ITQChat *chat, ITQConference *conference);

    DialogFont m_font;
    long m_lab;
    CChatRoomsThreadMgr *m_worker;
    CContainedWindow m_list;
    HCURSOR m_savedCursor;
    bool m_cursorSaved;
    ITQUser *m_user;
    RoomWindowLinks m_links;
    bool m_redrawOn;
    DWORD m_lastRepaint;
    // The properties sheet of an existing room is open.
    bool m_sheetOpen = false;
};

#endif
