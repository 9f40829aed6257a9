// CChatRoomsThreadMgr: the worker that lists the server's chat rooms for the
// chat-room list window. It runs one chat search through the provider at
// below-normal priority, sends the rooms of each batch to the window (one
// message 2124 per batch: the window inserts the rows before the worker
// goes on) and posts the end of the search (message 2125, lParam = the
// search's result).
//
// Lifetimes: the manager is reference counted. The window holds one
// reference and the running thread another, and the thread holds a
// reference on the user it searches for, so the window may let go of the
// manager at any time. Stop sets the stop flag and wakes the worker's waits;
// from then on the worker sends no room and releases every chat it already
// holds. The flags are atomic; the current search is held under one lock.
#ifndef CHATSEARCH_H
#define CHATSEARCH_H

#include <windows.h>

#include <atomic>

#include "tqatlsync.h"
#include "tqcontract.h"

enum {
    WM_CHATROOM_FOUND = WM_USER + 1100,  // 2124: wParam = id of lent ChatRoomRecord[], lParam = count, sent
    WM_CHATROOM_SEARCHED = WM_USER + 1101 // 2125: lParam = the search's result, posted
};

// One room handed to the window. The window sets `chat` to null in each
// record whose reference it took (into a row); the worker releases the
// others.
struct ChatRoomRecord {
    ITQChat *chat;
    BSTR name;
    long participants;
};

// The provider's waits the search gives up after (each RPC_E_TIMEOUT).
enum { kChatSearchMaxTimeouts = 15 };

class CChatRoomsThreadMgr {
public:
    // The window that receives the rooms, and its list (allocation hints).
    CChatRoomsThreadMgr(HWND owner, HWND list);
    CChatRoomsThreadMgr(const CChatRoomsThreadMgr &) = delete;
    CChatRoomsThreadMgr &operator=(const CChatRoomsThreadMgr &) = delete;

    ULONG AddRef();
    ULONG Release();

    // Starts the worker for `user` (the thread takes its own references);
    // false when no thread could be started.
    bool Start(ITQUser *user);
    // Asks the worker to stop; does not wait.
    void Stop();
    bool IsStopping() const { return m_stop.load() != 0; }
    // The worker has taken its last step.
    bool IsFinished() const { return m_finished.load() != 0; }
    // The worker's thread, for waits (valid as long as the manager lives).
    HANDLE Thread() const { return m_thread; }

private:
    virtual ~CChatRoomsThreadMgr();
    static unsigned __stdcall ThreadProc(void *self);
    HRESULT Run(ITQUser *user);
    HRESULT ReadResults();
    long m_hinted = 0; // rows announced to the list so far (worker only)
    HRESULT WaitForBatch(ITQChatResult **batch);
    void StopSearch();
    void SetSearch(ITQChatSearch *search);
    // Serves the thread's own queue; false when WM_QUIT came.
    bool PumpOwnQueue();

    std::atomic<LONG> m_refs{1};
    std::atomic<LONG> m_stop{0};
    std::atomic<LONG> m_finished{0};
    HANDLE m_thread = nullptr;
    HANDLE m_stopEvent = nullptr;
    ITQUser *m_user = nullptr; // the worker's own reference, while it runs
    HWND m_owner;
    HWND m_list;
    CComCriticalSection m_lock;    // guards m_search
    ITQChatSearch *m_search = nullptr;
};

#endif
