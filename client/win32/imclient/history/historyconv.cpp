// Writing a closed conversation window's record to the history files: a
// conversation to its partners' files, a chat room to the room's, a sent
// broadcast to the sent broadcasts' file.
#include "historyconv.h"

#include "broadcast/bcastwnd.h"
#include "convwnd/convwnd.h"
#include "historybcast.h"
#include "historysave.h"
#include "historystore.h"
#include "core/provholder.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "preferences/prefsfolders.h"
#include "settings/prefsstore.h"

bool SaveConversationHistory(CConversationWnd &window)
{
    // Whether the server keeps personal history for the user is what it
    // said when the window was made: while the connection is down there is
    // nobody to ask, and the record is not kept silently then.
    if (!window.KeepsPersonalHistory() || !g_prefsStore.GetStoreHistoryLocally())
        return true;
    CConversation &record = window.Record();
    if (!record.m_entries.GetCount())
        return true;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !g_appControllerLink)
        return false;
    if (!g_appControllerLink->HistoryAfterRefresh())
        return false;
    const _bstr_t key = window.HistoryKey();
    CHistory history(window.HistoryType());
    return history.SaveConversation(record, window.Participants(), key.length() ? (const wchar_t *)key : L"");
}

void InstallHistoryHooks()
{
    SetConversationHistorySaver(SaveConversationHistory);
    g_saveReceivedBroadcast = SaveReceivedBroadcast;
    g_prefsPurgeHistoryFile = [](const wchar_t *path, int days) { PurgeHistoryFile(path, days); };
}
