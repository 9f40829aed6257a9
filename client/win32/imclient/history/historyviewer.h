// CHistoryViewer: the history window's view, a transcript (CFullTextWnd)
// over the window's rich-edit control, whose messages reach the window's
// second message table and from there this class's map: the loader's
// entries and completion, the emoticon messages, the context menu, copy,
// select all and zoom.
//
// A whole file can hold tens of thousands of entries. They are not put in
// as they arrive: they wait in a queue and go in by slices, each slice a
// posted step of its own, so that messages that come meanwhile (input, the
// network's events) are handled between slices. Before each piece of a
// slice the queue is asked whether input waits; when it does the slice ends
// and the next step comes from a timer, which the system hands out only
// after the input (at most kInputCapMs: input left untaken that long is
// then ignored for a while). A piece is sized by time (grown while no input
// waits, halved when some does): each piece is one or more RTF streams, and
// each stream costs the control a fixed time besides its entries.
//
// The loader sends the newest entries first, in blocks (historyloader.h):
// the first block, a page, goes in as the first piece and is drawn at once;
// the other block goes in above it, each piece after the last, so the view,
// which shows the end, keeps showing the newest entries while older ones
// fill in above them (where the control's cost of an insertion stays that
// of the page after it). A piece holds entries of one block. After the
// first draw the control draws at most every kDrawMs while the load goes on
// (each draw a step of its own, as it costs about a slice), and once at the
// end; between draws its drawing is off. The load counts as finished
// (the worker waited for and deleted, the caret at the end) when the
// completion message came and the queue is empty. GUI thread only.
#ifndef HISTORYVIEWER_H
#define HISTORYVIEWER_H

#include <windows.h>

#include <deque>

#include "conversation/fulltextwnd.h"

class CHistoryViewer : public CFullTextWnd {
public:
    // Milliseconds between two draws while a load goes on, and the time a
    // slice may take: it takes no piece that would end past it.
    static const int kDrawMs = 250;
    static const int kSliceMs = 50;
    // The longest a step waits for input to be taken; input that stays
    // that long is then not waited for during kIgnoreInputMs.
    static const int kInputCapMs = 100;
    static const int kIgnoreInputMs = 500;

    // The control as a contained window of `owner`, its messages under
    // `msgMapId`; the owner's map passes them on (ProcessWindowMessage).
    CHistoryViewer(CMessageMap *owner, DWORD msgMapId) : CFullTextWnd(owner, msgMapId) {}
    ~CHistoryViewer() override;

    // Empties the view and loads the whole file of `path` (history type
    // `type`): a load that runs stops first, and what it left queued is
    // dropped.
    void Load(const wchar_t *path, int type);
    // Entries received and not yet in the control.
    size_t Waiting() const { return m_queue.size(); }
    // Times the control was drawn since the last Load.
    int Draws() const { return m_draws; }
    // The context menu at a screen point, or below the caret for (-1, -1).
    void ShowContextMenu(int x, int y);
    // Copies the selection when the view has the focus.
    void CopyWhenFocused();

    BEGIN_MSG_MAP(CHistoryViewer)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenu)
    MESSAGE_HANDLER(EM_GETTEXTLENGTHEX, OnTextLength)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(kStepMessage, OnStep)
    COMMAND_ID_HANDLER(1839, OnCopy)
    COMMAND_ID_HANDLER(1843, OnSelectAllCommand)
    COMMAND_RANGE_HANDLER(1845, 1849, OnZoom)
    MESSAGE_HANDLER(WM_TRANSCRIPT_ADDENTRY, OnAddEntry)
    MESSAGE_HANDLER(WM_TRANSCRIPT_ADDENTRIES, OnAddEntries)
    MESSAGE_HANDLER(WM_TRANSCRIPT_EMOTICON, OnEmoticon)
    MESSAGE_HANDLER(WM_TRANSCRIPT_GETTEXT, OnGetText)
    MESSAGE_HANDLER(WM_TRANSCRIPT_SELECT, OnSelect)
    MESSAGE_HANDLER(WM_TRANSCRIPT_LOADED, OnLoaded)
    MESSAGE_HANDLER(WM_TRANSCRIPT_BADHISTORY, OnBadHistory)
    END_MSG_MAP()

private:
    // The next slice of a load, posted to the control.
    static const UINT kStepMessage = WM_APP + 0x310;
    static const UINT_PTR kStepTimer = 0x4876;

    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnContextMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnInitMenu(UINT, WPARAM, LPARAM, BOOL &);
    // The text's length as the transcript's appends see it: the insertion
    // point while a block goes in above.
    LRESULT OnTextLength(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnStep(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCopy(WORD, WORD, HWND, BOOL &);
    LRESULT OnSelectAllCommand(WORD, WORD, HWND, BOOL &);
    LRESULT OnZoom(WORD, WORD, HWND, BOOL &);
    LRESULT OnAddEntry(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnAddEntries(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEmoticon(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnGetText(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSelect(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLoaded(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnBadHistory(UINT, WPARAM, LPARAM, BOOL &);

    // Input waits in the thread's queue (and is not being ignored).
    bool InputWaits();
    // Whether the next step waits for the input that waits: not past
    // kInputCapMs from the first wait, after which input is ignored.
    bool StillWaitForInput();
    // Queues an entry of the current load; deletes any other.
    void Enqueue(CFullTextWndMessage *entry);
    // Posts the next step unless one is on its way: by the timer when
    // input waits, else as a posted message.
    void Schedule();
    // A step that came: the next slice, unless input waits.
    void Step();
    // One slice of the queue into the control, drawn when it is time.
    void Feed();
    // Entries of one block into the control: block 0 at the end, a later
    // block above all that came before it (historyloader.h).
    void AddPiece(CFullTextWndMessage *const *entries, size_t count);
    // Turns drawing on, shows the end and paints now.
    void Draw();
    // The load's end: the last draw, the caret at the end, the worker gone.
    void Finish();
    // Drops the queue and the feed's state (drawing back on).
    void ResetFeed();

    std::deque<CFullTextWndMessage *> m_queue;
    bool m_stepQueued = false;
    bool m_loaded = false;
    int m_loadedType = 0;
    // Drawing is off (a batch is open) between draws.
    bool m_drawingOff = false;
    bool m_drawn = false;
    // A draw is the next step.
    bool m_drawDue = false;
    int m_draws = 0;
    LARGE_INTEGER m_lastDraw = {};
    // Since when a step waits for input; since when input is ignored.
    LARGE_INTEGER m_deferred = {};
    LARGE_INTEGER m_inputIgnored = {};
    // Entries put in since the last Load.
    size_t m_added = 0;
    // Entries of the next piece, and the time one entry took.
    size_t m_piece = 0;
    // The block going in above, and where its next entry goes; while it
    // goes in, the length the transcript sees is that point.
    unsigned long m_aboveBlock = 0;
    long m_aboveAt = 0;
    bool m_insertingAbove = false;
};

#endif
