// CLogResults: the archive search results window (template 2001,
// modeless, no owner). The main window signs in to the archive service
// and hands this window the archive session's user; the window asks for
// criteria (CLogSearchDlg), fetches the hits page by page while it serves
// its messages itself, lists one owner-drawn row per archived session,
// shows the selected session in its viewer, and saves and prints sessions.
// Closing it signs the archive session out.
//
// Its sources: arcresults.cpp (window, children, layout, commands),
// arcfetch.cpp (search, pages, waiting), arcrows.cpp (rows), arcevents.cpp
// (a session's events in the viewer), arcsave.cpp (text files and the
// collection of every hit), arcprint.cpp (printing).
#ifndef ARCRESULTS_H
#define ARCRESULTS_H

#include <windows.h>
#include <comdef.h>

#include <string>

#include "arcsearchdlg.h"
#include "arcviewer.h"
#include "controls/bitmapimage.h"
#include "controls/dialogfont.h"
#include "controls/imagestrip.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "tqcontract.h"
#include "util/tqalist.h"

// Session summaries collected for saving or printing, one reference each;
// whoever fills the list releases them (ReleaseAll).
class CSessionList : public CAList {
public:
    CSessionList() = default;
    virtual ~CSessionList() { ReleaseAll(); }
    ITQArcSessionSummary *At(int n) { return static_cast<ITQArcSessionSummary *>(GetAt(n)); }
    void ReleaseAll();
};

// One archived event while it is rendered or saved. Reset: type 1, no
// time, empty texts.
struct ArchivedEventRecord {
    TQEventType type = TQEventUnknown;
    DATE time = 0.0;
    bool timeValid = false;
    _bstr_t source, target, text;
    void Reset();
};

// What a printed list page holds, from the printer's measures (pixels).
struct ListPrintLayout {
    int lineHeight;
    int left, top, right;
    int linesPerPage; // title, header, rule and gap included
    int participantsColumn, textColumn;
};
ListPrintLayout MakeListPrintLayout(int width, int height, int dpiX, int dpiY, int offsetX, int offsetY,
                                    int lineHeight);

class CLogResults : public CDialogImpl<CLogResults> {
public:
    enum { IDD = IDD_ARCHIVE_RESULTS };

    CLogResults();
    ~CLogResults() override;
    CLogResults(const CLogResults &) = delete;
    CLogResults &operator=(const CLogResults &) = delete;

    // The archive session's user; its reference passes to the window.
    void SetArchiveUser(ITQUser *archiveUser);
    // Creates the window off the screen; its first search dialog follows.
    HWND CreateResults();

    // A page is being fetched.
    bool IsBusy() const { return m_busy; }
    // The main window exits the client once this window has closed.
    void SetExitOnClose(bool exit) { m_exitOnClose = exit; }
    // While a page is fetched: stop it and close when it has ended.
    void RequestClose();

    // ---- what tests read
    HWND GetSessionList() const { return GetDlgItem(IDC_ITEM_LIST); }
    CArcConvViewer &GetViewer() { return m_viewer; }
    long GetPageSize() const { return m_pageSize; }
    long GetPageEnd() const { return m_pageEnd; }
    long GetTotalHits() const { return m_totalHits; }
    bool IsShown() const { return m_shown; }
    HWND GetToolbar() const { return m_toolbar; }
    HWND GetSplitter() const { return m_splitter; }
    std::wstring GetStatusText() const;
    ITQUser *GetArchiveUser() const { return m_archiveUser; }
    // The progress window of a running collection, null otherwise.
    class CArcSearchDlg *GetProgress() const { return m_progress; }

    // ---- saving and printing (arcsave.cpp, arcprint.cpp)
    // Collects every hit of the current criteria; false when the progress
    // window was cancelled, could not run, or the client is quitting.
    bool FetchAllSessions(CSessionList &list);
    bool WriteSessionFile(ITQArcSessionSummary *summary, const wchar_t *path);
    void FormatSessionText(ITQArcSessionSummary *summary, std::wstring &text);
    // Null: the rows of the session list.
    void SaveSessions(CSessionList *list);
    void PrintSessions(CSessionList *list);

    BEGIN_MSG_MAP(CLogResults)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_INITMENU, OnInitMenu)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    COMMAND_ID_HANDLER(ID_NEW_SEARCH, OnNewSearch)
    COMMAND_ID_HANDLER(ID_NEXT_PAGE, OnNextPage)
    COMMAND_ID_HANDLER(ID_PREVIOUS_PAGE, OnPreviousPage)
    COMMAND_ID_HANDLER(ID_STOP_SEARCH, OnStop)
    COMMAND_ID_HANDLER(ID_SAVE_TEXT, OnSaveSession)
    COMMAND_ID_HANDLER(ID_KEY_SAVE, OnSaveSession)
    COMMAND_ID_HANDLER(ID_SAVE_LIST, OnSave)
    COMMAND_ID_HANDLER(ID_PRINT_TEXT, OnPrintSession)
    COMMAND_ID_HANDLER(ID_KEY_PRINT, OnPrintSession)
    COMMAND_ID_HANDLER(ID_PRINT_LIST, OnPrint)
    COMMAND_ID_HANDLER(ID_KEY_COPY, OnCopyKey)
    COMMAND_ID_HANDLER(ID_CONTEXT_MENU, OnContextMenuKey)
    COMMAND_ID_HANDLER(ID_HELP, OnHelp)
    COMMAND_ID_HANDLER(ID_ABOUT, OnAbout)
    COMMAND_ID_HANDLER(ID_CLOSE_TO_TRAY, OnCloseCommand)
    COMMAND_ID_HANDLER(ID_KEY_CLOSE, OnCloseCommand)
    COMMAND_ID_HANDLER(IDCANCEL, OnCloseCommand)
    NOTIFY_HANDLER(IDC_ITEM_LIST, LVN_ITEMCHANGED, OnRowChanged)
    NOTIFY_HANDLER(IDC_ITEM_LIST, LVN_DELETEITEM, OnRowDeleted)
    NOTIFY_CODE_HANDLER(TTN_GETDISPINFOW, OnToolTip)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnViewerContextMenu)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnViewerInitMenuPopup)
    COMMAND_ID_HANDLER(ID_VIEW_COPY, OnViewerCopy)
    COMMAND_ID_HANDLER(ID_VIEW_SELECT_ALL, OnViewerSelectAll)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInitMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnNewSearch(WORD, WORD, HWND, BOOL &);
    LRESULT OnNextPage(WORD, WORD, HWND, BOOL &);
    LRESULT OnPreviousPage(WORD, WORD, HWND, BOOL &);
    LRESULT OnStop(WORD, WORD, HWND, BOOL &);
    LRESULT OnSaveSession(WORD, WORD, HWND, BOOL &);
    LRESULT OnSave(WORD, WORD, HWND, BOOL &);
    LRESULT OnPrintSession(WORD, WORD, HWND, BOOL &);
    LRESULT OnPrint(WORD, WORD, HWND, BOOL &);
    LRESULT OnCopyKey(WORD, WORD, HWND, BOOL &);
    LRESULT OnContextMenuKey(WORD, WORD, HWND, BOOL &);
    LRESULT OnHelp(WORD, WORD, HWND, BOOL &);
    LRESULT OnAbout(WORD, WORD, HWND, BOOL &);
    LRESULT OnCloseCommand(WORD, WORD, HWND, BOOL &);
    LRESULT OnRowChanged(int, NMHDR *, BOOL &);
    LRESULT OnRowDeleted(int, NMHDR *, BOOL &);
    LRESULT OnToolTip(int, NMHDR *, BOOL &);
    LRESULT OnViewerContextMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnViewerInitMenuPopup(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnViewerCopy(WORD, WORD, HWND, BOOL &);
    LRESULT OnViewerSelectAll(WORD, WORD, HWND, BOOL &);

    // Children (arcresults.cpp).
    void CreateChildren();
    void CreateToolbar();
    void Layout();
    void PlaceAnimation();
    void EnableCommands(bool enable);
    void SetStatusText(const wchar_t *text);

    // Searching and pages (arcfetch.cpp).
    void ShowSearchDialog();
    void FillResults();
    ITQArchivedResult *WaitSearchResult();
    void ShowAnimation(bool show);

    // Rows (arcrows.cpp).
    int CountRows() const;
    ITQArcSessionSummary *RowSummary(int row) const;
    void DeleteAllRows();
    void ShowSelectedSession(int row);

    // A session's events (arcevents.cpp).
    void ShowSessionEvents(ITQArcSession *session);
    void FormatEvent(ITQArcSessionEvent *event, ArchivedEventRecord &record);
    bool AddEvent(const ArchivedEventRecord &record);

    // Printing (arcprint.cpp).
    void PrintHeader(HDC dc, const ListPrintLayout &layout, int y);
    void PrintSession(HDC dc, const ListPrintLayout &layout, int y, ITQArcSessionSummary *summary);
    // The sessions to save or print: the list's, or the rows'.
    int CountSessions(CSessionList *list) const;
    ITQArcSessionSummary *SessionAt(CSessionList *list, int n) const;
    // Runs `action` on every hit: on the rows when they are all the hits,
    // else on a collection of every hit.
    template <class Action> void ForEveryHit(Action action);

    DialogFont m_font;
    CArcConvViewer m_viewer;
    ImageStrip m_toolbarImages;
    BitmapImage m_kindImages[4];
    bool m_busy = false;
    bool m_stopRequested = false;
    bool m_closePending = false;
    bool m_exitOnClose = false;
    bool m_shown = false;
    bool m_dragging = false;
    bool m_hover = false;
    POINT m_lastMouse = {};
    COLORREF m_faceColour;
    HBRUSH m_faceBrush;
    HWND m_rebar = nullptr;
    HWND m_splitter = nullptr;
    HWND m_status = nullptr;
    HWND m_toolbar = nullptr;
    HMENU m_menu = nullptr;
    HWND m_animation = nullptr;
    ITQArchiveSearch *m_search = nullptr;
    ITQUser *m_archiveUser = nullptr;
    long m_pageSize = 0;
    long m_pageEnd = 0;
    long m_totalHits = 0;
    _bstr_t m_words;
    SYSTEMTIME m_start = {};
    SYSTEMTIME m_end = {};
    CUserList m_participants;
    int m_minBandWidth = 0;
    class CArcSearchDlg *m_progress = nullptr;
};

// The participant ids of a summary joined by `separator`.
std::wstring JoinParticipants(ITQArcSessionSummary *summary, const wchar_t *separator);
// String 206 and the participant ids joined by ", ".
std::wstring FormatParticipantLine(ITQArcSessionSummary *summary);

#endif
