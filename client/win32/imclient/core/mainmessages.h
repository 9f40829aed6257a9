// The main window's private messages, which the controller and the
// client's other windows post to it. Its handlers are in mainwnd/; the
// numbers live here so that a room below posts them without knowing the
// window.
#ifndef MAINMESSAGES_H
#define MAINMESSAGES_H

#include <windows.h>

#define WM_MAIN_ROW_DOUBLECLICKED (WM_USER + 4) // a contact row was double-clicked
#define WM_MAIN_TRAY (WM_USER + 15)           // tray icon mouse notification (lParam: mouse message)
#define WM_MAIN_PROPERTIES (WM_USER + 25)     // properties of the selected contact
#define WM_MAIN_LOGIN_DONE (WM_USER + 2)     // reconnect worker's result (lParam: TQErrorCode, 0 on success)
#define WM_MAIN_URL_COMMAND (WM_USER + 26)    // run a URL command (lParam: the id of a posted text)
#define WM_MAIN_ADD_CONTACT (WM_USER + 29)    // add-contact dialog
#define WM_MAIN_JOIN_CHAT (WM_USER + 31)      // join a chat room (wParam: the id of a posted name)
#define WM_MAIN_WIZARD (WM_USER + 43)         // participant wizard (lParam: conversation window or 0)
#define WM_MAIN_ACCEPT_INVITE (WM_USER + 47)  // lParam: the id of a posted conference
#define WM_MAIN_DECLINE_INVITE (WM_USER + 48) // lParam: the id of a posted conference
#define WM_MAIN_PREFERENCES (WM_USER + 49)    // wParam: page
#define WM_MAIN_BROADCAST_WIZARD (WM_USER + 56) // lParam: conversation window
#define WM_MAIN_HISTORY_CLOSED (WM_USER + 62) // wParam: history window
#define WM_MAIN_HISTORY_LOADED (WM_USER + 75) // wParam, lParam: loader job and its window
#define WM_MAIN_ACCEPT_CHAT (WM_USER + 78)    // lParam: the id of a posted chat or notification
#define WM_MAIN_DECLINE_CHAT (WM_USER + 79)   // lParam: the id of a posted chat or notification
#define WM_MAIN_CONVERSATION_COUNT (WM_USER + 55) // answers the number of open conversation windows
#define WM_MAIN_RUN_HANDED_OVER (WM_USER + 86) // runs the oldest command a second instance handed over

#endif
