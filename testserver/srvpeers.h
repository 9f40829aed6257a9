// Control commands that make signed-in peers do a lot at once, for the
// client's tests of what a peer sends: a flood of messages, many people
// joining one conference, many invitations. Each goes through the
// conference family's own command handlers (or its event forms) as the
// peer's session, so the recipients get exactly what a real peer's
// requests would give them.
#ifndef TQSRV_SRVPEERS_H
#define TQSRV_SRVPEERS_H

#include "srvcore.h"

namespace tqsrv {

// Registers, after the conference family:
//   flood USER GUID COUNT BYTES [SPREAD_MS]
//       USER (a signed-in fixture user) sends COUNT messages of BYTES bytes
//       each (at least the numbered head "flood K/COUNT ") into conference
//       GUID, spread evenly over SPREAD_MS (default 0: back to back);
//       answers {"ok":true,"sent":COUNT} once all have gone.
//   say USER GUID TEXT
//       USER sends one message into conference GUID whose text is the rest
//       of the line, of any length (a client's engine refuses texts past
//       4 KB, a misbehaving peer need not); answers {"ok":true,"bytes":N}.
//   joins USER GUID COUNT
//       COUNT people ("cn=joinerK,o=quillet", K from 1) join conference
//       GUID, which USER takes part in: event 106 to the sessions of every
//       member; the joiners are announced only, not kept as members.
//   invites USER TO COUNT [TEXT]
//       USER invites TO (a fixture user id or a DN) into COUNT new
//       conferences, each with the text when given; answers
//       {"ok":true,"conferences":[GUID...]}. TO can accept or decline each.
void registerPeerFloods(Server &server);

}  // namespace tqsrv

#endif
