// CTQFileTransfer: the name, size, sender and ids of a file, and the engine
// calls that send and download it. The transfer itself runs in the engine,
// which reports its progress and late failures through events. Most members
// record only a failing engine result; the downloads by id record every
// result, and the conference, name, id and hash getters answer S_OK when
// the engine fails.
#include "tqfiletransfer.h"

#include "tqconference.h"
#include "tqproverror.h"

namespace {

const uint32_t kFileNameSize = 260;
const uint32_t kIdSize = 255;
const uint32_t kHistoryIdSize = 256;
const uint32_t kFileSenderSize = 256;

// Engine file states of a download under way.
const uint16_t kStatusDownloading = 8;
const uint16_t kStatusDownloadingToOpen = 12;

} // namespace

HRESULT tqFileTransferCreate(RKMM_HANDLE file, ITQFileTransfer **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQFileTransfer>(file, out, owner);
}

STDMETHODIMP CTQFileTransfer::SetName(BSTR text)
TQ_COM_TRY {
    return tqEngineResult(TQSetFilename(m_handle, CTQTextIn(text).get()), TqMapOnFailure);
}
TQ_COM_CATCH

// S_OK also when the engine fails: the failure is recorded and the
// caller's pointer null.
STDMETHODIMP CTQFileTransfer::GetConference(ITQConference **conference)
TQ_COM_TRY {
    if (!conference)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    const int rc = TQGetFileConference(m_handle, &handle);
    return tqWrapperOrKeep<CTQConference>(rc, handle, conference, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::Send()
TQ_COM_TRY {
    return tqEngineResult(TQSendFile(m_handle), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetName(BSTR *name)
TQ_COM_TRY {
    return tqHandleTextOrKeep(&TQGetFilename, m_handle, kFileNameSize, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetSize(long *size)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetFileSize, m_handle, size, TqMapOnFailure);
}
TQ_COM_CATCH

HRESULT CTQFileTransfer::SenderText(int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), bool idWhenEmpty, BSTR *out)
{
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOut(
        [&](wchar_t *buffer, uint32_t size) {
            RKMM_HANDLE sender = 0;
            int rc = TQGetFileSender(handle, &sender);
            if (!rc)
                rc = read(sender, buffer, size);
            if (!rc && idWhenEmpty && !buffer[0])
                rc = TQGetDisplayContactID(sender, buffer, size);
            if (sender)
                TQReleaseContact(&sender);
            return rc;
        },
        kFileSenderSize, TqMapOnFailure, out);
}

STDMETHODIMP CTQFileTransfer::GetSenderDN(BSTR *dn)
TQ_COM_TRY {
    return SenderText(&TQGetContactDN, false, dn);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetSenderName(BSTR *name)
TQ_COM_TRY {
    // A sender without display name is shown by the user id.
    return SenderText(&TQGetContactDisplayName, true, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetSizeLimit(long *maxSendSize)
TQ_COM_TRY {
    return tqEngineNumberOut<uint32_t>(
        [&](uint32_t *v) {
            RKMM_HANDLE user = 0; // borrowed from the file's record
            int rc = TQGetFileUser(m_handle, &user);
            return rc ? rc : TQGetFileSizeLimit(user, v);
        },
        maxSendSize, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetFileID(BSTR *id)
TQ_COM_TRY {
    return tqHandleTextOrKeep(&TQGetFileID, m_handle, kIdSize, id);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetFile(BSTR target)
TQ_COM_TRY {
    return tqEngineResult(TQGetFile(m_handle, CTQTextIn(target).get()), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetFileHash(BSTR *hash)
TQ_COM_TRY {
    return tqHandleTextOrKeep(&TQGetFileHash, m_handle, kIdSize, hash);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetTransferredSize(long *size)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetFileTransferredSize, m_handle, size, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::IsMyFileDownloading(long *downloading)
TQ_COM_TRY {
    HRESULT hr = tqHandleNumberOut(&TQGetFileStatus, m_handle, downloading, TqMapOnFailure);
    if (SUCCEEDED(hr))
        *downloading = *downloading == kStatusDownloading || *downloading == kStatusDownloadingToOpen;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetFileByID(BSTR fileId, BSTR fileName, BSTR targetPath)
TQ_COM_TRY {
    return tqEngineResult(TQGetFileByID(m_handle, CTQTextIn(fileId).get(), CTQTextIn(fileName).get(),
                                        CTQTextIn(targetPath).get()),
                          TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetFileHistoryID(BSTR *id)
TQ_COM_TRY {
    return tqHandleTextOut(&TQGetFileHistoryID, m_handle, kHistoryIdSize, TqMapOnFailure, id);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::GetFileByIDandOpen(BSTR fileId, BSTR fileName, BSTR targetPath, long openAfterDownload)
TQ_COM_TRY {
    return tqEngineResult(TQGetFileByIDandOpen(m_handle, CTQTextIn(fileId).get(), CTQTextIn(fileName).get(),
                                               CTQTextIn(targetPath).get(), (uint32_t)openAfterDownload),
                          TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQFileTransfer::OpenFileAfterDownload(long *open)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQOpenFileAfterDownload, m_handle, open, TqMapOnFailure);
}
TQ_COM_CATCH
