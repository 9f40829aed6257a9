// The data object, drop source, format enumerator and drop target of the
// contact trees (contactdnd.h).
#include "contactdnd.h"

#include <shellapi.h>
#include <shlobj.h>

#include <set>
#include <string>

#include "contactsctrl.h"
#include "core/provholder.h"
#include "provcalls.h"
#include "vcard.h"

// A variable that starts out as the system's DoDragDrop. Code that begins a drag through it can be
// given another function with the same signature.
HRESULT(WINAPI *g_contactDoDragDrop)(IDataObject *, IDropSource *, DWORD, DWORD *) = ::DoDragDrop;

namespace {

// The renderers below rely on the zero fill: they copy characters without a terminator and let the
// untouched bytes end the text.
const UINT kGlobalFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;

// The data objects of this process that are alive.
std::set<CContactDataObject *> g_dataObjects;

// Converts to the system's ANSI code page; characters the code page lacks come out as substitutes.
// The first call measures and the second fills. The length is passed explicitly, so no final zero
// is counted.
std::string ToAnsi(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The way back from ToAnsi, with the same code page. A failed conversion gives an empty string.
std::wstring FromAnsi(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// A zero-filled block of the text's bytes and two more.
HGLOBAL GlobalText(const std::string &text)
{
    // "Ann" asks for 5 bytes, the last two of which stay zero and end the text. The caller owns
    // the block.
    HGLOBAL memory = GlobalAlloc(kGlobalFlags, text.size() + 2);
    if (!memory)
        return nullptr;
    if (void *p = GlobalLock(memory)) {
        memcpy(p, text.data(), text.size());
        GlobalUnlock(memory);
    }
    return memory;
}

// Windows returns the same number each time a name is registered, so the result can be compared
// with the format a caller asks for.
UINT Format(const wchar_t *name) { return RegisterClipboardFormatW(name); }

// QueryInterface of an object with one interface besides IUnknown.
template <class T> HRESULT AnswerInterface(T *self, REFIID iid, REFIID own, void **out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, own)) {
        *out = self;
        // The caller gets a reference of its own, as COM requires, and must release it.
        self->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

} // namespace

// ---- data object -------------------------------------------------------------

CContactDataObject::CContactDataObject(CContactsTree *tree, int count, ContactTreeItem *single)
    : m_refs(1), m_tree(tree), m_count(count), m_single(single), m_images(nullptr), m_advise(nullptr)
{
    // Entered here so that FromDataObject can recognise the object during a drag. The count starts
    // at 1, which is the creator's reference.
    g_dataObjects.insert(this);
}

CContactDataObject::~CContactDataObject()
{
    // Must happen before the memory goes, or FromDataObject could return a pointer to a deleted
    // object.
    g_dataObjects.erase(this);
    if (m_advise)
        m_advise->Release();
}

CContactDataObject *CContactDataObject::FromDataObject(IDataObject *data)
{
    // The cast pointer is only compared with the known addresses and is not followed, so any data
    // object may be passed in. One that comes from another process isn't in the set and gives
    // null.
    auto at = g_dataObjects.find(static_cast<CContactDataObject *>(data));
    return at == g_dataObjects.end() ? nullptr : *at;
}

// The stored pointer is looked up in the registry before it is handed out, so callers must go
// through here and not use m_tree directly.
CContactsTree *CContactDataObject::SourceTree() const
{
    // A receiver may keep the object after the list went away.
    return ContactTreeRegistry::Contains(m_tree) ? m_tree : nullptr;
}

ContactTreeItem *CContactDataObject::SingleRow() const
{
    CContactsTree *tree = SourceTree();
    // The row can disappear while the tree lives on, so the tree is asked whether it still has it.
    return tree && m_single && tree->HasItem(m_single) ? m_single : nullptr;
}

// Reads the tree's selection at the time of the call, not as it was when the drag began. Folder
// rows are passed over, and the result is empty once the tree is gone.
std::vector<ContactTreeItem *> CContactDataObject::ContactRows() const
{
    std::vector<ContactTreeItem *> rows;
    if (CContactsTree *tree = SourceTree())
        for (ContactTreeItem *row = tree->GetNextSelected(nullptr); row; row = tree->GetNextSelected(row))
            if (row->kind == ContactTreeItem::KIND_CONTACT && row->object)
                rows.push_back(row);
    return rows;
}

HGLOBAL CContactDataObject::RenderVCards() const
{
    std::wstring text;
    for (ContactTreeItem *row : ContactRows()) {
        VCardFields f;
        f.fullName = ItemText(ProvContactGetFullName(row->object));
        f.firstName = ItemText(ProvContactGetFirstName(row->object));
        f.lastName = ItemText(ProvContactGetLastName(row->object));
        f.email = ItemText(ProvContactGetEMailAddress(row->object));
        f.department = ItemText(ProvContactGetDepartment(row->object));
        f.title = ItemText(ProvContactGetTitle(row->object));
        AppendVCard(text, f);
    }
    // All cards go into one text. AddCards splits such a text again and reads it with the same
    // code page.
    return GlobalText(ToAnsi(text));
}

HGLOBAL CContactDataObject::RenderUserIds() const
{
    std::vector<ContactTreeItem *> rows = ContactRows();
    // For "ann" and "bo" this gives 4 + 10 + 8 = 22 bytes. The copies fill 7 characters with their
    // zeros, 14 bytes, and the zeros that follow mark the end of the list.
    size_t bytes = 4;
    for (ContactTreeItem *row : rows)
        bytes += (row->dn.length() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(kGlobalFlags, bytes);
    if (!memory)
        return nullptr;
    if (wchar_t *p = static_cast<wchar_t *>(GlobalLock(memory))) {
        for (ContactTreeItem *row : rows) {
            size_t n = row->dn.length();
            memcpy(p, ItemText(row->dn), n * sizeof(wchar_t));
            // Steps over one zero character, left by the zero fill, which ends this id.
            p += n + 1;
        }
        GlobalUnlock(memory);
    }
    return memory;
}

// Joins the display names with commas, as in "Ann,Bob", for receivers that take plain text.
HGLOBAL CContactDataObject::RenderText() const
{
    std::wstring names;
    for (ContactTreeItem *row : ContactRows()) {
        if (!names.empty())
            names += L",";
        names += ItemText(row->name);
    }
    return GlobalText(ToAnsi(names));
}

STDMETHODIMP CContactDataObject::QueryInterface(REFIID iid, void **out)
{
    return AnswerInterface<IDataObject>(this, iid, IID_IDataObject, out);
}

STDMETHODIMP_(ULONG) CContactDataObject::AddRef() { return InterlockedIncrement(&m_refs); }

STDMETHODIMP_(ULONG) CContactDataObject::Release()
{
    // The count is kept in a local because the member may not be read once the object is deleted.
    LONG left = InterlockedDecrement(&m_refs);
    if (!left)
        delete this;
    return left;
}

// Renders the requested format anew on each call, from the rows selected at that moment.
STDMETHODIMP CContactDataObject::GetData(FORMATETC *format, STGMEDIUM *medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    if (!(format->dwAspect & DVASPECT_CONTENT))
        return DV_E_FORMATETC;
    HGLOBAL memory = nullptr;
    const UINT cf = format->cfFormat;
    if (cf == Format(CONTACT_FORMAT_CONTACT)) {
        // This block carries no contact data. It only shows that the format is there: Drop gets
        // the contacts from the source tree of the data object.
        memory = GlobalAlloc(kGlobalFlags, 5);
    } else if (cf == Format(CONTACT_FORMAT_USERID) || cf == Format(CONTACT_FORMAT_VCARD) || cf == CF_TEXT) {
        if (!(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        memory = cf == CF_TEXT ? RenderText() : cf == Format(CONTACT_FORMAT_VCARD) ? RenderVCards() : RenderUserIds();
    } else {
        return DV_E_FORMATETC;
    }
    // A renderer returns null when its block can't be allocated.
    if (!memory)
        return STG_E_MEDIUMFULL;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // With no release object, the receiver owns the block and ReleaseStgMedium frees it.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

STDMETHODIMP CContactDataObject::QueryGetData(FORMATETC *format)
{
    if (!format)
        return E_INVALIDARG;
    if (!(format->dwAspect & DVASPECT_CONTENT))
        return DV_E_FORMATETC;
    // S_FALSE is a success code, so a caller has to compare the answer with S_OK, as
    // CContactDropTarget::Offers does. SUCCEEDED would take a refusal for a yes.
    if (!(format->tymed & TYMED_HGLOBAL))
        return S_FALSE;
    const UINT cf = format->cfFormat;
    return cf == Format(CONTACT_FORMAT_CONTACT) || cf == Format(CONTACT_FORMAT_USERID) ||
                   cf == Format(CONTACT_FORMAT_VCARD) || cf == CF_TEXT
               ? S_OK
               : S_FALSE;
}

STDMETHODIMP CContactDataObject::GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out)
{
    if (!out)
        return E_INVALIDARG;
    // The rendering does not depend on a target device, so each format is its own canonical form.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP CContactDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC **out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // The formats listed are those that can be read from the object; the other direction, setting
    // data, is refused.
    if (direction != DATADIR_GET)
        return E_FAIL;
    // Must name the same formats that GetData and QueryGetData accept, or receivers would miss one
    // or ask for one that is refused.
    const UINT formats[] = {Format(CONTACT_FORMAT_CONTACT), Format(CONTACT_FORMAT_USERID),
                            Format(CONTACT_FORMAT_VCARD), CF_TEXT};
    FORMATETC entries[4];
    for (int i = 0; i < 4; ++i)
        entries[i] = {static_cast<CLIPFORMAT>(formats[i]), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    *out = new CContactEnumFormat(entries, 4);
    // The enumerator starts with one reference, which now belongs to the caller.
    return S_OK;
}

STDMETHODIMP CContactDataObject::DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink, DWORD *connection)
{
    // The holder is made at the first subscription and released by the destructor. Until then
    // DUnadvise and EnumDAdvise have nothing to ask and fail.
    if (!m_advise && FAILED(CreateDataAdviseHolder(&m_advise)))
        return E_OUTOFMEMORY;
    return m_advise->Advise(this, format, flags, sink, connection);
}

STDMETHODIMP CContactDataObject::DUnadvise(DWORD connection)
{
    return m_advise ? m_advise->Unadvise(connection) : E_FAIL;
}

STDMETHODIMP CContactDataObject::EnumDAdvise(IEnumSTATDATA **out)
{
    return m_advise ? m_advise->EnumAdvise(out) : E_FAIL;
}

// ---- drop source -----------------------------------------------------------

STDMETHODIMP CContactDropSource::QueryInterface(REFIID iid, void **out)
{
    return AnswerInterface<IDropSource>(this, iid, IID_IDropSource, out);
}

STDMETHODIMP_(ULONG) CContactDropSource::Release()
{
    LONG left = InterlockedDecrement(&m_refs);
    if (!left)
        delete this;
    return left;
}

STDMETHODIMP CContactDropSource::QueryContinueDrag(BOOL escape, DWORD keys)
{
    // Escape is tested first, so it cancels even if the left button is let go at the same moment.
    // Releasing the button drops; otherwise the drag goes on.
    if (escape)
        return DRAGDROP_S_CANCEL;
    if (!(keys & MK_LBUTTON))
        return DRAGDROP_S_DROP;
    return S_OK;
}

// ---- format enumerator -------------------------------------------------------

CContactEnumFormat::CContactEnumFormat(const FORMATETC *formats, ULONG count, ULONG cursor)
    : m_refs(1), m_count(count), m_cursor(cursor), m_formats(new FORMATETC[count])
{
    // The enumerator keeps its own copy, because the array in EnumFormatEtc is a local that is
    // gone when the caller starts reading.
    for (ULONG i = 0; i < count; ++i)
        m_formats[i] = formats[i];
}

STDMETHODIMP CContactEnumFormat::QueryInterface(REFIID iid, void **out)
{
    return AnswerInterface<IEnumFORMATETC>(this, iid, IID_IEnumFORMATETC, out);
}

STDMETHODIMP_(ULONG) CContactEnumFormat::Release()
{
    LONG left = InterlockedDecrement(&m_refs);
    if (!left)
        delete this;
    return left;
}

STDMETHODIMP CContactEnumFormat::Next(ULONG count, FORMATETC *out, ULONG *fetched)
{
    // fetched may be left out when at most one entry is asked for, since the return value then
    // tells whether it came.
    if (!out || (count > 1 && !fetched))
        return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && m_cursor < m_count)
        out[n++] = m_formats[m_cursor++];
    if (fetched)
        *fetched = n;
    // With the cursor at 3 of 4, a request for 2 copies one entry, sets fetched to 1 and returns
    // S_FALSE.
    return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CContactEnumFormat::Skip(ULONG count)
{
    // Comparing with what is left keeps the cursor within the list and avoids an overflow for a
    // huge count. With 1 left, skipping 3 moves by 1 and returns S_FALSE.
    ULONG left = m_count - m_cursor;
    m_cursor += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
}

// The copy starts at the current position, and from then on the two move independently.
STDMETHODIMP CContactEnumFormat::Clone(IEnumFORMATETC **out)
{
    if (!out)
        return E_INVALIDARG;
    *out = new CContactEnumFormat(m_formats, m_count, m_cursor);
    return S_OK;
}

// ---- drop target ------------------------------------------------------------

bool CContactDropTarget::RegisterDropWindow(HWND window, CContactsTree *tree)
{
    // A second call succeeds without any change: the first window and tree stay in place until
    // RevokeDropWindow.
    if (m_registered)
        return true;
    if (!Register(window))
        return false;
    m_registered = true;
    m_tree = tree;
    return true;
}

void CContactDropTarget::RevokeDropWindow()
{
    // Leaving the drag releases the data the target still holds.
    CDropTarget::DragLeave();
    if (m_registered)
        Revoke();
    m_registered = false;
    // The drag methods test m_tree, so a call that still arrives after this does nothing to the
    // tree.
    m_tree = nullptr;
}

bool CContactDropTarget::Offers(IDataObject *data, UINT format) const
{
    FORMATETC f = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Compared with S_OK on purpose, as QueryGetData may refuse with the success code S_FALSE.
    return data && data->QueryGetData(&f) == S_OK;
}

STDMETHODIMP CContactDropTarget::DragEnter(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect)
{
    // Lets go of data still held from an earlier drag before m_held is overwritten; its reference
    // would be lost otherwise.
    CDropTarget::DragLeave();
    m_held = data;
    if (data)
        data->AddRef();
    m_firstOver = true;
    m_repaint = false;
    m_scrollCode = -1;
    m_inZone = false;
    m_zoneTick = 0;
    // A start value meant to differ from the first real position, so that the first DragOver goes
    // through the scroll and paint steps.
    m_last = {-1, -1};
    if (!m_tree || !(Offers(data, m_tree->ContactFormat()) || Offers(data, m_tree->UserIdFormat()) ||
                     Offers(data, CF_HDROP) || Offers(data, m_tree->VCardFormat()))) {
        if (effect)
            *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    ::SetWindowPos(m_tree->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_tree->UpdateWindow();
    // Gives the effect and the highlight at once, without waiting for the first mouse move.
    return DragOver(keys, pt, effect);
}

// Picks the effect by format, lets the tree adjust it and mark the row, then handles scrolling at
// the edges and the repaint. Its state lasts from one call to the next, and DragEnter resets it.
STDMETHODIMP CContactDropTarget::DragOver(DWORD keys, POINTL pt, DWORD *effect)
{
    // On entry effect holds what the source allows, so it must be read before the result is stored
    // there.
    DWORD allowed = effect ? *effect : DROPEFFECT_COPY | DROPEFFECT_MOVE;
    DWORD result = DROPEFFECT_NONE;
    IDataObject *data = Data();
    if (!m_tree || !data) {
        if (effect)
            *effect = result;
        return S_OK;
    }
    const int x = pt.x, y = pt.y;
    CContactDataObject *own = CContactDataObject::FromDataObject(data);
    bool changed = false;
    if (Offers(data, m_tree->ContactFormat()) || Offers(data, m_tree->UserIdFormat())) {
        // Ctrl asks for a copy, otherwise it is a move. The tree receives a pointer to the result
        // and may change it for the row under the mouse.
        result = (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        changed = m_tree->UpdateDropHighlight(own, x, y, &result, m_firstOver ? 1 : 0);
    } else if (Offers(data, CF_HDROP)) {
        // The result is still DROPEFFECT_NONE here, so files are accepted only where
        // HighlightContactRow sets another effect.
        changed = m_tree->HighlightContactRow(x, y, &result, 0);
    } else if (Offers(data, m_tree->VCardFormat())) {
        result = DROPEFFECT_COPY;
        changed = m_tree->UpdateDropHighlight(nullptr, x, y, &result, m_firstOver ? 1 : 0);
    }
    if (changed)
        m_repaint = true;
    m_firstOver = false;
    // Drops what the source does not allow: a move becomes DROPEFFECT_NONE when only copying is
    // allowed. The scroll flag is let through.
    result &= allowed | DROPEFFECT_SCROLL;
    // With the mouse at rest there is nothing more to do, except in a scroll zone, where time
    // alone must keep the list moving.
    if (x == m_last.x && y == m_last.y && !m_inZone) {
        if (effect)
            *effect = result;
        return S_OK;
    }
    m_last = {x, y};
    bool upward = false;
    bool zone = m_tree->IsInScrollZone(x, y, &upward);
    // Time and direction are taken only on entering the zone. Leaving it clears them, so each
    // visit has its own delay.
    if (zone && !m_inZone) {
        m_zoneTick = GetTickCount();
        m_scrollCode = upward ? SB_LINEUP : SB_LINEDOWN;
    } else if (!zone && m_inZone) {
        m_scrollCode = -1;
        m_zoneTick = 0;
    }
    if (zone)
        result |= DROPEFFECT_SCROLL;
    const int before = m_tree->GetTopIndex();
    // Scrolling starts when the mouse has been in the zone for more than 200 ms: entered at tick
    // 1000, a call at 1150 does nothing and one at 1250 moves a line. The tick is not renewed, so
    // later calls scroll without a further delay. The unsigned subtraction also holds when the
    // tick counter wraps.
    if (zone && m_zoneTick && GetTickCount() - m_zoneTick > 200 && m_scrollCode >= 0) {
        m_repaint = true;
        m_tree->SendMessage(WM_VSCROLL, m_scrollCode, 0);
    }
    // If the list has just scrolled, m_repaint stays set and the painting is left to a later call.
    if (m_tree->GetTopIndex() == before && m_repaint) {
        // The drag image is hidden while the tree paints, since painting beneath it would leave
        // traces on the screen.
        ImageList_DragShowNolock(FALSE);
        m_tree->UpdateWindow();
        ImageList_DragShowNolock(TRUE);
        m_repaint = false;
    }
    m_inZone = zone;
    if (effect)
        *effect = result;
    return S_OK;
}

STDMETHODIMP CContactDropTarget::DragLeave()
{
    // The held data is needed to choose which highlight to take back, so the base class, which
    // releases it, is called last. The final argument -1 marks the leaving; DragOver passes 1 on
    // its first call and 0 later.
    IDataObject *data = Data();
    if (m_tree && data) {
        DWORD none = DROPEFFECT_NONE;
        if (Offers(data, m_tree->ContactFormat()) || Offers(data, m_tree->UserIdFormat()) ||
            Offers(data, m_tree->VCardFormat()))
            m_tree->UpdateDropHighlight(CContactDataObject::FromDataObject(data), 0, 0, &none, -1);
        else if (Offers(data, CF_HDROP))
            m_tree->HighlightContactRow(0, 0, &none, -1);
    }
    m_scrollCode = -1;
    if (m_repaint && m_tree)
        m_tree->UpdateWindow();
    m_repaint = false;
    return CDropTarget::DragLeave();
}

// Tries the richest source first: a data object of this process, then vCard text, then dropped
// files. The first that delivers is used, and the others are not asked.
STDMETHODIMP CContactDropTarget::Drop(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (!data || !m_tree)
        return E_FAIL;
    // Keep the object for the drop: leaving releases the target's own hold.
    data->AddRef();
    DragLeave();
    if (effect)
        *effect = DROPEFFECT_COPY;
    POINT at = {pt.x, pt.y};
    FORMATETC format = {static_cast<CLIPFORMAT>(m_tree->ContactFormat()), nullptr, DVASPECT_CONTENT, -1,
                        TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    CContactDataObject *own = CContactDataObject::FromDataObject(data);
    // The format alone is not enough: the contacts are taken from the source tree, which is known
    // only for an object of this process. Contacts from elsewhere come in as vCards.
    if (own && SUCCEEDED(data->GetData(&format, &medium))) {
        if (effect)
            *effect = (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        DropOwnFormat(own, keys, at);
        ReleaseStgMedium(&medium);
    } else {
        format.cfFormat = static_cast<CLIPFORMAT>(m_tree->VCardFormat());
        if (SUCCEEDED(data->GetData(&format, &medium)) && medium.tymed == TYMED_HGLOBAL) {
            DropVCardText(medium.hGlobal, at.x, at.y);
            ReleaseStgMedium(&medium);
        } else {
            format.cfFormat = CF_HDROP;
            if (SUCCEEDED(data->GetData(&format, &medium)) && medium.tymed == TYMED_HGLOBAL) {
                DropFiles(medium.hGlobal, at.x, at.y);
                ReleaseStgMedium(&medium);
            }
        }
    }
    data->Release();
    return S_OK;
}

void CContactDropTarget::DropOwnFormat(CContactDataObject *data, DWORD keys, POINT pt)
{
    // Null when the source tree was closed during the drag; nothing is dropped then.
    CContactsTree *source = data ? data->SourceTree() : nullptr;
    if (source && m_tree)
        m_tree->DropOwnContacts(source, pt.x, pt.y, keys);
}

// Adds each card of the text and returns how many were accepted. A refused card does not stop the
// rest, and lastError keeps the latest failure.
int CContactDropTarget::AddCards(std::string &text, int x, int y, int *lastError)
{
    int added = 0;
    char *card = &text[0];
    char *rest = nullptr;
    // m_tree is tested on every pass, so that a RevokeDropWindow during an add ends the loop.
    while (m_tree && NextVCardBlock(card, &rest)) {
        std::string userId, name;
        bool ok = ParseVCard(card, &userId, &name) &&
                  m_tree->AddContactAtDrop(FromAnsi(userId).c_str(), FromAnsi(name).c_str(), x, y);
        if (ok)
            ++added;
        else if (g_providerHolder)
            *lastError = g_providerHolder->GetLastError();
        card = rest;
    }
    return added;
}

void CContactDropTarget::DropVCardText(HGLOBAL memory, int x, int y)
{
    if (!memory || !m_tree)
        return;
    // The text up to its first zero byte, within the block; a text over the
    // limit is refused whole.
    SIZE_T size = GlobalSize(memory);
    // Works for the movable block of a drag as well as for the fixed one from ReadFileToGlobal.
    const char *p = static_cast<const char *>(GlobalLock(memory));
    if (!p)
        return;
    size_t length = strnlen(p, size);
    if (length > kMaxVCardDropBytes) {
        GlobalUnlock(memory);
        return;
    }
    // A copy of its own lets the block be unlocked before contacts are added, and AddCards needs
    // text it can write to.
    std::string text(p, length);
    GlobalUnlock(memory);
    int lastError = 0;
    int added = AddCards(text, x, y, &lastError);
    // Tested again because adding contacts may have led to RevokeDropWindow.
    if (!m_tree)
        return;
    m_tree->SyncFromProvider();
    // An error is shown only if no card was added; after a partial success the refusals stay
    // silent.
    if (!added && lastError)
        CContactsTree::ShowContactListError(lastError);
}

// Returns the text of a ".vcf" file in a block that the caller must free, or null for another
// extension, a file that can't be opened, one that is not on a disk or one over the size limit.
HGLOBAL CContactDropTarget::ReadFileToGlobal(const wchar_t *path)
{
    if (!path)
        return nullptr;
    const wchar_t *dot = wcsrchr(path, L'.');
    const wchar_t *slash = wcsrchr(path, L'\\');
    // The dot must come after the last backslash: in "C:\a.vcf\list" it belongs to the folder, and
    // the file is refused.
    if (!dot || (slash && slash > dot) || _wcsicmp(dot, L".vcf") != 0)
        return nullptr;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER size = {};
    HGLOBAL memory = nullptr;
    if (GetFileSizeEx(file, &size) && GetFileType(file) == FILE_TYPE_DISK &&
        static_cast<ULONGLONG>(size.QuadPart) <= kMaxVCardDropBytes) {
        const DWORD bytes = static_cast<DWORD>(size.QuadPart);
        // The spare bytes hold the line break and the final zero: a file of 10 bytes gets a block
        // of 16, with the break at 10 and the zero at 11.
        memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes + 6);
        char *p = static_cast<char *>(memory);
        DWORD read = 0, got = 0;
        // ReadFile may deliver less than was asked for, so it is repeated. A read of 0 bytes, as
        // when the file has become shorter, ends the loop, and the text read so far is used.
        while (p && read < bytes && ReadFile(file, p + read, bytes - read, &got, nullptr) && got)
            read += got;
        if (p) {
            // A final line break makes the last card end with an empty line.
            size_t end = strnlen(p, read);
            p[end] = '\n';
            p[end + 1] = 0;
        }
    }
    CloseHandle(file);
    return memory;
}

// Collects the file names first and unlocks the block before any file is opened. Each file is then
// handled like a vCard text dropped at the same point.
void CContactDropTarget::DropFiles(HGLOBAL memory, int x, int y)
{
    if (!memory)
        return;
    SIZE_T size = GlobalSize(memory);
    const BYTE *block = static_cast<const BYTE *>(GlobalLock(memory));
    if (!block)
        return;
    std::vector<std::wstring> names;
    const DROPFILES *header = reinterpret_cast<const DROPFILES *>(block);
    // The size is tested first, as the header may not be read from a smaller block. The offset to
    // the names must lie behind the header and within the block.
    if (size >= sizeof(DROPFILES) && header->pFiles >= sizeof(DROPFILES) && header->pFiles < size) {
        // Names one after another up to an empty one, all within the block.
        size_t at = header->pFiles;
        // Names are in wide or single-byte characters, as the header says, and all steps below
        // count in this unit.
        const size_t unit = header->fWide ? sizeof(wchar_t) : 1;
        while (at + unit <= size) {
            size_t n = 0;
            // The bound comes before the read, so a character is looked at only if it lies wholly
            // inside the block.
            while (at + (n + 1) * unit <= size && n <= kMaxDroppedName &&
                   (header->fWide ? reinterpret_cast<const wchar_t *>(block + at)[n] != 0 : block[at + n] != 0))
                ++n;
            // Stops at the empty name that ends the list, at a name without its zero inside the
            // block and at one that is too long. The names found before are still used.
            if (at + (n + 1) * unit > size || n > kMaxDroppedName || n == 0)
                break;
            if (header->fWide) {
                names.emplace_back(reinterpret_cast<const wchar_t *>(block + at), n);
            } else {
                names.push_back(FromAnsi(std::string(reinterpret_cast<const char *>(block + at), n)));
            }
            // Moves past the name and its zero: "a.vcf" in wide characters takes 6 * 2 = 12 bytes.
            at += (n + 1) * unit;
        }
    }
    GlobalUnlock(memory);
    for (const std::wstring &name : names) {
        // A file that is refused or can't be read is skipped, and the remaining ones still go.
        HGLOBAL text = ReadFileToGlobal(name.c_str());
        if (!text)
            continue;
        DropVCardText(text, x, y);
        // DropVCardText works on its own copy, so the block can be freed right after the call.
        GlobalFree(text);
    }
}
