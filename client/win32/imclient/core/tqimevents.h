// CIMEvents: the minimal IDispatch base of the client's provider-event
// sinks. It answers IUnknown, IDispatch and _ITQIMProviderEvents and counts
// references, but never deletes itself: the owner that advised the sink
// deletes it after unadvising. Derived sinks implement Invoke; events may
// arrive on any thread.
#ifndef TQIMEVENTS_H
#define TQIMEVENTS_H

#include <windows.h>
#include <oaidl.h>

class CIMEvents : public IDispatch {
public:
    CIMEvents() : m_refs(1) {}
    virtual ~CIMEvents() {}
    CIMEvents(const CIMEvents &) = delete;
    CIMEvents &operator=(const CIMEvents &) = delete;

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    // Answers the new count; the object stays.
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetTypeInfoCount)(UINT *count) override;
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo **info) override;
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *excep, UINT *argErr) override = 0;

private:
    volatile LONG m_refs;
};

#endif
