// CJoinChatRoom: the modal dialog in which the user names a chat room to
// join, typed or chosen from the rooms joined last. It talks to nobody: the
// caller reads the room name and the rewritten recent-rooms list after IDOK.
#ifndef JOINCHAT_H
#define JOINCHAT_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

class CJoinChatRoom : public CDialogImpl<CJoinChatRoom> {
public:
    enum { IDD = IDD_JOIN_CHAT_ROOM };

    BEGIN_MSG_MAP(CJoinChatRoom)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_HANDLER(IDC_RECENT_ROOMS, CBN_EDITCHANGE, OnEditChange)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // Empty until IDOK; then the combo box's text as typed.
    _bstr_t m_roomName;
    // Set by the caller; rewritten on IDOK.
    _bstr_t m_recentRooms;

    void UpdateOkButton();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);
    LRESULT OnEditChange(WORD, WORD, HWND, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
    void FillRecentRooms();
    void StoreRecentRooms();

    DialogFont m_font;
};

#endif
