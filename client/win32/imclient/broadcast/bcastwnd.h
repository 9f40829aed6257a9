// CBroadcastWnd: the one window of received broadcasts and system
// broadcasts (template 2024, modeless, no owner). The main window creates
// it on the first broadcast and hands it every broadcast that arrives; it
// lists them (kind, time, sender, text; owner-drawn rows), shows the
// selected one in its reading pane, answers or adds senders, deletes rows,
// saves and prints. Closing it hides it; the main window destroys it at
// sign-out and exit (CloseBroadcastWindow), asking first when rows remain.
//
// Its sources: bcastwnd.cpp (window, layout, rows, commands), bcastdraw.cpp
// (columns, sorting, rows and header drawing), bcastsave.cpp (text files
// and printing), bcastglobal.cpp (the one window and the main window's
// calls).
#ifndef BCASTWND_H
#define BCASTWND_H

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "bcastentry.h"
#include "bcastviewer.h"
#include "controls/bitmapimage.h"
#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "core/clientwindows.h"
#include "tqatlwin.h"

enum {
    WM_BROADCAST_FLASH = WM_USER + 54, // 1078: start flashing the caption
    kBroadcastFlashTimer = 356,
    kBroadcastSplitter = 1336,
    kBroadcastViewer = 1442,
};

// The column header of the list: it paints itself (sort marks 3092, 3094).
class CBroadcastHeader : public CWindowImpl<CBroadcastHeader> {
public:
    explicit CBroadcastHeader(class CBroadcastWnd *owner) : m_owner(owner) {}
    BEGIN_MSG_MAP(CBroadcastHeader)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    class CBroadcastWnd *m_owner;
    BitmapImage m_up, m_down;
};

class CBroadcastWnd : public CDialogImpl<CBroadcastWnd>, public CClosableWindow {
public:
    enum { IDD = IDD_BROADCASTS };

    CBroadcastWnd();
    ~CBroadcastWnd() override;
    CBroadcastWnd(const CBroadcastWnd &) = delete;
    CBroadcastWnd &operator=(const CBroadcastWnd &) = delete;

    // CClosableWindow
    HWND GetHandle() const override { return m_hWnd; }
    bool IsCloseCancelled() const override { return m_closeCancelled; }

    // Lists a received broadcast (fires the automation event, subscribes
    // to the sender, sorts, shows the window, flashes, keeps it in history).
    void AddBroadcast(ITQReceiveInstantMessage *message, bool system);
    // Repaints the list; back online, subscribes to every sender again.
    void SetOffline(bool offline);

    // ---- rows
    HWND GetList() const { return m_list; }
    int CountRows() const;
    CBroadcastEntry *RowEntry(int row) const;
    int CountSelected() const;
    void ShowEntry(CBroadcastEntry *entry);
    void DeleteSelectedRows();
    void DeleteAllRows();
    CBroadcastViewer &GetViewer() { return m_viewer; }
    bool IsSortAscending() const { return m_sortAscending; }
    void SortByColumn(int column);
    void Sort();

    // ---- saving and printing (bcastsave.cpp)
    bool PromptSaveFileName(std::wstring &name);
    // Writes the selected rows to `name`; false when it cannot be created.
    bool SaveSelected(const wchar_t *name);
    void Print();
    int MeasureEntry(HDC dc, int left, int right, const CBroadcastEntry &entry);
    int PrintEntry(HDC dc, int y, int left, int right, const CBroadcastEntry &entry);
    // The selected rows' entries in list order.
    void GetSelectedEntries(std::vector<CBroadcastEntry *> &entries) const;

    // ---- columns (bcastdraw.cpp)
    void RestoreColumnWidths(int widths[kBroadcastColumns]);
    void SaveColumnWidths();
    void FillColumns(const int widths[kBroadcastColumns]);

    BEGIN_MSG_MAP(CBroadcastWnd)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_INITMENU, OnInitMenu)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_BROADCAST_FLASH, OnFlash)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    COMMAND_ID_HANDLER(ID_CLOSE_TO_TRAY, OnHide)
    COMMAND_ID_HANDLER(ID_KEY_CLOSE, OnHide)
    COMMAND_ID_HANDLER(ID_SELECT_ALL_ROWS, OnSelectAll)
    COMMAND_ID_HANDLER(IDC_DELETE_SELECTED, OnDeleteSelected)
    COMMAND_ID_HANDLER(ID_KEY_DELETE, OnDeleteSelected)
    COMMAND_ID_HANDLER(IDC_DELETE_ALL, OnDeleteAll)
    COMMAND_ID_HANDLER(ID_REPLY_CONVERSATION, OnConversation)
    COMMAND_ID_HANDLER(ID_EMAIL_SENDER, OnEmail)
    COMMAND_ID_HANDLER(ID_ADD_SENDERS, OnAddSenders)
    COMMAND_ID_HANDLER(ID_SENDER_PROPERTIES, OnProperties)
    COMMAND_ID_HANDLER(ID_TOGGLE_ON_TOP, OnToggleOnTop)
    COMMAND_ID_HANDLER(ID_SAVE_TEXT, OnSave)
    COMMAND_ID_HANDLER(ID_KEY_SAVE, OnSave)
    COMMAND_ID_HANDLER(ID_PRINT_TEXT, OnPrint)
    COMMAND_ID_HANDLER(ID_KEY_PRINT, OnPrint)
    COMMAND_ID_HANDLER(ID_KEY_COPY, OnViewerCopy)
    COMMAND_ID_HANDLER(ID_VIEW_SELECT_ALL, OnViewerSelectAll)
    COMMAND_ID_HANDLER(ID_HELP, OnHelp)
    COMMAND_ID_HANDLER(ID_ABOUT, OnAbout)
    NOTIFY_HANDLER(IDC_ITEM_LIST, LVN_ITEMCHANGED, OnRowChanged)
    NOTIFY_HANDLER(IDC_ITEM_LIST, LVN_DELETEITEM, OnRowDeleted)
    NOTIFY_HANDLER(IDC_ITEM_LIST, LVN_COLUMNCLICK, OnColumnClick)
    NOTIFY_HANDLER(IDC_ITEM_LIST, NM_RCLICK, OnRowRightClick)
    NOTIFY_HANDLER(kBroadcastViewer, EN_LINK, OnLink)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnViewerContextMenu)
    COMMAND_ID_HANDLER(ID_VIEW_COPY, OnViewerCopy)
    COMMAND_ID_HANDLER(ID_VIEW_SELECT_ALL, OnViewerSelectAll)
    COMMAND_RANGE_HANDLER(ID_ZOOM_LARGEST, ID_ZOOM_SMALLEST, OnZoom)
    END_MSG_MAP()

private:
    friend class CBroadcastHeader;
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSysCommand(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInitMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInitMenuPopup(UINT, WPARAM wp, LPARAM, BOOL &)
    {
        SetAboutMenuText((HMENU)wp);
        return 0;
    }
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFlash(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnHide(WORD, WORD, HWND, BOOL &);
    LRESULT OnSelectAll(WORD, WORD, HWND, BOOL &);
    LRESULT OnDeleteSelected(WORD, WORD, HWND, BOOL &);
    LRESULT OnDeleteAll(WORD, WORD, HWND, BOOL &);
    LRESULT OnConversation(WORD, WORD, HWND, BOOL &);
    LRESULT OnEmail(WORD, WORD, HWND, BOOL &);
    LRESULT OnAddSenders(WORD, WORD, HWND, BOOL &);
    LRESULT OnProperties(WORD, WORD, HWND, BOOL &);
    LRESULT OnToggleOnTop(WORD, WORD, HWND, BOOL &);
    LRESULT OnSave(WORD, WORD, HWND, BOOL &);
    LRESULT OnPrint(WORD, WORD, HWND, BOOL &);
    LRESULT OnViewerCopy(WORD, WORD, HWND, BOOL &);
    LRESULT OnViewerSelectAll(WORD, WORD, HWND, BOOL &);
    LRESULT OnHelp(WORD, WORD, HWND, BOOL &);
    LRESULT OnAbout(WORD, WORD, HWND, BOOL &);
    LRESULT OnZoom(WORD, WORD, HWND, BOOL &);
    LRESULT OnRowChanged(int, NMHDR *, BOOL &);
    LRESULT OnRowDeleted(int, NMHDR *, BOOL &);
    LRESULT OnColumnClick(int, NMHDR *, BOOL &);
    LRESULT OnRowRightClick(int, NMHDR *, BOOL &);
    LRESULT OnLink(int, NMHDR *, BOOL &);
    LRESULT OnViewerContextMenu(UINT, WPARAM, LPARAM, BOOL &);

    void Layout();
    void UpdateCaption();
    void ReadPlacement(RECT &rect, bool &valid);
    void WritePlacement();
    // The sender of the first selected row with a reference, or null.
    ITQContact *FirstSelectedSender() const;
    bool OverSplitter(POINT client) const;

    DialogFont m_font;
    CBroadcastViewer m_viewer;
    CBroadcastHeader m_header;
    HWND m_list = nullptr;
    HWND m_splitter = nullptr;
    HMENU m_menu = nullptr;
    std::wstring m_caption;
    bool m_onTop = false;
    int m_zoom = 3;
    int m_sortColumn = 1;
    bool m_sortAscending = false;
    HFONT m_boldFont = nullptr;
    COLORREF m_faceColour;
    HBRUSH m_faceBrush;
    BitmapImage m_systemImage;
    int m_previousBottom = 0;
    int m_storedListHeight = 0;
    int m_buttonWidth = 0, m_buttonHeight = 0;
    bool m_hover = false, m_dragging = false;
    POINT m_lastDrag = {};
    bool m_flashState = false;
    UINT_PTR m_flashTimer = 0;
    bool m_closeCancelled = false;
};

// The one window and the main window's calls; GUI thread only.
CBroadcastWnd *GetBroadcastWindow(HWND mainWindow);
CBroadcastWnd *FindBroadcastWindow();
void ShowBroadcastWindow();
void SetBroadcastWindowOffline(bool offline);

// Keeps a received broadcast in the sender's history; the history store
// plugs in here (until then nothing is kept).
extern void (*g_saveReceivedBroadcast)(const CBroadcastEntry &entry);
// The folder of the contact list that "add to contacts" adds the senders
// to, by name (empty: the root); false to add nothing. The add-name dialog.
extern bool (*g_pickContactFolder)(HWND owner, _bstr_t &folderName);
// Shows a sender's properties modally: the contact dialog, read-only.
extern void (*g_showContactProperties)(HWND owner, ITQContact *contact);

#endif
