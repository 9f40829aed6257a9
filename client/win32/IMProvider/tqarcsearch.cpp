// CTQArchiveSearch: defines the query, starts searches page by page or for
// every hit, and polls the engine for the pages; CTQArchivedResult hands out
// the session summaries of one page.
#include "tqarcsearch.h"

#include "tqarcsummary.h"
#include "tqarcwrap.h"
#include "tqconvert.h"
#include "tqproverror.h"

namespace {

// Search states the engine gives with its results: a page ready, and
// (while SearchAll waits for its count) not ready yet.
enum : uint16_t { kStateReady = 2, kStateReadyLast = 9 };

bool NotReadyYet(uint16_t state)
{
    return state == 7 || state == 8;
}

// A results handle that nobody will wrap goes back to the engine.
void DropResults(RKMM_HANDLE &results)
{
    CTQArchivedResult::ReleaseHandle(results);
}

// A query bound: `none` for the DATE 0, else the DATE as query seconds.
HRESULT QueryBound(DATE date, uint32_t none, uint32_t *out)
{
    if (date == 0) {
        *out = none;
        return S_OK;
    }
    return DateToQuerySeconds(date, out);
}

} // namespace

STDMETHODIMP CTQArchiveSearch::InitSearch(BSTR userId, BSTR text, DATE start, DATE end)
TQ_COM_TRY {
    uint32_t from = 0, to = 0;
    // A date the conversion cannot place (before 1970) is the caller's
    // error, recorded as a bad parameter that no engine value stands
    // behind; the engine is not asked.
    if (FAILED(QueryBound(start, 0, &from)) || FAILED(QueryBound(end, 0xFFFFFFFFu, &to))) {
        SetProviderError(TQErrParameter, -1);
        return E_INVALIDARG;
    }
    CTQTextIn user(userId, true), words(text, true);
    return tqEngineResult(TQArcDefineQuery(m_handle, user.get(), from, to, words.get()), TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQArchiveSearch::Search(LONG first)
TQ_COM_TRY {
    // The engine will not start while a search of this object runs.
    if (FAILED(Stop()))
        return E_FAIL;
    return tqEngineResult(TQArcRangedSearch(m_handle, (uint32_t)first, kTqArcPageSize, kTqArcPageSize),
                          TqMapOnFailure);
}
TQ_COM_CATCH

STDMETHODIMP CTQArchiveSearch::AddParticipant(BSTR userId)
TQ_COM_TRY {
    CTQTextIn user(userId);
    return tqEngineResult(TQArcAddParticipant(m_handle, user.get()), TqMapOnFailure);
}
TQ_COM_CATCH

// Polls once. While the engine says the search still runs the answer is no
// result with S_OK, as for a search that ended without one: the caller
// polls again when it likes and serves its own messages meanwhile, so no
// thread is held for as long as a server says it still searches.
STDMETHODIMP CTQArchiveSearch::GetResult(ITQArchivedResult **result)
TQ_COM_TRY {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    uint16_t state = 0;
    RKMM_HANDLE results = 0;
    uint32_t sessions = 0;
    const int rc = TQArcGetResults(m_handle, &state, &results, &sessions);
    if (rc) {
        DropResults(results);
        return tqEngineResult(rc, TqMapOnFailure);
    }
    if (state != kStateReady && state != kStateReadyLast) {
        DropResults(results);
        return S_OK;
    }
    if (FAILED((tqWrapperCreate<CTQArchivedResult>(results, result, m_owner))))
        return E_FAIL;
    static_cast<CTQArchivedResult *>(*result)->m_sessions = sessions;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQArchiveSearch::Stop()
TQ_COM_TRY {
    return tqEngineResult(TQArcStopSearch(m_handle), TqMapOnFailure);
}
TQ_COM_CATCH

// Learns the number of hits from a search for the first hit alone, then
// searches for all of them in pages.
STDMETHODIMP CTQArchiveSearch::SearchAll(LONG *total)
TQ_COM_TRY {
    if (!total)
        return E_POINTER;
    if (FAILED(Stop()))
        return E_FAIL;
    HRESULT hr = tqEngineResult(TQArcRangedSearch(m_handle, 1, 1, 1), TqMapOnFailure);
    if (FAILED(hr))
        return hr;
    RKMM_HANDLE results = 0;
    for (;;) {
        uint16_t state = 0;
        uint32_t sessions = 0;
        const int rc = TQArcGetResults(m_handle, &state, &results, &sessions);
        if (rc) {
            DropResults(results);
            return tqEngineResult(rc, TqMapOnFailure);
        }
        if (results || !NotReadyYet(state))
            break;
        Sleep(5);
    }
    uint32_t hits = 0;
    const int rc = TQArcGetAvailHits(results, &hits);
    DropResults(results);
    if (FAILED((hr = tqEngineResult(rc, TqMapOnFailure))))
        return hr;
    Stop();
    // No hits: nothing to search for (the engine refuses a total of 0).
    if (hits && FAILED((hr = tqEngineResult(TQArcSearch(m_handle, kTqArcPageSize, hits), TqMapOnFailure))))
        return hr;
    *total = (LONG)hits;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQArchivedResult::GetSessionCount(LONG *count)
TQ_COM_TRY {
    if (!count)
        return E_POINTER;
    *count = (LONG)m_sessions;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQArchivedResult::GetSessionSummary(LONG index, ITQArcSessionSummary **summary)
TQ_COM_TRY {
    if (!summary)
        return E_POINTER;
    *summary = nullptr;
    RKMM_HANDLE hit = 0;
    const int rc = TQArcGetSearchResult(m_handle, (uint32_t)index, &hit);
    return tqArcWrap<CTQArcSessionSummary>(rc, hit, summary, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQArchivedResult::GetTotalHits(LONG *hits)
TQ_COM_TRY {
    return tqArcNumber(&TQArcGetAvailHits, m_handle, hits);
}
TQ_COM_CATCH

STDMETHODIMP CTQArchivedResult::GetMaxHits(LONG *hits)
TQ_COM_TRY {
    if (!hits)
        return E_POINTER;
    *hits = (LONG)kTqArcPageSize;
    return S_OK;
}
TQ_COM_CATCH
