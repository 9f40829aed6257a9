// Presence pushes of the test server: when a user logs in, sets a status,
// logs out or drops the connection, event 103 goes to every other session
// whose user lists that user or that asked "notify" for it.
#ifndef TQSRV_SRVPRESENCE_H
#define TQSRV_SRVPRESENCE_H

#include <string>
#include <vector>

#include "srvcore.h"

namespace tqsrv {

enum : uint32_t { kEventPresence = 103, kPresenceOffline = 1, kPresenceOnline = 2 };

// Sends 103 (6012, 6021 the user's DN, 6014 status, 152 text, 214 extra)
// to the watchers of the user, except the session that caused the change.
void presencePush(Server &server, int cause, const std::string &userId, uint16_t status, const std::string &text,
                  uint32_t extra = 0);
// The user's presence as {"code","text","caps"}: while the user is signed
// in, the last one pushed (at the sign-in or by "setstatus"); otherwise the
// fixture's "presence" (none: offline).
Json presenceNow(Server &server, const User &user);
// The session's subscriptions: "notify" adds DNs, "unsubscribe" removes them.
void presenceWatch(Server &server, int session, const std::vector<std::string> &dns, bool on);
// A session that closed while signed in pushes its user offline, and its
// subscriptions are forgotten.
void registerPresence(Server &server);

}  // namespace tqsrv

#endif
