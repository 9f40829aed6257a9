// The rich edit's OLE callback of the read-only views that show other
// users' RTF (the archive viewer, the broadcasts' reading pane).
#ifndef OBJECTREFUSAL_H
#define OBJECTREFUSAL_H

#include <windows.h>
#include <richedit.h>
#include <richole.h>

// It refuses every object that RTF being
// read (or anything pasted) would insert, pictures and embedded objects of
// other users alike; the viewer's own event pictures are inserted directly
// and do not ask. It offers no storage, no data and no menu of its own.
class ObjectRefusal final : public IRichEditOleCallback {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IRichEditOleCallback) {
            *out = static_cast<IRichEditOleCallback *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG left = InterlockedDecrement(&m_refs);
        if (!left)
            delete this;
        return (ULONG)left;
    }
    STDMETHODIMP GetNewStorage(LPSTORAGE *storage) override
    {
        if (storage)
            *storage = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInPlaceContext(LPOLEINPLACEFRAME *, LPOLEINPLACEUIWINDOW *, LPOLEINPLACEFRAMEINFO) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ShowContainerUI(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInsertObject(LPCLSID, LPSTORAGE, LONG) override { return S_FALSE; }
    STDMETHODIMP DeleteObject(LPOLEOBJECT) override { return S_OK; }
    STDMETHODIMP QueryAcceptData(LPDATAOBJECT, CLIPFORMAT *, DWORD, BOOL, HGLOBAL) override { return E_NOTIMPL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(CHARRANGE *, DWORD, LPDATAOBJECT *data) override
    {
        if (data)
            *data = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetDragDropEffect(BOOL, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE *, HMENU *menu) override
    {
        if (menu)
            *menu = nullptr;
        return E_NOTIMPL;
    }

private:
    virtual ~ObjectRefusal() = default;
    volatile LONG m_refs = 1;
};

#endif
