// CTQArchiveSearch and CTQArchivedResult: a search of the archive service
// on the archive user's session, and one page of its hits.
#ifndef TQARCSEARCH_H
#define TQARCSEARCH_H

#include "tqcontract.h"
#include "tqwrapper.h"

// Hits per page of every search, and the answer of GetMaxHits.
const uint32_t kTqArcPageSize = 100;

class CTQArchiveSearch : public CTQWrapper<&TQArcReleaseSearch>, public ITQArchiveSearch {
public:
    BEGIN_COM_MAP(CTQArchiveSearch)
    COM_INTERFACE_ENTRY(ITQArchiveSearch)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(InitSearch)(BSTR userId, BSTR text, DATE start, DATE end) override;
    STDMETHOD(Search)(LONG first) override;
    STDMETHOD(AddParticipant)(BSTR userId) override;
    STDMETHOD(GetResult)(ITQArchivedResult **result) override;
    STDMETHOD(Stop)() override;
    STDMETHOD(SearchAll)(LONG *total) override;
};

class CTQArchivedResult : public CTQWrapper<&TQArcReleaseResults>, public ITQArchivedResult {
public:
    CTQArchivedResult() : m_sessions(0) {}

    BEGIN_COM_MAP(CTQArchivedResult)
    COM_INTERFACE_ENTRY(ITQArchivedResult)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetSessionCount)(LONG *count) override;
    STDMETHOD(GetSessionSummary)(LONG index, ITQArcSessionSummary **summary) override;
    STDMETHOD(GetTotalHits)(LONG *hits) override;
    STDMETHOD(GetMaxHits)(LONG *hits) override;

    // The number of sessions the engine gave with the results handle.
    uint32_t m_sessions;
};

#endif
