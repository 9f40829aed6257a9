// Presence codes both ways, and engine seconds to local DATE values. The
// local-time conversion is the thread-safe one: events convert times on the
// engine's thread.
#include "tqconvert.h"

#include <ctime>

TQPresenceState EngineStatusToPresence(long status)
{
    switch (status) {
    case 1:
        return TQPrsOffline;
    case 2:
        return TQPrsAvailable;
    case 3:
        return TQPrsBusy;
    case 4:
        return TQPrsAway;
    case 5:
        return TQPrsIdle;
    case 6:
        return TQPrsInvalid;
    default:
        return TQPrsUnknown;
    }
}

long PresenceToEngineStatus(TQPresenceState presence)
{
    switch (presence) {
    case TQPrsOffline:
        return 1;
    case TQPrsAvailable:
        return 2;
    case TQPrsBusy:
        return 3;
    case TQPrsAway:
        return 4;
    case TQPrsIdle:
        return 5;
    default:
        return 0;
    }
}

HRESULT GmtSecondsToDate(uint32_t seconds, DATE *out)
{
    *out = 0;
    time_t t = (time_t)seconds;
    struct tm local = {};
    if (localtime_s(&local, &t) != 0)
        return E_FAIL;
    SYSTEMTIME st = {};
    st.wYear = (WORD)(local.tm_year + 1900);
    st.wMonth = (WORD)(local.tm_mon + 1);
    st.wDay = (WORD)local.tm_mday;
    st.wHour = (WORD)local.tm_hour;
    st.wMinute = (WORD)local.tm_min;
    st.wSecond = (WORD)local.tm_sec;
    return SystemTimeToVariantTime(&st, out) ? S_OK : E_FAIL;
}
