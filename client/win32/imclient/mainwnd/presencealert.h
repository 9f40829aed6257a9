// What a contact's presence change announces in the user's own contact
// list: going offline plays the contact-offline sound and, while
// "ShowPresenceClose" is on, shows the offline pop-up; becoming Available
// plays the contact-online sound and, while "ShowPresenceOpen" is on, shows
// the online pop-up. Other changes are silent.
#ifndef PRESENCEALERT_H
#define PRESENCEALERT_H

#include "tqcontract.h"

enum PresenceAlert { PRESENCE_ALERT_NONE, PRESENCE_ALERT_ONLINE, PRESENCE_ALERT_OFFLINE };

// Offline: from anything but Invalid, Offline or Unknown to Invalid or
// Offline. Online: from Invalid, Offline or Unknown to Available.
PresenceAlert PresenceAlertFor(TQPresenceState before, TQPresenceState after);

// The sound and the pop-up (g_notification) for the change, as the settings
// allow.
void AnnouncePresenceChange(ITQContact *contact, TQPresenceState before, TQPresenceState after);

#endif
