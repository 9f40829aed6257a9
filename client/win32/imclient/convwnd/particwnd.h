// CParticWnd: the participant pane at the side of a conversation window: a
// header and a list of the participants who take part, each with their
// presence (in a chat room also their rights). It reads the window's
// participant list and keeps the presence it was told of; the send path
// asks it who shows as offline.
#ifndef PARTICWND_H
#define PARTICWND_H

#include <windows.h>
#include <comdef.h>

#include <map>
#include <string>
#include <vector>

#include "conversation/participants.h"
#include "tqatlwin.h"

enum { kParticListId = 1337 };

class CParticWnd : public CWindowImpl<CParticWnd> {
public:
    DECLARE_WND_CLASS(L"TQParticipants")

    bool CreatePane(HWND parent, CParticipants *participants, const wchar_t *ownUserId, UINT headerId);
    // The presence of a participant (by user id) as last heard.
    void SetPresence(const wchar_t *userId, long presence);
    long GetPresence(const wchar_t *userId) const;
    // Fills the list again from the participants.
    void Refresh();
    // The display names of the present participants other than the own user
    // who show as offline.
    std::vector<_bstr_t> GetOfflineNames() const;
    // The rows as shown, for the window's tests and the information pane.
    std::vector<std::wstring> Rows() const;

    // Chat rooms: each row shows the participant's rights in the room, and
    // an ignored participant is struck out.
    void SetChatMode(bool chat);
    // The contact's rights in the conference on its row.
    void ShowRights(ITQConference *conference, ITQContact *contact);
    // The rights of every participant but the own user.
    void ShowAllRights(ITQConference *conference, const wchar_t *ownUserId);
    void MarkIgnored(ITQContact *contact);
    // The rights shown for a user id (-1: none), and the ignored mark.
    long ShownRights(const wchar_t *userId) const;
    bool IsMarkedIgnored(const wchar_t *userId) const;

    BEGIN_MSG_MAP(CParticWnd)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnColorStatic)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnColorStatic(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    HFONT StruckFont();
    static std::wstring Key(const wchar_t *userId);

    HWND m_header = nullptr;
    HWND m_list = nullptr;
    CParticipants *m_participants = nullptr;
    std::wstring m_own;
    std::map<std::wstring, long> m_presence;
    bool m_chatMode = false;
    std::map<std::wstring, long> m_rights;
    std::map<std::wstring, bool> m_ignored;
    HFONT m_struck = nullptr;
};

#endif
