// Memory test mode: options, switch and control exports. The guarded block
// forms are not in this build yet, so the switch is recorded but every handle
// call keeps the plain path.
#include "rkmemory.h"

#include <atomic>

namespace {
std::atomic<int> g_switch{0};
std::atomic<int> g_initDepth{0};
std::atomic<int> g_stackWalk{0};
std::atomic<int> g_level{3};
} // namespace

bool rkmtActive() { return false; }

TQRESULT rkmtAlloc(uint32_t, RKMM_HANDLE *, void **, int, const char *, const char *, uint32_t) { return RKMM_ERR; }
TQRESULT rkmtLock(RKMM_HANDLE, void **, const char *, const char *, uint32_t) { return RKMM_ERR; }
TQRESULT rkmtUnlock(RKMM_HANDLE, const char *, uint32_t) { return RKMM_ERR; }
TQRESULT rkmtFree(RKMM_HANDLE, bool, const char *, const char *, uint32_t) { return RKMM_ERR; }
TQRESULT rkmtRealloc(uint32_t, RKMM_HANDLE *, const char *, uint32_t) { return RKMM_ERR; }
TQRESULT rkmtSize(RKMM_HANDLE, uint32_t *, const char *, uint32_t) { return RKMM_ERR; }
TQRESULT rkmtDup(RKMM_HANDLE, RKMM_HANDLE *, const char *, uint32_t) { return RKMM_ERR; }

TQRESULT TQAPI RkmmTestInit(void)
{
    g_initDepth++;
    return 0;
}

TQRESULT TQAPI RkmmTestCleanup(const char *, uint32_t)
{
    int depth = g_initDepth.load();
    while (depth > 0 && !g_initDepth.compare_exchange_weak(depth, depth - 1)) {
    }
    return depth > 0 ? 0 : RKMM_ERR;
}

int TQAPI RkEnableMemCheck(int flag)
{
    g_switch = flag;
    return flag;
}

int TQAPI RkmemIsMemTstEnabled(void) { return g_switch.load(); }

void TQAPI RkmemSetDebugCallback(RKMM_DEBUG_CALLBACK, uintptr_t, uintptr_t) {}

int TQAPI RkmmTestEnableStackWalk(int flag) { return g_stackWalk.exchange(flag ? 1 : 0); }

uint32_t TQAPI RkmmTestGetAllocCount(void) { return 0; }
uint32_t TQAPI RkmmTestGetFreeCount(void) { return 0; }
RKMM_HANDLE TQAPI RkmmTestGetCallStack(void) { return 0; }

int TQAPI RkmmTestLevel(int level)
{
    if (level < 0 || level > 3) level = 3;
    return g_level.exchange(level);
}

int TQAPI _RkmmTestOptions(int, int, int, int flag) { return flag ? 1 : 0; }
