// Writing a closed conversation window's record to the history files.
#include "historyconv.h"

#include <vector>

#include "broadcast/bcastwnd.h"
#include "convwnd/convwnd.h"
#include "historybcast.h"
#include "historyfiles.h"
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

    CParticipants &participants = window.Participants();
    std::vector<CComPtr<ITQHistoryFile>> files(participants.GetCount());
    for (int i = 0; i < record.m_entries.GetCount(); i++) {
        CConvElements *entry = record.m_entries.GetAt(i);
        for (const int *at = entry->m_recipients; at && *at >= 0; at++) {
            CParticipant *participant = participants.GetAt(*at);
            if (!participant || *at >= (int)files.size())
                continue;
            CComPtr<ITQHistoryFile> &file = files[*at];
            if (!file) {
                file.Attach(OpenHistoryFileForContact(participant->m_contact, TQHistoryConversation));
                if (!file)
                    continue;
                if (record.m_conferenceId.length())
                    ProvHistoryFileAddConferenceId(file, record.m_conferenceId);
            }
            ProvHistoryFileAddMessage(file, entry->m_senderName, entry->m_text, entry->m_type, entry->m_time.date,
                                      entry->m_fileName, entry->m_fileId, entry->m_fileSize, entry->m_fileHash);
        }
    }
    bool saved = true;
    for (CComPtr<ITQHistoryFile> &file : files)
        if (file && FAILED(ProvHistoryFileClose(file)))
            saved = false;
    files.clear();
    g_historyFiles.CloseAll();
    return saved;
}

void InstallHistoryHooks()
{
    SetConversationHistorySaver(SaveConversationHistory);
    g_saveReceivedBroadcast = SaveReceivedBroadcast;
    g_prefsPurgeHistoryFile = [](const wchar_t *path, int days) { PurgeHistoryFile(path, days); };
}
