// The error hook of the provider call wrappers and its suppress-once flag.
#include "proverrorhook.h"

#include <windows.h>

#include "tqmsgbox.h"
#include "provholder.h"

namespace {

// Set and cleared from any thread: the hook tests and clears it in one step,
// so one suppression swallows exactly one report.
volatile LONG g_suppressOnce = 0;

// The quiet scopes open on this thread, and the failures they noted.
thread_local int t_quietDepth = 0;
thread_local unsigned t_quietReports = 0;

} // namespace

void ProviderErrorHook(int flag)
{
    if (InterlockedExchange(&g_suppressOnce, 0))
        return;
    ProviderHolder *holder = g_providerHolder;
    if (!holder || !holder->HasUser())
        return;
    if (flag != 1)
        return;
    if (t_quietDepth > 0) {
        ++t_quietReports;
        return;
    }
    ShowProviderError(0);
}

QuietProviderErrors::QuietProviderErrors() : m_reportsBefore(t_quietReports)
{
    ++t_quietDepth;
}

QuietProviderErrors::~QuietProviderErrors()
{
    --t_quietDepth;
}

bool QuietProviderErrors::Failed() const
{
    return t_quietReports != m_reportsBefore;
}

long QuietProviderErrors::Result(long result) const
{
    return Failed() && result >= 0 ? E_FAIL : result;
}

void SetSuppressProviderError(int flag)
{
    InterlockedExchange(&g_suppressOnce, flag ? 1 : 0);
}

bool IsProviderErrorSuppressed()
{
    return InterlockedCompareExchange(&g_suppressOnce, 0, 0) != 0;
}
