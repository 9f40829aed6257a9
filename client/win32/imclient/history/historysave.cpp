// The personal history of a conversation window (see historysave.h).
#include "historysave.h"

#include <vector>

#include "historyfiles.h"
#include "historynames.h"
#include "historystore.h"
#include "conversation/convmodel.h"
#include "conversation/participants.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "util/clutilfiles.h"
#include "util/bstrtext.h"

namespace {

bool SameDn(const _bstr_t &a, const wchar_t *b) { return !lstrcmpiW(Text(a), b ? b : L""); }

void AddEntry(ITQHistoryFile *file, CConvElements *entry)
{
    ProvHistoryFileAddMessage(file, entry->m_senderName, entry->m_text, entry->m_type, entry->m_time.date,
                              entry->m_fileName, entry->m_fileId, entry->m_fileSize, entry->m_fileHash);
}

} // namespace

_bstr_t HistoryParticipantDN(CParticipant *participant)
{
    _bstr_t dn = participant->m_contact ? ProvContactGetDN(participant->m_contact) : _bstr_t();
    return dn.length() ? dn : participant->m_userId;
}

TQHistoryType CHistory::TypeOfWindow(bool broadcast, bool chatRoom)
{
    return broadcast ? TQHistoryBroadcastSent : chatRoom ? TQHistoryChat : TQHistoryConversation;
}

ITQHistoryFile *CHistory::OpenHistoryFile(CParticipants &participants, const wchar_t *own)
{
    ITQHistory *history = g_appControllerLink ? g_appControllerLink->GetHistory() : nullptr;
    if (!history)
        return nullptr;
    _bstr_t name(L""), id(L""), authId(L"");
    if (m_type == TQHistoryConversation) {
        if (participants.GetCount() > 2)
            return nullptr;
        for (int i = 0; i < participants.GetCount(); i++) {
            CParticipant *p = participants.GetAt(i);
            if (!p)
                continue;
            id = HistoryParticipantDN(p);
            if (!SameDn(id, own)) {
                authId = HistoryLowerCase(Text(p->m_contact ? ProvContactGetAuthId(p->m_contact) : _bstr_t())).c_str();
                name = authId;
                SanitizeFileName(name);
                break;
            }
        }
        if (name.length())
            MaintainHistoryFileNames(Text(ProvHistoryGetPath(history)), Text(name), Text(id),
                                     !wcscmp(Text(name), Text(authId)) && !wcschr(Text(name), L'_'));
    } else if (m_type == TQHistoryChat) {
        name = own ? own : L"";
    }
    ITQHistoryFile *file = nullptr;
    if (FAILED(ProvHistoryGetHistoryFile(history, name, _bstr_t(HistoryLowerCase(Text(id)).c_str()), m_type, &file)))
        return nullptr;
    return file;
}

bool CHistory::SaveConversation(CConversation &record, CParticipants &participants, const wchar_t *own)
{
    if (!record.m_entries.GetCount())
        return true;
    bool saved = m_type == TQHistoryConversation ? SaveToPartners(record, participants)
                                                 : (SaveToOneFile(record, participants, own), true);
    g_historyFiles.CloseAll();
    return saved;
}

bool CHistory::SaveToPartners(CConversation &record, CParticipants &participants)
{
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
            AddEntry(file, entry);
        }
    }
    bool saved = true;
    for (CComPtr<ITQHistoryFile> &file : files)
        if (file && FAILED(ProvHistoryFileClose(file)))
            saved = false;
    return saved;
}

void CHistory::SaveToOneFile(CConversation &record, CParticipants &participants, const wchar_t *own)
{
    CComPtr<ITQHistoryFile> file;
    file.Attach(OpenHistoryFile(participants, own));
    if (!file)
        return;
    if (record.m_conferenceId.length())
        ProvHistoryFileAddConferenceId(file, record.m_conferenceId);
    if (m_type == TQHistoryBroadcastSent) {
        bool any = false;
        for (int i = 0; i < participants.GetCount(); i++) {
            CParticipant *p = participants.GetAt(i);
            if (p && p->m_contact && !SameDn(HistoryParticipantDN(p), own)) {
                ProvHistoryFileAddRecipient(file, p->m_contact);
                any = true;
            }
        }
        if (!any)
            ProvHistoryFileSetSystemBroadcast(file);
    }
    for (int i = 0; i < record.m_entries.GetCount(); i++)
        AddEntry(file, record.m_entries.GetAt(i));
    ProvHistoryFileClose(file);
}
