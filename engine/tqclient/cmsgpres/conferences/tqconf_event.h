// Steps shared by the conference and message event handlers.
#ifndef TQCONF_EVENT_H
#define TQCONF_EVENT_H

#include "tqconf.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"

// The conference named by the event's GUID (0xD143 without one, 0xD12B
// when the table does not hold it), a new reference; *guid gets the GUID.
TQRESULT tqConfEventFind(TQ_DISPATCH *d, RKMM_HANDLE *conference, TQ_GUID *guid);
// A conference made for a GUID the table did not hold, with the own
// contact as participant; with `setFlags` its flags are the event's.
TQRESULT tqConfEventCreate(TQ_DISPATCH *d, const TQ_GUID *guid, bool setFlags, RKMM_HANDLE *conference);
// Takes a conference the server ended out of the table and gives back
// the member references taken from it.
void tqConfEventForget(RKMM_HANDLE user, RKMM_HANDLE conference, RKMM_HANDLE **gone, uint32_t count);
// The sender's contact (the on-behalf DN when given, else the source DN)
// and the event's conference, made with the sender and the user as
// participants when the table does not hold it; *ignored is 1 when the
// sender, or the authenticated source of an on-behalf event, is ignored
// there. Both handles are new references, also on failure.
TQRESULT tqConfEventSenderConference(TQ_DISPATCH *d, const char *onBehalf, RKMM_HANDLE *sender,
                                     RKMM_HANDLE *conference, int *ignored);

#endif
