// Memory test mode: the switch, set-up and teardown, the control exports,
// and the routing of the handle interface's test calls to the full or the
// light block form.
#include "rkmt.h"

#include "../platform/tqos.h"

// Holds the shared state of the memory test and switches the mode on and off. RkmmTestInit reads
// the options, fills g_rkmt, creates the slot table and, for the full form, a mutex, and then
// raises active, which rkmtActive reports to the handle interface. From then on the rkmt calls
// choose the light or the full block form by g_rkmt.light. Init and cleanup calls nest, and only
// the outermost pair does the work.
RKMT_STATE g_rkmt;

namespace {
// The request to test, as opposed to g_rkmt.active, which says that the mode is running;
// RkmmTestInit turns the one into the other.
std::atomic<int> g_switch{0};
int g_initDepth = 0;
int g_optionsFlag = 0;
} // namespace

void rkmtLockState()
{
    // The light form creates no mutex, so there this call and rkmtUnlockState do nothing.
    if (g_rkmt.mutex) tqOsSemWait(g_rkmt.mutex, TQOS_WAIT_INFINITE);
}

void rkmtUnlockState()
{
    if (g_rkmt.mutex) tqOsSemRelease(g_rkmt.mutex);
}

void rkmtCallback(int kind, RKMM_HANDLE handle, uint32_t size)
{
    RKMM_DEBUG_CALLBACK fn = g_rkmt.callback;
    if (fn) fn(kind, handle, size, g_rkmt.callbackA, g_rkmt.callbackB);
}

// ---- routing from the handle interface ------------------------------------------

bool rkmtActive() { return g_rkmt.active.load() != 0; }

RKMT_NOINLINE TQRESULT rkmtAlloc(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr, int zero, const char *op,
                                 const char *file, uint32_t line)
{
    if (!outHandle) return RKMM_ERR;
    if (g_rkmt.light) return rkmtLightAlloc(size, outHandle, outPtr, zero, op, file, line);
    return rkmtFullAlloc(size, outHandle, outPtr, zero, op, file, line);
}

TQRESULT rkmtLock(RKMM_HANDLE handle, void **outPtr, const char *op, const char *file, uint32_t line)
{
    if (g_rkmt.light) return rkmtLightLock(handle, outPtr, op, file, line);
    return rkmtFullLock(handle, outPtr, op, file, line);
}

TQRESULT rkmtUnlock(RKMM_HANDLE handle, const char *file, uint32_t line)
{
    if (g_rkmt.light) return rkmtLightUnlock(handle, file, line);
    return rkmtFullUnlock(handle, file, line);
}

TQRESULT rkmtFree(RKMM_HANDLE handle, bool refuseLocked, const char *op, const char *file, uint32_t line)
{
    if (g_rkmt.light) return rkmtLightFree(handle, refuseLocked, op, file, line);
    return rkmtFullFree(handle, refuseLocked, op, file, line);
}

RKMT_NOINLINE TQRESULT rkmtRealloc(uint32_t newSize, RKMM_HANDLE *handle, const char *file, uint32_t line)
{
    if (g_rkmt.light) return rkmtLightRealloc(newSize, handle, file, line);
    return rkmtFullRealloc(newSize, handle, file, line);
}

TQRESULT rkmtSize(RKMM_HANDLE handle, uint32_t *outSize, const char *file, uint32_t line)
{
    if (g_rkmt.light) return rkmtLightSize(handle, outSize, file, line);
    return rkmtFullSize(handle, outSize, file, line);
}

RKMT_NOINLINE TQRESULT rkmtDup(RKMM_HANDLE handle, RKMM_HANDLE *outHandle, const char *file, uint32_t line)
{
    if (!outHandle) return RKMM_ERR;
    if (g_rkmt.light) return rkmtLightDup(handle, outHandle, file, line);
    return rkmtFullDup(handle, outHandle, file, line);
}

// ---- control exports ----------------------------------------------------------------

TQRESULT TQAPI RkmmTestInit(void)
{
    // The depth rises even if the mode then stays off, so each call needs its own RkmmTestCleanup.
    if (g_initDepth++ > 0) return 0;
    RKMT_OPTIONS opt;
    char text[120];
    // TQ_MEMTST is read only when TQ_MEMTST_REL gives nothing. With neither, opt keeps its
    // defaults, and the mode starts only if RkEnableMemCheck has set the switch.
    if (tqOsGetEnv("TQ_MEMTST_REL", text, sizeof text) || tqOsGetEnv("TQ_MEMTST", text, sizeof text))
        rkmtParseOptions(text, &opt);
    if (opt.on) g_switch = 1;
    if (opt.stack) RkmmTestEnableStackWalk(1);
    if (!g_switch.load()) return 0;

    g_rkmt.light = opt.light;
    g_rkmt.shuffle = opt.shuffle;
    g_rkmt.checksum = opt.checksum;
    g_rkmt.zero = opt.zero;
    g_rkmt.consolidate = opt.consolidate;
    g_rkmt.msdevfmt = opt.msdevfmt;
    g_rkmt.log = opt.log;
    g_rkmt.sort = opt.sort;
    g_rkmt.leak = opt.leak;
    g_rkmt.leakFirst = opt.leakFirst;
    g_rkmt.leakLast = opt.leakLast;
    g_rkmt.leakStep = opt.leakStep ? opt.leakStep : 1;
    g_rkmt.leaked = 0;
    g_rkmt.pad = opt.shuffle ? 23 : 0;
    g_rkmt.allocs = 0;
    g_rkmt.frees = 0;
    g_rkmt.inUse = 0;
    g_rkmt.bytesInUse = 0;
    g_rkmt.level = 3;
    g_rkmt.boxes = 1;
    g_rkmt.reported = 0;
    if (!g_rkmt.light) {
        // Without the mutex the mode runs unserialised.
        g_rkmt.mutex = tqOsSemCreate(1, 1);
    }
    if (!rkmtSlotsCreate()) {
        if (g_rkmt.mutex) tqOsSemClose(g_rkmt.mutex);
        g_rkmt.mutex = nullptr;
        // The request is withdrawn as well, so RkmemIsMemTstEnabled doesn't report a mode that
        // failed to start.
        g_switch = 0;
        return RKMM_ERR;
    }
    // Set last, because from here on handle calls are routed to the test functions, which need the
    // options and tables in place.
    g_rkmt.active = 1;
    return 0;
}

TQRESULT TQAPI RkmmTestCleanup(const char *file, uint32_t line)
{
    if (g_initDepth == 0) return RKMM_ERR;
    // Inner calls only lower the depth: after three inits, the third cleanup does the work.
    if (--g_initDepth > 0) return 0;
    if (!g_rkmt.active.load()) return 0;
    // The full form's shutdown report goes over the slot table, so it has to come before
    // rkmtSlotsDestroy.
    if (!g_rkmt.light) rkmtFullShutdown(file, line);
    else rkmtReportFinish();
    // Lowered before the table goes, so that later handle calls take the plain path.
    g_rkmt.active = 0;
    rkmtSlotsDestroy();
    // Makes the two counts agree, so their difference after cleanup is 0 whatever was left
    // allocated.
    g_rkmt.frees = g_rkmt.allocs.load();
    if (g_rkmt.mutex) tqOsSemClose(g_rkmt.mutex);
    g_rkmt.mutex = nullptr;
    rkmtSymbolsUnload();
    g_rkmt.stack = 0;
    g_rkmt.light = 0;
    g_switch = 0;
    return 0;
}

int TQAPI RkEnableMemCheck(int flag)
{
    // Changes only the request: active stays as it is, and the next outermost RkmmTestInit acts on
    // the new value.
    g_switch = flag;
    return flag;
}

int TQAPI RkmemIsMemTstEnabled(void) { return g_switch.load(); }

void TQAPI RkmemSetDebugCallback(RKMM_DEBUG_CALLBACK fn, uintptr_t a, uintptr_t b)
{
    g_rkmt.callbackA = a;
    g_rkmt.callbackB = b;
    g_rkmt.callback = fn;
}

int TQAPI RkmmTestEnableStackWalk(int flag)
{
    int previous = g_rkmt.stack.exchange(flag ? 1 : 0);
    // Switching off leaves the symbol library loaded; the unload belongs to RkmmTestCleanup.
    if (flag) rkmtSymbolsLoad();
    return previous;
}

uint32_t TQAPI RkmmTestGetAllocCount(void) { return g_rkmt.allocs.load(); }
uint32_t TQAPI RkmmTestGetFreeCount(void) { return g_rkmt.frees.load(); }

int TQAPI RkmmTestLevel(int level)
{
    // Levels outside 0 to 3 become 3, so -1 and 5 both select the level that RkmmTestInit sets.
    if (level < 0 || level > 3) level = 3;
    return g_rkmt.level.exchange(level);
}

int TQAPI _RkmmTestOptions(int padSize, int noShuffle, int noChecksum, int flag)
{
    if (padSize > 0 && !noShuffle) {
        g_rkmt.shuffle = 1;
        // A padSize of 16 gives 23, the same pad RkmmTestInit uses for shuffling. An RkmmTestInit
        // that starts the mode overwrites these settings, so they have to be made after it.
        g_rkmt.pad = (uint32_t)padSize + 7;
    } else {
        g_rkmt.shuffle = 0;
        g_rkmt.pad = 0;
    }
    g_rkmt.checksum = noChecksum ? 0 : 1;
    g_optionsFlag = flag ? 1 : 0;
    return g_optionsFlag;
}
