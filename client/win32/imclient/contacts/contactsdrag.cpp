// The contact tree's drag operations: starting a drag of the selected rows
// with its image, the marks and effect while rows, files or cards are
// dragged over the tree, and carrying out a drop: a move or reorder within
// the tree, a copy from another list, an invitation into a participants
// list, a contact from a dropped card.
#include "contactdnd.h"

#include <algorithm>

#include "controls/bitmapimage.h"
#include "controls/presenceimage.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "settings/prefsstore.h"
#include "util/clutilcolors.h"
#include "util/clutilsystem.h"
#include "provcalls.h"
#include "util/waitcursor.h"

namespace {

// Runs both ends of a contact drag. On the source side DragSelection builds a data object and an
// image for the selection, runs the drag and then clears the drag state again. On the target side
// UpdateDropHighlight or HighlightContactRow gives feedback while the pointer moves, and
// DropOwnContacts or AddContactAtDrop carries out the drop. GetDropPosition serves both the
// insertion mark and the drop, so the two follow the same rule. Between calls m_dropRow holds the
// highlighted row and m_insertY the height of the insertion line.
const int kNoLine = -50;
const int kScrollZone = 20;
// A drop this close to the top goes before the first row.
const int kTopDrop = 5;

bool IsFolder(const ContactTreeItem *row) { return row && row->kind == ContactTreeItem::KIND_FOLDER; }

} // namespace

// Can be called again without harm: an existing target counts as success. When registering the
// window fails, the reference is given back and the pointer cleared, so a later call can try
// again.
bool CContactsTree::RegisterDropTarget()
{
    if (m_dropTarget)
        return true;
    m_dropTarget = new CContactDropTarget(this);
    m_dropTarget->AddRef(); // the tree's
    m_formatVCard = RegisterClipboardFormatW(CONTACT_FORMAT_VCARD);
    m_formatContact = RegisterClipboardFormatW(CONTACT_FORMAT_CONTACT);
    m_formatUserId = RegisterClipboardFormatW(CONTACT_FORMAT_USERID);
    if (!m_dropTarget->RegisterDropWindow(m_hWnd, this)) {
        m_dropTarget->Release();
        m_dropTarget = nullptr;
        return false;
    }
    return true;
}

void CContactsTree::RevokeDropTarget()
{
    if (!m_dropTarget)
        return;
    // The window is unregistered before the tree gives up its reference, so the target is still
    // alive during that call.
    m_dropTarget->RevokeDropWindow();
    m_dropTarget->Release();
    m_dropTarget = nullptr;
}

// Draws icon and name into an off-screen bitmap and turns it into a one-image list, which the
// caller must destroy. The result is null when the list cannot be created.
HIMAGELIST CContactsTree::CreateDragImage(ContactTreeItem *row)
{
    HDC screen = GetDC();
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ oldFont = SelectObject(dc, row->kind == ContactTreeItem::KIND_FOLDER ? m_fontNormal : FontForRow(row));
    // Measuring starts at INDENT, so measure.right already includes the room for the icon: with a
    // name 80 pixels wide the bitmap is INDENT + 82 wide.
    RECT measure = {INDENT, 0, 99999, 9999};
    DrawTextW(dc, ItemText(row->name), -1, &measure, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    const int width = measure.right + 2, height = 20;
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const COLORREF back = WindowsColorsMode ? GetSysColor(COLOR_WINDOW) : RGB(255, 255, 255);
    const COLORREF text = WindowsColorsMode ? GetSysColor(COLOR_BTNTEXT) : RGB(0, 0, 0);
    RECT all = {0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    RECT picture = {0, 0, INDENT, height};
    if (row->kind == ContactTreeItem::KIND_FOLDER) {
        BitmapImage image;
        image.LoadFromResources(row->expanded ? IDB_FOLDER_EXPANDED : IDB_FOLDER_COLLAPSED, false);
        image.DrawCentered(dc, picture);
    } else {
        DrawPresenceImage(row->presence, dc, picture);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    RECT label = {INDENT, 0, width, height};
    DrawTextW(dc, ItemText(row->name), -1, &label, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    // The bitmap must be out of the device context before ImageList_AddMasked can use it.
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    ReleaseDC(screen);
    const UINT depth = GetOSVersionNumber() > 500 ? ILC_COLOR32 : ILC_COLOR24;
    HIMAGELIST images = ImageList_Create(width, height, depth | ILC_MASK, 1, 0);
    // Pixels of the background colour become transparent, so the mask colour has to be the one the
    // bitmap was filled with.
    if (images)
        ImageList_AddMasked(images, bitmap, back);
    DeleteObject(bitmap);
    return images;
}

void CContactsTree::PrepareDrag(int x, int y)
{
    if (m_dragImage)
        ImageList_Destroy(m_dragImage);
    // Cleared before the early returns below, which would otherwise leave a destroyed handle
    // behind.
    m_dragImage = nullptr;
    ContactTreeItem *row = GetNextSelected(nullptr);
    // Only a single selected row gets an image, and none is made in right-to-left layout. The drag
    // itself still runs without one.
    if (!row || GetNextSelected(row) || g_rightToLeft)
        return;
    RECT r;
    if (!GetRowRect(row, false, &r))
        return;
    m_dragImage = CreateDragImage(row);
    // The hot spot is the grabbed point within the row, so the image does not jump to the pointer:
    // a press at (30, 47) on a row starting at (0, 40) gives (30, 7).
    if (m_dragImage)
        ImageList_BeginDrag(m_dragImage, 0, x - r.left, y - r.top);
}

// Returns only when the drag is over. The answer is true for a drop that had an effect, and false
// for a cancelled drag, a refused drop, an empty selection or a user who may not change the list.
bool CContactsTree::DragSelection(int x, int y)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    const int count = CountSelected();
    if (!user || !ProvUserCanModifyContactList(user) || count < 1)
        return false;
    CContactDropSource *source = new CContactDropSource;
    // The data object gets the row itself only when one row is dragged; the detailed checks in
    // UpdateDropHighlight depend on that row.
    m_dragData = new CContactDataObject(this, count, count == 1 ? GetNextSelected(nullptr) : nullptr);
    PrepareDrag(x, y);
    m_dragData->SetImageList(m_dragImage);
    m_dragging = true;
    m_dropRow = nullptr;
    DWORD effect = DROPEFFECT_NONE;
    HRESULT hr = g_contactDoDragDrop(m_dragData, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    source->Release();
    // The image list is destroyed further down, so the data object must let go of the handle
    // first, in case someone else still holds a reference to it.
    m_dragData->SetImageList(nullptr);
    m_dragData->Release();
    m_dragData = nullptr;
    m_dragging = false;
    m_dropRow = nullptr;
    if (m_dragImage) {
        ImageList_EndDrag();
        ImageList_Destroy(m_dragImage);
        m_dragImage = nullptr;
    }
    Invalidate(false);
    return hr == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE;
}

// Turns a screen point into a row and a sequence index, where -1 means no particular position. The
// lower half of a row means after it: for a row of order 3 from 40 to 60, y = 50 gives 3 and y =
// 51 gives 4.
ContactTreeItem *CContactsTree::GetDropPosition(POINT screen, long *index, ContactTreeItem *dragged)
{
    POINT pt = screen;
    ScreenToClient(&pt);
    ContactTreeItem *row = RowFromPoint(pt);
    // Off the rows the top edge still means first place (index 0), while any other empty spot
    // gives -1.
    if (!row) {
        *index = pt.y <= kTopDrop ? 0 : -1;
        return nullptr;
    }
    // Anything but a folder goes into the folder under the pointer, so no index is worked out. A
    // dragged folder falls through and is placed before or after that row.
    if (IsFolder(row) && (!dragged || !IsFolder(dragged))) {
        *index = -1;
        return row;
    }
    *index = row->order + (pt.y > row->rect.top + (row->rect.bottom - row->rect.top) / 2 ? 1 : 0);
    return row;
}

// In a client area 200 pixels high the zones are y < 20 and y > 180. The upward flag is also false
// between the zones, so it means something only when the answer is true.
bool CContactsTree::IsInScrollZone(int x, int y, bool *upward)
{
    POINT pt = {x, y};
    ScreenToClient(&pt);
    RECT client;
    GetClientRect(&client);
    *upward = pt.y < kScrollZone;
    return pt.y < kScrollZone || pt.y > client.bottom - kScrollZone;
}

// Covers 12 pixels either side of the line, so that the whole mark is redrawn, not just its own
// height.
void CContactsTree::InvalidateLineBand(int y)
{
    RECT client;
    GetClientRect(&client);
    RECT band = {0, y - 12, client.right, y + 12};
    InvalidateRect(&band, TRUE);
}

// Phase 1 is the drag entering, 0 a move and -1 its leaving. The effect comes in as the proposed
// one and is only ever narrowed to none here. The answer tells whether part of the tree was
// invalidated.
bool CContactsTree::UpdateDropHighlight(CContactDataObject *data, int x, int y, DWORD *effect, int phase)
{
    bool changed = false;
    ContactTreeItem *dragged = data ? data->SingleRow() : nullptr;
    ContactTreeItem *row = nullptr;
    long index = 0;
    int line = kNoLine;
    bool intoFolder = false;
    if (phase != -1) {
        POINT screen = {x, y};
        row = GetDropPosition(screen, &index, dragged);
        // With no row under the pointer the line goes near the top for index 0 and below the last
        // row for -1.
        if (!row)
            line = index == 0 ? 4 : m_lastRowBottom;
        else if (IsFolder(row) && dragged && !IsFolder(dragged))
            line = kNoLine, intoFolder = true;
        else
            line = index > row->order ? row->rect.bottom : row->rect.top;
    }
    // The insertion line's band, where it was and where it is.
    if (phase == 0 && line != m_insertY) {
        InvalidateLineBand(m_insertY);
        InvalidateLineBand(line);
        changed = true;
    } else if (phase == 1) {
        InvalidateLineBand(line);
        changed = true;
    } else if (phase == -1) {
        InvalidateLineBand(m_insertY);
        changed = true;
    }
    // Kept for the next call, which has to erase the line at its old height.
    m_insertY = line;
    // A folder that receives the rows is highlighted.
    const bool folderTarget = IsFolder(row);
    if (folderTarget && row != m_dropRow) {
        if (m_dropRow)
            InvalidateRow(m_dropRow);
        InvalidateRow(row);
        m_dropRow = row;
        changed = true;
    } else if (!folderTarget && m_dropRow) {
        InvalidateRow(m_dropRow);
        m_dropRow = nullptr;
        changed = true;
    }
    // A participants list takes no rows of its own, and a single dragged folder or offline contact
    // is refused while still hovering.
    if (m_mode == MODE_PARTICIPANTS) {
        if ((data && data->SourceTree() == this) ||
            (dragged && (IsFolder(dragged) || IsOfflineLike(dragged->presence))))
            *effect = DROPEFFECT_NONE;
    }
    // A copy has no use for a position in the contact's own folder, so it is judged by folder
    // alone and refused there by the check below.
    if (*effect == DROPEFFECT_COPY)
        intoFolder = true;
    // These checks need the one dragged row. When several rows are dragged the effect stays as it
    // is, and DropItemOnFolder decides row by row.
    if (data && data->Count() == 1 && dragged && phase != -1) {
        if (intoFolder) {
            if (row && dragged->folder == row->folder)
                *effect = DROPEFFECT_NONE;
            // Empty space stands for the root folder, so a copy of a contact that is already there
            // is refused. The folders are compared by name.
            if (!row && *effect == DROPEFFECT_COPY &&
                lstrcmpW(ItemText(ProvFolderGetName(m_root)), ItemText(ProvFolderGetName(dragged->folder))) == 0)
                *effect = DROPEFFECT_NONE;
        }
        // Folders are reordered at the top level only.
        if (IsFolder(dragged) && !intoFolder && row && row->folder != m_root && !IsFolder(row))
            *effect = DROPEFFECT_NONE;
        // The folder the row would end up in. A folder cannot be dropped on itself, and a contact
        // must pass both the DN and the name check for that folder.
        ITQFolder *target = row ? row->folder : m_root;
        if (IsFolder(dragged)) {
            if (target == dragged->folder)
                *effect = DROPEFFECT_NONE;
        } else if (!IsDropAllowedByDN(dragged, target, nullptr) || !IsDropAllowedByName(dragged, target, nullptr)) {
            *effect = DROPEFFECT_NONE;
        }
    }
    // The image follows the same phases: entering shows it, moving shifts it and leaving hides it,
    // so a drag that entered needs its leaving call too.
    if (data && data->ImageList()) {
        POINT pt = {x, y};
        ScreenToClient(&pt);
        if (phase == 1)
            ImageList_DragEnter(m_hWnd, pt.x, pt.y);
        else if (phase == 0)
            ImageList_DragMove(pt.x, pt.y);
        else
            ImageList_DragLeave(m_hWnd);
    }
    return changed;
}

// Marks the single contact under the pointer as the receiver; folders and empty space do not
// count. The effect is set on every call, but the answer is true only when the highlight changed.
// Phase -1 removes the mark.
bool CContactsTree::HighlightContactRow(int x, int y, DWORD *effect, int phase)
{
    ContactTreeItem *row = nullptr;
    if (phase != -1) {
        POINT pt = {x, y};
        ScreenToClient(&pt);
        row = RowFromPoint(pt);
        if (row && row->kind != ContactTreeItem::KIND_CONTACT)
            row = nullptr;
    }
    *effect = row ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (row == m_dropRow)
        return false;
    if (m_dropRow)
        InvalidateRow(m_dropRow);
    if (row)
        InvalidateRow(row);
    m_dropRow = row;
    return true;
}

// Handles rows dragged from this tree or another one. The answer is false only for a participants
// list dropping on itself; true means the drop was dealt with, even if single rows were refused.
bool CContactsTree::DropOwnContacts(CContactsTree *source, int x, int y, DWORD keys)
{
    WaitCursor wait;
    bool copy = true;
    // Rows from another tree are always copied. Within the tree they move, unless Ctrl is held
    // down.
    if (source == this) {
        if (m_mode == MODE_PARTICIPANTS)
            return false;
        copy = (keys & MK_CONTROL) != 0;
    }
    FinishFill();
    std::vector<ContactTreeItem *> rows = source->SelectedRows();
    POINT screen = {x, y};
    long index = 0;
    // The first selected row alone decides whether hovering over a folder means into it or beside
    // it, and the one position found serves all rows.
    ContactTreeItem *target = GetDropPosition(screen, &index, rows.empty() ? nullptr : rows.front());
    bool changed = false, failed = false, reordered = false;
    // The first refusal's error, read at once: the calls for the rows after
    // it would replace the provider's last error.
    int failure = 0;
    for (ContactTreeItem *row : rows) {
        // Handling an earlier row may have removed this one from its tree, so the pointer is
        // looked up before it is used.
        if (!source->HasItem(row))
            continue;
        bool rowFailed = false;
        if (DropItemOnFolder(row, target, index, copy, &rowFailed, &reordered))
            changed = true;
        if (rowFailed && !failed && g_providerHolder)
            failure = g_providerHolder->GetLastError();
        failed = failed || rowFailed;
    }
    // The copies that were made show, also when another was refused.
    if (changed) {
        ReloadOrder();
        RebuildRows();
    }
    if (failed)
        ShowContactListError(failure);
    // Only a move within a folder that went through without a refusal can bring up the question
    // about manual order.
    if (!copy && changed && !failed && reordered)
        ConfirmManualArrange();
    return true;
}

// Handles one row. The answer says whether the tree should be rebuilt, while a provider error to
// be shown to the user goes through the failed flag; a false answer alone is no error.
bool CContactsTree::DropItemOnFolder(ContactTreeItem *row, ContactTreeItem *target, long index, bool copy,
                                     bool *failed, bool *reordered)
{
    *reordered = false;
    ITQFolder *folder = target ? target->folder : m_root;
    ContactTreeItem *folderRow = FindFolderItem(folder);
    if (copy && m_mode == MODE_PARTICIPANTS) {
        if (IsFolder(row))
            return false;
        // An offline contact, or a list without a host, counts as handled although nobody is
        // invited.
        if (!m_host || IsOfflineLike(ProvContactGetAvailability(row->object)))
            return true;
        // A broadcast takes the contact straight in as a recipient; in other conversations it is
        // invited.
        if (m_host->IsBroadcast())
            m_host->AddParticipant(row->object);
        else
            m_host->Invite(row->object, L"");
        m_host->UpdateTitle();
        return true;
    }
    if (copy) {
        // Folders cannot be copied. They are skipped without an error, so the other rows of the
        // selection still go through.
        if (IsFolder(row))
            return false;
        // The contact must exist in the folder before it can be named and put at its index. On
        // failure the flag makes the caller read the provider's error at once.
        ITQContact *contact = nullptr;
        if (FAILED(ProvFolderCreateContact(folder, ItemText(row->dn), &contact)) || !contact) {
            *failed = true;
            return false;
        }
        ProvContactSetDisplayName(contact, ItemText(row->name));
        ProvFolderMoveContactAt(folder, contact, index);
        AddFolderContacts(folder, contact, folderRow);
        Invalidate(false);
        return true;
    }
    if (IsFolder(row)) {
        if (index == row->order)
            return true;
        // Folders are ordered among themselves, so one dropped on a contact inside another folder
        // stays where it is.
        if (folder != m_root && !IsFolder(target))
            return true;
        if (SUCCEEDED(ProvFolderSetSequence(row->folder, index)))
            row->order = index;
        return true;
    }
    // Dropped where it already was: false spares the rebuild when no other row changed.
    if (row->folder == folder && row->order == index)
        return false;
    if (row->folder == folder)
        *reordered = true;
    if (FAILED(ProvFolderMoveContactAt(folder, row->object, index)))
        return false;
    // The row is brought in line with the provider by hand, since a move keeps the existing item
    // where a copy creates a new one.
    row->order = index;
    row->folder = folder;
    row->parent = folderRow;
    if (IsFolder(target) && !target->expanded)
        SetExpanded(target, true, false);
    return true;
}

// Takes a contact known only by its id, such as one from a dropped card. An ordinary list stores
// it in the folder under the pointer; a participants list looks the person up and invites them.
// False means that creating the contact or looking up the user failed.
bool CContactsTree::AddContactAtDrop(const wchar_t *userId, const wchar_t *displayName, int x, int y)
{
    WaitCursor wait;
    FinishFill();
    POINT screen = {x, y};
    long index = 0;
    ContactTreeItem *row = GetDropPosition(screen, &index, nullptr);
    ITQFolder *folder = row ? row->folder : m_root;
    bool ok = false;
    if (m_mode != MODE_PARTICIPANTS) {
        ITQContact *contact = nullptr;
        if (folder && SUCCEEDED(ProvFolderCreateContact(folder, userId ? userId : L"", &contact)) && contact) {
            ProvContactSetDisplayName(contact, NameWithoutSemicolons(displayName).c_str());
            ProvFolderMoveContactAt(folder, contact, index);
            AddFolderContacts(folder, contact, FindFolderItem(folder));
            ok = true;
        }
    } else if (m_host) {
        CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
        CComPtr<ITQContact> contact;
        if (user && SUCCEEDED(ProvUserLookupUser(user, userId ? userId : L"", &contact)) && contact) {
            // An offline person is not invited, yet the drop still counts as done.
            if (!IsOfflineLike(ProvContactGetAvailability(contact)))
                m_host->Invite(contact, L"");
            ok = true;
        }
    } else {
        ok = true;
    }
    // A closed folder is opened so that the new contact can be seen in it.
    if (IsFolder(row) && !row->expanded)
        SetExpanded(row, true, false);
    if (!ok)
        return false;
    ReloadOrder();
    RebuildRows();
    return true;
}

void CContactsTree::ConfirmManualArrange()
{
    // The question comes up only when the list is sorted by something other than mode 0, the
    // setting allows it and a handler for it is installed.
    if (m_sortMode != 0 && g_prefsStore.GetSortArrangeKey() && g_sortArrangeQuestion)
        g_sortArrangeQuestion(121);
}
