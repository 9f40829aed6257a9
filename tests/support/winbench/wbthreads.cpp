// The bench's count of the threads the process starts (see winbench.h).
// The loader calls the program's thread-local-storage callbacks for every
// thread it starts, before the thread's own code, so a thread that ends at
// once is counted as well.
#include "winbench.h"

namespace {

volatile LONG g_started;

void NTAPI CountThreadStart(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH)
        InterlockedIncrement(&g_started);
}

} // namespace

// Between the run-time library's first and last callback entries, so the
// loader finds it in the program's callback list.
extern "C" __attribute__((section(".CRT$XLT"), used)) const PIMAGE_TLS_CALLBACK wbThreadStartCallback =
    CountThreadStart;

namespace wb {

long ThreadsStarted()
{
    return InterlockedCompareExchange(&g_started, 0, 0);
}

} // namespace wb
