// CTQConference: one conversation of the signed-in user (two-party or
// multi-party, a chat-room session, a broadcast), around one engine
// conference handle; while a client walks the invitee list it also holds
// the two engine contact arrays of that list.
#ifndef TQCONFERENCE_H
#define TQCONFERENCE_H

#include <string>

#include "tqcontract.h"
#include "tqwrapper.h"

class CTQConference : public CTQWrapper<&TQReleaseConference>, public ITQConference {
public:
    CTQConference() : m_inviteeCount(0), m_invitees(0), m_participantCount(0), m_participants(0) {}

    BEGIN_COM_MAP(CTQConference)
    COM_INTERFACE_ENTRY(ITQConference)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    // The invitee list goes back with the conference, should the client
    // not have released it.
    void FinalRelease();

    STDMETHOD(GetName)(BSTR *name) override;
    STDMETHOD(SetName)(BSTR name) override;
    STDMETHOD(IsLogged)(long *logged) override;
    STDMETHOD(IsPublic)(long *isPublic) override;
    STDMETHOD(MakePublic)() override;
    STDMETHOD(MakePrivate)() override;
    STDMETHOD(GetParticipantCount)(long *count) override;
    STDMETHOD(GetParticipant)(long index, ITQContact **contact) override;
    STDMETHOD(AddParticipant)(BSTR userId) override;
    STDMETHOD(RemoveRecipient)(BSTR userId) override;
    STDMETHOD(CreateMessage)(ITQSendInstantMessage **message) override;
    STDMETHOD(SendInvitation)(ITQContact *contact, BSTR text) override;
    STDMETHOD(Close)() override;
    STDMETHOD(Join)() override;
    STDMETHOD(Leave)(long disconnected) override;
    STDMETHOD(ConferenceIsEqual)(ITQConference *other, long *equal) override;
    STDMETHOD(SendTyping)(long typing) override;
    STDMETHOD(AddContact)(ITQContact *contact) override;
    STDMETHOD(CreateFileObject)(ITQFileTransfer **file) override;
    STDMETHOD(Reject)() override;
    STDMETHOD(IsSecure)(long *secure) override;
    STDMETHOD(GetInviteeCount)(long *count) override;
    STDMETHOD(GetMaxParticipants)(long *maximum) override;
    STDMETHOD(IsConference)(long *isConference) override;
    STDMETHOD(SetConference)(ITQConference *other) override;
    STDMETHOD(GetInviteeList)(long *count) override;
    STDMETHOD(GetInvitee)(long index, ITQContact **contact, long *invitee) override;
    STDMETHOD(ReleaseInviteeList)() override;
    STDMETHOD(IsChat)(long *chat) override;
    STDMETHOD(IsBroadcast)(long *broadcast) override;
    STDMETHOD(RemoveContact)(ITQContact *contact) override;
    STDMETHOD(GetGuid)(BSTR *guid) override;
    STDMETHOD(Ignore)(ITQContact *contact, long ignore) override;
    STDMETHOD(IsIgnored)(ITQContact *contact, long *ignored) override;
    STDMETHOD(GetChat)(ITQChat **chat) override;
    STDMETHOD(GetRights)(long *rights) override;
    STDMETHOD(GetContactRights)(ITQContact *contact, long *rights) override;
    STDMETHOD(GetTopic)(BSTR *topic) override;
    STDMETHOD(SetTopic)(BSTR topic) override;
    STDMETHOD(RemoveParticipant)(ITQContact *contact, BSTR text) override;
    STDMETHOD(IsSystemBroadcast)(long *systemBroadcast) override;
    STDMETHOD(AddContactArray)(ITQContact **contacts, long count) override;
    STDMETHOD(IsInstantiated)(long *instantiated) override;
    STDMETHOD(LeaveTwoWay)(BSTR text) override;
    STDMETHOD(IsUserInvitedToConference)(long *invited) override;

    // The DN of a user id, through the user lookup table for the user who
    // owns this conference: 0, or the engine result (0xD10D: no such user).
    int ResolveUserID(const wchar_t *userId, std::wstring *dn);

private:
    // A user id resolved and handed to `send` with its DN; a resolution
    // failure is recorded and answers E_FAIL, the send's result is recorded.
    template <class Send> HRESULT WithRecipient(BSTR userId, Send send);
    // A flag or number the engine writes, its failures recorded.
    template <class T> HRESULT Number(int(TQAPI *read)(RKMM_HANDLE, T *), long *out);
    // The same, about one contact of the conference.
    template <class T>
    HRESULT ContactNumber(int(TQAPI *read)(RKMM_HANDLE, RKMM_HANDLE, T *), ITQContact *contact, long *out);

    uint32_t m_inviteeCount;
    RKMM_HANDLE m_invitees;
    uint32_t m_participantCount;
    RKMM_HANDLE m_participants;
};

// Hands out a new conference object that owns `conference` from then on
// (the handle is released when the object cannot be made: E_FAIL).
HRESULT tqConferenceCreate(RKMM_HANDLE conference, ITQConference **out, IUnknown *owner);

#endif
