// The presence images of the language library, one per presence state,
// and which states count as offline.
#ifndef PRESENCEIMAGE_H
#define PRESENCEIMAGE_H

#include <windows.h>

#include "tqcontract.h"

// Offline, unknown and invalid states: such a contact has no live presence.
inline bool IsOfflineLike(TQPresenceState p) { return p == TQPrsInvalid || p == TQPrsOffline || p == TQPrsUnknown; }

// The bitmap id of a presence state's image.
UINT GetPresenceBitmapId(TQPresenceState state);
// Draws the state's image at the rectangle's left, centred vertically. The
// six images are loaded from the language library on the first call.
void DrawPresenceImage(TQPresenceState state, HDC dc, const RECT &rect);

#endif
