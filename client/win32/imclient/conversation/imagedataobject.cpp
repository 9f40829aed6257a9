/*
 * Turns a bitmap into a static OLE picture and puts it at the selection of a rich-edit control.
 * InsertBitmap wraps a copy of the caller's bitmap in a small data object through NewWithBitmap,
 * lets OLE build the picture from that object in storage held in memory, and hands the result to
 * the control. The data object owns the copy in its one medium: SetData takes it over, GetData
 * gives out duplicates, and the destructor frees it with the last reference.
 */
#include "imagedataobject.h"

#include <new>

namespace {

long g_liveObjects = 0;

template <class T> void ReleaseAndClear(T *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

// References start at 0, so a new object belongs to nobody until QueryInterface or AddRef makes
// the first one.
CImageDataObject::CImageDataObject() : m_refs(0), m_format(), m_medium()
{
    m_medium.tymed = TYMED_NULL;
    g_liveObjects++;
}

CImageDataObject::~CImageDataObject()
{
    ReleaseStgMedium(&m_medium);
    g_liveObjects--;
}

long CImageDataObject::LiveObjects() { return g_liveObjects; }

STDMETHODIMP CImageDataObject::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
        *object = static_cast<IDataObject *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CImageDataObject::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CImageDataObject::Release()
{
    ULONG refs = --m_refs;
    if (!refs)
        delete this;
    return refs;
}

STDMETHODIMP CImageDataObject::GetData(FORMATETC *, STGMEDIUM *medium)
{
    if (!medium)
        return E_POINTER;
    if (m_medium.tymed != TYMED_GDI || !m_medium.hBitmap)
        return DV_E_FORMATETC;
    // The receiver owns the medium it gets and frees it, so it gets a duplicate and the held
    // bitmap stays usable for further calls.
    HBITMAP copy = (HBITMAP)OleDuplicateData(m_medium.hBitmap, CF_BITMAP, 0);
    if (!copy)
        return E_OUTOFMEMORY;
    medium->tymed = TYMED_GDI;
    medium->hBitmap = copy;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

STDMETHODIMP CImageDataObject::SetData(FORMATETC *format, STGMEDIUM *medium, BOOL)
{
    if (!format || !medium)
        return E_POINTER;
    // What was held is freed first. The struct is then copied with its handle, so the new bitmap
    // belongs to this object and the caller must not delete it.
    ReleaseStgMedium(&m_medium);
    m_format = *format;
    m_medium = *medium;
    return S_OK;
}

STDMETHODIMP CImageDataObject::GetDataHere(FORMATETC *, STGMEDIUM *) { return E_NOTIMPL; }

STDMETHODIMP CImageDataObject::QueryGetData(FORMATETC *) { return E_NOTIMPL; }

STDMETHODIMP CImageDataObject::GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) { return E_NOTIMPL; }

STDMETHODIMP CImageDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC **) { return E_NOTIMPL; }

STDMETHODIMP CImageDataObject::DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) { return E_NOTIMPL; }

STDMETHODIMP CImageDataObject::DUnadvise(DWORD) { return E_NOTIMPL; }

STDMETHODIMP CImageDataObject::EnumDAdvise(IEnumSTATDATA **) { return E_NOTIMPL; }

IDataObject *CImageDataObject::NewWithBitmap(HBITMAP bitmap, FORMATETC *format)
{
    if (!bitmap || !format)
        return nullptr;
    // The object gets a copy; when none can be made the caller's bitmap is
    // not touched.
    HBITMAP copy = (HBITMAP)OleDuplicateData(bitmap, CF_BITMAP, GMEM_FIXED);
    if (!copy)
        return nullptr;
    CImageDataObject *holder = new (std::nothrow) CImageDataObject;
    if (!holder) {
        // No object has taken the copy over yet, so it is freed here.
        DeleteObject(copy);
        return nullptr;
    }
    IDataObject *data = nullptr;
    // Raises the count from 0 to 1, so the caller's single Release destroys the object and its
    // copy.
    holder->QueryInterface(IID_IDataObject, (void **)&data);
    *format = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium = {};
    medium.tymed = TYMED_GDI;
    medium.hBitmap = copy;
    medium.pUnkForRelease = nullptr;
    data->SetData(format, &medium, TRUE);
    return data;
}

bool CImageDataObject::InsertBitmap(IRichEditOle *ole, HBITMAP bitmap, DWORD userValue)
{
    if (!ole)
        return false;
    FORMATETC format;
    IDataObject *data = NewWithBitmap(bitmap, &format);
    if (!data)
        return false;
    // All start null so that the one cleanup below fits wherever the chain of calls stops.
    IOleClientSite *site = nullptr;
    ILockBytes *bytes = nullptr;
    IStorage *storage = nullptr;
    IOleObject *object = nullptr;
    bool inserted = false;
    // Each step needs the result of the one before. TRUE ties the memory block to the lock bytes,
    // which free it with their last reference.
    if (SUCCEEDED(ole->GetClientSite(&site)) && site &&
        SUCCEEDED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) && bytes &&
        SUCCEEDED(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                               &storage)) &&
        storage &&
        SUCCEEDED(OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &format, site, storage,
                                          (void **)&object)) &&
        object) {
        OleSetContainedObject(object, TRUE);
        REOBJECT reobject = {};
        reobject.cbStruct = sizeof reobject;
        reobject.cp = REO_CP_SELECTION;
        object->GetUserClassID(&reobject.clsid);
        reobject.poleobj = object;
        reobject.pstg = storage;
        reobject.polesite = site;
        reobject.sizel.cx = 0;
        reobject.sizel.cy = 0;
        reobject.dvaspect = DVASPECT_CONTENT;
        reobject.dwFlags = REO_BELOWBASELINE;
        reobject.dwUser = userValue;
        inserted = SUCCEEDED(ole->InsertObject(&reobject));
    }
    // The control holds its own references to what it took in, so these are dropped on success and
    // failure alike.
    ReleaseAndClear(object);
    ReleaseAndClear(storage);
    ReleaseAndClear(bytes);
    ReleaseAndClear(site);
    ReleaseAndClear(data);
    return inserted;
}
