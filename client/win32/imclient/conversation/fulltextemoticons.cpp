// Emoticon pictures in a transcript, the transcript's text with their short
// forms, and time stamps after the sender names.
#include "fulltextwnd.h"

#include <algorithm>
#include <string>

#include "controls/bitmapimage.h"
#include "controls/controlhost.h"
#include "core/tqclres.h"
#include "emoticons.h"
#include "historyjob.h"
#include "richpictures.h"
#include "settings/prefsstore.h"
#include "util/postpayload.h"

namespace {

// Characters before a region that a form may begin in (" :-O" found at its
// 'O' begins three places before).
const long kLookBehind = 3;

std::wstring Wide(const _bstr_t &text)
{
    return text.length() ? std::wstring((const wchar_t *)text, text.length()) : std::wstring();
}

// The forms of the whole transcript (ScanEmoticons' hits, last first) that
// may become pictures: at most kMaxMessagePictures in each line, counting
// the pictures (U+FFFC) the line holds already, the first ones in text
// order. The transcript's text carries no message bounds: a line is the
// unit, so a message of one line gets no more pictures here than where it
// arrived, and no line grows past the bound. Linear in the text.
std::vector<EmoticonHit> BoundPicturesPerLine(const std::wstring &text, const std::vector<EmoticonHit> &hits)
{
    std::vector<EmoticonHit> kept;
    size_t i = 0;
    long scanned = (long)text.size(); // everything from here on is counted
    while (i < hits.size()) {
        // The line of the next hit: its start, and its pictures.
        long lineStart = hits[i].start;
        while (lineStart > 0 && text[(size_t)lineStart - 1] != L'\r')
            lineStart--;
        long lineEnd = hits[i].start;
        while (lineEnd < scanned && text[(size_t)lineEnd] != L'\r')
            lineEnd++;
        int pictures = 0;
        for (long k = lineStart; k < lineEnd; k++)
            pictures += text[(size_t)k] == 0xFFFC;
        scanned = lineStart;
        size_t end = i;
        while (end < hits.size() && hits[end].start >= lineStart)
            end++;
        // The group runs last first: its first ones in text order end it.
        const size_t room = pictures < kMaxMessagePictures ? (size_t)(kMaxMessagePictures - pictures) : 0;
        const size_t from = end - i > room ? end - room : i;
        kept.insert(kept.end(), hits.begin() + (long)from, hits.begin() + (long)end);
        i = end;
    }
    return kept;
}

} // namespace

std::vector<EmoticonHit> CFullTextWnd::FindRegionForms(long start, long count, long &base, std::wstring &text)
{
    const long n = GetTextLength();
    long from = n < start ? n - count : start;
    if (from < 0)
        from = 0;
    // Only the region is read, never the whole transcript.
    base = from > kLookBehind ? from - kLookBehind : 0;
    _bstr_t region;
    GetTextRange(region, base, n);
    text = Wide(region);
    return ScanMessageEmoticons(text.c_str(), (int)text.size(), (int)(from - base));
}

bool CFullTextWnd::HasEmoticonForms(long start)
{
    long base = 0;
    std::wstring text;
    return !FindRegionForms(start, 0, base, text).empty();
}

int CFullTextWnd::ReplaceEmoticons(long start, long count)
{
    if (!g_prefsStore.GetEmoticons())
        return 1;
    long base = 0;
    std::wstring text;
    std::vector<EmoticonHit> hits = FindRegionForms(start, count, base, text);
    // The hits come last first; a form found by an earlier call waits
    // already.
    const long waiting = m_pendingEmoticons.empty() ? 0 : m_pendingEmoticons.back().range.cpMax;
    for (size_t k = hits.size(); k-- > 0;) {
        CHARRANGE range = {base + hits[k].start, base + hits[k].start + hits[k].length - 1};
        if (range.cpMin < waiting)
            continue;
        m_pendingEmoticons.push_back(
            {range, hits[k].index, text.substr((size_t)(range.cpMin - base), (size_t)(range.cpMax - range.cpMin))});
        m_pendingExtra += range.cpMax - range.cpMin - 1;
    }
    // Inside a batch they wait for its end; else as many as a slice takes
    // go in now, the rest from the timer.
    if (!InBatch())
        InsertPictureSlices();
    CaretToEnd();
    return 1;
}

namespace {

double NowMs()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (double)now.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// Forms checked with one read of the text.
const size_t kSliceReadForms = 64;
// Pictures a slice puts in whatever its time: a message of a few emoticons
// shows them at once, as it always did.
const int kSliceLeastPictures = 8;

} // namespace

bool CFullTextWnd::InsertPictureSlice(double budgetMs)
{
    if (m_pendingEmoticons.empty())
        return true;
    const double began = NowMs();
    // The user's selection, moved back by what the pictures before it take
    // away; a caret at the end stays at the end.
    CHARRANGE selection = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&selection);
    const long length = GetTextLength();
    const bool atEnd = selection.cpMin == length && selection.cpMax == length;
    int inserted = 0;
    const auto spent = [&] { return inserted >= kSliceLeastPictures && NowMs() - began >= budgetMs; };
    do {
        // The last forms, in text order, read at once; inserted last first
        // so that the positions of the ones before stay right.
        const size_t count = std::min(kSliceReadForms, m_pendingEmoticons.size());
        const size_t first = m_pendingEmoticons.size() - count;
        const long from = m_pendingEmoticons[first].range.cpMin;
        const long to = m_pendingEmoticons.back().range.cpMax;
        _bstr_t read;
        if (from < to)
            GetTextRange(read, from, to);
        const std::wstring text = Wide(read);
        while (m_pendingEmoticons.size() > first) {
            const PendingEmoticon p = m_pendingEmoticons.back();
            m_pendingEmoticons.pop_back();
            const long extra = p.range.cpMax - p.range.cpMin - 1;
            m_pendingExtra -= extra;
            // A form whose text changed in between stays text.
            const size_t at = (size_t)(p.range.cpMin - from);
            if (at + p.form.size() > text.size() || text.compare(at, p.form.size(), p.form) != 0)
                continue;
            Send(EM_EXSETSEL, 0, (LPARAM)&p.range);
            if (!InsertEmoticonPicture(p.index))
                continue;
            inserted++;
            if (selection.cpMin >= p.range.cpMax)
                selection.cpMin -= extra;
            if (selection.cpMax >= p.range.cpMax)
                selection.cpMax -= extra;
            if (spent())
                break;
        }
    } while (!m_pendingEmoticons.empty() && !spent());
    if (atEnd)
        CaretToEnd();
    else
        Send(EM_EXSETSEL, 0, (LPARAM)&selection);
    return m_pendingEmoticons.empty();
}

void CALLBACK CFullTextWnd::PictureSliceTimer(HWND window, UINT, UINT_PTR id, DWORD)
{
    // The timer's id is the transcript it works for.
    CFullTextWnd *self = reinterpret_cast<CFullTextWnd *>(id);
    if (self->InBatch())
        return; // the batch's end goes on with them
    if (self->m_pendingEmoticons.empty()) {
        ::KillTimer(window, id);
        self->m_pictureTimer = false;
        return;
    }
    // A control that draws would repaint what every picture moves: its
    // drawing stays off for the slice, and what it shows is painted after.
    const bool drawn = (self->GetStyle() & WS_VISIBLE) != 0;
    if (drawn)
        self->Send(WM_SETREDRAW, FALSE, 0);
    CHARRANGE selection = {0, 0};
    self->Send(EM_EXGETSEL, 0, (LPARAM)&selection);
    const bool atEnd = selection.cpMax == self->GetTextLength();
    self->InsertPictureSlice(kPictureSliceMs);
    if (atEnd)
        self->Send(EM_SCROLLCARET);
    if (drawn) {
        self->Send(WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(window, nullptr, FALSE);
    }
}

void CFullTextWnd::InsertPictureSlices()
{
    if (InsertPictureSlice(kPictureSliceMs) || m_pictureTimer || !m_hWnd)
        return;
    m_pictureTimer = ::SetTimer(m_hWnd, reinterpret_cast<UINT_PTR>(this), USER_TIMER_MINIMUM, PictureSliceTimer) != 0;
    if (!m_pictureTimer)
        FlushEmoticons(); // no timer to be had: all at once
}

void CFullTextWnd::FlushEmoticons()
{
    InsertPictureSlice(1e300);
    StopPictureTimer();
}

void CFullTextWnd::StopPictureTimer()
{
    if (m_pictureTimer && m_hWnd)
        ::KillTimer(m_hWnd, reinterpret_cast<UINT_PTR>(this));
    m_pictureTimer = false;
}

void CFullTextWnd::ClearTranscript()
{
    ClearText();
    m_pendingEmoticons.clear();
    m_pendingExtra = 0;
    StopPictureTimer();
}

void CFullTextWnd::TrimLeadingText(long chunk)
{
    // The cut in the text as it stands: each waiting form before it (as a
    // picture) moves it on by its extra characters.
    long cut = chunk;
    size_t dropped = 0;
    for (const PendingEmoticon &p : m_pendingEmoticons) {
        if (p.range.cpMin >= cut)
            break;
        cut += p.range.cpMax - p.range.cpMin - 1;
        dropped++;
    }
    // A control that draws would repaint all it shows for the delete: its
    // drawing stays off around it (inside a batch, or where the caller
    // turned it off, it is off already), and the whole is painted after.
    const bool drawn = (GetStyle() & WS_VISIBLE) != 0;
    if (drawn)
        Send(WM_SETREDRAW, FALSE, 0);
    CHARRANGE range = {0, cut};
    Send(EM_EXSETSEL, 0, (LPARAM)&range);
    Send(EM_REPLACESEL, FALSE, (LPARAM)L"");
    if (drawn) {
        Send(WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    m_pendingEmoticons.erase(m_pendingEmoticons.begin(), m_pendingEmoticons.begin() + (long)dropped);
    m_pendingExtra = 0;
    for (PendingEmoticon &p : m_pendingEmoticons) {
        p.range.cpMin -= cut;
        p.range.cpMax -= cut;
        m_pendingExtra += p.range.cpMax - p.range.cpMin - 1;
    }
    CaretToEnd();
}

bool CFullTextWnd::InsertEmoticonPicture(int index)
{
    if (!m_ole || index < 0 || index >= kEmoticonCount)
        return false;
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    if (window != m_framesColor)
        FreeEmoticonFrames();
    if (!m_emoticonFrames[index]) {
        BitmapImage strip;
        if (!strip.LoadFromResources(IDB_EMOTICONS, true))
            return false;
        strip.SetFrameWidth(strip.GetHeight());
        m_emoticonFrames[index] = strip.CreateFrameBitmap(window, index, 0);
        strip.Free();
        if (!m_emoticonFrames[index])
            return false;
        m_framesColor = window;
    }
    return GetControlHost().InsertPicture(m_ole, m_emoticonFrames[index], (DWORD)index);
}

void CFullTextWnd::FreeEmoticonFrames()
{
    for (HBITMAP &frame : m_emoticonFrames) {
        if (frame)
            DeleteObject(frame);
        frame = nullptr;
    }
    m_framesColor = CLR_INVALID;
}

void CFullTextWnd::GetTextWithEmoticons(_bstr_t &text)
{
    FlushEmoticons();
    GetTextWithPictureForms(m_hWnd, m_ole, text);
}

bool CFullTextWnd::ShowTimestamps(CConvParts &entries, bool on, long start)
{
    FlushEmoticons();
    if (CaretToEnd() <= 0)
        return false;
    long position = start;
    for (int i = 0; i < entries.GetCount(); i++) {
        CConvElements *entry = entries.GetAt(i);
        if (entry->m_senderName.length()) {
            FINDTEXTEXW find = {{position, -1}, (const wchar_t *)entry->m_senderName, {0, 0}};
            if (Send(EM_FINDTEXTEXW, FR_DOWN, (LPARAM)&find) >= 0) {
                position = find.chrgText.cpMax;
                if (on) {
                    SetCaretPos(position);
                    ApplyNoticeFormat();
                    _bstr_t time = FormatConvTime(entry->m_time, true, true, true);
                    Insert(time);
                    position += (long)time.length();
                } else {
                    FINDTEXTEXW close = {{position, -1}, L")", {0, 0}};
                    if (Send(EM_FINDTEXTEXW, FR_DOWN, (LPARAM)&close) < 0)
                        break;
                    CHARRANGE range = {position, close.chrgText.cpMax};
                    Send(EM_EXSETSEL, 0, (LPARAM)&range);
                    Insert(L"");
                }
            }
        }
        position += entry->GetDisplayLength();
    }
    if (entries.GetCount())
        NudgeScroll();
    return true;
}

void ReplaceEmoticonsInViewer(HistoryJob *worker, HWND viewer)
{
    if (!worker || worker->IsStopRequested())
        return;
    BSTR whole = (BSTR)SendMessageW(viewer, WM_TRANSCRIPT_GETTEXT, 0, 0);
    std::wstring text = whole ? std::wstring(whole, SysStringLen(whole)) : std::wstring();
    SysFreeString(whole);
    for (const EmoticonHit &hit : BoundPicturesPerLine(text, ScanEmoticons(text.c_str(), (int)text.size(), 0))) {
        if (worker->IsStopRequested())
            break;
        CHARRANGE range = {hit.start, hit.start + hit.length - 1};
        LentPayload lent(PostedSelection, &range);
        SendMessageW(viewer, WM_TRANSCRIPT_SELECT, 0, (LPARAM)lent.Id());
        SendMessageW(viewer, WM_TRANSCRIPT_EMOTICON, (WPARAM)hit.index, 17);
    }
    PostMessageW(viewer, WM_TRANSCRIPT_LOADED, (WPARAM)worker->GetResult(),
                 MAKELPARAM(worker->GetFirstValue(), worker->GetHistoryType()));
}
