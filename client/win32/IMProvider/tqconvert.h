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

#endif
