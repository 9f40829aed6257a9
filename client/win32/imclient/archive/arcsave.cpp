// Saving archived sessions as text, and the collection of every hit of a
// search that saving and printing the list need when the hits fill more
// than one page (see arcresults.h).
#include "arcresults.h"

#include "arcdates.h"
#include "arcprogress.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/clutilfiles.h"
#include "util/textfile.h"
#include "util/bstrtext.h"

namespace {

// Between two polls of the collection the GUI thread serves only what
// other threads send it (the progress window's thread among them).
const DWORD kSavePollMs = 20;

} // namespace

std::wstring FormatParticipantLine(ITQArcSessionSummary *summary)
{
    return std::wstring(Text(LoadResString(IDS_PARTICIPANTS_PREFIX))) + JoinParticipants(summary, L", ");
}

// A null list means that every hit is already on the window's page, so the page's own rows are
// counted; SessionAt follows the same rule, so one loop serves both sources.
int CLogResults::CountSessions(CSessionList *list) const { return list ? list->GetCount() : CountRows(); }

// Callers must allow for null, as SaveSessions does, and must not release the summary they get:
// the list or the page keeps the reference.
ITQArcSessionSummary *CLogResults::SessionAt(CSessionList *list, int n) const
{
    return list ? list->At(n) : RowSummary(n);
}

// ---- one session ------------------------------------------------------------------

void CLogResults::FormatSessionText(ITQArcSessionSummary *summary, std::wstring &text)
{
    // The heading is written before the session itself is asked for, so a session that can't be
    // fetched still gives its time, participants and transcript title.
    text.clear();
    const DATE start = ProvArcSessionSummaryGetStartTime(summary);
    text += Text(CArcConvViewer::FormatTime(start));
    text += L"\r\n";
    text += FormatParticipantLine(summary);
    text += L"\r\n\r\n";
    text += Text(LoadResString(IDS_TRANSCRIPT_START));
    text += Text(FormatDateTime(start));
    text += L"\r\n\r\n";

    ITQArcSession *session = nullptr;
    if (FAILED(ProvArcSessionSummaryGetSession(summary, &session)) || !session)
        return;
    // One record serves all events. It is reset before each one, so that a field FormatEvent
    // leaves alone doesn't carry over from the event before.
    ArchivedEventRecord record;
    const long count = ProvArcSessionGetEventCount(session);
    for (long i = 0; i < count; i++) {
        ITQArcSessionEvent *event = nullptr;
        // An event that can't be fetched is passed over and the transcript goes on with the next.
        if (FAILED(ProvArcSessionGetEvent(session, i, &event)) || !event)
            continue;
        record.Reset();
        FormatEvent(event, record);
        // From here on only the record is read, so the event's reference can go before the text is
        // put together.
        event->Release();
        // Also serves as a flag: the cases below fill it for joins, rejections, leaves and
        // invitations, and when it stays empty the record's own text is used.
        wchar_t line[512] = L"";
        switch (record.type) {
        case TQEventJoin:
            lstrcpynW(line, Text(LoadResString(IDS_JOINED)), 512);
            break;
        case TQEventReject:
            FormatResText(line, 512, LoadResString(IDS_ARC_REJECTED), "s", Text(record.source));
            break;
        case TQEventLeave:
            lstrcpynW(line, Text(LoadResString(IDS_LEFT)), 512);
            break;
        case TQEventInvite:
            FormatResText(line, 512, LoadResString(IDS_ARC_INVITED), "ss", Text(record.source), Text(record.target));
            break;
        default:
            break;
        }
        text += Text(record.source);
        text += L" (";
        text += Text(FormatDateTime(record.time));
        text += L")\r\n";
        // A filled line replaces the record's text. Otherwise the text is taken as RTF and turned
        // into plain text by the viewer.
        if (line[0])
            text += line;
        else
            text += Text(m_viewer.RtfToPlainText(Text(record.text)));
        text += L"\r\n\r\n";
    }
    session->Release();
}

// False when the file can't be opened or the write fails; the text is put together in full before
// the file is touched.
bool CLogResults::WriteSessionFile(ITQArcSessionSummary *summary, const wchar_t *path)
{
    std::wstring text;
    FormatSessionText(summary, text);
    if (text.empty())
        return false;
    TextFile file(path);
    return file.IsOpen() && file.Write(Utf8(text));
}

LRESULT CLogResults::OnSaveSession(WORD, WORD, HWND, BOOL &)
{
    ITQArcSessionSummary *summary = m_viewer.GetShownSession();
    if (m_busy || !summary)
        return 0;
    _bstr_t path;
    if (PromptSaveAsText(m_hWnd, path))
        WriteSessionFile(summary, path);
    return 0;
}

// ---- the list ---------------------------------------------------------------------

template <class Action> void CLogResults::ForEveryHit(Action action)
{
    // With 50 hits to a page, 120 hits need a new search that collects them all, while 50 or fewer
    // are served from the rows already loaded.
    if (m_pageSize < m_totalHits) {
        CSessionList list;
        // A cancelled collection skips the action, so neither a partial file nor a partial
        // printout is made.
        if (FetchAllSessions(list))
            action(&list);
        // Runs after a cancelled collection too, because the list may already hold references to
        // the summaries gathered before the user stopped it.
        list.ReleaseAll();
    } else {
        action(nullptr);
    }
}

LRESULT CLogResults::OnSave(WORD, WORD, HWND, BOOL &)
{
    if (!m_busy)
        ForEveryHit([this](CSessionList *list) { SaveSessions(list); });
    return 0;
}

LRESULT CLogResults::OnPrint(WORD, WORD, HWND, BOOL &)
{
    if (!m_busy)
        ForEveryHit([this](CSessionList *list) { PrintSessions(list); });
    return 0;
}

// Writes one line for each session: start time, participants and text, separated by tabs. By the
// time the path is asked for, any collecting is over.
void CLogResults::SaveSessions(CSessionList *list)
{
    _bstr_t path;
    if (!PromptSaveAsText(m_hWnd, path))
        return;
    TextFile file(path);
    if (!file.IsOpen())
        return;
    const int n = CountSessions(list);
    // The file's state is checked on each round, so the first failed write ends the loop.
    for (int i = 0; i < n && file.Ok(); i++) {
        ITQArcSessionSummary *summary = SessionAt(list, i);
        if (!summary)
            continue;
        std::wstring line = Text(FormatDateTime(ProvArcSessionSummaryGetStartTime(summary)));
        line += L"\t";
        line += JoinParticipants(summary, L",");
        line += L"\t";
        line += Text(ProvArcSessionSummaryGetText(summary));
        line += L"\r\n";
        file.Write(Utf8(line));
    }
}

// Repeats the search from the window's stored criteria through a dialog object that is never
// shown. False means that the user cancelled or the progress window did not start; a search
// without hits gives true and an empty list.
bool CLogResults::FetchAllSessions(CSessionList &list)
{
    CLogSearchDlg hidden;
    hidden.SetWords(m_words);
    hidden.SetDates(m_start, m_end);
    hidden.SetParticipants(&m_participants);
    // SetArchiveUser takes over a reference and the dialog's destructor releases it. Without this
    // AddRef the window would lose its own hold on the user.
    if (m_archiveUser)
        m_archiveUser->AddRef();
    hidden.SetArchiveUser(m_archiveUser);

    CArcSearchDlg progress;
    if (!progress.CreateEvents() || !progress.StartThread())
        return false;
    // Points at a local object, so each way out below has to set it back to null before the
    // function returns.
    m_progress = &progress;
    bool quit = false;
    if (!progress.WaitUntilReady(&quit)) {
        progress.Close();
        m_progress = nullptr;
        return false;
    }

    long total = 0;
    // The order matters: SearchAll works on the search object that BuildArchiveSearch makes.
    if (hidden.BuildArchiveSearch() && hidden.SearchAll(&total)) {
        progress.SetTotal(total);
        // TakeSearch adds a reference for this function, released after the loop; the hidden
        // dialog releases its own when it goes out of scope.
        ITQArchiveSearch *search = hidden.TakeSearch();
        long collected = 0;
        int failed = 0;
        // Nothing to collect when the search found nothing: no search runs.
        while (search && total > 0 && !progress.IsCancelled()) {
            ITQArchivedResult *result = nullptr;
            // Success with a null result means that the next batch isn't ready yet, so the call is
            // repeated. The loop ends on a batch, a failure or a cancel, and the last two normally
            // leave the result null, which ends the outer loop as well.
            while (SUCCEEDED(ProvArchiveSearchGetResult(search, &result)) && !result && !progress.IsCancelled()) {
                // With no handles to wait for, WAIT_OBJECT_0 means that a sent message has
                // arrived. A timeout just leads to the next poll.
                if (MsgWaitForMultipleObjectsEx(0, nullptr, kSavePollMs, QS_SENDMESSAGE, 0) == WAIT_OBJECT_0) {
                    MSG msg;
                    // Peeking is what delivers the sent messages to their windows. Nothing is
                    // taken from the queue, so posted input waits until the collection is over.
                    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
                }
            }
            if (!result)
                break;
            const long count = ProvArchivedResultGetSessionCount(result);
            for (long i = 0; i < count; i++) {
                ITQArcSessionSummary *summary = nullptr;
                // AddTail takes over the reference when it returns an index of zero or more.
                // Otherwise the summary is released here and counted as failed, and the loop goes
                // on.
                if (SUCCEEDED(ProvArchivedResultGetSessionSummary(result, i, &summary)) && summary &&
                    list.AddTail(summary) >= 0) {
                } else {
                    if (summary)
                        summary->Release();
                    failed++;
                }
                // Reports every twentieth summary. If 50 were collected before this batch, the
                // window is told 50, 70, 90 and so on, then the exact sum after the batch.
                if (i % 20 == 0)
                    progress.SetProgress(collected + i);
            }
            collected += count > 0 ? count : 0;
            progress.SetProgress(collected);
            result->Release();
            // A batch without sessions marks the end of the hits. It is checked after the release,
            // so that the last batch is given back too.
            if (count <= 0)
                break;
        }
        // One message covers all failures, however many summaries were lost.
        if (failed)
            ShowResMessageBox(IDS_SUMMARY_FAILED, MB_ICONEXCLAMATION);
        if (search)
            search->Release();
    }
    const bool cancelled = progress.IsCancelled();
    progress.Close();
    m_progress = nullptr;
    return !cancelled;
}
