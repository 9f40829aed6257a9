// Writing a closed conversation window's record to the history files.
#include "historyconv.h"

#include "broadcast/bcastwnd.h"
#include "convwnd/convwnd.h"
#include "historybcast.h"
#include "historysave.h"
#include "historystore.h"
#include "core/provholder.h"
#include "program/appcontroller.h"
#include "provcalls.h"
#include "preferences/prefsfolders.h"
#include "settings/prefsstore.h"

bool SaveConversationHistory(CConversationWnd &window)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !ProvUserIsPersonalHistoryEnabled(user) || !g_prefsStore.GetStoreHistoryLocally())
        return true;
    CConversation &record = window.Record();
    if (!record.m_entries.GetCount())
        return true;
    if (!g_appController)
        return false;
    if (!g_appController->GetHistory() && g_appController->GetMainWindow())
        g_appController->RefreshHistorySettings();
    if (!g_appController->GetHistory())
        return false;
    return CHistory(TQHistoryConversation).SaveConversation(record, window.Participants(), window.GetOwnUserId());
}

void InstallHistoryHooks()
{
    SetConversationHistorySaver(SaveConversationHistory);
    g_saveReceivedBroadcast = SaveReceivedBroadcast;
    g_prefsPurgeHistoryFile = [](const wchar_t *path, int days) { PurgeHistoryFile(path, days); };
}
