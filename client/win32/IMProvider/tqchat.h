// CTQChat: one chat room kept by the server (its properties, access list
// and password), around one engine chat handle.
#ifndef TQCHAT_H
#define TQCHAT_H

#include "tqcontract.h"
#include "tqwrapper.h"

// Puts a COM interface around one engine chat handle, so that a client can read and change a room
// without touching the handle. CTQWrapper holds the handle and is given TQReleaseChat as the
// function that releases it. The COM map offers ITQChat and an entry through which other provider
// code can reach the engine handle. Methods report through their HRESULT and give values back
// through pointer arguments.
class CTQChat : public CTQWrapper<&TQReleaseChat>, public ITQChat {
public:
    BEGIN_COM_MAP(CTQChat)
    COM_INTERFACE_ENTRY(ITQChat)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetRoomName)(BSTR *name) override;
    STDMETHOD(SetRoomName)(BSTR name) override;
    STDMETHOD(GetDescription)(BSTR *description) override;
    STDMETHOD(SetDescription)(BSTR description) override;
    STDMETHOD(GetOwner)(ITQContact **owner) override;
    STDMETHOD(SetOwner)(ITQContact *owner) override;
    STDMETHOD(GetAlwaysArchive)(long *always) override;
    STDMETHOD(SetAlwaysArchive)(long always) override;
    STDMETHOD(GetIsPublished)(long *published) override;
    STDMETHOD(SetIsPublished)(long published) override;
    STDMETHOD(GetMaxParticipants)(long *maximum) override;
    STDMETHOD(SetMaxParticipants)(long maximum) override;
    STDMETHOD(IsPasswordRequired)(long *required) override;
    STDMETHOD(SetPassword)(BSTR oldPassword, BSTR newPassword) override;
    STDMETHOD(GetCreator)(BSTR *creator) override;
    STDMETHOD(GetCreationTime)(DATE *time) override;
    // Registers the room with the engine, while CommitUpdate sends changes to it through a
    // different engine call. The two are not interchangeable.
    STDMETHOD(CommitCreate)() override;
    STDMETHOD(CommitUpdate)() override;
    STDMETHOD(Delete)() override;
    STDMETHOD(GetDisclaimer)(BSTR *disclaimer) override;
    STDMETHOD(SetDisclaimer)(BSTR disclaimer) override;
    STDMETHOD(GetParticipantCount)(long *count) override;
    STDMETHOD(Join)(BSTR password, ITQConference **conference) override;
    STDMETHOD(GetRights)(long *rights) override;
    STDMETHOD(GetAccessCount)(long *count) override;
    STDMETHOD(GetAccessByIndex)(int index, ITQContact **contact, long *rights) override;
    // `rights` and `isDefault` come from the same engine call, and both pointers are required.
    STDMETHOD(GetAccessByContact)(ITQContact *contact, long *rights, long *isDefault) override;
    STDMETHOD(AddAccess)(ITQContact *contact, long rights) override;
    STDMETHOD(UpdateAccess)(ITQContact *contact, long rights) override;
    STDMETHOD(RemoveAccess)(ITQContact *contact) override;
    STDMETHOD(SetDefaultAccess)(long rights) override;
    STDMETHOD(GetDefaultAccess)(long *rights) override;
    STDMETHOD(SetSelfAsOwner)() override;
    STDMETHOD(Refresh)() override;
};

// Hands out a new chat object that owns `chat` from then on (the handle is
// released when the object cannot be made: E_FAIL).
HRESULT tqChatCreate(RKMM_HANDLE chat, ITQChat **out, IUnknown *owner);

#endif
