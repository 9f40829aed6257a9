/*
 * Maps a presence state to a bitmap id and draws the matching image. The drawing function fills a
 * shared table of six images on its first call, then finds the entry whose id matches the state's.
 * The image table and the id table run in parallel, so their order must stay the same.
 */
#include "presenceimage.h"

#include "bitmapimage.h"
#include "core/tqclres.h"

namespace {

const UINT kInvalidId = IDB_PRESENCE_INVALID, kOfflineId = IDB_PRESENCE_OFFLINE, kBusyId = IDB_PRESENCE_BUSY,
           kAwayId = IDB_PRESENCE_AWAY, kAvailableId = IDB_PRESENCE_AVAILABLE, kUnknownId = IDB_PRESENCE_UNKNOWN;

// The six images live as long as the program.
BitmapImage g_presenceImages[6];
const UINT kPresenceIds[6] = {kInvalidId, kOfflineId, kBusyId, kAwayId, kAvailableId, kUnknownId};

} // namespace

UINT GetPresenceBitmapId(TQPresenceState state)
{
    switch (state) {
    case TQPrsInvalid:
        return kInvalidId;
    case TQPrsOffline:
    // Blocked shares the offline picture, although IsOfflineLike does not count it as offline.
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
        // Set before loading, so the images are requested once, whatever the loads return.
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
