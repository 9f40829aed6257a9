// Connection point table, the container's lookup and the two enumerators.
#include "tqatlcp.h"

#include <new>

#include "tqatlobject.h"

namespace {

// Items of the enumerators hold a reference to their object.
void Hold(IConnectionPoint *cp)
{
    cp->AddRef();
}
void Drop(IConnectionPoint *cp)
{
    cp->Release();
}
// These overloads let CComEnumSnapshot treat both item kinds alike: a connection point is counted
// itself, a CONNECTDATA through its pUnk.
void Hold(const CONNECTDATA &cd)
{
    cd.pUnk->AddRef();
}
void Drop(const CONNECTDATA &cd)
{
    cd.pUnk->Release();
}

// A snapshot enumerator: its items are fixed when it is made; Clone copies
// them with the position. Like any enumerator it serves one caller at a
// time, so its position takes no lock.
template <class IEnum, class Item> class CComEnumSnapshot : public CComObjectRootEx<CComSingleThreadModel>,
                                                            public IEnum {
public:
    BEGIN_COM_MAP(CComEnumSnapshot)
    COM_INTERFACE_ENTRY(IEnum)
    END_COM_MAP()

    ~CComEnumSnapshot()
    {
        for (const Item &i : m_items)
            Drop(i);
    }

    // Takes over the references of `items`.
    static HRESULT Create(std::vector<Item> &&items, size_t pos, IEnum **out)
    {
        CComObject<CComEnumSnapshot> *e;
        HRESULT hr = CComObject<CComEnumSnapshot>::CreateInstance(&e);
        if (FAILED(hr)) {
            // The references were handed over with the call, so they are released here on failure
            // too; callers have nothing to clean up after Create.
            for (const Item &i : items)
                Drop(i);
            return hr;
        }
        e->m_items = std::move(items);
        e->m_pos = pos;
        *out = e;
        return S_OK;
    }

    STDMETHOD(Next)(ULONG count, Item *out, ULONG *fetched) override
    {
        // Without `fetched` the caller could not tell how many items arrived, so null is accepted
        // only for a count of at most one.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        for (; n < count && m_pos < m_items.size(); ++n, ++m_pos) {
            out[n] = m_items[m_pos];
            Hold(out[n]);
        }
        if (fetched)
            *fetched = n;
        // With three items and the position at 2, Next(2) delivers one item, sets *fetched to 1
        // and returns S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG count) override
    {
        // Comparing with what is left keeps the position within the items: with three items at
        // position 1, Skip(5) stops at 3 and returns S_FALSE.
        size_t left = m_items.size() - m_pos;
        m_pos += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHOD(Reset)() override
    {
        m_pos = 0;
        return S_OK;
    }
    STDMETHOD(Clone)(IEnum **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        std::vector<Item> copy;
        try {
            // Only this copy can throw here, and it comes before any Hold, so a failure leaves no
            // references to give back.
            copy = m_items;
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
        for (const Item &i : copy)
            Hold(i);
        return Create(std::move(copy), m_pos, out);
    }

private:
    std::vector<Item> m_items;
    size_t m_pos = 0;
};

} // namespace

// Only stores its arguments. `container` must not be called yet, because IConnectionPointImpl
// builds this member while the owner is still under construction. The IID is kept by reference and
// has to outlive the object.
CComConnectionPoint::CComConnectionPoint(const IID &iid, void *owner, ContainerFunc container)
    : m_iid(iid), m_owner(owner), m_container(container)
{
}

// Releases the sinks that never called Unadvise; emptied slots are null and are passed over.
CComConnectionPoint::~CComConnectionPoint()
{
    for (IUnknown *s : m_sinks)
        if (s)
            s->Release();
}

STDMETHODIMP CComConnectionPoint::QueryInterface(REFIID iid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        *ppv = static_cast<IConnectionPoint *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CComConnectionPoint::AddRef()
{
    // Counting on the container means that a client holding just the connection point keeps the
    // whole object alive, and with it this member.
    return m_container(m_owner)->AddRef();
}

STDMETHODIMP_(ULONG) CComConnectionPoint::Release()
{
    return m_container(m_owner)->Release();
}

STDMETHODIMP CComConnectionPoint::GetConnectionInterface(IID *iid)
{
    if (!iid)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

STDMETHODIMP CComConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer **out)
{
    if (!out)
        return E_POINTER;
    *out = m_container(m_owner);
    (*out)->AddRef();
    return S_OK;
}

STDMETHODIMP CComConnectionPoint::Advise(IUnknown *sink, DWORD *cookie)
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    // The sink's own code runs in QueryInterface, so this happens before the lock is taken. The
    // reference it returns becomes the table's, released by Unadvise or the destructor.
    IUnknown *p = nullptr;
    if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void **>(&p))) || !p)
        return CONNECT_E_CANNOTCONNECT;
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    // With slots A, empty, C the new sink lands in slot 1 and gets cookie 2. A cookie can
    // therefore be given out again once its sink has left.
    size_t slot = 0;
    while (slot < m_sinks.size() && m_sinks[slot])
        ++slot;
    try {
        if (slot == m_sinks.size())
            m_sinks.push_back(p);
        else
            m_sinks[slot] = p;
    } catch (const std::bad_alloc &) {
        p->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = (DWORD)(slot + 1);
    return S_OK;
}

STDMETHODIMP CComConnectionPoint::Unadvise(DWORD cookie)
{
    IUnknown *p = nullptr;
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        // Zero is refused before the subtraction, since cookie 1 stands for slot 0. An already
        // emptied slot counts as no connection, so a second Unadvise with the same cookie fails.
        if (cookie == 0 || cookie > m_sinks.size() || !m_sinks[cookie - 1])
            return CONNECT_E_NOCONNECTION;
        p = m_sinks[cookie - 1];
        // The slot is emptied, not erased: erasing would shift the later sinks and make their
        // cookies point at the wrong slots.
        m_sinks[cookie - 1] = nullptr;
    }
    // The sink may run code on its final release: not under the lock.
    p->Release();
    return S_OK;
}

std::vector<CComPtr<IUnknown>> CComConnectionPoint::GetSinks()
{
    std::vector<CComPtr<IUnknown>> copy;
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    try {
        // Reserving the full size up front makes this the only allocation, so the loop below
        // cannot fail halfway through the table.
        copy.reserve(m_sinks.size());
    } catch (const std::bad_alloc &) {
        // Out of memory: no sink is called.
        return copy;
    }
    // Null slots are copied as well, so an index in the copy plus one is still the sink's cookie.
    for (IUnknown *s : m_sinks)
        copy.emplace_back(s);
    return copy;
}

STDMETHODIMP CComConnectionPoint::EnumConnections(IEnumConnections **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<CONNECTDATA> items;
    try {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        // The space is reserved before the first AddRef, so no push_back can throw between taking
        // a reference and recording it.
        items.reserve(m_sinks.size());
        for (size_t i = 0; i < m_sinks.size(); ++i)
            if (m_sinks[i]) {
                m_sinks[i]->AddRef();
                // Empty slots are left out, so the cookie comes from the table index: with slots
                // A, empty, C the items carry cookies 1 and 3.
                items.push_back(CONNECTDATA{m_sinks[i], (DWORD)(i + 1)});
            }
    } catch (const std::bad_alloc &) {
        for (const CONNECTDATA &cd : items)
            cd.pUnk->Release();
        return E_OUTOFMEMORY;
    }
    return CComEnumSnapshot<IEnumConnections, CONNECTDATA>::Create(std::move(items), 0, out);
}

namespace tqatl {

HRESULT FindConnectionPoint(void *self, const CPMapEntry *map, REFIID iid, IConnectionPoint **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The map ends at the entry whose piid is null. The reference added for the caller counts on
    // the container.
    for (const CPMapEntry *e = map; e->piid; ++e)
        if (IsEqualIID(iid, *e->piid)) {
            *out = e->locate(self);
            (*out)->AddRef();
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

HRESULT EnumConnectionPoints(void *self, const CPMapEntry *map, IEnumConnectionPoints **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<IConnectionPoint *> items;
    try {
        for (const CPMapEntry *e = map; e->piid; ++e) {
            IConnectionPoint *cp = e->locate(self);
            // The pointer is stored before its reference is taken. If push_back throws, this one
            // has no reference yet, and the handler releases exactly those in the list.
            items.push_back(cp);
            cp->AddRef();
        }
    } catch (const std::bad_alloc &) {
        for (IConnectionPoint *cp : items)
            cp->Release();
        return E_OUTOFMEMORY;
    }
    return CComEnumSnapshot<IEnumConnectionPoints, IConnectionPoint *>::Create(std::move(items), 0, out);
}

} // namespace tqatl
