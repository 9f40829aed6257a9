// Loaded entries into the transcript that asked for them: those of the
// current load only, many at once as one batch.
#include "historyloader.h"

#include <vector>

#include "conversation/fulltextwnd.h"

namespace {

// An entry of another class than HistoryLoadedEntry passes. A loaded one needs a nonzero serial
// that matches: with 5 current, one stamped 4 is refused, and with 0 current so is each loaded
// entry.
bool OfCurrentLoad(CFullTextWnd &view, CFullTextWndMessage *entry)
{
    HistoryLoadedEntry *loaded = dynamic_cast<HistoryLoadedEntry *>(entry);
    const unsigned long current = HistoryJobSerial(view.GetHistoryWorker());
    return !loaded || (current && loaded->m_serial == current);
}

} // namespace

// Takes ownership: the entry is deleted whether it was shown or refused.
void ShowLoadedEntry(CFullTextWnd &view, CFullTextWndMessage *entry)
{
    if (!entry)
        return;
    if (OfCurrentLoad(view, entry)) {
        view.BeginBatch();
        view.AddMessage(*entry);
        view.EndBatch();
    }
    delete entry;
}

void ShowLoadedEntries(CFullTextWnd &view, CFullTextWndMessage **entries, long count)
{
    if (!entries)
        return;
    std::vector<CFullTextWndMessage *> shown;
    // A negative count cast to size_t would ask for an enormous reservation.
    shown.reserve(count > 0 ? (size_t)count : 0);
    for (long i = 0; i < count; i++)
        if (OfCurrentLoad(view, entries[i]))
            shown.push_back(entries[i]);
    view.BeginBatch();
    view.AddMessages(shown.data(), shown.size());
    view.EndBatch();
    // Refused entries are freed here too, since `shown` only borrows the pointers.
    for (long i = 0; i < count; i++)
        delete entries[i];
    delete[] entries;
}
