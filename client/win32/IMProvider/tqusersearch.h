// CTQUserSearch: a search of the server's directory for people, around one
// engine search handle; Search and BasicSearch block their caller while the
// server searches.
#ifndef TQUSERSEARCH_H
#define TQUSERSEARCH_H

#include <atomic>

#include "tqcontract.h"
#include "tqwrapper.h"

class CTQUserSearch : public CTQWrapper<&TQReleaseSearch>, public ITQUserSearch {
public:
    CTQUserSearch() : m_waiting(false) {}

    BEGIN_COM_MAP(CTQUserSearch)
    COM_INTERFACE_ENTRY(ITQUserSearch)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(Search)(TQSearchOperator firstNameOp, BSTR firstName, TQSearchOperator lastNameOp, BSTR lastName,
                      TQSearchOperator userIdOp, BSTR userId, TQSearchOperator titleOp, BSTR title,
                      TQSearchOperator deptOp, BSTR department, long *count) override;
    STDMETHOD(BasicSearch)(BSTR name, long *count) override;
    STDMETHOD(GetResult)(long index, ITQContact **contact) override;
    STDMETHOD(Stop)() override;

    // Polls the started search every 50 ms, without a time limit, until it
    // finishes or fails or Stop (from another thread) ends the wait; the
    // count of results goes to `count` as each poll gives it.
    HRESULT WaitForResults(long *count);

private:
    // Set while WaitForResults polls; Stop clears it from any thread.
    std::atomic<bool> m_waiting;
};

// The engine's code of a directory-search operator: contains 17, equals 4,
// starts-with and any other value 19.
uint8_t tqSearchOperatorToEngine(TQSearchOperator op);

// Hands out a new search object that owns `search` from then on (the handle
// is released when the object cannot be made: E_FAIL).
HRESULT tqUserSearchCreate(RKMM_HANDLE search, ITQUserSearch **out, IUnknown *owner);

#endif
