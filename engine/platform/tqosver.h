/*
 * The operating system's version report, as the login's user agent names
 * the system. Tests pin the report through a hook.
 */
#ifndef TQOSVER_H
#define TQOSVER_H

#include <stdint.h>

typedef struct TQOS_VERSION {
    uint32_t platform; /* 1 the 9x family, 2 the NT family, else another system */
    uint32_t major;
    uint32_t minor;
} TQOS_VERSION;

/* 0 with the report filled in, non-zero when the system gives none. */
int tqOsVersion(TQOS_VERSION *out);

/* A hook that answers in place of the system (null: the system again);
 * returns the hook it replaces. */
typedef int (*TQOS_VERSION_HOOK)(TQOS_VERSION *out);
TQOS_VERSION_HOOK tqOsSetVersionHook(TQOS_VERSION_HOOK hook);

/* The system's own report (one implementation per platform). */
int tqOsVersionOfSystem(TQOS_VERSION *out);

#endif /* TQOSVER_H */
