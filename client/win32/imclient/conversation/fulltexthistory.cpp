// The transcript's history worker: started on the transcript's window,
// stopped, waited for and deleted by the transcript alone.
#include "fulltextwnd.h"

#include <string>

#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "historyjob.h"
#include "util/bstrtext.h"

namespace {

// Runs at most one history job per transcript, held in m_historyWorker. A load clears the
// transcript, takes a job from the installed factory and starts it on the transcript's window. A
// started job is deleted through DeleteWorker, which first waits for it to end. With no factory
// set, a load leaves the transcript empty.
HistoryJobFactory g_factory = nullptr;

// The history type of sent broadcasts.
const int kSentBroadcasts = 8;

} // namespace

void SetHistoryJobFactory(HistoryJobFactory factory) { g_factory = factory; }

HistoryJob *NewHistoryJob() { return g_factory ? g_factory() : nullptr; }

void CFullTextWnd::DeleteWorker(bool stop)
{
    if (!m_historyWorker)
        return;
    if (stop)
        m_historyWorker->RequestStop();
    // Blocks the calling thread, looking every 10 ms; without the stop request it lasts until the
    // job ends by itself.
    while (!m_historyWorker->IsDone())
        Sleep(10);
    delete m_historyWorker;
    m_historyWorker = nullptr;
}

void CFullTextWnd::LoadHistoryAsync(const wchar_t *file, int historyType, int first, int second)
{
    ClearTranscript();
    DeleteWorker(true);
    m_historyWorker = NewHistoryJob();
    if (m_historyWorker && !m_historyWorker->Start(m_hWnd, file, historyType, first, second, 1)) {
        // A job that did not start is deleted directly, so that DeleteWorker never waits for it.
        delete m_historyWorker;
        m_historyWorker = nullptr;
    }
}

// One load at a time: a load that runs is left to finish.
void CFullTextWnd::StartHistoryLoad(const wchar_t *file, int historyType)
{
    ClearTranscript();
    // The transcript has been cleared even when the running job stays.
    if (m_historyWorker)
        return;
    m_historyWorker = NewHistoryJob();
    if (m_historyWorker && !m_historyWorker->Start(m_hWnd, file, historyType, 1, 1, 0)) {
        delete m_historyWorker;
        m_historyWorker = nullptr;
    }
}

void CFullTextWnd::OnHistoryLoaded()
{
    DeleteWorker(true);
    ClearTranscript();
}

void CFullTextWnd::FinishHistoryLoad(bool show, bool withNotice, int historyType)
{
    if (show) {
        if (withNotice)
            AddHistoryNotice(historyType);
        else
            CaretToEnd();
    }
    // No stop request here: the job may finish its work.
    DeleteWorker(false);
}

void CFullTextWnd::AddHistoryNotice(int historyType)
{
    InsertBitmapOnly();
    _bstr_t format = LoadResString(IDS_HISTORY_NOTICE);
    _bstr_t which = LoadResString(historyType == kSentBroadcasts ? IDS_HISTORY_OF_BROADCASTS : IDS_HISTORY_OF_CONVERSATIONS);
    // Room for both texts whole and the terminating null.
    std::wstring line(format.length() + which.length() + 1, L'\0');
    FormatResText(&line[0], line.size(), Text(format), "s", Text(which));
    AddPlainLine(line.c_str(), true);
}
