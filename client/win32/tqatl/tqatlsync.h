// Threading models and the critical section used by the COM layer. Reference
// counts change with interlocked operations in both models: objects of the
// single-threaded model are still handed out and released on the engine's
// event thread.
#ifndef TQATLSYNC_H
#define TQATLSYNC_H

#include <windows.h>

class CComCriticalSection {
public:
    CComCriticalSection() { InitializeCriticalSection(&m_sec); }
    ~CComCriticalSection() { DeleteCriticalSection(&m_sec); }
    CComCriticalSection(const CComCriticalSection &) = delete;
    CComCriticalSection &operator=(const CComCriticalSection &) = delete;
    void Lock() { EnterCriticalSection(&m_sec); }
    void Unlock() { LeaveCriticalSection(&m_sec); }

private:
    CRITICAL_SECTION m_sec;
};

// A section that locks nothing, for objects of one apartment.
class CComFakeCriticalSection {
public:
    void Lock() {}
    void Unlock() {}
};

// Holds a lock for the scope it lives in.
template <class S> class CComCritSecLock {
public:
    explicit CComCritSecLock(S &sec) : m_sec(sec) { m_sec.Lock(); }
    ~CComCritSecLock() { m_sec.Unlock(); }
    CComCritSecLock(const CComCritSecLock &) = delete;
    CComCritSecLock &operator=(const CComCritSecLock &) = delete;

private:
    S &m_sec;
};

struct CComSingleThreadModel {
    static ULONG Increment(LONG *p) { return (ULONG)InterlockedIncrement(p); }
    static ULONG Decrement(LONG *p) { return (ULONG)InterlockedDecrement(p); }
    typedef CComFakeCriticalSection AutoCriticalSection;
};

struct CComMultiThreadModel {
    static ULONG Increment(LONG *p) { return (ULONG)InterlockedIncrement(p); }
    static ULONG Decrement(LONG *p) { return (ULONG)InterlockedDecrement(p); }
    typedef CComCriticalSection AutoCriticalSection;
};

#endif
