// The history-loading worker as a transcript drives it: the transcript
// creates one, starts it on its own window, asks it to stop, waits for its
// done flag and deletes it; the worker posts the loaded entries to the
// window. The history room's loader implements it and installs its
// factory; while none is installed a transcript loads nothing.
#ifndef HISTORYJOB_H
#define HISTORYJOB_H

#include <windows.h>

class HistoryJob {
public:
    virtual ~HistoryJob() {}
    // Starts the worker on `target` with the file, the history type, the two
    // caller values and the mode (1 all entries, 0 recent entries); false
    // when no thread could be started.
    virtual bool Start(HWND target, const wchar_t *file, int historyType, int first, int second, int mode) = 0;
    virtual void RequestStop() = 0;
    virtual bool IsStopRequested() = 0;
    // Set by the worker when it has finished.
    virtual bool IsDone() = 0;
    // What the completion message carries: the result (1 when the last
    // entry was posted), the first caller value and the history type.
    virtual int GetResult() = 0;
    virtual int GetFirstValue() = 0;
    virtual int GetHistoryType() = 0;
};

typedef HistoryJob *(*HistoryJobFactory)();
void SetHistoryJobFactory(HistoryJobFactory factory);
// A new job from the installed factory, or null.
HistoryJob *NewHistoryJob();

#endif
