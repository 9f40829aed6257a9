// The archive stand-in: a server of its own on its own TLS port, with the
// same codec, answering only the archive's requests: "login", "logout",
// "searcharchive", "stopsearch", "getarcresults" and "getarcsession".
// Its sessions come from a JSON fixture {"sessions":[...]} (srvarcxml.h).
//
// Control commands of the stand-in (on its own server):
//   arcset {"states":[1,9,2],"per_poll":1,"malform":"truncated"}
//       replaces the archive switches: the statuses the polls of a search
//       report in turn (the last one repeats), each poll of a session
//       search sending the range it asked for; without "states" a session
//       search whose last wanted hit lies beyond its range sends one page
//       of the range's length per poll, status 9 while more follow and 2
//       with the last (a range that reaches its last wanted hit: one page,
//       status 2); then how many
//       sessions one poll of a conference search carries (0: all), and how
//       the texts of the results and sessions are broken (srvarcxml.h)
//   arcseen   the decrypted archive requests since the last arcseen, and
//             the sign-outs
// The main server forwards "archive LINE" to the stand-in's control.
#ifndef TQSRV_SRVARCHIVE_H
#define TQSRV_SRVARCHIVE_H

#include <string>
#include <vector>

#include "srvcore.h"

namespace tqsrv {

// Result codes of the stand-in; a refused login gets the sign-in family's
// codes (srvsignin.h).
enum : uint32_t {
    kResultArcExpired = 0xD10B,    // accepted; the password has expired
    kResultArcNoSession = 0x1501,  // no archived session for the reference
    kResultArcNoSearch = 0x1702,   // no such search, or a request it cannot read
    kResultArcNotSignedIn = 0xD1F3,
};

// Reads {"sessions":[...]}.
bool loadArchive(const std::string &file, Json &sessions, std::string &error);

// Registers the handlers and the control commands on the stand-in's server.
void registerArchive(Server &archive, const Json &sessions);

// The users whose entry has "archive" get the stand-in's address in their
// login reply: 180 its host ("localhost" unless the entry's "archive"
// names {"host":..}) and 181 its port. An entry marked {"archive":
// {"expired":true}} logs in to the archive with 0xD10B.
void addArchiveAddress(std::vector<User> &users, int port);

}  // namespace tqsrv

#endif
