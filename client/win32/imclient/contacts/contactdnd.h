// The contact trees' OLE drag and drop: the data object a drag of rows
// offers (the rows' vCards, the in-process contact marker, their DNs and
// their display names as text), the drop source, the format enumerator and
// the drop target every tree registers. The tree operations that start a
// drag, mark the drop position and carry out a drop are the tree's
// (contactsdrag.cpp). Everything runs on the GUI thread.
//
// Dropped data comes from outside: vCard text and ".vcf" files are read
// within the limits below and refused beyond them (nothing is added), never
// cut; a file list is walked within its block.
#ifndef CONTACTDND_H
#define CONTACTDND_H

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "contactstree.h"
#include "controls/droptarget.h"

// The clipboard formats' names.
#define CONTACT_FORMAT_VCARD L"+//ISBN 1-887687-00-9::versit::PDI//vCard"
#define CONTACT_FORMAT_CONTACT L"OstrelQuilletContact"
#define CONTACT_FORMAT_USERID L"OstrelQuilletUserID"

// The largest dropped vCard text and ".vcf" file that are read.
const size_t kMaxVCardDropBytes = 1u << 20;
// The longest file name of a dropped file list, in characters.
const size_t kMaxDroppedName = 32767;

// The drag loop (DoDragDrop); tests replace it to run a drag of their own.
extern HRESULT(WINAPI *g_contactDoDragDrop)(IDataObject *data, IDropSource *source, DWORD effects, DWORD *effect);

// The data object, drop source and enumerator delete themselves at their
// last Release; each is final, so that the delete is of the whole object
// (their destructors are not virtual).
class CContactDataObject final : public IDataObject {
public:
    // A drag of `count` selected rows of `tree`; `single` is the row when
    // exactly one is selected.
    CContactDataObject(CContactsTree *tree, int count, ContactTreeItem *single);
    CContactDataObject(const CContactDataObject &) = delete;
    CContactDataObject &operator=(const CContactDataObject &) = delete;

    // This process's own data object behind a dropped one, or null: only
    // such data names a source tree.
    static CContactDataObject *FromDataObject(IDataObject *data);

    CContactsTree *SourceTree() const;
    int Count() const { return m_count; }
    // The single dragged row while it is still a row of its tree.
    ContactTreeItem *SingleRow() const;
    void SetImageList(HIMAGELIST images) { m_images = images; }
    HIMAGELIST ImageList() const { return m_images; }

    // The contents, as rendered for a request.
    HGLOBAL RenderVCards() const;
    HGLOBAL RenderUserIds() const;
    HGLOBAL RenderText() const;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetData(FORMATETC *format, STGMEDIUM *medium) override;
    STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC *format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) override;
    STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return DV_E_FORMATETC; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override;
    STDMETHODIMP DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink, DWORD *connection) override;
    STDMETHODIMP DUnadvise(DWORD connection) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA **out) override;

private:
    ~CContactDataObject();
    // The selected contact rows of the source tree, in selection order.
    std::vector<ContactTreeItem *> ContactRows() const;

    LONG m_refs;
    CContactsTree *m_tree;
    int m_count;
    ContactTreeItem *m_single;
    HIMAGELIST m_images;
    IDataAdviseHolder *m_advise;
};

class CContactDropSource final : public IDropSource {
public:
    CContactDropSource() : m_refs(1) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override;
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    ~CContactDropSource() {}
    LONG m_refs;
};

class CContactEnumFormat final : public IEnumFORMATETC {
public:
    CContactEnumFormat(const FORMATETC *formats, ULONG count, ULONG cursor = 0);
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG count, FORMATETC *out, ULONG *fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override
    {
        m_cursor = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFORMATETC **out) override;

private:
    ~CContactEnumFormat() { delete[] m_formats; }
    LONG m_refs;
    ULONG m_count;
    ULONG m_cursor;
    FORMATETC *m_formats;
};

// The drop target of a tree; the tree holds one reference from
// RegisterDropTarget until its window goes.
class CContactDropTarget : public CDropTarget {
public:
    explicit CContactDropTarget(CContactsTree *tree) : m_tree(tree) {}
    STDMETHODIMP DragEnter(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override;
    STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD *effect) override;
    STDMETHODIMP DragLeave() override;
    STDMETHODIMP Drop(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override;

    bool RegisterDropWindow(HWND window, CContactsTree *tree);
    void RevokeDropWindow();

    // The drops (at a point in screen coordinates).
    void DropOwnFormat(CContactDataObject *data, DWORD keys, POINT pt);
    void DropVCardText(HGLOBAL memory, int x, int y);
    void DropFiles(HGLOBAL memory, int x, int y);
    // A ".vcf" file's text with a line feed and a zero byte after it, in
    // fixed memory the caller frees; null for another kind of file, one
    // that cannot be read or one over kMaxVCardDropBytes.
    static HGLOBAL ReadFileToGlobal(const wchar_t *path);

private:
    // The data of the drag in progress (held by the base from DragEnter).
    IDataObject *Data() const { return static_cast<IDataObject *>(m_held); }
    bool Offers(IDataObject *data, UINT format) const;
    // Adds the cards of a text; the number added and the last error of a
    // failed one.
    int AddCards(std::string &text, int x, int y, int *lastError);

    bool m_registered = false;
    bool m_firstOver = false;
    bool m_repaint = false;
    bool m_inZone = false;
    int m_scrollCode = -1;
    DWORD m_zoneTick = 0;
    CContactsTree *m_tree;
    POINT m_last = {-1, -1};
};

#endif
