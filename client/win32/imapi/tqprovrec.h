// CProvider: the broker's record of one created provider. The record is
// also the broker's event sink on that provider: every event it receives is
// passed on, unchanged and on the same thread, to the sinks connected to its
// session object.
#ifndef TQPROVREC_H
#define TQPROVREC_H

#include "imapi.h"
#include "tqatl.h"
#include "core/tqimevents.h"

class CTQSession;

enum TQProviderKind {
    TQ_PROVIDER_BUILDING = 0,
    TQ_PROVIDER_IM = 1,
    TQ_PROVIDER_VOICE = 2,
};

class CProvider : public CIMEvents {
public:
    // Takes over the creation's reference of `provider`; `name` has fewer
    // than 100 characters.
    CProvider(CTQSession *session, ITQIMProvider *provider, const wchar_t *name);
    // Unadvises the sink when advised, releases the provider.
    ~CProvider() override;

    // Connects this sink to the provider's event connection point; a failure
    // leaves the record without cookie.
    void Advise();

    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *excep, UINT *argErr) override;

    int m_kind;
    ITQIMProvider *m_provider;
    // The registry subkey name: the provider's class id text.
    wchar_t m_name[100];
    DWORD m_cookie;
    // The owning session; no reference is held.
    CTQSession *m_session;
};

#endif
