// CJoinReader: reads the presence of people who joined a conversation on a
// worker thread of the window's own. Reading an unknown presence asks the
// server ("getstatus"), and when many join at once that answer comes only
// after every event before it: the window thread must not wait for it.
//
// Read queues a contact with its number; the worker reads the presence
// (which the engine then keeps) and posts `message` to the window with the
// number as wParam, in the order queued. The window takes each join once
// its number is answered, and finds the presence known.
//
// The worker starts at the first Read and lives until Stop or the reader's
// end; the destructor waits for it, so it never outlives the window's
// memory. Reads still queued at Stop are dropped: the window takes its
// queued joins itself then.
#ifndef JOINREADER_H
#define JOINREADER_H

#include <windows.h>

#include <deque>

#include "tqatlptr.h"
#include "tqatlsync.h"
#include "tqcontract.h"

class CJoinReader {
public:
    CJoinReader() = default;
    ~CJoinReader();
    CJoinReader(const CJoinReader &) = delete;
    CJoinReader &operator=(const CJoinReader &) = delete;

    // Queues the read; false when no worker runs or can start (the caller
    // reads the presence itself then).
    bool Read(HWND window, UINT message, ITQContact *contact, unsigned number);
    // Drops the queued reads and asks the worker to end; does not wait.
    void Stop();

private:
    struct Pending {
        CComPtr<ITQContact> contact;
        unsigned number = 0;
    };
    static unsigned __stdcall ThreadProc(void *self);
    void Run();
    bool Start();

    CComCriticalSection m_lock;
    // Guarded by m_lock.
    std::deque<Pending> m_pending;
    HWND m_window = nullptr;
    UINT m_message = 0;
    bool m_stopping = false;

    HANDLE m_wake = nullptr;  // auto reset: reads queued or Stop
    HANDLE m_thread = nullptr;
};

#endif
