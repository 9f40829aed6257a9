// The history window's view (see historyviewer.h).
#include "historyviewer.h"

#include <algorithm>
#include <vector>

#include "historyloader.h"
#include "historystore.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {

// The time a piece of a slice aims at, the least it is cut to while input
// comes, and the bounds of its size in entries.
const double kPieceMs = 25.0, kLeastPieceMs = 10.0;
const size_t kFirstPiece = 20, kLeastPiece = 5, kMostPiece = 2000;

// Milliseconds since `since` by the performance counter: the tick count
// stands still under some systems while the thread is busy.
double MsSince(const LARGE_INTEGER &since)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (now.QuadPart - since.QuadPart) * 1000.0 / (double)frequency.QuadPart;
}

} // namespace

bool CHistoryViewer::InputWaits()
{
    if (m_inputIgnored.QuadPart && MsSince(m_inputIgnored) < kIgnoreInputMs)
        return false;
    m_inputIgnored.QuadPart = 0;
    return HIWORD(GetQueueStatus(QS_INPUT)) != 0;
}

bool CHistoryViewer::StillWaitForInput()
{
    if (!InputWaits()) {
        m_deferred.QuadPart = 0;
        return false;
    }
    if (!m_deferred.QuadPart) {
        QueryPerformanceCounter(&m_deferred);
        return true;
    }
    if (MsSince(m_deferred) < kInputCapMs)
        return true;
    // Input that stays untaken through a whole wait is not the user's to
    // wait for (another loop's, or one the thread takes later).
    QueryPerformanceCounter(&m_inputIgnored);
    m_deferred.QuadPart = 0;
    return false;
}

CHistoryViewer::~CHistoryViewer() { ResetFeed(); }

void CHistoryViewer::Load(const wchar_t *path, int type)
{
    // A load that runs stops first; the completion it may have posted before
    // it stopped would otherwise finish the new load.
    if (HistoryJob *job = GetHistoryWorker()) {
        job->RequestStop();
        while (!job->IsDone())
            Sleep(10);
    }
    MSG stale;
    while (PeekMessageW(&stale, m_hWnd, WM_TRANSCRIPT_LOADED, WM_TRANSCRIPT_LOADED, PM_REMOVE))
        ;
    ResetFeed();
    LoadHistoryAsync(path, type, 0, 0);
}

void CHistoryViewer::ResetFeed()
{
    for (CFullTextWndMessage *entry : m_queue)
        delete entry;
    m_queue.clear();
    if (m_hWnd)
        ::KillTimer(m_hWnd, kStepTimer);
    if (m_drawingOff && m_hWnd)
        EndBatch();
    m_drawingOff = false;
    m_drawDue = false;
    m_stepQueued = false;
    m_loaded = false;
    m_drawn = false;
    m_draws = 0;
    m_added = 0;
    m_piece = kFirstPiece;
    m_aboveBlock = 0;
    m_aboveAt = 0;
    m_insertingAbove = false;
    m_deferred.QuadPart = 0;
    m_inputIgnored.QuadPart = 0;
}

void CHistoryViewer::Enqueue(CFullTextWndMessage *entry)
{
    HistoryLoadedEntry *loaded = dynamic_cast<HistoryLoadedEntry *>(entry);
    const unsigned long current = HistoryJobSerial(GetHistoryWorker());
    if (loaded && (!current || loaded->m_serial != current)) {
        delete entry;
        return;
    }
    m_queue.push_back(entry);
}

void CHistoryViewer::Schedule()
{
    if (m_stepQueued || !m_hWnd)
        return;
    m_stepQueued = true;
    // A posted step would be taken before the input that waits. The first
    // page, a short piece, goes first.
    if (m_drawn && StillWaitForInput())
        ::SetTimer(m_hWnd, kStepTimer, USER_TIMER_MINIMUM, nullptr);
    else if (!::PostMessageW(m_hWnd, kStepMessage, 0, 0))
        ::SetTimer(m_hWnd, kStepTimer, USER_TIMER_MINIMUM, nullptr);
}

namespace {

// The block of an entry (historyloader.h): 0 for one that is not a loader's.
unsigned long BlockOf(const CFullTextWndMessage *entry)
{
    const HistoryLoadedEntry *loaded = dynamic_cast<const HistoryLoadedEntry *>(entry);
    return loaded ? loaded->m_block : 0;
}

} // namespace

void CHistoryViewer::AddPiece(CFullTextWndMessage *const *entries, size_t count)
{
    const unsigned long block = BlockOf(entries[0]);
    if (!block) {
        AddMessages(entries, count);
        return;
    }
    // Above block 0: the block's first entries at the top, each next piece
    // of the block after the last.
    if (block != m_aboveBlock) {
        m_aboveBlock = block;
        m_aboveAt = 0;
    }
    CHARRANGE at = {m_aboveAt, m_aboveAt};
    Send(EM_EXSETSEL, 0, (LPARAM)&at);
    // The transcript adds at its end: while these go in, the end it finds
    // is the insertion point (OnTextLength).
    m_insertingAbove = true;
    AddMessages(entries, count);
    m_insertingAbove = false;
    Send(EM_EXGETSEL, 0, (LPARAM)&at);
    m_aboveAt = at.cpMax;
}

void CHistoryViewer::Feed()
{
    if (m_queue.empty()) {
        if (m_loaded)
            Finish();
        return;
    }
    if (!m_drawingOff) {
        BeginBatch();
        m_drawingOff = true;
    }
    LARGE_INTEGER sliceStart;
    QueryPerformanceCounter(&sliceStart);
    std::vector<CFullTextWndMessage *> piece;
    while (!m_queue.empty()) {
        // A piece holds one block; the first is the whole first block (the
        // newest page), drawn as soon as it is in.
        const unsigned long block = BlockOf(m_queue.front());
        const size_t most = std::min(m_drawn ? m_piece : kMostPiece, m_queue.size());
        size_t n = 1;
        while (n < most && BlockOf(m_queue[n]) == block)
            n++;
        piece.assign(m_queue.begin(), m_queue.begin() + (ptrdiff_t)n);
        m_queue.erase(m_queue.begin(), m_queue.begin() + (ptrdiff_t)n);
        LARGE_INTEGER pieceStart;
        QueryPerformanceCounter(&pieceStart);
        AddPiece(piece.data(), piece.size());
        const double ms = MsSince(pieceStart);
        m_added += n;
        for (CFullTextWndMessage *entry : piece)
            delete entry;
        if (!m_drawn)
            break;
        const double perEntry = ms / (double)n;
        if (InputWaits()) {
            // Halved, down to what takes the least piece time: input that
            // keeps coming (a mouse moving over the window) still leaves
            // the load half of the thread.
            const size_t least = perEntry > 0 ? (size_t)(kLeastPieceMs / perEntry) : kMostPiece;
            m_piece = std::max({kLeastPiece, least, m_piece / 2});
            m_piece = std::min(m_piece, kMostPiece);
            break;
        }
        // Sized to the time a piece aims at, at most doubled at a time.
        const size_t fit = perEntry > 0 ? (size_t)(kPieceMs / perEntry) : kMostPiece;
        m_piece = std::max(kLeastPiece, std::min({fit, m_piece * 2, kMostPiece}));
        // The slice ends before a piece that would take it past its time:
        // a posted message waits at most about a slice.
        if (MsSince(sliceStart) + perEntry * (double)m_piece >= kSliceMs)
            break;
    }
    const bool end = m_queue.empty() && m_loaded;
    if (end) {
        Finish();
        return;
    }
    // The first page is drawn with its piece; a later draw, which costs
    // about a slice, is a step of its own.
    if (!m_drawn)
        Draw();
    else if (MsSince(m_lastDraw) >= kDrawMs)
        m_drawDue = true;
    if (!m_queue.empty() || m_drawDue)
        Schedule();
}

void CHistoryViewer::Draw()
{
    if (m_drawingOff) {
        EndBatch();
        m_drawingOff = false;
    }
    // Shown only while drawing is on: showing turns drawing back on.
    if (!::IsWindowVisible(m_hWnd))
        ::ShowWindow(m_hWnd, SW_SHOW);
    ::UpdateWindow(m_hWnd);
    m_drawn = true;
    m_draws++;
    QueryPerformanceCounter(&m_lastDraw);
}

void CHistoryViewer::Finish()
{
    ::KillTimer(m_hWnd, kStepTimer);
    m_stepQueued = false;
    m_loaded = false;
    FinishHistoryLoad(true, false, m_loadedType);
    Draw();
}

// ---- messages ---------------------------------------------------------------------

LRESULT CHistoryViewer::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    // A running load stops; the transcript waits for it and deletes it when
    // it goes. The text is not emptied first: that costs time in proportion
    // to it, for a window that is going anyway.
    if (HistoryJob *job = GetHistoryWorker())
        job->RequestStop();
    ResetFeed();
    bHandled = FALSE;
    return 0;
}

LRESULT CHistoryViewer::OnTextLength(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    if (!m_insertingAbove) {
        bHandled = FALSE;
        return 0;
    }
    CHARRANGE at = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&at);
    return at.cpMax;
}

LRESULT CHistoryViewer::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
    if (wParam != kStepTimer) {
        bHandled = FALSE;
        return 0;
    }
    ::KillTimer(m_hWnd, kStepTimer);
    Step();
    return 0;
}

LRESULT CHistoryViewer::OnStep(UINT, WPARAM, LPARAM, BOOL &)
{
    Step();
    return 0;
}

void CHistoryViewer::Step()
{
    m_stepQueued = false;
    // Input that came after the step was scheduled goes first (after the
    // first page).
    if (m_drawn && StillWaitForInput() && (!m_queue.empty() || m_drawDue)) {
        Schedule();
    } else if (m_drawDue) {
        m_drawDue = false;
        Draw();
        if (!m_queue.empty())
            Schedule();
    } else {
        Feed();
    }
}

LRESULT CHistoryViewer::OnAddEntry(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    auto *entry = static_cast<CFullTextWndMessage *>(TakePostedPayload(PostedTranscriptEntry, wParam));
    if (!entry)
        return 0;
    Enqueue(entry);
    Schedule();
    return 0;
}

LRESULT CHistoryViewer::OnAddEntries(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
    auto **entries = static_cast<CFullTextWndMessage **>(TakePostedPayload(PostedTranscriptEntries, wParam));
    if (!entries)
        return 0;
    for (long i = 0; i < (long)lParam; i++)
        Enqueue(entries[i]);
    delete[] entries;
    Schedule();
    return 0;
}

LRESULT CHistoryViewer::OnLoaded(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    m_loaded = true;
    m_loadedType = HIWORD(lParam);
    if (m_queue.empty())
        Finish();
    else
        Schedule();
    return 0;
}

LRESULT CHistoryViewer::OnBadHistory(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    BSTR name = static_cast<BSTR>(TakePostedPayload(PostedBadHistoryName, wParam));
    if (name)
        NotifyHistoryFileRenamed(name, true);
    SysFreeString(name);
    return 0;
}

LRESULT CHistoryViewer::OnEmoticon(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    // The emoticon's picture at the selection the loader set (2027).
    InsertEmoticon((int)wParam);
    return 0;
}

LRESULT CHistoryViewer::OnGetText(UINT, WPARAM, LPARAM, BOOL &)
{
    // The text put in so far: entries still queued get their pictures as
    // they go in.
    _bstr_t text;
    GetText(text);
    return (LRESULT)SysAllocStringLen(Text(text), text.length());
}

LRESULT CHistoryViewer::OnSelect(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    if (const void *range = BorrowPayload(PostedSelection, lParam))
        Send(EM_EXSETSEL, 0, (LPARAM)range);
    return 0;
}

void CHistoryViewer::ShowContextMenu(int x, int y)
{
    if (x == -1 && y == -1) {
        POINT caret;
        GetCaretScreenPos(&caret);
        x = caret.x;
        y = caret.y + GetLineHeight();
    }
    HMENU menu = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_TRANSCRIPT));
    if (!menu)
        return;
    if (HMENU popup = GetSubMenu(menu, 0))
        TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
}

LRESULT CHistoryViewer::OnContextMenu(UINT, WPARAM, LPARAM lParam, BOOL &)
{
    ShowContextMenu((short)LOWORD(lParam), (short)HIWORD(lParam));
    return 0;
}

LRESULT CHistoryViewer::OnInitMenu(UINT, WPARAM wParam, LPARAM, BOOL &)
{
    HMENU menu = reinterpret_cast<HMENU>(wParam);
    EnableMenuItem(menu, 1843, MF_BYCOMMAND | (GetTextLength() ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, 1839, MF_BYCOMMAND | (HasSelection() ? MF_ENABLED : MF_GRAYED));
    return 0;
}

void CHistoryViewer::CopyWhenFocused()
{
    if (::GetFocus() == m_hWnd)
        Send(WM_COPY);
}

LRESULT CHistoryViewer::OnCopy(WORD, WORD, HWND, BOOL &)
{
    CopyWhenFocused();
    return 0;
}

LRESULT CHistoryViewer::OnSelectAllCommand(WORD, WORD, HWND, BOOL &)
{
    SelectAll();
    return 0;
}

LRESULT CHistoryViewer::OnZoom(WORD, WORD id, HWND, BOOL &)
{
    static const WPARAM zooms[5][2] = {{3, 2}, {4, 3}, {0, 0}, {3, 4}, {2, 3}};
    const WPARAM *z = zooms[id - 1845];
    Send(EM_SETZOOM, z[0], z[1]);
    return 0;
}
