// CTQHistoryFile: one history file's name, type, messages, recipients and
// broadcast marks. Adding a message, closing and loading make the engine
// raise the history events during the call, on the calling thread. Members
// record only a failing engine result unless they say otherwise.
#include "tqhistory.h"

#include <windows.h>

#include "tqcontact.h"

namespace {

const uint32_t kHistoryNameSize = 260;

// The engine's answers that the provider gives a meaning of its own.
const int kBadParameter = 0xD101;
const int kHistoryWriteFailed = 0xD107;

// The engine's numbers of the history types that differ from the type
// library's values.
const uint16_t kEngineBroadcastSent = 3;

} // namespace

uint16_t tqHistoryTypeToEngine(TQHistoryType type)
{
    switch (type) {
    case TQHistoryChat:
    case TQHistoryBroadcastReceived:
        return (uint16_t)type;
    case TQHistoryBroadcastSent:
        return kEngineBroadcastSent;
    default:
        return (uint16_t)TQHistoryConversation;
    }
}

TQHistoryType tqHistoryTypeFromEngine(uint16_t type)
{
    switch (type) {
    case TQHistoryChat:
    case TQHistoryBroadcastReceived:
        return (TQHistoryType)type;
    case kEngineBroadcastSent:
        return TQHistoryBroadcastSent;
    default:
        return TQHistoryConversation;
    }
}

HRESULT tqHistoryFileCreate(RKMM_HANDLE file, ITQHistoryFile **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQHistoryFile>(file, out, owner);
}

HRESULT CTQHistoryFile::Text(int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), BSTR *out)
{
    return tqHandleTextOut(read, m_handle, kHistoryNameSize, TqMapOnFailure, out);
}

STDMETHODIMP CTQHistoryFile::GetFileName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQHistoryFileGetFileName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::GetType(TQHistoryType *type)
TQ_COM_TRY {
    return tqEngineValueOut<uint16_t>([&](uint16_t *value) { return TQHistoryFileGetType(m_handle, value); }, type,
                                      TqMapOnFailure, &tqHistoryTypeFromEngine);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::AddMessage(BSTR name, BSTR text, INT type, DATE time, BSTR fileName, BSTR fileId,
                                        BSTR fileSize, BSTR fileHash)
TQ_COM_TRY {
    auto in = [](const CTQTextIn &t) { return reinterpret_cast<const TQWCHAR *>(t.get()); };
    CTQTextIn n(name), t(text), fn(fileName), id(fileId), size(fileSize), hash(fileHash);
    return tqEngineResult(
        TQHistoryFileAddMessage(m_handle, in(n), in(t), (uint32_t)type, time, in(fn), in(id), in(size), in(hash)),
        TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::GetMessageData(BSTR *name, BSTR *text, INT *type, DATE *time, BSTR *fileName,
                                            BSTR *fileId, BSTR *fileSize, BSTR *fileHash)
TQ_COM_TRY {
    BSTR *const texts[] = {name, text, fileName, fileId, fileSize, fileHash};
    for (BSTR *out : texts)
        if (!out)
            return E_POINTER;
    if (!type || !time)
        return E_POINTER;
    for (BSTR *out : texts)
        *out = nullptr;

    // Pointers to the engine's own texts of the current message, copied at once.
    const TQWCHAR *engine[6] = {};
    uint32_t messageType = 0;
    double messageTime = 0;
    HRESULT hr = tqEngineResult(TQHistoryFileGetMessageData(m_handle, &engine[0], &engine[1], &messageType,
                                                            &messageTime, &engine[2], &engine[3], &engine[4],
                                                            &engine[5]),
                                TqMapOnFailure);
    if (FAILED(hr))
        return hr;
    for (size_t i = 0; i < 6; ++i) {
        const wchar_t *text = reinterpret_cast<const wchar_t *>(engine[i]);
        if (FAILED(tqTextCopy(text, text ? wcslen(text) : 0, texts[i]))) {
            for (BSTR *out : texts) {
                SysFreeString(*out);
                *out = nullptr;
            }
            return E_OUTOFMEMORY;
        }
    }
    *type = (INT)messageType;
    *time = messageTime;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::IsEqual(ITQHistoryFile *other, long *equal)
TQ_COM_TRY {
    if (!equal)
        return E_POINTER;
    *equal = 0;
    if (!other) // no file is never this one
        return S_OK;
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(other, &handle);
    if (SUCCEEDED(hr))
        *equal = handle == m_handle;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::Close()
TQ_COM_TRY {
    if (!m_handle)
        return S_OK;
    switch (TQHistoryFileClose(m_handle)) {
    case 0:
        return S_OK;
    case kHistoryWriteFailed: // the client could not write the file the engine asked it to
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    default:
        return E_FAIL;
    }
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::Load()
TQ_COM_TRY {
    return tqEngineResult(TQHistoryFileLoad(m_handle), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::AddRecipient(ITQContact *contact)
TQ_COM_TRY {
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle, true); // a null contact is the engine's to refuse
    if (FAILED(hr))
        return hr;
    return tqEngineResult(TQHistoryFileAddRecipient(m_handle, handle), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::GetRecipientCount(long *count)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQHistoryFileGetRecipientCount, m_handle, count, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::GetRecipient(long index, ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    *contact = nullptr;
    // The engine counts recipients in 16 bits: an index past that is
    // refused as the engine refuses one past the count, not cut to another
    // recipient's.
    RKMM_HANDLE handle = 0;
    int rc = index < 0 || index > 0xFFFF ? kBadParameter
                                          : TQHistoryFileGetRecipient(m_handle, (uint16_t)index, &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapOnFailure, false, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::SetSystemBroadcast()
TQ_COM_TRY {
    if (m_handle)
        TQHistoryFileSetSystemBroadcast(m_handle);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::IsSystemBroadcast(long *systemBroadcast)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQHistoryFileGetSystemBroadcast, m_handle, systemBroadcast, TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::GetBroadcastFileName(BSTR *name)
TQ_COM_TRY {
    return Text(&TQHistoryFileGetBroadcastFileName, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::AddConferenceId(BSTR id)
TQ_COM_TRY {
    return tqEngineResult(TQHistoryFileAddConferenceId(m_handle, CTQTextIn(id).get()), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::GetConferenceId(BSTR *id)
TQ_COM_TRY {
    return Text(&TQHistoryFileGetConferenceId, id);
}
TQ_COM_CATCH

STDMETHODIMP CTQHistoryFile::IsSameFile(BSTR name, long *same)
TQ_COM_TRY {
    if (!same)
        return E_POINTER;
    *same = 0;
    CComBSTR fileName;
    HRESULT hr = GetFileName(&fileName);
    if (FAILED(hr) || !name) // a null name names no file
        return hr;
    *same = CompareStringOrdinal(fileName, (int)fileName.Length(), name, (int)SysStringLen(name), TRUE) == CSTR_EQUAL;
    return S_OK;
}
TQ_COM_CATCH
