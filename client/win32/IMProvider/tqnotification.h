// CTQNotification: a notice sent to chosen contacts outside a conversation
// (meeting and web-meeting invitations), around one engine notification
// handle: its type, an alternative message text and named attributes.
#ifndef TQNOTIFICATION_H
#define TQNOTIFICATION_H

#include "tqcontract.h"
#include "tqwrapper.h"

class CTQNotification : public CTQWrapper<&TQReleaseNotification>, public ITQNotification {
public:
    BEGIN_COM_MAP(CTQNotification)
    COM_INTERFACE_ENTRY(ITQNotification)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(AddContact)(ITQContact *contact) override;
    STDMETHOD(RemoveContact)(ITQContact *contact) override;
    STDMETHOD(SetType)(TQNotificationType type) override;
    STDMETHOD(GetType)(TQNotificationType *type) override;
    STDMETHOD(Send)() override;
    STDMETHOD(SetAltText)(TQTextFormat format, BSTR text) override;
    STDMETHOD(GetAltText)(TQTextFormat format, BSTR *text) override;
    STDMETHOD(SetInviteText)(BSTR text) override;
    STDMETHOD(GetInviteText)(BSTR *text) override;
    STDMETHOD(GetAttribute)(BSTR name, BSTR *value) override;
    STDMETHOD(SetAttribute)(BSTR name, BSTR value) override;
    STDMETHOD(GetSender)(ITQContact **contact) override;
};

// Hands out a new notification object that owns `notification` from then
// on (the handle is released when the object cannot be made: E_FAIL).
HRESULT tqNotificationCreate(RKMM_HANDLE notification, ITQNotification **out, IUnknown *owner);

#endif
