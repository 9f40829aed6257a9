// The join-chat-room command (1935) and the recent chat rooms it offers:
// read from "RecentChatRooms" when first needed, changed by the rooms the
// dialog opens and the rooms joined from the chat-room list, and written back at sign-out and when the main window goes;
// joining a room by name with the password the room-password dialog took.
#include "mainwnd/maincommands.h"

#include "convdlgs/joinchat.h"
#include "convdlgs/recentrooms.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "dialogs/dialogtools.h"
#include "provcalls.h"
#include "mainwnd/loginhooks.h"
#include "mainwnd/mainwnd.h"
#include "settings/prefsstore.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {

_bstr_t g_recentRooms;
bool g_recentChanged = false;

} // namespace

LRESULT CMainCommands::OnJoinChatRoom(WORD, WORD, HWND, BOOL &)
{
    CMainWindow &main = Main();
    if (g_shuttingDown || !main.IsSignedIn() || !main.CheckContactReachable(nullptr))
        return 0;
    if (!g_recentRooms.length())
        g_recentRooms = g_prefsStore.GetRecentChatRooms();
    CJoinChatRoom dialog;
    dialog.m_recentRooms = g_recentRooms;
    if (dialog.DoModal(main.m_hWnd) != IDOK || !dialog.m_roomName.length())
        return 0;
    if (main.JoinChatRoom(dialog.m_roomName) && wcscmp(Text(dialog.m_recentRooms), Text(g_recentRooms)) != 0) {
        g_recentRooms = dialog.m_recentRooms;
        g_recentChanged = true;
    }
    return 0;
}

bool CMainWindow::RememberChatRoom(const wchar_t *roomName)
{
    if (!roomName || !*roomName)
        return false;
    if (!g_recentRooms.length())
        g_recentRooms = g_prefsStore.GetRecentChatRooms();
    if (!AddRecentChatRoom(_bstr_t(roomName), g_recentRooms))
        return false;
    g_recentChanged = true;
    return true;
}

// Joins with the user of the provider holder; a refused join says why and
// answers 0, so that the dialog stays open for another try.
LRESULT CMainCommands::OnTryChatPassword(UINT, WPARAM wp, LPARAM lp, BOOL &)
{
    // Lent by the password dialog; nothing for another program's values.
    const wchar_t *room = static_cast<const wchar_t *>(BorrowPayload(PostedPasswordRoom, wp));
    const wchar_t *typed = static_cast<const wchar_t *>(BorrowPayload(PostedPassword, lp));
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !room || !*room || !typed)
        return 0;
    _bstr_t password(typed);
    CComPtr<ITQConference> conference;
    const HRESULT hr = ProvUserJoinChat(user, _bstr_t(room), password, &conference);
    WipeText(password);
    if (SUCCEEDED(hr) && conference)
        return reinterpret_cast<LRESULT>(conference.Detach());
    if (hr == E_INVALIDARG)
        ShowResMessageBox(IDS_ERR_PASSWORD_INVALID, MB_ICONEXCLAMATION);
    else
        ShowProviderError(0);
    return 0;
}

namespace LoginHooks {

void SaveRecentChatRooms(bool write)
{
    if (write && g_recentChanged)
        g_prefsStore.SetRecentChatRooms(g_recentRooms);
    g_recentChanged = false;
}

void ForgetRecentChatRooms()
{
    g_recentRooms = _bstr_t();
    g_recentChanged = false;
}

} // namespace LoginHooks
