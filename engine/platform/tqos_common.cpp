// OS-layer services whose code is the same on both systems: the C
// runtime's upper case, the report box's test hook and the sleeps with
// theirs.
#include "tqos.h"

#include <wctype.h>

#include <atomic>
#include <chrono>

namespace {
std::atomic<TQOS_MSGBOX_HOOK> g_msgBoxHook{nullptr};
std::atomic<TQOS_SLEEP_HOOK> g_sleepHook{nullptr};
}

TQOS_SLEEP_HOOK tqOsSetSleepHook(TQOS_SLEEP_HOOK hook) { return g_sleepHook.exchange(hook); }

void tqOsPause(const char *name, uint32_t milliseconds)
{
    TQOS_SLEEP_HOOK hook = g_sleepHook.load(std::memory_order_relaxed);
    if (!hook) {
        tqOsSleepOfSystem(milliseconds);
        return;
    }
    auto start = std::chrono::steady_clock::now();
    tqOsSleepOfSystem(milliseconds);
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    hook(name, milliseconds, (uint64_t)took.count());
}

void tqOsSleep(uint32_t milliseconds) { tqOsPause(nullptr, milliseconds); }

// The C runtime's mapping in the process's current locale.
uint32_t tqOsToUpper(uint32_t unit) { return (uint32_t)towupper((wint_t)unit); }

TQOS_MSGBOX_HOOK tqOsSetMessageBoxHook(TQOS_MSGBOX_HOOK hook) { return g_msgBoxHook.exchange(hook); }

int tqOsMessageBox(const char *text, const char *title, int buttons)
{
    TQOS_MSGBOX_HOOK hook = g_msgBoxHook.load();
    return hook ? hook(text, title, buttons) : tqOsMessageBoxOfSystem(text, title, buttons);
}
