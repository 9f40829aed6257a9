// POSIX implementation of the engine's operating-system layer (native build).
#include "tqos.h"
#include "tqossem.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <wctype.h>

#include <atomic>

// The heap keeps each block's size in a header in front of it, so that the
// size asked for can be reported back exactly as the Win32 heap does.
namespace {
// Every function below steps over this same distance, so a block must come from tqOsHeapAlloc or
// tqOsHeapRealloc. A multiple of 16 also keeps malloc's alignment for the caller's data, which a
// bare size_t in front would break.
constexpr size_t kHeapHeader = 16;
}

void *tqOsHeapAlloc(size_t size)
{
    // Without this test the sum could wrap: SIZE_MAX - 15 plus 16 gives 0, and malloc would return
    // a block far too small.
    if (size > SIZE_MAX - kHeapHeader) return nullptr;
    unsigned char *p = static_cast<unsigned char *>(malloc(size + kHeapHeader));
    if (!p) return nullptr;
    memcpy(p, &size, sizeof size);
    return p + kHeapHeader;
}

void *tqOsHeapRealloc(void *block, size_t size)
{
    // Only a null block is special. A size of 0 does not free: the header stays allocated and the
    // caller still owns the block.
    if (!block) return tqOsHeapAlloc(size);
    if (size > SIZE_MAX - kHeapHeader) return nullptr;
    unsigned char *p = static_cast<unsigned char *>(realloc(static_cast<unsigned char *>(block) - kHeapHeader,
                                                           size + kHeapHeader));
    // When realloc fails, the old block and its recorded size are untouched, and the caller must
    // still free it.
    if (!p) return nullptr;
    // realloc carried the old header along, so the new size has to overwrite it.
    memcpy(p, &size, sizeof size);
    return p + kHeapHeader;
}

void tqOsHeapFree(void *block)
{
    if (block) free(static_cast<unsigned char *>(block) - kHeapHeader);
}

size_t tqOsHeapSize(const void *block)
{
    if (!block) return 0;
    size_t size;
    memcpy(&size, static_cast<const unsigned char *>(block) - kHeapHeader, sizeof size);
    return size;
}

// The semaphores: tqossem.h over a mutex and a condition variable that
// runs on the monotonic clock.
namespace {
struct PosixSync {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool init()
    {
        pthread_condattr_t attr;
        if (pthread_condattr_init(&attr) != 0) return false;
        // The clock chosen here must be the one wait() reads for its deadline; setting the
        // system's time then neither shortens nor stretches a wait.
        bool ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&cond, &attr) == 0;
        pthread_condattr_destroy(&attr);
        // Undoes the condition variable, so a failed init leaves nothing for destroy() to release.
        if (ok && pthread_mutex_init(&mutex, nullptr) != 0) {
            pthread_cond_destroy(&cond);
            ok = false;
        }
        return ok;
    }
    void destroy()
    {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&mutex);
    }
    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }
    // Call with the mutex held: it is released while blocked and held again on return. A result of
    // 0 can also be a spurious wakeup, so the caller must test its condition again. Returns 0
    // woken, 1 timed out, 2 failed.
    int wait(uint32_t milliseconds)
    {
        if (milliseconds == TQOS_WAIT_INFINITE) return pthread_cond_wait(&cond, &mutex) == 0 ? 0 : 2;
        struct timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
        // Both parts are below one second, so one carry is enough: 10.7 s plus 2500 ms gives 12 s
        // and 1200000000 ns, which becomes 13 s and 200000000 ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec++;
            deadline.tv_nsec -= 1000000000L;
        }
        int r = pthread_cond_timedwait(&cond, &mutex, &deadline);
        return r == 0 ? 0 : r == ETIMEDOUT ? 1 : 2;
    }
    void wakeOne() { pthread_cond_signal(&cond); }
};
} // namespace

// The handle is an untyped pointer, so all four functions must name the same PosixSync.
TQOS_SEM tqOsSemCreate(uint32_t initial, uint32_t maximum) { return tqOsSemMake<PosixSync>(initial, maximum); }
void tqOsSemClose(TQOS_SEM sem) { tqOsSemFree<PosixSync>(sem); }
int tqOsSemWait(TQOS_SEM sem, uint32_t milliseconds) { return tqOsSemTake<PosixSync>(sem, milliseconds); }
int tqOsSemRelease(TQOS_SEM sem) { return tqOsSemGive<PosixSync>(sem); }

namespace {
struct ThreadStart {
    TQOS_THREAD_FN fn;
    void *arg;
};

void *threadTrampoline(void *p)
{
    ThreadStart start = *static_cast<ThreadStart *>(p);
    // The copy on this stack lets the heap block go before fn runs, so nothing leaks even if fn
    // never returns.
    free(p);
    start.fn(start.arg);
    return nullptr;
}

// The engine asks for small stacks sized for Win32; the native build runs
// its tests under sanitizers, which need far more, so a floor applies.
constexpr size_t kMinNativeStack = 512 * 1024;
} // namespace

namespace {
struct PosixThread {
    pthread_t thread;
    // Tells tqOsThreadClose whether the thread still needs detaching. It is a plain bool, so join
    // and close of one handle must not overlap.
    bool joined;
};
} // namespace

TQOS_THREAD tqOsThreadStart(TQOS_THREAD_FN fn, void *arg, uint32_t stackSize)
{
    ThreadStart *start = static_cast<ThreadStart *>(malloc(sizeof(ThreadStart)));
    PosixThread *t = static_cast<PosixThread *>(calloc(1, sizeof(PosixThread)));
    if (!start || !t) {
        free(start);
        free(t);
        return nullptr;
    }
    start->fn = fn;
    start->arg = arg;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t stack = stackSize < kMinNativeStack ? kMinNativeStack : stackSize;
    pthread_attr_setstacksize(&attr, stack);
    // On success the new thread owns start and frees it, perhaps before this call returns; only
    // the failure path may free it here.
    int r = pthread_create(&t->thread, &attr, threadTrampoline, start);
    pthread_attr_destroy(&attr);
    if (r != 0) {
        free(start);
        free(t);
        return nullptr;
    }
    return t;
}

// A closed handle no longer names the thread: one not joined runs on, detached.
void tqOsThreadClose(TQOS_THREAD thread)
{
    PosixThread *t = static_cast<PosixThread *>(thread);
    if (!t) return;
    if (!t->joined) pthread_detach(t->thread);
    free(t);
}

void tqOsThreadJoin(TQOS_THREAD thread)
{
    PosixThread *t = static_cast<PosixThread *>(thread);
    // Joining a pthread twice is undefined, so a second call returns at once. The handle itself
    // still has to be closed.
    if (!t || t->joined) return;
    pthread_join(t->thread, nullptr);
    t->joined = true;
}

uint32_t tqOsThreadId(void)
{
    // Asked at every object lock and unlock: the system is asked once per
    // thread (Windows reads its thread block, at no cost).
    static thread_local uint32_t id = (uint32_t)syscall(SYS_gettid);
    return id;
}

void tqOsSleepOfSystem(uint32_t milliseconds)
{
    // A zero-length sleep yields the processor, as on Windows.
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep writes the time left into ts, so the loop sleeps only the remainder
    // instead of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void tqOsLocalTime(TQOS_LOCALTIME *out)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tmv;
    time_t t = ts.tv_sec;
    localtime_r(&t, &tmv);
    out->year = (uint16_t)(tmv.tm_year + 1900);
    out->month = (uint8_t)(tmv.tm_mon + 1);
    out->day = (uint8_t)tmv.tm_mday;
    out->weekday = (uint8_t)tmv.tm_wday;
    out->hour = (uint8_t)tmv.tm_hour;
    out->minute = (uint8_t)tmv.tm_min;
    // tm_sec can be 60 in a leap second; it is held at 59.
    out->second = (uint8_t)(tmv.tm_sec > 59 ? 59 : tmv.tm_sec);
    out->milliseconds = (uint16_t)(ts.tv_nsec / 1000000L);
}

uint64_t tqOsTicks(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, so the product is 64-bit. For example, 12 s and 345678901 ns
    // give 12345.
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)(ts.tv_nsec / 1000000L);
}

int64_t tqOsUtcSeconds(void) { return (int64_t)time(nullptr); }

int tqOsGetEnv(const char *name, char *buffer, size_t size)
{
    const char *v = getenv(name);
    if (!v) return 0;
    // With a size of 0 the buffer is not touched, and the result still tells whether the variable
    // is set.
    if (size) {
        size_t n = strlen(v);
        // Leaves room for the terminator: a 10-character value in an 8-byte buffer keeps 7
        // characters.
        if (n >= size) n = size - 1;
        memcpy(buffer, v, n);
        buffer[n] = 0;
    }
    return 1;
}

// Windows language ids from the POSIX locale name (LC_ALL, LC_MESSAGES, LANG).
void tqOsLanguageIds(uint16_t *system, uint16_t *user)
{
    // Order matters, as the first matching prefix wins: zh_CN must stand before zh, and de_CH
    // before de.
    static const struct {
        const char *tag;
        uint16_t langid;
    } table[] = {
        {"ar", 0x0401}, {"bg", 0x0402}, {"zh_CN", 0x0804}, {"zh", 0x0404}, {"cs", 0x0405},
        {"da", 0x0406}, {"de_CH", 0x0807}, {"de", 0x0407}, {"el", 0x0408}, {"en_GB", 0x0809},
        {"en_AU", 0x0C09}, {"en", 0x0409}, {"es", 0x0C0A}, {"fi", 0x040B}, {"fr_CA", 0x0C0C},
        {"fr", 0x040C}, {"he", 0x040D}, {"hu", 0x040E}, {"it", 0x0410}, {"ja", 0x0411},
        {"ko", 0x0412}, {"nl", 0x0413}, {"nb", 0x0414}, {"no", 0x0414}, {"pl", 0x0415},
        {"ro", 0x0418}, {"ru", 0x0419}, {"hr", 0x041A}, {"sr", 0x081A}, {"sk", 0x041B},
        {"sq", 0x041C}, {"sv", 0x041D}, {"th", 0x041E}, {"tr", 0x041F}, {"uk", 0x0422},
        {"sl", 0x0424}, {"et", 0x0425}, {"lv", 0x0426}, {"lt", 0x0427}, {"vi", 0x042A},
        {"fo", 0x0438},
    };
    const char *name = getenv("LC_ALL");
    // A variable that is set but empty counts as unset, and the next one is tried.
    if (!name || !*name) name = getenv("LC_MESSAGES");
    if (!name || !*name) name = getenv("LANG");
    // Stays in force when no variable is set or no tag matches, as with the locale "C".
    uint16_t id = 0x0409;
    if (name) {
        for (const auto &e : table) {
            // Compares only the tag's length, so suffixes are ignored: de_CH.UTF-8 gives 0x0807,
            // while de_AT falls through to de and gives 0x0407.
            if (strncmp(name, e.tag, strlen(e.tag)) == 0) {
                id = e.langid;
                break;
            }
        }
    }
    *system = id;
    *user = id;
}

int tqOsMessageBoxOfSystem(const char *text, const char *title, int buttons)
{
    fprintf(stderr, "[%s] %s\n", title ? title : "", text ? text : "");
    // The mask drops the icon flag before the comparison: 0x102 becomes 2 and is answered with
    // Retry.
    return (buttons & TQOS_MB_BUTTONS) == TQOS_MB_ABORTRETRYIGNORE ? TQOS_ID_RETRY : TQOS_ID_OK;
}

// Stops in an attached debugger; otherwise the signal's default action ends the process.
void tqOsDebugBreak(void) { raise(SIGTRAP); }
