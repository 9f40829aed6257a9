// Value conversions shared by the wrappers: presence codes and engine times.
#ifndef TQCONVERT_H
#define TQCONVERT_H

#include <cstdint>

#include "tqcontract.h"

TQPresenceState EngineStatusToPresence(long status);
long PresenceToEngineStatus(TQPresenceState presence);

// Engine seconds since 1970 (UTC) as a DATE of local time (whole seconds).
// E_FAIL when the local-time conversion fails.
HRESULT GmtSecondsToDate(uint32_t seconds, DATE *out);

// A DATE as the seconds an archive query passes to the engine: the DATE's
// calendar fields (to the nearest second) taken as local time, that instant's
// UTC fields taken as local time once more. E_FAIL when the runtime cannot
// convert the fields (before 1970, after 2106).
HRESULT DateToQuerySeconds(DATE date, uint32_t *out);

#endif
