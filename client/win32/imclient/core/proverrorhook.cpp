// The error hook of the provider call wrappers and its suppress-once flag.
#include "proverrorhook.h"

#include <windows.h>

#include "tqmsgbox.h"
#include "provholder.h"

namespace {

// Set and cleared from any thread: the hook tests and clears it in one step,
// so one suppression swallows exactly one report.
volatile LONG g_suppressOnce = 0;

} // namespace

void ProviderErrorHook(int flag)
{
    if (InterlockedExchange(&g_suppressOnce, 0))
        return;
    ProviderHolder *holder = g_providerHolder;
    if (!holder || !holder->HasUser())
        return;
    if (flag == 1)
        ShowProviderError(0);
}

void SetSuppressProviderError(int flag)
{
    InterlockedExchange(&g_suppressOnce, flag ? 1 : 0);
}

bool IsProviderErrorSuppressed()
{
    return InterlockedCompareExchange(&g_suppressOnce, 0, 0) != 0;
}
