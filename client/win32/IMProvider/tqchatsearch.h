// CTQChatSearch and CTQChatResult: a search for the chat rooms the server
// publishes, and one list of the rooms it found.
#ifndef TQCHATSEARCH_H
#define TQCHATSEARCH_H

#include "tqcontract.h"
#include "tqwrapper.h"

// How long GetResult waits for the engine's answer before RPC_E_TIMEOUT.
const uint32_t kTqChatSearchWaitMs = 2000;

class CTQChatSearch : public CTQWrapper<&TQReleaseChatSearch>, public ITQChatSearch {
public:
    BEGIN_COM_MAP(CTQChatSearch)
    COM_INTERFACE_ENTRY(ITQChatSearch)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetResult)(ITQChatResult **result) override;
    STDMETHOD(Search)() override;
    STDMETHOD(Stop)() override;
};

class CTQChatResult : public CTQWrapper<&TQReleaseChatResults>, public ITQChatResult {
public:
    CTQChatResult() : m_count(0) {}

    BEGIN_COM_MAP(CTQChatResult)
    COM_INTERFACE_ENTRY(ITQChatResult)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()

    STDMETHOD(GetCount)(long *count) override;
    STDMETHOD(GetChat)(long index, ITQChat **chat) override;

    // The number of rooms the search reported with the results handle.
    uint32_t m_count;
};

// Hands out a new chat search object that owns `search` from then on (the
// handle is released when the object cannot be made: E_FAIL).
HRESULT tqChatSearchCreate(RKMM_HANDLE search, ITQChatSearch **out, IUnknown *owner);

#endif
