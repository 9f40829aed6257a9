/*
 * Maps a presence state to one of six bitmaps and draws it centred in a rectangle; blocked shares
 * the offline image, idle shares the away image, and unlisted states get the unknown one.
 */
#include "presenceimage.h"

#include "bitmapimage.h"

namespace {

const UINT kInvalidId = 3168, kOfflineId = 3164, kBusyId = 3162, kAwayId = 3160, kAvailableId = 3158,
           kUnknownId = 3166;

// The six images live as long as the program.
BitmapImage g_presenceImages[6];
// The order matters: entry i is the resource loaded into g_presenceImages[i].
const UINT kPresenceIds[6] = {kInvalidId, kOfflineId, kBusyId, kAwayId, kAvailableId, kUnknownId};

} // namespace

UINT GetPresenceBitmapId(TQPresenceState state)
{
    switch (state) {
    case TQPrsInvalid:
        return kInvalidId;
    case TQPrsOffline:
    case TQPrsBlocked:
        return kOfflineId;
    case TQPrsBusy:
        return kBusyId;
    case TQPrsAway:
    case TQPrsIdle:
        return kAwayId;
    case TQPrsAvailable:
        return kAvailableId;
    default:
        return kUnknownId;
    }
}

void DrawPresenceImage(TQPresenceState state, HDC dc, const RECT &rect)
{
    static bool loaded = false;
    if (!loaded) {
        // Set before the loop, so the images are loaded once, at the first drawing, and a failed
        // load is not tried again.
        loaded = true;
        for (int i = 0; i < 6; i++)
            g_presenceImages[i].LoadResourceId((WORD)kPresenceIds[i], false);
    }
    UINT id = GetPresenceBitmapId(state);
    for (int i = 0; i < 6; i++) {
        if (kPresenceIds[i] == id)
            g_presenceImages[i].DrawCentered(dc, rect);
    }
}
