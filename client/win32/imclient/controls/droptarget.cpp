/*
 * Implements an OLE drop target that offers only copying and leaves the handling of drops to
 * deriving classes. Register takes an external lock and registers the object for a window, after
 * which OLE calls the drag methods; Revoke undoes both. The object lives by its reference count
 * and must be created with new, since the last Release deletes it.
 */
#include "droptarget.h"

#include <shellapi.h>

// The count starts at 0, so a creator that wants to keep the object has to call AddRef itself.
CDropTarget::CDropTarget() : m_held(nullptr), m_refs(0), m_hwnd(nullptr) {}

CDropTarget::~CDropTarget()
{
    if (m_held)
        m_held->Release();
}

STDMETHODIMP CDropTarget::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
        *out = static_cast<IDropTarget *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDropTarget::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CDropTarget::Release()
{
    if (--m_refs == 0) {
        delete this;
        // The count can no longer be read here, because the object is gone.
        return 0;
    }
    return m_refs;
}

STDMETHODIMP CDropTarget::DragEnter(IDataObject *, DWORD, POINTL, DWORD *effect)
{
    // The effect comes in as what the source allows. Copy and move (3) becomes copy (1); move
    // alone (2) becomes 0, which refuses the drop.
    if (effect)
        *effect &= DROPEFFECT_COPY;
    return S_OK;
}

STDMETHODIMP CDropTarget::DragOver(DWORD, POINTL, DWORD *effect)
{
    if (effect)
        *effect &= DROPEFFECT_COPY;
    return S_OK;
}

STDMETHODIMP CDropTarget::DragLeave()
{
    if (m_held)
        m_held->Release();
    m_held = nullptr;
    return S_OK;
}

// Reads the dropped file names, if any, and does nothing with them.
STDMETHODIMP CDropTarget::Drop(IDataObject *data, DWORD, POINTL, DWORD *)
{
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (data && SUCCEEDED(data->GetData(&format, &medium))) {
        HDROP drop = (HDROP)medium.hGlobal;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; i++) {
            wchar_t name[MAX_PATH];
            DragQueryFileW(drop, i, name, MAX_PATH);
        }
        ReleaseStgMedium(&medium);
    }
    return S_OK;
}

bool CDropTarget::Register(HWND hwnd)
{
    m_hwnd = hwnd;
    CoLockObjectExternal(static_cast<IDropTarget *>(this), TRUE, FALSE);
    HRESULT hr = RegisterDragDrop(hwnd, this);
    // A window can have only one drop target, so the earlier one has to be revoked before the
    // second attempt.
    if (hr == DRAGDROP_E_ALREADYREGISTERED) {
        RevokeDragDrop(hwnd);
        hr = RegisterDragDrop(hwnd, this);
    }
    // Without a registration nothing will revoke it: the lock goes again,
    // leaving the object to its holders.
    if (FAILED(hr))
        CoLockObjectExternal(static_cast<IDropTarget *>(this), FALSE, FALSE);
    return SUCCEEDED(hr);
}

HRESULT CDropTarget::Revoke()
{
    // The registration's reference goes first and the lock second. The object may be gone after
    // that call, so no member may be used after it.
    RevokeDragDrop(m_hwnd);
    return CoLockObjectExternal(static_cast<IDropTarget *>(this), FALSE, TRUE);
}
