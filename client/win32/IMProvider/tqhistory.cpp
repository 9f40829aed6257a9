// CTQHistory: the history folder and the opening of history files. Members
// record only a failing engine result; the path and the file getters answer
// S_OK when the engine fails.
#include "tqhistory.h"

#include <windows.h>

namespace {

const uint16_t kPathSize = 260;

} // namespace

HRESULT tqHistoryEnsureFolder(RKMM_HANDLE history)
{
    wchar_t path[kPathSize + 1] = {};
    TQHistoryGetPath(history, path, kPathSize); // an empty path fails below
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return CreateDirectoryW(path, nullptr) ? S_OK : CO_E_FAILEDTOCREATEFILE;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? S_OK : STG_E_FILEALREADYEXISTS;
}

HRESULT tqHistoryCreate(RKMM_HANDLE history, ITQHistory **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQHistory>(history, out, owner);
}

STDMETHODIMP CTQHistory::SetPath(BSTR path, BSTR id)
TQ_COM_TRY {
    HRESULT hr = tqEngineResult(TQHistorySetPath(m_handle, CTQTextIn(path).get(), CTQTextIn(id).get()),
                                TqMapOnFailure);
    return FAILED(hr) ? hr : tqHistoryEnsureFolder(m_handle);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistory::GetPath(BSTR *path)
TQ_COM_TRY {
    const RKMM_HANDLE handle = m_handle;
    return tqEngineTextOrKeep(
        [&](wchar_t *buffer, uint32_t size) { return TQHistoryGetPath(handle, buffer, (uint16_t)size); }, kPathSize,
        path);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistory::GetHistoryFile(BSTR id, BSTR dn, TQHistoryType type, ITQHistoryFile **file)
TQ_COM_TRY {
    if (!file)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    int rc = TQHistoryOpenFileUser(m_handle, CTQTextIn(id).get(), CTQTextIn(dn).get(), tqHistoryTypeToEngine(type),
                                   &handle);
    if (rc) {
        // Answered S_OK with the caller's pointer as it was.
        tqEngineResult(rc, TqMapOnFailure);
        CTQHistoryFile::ReleaseHandle(handle);
        return S_OK;
    }
    return tqHistoryFileCreate(handle, file, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistory::HaveBroadcastHistory(long *have)
TQ_COM_TRY {
    if (!have)
        return E_POINTER;
    uint32_t exists = 0;
    HRESULT hr = tqEngineResult(TQHistorySentBroadcastExists(m_handle, &exists), TqMapOnFailure);
    *have = SUCCEEDED(hr) ? (long)exists : 0;
    return S_OK;
}
TQ_COM_CATCH
