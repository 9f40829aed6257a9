// CHistoryThreadMgr: one load of a history file into a transcript window,
// on a worker thread of its own at below-normal priority. The worker reads
// the file and posts what it read; it writes nothing but the move of a
// damaged file aside. The transcript that started it (historyjob.h) owns
// it: it stops it, waits for its done flag and deletes it.
//
// Messages to the target window (numbers of conversation/fulltextwnd.h):
// - 2024: wParam a new HistoryLoadedEntry (the window owns it), lParam 1
//   for a separator or recipients line, 0 for an entry of the file. The
//   first entries of a recent-entries load go one by one so the first page
//   shows at once;
// - 2030: wParam a new[]-allocated array of new HistoryLoadedEntry
//   pointers, lParam their number (the window owns both);
// - 2029: wParam a BSTR (SysAllocString, the window frees it) holding the
//   name the damaged file was moved to;
// - 2028: wParam the result (1 when the last entry handled was posted),
//   lParam the first caller value (low word) and the history type (high
//   word). Not posted after a stop. With emoticons on, the job goes to the
//   main window first (message 1099: wParam the serial number below, lParam
//   the target), which posts 2028 itself.
//
// All entries: the newest come first. The file is read in pieces of whole
// sessions, its last piece first: block 0, the newest page of entries, goes
// at the end of the view; block 1, all the entries before it in file order,
// goes in above the page, each after the last, so that the view shows the
// newest entries at once and holds the file in order once whole. The page
// is posted as one array of its own.
//
// Entries carry the serial number of the load that made them, so a window
// can drop what an earlier, replaced load left in its queue. Each start of
// a job takes a new number: a new job may reuse the address of a deleted
// one, its number is never reused.
#ifndef HISTORYLOADER_H
#define HISTORYLOADER_H

#include <windows.h>

#include "conversation/historyjob.h"
#include "conversation/transcriptentry.h"

#include <atomic>
#include <string>
#include <vector>

class CFullTextWnd;
class CHistoryXmlMgr;

class HistoryLoadedEntry : public CFullTextWndMessage {
public:
    HistoryLoadedEntry(unsigned long serial, const _bstr_t &sender, const _bstr_t &time, const _bstr_t &text, long kind,
                       const _bstr_t &fileName, const _bstr_t &fileId, const _bstr_t &fileSize,
                       const _bstr_t &fileHash)
        : CFullTextWndMessage(sender, time, text, kind, fileName, fileId, fileSize, fileHash), m_serial(serial)
    {
    }
    unsigned long m_serial;
    // The block (above): 0 at the end of the view; 1 above block 0, each
    // entry after the last.
    unsigned long m_block = 0;
    // A separator or recipients line made by the loader.
    bool m_made = false;
};

class CHistoryThreadMgr : public HistoryJob {
public:
    // Modes of Start.
    enum { kRecentEntries = 0, kAllEntries = 1 };
    // Entries of a recent-entries load posted one by one before the rest go
    // in arrays, and the size of those arrays.
    static constexpr int kSingleEntries = 60;
    static constexpr int kBatchEntries = 250;
    // The entries of the first block of an all-entries load: a page.
    static constexpr int kFirstBlockEntries = 20;
    // The size of the first piece of a streamed file (its end), and of the
    // others.
    static constexpr size_t kFirstPieceBytes = 16 * 1024;
    static constexpr size_t kPieceBytes = 256 * 1024;
    // Other piece sizes for the jobs started after this (tests); 0 and 0
    // for the sizes above.
    static void SetPieceBytes(size_t first, size_t others);

    CHistoryThreadMgr();
    ~CHistoryThreadMgr() override;

    // Reads the settings it needs ("HistoryMaxDisplay", "Emoticons") on the
    // calling (GUI) thread, then starts the worker.
    bool Start(HWND target, const wchar_t *file, int historyType, int first, int second, int mode) override;
    void RequestStop() override { m_stop = true; }
    bool IsStopRequested() override { return m_stop; }
    bool IsDone() override { return m_done; }
    int GetResult() override { return m_result; }
    int GetFirstValue() override { return m_first; }
    int GetHistoryType() override { return m_type; }
    HWND Target() const { return m_target; }
    // The number of the last start (0 before the first).
    unsigned long Serial() const { return m_serial; }

private:
    static unsigned __stdcall Worker(void *job);
    void Run();
    // All entries: the file read and shown a piece of whole sessions at a
    // time, so that the newest entries show before the rest is parsed: the
    // last piece is read first (from the file's end alone when it lies
    // there) and its newest page posted (block 0); then
    // the pieces from the file's start and the rest of the last piece (block
    // 1, above the page, in file order). True when the whole file was shown
    // (or the job stopped); false when it is to be read whole (a file not
    // laid out as this program writes them, or a piece that does not
    // parse): `front` sessions from the file's start are shown then, and of
    // the last `tail` sessions the page is shown and `held` holds the rest.
    bool StreamSessions(long &front, long &tail, std::vector<HistoryLoadedEntry *> &held);
    // Parses bytes [from, to) of `text`, whole sessions, after `head` as a
    // file of their own.
    static bool LoadPiece(CHistoryXmlMgr &doc, const std::string &head, const std::string &text, size_t from,
                          size_t to);
    // The file's last piece, bytes [from, to) of `text`: its newest page
    // posted (block 0), the rest of its entries into `held`, its number of
    // sessions into `tail`. False when it does not parse.
    bool ShowLastPiece(const std::string &head, const std::string &text, size_t from, size_t to, bool fileStart,
                       long &tail, std::vector<HistoryLoadedEntry *> &held);
    // Posts sessions [from, to) of `doc`; `fileStart` when session 0 of the
    // document is the file's first (which has no separator).
    void PostSessions(CHistoryXmlMgr &doc, long from, long to, bool fileStart);
    // The entries of sessions [from, to) of `doc` into `out`, in order.
    void ReadSessions(CHistoryXmlMgr &doc, long from, long to, bool fileStart,
                      std::vector<HistoryLoadedEntry *> &out);
    // Posts entries [from, to) of `entries` in block `block`.
    void PostBlock(const std::vector<HistoryLoadedEntry *> &entries, size_t from, size_t to, unsigned long block);
    void LoadRecent(CHistoryXmlMgr &doc);
    // The session's separator (unless it is the first of the file) and, for
    // sent broadcasts, its recipients line, into `out`.
    void SessionStart(CHistoryXmlMgr &doc, long session, bool first, bool separator,
                      std::vector<HistoryLoadedEntry *> &out);
    HistoryLoadedEntry *NewEntry(const _bstr_t &sender, const _bstr_t &time, const _bstr_t &text, long kind,
                                 const _bstr_t &fileName, const _bstr_t &fileId, const _bstr_t &fileSize,
                                 const _bstr_t &fileHash);
    void PostEntry(HistoryLoadedEntry *entry);
    bool FlushBatch();
    void Finish();

    HWND m_target = nullptr;
    std::wstring m_path;
    int m_type = 0, m_first = 0, m_second = 0, m_mode = kAllEntries;
    long m_maxDisplay = 100;
    bool m_emoticons = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{true};
    std::atomic<int> m_result{0};
    HANDLE m_thread = nullptr;
    unsigned long m_serial = 0;
    // The worker's own state.
    int m_posted = 0;
    size_t m_firstPieceBytes = kFirstPieceBytes, m_pieceBytes = kPieceBytes;
    HistoryLoadedEntry **m_batch = nullptr;
    int m_batchCount = 0;
};

// Makes the transcripts load history through CHistoryThreadMgr.
void InstallHistoryLoader();
// The loader job whose current start has the serial number `serial`, while
// it exists, posts to `target` and has not been asked to stop; else null
// (GUI thread: jobs are deleted there).
HistoryJob *FindCurrentHistoryJob(unsigned long serial, HWND target);
// The serial number of `job`'s current start when it is a loader job, else 0.
unsigned long HistoryJobSerial(const HistoryJob *job);

// What a load posted, added to the transcript `view` that started it and
// freed: one entry (2024) or an array of `count` (2030). Entries of a load
// that was replaced are dropped. Each message goes in as one batch, drawn
// once when it is in.
void ShowLoadedEntry(CFullTextWnd &view, CFullTextWndMessage *entry);
void ShowLoadedEntries(CFullTextWnd &view, CFullTextWndMessage **entries, long count);

#endif
