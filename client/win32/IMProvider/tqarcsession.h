// CTQArcSession and CTQArcSessionEvent: a recorded session fetched from the
// archive service, and its events (joins, messages, files ...) one by one.
#ifndef TQARCSESSION_H
#define TQARCSESSION_H

#include "tqcontract.h"
#include "tqwrapper.h"

// The event kind for the engine's event type.
TQEventType tqArcEventTypeFromEngine(uint32_t type);

class CTQArcSession : public CTQWrapper<&TQArcReleaseSession>, public ITQArcSession {
public:
    BEGIN_COM_MAP(CTQArcSession)
    COM_INTERFACE_ENTRY(ITQArcSession)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetEventCount)(LONG *count) override;
    STDMETHOD(GetEvent)(LONG index, ITQArcSessionEvent **event) override;
};

class CTQArcSessionEvent : public CTQWrapper<&TQArcReleaseEvent>, public ITQArcSessionEvent {
public:
    BEGIN_COM_MAP(CTQArcSessionEvent)
    COM_INTERFACE_ENTRY(ITQArcSessionEvent)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetType)(TQEventType *type) override;
    STDMETHOD(GetTime)(DATE *time) override;
    STDMETHOD(GetText)(BSTR *text) override;
    STDMETHOD(GetSource)(BSTR *source) override;
    STDMETHOD(GetTarget)(BSTR *target) override;
    STDMETHOD(GetPlainText)(BSTR *text) override;
};

#endif
