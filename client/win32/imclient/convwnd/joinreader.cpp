// The joiners' presence reader.
#include "joinreader.h"

#include <process.h>

#include <new>

#include "provcalls.h"

CJoinReader::~CJoinReader()
{
    // The worker must have ended before the event is closed, because it waits on that handle and
    // uses this object's members.
    Stop();
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    if (m_wake)
        CloseHandle(m_wake);
}

bool CJoinReader::Start()
{
    if (m_thread)
        return true;
    // The event outlives a failed thread start, so the next Read tries again with the same one.
    if (!m_wake)
        m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_wake)
        return false;
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CJoinReader::ThreadProc, this, 0, nullptr));
    return m_thread != nullptr;
}

bool CJoinReader::Read(HWND window, UINT message, ITQContact *contact, unsigned number)
{
    if (!contact || !window)
        return false;
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        // Tested before Start, so that a Read after Stop does not bring up a worker. Nothing
        // clears m_stopping again.
        if (m_stopping)
            return false;
    }
    if (!Start())
        return false;
    try {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        m_window = window;
        m_message = message;
        m_pending.push_back(Pending{contact, number});
    } catch (const std::bad_alloc &) {
        return false;
    }
    SetEvent(m_wake);
    return true;
}

void CJoinReader::Stop()
{
    // Declared outside the lock's block, so the dropped contacts are released after the lock is
    // given up.
    std::deque<Pending> dropped;
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        m_stopping = true;
        dropped.swap(m_pending);
    }
    if (m_wake)
        SetEvent(m_wake);
}

unsigned __stdcall CJoinReader::ThreadProc(void *self)
{
    static_cast<CJoinReader *>(self)->Run();
    return 0;
}

void CJoinReader::Run()
{
    for (;;) {
        Pending next;
        HWND window = nullptr;
        UINT message = 0;
        {
            CComCritSecLock<CComCriticalSection> lock(m_lock);
            if (m_stopping)
                return;
            if (!m_pending.empty()) {
                // Moves the queue's reference into the local pointer without a count change, so
                // popping the entry releases nothing.
                next.contact.Attach(m_pending.front().contact.Detach());
                next.number = m_pending.front().number;
                m_pending.pop_front();
                window = m_window;
                message = m_message;
            }
        }
        if (!next.contact) {
            // Several SetEvent calls can merge into one wake, so the loop waits only once the
            // queue was seen empty. A signal that arrives between that look and the wait stays set
            // and is not lost.
            WaitForSingleObject(m_wake, INFINITE);
            continue;
        }
        // The answer is kept by the engine; the window reads it again.
        ProvContactGetAvailability(next.contact);
        next.contact.Release();
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        // Posted under the lock: once Stop has returned, the worker posts nothing more to the
        // window.
        if (!m_stopping)
            PostMessageW(window, message, next.number, 0);
    }
}
