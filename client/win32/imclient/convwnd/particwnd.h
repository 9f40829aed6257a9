// CParticWnd: the participant pane at the side of a conversation window: a
// header and a list of the participants who take part, each with their
// presence. It reads the window's participant list and keeps the presence
// it was told of; the send path asks it who shows as offline.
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

    BEGIN_MSG_MAP(CParticWnd)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnColorStatic)
    END_MSG_MAP()

private:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnColorStatic(UINT, WPARAM, LPARAM, BOOL &);
    static std::wstring Key(const wchar_t *userId);

    HWND m_header = nullptr;
    HWND m_list = nullptr;
    CParticipants *m_participants = nullptr;
    std::wstring m_own;
    std::map<std::wstring, long> m_presence;
};

#endif
