// CTQSession: the session broker's one creatable class. On the first
// GetIMProvider it creates every provider registered under the machine's
// SOFTWARE\Ostrel\Quillet key, connects its own sink to each, and answers
// the first instant-messaging one; the providers' events reach the sinks
// connected to the session object.
#ifndef TQSESSION_H
#define TQSESSION_H

#include "imapi.h"
#include "util/tqalist.h"
#include "tqatl.h"
#include "tqsessionres.h"

class CTQSession : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CTQSession, &CLSID_TQSession>,
                   public IDispatchImpl<ITQSession, &IID_ITQSession>,
                   public IConnectionPointContainerImpl<CTQSession>,
                   public IConnectionPointImpl<CTQSession, &DIID__ITQIMProviderEvents> {
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_TQSESSION)

    BEGIN_COM_MAP(CTQSession)
    COM_INTERFACE_ENTRY(ITQSession)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CTQSession)
    CONNECTION_POINT_ENTRY(DIID__ITQIMProviderEvents)
    END_CONNECTION_POINT_MAP()

    CTQSession() : m_enumerated(false) {}
    // Disconnects every provider record and lets it go (a record the
    // provider is firing into goes once that event has passed).
    void FinalRelease();

    // ITQSession
    STDMETHOD(GetIMProvider)(ITQIMProvider **provider) override;

private:
    void EnumerateProviders();
    // Creates, records and advises the provider of one subkey; answers false
    // when the enumeration ends after it.
    bool AddProvider(const wchar_t *name);

    // CProvider records, in registry order.
    CAList m_providers;
    bool m_enumerated;
};

#endif
