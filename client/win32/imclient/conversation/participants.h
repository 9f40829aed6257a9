// The participants of one conversation: who takes part, who is invited and
// who has left, each with a sender number that picks the sender's colour in
// the transcript (0 for the signed-in user, then 1, 2, 3 ... in the order in
// which others were first added; numbers are never reused within a list).
//
// A participant is active while it has not left (gone clear; invited ones
// count) and present while it is neither gone nor invited. User ids are
// the users' distinguished names as the provider gives them and compare
// without regard to case unless a comment says otherwise. The conversation
// window owns the list and deletes the participants (DeleteAll); other
// windows read it. GUI thread only.
#ifndef PARTICIPANTS_H
#define PARTICIPANTS_H

#include <windows.h>
#include <comdef.h>

#include "tqatlptr.h"
#include "tqcontract.h"
#include <vector>

class CParticipant {
public:
    CParticipant() {}
    virtual ~CParticipant() {}

    _bstr_t m_displayName;
    _bstr_t m_userId;
    bool m_invited = false;
    bool m_gone = false;
    CComPtr<ITQContact> m_contact;
    int m_senderNumber = 0;
};

class CParticipants {
public:
    CParticipants() {}
    // Empties the list only.
    virtual ~CParticipants() {}
    CParticipants(const CParticipants &) = delete;
    CParticipants &operator=(const CParticipants &) = delete;

    void DeleteAll();
    // Null for a missing index.
    int GetCount() const { return (int)m_list.size(); }
    CParticipant *GetAt(int index) { return index < 0 || index >= GetCount() ? nullptr : m_list[(size_t)index]; }
    // Appends a participant made elsewhere (the list owns it from then on
    // when the caller deletes with DeleteAll); its sender number is left as
    // it is. False when no memory is left for the node.
    bool Append(CParticipant *participant);

    // A chat-room member: user id from the contact's DN, display name from
    // the contact (its display user id when that is empty), not invited,
    // with a sender number. Takes over the caller's reference to the
    // contact. No test for duplicates: callers look the contact up first.
    CParticipant *AddFromChat(ITQContact *contact, const wchar_t *ownUserId);
    // 0 when the participant's user id equals the own one exactly (case
    // counts), else the next number.
    void AssignSenderNumber(CParticipant *participant, const wchar_t *ownUserId);

    int GetActiveCount();
    // A new array (delete[]) with, in list order, the index of every present
    // participant whose user id differs from `userId` (case counts), then
    // -1; room for every participant plus one.
    int *GetRecipients(const wchar_t *userId);
    // Empty for a missing index.
    _bstr_t GetNameAt(int index);
    // The first participant, in any state, whose user id is the contact's
    // DN; -1 when none.
    int IndexOfContact(ITQContact *contact);
    // A participant that has not left has this user id.
    bool FindByUserId(const wchar_t *userId);
    // The contact's participant exists and is present.
    bool Contains(ITQContact *contact);
    // Marks the first participant with that user id, in any state, as gone;
    // false when there is none.
    bool MarkGoneByUserId(const wchar_t *userId);
    // Clears the invited flag and sets gone as given; nothing for a missing
    // index.
    void MarkGone(int index, bool gone);
    // Clears the gone flag of the contact's participant unless it is
    // invited.
    void ReactivateContact(ITQContact *contact);
    // The first participant with that user id takes the new display name.
    void UpdateContact(const wchar_t *userId, const wchar_t *displayName);
    // The participants whose history may be opened: with fewer than three
    // active, a new list (deleting it deletes none of them) of the
    // participants that have not left, the own user left out; otherwise the
    // participant picker decides, and its list comes back, or null when the
    // user cancels or the picker cannot be shown.
    CParticipants *SelectForConversation(const wchar_t *ownUserId);

    int m_lastSenderNumber = 0;

private:
    // Indexed: a conversation may hold thousands of people, and every
    // lookup and count walks the list.
    std::vector<CParticipant *> m_list;
};

// The participant picker dialog (template 2036), run modally without an
// owner over the list and the own user id: the list of the chosen users'
// records on OK, null otherwise. The dialog's Part installs it; while none
// is installed the picker cannot be shown.
typedef CParticipants *(*ParticipantPicker)(CParticipants &list, const wchar_t *ownUserId);
void SetParticipantPicker(ParticipantPicker picker);

#endif
