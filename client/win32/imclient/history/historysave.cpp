// The personal history of a conversation window (see historysave.h).
#include "historysave.h"

#include <vector>

#include "historyfiles.h"
#include "historynames.h"
#include "historypending.h"
#include "historystore.h"
#include "conversation/convmodel.h"
#include "conversation/participants.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "util/clutilfiles.h"
#include "util/bstrtext.h"

namespace {

// A window's record is turned into sessions here and handed to g_historyPending. SaveConversation
// drops what the same window had kept, retries older kept sessions, builds new ones with
// PartnerSessions or OneSession according to m_type, and passes them on one by one. MessageOf
// copies the entries' values, so a kept session does not depend on the record any longer.
// OpenHistoryFile is a separate way in that asks the personal history object for the window's file
// directly.
bool SameDn(const _bstr_t &a, const wchar_t *b) { return !lstrcmpiW(Text(a), b ? b : L""); }

HistoryMessage MessageOf(const CConvElements &entry)
{
    HistoryMessage m;
    m.sender = entry.m_senderName;
    m.text = entry.m_text;
    m.kind = entry.m_type;
    m.time = entry.m_time.date;
    m.fileName = entry.m_fileName;
    m.fileId = entry.m_fileId;
    m.fileSize = entry.m_fileSize;
    m.fileHash = entry.m_fileHash;
    return m;
}

} // namespace

_bstr_t HistoryParticipantDN(CParticipant *participant)
{
    // A contact that answers an empty name falls back to the user id as well.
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
            // `id` is set on every pass but `name` only for a partner. When every participant is
            // the user, the own id remains with an empty name, and the maintenance below is
            // skipped.
            id = HistoryParticipantDN(p);
            if (!SameDn(id, own)) {
                authId = HistoryLowerCase(Text(p->m_contact ? ProvContactGetAuthId(p->m_contact) : _bstr_t())).c_str();
                name = authId;
                SanitizeFileName(name);
                break;
            }
        }
        // This has to run before the file is asked for, because it renames and merges files on
        // disk. It gets `id` in its raw case, which the older hashes need; only the request below
        // uses lower case. The last argument is true when sanitizing left the authorization id as
        // it was and it has no underscore: "jsmith" left unchanged is exact, "j_smith" is not.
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

bool CHistory::SaveConversation(CConversation &record, CParticipants &participants, const wchar_t *own,
                                const wchar_t *user, HWND owner)
{
    // The window's record is about to be saved again in full, so a session kept from its earlier
    // close would put the same entries into the file twice. This comes before the check for an
    // empty record, so the old sessions go in that case too.
    g_historyPending.Withdraw(owner);
    if (!record.m_entries.GetCount())
        return true;
    // Sessions kept from earlier go first, so that each file keeps its
    // sessions in order.
    g_historyPending.WriteKept();
    std::vector<std::unique_ptr<HistorySession>> sessions =
        m_type == TQHistoryConversation ? PartnerSessions(record, participants) : OneSession(record, participants, own);
    bool saved = true;
    for (std::unique_ptr<HistorySession> &session : sessions) {
        // The user has to be set before WriteOrKeep, since both the search for earlier sessions of
        // the file and the write itself compare it.
        session->user = user && *user ? _bstr_t(user) : HistorySignedInUser();
        session->owner = owner;
        // The loop goes on after a failure, so one partner's blocked file does not stop the others
        // from being written.
        if (!g_historyPending.WriteOrKeep(std::move(session)))
            saved = false;
    }
    g_historyFiles.CloseAll();
    return saved;
}

std::vector<std::unique_ptr<HistorySession>> CHistory::PartnerSessions(CConversation &record,
                                                                       CParticipants &participants)
{
    // One slot for each participant position, filled when the first entry for it turns up; this
    // gives participant order whatever the order of the entries.
    std::vector<std::unique_ptr<HistorySession>> byPosition(participants.GetCount());
    for (int i = 0; i < record.m_entries.GetCount(); i++) {
        CConvElements *entry = record.m_entries.GetAt(i);
        // The list holds participant positions and ends at a negative value; null means no
        // recipients. With 0, 2, -1 the entry is copied into the sessions of participants 0 and 2.
        for (const int *at = entry->m_recipients; at && *at >= 0; at++) {
            CParticipant *participant = participants.GetAt(*at);
            if (!participant || !participant->m_contact || *at >= (int)byPosition.size())
                continue;
            std::unique_ptr<HistorySession> &session = byPosition[*at];
            if (!session) {
                session = HistorySessionForContact(participant->m_contact, TQHistoryConversation);
                session->conferenceId = record.m_conferenceId;
            }
            session->messages.push_back(MessageOf(*entry));
        }
    }
    std::vector<std::unique_ptr<HistorySession>> sessions;
    // Participants without an entry have an empty slot, so no file is opened for them.
    for (std::unique_ptr<HistorySession> &session : byPosition)
        if (session)
            sessions.push_back(std::move(session));
    return sessions;
}

std::vector<std::unique_ptr<HistorySession>> CHistory::OneSession(CConversation &record, CParticipants &participants,
                                                                  const wchar_t *own)
{
    std::unique_ptr<HistorySession> session(new HistorySession);
    session->type = m_type;
    session->name = m_type == TQHistoryChat && own ? own : L"";
    session->id = L"";
    session->conferenceId = record.m_conferenceId;
    if (m_type == TQHistoryBroadcastSent) {
        for (int i = 0; i < participants.GetCount(); i++) {
            CParticipant *p = participants.GetAt(i);
            // The user is left out of the recipients, so a broadcast listing nobody else gets the
            // system mark below.
            if (p && p->m_contact && !SameDn(HistoryParticipantDN(p), own))
                session->recipients.push_back(p->m_contact);
        }
        session->systemBroadcast = session->recipients.empty();
    }
    // Every entry goes in, whatever recipients it lists, unlike in PartnerSessions.
    for (int i = 0; i < record.m_entries.GetCount(); i++)
        session->messages.push_back(MessageOf(*record.m_entries.GetAt(i)));
    std::vector<std::unique_ptr<HistorySession>> sessions;
    sessions.push_back(std::move(session));
    return sessions;
}
