// CTQChatSearch: starts and stops a search for published rooms and waits a
// bounded time for its answer; CTQChatResult hands out the rooms found.
// Only failing engine results are recorded as the provider's last error.
#include "tqchatsearch.h"

#include "tqchat.h"
#include "tqproverror.h"

namespace {

// Search states the engine gives with its results: rooms found, and none.
enum : uint16_t { kStateReady = 2, kStateReadyLast = 9, kStateNone = 5 };

} // namespace

HRESULT tqChatSearchCreate(RKMM_HANDLE search, ITQChatSearch **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQChatSearch>(search, out, owner);
}

// Asks the engine again and again, without sleeping, until it answers or
// the wait is over. A results handle that no result object takes goes back.
STDMETHODIMP CTQChatSearch::GetResult(ITQChatResult **result)
TQ_COM_TRY {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start <= kTqChatSearchWaitMs) {
        uint16_t state = 0;
        RKMM_HANDLE results = 0;
        uint32_t count = 0;
        const int rc = TQGetChatResults(m_handle, &state, &results, &count);
        if (rc || (state != kStateReady && state != kStateReadyLast)) {
            CTQChatResult::ReleaseHandle(results);
            if (rc)
                return tqEngineResult(rc, TqMapOnFailure);
            if (state == kStateNone)
                return S_OK;
            continue;
        }
        if (FAILED((tqWrapperCreate<CTQChatResult>(results, result, m_owner))))
            return E_FAIL;
        static_cast<CTQChatResult *>(*result)->m_count = count;
        return S_OK;
    }
    return RPC_E_TIMEOUT;
}
TQ_COM_CATCH

STDMETHODIMP CTQChatSearch::Search()
TQ_COM_TRY {
    return tqEngineResult(TQChatSearch(m_handle), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQChatSearch::Stop()
TQ_COM_TRY {
    return tqEngineResult(TQChatStopSearch(m_handle), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQChatResult::GetCount(long *count)
TQ_COM_TRY {
    if (!count)
        return E_POINTER;
    *count = (long)m_count;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQChatResult::GetChat(long index, ITQChat **chat)
TQ_COM_TRY {
    if (!chat)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    const int rc = TQGetChatFromSearchResults(m_handle, (uint32_t)index, &handle);
    return tqWrapperFromEngine<CTQChat>(rc, handle, chat, TqMapOnFailure, false, m_owner);
}
TQ_COM_CATCH
