// The test seams (tqseams.h): live with TQ_TEST_SEAMS, inert without.
#include "tqseams.h"

#ifdef TQ_TEST_SEAMS

namespace {

// Touched only through interlocked calls, since the thread that sets it need not be the one that
// asks.
volatile LONG g_refuseThreads = 0;

} // namespace

const IpHelperApi *tqIpHelperTestTable()
{
    wchar_t value[16] = {};
    DWORD n = GetEnvironmentVariableW(L"TQ_IPHELPER", value, 16);
    // A result of 16 or more is the size needed for a value that did not fit, so the buffer must
    // not be read. "program" has 7 characters and fits; its case does not matter.
    if (!n || n >= 16 || lstrcmpiW(value, L"program") != 0)
        return nullptr;
    typedef const IpHelperApi *(*TableFunction)();
    TableFunction table = reinterpret_cast<TableFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(nullptr), "TqTestIpHelper")));
    const IpHelperApi *api = table ? table() : nullptr;
    const bool complete = api && api->GetUnicastIpAddressTable && api->NotifyUnicastIpAddressChange &&
                          api->CancelMibChangeNotify2 && api->FreeMibTable && api->GetIpInterfaceEntry;
    return complete ? api : nullptr;
}

bool tqPasswordKeyTestSetting(wchar_t *value, DWORD capacity, DWORD *length)
{
    *length = GetEnvironmentVariableW(L"TQ_PASSWORDKEY", value, capacity);
    return *length != 0;
}

bool tqThreadsRefusedForTest()
{
    // Exchanging 0 for 0 leaves the value as it is, which makes this a plain atomic read.
    return InterlockedCompareExchange(&g_refuseThreads, 0, 0) != 0;
}

void tqTestRefuseThreads(bool refuse)
{
    InterlockedExchange(&g_refuseThreads, refuse ? 1 : 0);
}

#else

const IpHelperApi *tqIpHelperTestTable()
{
    return nullptr;
}

bool tqPasswordKeyTestSetting(wchar_t *, DWORD, DWORD *length)
{
    *length = 0;
    return false;
}

bool tqThreadsRefusedForTest()
{
    return false;
}

#endif
