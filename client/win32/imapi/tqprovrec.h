// CProvider: the broker's record of one created provider. The record is
// also the broker's event sink on that provider: every event it receives is
// passed on, unchanged and on the same thread, to the sinks connected to its
// session object.
//
// The provider fires from a copy of its sinks that holds a reference on
// each, so an event may still be on its way into the record after the
// session has unadvised it. The record therefore counts its own references
// and deletes itself on the last Release (the sink base it carries never
// deletes); the session only disconnects it and lets its reference go. A
// disconnected record passes nothing on.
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
    // than 100 characters. The one reference the record starts with is the
    // session's.
    CProvider(CTQSession *session, ITQIMProvider *provider, const wchar_t *name);

    STDMETHOD_(ULONG, AddRef)() override;
    // The last reference deletes the record, which releases its provider.
    STDMETHOD_(ULONG, Release)() override;

    // Connects this sink to the provider's event connection point; a failure
    // leaves the record without cookie.
    void Advise();
    // The session goes: nothing is passed on from now on, and the sink is
    // unadvised when it was advised.
    void Disconnect();

    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *excep, UINT *argErr) override;

    int m_kind;
    ITQIMProvider *m_provider;
    // The registry subkey name: the provider's class id text.
    wchar_t m_name[100];
    DWORD m_cookie;

private:
    ~CProvider() override;

    volatile LONG m_count;
    // The owning session, no reference held; read and cleared under the
    // lock, so that the session never goes while an event copies its sinks.
    CComCriticalSection m_sessionLock;
    CTQSession *m_session;
};

#endif
