// Connection points. A class that fires events derives from
// IConnectionPointContainerImpl<T> and from IConnectionPointImpl<T, &IID> for
// each source interface, and lists them in its connection point map.
//
// Each connection point keeps a table of sinks: a new sink takes the first
// free slot (its cookie is the slot number + 1), Unadvise empties its slot.
// The table is locked; GetSinks copies it in slot order, with a reference on
// each sink taken under the lock, so events are fired outside the lock from
// the copy while other threads advise and unadvise.
#ifndef TQATLCP_H
#define TQATLCP_H

#include <ocidl.h>
#include <olectl.h>

#include <vector>

#include "tqatlptr.h"
#include "tqatlsync.h"

// The connection point object proper. It is a member, not a base, of the
// class: its IUnknown answers for the connection point itself, while its
// reference count is the container's.
class CComConnectionPoint : public IConnectionPoint {
public:
    typedef IConnectionPointContainer *(*ContainerFunc)(void *owner);
    CComConnectionPoint(const IID &iid, void *owner, ContainerFunc container);
    virtual ~CComConnectionPoint();

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetConnectionInterface)(IID *iid) override;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **out) override;
    STDMETHOD(Advise)(IUnknown *sink, DWORD *cookie) override;
    STDMETHOD(Unadvise)(DWORD cookie) override;
    STDMETHOD(EnumConnections)(IEnumConnections **out) override;

    // The table in slot order, empty slots as null, each sink with a
    // reference of the copy's own; empty when memory runs out.
    std::vector<CComPtr<IUnknown>> GetSinks();

private:
    const IID &m_iid;
    void *m_owner;
    ContainerFunc m_container;
    CComCriticalSection m_lock;
    std::vector<IUnknown *> m_sinks;
};

template <class T, const IID *piid> class IConnectionPointImpl {
public:
    IConnectionPointImpl() : m_cp(*piid, this, &ContainerOf) {}

    IConnectionPoint *GetConnectionPoint() { return &m_cp; }
    std::vector<CComPtr<IUnknown>> GetSinks() { return m_cp.GetSinks(); }

private:
    static IConnectionPointContainer *ContainerOf(void *self)
    {
        return static_cast<T *>(static_cast<IConnectionPointImpl *>(self));
    }
    CComConnectionPoint m_cp;
};

namespace tqatl {

struct CPMapEntry {
    const IID *piid;
    IConnectionPoint *(*locate)(void *self);
};

template <class C, const IID *piid> IConnectionPoint *LocateCP(void *self)
{
    return static_cast<IConnectionPointImpl<C, piid> *>(static_cast<C *>(self))->GetConnectionPoint();
}

HRESULT FindConnectionPoint(void *self, const CPMapEntry *map, REFIID iid, IConnectionPoint **out);
HRESULT EnumConnectionPoints(void *self, const CPMapEntry *map, IEnumConnectionPoints **out);

} // namespace tqatl

#define BEGIN_CONNECTION_POINT_MAP(cls)                                                                      \
public:                                                                                                      \
    typedef cls _CPMapClass;                                                                                 \
    static const tqatl::CPMapEntry *GetConnMap()                                                             \
    {                                                                                                        \
        static const tqatl::CPMapEntry entries[] = {
#define CONNECTION_POINT_ENTRY(iid) {&iid, &tqatl::LocateCP<_CPMapClass, &iid>},
#define END_CONNECTION_POINT_MAP()                                                                           \
    {nullptr, nullptr}                                                                                       \
    }                                                                                                        \
    ;                                                                                                        \
    return entries;                                                                                          \
    }

template <class T> class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **out) override
    {
        return tqatl::EnumConnectionPoints(static_cast<T *>(this), T::GetConnMap(), out);
    }
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint **out) override
    {
        return tqatl::FindConnectionPoint(static_cast<T *>(this), T::GetConnMap(), iid, out);
    }
};

#endif
