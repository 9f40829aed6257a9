// Interface pointer holder: releases what it holds, adds a reference on copy.
#ifndef TQATLPTR_H
#define TQATLPTR_H

#include <objbase.h>

#include <memory>

// Keeps one COM reference for a non-null pointer and passes it between holders, raw pointers and
// out parameters. Construction and assignment from a raw pointer add a reference, while Attach
// takes one over and the move operations carry theirs across without touching the count. Members
// that replace a held pointer store the new value in p before they release the old object, because
// that Release may run code that comes back to this holder.
template <class T> class CComPtr {
public:
    CComPtr() : p(nullptr) {}
    CComPtr(T *lp) : p(lp)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr &o) : CComPtr(o.p) {}
    CComPtr(CComPtr &&o) noexcept : p(o.p) { o.p = nullptr; }
    ~CComPtr()
    {
        if (p)
            p->Release();
    }
    CComPtr &operator=(T *lp)
    {
        // AddRef comes before the old Release, so assigning the pointer already held at count 1
        // goes 1, 2, 1 and does not reach 0.
        if (lp)
            lp->AddRef();
        T *old = p;
        p = lp;
        if (old)
            old->Release();
        return *this;
    }
    CComPtr &operator=(const CComPtr &o) { return *this = o.p; }
    CComPtr &operator=(CComPtr &&o) noexcept
    {
        // std::addressof is needed because operator& of this class releases what the holder has.
        if (this != std::addressof(o)) {
            T *old = p;
            p = o.p;
            o.p = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }

    operator T *() const { return p; }
    T *operator->() const { return p; }
    // For out parameters: releases what is held first.
    T **operator&()
    {
        Release();
        return &p;
    }
    bool operator!() const { return p == nullptr; }

    void Release()
    {
        T *old = p;
        p = nullptr;
        if (old)
            old->Release();
    }
    // Takes over a reference the caller owns.
    void Attach(T *lp)
    {
        T *old = p;
        p = lp;
        if (old)
            old->Release();
    }
    // Gives up the reference without releasing it.
    T *Detach()
    {
        T *r = p;
        p = nullptr;
        return r;
    }
    // Hands out a new reference.
    HRESULT CopyTo(T **out) const
    {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q> HRESULT QueryInterface(Q **out) const
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void **>(out));
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer = nullptr, DWORD ctx = CLSCTX_ALL)
    {
        Release();
        return ::CoCreateInstance(clsid, outer, ctx, __uuidof(T), reinterpret_cast<void **>(&p));
    }

    T *p;
};

#endif
