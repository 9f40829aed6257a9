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
    // A message object of a conversation window (with or without a
    // provider message).
    static HRESULT Make(ITQInstantMessage *message, HWND window, ITQCInstantMessage **out);

    STDMETHOD(GetText)(TQCTextFormat format, BSTR *text) override;
    STDMETHOD(GetConversation)(ITQCConversation2 **conversation) override;
    STDMETHOD(GetDateTime)(DATE *date) override;
    STDMETHOD(GetSenderID)(BSTR *id) override;

private:
    CComPtr<ITQInstantMessage> m_message;
    HWND m_window = nullptr;
};

class CConversationWnd;

// The open conversation or broadcast window with this handle, or null.
CConversationWnd *ApiWindowFromHandle(HWND window);

// A conversation window seen from automation. The object keeps the
// window's handle, never a pointer to the window object: every call looks
// the handle up in the registries of open conversation and broadcast
// windows, and a window that has closed since is found again by its
// conference or answers E_FAIL.
class CTQCConversation : public CComObjectRootEx<CComSingleThreadModel>,
                         public IDispatchImpl<ITQCConversation2, &IID_ITQCConversation2> {
public:
    BEGIN_COM_MAP(CTQCConversation)
    COM_INTERFACE_ENTRY(ITQCConversation2)
    COM_INTERFACE_ENTRY2(IDispatch, ITQCConversation2)
    END_COM_MAP()

    // A new object bound to an open conversation or broadcast window;
    // E_FAIL for any other handle.
    static HRESULT Make(HWND window, ITQCConversation2 **out);

    STDMETHOD(SendInstantMessage)(TQCTextFormat format, BSTR text) override;
    STDMETHOD(IsInvitation)(long *invite) override;
    STDMETHOD(Join)() override;
    STDMETHOD(Reject)() override;
    STDMETHOD(GetName)(BSTR *name) override;
    STDMETHOD(IsLogged)(long *logged) override;
    STDMETHOD(GetParticipantCount)(long *count) override;
    STDMETHOD(GetParticipant)(long index, ITQCContact2 **contact) override;
    STDMETHOD(Invite)(BSTR userId) override;
    STDMETHOD(Close)() override;
    STDMETHOD(OpenSavedConversation)(BSTR fileName) override;
    STDMETHOD(SaveConversation)(BSTR fileName) override;
    STDMETHOD(PrintConversation)() override;
    STDMETHOD(ShowControlPanel)(long show) override;
    STDMETHOD(ShowToolbar)(long show) override;
    STDMETHOD(ShowTimestamp)(long show) override;
    STDMETHOD(FontDlg)() override;
    STDMETHOD(AlwaysOnTop)(long top) override;
    STDMETHOD(InviteDlg)() override;
    STDMETHOD(GetComposeText)(TQCTextFormat format, BSTR *text) override;
    STDMETHOD(SetComposeText)(TQCTextFormat format, BSTR text) override;
    STDMETHOD(IsChat)(long *chat) override;
    STDMETHOD(IsBroadcast)(long *broadcast) override;
    STDMETHOD(IsSystemBroadcast)(long *broadcast) override;
    STDMETHOD(GetText)(TQCTextFormat format, BSTR *text) override;
    // The window's transcript as GetText gives it, a new string (null
    // without a window); after the interface's members, outside the type
    // library.
    virtual BSTR TranscriptText();

private:
    // The live window of this conversation, or null (see the class).
    CConversationWnd *Window();
    HRESULT PostCommand(WORD command);
    HRESULT Switch(void (CConversationWnd::*apply)(bool), long on);
    HRESULT Flag(long (*read)(ITQConference *), long *out);

    HWND m_window = nullptr;
    CComPtr<ITQConference> m_conference;
};

// A caller's copy of a text: a null string for an empty one.
HRESULT ApiOutText(const _bstr_t &text, BSTR *out);

#endif
