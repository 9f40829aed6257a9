// The small automation objects that the client's automation object hands
// out: a contact (CTQCContact), a folder of the contact list (CTQCFolder)
// and a provider message (CTQCInstantMessage). Each wraps one provider
// object, holds a reference on it until its final release, and forwards
// every call through the provider call wrappers. A null out-pointer gives
// E_INVALIDARG, a missing wrapped object E_FAIL.
#ifndef APIOBJECTS_H
#define APIOBJECTS_H

#include <windows.h>

#include "TQClient.h"
#include "tqcontract.h"
#include "tqatl.h"

class CTQCContact : public CComObjectRootEx<CComSingleThreadModel>,
                    public IDispatchImpl<ITQCContact2, &IID_ITQCContact2> {
public:
    BEGIN_COM_MAP(CTQCContact)
    COM_INTERFACE_ENTRY(ITQCContact2)
    COM_INTERFACE_ENTRY(ITQCContact)
    COM_INTERFACE_ENTRY2(IDispatch, ITQCContact2)
    END_COM_MAP()

    // A new object over `contact` in *out (one reference); E_FAIL when it
    // cannot be made.
    static HRESULT Make(ITQContact *contact, ITQCContact2 **out);
    void SetContact(ITQContact *contact) { m_contact = contact; }

    STDMETHOD(GetAvailability)(TQCPresenceState *state, BSTR *status) override;
    STDMETHOD(GetDisplayName)(BSTR *name) override;
    STDMETHOD(GetUserID)(BSTR *id) override;
    STDMETHOD(GetUserDN)(BSTR *dn) override;
    STDMETHOD(GetFirstName)(BSTR *name) override;
    STDMETHOD(GetLastName)(BSTR *name) override;
    STDMETHOD(GetFullName)(BSTR *name) override;
    STDMETHOD(GetTitle)(BSTR *value) override;
    STDMETHOD(GetDepartment)(BSTR *value) override;
    STDMETHOD(GetEMailAddress)(BSTR *value) override;
    STDMETHOD(GetAdditionalPropertyCount)(long *count) override;
    STDMETHOD(GetAdditionalProperty)(long index, BSTR *name, BSTR *value) override;
    STDMETHOD(GetParentFolder)(ITQCFolder **folder) override;
    STDMETHOD(GetIPAddress)(BSTR *address) override;
    STDMETHOD(Subscribe)() override;
    STDMETHOD(Unsubscribe)() override;
    STDMETHOD(GetLocation)(BSTR *location) override;
    STDMETHOD(IsMobile)(long *mobile) override;

private:
    HRESULT Text(_bstr_t (*read)(ITQContact *), BSTR *out);

    CComPtr<ITQContact> m_contact;
};

class CTQCFolder : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<ITQCFolder, &IID_ITQCFolder> {
public:
    BEGIN_COM_MAP(CTQCFolder)
    COM_INTERFACE_ENTRY(ITQCFolder)
    COM_INTERFACE_ENTRY2(IDispatch, ITQCFolder)
    END_COM_MAP()

    static HRESULT Make(ITQFolder *folder, ITQCFolder **out);

    STDMETHOD(GetName)(BSTR *name) override;
    STDMETHOD(GetFolderCount)(long *count) override;
    STDMETHOD(GetFolder)(long index, ITQCFolder **folder) override;
    STDMETHOD(GetContactCount)(long *count) override;
    STDMETHOD(GetContact)(long index, ITQCContact2 **contact) override;
    STDMETHOD(GetExpanded)(long *expanded) override;
    STDMETHOD(GetIsRoot)(long *root) override;

private:
    CComPtr<ITQFolder> m_folder;
};

class CTQCInstantMessage : public CComObjectRootEx<CComSingleThreadModel>,
                           public IDispatchImpl<ITQCInstantMessage, &IID_ITQCInstantMessage> {
public:
    BEGIN_COM_MAP(CTQCInstantMessage)
    COM_INTERFACE_ENTRY(ITQCInstantMessage)
    COM_INTERFACE_ENTRY2(IDispatch, ITQCInstantMessage)
    END_COM_MAP()

    // A message object bound to a provider message only: it has no
    // conversation window.
    static HRESULT Make(ITQInstantMessage *message, ITQCInstantMessage **out);

    STDMETHOD(GetText)(TQCTextFormat format, BSTR *text) override;
    STDMETHOD(GetConversation)(ITQCConversation2 **conversation) override;
    STDMETHOD(GetDateTime)(DATE *date) override;
    STDMETHOD(GetSenderID)(BSTR *id) override;

private:
    CComPtr<ITQInstantMessage> m_message;
};

// A caller's copy of a text: a null string for an empty one.
HRESULT ApiOutText(const _bstr_t &text, BSTR *out);

#endif
