// Presence of the test server: when a user signs in (with no other session
// signed in), sets a status, or ends its last session by a logout or by
// dropping the connection, event 103 goes to every other session whose
// user lists that user or that asked "notify" for it.
#ifndef TQSRV_SRVPRESENCE_H
#define TQSRV_SRVPRESENCE_H

#include <string>
#include <vector>

#include "srvcore.h"
#include "srvworld.h"

namespace tqsrv {

enum : uint32_t { kEventPresence = 103, kPresenceOffline = 1, kPresenceOnline = 2 };

// Makes the presence the live one of a signed-in user and sends 103 (6012,
// 6021 the user's DN, 6014 status, 152 text, 214 extra) to the watchers of
// the user, except the session that caused the change. With the world's
// lock held, so that watchers get the changes in the order they were made.
void presenceChangeLocked(Server &server, World &world, int cause, const std::string &userId, const Presence &p);
// 103 offline to the watchers of a user whose last session has ended.
void presenceGoneLocked(Server &server, World &world, int cause, const std::string &userId);
// The user's presence as {"code","text","caps"}: while the user is signed
// in, the live one (set at the first sign-in or by "setstatus"); otherwise
// the fixture's "presence" (none: offline).
Json presenceNow(Server &server, const User &user);
// The session's subscriptions: "notify" adds DNs, "unsubscribe" removes them.
void presenceWatch(Server &server, int session, const std::vector<std::string> &dns, bool on);
// A closed session's subscriptions are forgotten.
void registerPresence(Server &server);

}  // namespace tqsrv

#endif
