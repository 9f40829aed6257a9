// Pictures in the client's rich-edit controls (emoticons, file-type and
// event pictures of transcripts) are static OLE objects made from a bitmap.
// CImageDataObject is the minimal data object that carries one bitmap into
// OleCreateStaticFromData; InsertBitmap is the one operation the rest of the
// client calls. GUI thread only: the reference count is a plain counter.
#ifndef IMAGEDATAOBJECT_H
#define IMAGEDATAOBJECT_H

#include <windows.h>
#include <ole2.h>
#include <richole.h>

class CImageDataObject : public IDataObject {
public:
    // Inserts a copy of `bitmap` at the control's selection as a static
    // picture (below the baseline, natural size) whose object user value
    // (REOBJECT dwUser) is `userValue`. The caller keeps its bitmap. False,
    // with nothing inserted, when the bitmap cannot be copied or a step of
    // the insertion fails.
    static bool InsertBitmap(IRichEditOle *ole, HBITMAP bitmap, DWORD userValue);
    // A data object holding a copy of `bitmap` (CF_BITMAP, TYMED_GDI) with
    // one reference for the caller; null when the copy cannot be made.
    static IDataObject *NewWithBitmap(HBITMAP bitmap, FORMATETC *format);

    // IUnknown: IUnknown and IDataObject; deleted when the count drops to 0.
    STDMETHOD(QueryInterface)(REFIID iid, void **object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // A copy of the stored bitmap, whatever format is asked for: the caller
    // owns what it gets (ReleaseStgMedium deletes it), the object keeps its
    // own.
    STDMETHOD(GetData)(FORMATETC *format, STGMEDIUM *medium) override;
    // Stores format and medium; the object owns the medium from then on.
    STDMETHOD(SetData)(FORMATETC *format, STGMEDIUM *medium, BOOL release) override;
    // E_NOTIMPL.
    STDMETHOD(GetDataHere)(FORMATETC *format, STGMEDIUM *medium) override;
    STDMETHOD(QueryGetData)(FORMATETC *format) override;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC *in, FORMATETC *out) override;
    STDMETHOD(EnumFormatEtc)(DWORD direction, IEnumFORMATETC **formats) override;
    STDMETHOD(DAdvise)(FORMATETC *format, DWORD flags, IAdviseSink *sink, DWORD *connection) override;
    STDMETHOD(DUnadvise)(DWORD connection) override;
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA **advises) override;

    // Objects alive in this process (tests count them).
    static long LiveObjects();

protected:
    CImageDataObject();
    virtual ~CImageDataObject();

private:
    ULONG m_refs;
    FORMATETC m_format;
    STGMEDIUM m_medium;
};

#endif
