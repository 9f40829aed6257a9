// CTQHistory: the personal history of one signed-in user, around the
// engine's history handle (the module ends at final release), and
// CTQHistoryFile: one history file of it.
#ifndef TQHISTORY_H
#define TQHISTORY_H

#include "tqcontract.h"
#include "tqwrapper.h"

class CTQHistory : public CTQWrapper<&TQDeinitializeHistory>, public ITQHistory {
public:
    BEGIN_COM_MAP(CTQHistory)
    COM_INTERFACE_ENTRY(ITQHistory)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(SetPath)(BSTR path, BSTR id) override;
    STDMETHOD(GetPath)(BSTR *path) override;
    STDMETHOD(GetHistoryFile)(BSTR id, BSTR dn, TQHistoryType type, ITQHistoryFile **file) override;
    STDMETHOD(HaveBroadcastHistory)(long *have) override;
};

class CTQHistoryFile : public CTQWrapper<&TQReleaseHistoryFile>, public ITQHistoryFile {
public:
    BEGIN_COM_MAP(CTQHistoryFile)
    COM_INTERFACE_ENTRY(ITQHistoryFile)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetFileName)(BSTR *name) override;
    STDMETHOD(GetType)(TQHistoryType *type) override;
    STDMETHOD(AddMessage)(BSTR name, BSTR text, INT type, DATE time, BSTR fileName, BSTR fileId, BSTR fileSize,
                          BSTR fileHash) override;
    STDMETHOD(GetMessageData)(BSTR *name, BSTR *text, INT *type, DATE *time, BSTR *fileName, BSTR *fileId,
                              BSTR *fileSize, BSTR *fileHash) override;
    STDMETHOD(IsEqual)(ITQHistoryFile *other, long *equal) override;
    STDMETHOD(Close)() override;
    STDMETHOD(Load)() override;
    STDMETHOD(AddRecipient)(ITQContact *contact) override;
    STDMETHOD(GetRecipientCount)(long *count) override;
    STDMETHOD(GetRecipient)(long index, ITQContact **contact) override;
    STDMETHOD(SetSystemBroadcast)() override;
    STDMETHOD(IsSystemBroadcast)(long *systemBroadcast) override;
    STDMETHOD(GetBroadcastFileName)(BSTR *name) override;
    STDMETHOD(AddConferenceId)(BSTR id) override;
    STDMETHOD(GetConferenceId)(BSTR *id) override;
    STDMETHOD(IsSameFile)(BSTR name, long *same) override;

private:
    // A 260-character text of an engine export of the form (file, buffer,
    // capacity); only a failure is recorded.
    HRESULT Text(int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), BSTR *out);
};

// The engine's file type for a history type (a conversation for any value
// not listed), and back (a conversation for any number not listed).
uint16_t tqHistoryTypeToEngine(TQHistoryType type);
TQHistoryType tqHistoryTypeFromEngine(uint16_t type);

// The history folder at the engine's effective path of `history`: made (one
// level) when missing (CO_E_FAILEDTOCREATEFILE when that fails); a file of
// that name is refused with STG_E_FILEALREADYEXISTS.
HRESULT tqHistoryEnsureFolder(RKMM_HANDLE history);

// Hand out a new object that owns the handle from then on (the handle is
// released when the object cannot be made: E_FAIL).
HRESULT tqHistoryCreate(RKMM_HANDLE history, ITQHistory **out, IUnknown *owner);
HRESULT tqHistoryFileCreate(RKMM_HANDLE file, ITQHistoryFile **out, IUnknown *owner);

#endif
