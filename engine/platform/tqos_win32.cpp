// Win32 implementation of the engine's operating-system layer.
#include "tqos.h"
#include "tqossem.h"

#include <windows.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <wctype.h>

#include <atomic>

// Gives the engine memory, semaphores, threads, time, environment values and message boxes through
// Win32 calls. Blocks come from the process heap, and so do the semaphores, since the templates of
// tqossem.h allocate through tqOsHeapAlloc; those templates run on Win32Sync and measure their
// time limits with tqOsTicks. A thread's start data passes from tqOsThreadStart to
// threadTrampoline, which frees it. The returned handle stays open until tqOsThreadClose, whether
// or not tqOsThreadJoin waited on it.
void *tqOsHeapAlloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void *tqOsHeapRealloc(void *block, size_t size)
{
    // HeapReAlloc takes no null block, so null becomes a fresh allocation. When resizing fails,
    // the old block stays valid and still belongs to the caller.
    if (!block) return HeapAlloc(GetProcessHeap(), 0, size);
    return HeapReAlloc(GetProcessHeap(), 0, block, size);
}

void tqOsHeapFree(void *block)
{
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

size_t tqOsHeapSize(const void *block)
{
    if (!block) return 0;
    SIZE_T n = HeapSize(GetProcessHeap(), 0, block);
    return n == (SIZE_T)-1 ? 0 : (size_t)n;
}

// The semaphores: tqossem.h over a slim reader/writer lock and a condition
// variable, which stay in the process while nobody has to wait. A kernel
// semaphore costs a system call (under Wine a round trip to its server) for
// every take and release, and every engine call takes several locks.
namespace {
struct Win32Sync {
    SRWLOCK lock_;
    CONDITION_VARIABLE cond_;
    bool init()
    {
        InitializeSRWLock(&lock_);
        InitializeConditionVariable(&cond_);
        return true;
    }
    void destroy() {}
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    // Called with the lock held exclusively, which the final 0 states. The lock is given up while
    // asleep and held again on return, after a timeout too. Wakes can be spurious, so tqOsSemTake
    // tests the count again.
    int wait(uint32_t milliseconds)
    {
        DWORD ms = milliseconds == TQOS_WAIT_INFINITE ? INFINITE : milliseconds;
        if (SleepConditionVariableSRW(&cond_, &lock_, ms, 0)) return 0;
        return GetLastError() == ERROR_TIMEOUT ? 1 : 2;
    }
    void wakeOne() { WakeConditionVariable(&cond_); }
};
} // namespace

TQOS_SEM tqOsSemCreate(uint32_t initial, uint32_t maximum) { return tqOsSemMake<Win32Sync>(initial, maximum); }
void tqOsSemClose(TQOS_SEM sem) { tqOsSemFree<Win32Sync>(sem); }
int tqOsSemWait(TQOS_SEM sem, uint32_t milliseconds) { return tqOsSemTake<Win32Sync>(sem, milliseconds); }
int tqOsSemRelease(TQOS_SEM sem) { return tqOsSemGive<Win32Sync>(sem); }

namespace {
struct ThreadStart {
    TQOS_THREAD_FN fn;
    void *arg;
};

unsigned __stdcall threadTrampoline(void *p)
{
    ThreadStart start = *static_cast<ThreadStart *>(p);
    // Freed before fn runs, as the copy above is enough, so nothing leaks if fn ends the thread
    // without returning.
    HeapFree(GetProcessHeap(), 0, p);
    start.fn(start.arg);
    return 0;
}
} // namespace

TQOS_THREAD tqOsThreadStart(TQOS_THREAD_FN fn, void *arg, uint32_t stackSize)
{
    ThreadStart *start = static_cast<ThreadStart *>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
    if (!start) return NULL;
    start->fn = fn;
    start->arg = arg;
    // Not CreateThread, so that the C runtime sets up its per-thread data. A stack size of 0 takes
    // the executable's default.
    uintptr_t h = _beginthreadex(NULL, stackSize, threadTrampoline, start, 0, NULL);
    // The trampoline never ran, so the start data is still owned here.
    if (!h) {
        HeapFree(GetProcessHeap(), 0, start);
        return NULL;
    }
    return (TQOS_THREAD)h;
}

void tqOsThreadClose(TQOS_THREAD thread)
{
    if (thread) CloseHandle(thread);
}

void tqOsThreadJoin(TQOS_THREAD thread)
{
    if (thread) WaitForSingleObject(thread, INFINITE);
}

uint32_t tqOsThreadId(void) { return GetCurrentThreadId(); }

void tqOsSleepOfSystem(uint32_t milliseconds) { Sleep(milliseconds); }

void tqOsLocalTime(TQOS_LOCALTIME *out)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    out->year = st.wYear;
    out->month = (uint8_t)st.wMonth;
    out->day = (uint8_t)st.wDay;
    out->weekday = (uint8_t)st.wDayOfWeek;
    out->hour = (uint8_t)st.wHour;
    out->minute = (uint8_t)st.wMinute;
    out->second = (uint8_t)st.wSecond;
    out->milliseconds = st.wMilliseconds;
}

uint64_t tqOsTicks(void) { return GetTickCount64(); }

int64_t tqOsUtcSeconds(void)
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    uint64_t t = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns steps from 1601, and 11,644,473,600 seconds lie between 1601 and
    // 1970. A t of 116,444,736,000,000,000 thus gives 0, the Unix epoch.
    return (int64_t)(t / 10000000ULL) - 11644473600LL;
}

int tqOsGetEnv(const char *name, char *buffer, size_t size)
{
    DWORD n = GetEnvironmentVariableA(name, buffer, (DWORD)size);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return 0;
        if (size) buffer[0] = 0;
        return 1;
    }
    // A value that fits returns its length without the terminator; one that does not returns the
    // size needed with it. With size 4, "abc" gives 3 and is done, while "abcd" gives 5, is read
    // whole and cut to "abc".
    if (n >= size) {
        // Too long for the buffer: read it whole and cut it.
        char *whole = (char *)HeapAlloc(GetProcessHeap(), 0, n + 1);
        if (!whole) return 0;
        GetEnvironmentVariableA(name, whole, n + 1);
        memcpy(buffer, whole, size - 1);
        buffer[size - 1] = 0;
        HeapFree(GetProcessHeap(), 0, whole);
    }
    return 1;
}

void tqOsLanguageIds(uint16_t *system, uint16_t *user)
{
    *system = GetSystemDefaultLangID();
    *user = GetUserDefaultLangID();
}

int tqOsMessageBoxOfSystem(const char *text, const char *title, int buttons)
{
    UINT icon = (buttons & TQOS_MB_ICONINFO) ? MB_ICONINFORMATION : MB_ICONERROR;
    UINT type = (buttons & TQOS_MB_BUTTONS) == TQOS_MB_ABORTRETRYIGNORE
                    ? (MB_ABORTRETRYIGNORE | icon | MB_DEFBUTTON2 | MB_TASKMODAL | MB_SETFOREGROUND)
                    : (MB_OKCANCEL | icon | MB_TASKMODAL);
    switch (MessageBoxA(NULL, text, title, type)) {
    case IDOK: return TQOS_ID_OK;
    case IDCANCEL: return TQOS_ID_CANCEL;
    case IDABORT: return TQOS_ID_ABORT;
    case IDRETRY: return TQOS_ID_RETRY;
    case IDIGNORE: return TQOS_ID_IGNORE;
    // MessageBoxA returns 0 when it cannot show the box, which is answered as OK.
    default: return TQOS_ID_OK;
    }
}

void tqOsDebugBreak(void) { DebugBreak(); }
