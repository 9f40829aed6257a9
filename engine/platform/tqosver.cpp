// The version report with its test hook, shared by both platforms.
#include "platform/tqosver.h"

#include <atomic>

namespace {
std::atomic<TQOS_VERSION_HOOK> g_hook{nullptr};
}

int tqOsVersion(TQOS_VERSION *out)
{
    if (!out) return -1;
    TQOS_VERSION_HOOK hook = g_hook.load();
    return hook ? hook(out) : tqOsVersionOfSystem(out);
}

TQOS_VERSION_HOOK tqOsSetVersionHook(TQOS_VERSION_HOOK hook) { return g_hook.exchange(hook); }
