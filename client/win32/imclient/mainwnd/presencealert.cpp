// Announcements of contacts' presence changes (see presencealert.h).
#include "presencealert.h"

#include "util/clutilsound.h"
#include "controls/notification.h"
#include "settings/prefsstore.h"

namespace {

// Sorts a move between two presence states into online, offline or nothing, and plays the sound
// and raises the pop-up for the result. The sorting reads no settings and keeps no state; the
// announcing function switches on what it returns. Both rest on the grouping here, which puts
// Invalid, Offline and Unknown together as not present.
bool OfflineLike(TQPresenceState state)
{
    return state == TQPrsInvalid || state == TQPrsOffline || state == TQPrsUnknown;
}

} // namespace

PresenceAlert PresenceAlertFor(TQPresenceState before, TQPresenceState after)
{
    if (before == after)
        return PRESENCE_ALERT_NONE;
    // Unknown is left out as a target: Available to Unknown stays silent, while Unknown to
    // Available counts as coming online.
    if (!OfflineLike(before) && (after == TQPrsInvalid || after == TQPrsOffline))
        return PRESENCE_ALERT_OFFLINE;
    if (OfflineLike(before) && after == TQPrsAvailable)
        return PRESENCE_ALERT_ONLINE;
    return PRESENCE_ALERT_NONE;
}

void AnnouncePresenceChange(ITQContact *contact, TQPresenceState before, TQPresenceState after)
{
    switch (PresenceAlertFor(before, after)) {
    case PRESENCE_ALERT_OFFLINE:
        PlaySoundFile(g_prefsStore.GetPresenceCloseSound());
        if (g_notification && g_prefsStore.GetShowPresenceClose())
            g_notification->NotifyPresenceClose(contact);
        break;
    case PRESENCE_ALERT_ONLINE:
        PlaySoundFile(g_prefsStore.GetPresenceOpenSound());
        if (g_notification && g_prefsStore.GetShowPresenceOpen())
            g_notification->NotifyPresenceOpen(contact);
        break;
    case PRESENCE_ALERT_NONE:
        break;
    }
}
