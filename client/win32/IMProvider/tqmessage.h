// The message objects: an outgoing message of a conference and a received
// one, each around one engine message handle. Their text is kept by the
// engine as RTF with a plain alternative, read and stored in either format
// by tqmsgtext.h.
#ifndef TQMESSAGE_H
#define TQMESSAGE_H

#include "tqcontract.h"
#include "tqwrapper.h"

// The members both message interfaces share (their slots 3 and 4).
template <class Itf> class CMessageGuts : public CTQWrapper<&TQReleaseMessage>, public Itf {
public:
    STDMETHOD(GetText)(TQTextFormat format, BSTR *text) override;
    STDMETHOD(GetConference)(ITQConference **conference) override;
};

class CTQSendInstantMessage : public CMessageGuts<ITQSendInstantMessage> {
public:
    BEGIN_COM_MAP(CTQSendInstantMessage)
    COM_INTERFACE_ENTRY(ITQSendInstantMessage)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(Send)() override;
    STDMETHOD(SetText)(TQTextFormat format, BSTR text) override;
};

class CTQReceiveInstantMessage : public CMessageGuts<ITQReceiveInstantMessage> {
public:
    BEGIN_COM_MAP(CTQReceiveInstantMessage)
    COM_INTERFACE_ENTRY(ITQReceiveInstantMessage)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetSenderDN)(BSTR *dn) override;
    STDMETHOD(GetSenderName)(BSTR *name) override;
    STDMETHOD(GetDateTime)(DATE *time) override;
    STDMETHOD(GetSender)(ITQContact **contact) override;
};

// Hand out a new message object that owns `message` from then on (the
// handle is released when the object cannot be made: E_FAIL).
HRESULT tqSendInstantMessageCreate(RKMM_HANDLE message, ITQSendInstantMessage **out, IUnknown *owner);
HRESULT tqReceiveInstantMessageCreate(RKMM_HANDLE message, ITQReceiveInstantMessage **out, IUnknown *owner);

#endif
