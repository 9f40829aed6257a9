// The contact-list change family of the test server: each fixture user's
// list starts as its login reply has it and changes with the requests
// below; every change pushes event 137 (6027 = 1) to the user's other
// sessions.
#ifndef TQSRV_SRVLISTCHG_H
#define TQSRV_SRVLISTCHG_H

#include "srvcore.h"

namespace tqsrv {

// "createfolder" {147, 149, 154} -> 146 the new id, 132 {126 method 5};
// "deletecontact" {146[, 147]} -> 132 the records removed (method 2): a
// folder with its contacts, or the one contact;
// "createcontact" {155 DN, 147} or {[154,] 153, 147} or many 132 {[154,]
// 153, 147} -> one 134 per contact {146, 153, 141 the presence now, 132 {127
// method 5}};
// "movecontact" {132 {127 method 2}, 149, 147} -> 132 {old 2, moved 5};
// "updateitem" {132 {old 2, new 5}...} -> 0, the new records in place of
// the old (display names, folder names);
// "updatesequence" {132 {item}, 149} -> 132 {the item with method 2, the
// item at the new position with method 5}, kept the same way.
// A change naming an item the user's list does not hold is refused
// (kResultBadRequest).
void registerListChanges(Server &server);

// Whether the user's list holds a contact of the DN (case-blind), as it
// stands after the changes.
bool srvListHolds(const User &user, const std::string &dn);

// The user's list (132) as it stands, for the login reply.
Field srvListOf(const User &user);

// The 132 form of "updateattribs": the old records (method 2) are replaced
// by the new ones (method 5) in the session user's list.
void srvListApplyChange(Server &server, int session, const Field &list);

}  // namespace tqsrv

#endif
