// CHistory: the personal history of one conversation window, by the
// window's history type: a two-person conversation (1) writes each entry to
// the conversation file of every participant listed for it; a chat room (2)
// writes to the room's file, a sent broadcast (8) to the file of sent
// broadcasts with its recipients. GUI thread only; the history events of
// the files reach the store while the calls run.
#ifndef HISTORYSAVE_H
#define HISTORYSAVE_H

#include <windows.h>
#include <comdef.h>

#include "historypending.h"
#include "tqcontract.h"

#include <memory>
#include <vector>

class CConversation;
class CParticipant;
class CParticipants;

// A participant's distinguished name: its contact's, else its user id.
_bstr_t HistoryParticipantDN(CParticipant *participant);

class CHistory {
public:
    explicit CHistory(TQHistoryType type = TQHistoryConversation) : m_type(type) {}
    // The type of a conversation window: a broadcast window 8, else a chat
    // room 2, else 1.
    static TQHistoryType TypeOfWindow(bool broadcast, bool chatRoom);
    TQHistoryType Type() const { return m_type; }

    // Writes the record's entries (nothing when it has none), one session
    // per file: `own` is the user's distinguished name, for a chat room the
    // room's name. `user` is whose history it is (the signed-in user when
    // null), `owner` the window the record belongs to: sessions the window
    // had kept at an earlier close it refused are forgotten first. Sessions
    // kept from earlier closes are written first; a session that cannot be
    // written is kept (see historypending.h). Then the registry of open
    // documents is closed. False when a session could not be written.
    bool SaveConversation(CConversation &record, CParticipants &participants, const wchar_t *own,
                          const wchar_t *user = nullptr, HWND owner = nullptr);
    // The window's history file, with a reference for the caller, or null:
    // for a conversation of two the partner's file (the first participant
    // whose distinguished name is not `own`), after the maintenance of its
    // names on disk; none for more than two; the room's file for a chat
    // room, the sent broadcasts' file for a broadcast.
    ITQHistoryFile *OpenHistoryFile(CParticipants &participants, const wchar_t *own);

private:
    // Conversations: a session for the file of each participant with the
    // entries listed for that participant, in participant order.
    std::vector<std::unique_ptr<HistorySession>> PartnerSessions(CConversation &record, CParticipants &participants);
    // Chat rooms and sent broadcasts: one session of every entry, with the
    // recipients of a sent broadcast (or its system mark when it has none).
    std::vector<std::unique_ptr<HistorySession>> OneSession(CConversation &record, CParticipants &participants,
                                                            const wchar_t *own);

    TQHistoryType m_type;
};

#endif
