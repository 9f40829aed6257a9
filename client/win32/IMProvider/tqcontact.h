// CTQContact: one person as the engine knows them (a contact-list entry, a
// search result, a participant, a sender), around one engine contact handle.
#ifndef TQCONTACT_H
#define TQCONTACT_H

#include "tqcontract.h"
#include "tqwrapper.h"

class CTQContact : public CTQWrapper<&TQReleaseContact>, public ITQContact {
public:
    BEGIN_COM_MAP(CTQContact)
    COM_INTERFACE_ENTRY(ITQContact)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetDN)(BSTR *dn) override;
    STDMETHOD(GetDisplayName)(BSTR *name) override;
    STDMETHOD(SetDisplayName)(BSTR name) override;
    STDMETHOD(GetFirstName)(BSTR *name) override;
    STDMETHOD(GetLastName)(BSTR *name) override;
    STDMETHOD(GetFullName)(BSTR *name) override;
    STDMETHOD(GetDisplayUserID)(BSTR *id) override;
    STDMETHOD(GetAvailability)(TQPresenceState *state) override;
    STDMETHOD(GetAvailabilityText)(BSTR *text) override;
    STDMETHOD(GetProperties)(long *count) override;
    STDMETHOD(GetProperty)(long index, BSTR *name, BSTR *value) override;
    STDMETHOD(GetParentFolder)(ITQFolder **folder) override;
    STDMETHOD(ApproveContactAdd)(long allow) override;
    STDMETHOD(IsInContactList)(long *inList) override;
    STDMETHOD(GetTitle)(BSTR *title) override;
    STDMETHOD(GetDepartment)(BSTR *department) override;
    STDMETHOD(GetEMailAddress)(BSTR *address) override;
    STDMETHOD(GetSequence)(long *sequence) override;
    STDMETHOD(SetSequence)(long sequence) override;
    STDMETHOD(GetIPAddress)(BSTR *address) override;
    STDMETHOD(SubscribeToContact)() override;
    STDMETHOD(UnsubscribeFromContact)() override;
    STDMETHOD(GetAuthId)(BSTR *id) override;
    STDMETHOD(IsMobile)(long *mobile) override;
    STDMETHOD(IsLowBandwidth)(long *lowBandwidth) override;
    STDMETHOD(GetLocation)(BSTR *location) override;
    STDMETHOD(GetExportID)(BSTR *id) override;

private:
    // A 256-character text of an engine export of the form (contact,
    // buffer, capacity), every result recorded.
    HRESULT Text(int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), BSTR *out,
                 TqLastErrorRule rule = TqMapAlways);
};

// Hands out a new contact object that owns `contact` from then on (the
// handle is released when the object cannot be made: E_FAIL).
HRESULT tqContactCreate(RKMM_HANDLE contact, ITQContact **out, IUnknown *owner);

#endif
