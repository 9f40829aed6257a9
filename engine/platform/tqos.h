/*
 * The engine's operating-system layer: everything the portable engine code
 * needs of the system, with one Win32 implementation (the deliverable) and
 * one POSIX implementation (the native build). Nothing above this header
 * knows which one it runs on.
 */
#ifndef TQOS_H
#define TQOS_H

#include <stddef.h>
#include <stdint.h>

/* ---- process heap ---------------------------------------------------- */
/* Blocks whose size can be asked for afterwards. */
void *tqOsHeapAlloc(size_t size);
void *tqOsHeapRealloc(void *block, size_t size); /* null block allocates */
void tqOsHeapFree(void *block);
size_t tqOsHeapSize(const void *block);

/* ---- counting semaphores ---------------------------------------------- */
/* Kept inside the process (tqossem.h); not for use across processes. */
typedef void *TQOS_SEM;
/* Null on failure: a maximum of 0 or above 0x7FFFFFFF, or an initial count
 * above the maximum. */
TQOS_SEM tqOsSemCreate(uint32_t initial, uint32_t maximum);
void tqOsSemClose(TQOS_SEM sem);
#define TQOS_WAIT_INFINITE 0xFFFFFFFFu
/* 0 taken, 1 timed out, 2 failed */
int tqOsSemWait(TQOS_SEM sem, uint32_t milliseconds);
int tqOsSemRelease(TQOS_SEM sem); /* 0 ok, non-zero failed (count at maximum) */

/* ---- threads ---------------------------------------------------------- */
typedef void *TQOS_THREAD;
typedef void (*TQOS_THREAD_FN)(void *arg);
/* Starts fn(arg) on a new thread with at least stackSize bytes of stack;
 * null on failure. The handle is released with tqOsThreadClose. */
TQOS_THREAD tqOsThreadStart(TQOS_THREAD_FN fn, void *arg, uint32_t stackSize);
void tqOsThreadClose(TQOS_THREAD thread);
/* Waits for the thread to end (used by tests and teardown). */
void tqOsThreadJoin(TQOS_THREAD thread);
uint32_t tqOsThreadId(void);
void tqOsSleep(uint32_t milliseconds);
/* A pause that the protocol itself asks for (a socket's close, a connect
 * attempt, a retry), by name, so that a measurement can tell it from work. */
void tqOsPause(const char *name, uint32_t milliseconds);
/* Sees every sleep when it has ended: the pause's name (null for a sleep that
 * is none of the protocol's pauses), the milliseconds asked for and the
 * microseconds it took. Set by tests and benchmarks; returns the hook it
 * replaces. */
typedef void (*TQOS_SLEEP_HOOK)(const char *pause, uint32_t milliseconds, uint64_t microseconds);
TQOS_SLEEP_HOOK tqOsSetSleepHook(TQOS_SLEEP_HOOK hook);
/* The system's sleep, which both of the above end in. */
void tqOsSleepOfSystem(uint32_t milliseconds);

/* ---- clocks ----------------------------------------------------------- */
typedef struct TQOS_LOCALTIME {
    uint16_t year;
    uint8_t month; /* 1-12 */
    uint8_t day;
    uint8_t weekday; /* 0 = Sunday */
    uint8_t hour, minute, second;
    uint16_t milliseconds;
} TQOS_LOCALTIME;
void tqOsLocalTime(TQOS_LOCALTIME *out);
uint64_t tqOsTicks(void); /* monotonic milliseconds */
int64_t tqOsUtcSeconds(void);

/* ---- environment and locale ------------------------------------------- */
/* Copies the variable's value (cut to size-1 bytes); 0 when it is not set. */
int tqOsGetEnv(const char *name, char *buffer, size_t size);
/* The system and user default language ids (Windows LANGID numbering). */
void tqOsLanguageIds(uint16_t *system, uint16_t *user);
/* Upper case of one UTF-16 unit, as the C runtime maps it. */
uint32_t tqOsToUpper(uint32_t unit);

/* ---- reports ---------------------------------------------------------- */
/* Message-box buttons and answers used by the memory test's reports. */
enum {
    TQOS_MB_OKCANCEL = 1,
    TQOS_MB_ABORTRETRYIGNORE = 2,
    TQOS_MB_BUTTONS = 0xFF,
    TQOS_MB_ICONINFO = 0x100, /* information icon in place of the error icon */
    TQOS_ID_OK = 1, TQOS_ID_CANCEL = 2, TQOS_ID_ABORT = 3, TQOS_ID_RETRY = 4, TQOS_ID_IGNORE = 5
};
typedef int (*TQOS_MSGBOX_HOOK)(const char *text, const char *title, int buttons);
/* Shows a report box and returns the answer. A hook set by a test answers
 * in place of the system; without a display the POSIX build writes the
 * text to stderr and answers OK/Retry. */
int tqOsMessageBox(const char *text, const char *title, int buttons);
TQOS_MSGBOX_HOOK tqOsSetMessageBoxHook(TQOS_MSGBOX_HOOK hook);
/* The system's own report box, which tqOsMessageBox shows without a hook. */
int tqOsMessageBoxOfSystem(const char *text, const char *title, int buttons);
void tqOsDebugBreak(void);

#endif /* TQOS_H */
