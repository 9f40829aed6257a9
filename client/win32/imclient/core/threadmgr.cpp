// The typing-notice worker.
#include "threadmgr.h"

#include <process.h>

#include <initializer_list>

#include "provcalls.h"

// Runs one worker thread that sends the latest typing notice. Post leaves the conference and value
// under m_lock and sets m_work; Run wakes and lets SendPending take and send them outside the
// lock. Stop and the destructor set m_kill, which ends the loop once no work is signalled.
CThreadMgr::CThreadMgr()
    : m_value(0), m_pending(false), m_running(false), m_stopped(false), m_posts(0), m_work(nullptr), m_kill(nullptr),
      m_thread(nullptr)
{
}

CThreadMgr::~CThreadMgr()
{
    // The thread uses this object's lock, fields and events, so it must have ended before they go.
    if (m_thread) {
        SetEvent(m_kill);
        WaitForSingleObject(m_thread, INFINITE);
    }
    CloseHandles();
}

bool CThreadMgr::Create()
{
    // The thread handle stays after the worker ends, so a stopped manager returns false here and
    // is not restarted.
    if (m_thread)
        return IsRunning();
    m_work = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_kill = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_work || !m_kill) {
        CloseHandles();
        return false;
    }
    {
        // Set before the thread exists, so a late write here cannot undo the false that Run stores
        // on ending.
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        m_running = true;
    }
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CThreadMgr::ThreadProc, this, 0, nullptr));
    if (!m_thread) {
        {
            CComCritSecLock<CComCriticalSection> lock(m_lock);
            m_running = false;
        }
        CloseHandles();
        return false;
    }
    return true;
}

bool CThreadMgr::Post(ITQConference *conference, long typing)
{
    if (!conference)
        return false;
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    if (!m_running)
        return false;
    m_target = conference;
    m_value = typing;
    m_pending = true;
    ++m_posts;
    return SetEvent(m_work) != FALSE;
}

void CThreadMgr::Stop()
{
    if (m_kill)
        SetEvent(m_kill);
    Sleep(0);
}

bool CThreadMgr::IsPending()
{
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    return m_pending;
}

bool CThreadMgr::IsStopped()
{
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    return m_stopped;
}

bool CThreadMgr::IsRunning()
{
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    return m_running;
}

unsigned __stdcall CThreadMgr::ThreadProc(void *self)
{
    static_cast<CThreadMgr *>(self)->Run();
    return 0;
}

void CThreadMgr::Run()
{
    Sleep(0);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    HANDLE events[2] = {m_work, m_kill};
    for (;;) {
        // With both signalled the wait reports the work event, so a notice
        // posted just before Stop still goes out.
        DWORD woke = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0) {
            SendPending();
            continue;
        }
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        m_running = false;
        // A failed wait also ends the worker, but leaves m_stopped false.
        m_stopped = woke == WAIT_OBJECT_0 + 1;
        return;
    }
}

void CThreadMgr::SendPending()
{
    CComPtr<ITQConference> target;
    long value;
    unsigned seen;
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        // Moves the reference out of m_target, leaving it empty for the next Post.
        target.Attach(m_target.Detach());
        value = m_value;
        seen = m_posts;
    }
    if (target && ProvConferenceIsConference(target))
        ProvConferenceSendTyping(target, value);
    // Released before locking again, so a final release never runs under m_lock.
    target.Release();
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    // A notice posted while this one was on its way keeps the wake.
    if (m_posts == seen) {
        ResetEvent(m_work);
        m_pending = false;
    }
}

void CThreadMgr::CloseHandles()
{
    for (HANDLE *h : {&m_work, &m_kill, &m_thread}) {
        if (*h)
            CloseHandle(*h);
        *h = nullptr;
    }
}
