// CTQFileTransfer: one file sent or received in a conference, or named by a
// history record, around one engine file handle.
#ifndef TQFILETRANSFER_H
#define TQFILETRANSFER_H

#include "tqcontract.h"
#include "tqwrapper.h"

class CTQFileTransfer : public CTQWrapper<&TQReleaseFile>, public ITQFileTransfer {
public:
    BEGIN_COM_MAP(CTQFileTransfer)
    COM_INTERFACE_ENTRY(ITQFileTransfer)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(SetName)(BSTR text) override;
    STDMETHOD(GetConference)(ITQConference **conference) override;
    STDMETHOD(Send)() override;
    STDMETHOD(GetName)(BSTR *name) override;
    STDMETHOD(GetSize)(long *size) override;
    STDMETHOD(GetSenderDN)(BSTR *dn) override;
    STDMETHOD(GetSenderName)(BSTR *name) override;
    STDMETHOD(GetSizeLimit)(long *maxSendSize) override;
    STDMETHOD(GetFileID)(BSTR *id) override;
    STDMETHOD(GetFile)(BSTR target) override;
    STDMETHOD(GetFileHash)(BSTR *hash) override;
    STDMETHOD(GetTransferredSize)(long *size) override;
    STDMETHOD(IsMyFileDownloading)(long *downloading) override;
    STDMETHOD(GetFileByID)(BSTR fileId, BSTR fileName, BSTR targetPath) override;
    STDMETHOD(GetFileHistoryID)(BSTR *id) override;
    STDMETHOD(GetFileByIDandOpen)(BSTR fileId, BSTR fileName, BSTR targetPath, long openAfterDownload) override;
    STDMETHOD(OpenFileAfterDownload)(long *open) override;

private:
    // A text of the file's sender: `read` on a new handle of the sender's
    // contact, given back before the answer.
    HRESULT SenderText(int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), bool idWhenEmpty, BSTR *out);
};

// Hands out a new file object that owns `file` from then on (the handle is
// released when the object cannot be made: E_FAIL).
HRESULT tqFileTransferCreate(RKMM_HANDLE file, ITQFileTransfer **out, IUnknown *owner);

#endif
