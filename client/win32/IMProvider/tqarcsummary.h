// CTQArcSessionSummary: one hit of an archive search, the summary of a
// recorded session (when, who, what kind, an excerpt), which opens the
// whole session.
#ifndef TQARCSUMMARY_H
#define TQARCSUMMARY_H

#include "tqcontract.h"
#include "tqwrapper.h"

// The session kind for the engine's conference type.
TQSessionType tqArcSessionTypeFromEngine(uint32_t type);

class CTQArcSessionSummary : public CTQWrapper<&TQArcReleaseSearchResult>, public ITQArcSessionSummary {
public:
    BEGIN_COM_MAP(CTQArcSessionSummary)
    COM_INTERFACE_ENTRY(ITQArcSessionSummary)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetStartTime)(DATE *time) override;
    STDMETHOD(GetEndTime)(DATE *time) override;
    STDMETHOD(GetParticipantCount)(LONG *count) override;
    STDMETHOD(GetParticipantID)(LONG index, BSTR *name) override;
    STDMETHOD(GetText)(BSTR *text) override;
    STDMETHOD(GetSession)(ITQArcSession **session) override;
    STDMETHOD(GetType)(TQSessionType *type) override;
};

#endif
