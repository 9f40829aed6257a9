// The contact tree: the window inside a contact list control that holds the
// list's rows and draws them. It is a system tree view ("SysTreeView32",
// text "TQContactsTree", control id 100) taken over by this object, which
// draws, scrolls and hit-tests everything itself and answers the standard
// tree-view queries from its own rows, so that programs reading the list
// through those queries find it. It loads the signed-in user's folders and
// contacts from the provider, shows the rows of expanded folders in
// arrangement or presence order, and follows presence changes.
//
// Items are owned by `m_items` in load order; `m_rows` points to the shown
// ones in display order, and each item knows its index there. Contacts are
// also found by DN through an index, so that a presence change costs the
// same on a list of thousands as on a short one: the changed row alone moves
// to its new place.
#ifndef CONTACTSTREE_H
#define CONTACTSTREE_H

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "controls/actionbutton.h"
#include "controls/backbuffer.h"
#include "contactitem.h"
#include "contactlinks.h"
#include "contactrename.h"
#include "contacttip.h"
#include "tqatlwin.h"

class CNotification;
class CContactDropTarget;
class CContactDataObject;

// Set while a contact list's context menu is open: every tree keeps its
// hover tooltip hidden then.
extern bool g_contactMenuOpen;

class CContactsTree : public CWindowImpl<CContactsTree> {
public:
    // List modes.
    enum { MODE_MAIN = 1, MODE_VIEW = 2, MODE_PARTICIPANTS = 4, MODE_PICKER = 5 };
    // Messages to the tree and from it to its owner.
    enum { WM_RESORT = WM_USER + 73, WM_GET_PAINT_BITMAP = WM_USER + 50 };
    enum { WM_ROW_DOUBLECLICKED = WM_USER + 4, WM_ROW_PROPERTIES = WM_USER + 25 };
    enum { TIMER_HOVER = 88, TIMER_ANNOUNCE = 91, TIMER_TYPEAHEAD = 92, TIMER_FILL = 93, TIMER_REPAINT = 94 };
    enum { EMPTY_LIST_BUTTON = 1788, INDENT = 25, TREE_ID = 100 };
    // Notification codes to the parent: the selection changed, rows were
    // deleted.
    enum { NOTIFY_ROWS_DELETED = -458 };
    // The x up to which a click on a folder row is on its expander.
    enum { EXPANDER_RIGHT = 30 };
    // Pixels the pointer moves with the button down before a drag starts.
    enum { DRAG_MIN_X = 2, DRAG_MIN_Y = 3 };
    // Time given to reading contacts at once when a load starts, and to
    // each later slice of a fill.
    // Shown rows that arrive are sorted in at most every REBUILD_MS.
    enum { FIRST_SLICE_MS = 200, SLICE_MS = 50, REBUILD_MS = 300 };
    // A slice looks for waiting input this often: the question goes to the
    // window system's server and costs more than reading a few contacts.
    enum { INPUT_CHECK_MS = 5 };
    // Presence changes repaint the list at most once in this time: a storm
    // of them costs a few paints a second, not one a change.
    enum { REPAINT_GAP_MS = 100 };

    CContactsTree();
    ~CContactsTree();

    BEGIN_MSG_MAP(CContactsTree)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_RESORT, OnResort)
    MESSAGE_HANDLER(WM_GET_PAINT_BITMAP, OnGetPaintBitmap)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_MOVE, OnSize)
    MESSAGE_HANDLER(WM_SETFONT, OnSetFont)
    MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
    MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
    MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
    MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnRButtonUp)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenuMessage)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
    MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    COMMAND_ID_HANDLER(EMPTY_LIST_BUTTON, OnEmptyListButton)
    MESSAGE_RANGE_HANDLER(0x1101, 0x1200, OnTreeQuery)
    END_MSG_MAP()

    // Creates the system tree view and takes it over (class "SysTreeView32",
    // text "TQContactsTree", the given control id), then its own children.
    HWND Create(HWND parent, const RECT &rect, UINT id);

    // Loading and rows.
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    // Loads the signed-in user's root folder, its contacts and one level of
    // folders below it with their contacts. The folders and the contacts of
    // the first page are read at once; the rest follow in slices while the
    // window stays responsive (IsFilling), in display order: root contacts,
    // expanded folders, then collapsed ones.
    void Reload();
    bool IsFilling() const { return !m_fill.empty(); }
    // How long a load reads contacts before it leaves the rest to slices
    // (FIRST_SLICE_MS; a test sets 0 to see a fill running).
    void SetFirstSliceBudget(DWORD ms) { m_firstSliceMs = ms; }
    // Presence changes are announced (the main list, from five seconds
    // after a load).
    bool IsAnnouncing() const { return m_announce != 0; }
    // Reads every contact still waiting to be filled, now.
    void FinishFill();
    // The connection was lost: which folders are open is kept for the
    // user's next load, when the tree is emptied before it could be stored.
    void KeepFolderStates();
    void ReloadIfLoggedIn();
    // After sign-out: forgets the user and removes every row and item.
    void ReloadOrRebuild();
    void RemoveAllItems();
    // Removes one item (a folder's after its contacts) with its row, and
    // destroys it.
    void DeleteItem(ContactTreeItem *item);
    ITQFolder *RootFolder() const { return m_root; }
    ContactTreeItem *AddFolderItem(ITQFolder *folder);
    // A contact's item with what every row reads at once: its name and DN.
    ContactTreeItem *NewContactItem(ITQFolder *folder, ITQContact *contact, ContactTreeItem *folderRow);
    ContactTreeItem *AddFolderContacts(ITQFolder *folder, ITQContact *contact, ContactTreeItem *folderRow);
    // Brings the items up to date after contacts were added or renamed
    // outside the tree (new folders are not picked up).
    void SyncFromProvider();
    void MergeFolderContacts(ITQFolder *folder, ContactTreeItem *folderRow);
    // Re-reads every item's sequence number and sorts.
    void ReloadOrder();
    void RebuildRows();
    void Sort();
    void SetSortMode(int mode);
    void SetFilterMode(int mode);
    int GetSortMode() const { return m_sortMode; }
    int GetFilterMode() const { return m_filterMode; }
    void SetExpanded(ContactTreeItem *folderRow, bool flag, bool noRebuild);
    bool ExpandFolder(const wchar_t *name);
    bool CollapseFolder(const wchar_t *name);
    bool IsFolderExpanded(const wchar_t *name);
    void LoadCollapsedFolders();
    void SaveCollapsedFolders();
    // Stores the collapsed folders (flag 1), reloads, and selects again the
    // row that had the caret: a contact by its folder and DN, a folder by
    // name. Lists of the contact list only.
    void ApplySettings(int flag);
    // Participants and picker lists at sign-out: every item stale, its
    // presence unknown.
    void RefreshAllPresence();
    // A picker row for a contact (one reference taken); the only row
    // becomes the selection.
    bool AddContactItem(ITQContact *contact);
    void SetParticipantFlags(bool a, bool b)
    {
        m_participantsA = a;
        m_participantsB = b;
    }
    bool ParticipantFlagA() const { return m_participantsA; }
    bool ParticipantFlagB() const { return m_participantsB; }
    void EnableContextMenu(bool flag) { m_contextMenu = flag; }
    bool IsContextMenuEnabled() const { return m_contextMenu; }
    // The conversation window a participants list shows (mode 4).
    void SetParticipantsHost(ParticipantsHost *host) { m_host = host; }

    // Row text and presence.
    void UpdateContactRow(ContactTreeItem *item);
    void OnPresenceChanged(ITQContact *contact);
    void UpdateParticipantRow(ITQContact *contact);
    // Participants lists after a reconnect: a stale row takes the object of
    // the conversation's participant with its DN (or, while the window has
    // no conference, subscribes to its contact again); false while it stays
    // stale. Any other list keeps its stale rows.
    bool RebindStaleRow(ContactTreeItem *item);
    // Every stale row that could be bound again reads its presence anew
    // (at the start of each paint).
    void RebindStaleRows();
    // The main list's sound and pop-up when a contact went offline or
    // became available (g_presenceAnnouncer).
    void AnnouncePresenceChange(ITQContact *contact, TQPresenceState before, TQPresenceState now);
    void UpdateItemText(ContactTreeItem *item);
    // The participant's frame of the rights strip: moderator, owner, read
    // only, may write.
    static int RightsImageFrame(const ContactTreeItem *item);
    // The frame of the rights strip that shows these conference rights.
    static int RightsFrame(long rights);

    // Look-ups (contactslookup.cpp). Those over all items finish a fill
    // first.
    ContactTreeItem *FindFolderByName(const wchar_t *name);
    ContactTreeItem *FindFolderNamed(const wchar_t *name);
    ContactTreeItem *FindFolderItem(ITQFolder *folder);
    ContactTreeItem *FindItemByFolderDN(ITQFolder *folder, const wchar_t *dn);
    ContactTreeItem *FindRowByDN(const wchar_t *dn);
    // The shown row with the contact's DN.
    ContactTreeItem *RowOfContact(ITQContact *contact);
    // Every item of a contact with this DN (ignoring case); null for none.
    const std::vector<ContactTreeItem *> *ItemsWithDN(const wchar_t *dn) const;
    ContactTreeItem *FindContactInFolderItem(ContactTreeItem *folderRow, const wchar_t *dn);
    ContactTreeItem *FindContactInFolder(const wchar_t *folderName, int n);
    const wchar_t *GetFolderNameAt(int n);
    int CountFolders();
    int CountContactsInFolder(ContactTreeItem *folderRow);
    int CountOnlineInFolder(ContactTreeItem *folderRow);
    bool IsEmpty() const { return m_rows.empty(); }
    // Whether the item is one of this tree's (an item of a drag may have
    // gone since).
    bool HasItem(const ContactTreeItem *item) const { return IsLiveItem(item); }
    const std::vector<ContactTreeItem *> &Rows() const { return m_rows; }
    const std::vector<ContactTreeItem *> &Items() const { return m_items; }

    // Selection and caret (contactsselect.cpp). Changes repaint the rows
    // they touch; those that say so tell the parent (TVN_SELCHANGEDW).
    // The row alone selected, caret and anchor, scrolled into view; none
    // forgets caret and anchor.
    void SelectAndReveal(ContactTreeItem *row);
    void ClearSelection();
    // Adds the row to the selection as the anchor (the caret too when there
    // is none).
    void SelectOnly(ContactTreeItem *row);
    void SelectAll();
    // Every row from the first of the two met to the other (the last row
    // when `other` is none); anchor `row`, caret `other`.
    void SelectRange(ContactTreeItem *row, ContactTreeItem *other);
    // Shift with the arrows and page keys: the caret stays, the anchor
    // moves `count` rows.
    void MoveSelectionTo(bool up, int count);
    // Appends copies of the selected contacts; a selected folder gives its
    // contacts that pass the filter, shown or not.
    void CollectSelection(ContactItemList &list);
    bool SelectContact(const wchar_t *folderName, const wchar_t *dn);
    bool SelectAndShowContact(const wchar_t *folderName, const wchar_t *dn);
    bool SelectFolderByName(const wchar_t *name);
    void ToggleFolder();
    ContactTreeItem *GetNextSelected(ContactTreeItem *row);
    int CountSelected();
    ITQContact *GetSelectedObjectAt(int n);
    ITQFolder *GetSelectedFolderAt(int n);
    // One cursor for every tree: a walk ends before another starts.
    ITQContact *GetNextSelectedObject(bool restart);
    bool IsFolderSelected();
    ContactTreeItem *GetCaret() const { return m_caret; }
    ContactTreeItem *GetAnchor() const { return m_anchor; }
    // Type-ahead: a key's character extends the typed text while timer 92
    // runs (one second after the last key); the first row from the
    // selection on whose name starts with it becomes the selection.
    void TypeAheadFind(UINT key);
    ContactTreeItem *FindByPrefix(const wchar_t *text);

    // The context menu (contactsmenu.cpp) at a point in client
    // coordinates, or at the selection for (-1, -1).
    void ShowContextMenu(int x, int y);

    // Edits of the user's contact list (contactsedit.cpp). Each answers
    // whether it was done; a refusal of the server is shown and leaves the
    // list as it was.
    bool AddContactToFolder(ITQContact *contact, const wchar_t *folderName);
    bool AddContactById(const wchar_t *userId, const wchar_t *folderName);
    bool AddContactsToFolder(ITQContact **contacts, int count, const wchar_t *folderName);
    bool CreateFolderNamed(const wchar_t *name, bool startRename);
    bool DeleteSelectedItems();
    bool RemoveSelected();
    void MoveSelectedUp() { MoveSelected(true); }
    void MoveSelectedDown() { MoveSelected(false); }
    void MoveSelected(bool up);
    // The selected shown rows in display order.
    std::vector<ContactTreeItem *> SelectedRows();
    void ToggleIgnore();
    void RemoveFromConversation();
    void SetContactIgnored(ITQContact *contact);
    void SetContactRights(ITQContact *contact, long rights);
    void SetContactInvited(ITQContact *contact, bool flag);
    bool UpdateContactName(const wchar_t *dn, const wchar_t *folderName, const wchar_t *displayName);
    bool RefreshSelectedName();
    bool IsDropAllowedByDN(ContactTreeItem *row, ITQFolder *target, const wchar_t *dn);
    bool IsDropAllowedByName(ContactTreeItem *row, ITQFolder *target, const wchar_t *name);
    // The message for a refused edit; 0 takes the provider's last error.
    static void ShowContactListError(int code);

    // In-place rename (contactrename.cpp).
    void StartRename();
    void EndRename();
    bool IsRenaming() const { return m_rename.IsWindow() != FALSE; }
    CContactRename &RenameEdit() { return m_rename; }
    bool OnRenameDone(const wchar_t *text);

    // Drag and drop (contactsdrag.cpp, contactdnd.h).
    bool RegisterDropTarget();
    void RevokeDropTarget();
    bool DragSelection(int x, int y);
    UINT ContactFormat() const { return m_formatContact; }
    UINT UserIdFormat() const { return m_formatUserId; }
    UINT VCardFormat() const { return m_formatVCard; }
    CContactDropTarget *DropTarget() const { return m_dropTarget; }
    ContactTreeItem *GetDropPosition(POINT screen, long *index, ContactTreeItem *dragged);
    bool UpdateDropHighlight(CContactDataObject *data, int x, int y, DWORD *effect, int phase);
    bool HighlightContactRow(int x, int y, DWORD *effect, int phase);
    bool IsInScrollZone(int x, int y, bool *upward);
    bool DropOwnContacts(CContactsTree *source, int x, int y, DWORD keys);
    bool DropItemOnFolder(ContactTreeItem *row, ContactTreeItem *target, long index, bool copy, bool *failed,
                          bool *reordered);
    bool AddContactAtDrop(const wchar_t *userId, const wchar_t *displayName, int x, int y);
    void ConfirmManualArrange();
    HIMAGELIST CreateDragImage(ContactTreeItem *row);
    ContactTreeItem *GetDropRow() const { return m_dropRow; }

    // Geometry and scrolling.
    int GetRowHeight(HDC dc);
    int RowHeight() const { return m_rowHeight; }
    int GetTopIndex() const { return m_top; }
    ContactTreeItem *RowFromPoint(POINT pt);
    bool GetRowRect(ContactTreeItem *row, bool textOnly, RECT *rect);
    bool IsRowOnScreen(ContactTreeItem *row);
    void ScrollToRow(ContactTreeItem *row);
    void UpdateScrollRange();
    // No rows: the horizontal range and position start again from nothing.
    void ResetHorizontalRange();
    int HorizontalRange() const { return m_widest; }
    void Invalidate(bool erase);
    void InvalidateRow(ContactTreeItem *row);
    // Repaints now, or once the gap since the last paint has passed.
    void RepaintSoon();
    // Paints so far, for the tests.
    int PaintCount() const { return m_paintCount; }
    int PageRows();

    // The tooltip's text for a row, and showing it at the pointer.
    CContactTip &Tip() { return m_tip; }
    void ShowTipAtCursor();

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnResort(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnGetPaintBitmap(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetFont(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnVScroll(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnHScroll(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL &) { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    LRESULT OnKeyUp(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    // The tree's own menu comes from the button's release and VK_APPS; the
    // system's context-menu message is not passed to the tree view.
    LRESULT OnContextMenuMessage(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFocus(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEmptyListButton(WORD, WORD, HWND, BOOL &);
    LRESULT OnTreeQuery(UINT, WPARAM, LPARAM, BOOL &);

    // The tree's own children and timers, after it was taken over.
    void CreateActionButton();
    void Draw(HDC dc);
    void DrawFolderRow(HDC dc, ContactTreeItem *row, RECT line);
    void DrawContactRow(HDC dc, ContactTreeItem *row, RECT line);
    void DrawRowText(HDC dc, ContactTreeItem *row, const wchar_t *label, RECT text, const RECT &line, COLORREF color);
    void MakeFonts();
    void FreeFonts();
    // The row height in the normal font.
    void MeasureRowHeight();
    HFONT FontForRow(ContactTreeItem *item);
    void ScrollVertically(int code, int thumb);
    void UpdateEmptyListButton(bool force);
    void DeleteItems();
    bool Passes(ContactTreeItem *item);
    // Whether the item is shown: it passes the filter and its folder, if
    // any, is open.
    bool Belongs(ContactTreeItem *item);
    // Items enter and leave the tree only through these: the DN index and
    // the set of live items follow.
    void TrackItem(ContactTreeItem *item);
    void UntrackItem(ContactTreeItem *item);
    bool IsLiveItem(const void *p) const;
    // Gives rows from `from` on their index.
    void ReindexRows(size_t from);
    // Moves one item to where it belongs now (or out of the rows, or into
    // them) and repaints what moved.
    void PlaceRow(ContactTreeItem *item);
    // The slices of a fill (contactsfill.cpp). A slice stops after
    // `budgetMs`, on waiting input, or, with `pageOnly`, once a page of rows
    // is shown or nothing it reads can be shown any more.
    void QueueFill();
    bool FillSlice(DWORD budgetMs, bool pageOnly = false);
    // A folder opened while its contacts are still to be read: they are
    // read first, a page of them at once.
    void FillFolderFirst(ContactTreeItem *folderRow);
    void OnFillTimer();
    ContactTreeItem *AddFilledContact(ITQFolder *folder, ITQContact *contact, ContactTreeItem *folderRow);
    void LoadPendingOrders();
    ContactTreeItem *FindContactInFolderItem(ContactTreeItem *folderRow, const wchar_t *dn, bool inFolder);
    int IndexOfRow(ContactTreeItem *row) const { return row ? row->row : -1; }
    // Tells the parent that the caret moved (TVN_SELCHANGEDW).
    void NotifySelection(ContactTreeItem *before, ContactTreeItem *now);
    // The selected shown rows, up to `limit`.
    int CountSelectedUpTo(int limit);
    void AddToSelection(ContactItemList &list, ContactTreeItem *row);
    void CollectFolderContacts(ContactItemList &list, ContactTreeItem *folderRow);
    // The right button's release: the selection the menu is for, then the
    // menu.
    void OnRightClick(POINT pt);
    // The menu's plug-in actions (none while no plug-in offers one).
    void AddPluginMenuItems(HMENU menu, bool folderSelected);
    // The folder of an add: the shown folder row of that name, opened, or
    // the root (no row).
    ITQFolder *TargetFolder(const wchar_t *folderName, ContactTreeItem **folderRow, bool reveal);
    // A new contact item from an add, selected alone and shown.
    void ShowAddedContact(ITQFolder *folder, ITQContact *contact, ContactTreeItem *folderRow);
    // Drag marks: the band of the insertion line at `y`, repainted.
    void InvalidateLineBand(int y);
    void PrepareDrag(int x, int y);
    // The folder states kept by KeepFolderStates, applied once to the same
    // user's next load.
    void ApplyKeptFolderStates();

    std::vector<ContactTreeItem *> m_items;
    std::vector<ContactTreeItem *> m_rows;
    // Contact items by DN (lower case), and every live item.
    std::unordered_map<std::wstring, std::vector<ContactTreeItem *>> m_byDN;
    std::unordered_set<const void *> m_live;
    long m_nextSerial = 0;
    // Open (true) or closed folders by name, and whose they are.
    std::map<std::wstring, bool> m_keptFolders;
    std::wstring m_keptUser;
    // The DN of the user whose list was loaded last.
    std::wstring m_loadedUser;
    DWORD m_lastPaintTick = 0;
    bool m_repaintPending = false;
    int m_paintCount = 0;
    // A folder whose contacts are still to be read, from `next` on.
    struct FillSource {
        ITQFolder *folder;
        ContactTreeItem *row;
        long next;
        long count;
    };
    std::vector<FillSource> m_fill;
    bool m_fillShown;
    DWORD m_firstSliceMs = FIRST_SLICE_MS;
    DWORD m_fillRebuilt, m_fillRebuildCost;
    bool m_participantsA, m_participantsB, m_contextMenu;
    int m_loading;
    int m_announce;
    int m_loaded;
    int m_mode;
    int m_sortMode;
    int m_filterMode;
    ContactTreeItem *m_caret;
    ContactTreeItem *m_anchor;
    // The left button: pressed on a row at m_pressed, and a press on a
    // selected row that becomes a single selection on release unless a
    // drag starts.
    bool m_pressedOnRow = false;
    bool m_pendingSelect = false;
    POINT m_pressed = {0, 0};
    bool m_trackingLeave = false;
    CContactRename m_rename;
    ParticipantsHost *m_host = nullptr;
    // Drag and drop: the registered formats and target, the data object of
    // a drag this tree started, its image, the highlighted drop row and
    // the insertion line (-50 none), the bottom of the last painted row.
    UINT m_formatVCard = 0, m_formatContact = 0, m_formatUserId = 0;
    CContactDropTarget *m_dropTarget = nullptr;
    CContactDataObject *m_dragData = nullptr;
    bool m_dragging = false;
    HIMAGELIST m_dragImage = nullptr;
    ContactTreeItem *m_dropRow = nullptr;
    int m_insertY = -50;
    int m_lastRowBottom = 0;
    HWND m_owner;
    ITQUser *m_user;
    ITQFolder *m_root;
    int m_top;
    int m_hpos;
    int m_widest;
    int m_rowHeight;
    RECT m_tipRow;
    CContactTip m_tip;
    CActionButton m_emptyButton;
    HFONT m_fontNormal, m_fontAvailable, m_fontIgnored, m_fontOffline;
    HBITMAP m_lastPaint;
    // The DC rows are measured in while a load runs.
    HDC m_measureDc;
    bool m_screenReader;
    // The Available state's own text, read once for a fill's rows: a row
    // shows an Available contact's text only when it says something else.
    _bstr_t m_availableText;
    _bstr_t AvailableText() const;
    static bool ScreenReaderRunning();
    std::wstring m_typeAhead;
    bool m_typeAheadRunning;
};

#endif
