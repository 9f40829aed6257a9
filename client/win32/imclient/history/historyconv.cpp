// Writing a closed conversation window's record to the history files: a
// conversation to its partners' files, a chat room to the room's, a sent
// broadcast to the sent broadcasts' file.
#include "historyconv.h"

#include "broadcast/bcastwnd.h"
#include "convwnd/convwnd.h"
#include "historybcast.h"
#include "historypending.h"
#include "historysave.h"
#include "historystore.h"
#include "core/provholder.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "util/bstrtext.h"
#include "preferences/prefsfolders.h"
#include "settings/prefsstore.h"

bool SaveConversationHistory(CConversationWnd &window)
{
    // Whether the server keeps personal history for the user is what it
    // said when the window was made: while the connection is down there is
    // nobody to ask.
    if (!window.KeepsPersonalHistory() || !g_prefsStore.GetStoreHistoryLocally())
        return true;
    // Signed in: the personal history object is made when it is missing.
    // While the connection is down there is none, and the sessions are kept
    // until the user is signed in again.
    if (g_appControllerLink && HistorySignedInUser().length())
        g_appControllerLink->HistoryAfterRefresh();
    const _bstr_t key = window.HistoryKey();
    CHistory history(window.HistoryType());
    return history.SaveConversation(window.Record(), window.Participants(), key.length() ? Text(key) : L"",
                                    Text(window.GetOwnUserId()), window.m_hWnd);
}

void InstallHistoryHooks()
{
    SetConversationHistorySaver(SaveConversationHistory);
    g_saveReceivedBroadcast = SaveReceivedBroadcast;
    g_prefsPurgeHistoryFile = [](const wchar_t *path, int days) { return PurgeHistoryFile(path, days); };
}
