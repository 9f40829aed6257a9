// CTQUserSearch: defines a full or basic query, starts it and waits for the
// server's answer; the results are handed out as contact objects. Every
// engine result is recorded as the provider's last error.
#include "tqusersearch.h"

#include "tqcontact.h"
#include "tqproverror.h"

namespace {

// Search states of the engine: finished (2, 4) and failed (3, 5).
bool Finished(uint16_t state)
{
    return state == 2 || state == 4;
}

// A state that neither test accepts, 0 or 1 for example, keeps WaitForResults polling.
bool Failed(uint16_t state)
{
    return state == 3 || state == 5;
}

// The engine result recorded for a search the server failed.
const long kSearchFailed = 0x8912;
const DWORD kPollMs = 50;
// The index that asks the engine for the state and count only.
const uint32_t kStateOnly = 0xFFFFFFFFu;

} // namespace

uint8_t tqSearchOperatorToEngine(TQSearchOperator op)
{
    switch (op) {
    case TQSearchContains:
        return 17;
    case TQSearchEquals:
        return 4;
    default:
        return 19;
    }
}

HRESULT tqUserSearchCreate(RKMM_HANDLE search, ITQUserSearch **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQUserSearch>(search, out, owner);
}

STDMETHODIMP CTQUserSearch::Search(TQSearchOperator firstNameOp, BSTR firstName, TQSearchOperator lastNameOp,
                                   BSTR lastName, TQSearchOperator userIdOp, BSTR userId, TQSearchOperator titleOp,
                                   BSTR title, TQSearchOperator deptOp, BSTR department, long *count)
TQ_COM_TRY {
    if (!count)
        return E_POINTER;
    *count = 0;
    // Named objects, because the pointers from get() must stay valid until the engine call below
    // returns.
    CTQTextIn first(firstName, true), last(lastName, true), id(userId, true), job(title, true),
        dept(department, true);
    int rc = TQDefineFullQuery(m_handle, first.get(), tqSearchOperatorToEngine(firstNameOp), last.get(),
                               tqSearchOperatorToEngine(lastNameOp), id.get(), tqSearchOperatorToEngine(userIdOp),
                               job.get(), tqSearchOperatorToEngine(titleOp), dept.get(),
                               tqSearchOperatorToEngine(deptOp));
    // The || stops at the first failure, so a query the engine refuses is never started. The
    // caller sees E_FAIL in both cases; the engine's own code is left in the provider's last
    // error.
    if (FAILED(tqEngineResult(rc, TqMapAlways)) || FAILED(tqEngineResult(TQSearch(m_handle), TqMapAlways)))
        return E_FAIL;
    return WaitForResults(count);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSearch::BasicSearch(BSTR name, long *count)
TQ_COM_TRY {
    if (!count)
        return E_POINTER;
    *count = 0;
    // The temporary text lives until the end of the full expression, so it outlasts the define
    // call that reads it.
    if (FAILED(tqEngineResult(TQDefineBasicQuery(m_handle, CTQTextIn(name, true).get()), TqMapAlways)) ||
        FAILED(tqEngineResult(TQSearch(m_handle), TqMapAlways)))
        return E_FAIL;
    return WaitForResults(count);
}
TQ_COM_CATCH

HRESULT CTQUserSearch::WaitForResults(long *count)
{
    // Set before the first poll, so that a Stop arriving during the loop has something to clear.
    m_waiting = true;
    while (m_waiting) {
        // Sleeping comes first, so even a search that finishes at once takes one interval to
        // report.
        Sleep(kPollMs);
        uint16_t state = 0;
        uint32_t found = 0;
        // No contact handle is asked for here (the null argument), so a poll leaves nothing to
        // release.
        const int rc = TQGetSearchResults(m_handle, kStateOnly, &state, nullptr, &found);
        if (rc) {
            MapEngineError(rc);
            m_waiting = false;
            *count = 0;
            return E_FAIL;
        }
        *count = (long)found;
        // The count is already stored at this point, which is why a wait ended by Stop still
        // reports what the latest poll found.
        if (Finished(state)) {
            m_waiting = false;
            return S_OK;
        }
        if (Failed(state)) {
            // The poll itself succeeded here (rc is 0), so there is no engine code to record and
            // the fixed one stands in for it.
            MapEngineError(kSearchFailed);
            m_waiting = false;
            *count = 0;
            return E_FAIL;
        }
    }
    // Reached only when Stop cleared the flag. That counts as success: if the last poll found 3
    // people, the caller gets S_OK and 3.
    return S_OK;
}

STDMETHODIMP CTQUserSearch::GetResult(long index, ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    const int rc = TQGetSearchResults(m_handle, (uint32_t)index, nullptr, &handle, nullptr);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, false, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQUserSearch::Stop()
TQ_COM_TRY {
    // Cleared before the engine is asked, so the waiting thread leaves its loop even if
    // TQStopSearch fails.
    m_waiting = false;
    return tqEngineResult(TQStopSearch(m_handle), TqMapAlways);
}
TQ_COM_CATCH
