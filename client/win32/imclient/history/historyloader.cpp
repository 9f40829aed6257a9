// The history loader's worker (see historyloader.h).
#include "historyloader.h"

#include "historyappend.h"
#include "historyscan.h"
#include "historystore.h"
#include "historyxmlmgr.h"
#include "conversation/fulltextwnd.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "core/appcontrollerlink.h"
#include "settings/prefsstore.h"
#include "util/postpayload.h"
#include "util/xmlfile.h"

#include <process.h>

#include <string.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace {

const int kSentBroadcasts = 8;
const int kNoticeEntry = 8;
const wchar_t kSeparator[] = L"------------------------------------";

HistoryJob *NewLoader() { return new CHistoryThreadMgr; }

// A posted batch of entries nobody took: the entries up to the closing
// null, then the array.
void FreeEntries(void *payload)
{
    CFullTextWndMessage **entries = static_cast<CFullTextWndMessage **>(payload);
    for (CFullTextWndMessage **at = entries; *at; ++at)
        delete *at;
    delete[] entries;
}

// The jobs that exist, for the main window's check of a job it was handed
// in a posted message.
std::mutex g_jobsLock;
std::set<const CHistoryThreadMgr *> g_jobs;
// The last serial number handed to a start (never 0).
unsigned long g_lastSerial = 0;
// The piece sizes of the jobs started next.
size_t g_firstPieceBytes = CHistoryThreadMgr::kFirstPieceBytes;
size_t g_pieceBytes = CHistoryThreadMgr::kPieceBytes;

} // namespace

void InstallHistoryLoader() { SetHistoryJobFactory(NewLoader); }

HistoryJob *FindCurrentHistoryJob(unsigned long serial, HWND target)
{
    std::lock_guard<std::mutex> lock(g_jobsLock);
    for (const CHistoryThreadMgr *live : g_jobs)
        if (serial && live->Serial() == serial) {
            HistoryJob *job = const_cast<CHistoryThreadMgr *>(live);
            return live->Target() == target && !job->IsStopRequested() ? job : nullptr;
        }
    return nullptr;
}

unsigned long HistoryJobSerial(const HistoryJob *job)
{
    const CHistoryThreadMgr *loader = dynamic_cast<const CHistoryThreadMgr *>(job);
    return loader ? loader->Serial() : 0;
}

CHistoryThreadMgr::CHistoryThreadMgr()
{
    std::lock_guard<std::mutex> lock(g_jobsLock);
    g_jobs.insert(this);
}

CHistoryThreadMgr::~CHistoryThreadMgr()
{
    {
        std::lock_guard<std::mutex> lock(g_jobsLock);
        g_jobs.erase(this);
    }
    // The owner waits for the done flag first; this only covers a worker
    // that was never started.
    m_stop = true;
    delete[] m_batch;
}

bool CHistoryThreadMgr::Start(HWND target, const wchar_t *file, int historyType, int first, int second, int mode)
{
    if (!m_done)
        return false;
    m_target = target;
    m_path = file ? file : L"";
    m_type = historyType;
    m_first = first;
    m_second = second;
    m_mode = mode;
    {
        std::lock_guard<std::mutex> lock(g_jobsLock);
        if (++g_lastSerial == 0)
            g_lastSerial = 1;
        m_serial = g_lastSerial;
    }
    // Settings are read here, on the GUI thread: some come from the
    // provider, whose objects belong to this thread.
    m_maxDisplay = g_prefsStore.GetHistoryMaxDisplay();
    m_firstPieceBytes = g_firstPieceBytes;
    m_pieceBytes = g_pieceBytes;
    m_emoticons = g_prefsStore.GetEmoticons() != 0;
    m_stop = false;
    m_result = 0;
    m_done = false;
    uintptr_t thread = _beginthreadex(nullptr, 0, Worker, this, 0, nullptr);
    if (!thread) {
        m_done = true;
        return false;
    }
    m_thread = reinterpret_cast<HANDLE>(thread);
    return true;
}

unsigned __stdcall CHistoryThreadMgr::Worker(void *job)
{
    Sleep(0);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    // The document is a COM object: this thread gets an apartment of its
    // own for it, so a load never fails for want of COM.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CHistoryThreadMgr *self = static_cast<CHistoryThreadMgr *>(job);
    self->Run();
    if (SUCCEEDED(com))
        CoUninitialize();
    HANDLE thread = self->m_thread;
    self->m_thread = nullptr;
    CloseHandle(thread);
    // Last: the owner may delete the job as soon as it sees this.
    self->m_done = true;
    return 0;
}

void CHistoryThreadMgr::SetPieceBytes(size_t first, size_t others)
{
    g_firstPieceBytes = first ? first : kFirstPieceBytes;
    g_pieceBytes = others ? others : kPieceBytes;
}

void CHistoryThreadMgr::Run()
{
    // Entries of a recent-entries load open with a page of single posts;
    // an all-entries load posts blocks.
    m_posted = m_mode == kAllEntries ? kSingleEntries : 0;
    long front = 0, tail = 0;
    std::vector<HistoryLoadedEntry *> held;
    if (m_mode == kAllEntries && StreamSessions(front, tail, held)) {
        FlushBatch();
        if (!m_stop)
            Finish();
        return;
    }
    CHistoryXmlMgr doc;
    const bool loaded = doc.LoadFile(m_path.c_str());
    if (loaded && m_mode == kAllEntries) {
        // The sessions between those shown from the start and the last
        // piece's, then the last piece's held entries.
        std::vector<HistoryLoadedEntry *> entries;
        ReadSessions(doc, front, doc.GetSessionCount() - tail, front == 0, entries);
        PostBlock(entries, 0, entries.size(), tail ? 1 : 0);
    } else if (loaded) {
        LoadRecent(doc);
    }
    PostBlock(held, 0, held.size(), 1);
    FlushBatch();
    if (!loaded && doc.IsDamaged()) {
        // Only a file that was read and proved damaged is moved; a missing,
        // locked or busy one is left alone.
        std::wstring moved = MoveAsideHistoryFile(m_path.c_str());
        BSTR name = SysAllocString(moved.empty() ? (m_path + L"bad").c_str() : moved.c_str());
        PostPayload(m_target, WM_TRANSCRIPT_BADHISTORY, PostedBadHistoryName, name, FreeBstrPayload, InWParam);
    }
    if (!m_stop)
        Finish();
}

namespace {

// A history file held open for reading while a job reads its end and then
// all of it, shared for reading and deletion as ReadXmlFile opens it, so
// that both reads see the same bytes.
class HeldHistoryFile {
public:
    explicit HeldHistoryFile(const wchar_t *path)
        : m_handle(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        LARGE_INTEGER size;
        if (m_handle != INVALID_HANDLE_VALUE && GetFileSizeEx(m_handle, &size) && size.QuadPart >= 0 &&
            (unsigned long long)size.QuadPart <= kMaxXmlFileBytes)
            m_size = (size_t)size.QuadPart;
    }
    ~HeldHistoryFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    // The file's size; 0 when it cannot be read or is too large.
    size_t Size() const { return m_size; }
    // Bytes [at, at + length) of the file.
    bool Read(size_t at, size_t length, std::string &bytes)
    {
        bytes.assign(length, '\0');
        LARGE_INTEGER to;
        to.QuadPart = (LONGLONG)at;
        DWORD got = 0;
        return at + length <= m_size && SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) &&
               (!length || (ReadFile(m_handle, &bytes[0], (DWORD)length, &got, nullptr) && got == length));
    }

private:
    HANDLE m_handle;
    size_t m_size = 0;
};

// The bytes read of a file's end for its last piece: four first pieces.
const size_t kEndPieces = 4;

} // namespace

bool CHistoryThreadMgr::StreamSessions(long &front, long &tail, std::vector<HistoryLoadedEntry *> &held)
{
    HeldHistoryFile file(m_path.c_str());
    const size_t size = file.Size();
    std::string first, text;
    size_t head = 0;
    unsigned long long from = 0, to = 0;
    // The end first: its newest page shows before the rest of a long file
    // is read.
    const size_t endBytes = std::min(size, kEndPieces * m_firstPieceBytes);
    bool posted = false;
    if (size && file.Read(0, std::min(size, kHistoryEdgeBytes), first) && file.Read(size - endBytes, endBytes, text) &&
        FindLastHistoryPiece(first, text, size, m_firstPieceBytes, head, from, to)) {
        const size_t endStart = size - endBytes;
        if (!ShowLastPiece(first.substr(0, head), text, (size_t)from - endStart, (size_t)to - endStart, false, tail,
                           held))
            return false;
        posted = true;
    }
    std::vector<std::pair<size_t, size_t>> pieces;
    if (!size || !file.Read(0, size, text) ||
        !SplitHistorySessionsFromEnd(text, m_firstPieceBytes, m_pieceBytes, head, pieces) ||
        (posted && (pieces[0].first != from || pieces[0].second != to)))
        return false;
    // The last piece first, then the others from the file's start.
    for (size_t n = posted ? 1 : 0; n < pieces.size(); n++) {
        if (m_stop)
            return true;
        const auto &piece = pieces[n ? pieces.size() - n : 0];
        if (!n) {
            if (!ShowLastPiece(text.substr(0, head), text, piece.first, piece.second, piece.first == head, tail,
                               held))
                return false;
            continue;
        }
        CHistoryXmlMgr doc;
        if (!LoadPiece(doc, text.substr(0, head), text, piece.first, piece.second))
            return false;
        const long sessions = doc.GetSessionCount();
        std::vector<HistoryLoadedEntry *> entries;
        ReadSessions(doc, 0, sessions, piece.first == head, entries);
        front += sessions;
        PostBlock(entries, 0, entries.size(), 1);
    }
    PostBlock(held, 0, held.size(), 1);
    held.clear();
    return true;
}

bool CHistoryThreadMgr::LoadPiece(CHistoryXmlMgr &doc, const std::string &head, const std::string &text,
                                  size_t from, size_t to)
{
    // The piece's sessions as a file of their own.
    std::string one;
    one.reserve(head.size() + to - from + strlen(kHistoryClosingLines));
    one.append(head).append(text, from, to - from).append(kHistoryClosingLines);
    return doc.LoadText(one);
}

bool CHistoryThreadMgr::ShowLastPiece(const std::string &head, const std::string &text, size_t from, size_t to,
                                      bool fileStart, long &tail, std::vector<HistoryLoadedEntry *> &held)
{
    CHistoryXmlMgr doc;
    if (!LoadPiece(doc, head, text, from, to))
        return false;
    tail = doc.GetSessionCount();
    std::vector<HistoryLoadedEntry *> entries;
    ReadSessions(doc, 0, tail, fileStart, entries);
    // The newest page at the end of the view; the rest of the piece waits
    // until the sessions before it are in.
    const size_t page = entries.size() > (size_t)kFirstBlockEntries ? entries.size() - kFirstBlockEntries : 0;
    PostBlock(entries, page, entries.size(), 0);
    held.assign(entries.begin(), entries.begin() + (ptrdiff_t)page);
    return true;
}

void CHistoryThreadMgr::Finish()
{
    if (m_emoticons && g_appControllerLink) {
        g_appControllerLink->PostHistoryLoaded((WPARAM)m_serial, (LPARAM)m_target);
        return;
    }
    PostMessageW(m_target, WM_TRANSCRIPT_LOADED, (WPARAM)m_result.load(),
                 MAKELPARAM(m_first & 0xFFFF, m_type & 0xFFFF));
}

void CHistoryThreadMgr::PostEntry(HistoryLoadedEntry *entry)
{
    if (m_posted < kSingleEntries) {
        m_posted++;
        bool posted = PostPayload(m_target, WM_TRANSCRIPT_ADDENTRY, PostedTranscriptEntry, entry,
                                  DeletePayload<CFullTextWndMessage>, InWParam, entry->m_made ? 1 : 0);
        m_result = posted ? 1 : 0;
        return;
    }
    if (!m_batch)
        m_batch = new HistoryLoadedEntry *[kBatchEntries];
    m_batch[m_batchCount++] = entry;
    if (m_batchCount == kBatchEntries)
        FlushBatch();
}

bool CHistoryThreadMgr::FlushBatch()
{
    if (!m_batchCount)
        return true;
    int count = m_batchCount;
    HistoryLoadedEntry **batch = m_batch;
    m_batch = nullptr;
    m_batchCount = 0;
    // The window frees the array as an array of the base entries; a null
    // closes it for the table, which frees a batch nobody took.
    CFullTextWndMessage **array = new CFullTextWndMessage *[count + 1];
    for (int i = 0; i < count; i++)
        array[i] = batch[i];
    array[count] = nullptr;
    delete[] batch;
    bool posted = false;
    if (m_stop)
        FreeEntries(array);
    else
        posted = PostPayload(m_target, WM_TRANSCRIPT_ADDENTRIES, PostedTranscriptEntries, array, FreeEntries, InWParam,
                             count);
    m_result = posted ? 1 : 0;
    return posted;
}

void CHistoryThreadMgr::PostBlock(const std::vector<HistoryLoadedEntry *> &entries, size_t from, size_t to,
                                  unsigned long block)
{
    if (from >= to)
        return;
    for (size_t i = from; i < to; i++) {
        entries[i]->m_block = block;
        PostEntry(entries[i]);
    }
    // A block's arrays hold none of the next.
    FlushBatch();
}

HistoryLoadedEntry *CHistoryThreadMgr::NewEntry(const _bstr_t &sender, const _bstr_t &time, const _bstr_t &text,
                                                long kind, const _bstr_t &fileName, const _bstr_t &fileId,
                                                const _bstr_t &fileSize, const _bstr_t &fileHash)
{
    return new HistoryLoadedEntry(m_serial, sender, time, text, kind, fileName, fileId, fileSize, fileHash);
}

void CHistoryThreadMgr::SessionStart(CHistoryXmlMgr &doc, long session, bool first, bool separator,
                                     std::vector<HistoryLoadedEntry *> &out)
{
    if (!first && separator) {
        out.push_back(NewEntry(L"", L"", kSeparator, kNoticeEntry, L"", L"", L"", L""));
        out.back()->m_made = true;
    }
    if (m_type != kSentBroadcasts)
        return;
    long count = doc.FindRecipients(session);
    std::wstring line;
    if (count > 0) {
        line = (const wchar_t *)LoadResString(IDS_HISTORY_RECIPIENTS);
        for (long i = 0; i < count; i++) {
            _bstr_t name = doc.GetRecipient(i);
            if (i)
                line += L", ";
            line += name.length() ? (const wchar_t *)name : L"";
        }
    }
    out.push_back(NewEntry(L"", L"", line.c_str(), kNoticeEntry, L"", L"", L"", L""));
    out.back()->m_made = true;
}

void CHistoryThreadMgr::ReadSessions(CHistoryXmlMgr &doc, long from, long to, bool fileStart,
                                     std::vector<HistoryLoadedEntry *> &out)
{
    for (long s = from; s < to && !m_stop; s++) {
        long messages = doc.FindMessages(s);
        SessionStart(doc, s, fileStart && s == 0, messages > 0, out);
        for (long i = 0; i < messages && !m_stop; i++) {
            HistoryEntry e;
            if (doc.ReadEntry(i, false, e))
                out.push_back(NewEntry(e.sender, e.time, e.text, e.kind, e.fileName, e.fileId, e.fileSize, e.fileHash));
        }
    }
}

void CHistoryThreadMgr::PostSessions(CHistoryXmlMgr &doc, long from, long to, bool fileStart)
{
    std::vector<HistoryLoadedEntry *> entries;
    ReadSessions(doc, from, to, fileStart, entries);
    for (HistoryLoadedEntry *entry : entries)
        PostEntry(entry);
}

void CHistoryThreadMgr::LoadRecent(CHistoryXmlMgr &doc)
{
    long limit = m_maxDisplay;
    if (limit >= doc.GetTotalMessageCount()) {
        PostSessions(doc, 0, doc.GetSessionCount(), true);
        return;
    }
    std::vector<long> sessions, indexes;
    long visited = doc.GetSessionCount();
    long collected = doc.CollectRecent(limit, sessions, indexes, visited);
    if (collected <= 0 || sessions.empty())
        return;
    // The oldest shown session starts at the oldest collected position.
    long firstIndex = indexes.back();
    std::vector<HistoryLoadedEntry *> entries;
    for (size_t k = sessions.size(); k-- > 0 && !m_stop;) {
        long s = sessions[k];
        bool oldest = k == sessions.size() - 1;
        long messages = doc.FindMessages(s);
        SessionStart(doc, s, oldest, true, entries);
        for (long i = oldest ? firstIndex : 0; i < messages && !m_stop; i++) {
            HistoryEntry e;
            if (doc.ReadEntry(i, false, e))
                entries.push_back(
                    NewEntry(e.sender, e.time, e.text, e.kind, e.fileName, e.fileId, e.fileSize, e.fileHash));
        }
    }
    for (HistoryLoadedEntry *entry : entries)
        PostEntry(entry);
}
