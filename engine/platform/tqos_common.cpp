// OS-layer services whose code is the same on both systems: the C
// runtime's upper case and the report box's test hook.
#include "tqos.h"

#include <wctype.h>

#include <atomic>

namespace {
std::atomic<TQOS_MSGBOX_HOOK> g_msgBoxHook{nullptr};
}

// The C runtime's mapping in the process's current locale.
uint32_t tqOsToUpper(uint32_t unit) { return (uint32_t)towupper((wint_t)unit); }

TQOS_MSGBOX_HOOK tqOsSetMessageBoxHook(TQOS_MSGBOX_HOOK hook) { return g_msgBoxHook.exchange(hook); }

int tqOsMessageBox(const char *text, const char *title, int buttons)
{
    TQOS_MSGBOX_HOOK hook = g_msgBoxHook.load();
    return hook ? hook(text, title, buttons) : tqOsMessageBoxOfSystem(text, title, buttons);
}
