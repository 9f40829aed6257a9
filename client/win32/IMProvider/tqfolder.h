// CTQFolder: one folder of the signed-in user's contact list, around one
// engine folder handle.
#ifndef TQFOLDER_H
#define TQFOLDER_H

#include <string>

#include "tqcontract.h"
#include "tqwrapper.h"

class CTQFolder : public CTQWrapper<&TQReleaseFolder>, public ITQFolder {
public:
    BEGIN_COM_MAP(CTQFolder)
    COM_INTERFACE_ENTRY(ITQFolder)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetName)(BSTR *name) override;
    STDMETHOD(SetName)(BSTR name) override;
    STDMETHOD(GetContactCount)(long *count) override;
    STDMETHOD(GetContact)(long index, ITQContact **contact) override;
    STDMETHOD(CreateContact)(BSTR userId, ITQContact **contact) override;
    STDMETHOD(AddContact)(ITQContact *contact) override;
    STDMETHOD(RemoveContact)(ITQContact *contact) override;
    STDMETHOD(GetIsRoot)(long *root) override;
    STDMETHOD(MoveContact)(ITQContact *contact) override;
    STDMETHOD(GetFolderCount)(long *count) override;
    STDMETHOD(GetFolder)(long index, ITQFolder **folder) override;
    STDMETHOD(CreateFolder)(BSTR name, ITQFolder **folder) override;
    STDMETHOD(RemoveFolder)(ITQFolder *folder) override;
    STDMETHOD(GetExpanded)(long *expanded) override;
    STDMETHOD(SetExpanded)(long expanded) override;
    STDMETHOD(GetSequence)(long *sequence) override;
    STDMETHOD(SetSequence)(long sequence) override;
    STDMETHOD(AddMultipleContacts)(ITQContact **contacts, long count) override;
    STDMETHOD(MoveContactAt)(ITQContact *contact, long sequence) override;

    // The DN of a user id, through the user lookup table for the user who
    // owns this folder: 0, or the engine result (0xD10D: no such user).
    int ResolveUserID(const wchar_t *userId, std::wstring *dn);
};

// Hands out a new folder object that owns `folder` from then on (the handle
// is released when the object cannot be made: E_FAIL).
HRESULT tqFolderCreate(RKMM_HANDLE folder, ITQFolder **out, IUnknown *owner);

#endif
