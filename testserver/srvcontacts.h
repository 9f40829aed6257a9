// The contact-list family of the test server: the fixture user's folders
// and contacts as the login reply's tag 132, and the presence commands.
#ifndef TQSRV_SRVCONTACTS_H
#define TQSRV_SRVCONTACTS_H

#include "srvcore.h"

namespace tqsrv {

// Tag 132 from a fixture user's "list":
//   {"folders":  [{"id":"f1","parent":"0","pos":"1","status":"1","name":"Work"}],
//    "contacts": [{"id":"c1","parent":"f1","pos":"1","dn":"cn=x,o=q","name":"X",
//                  "presence":2, "method":2}]}
// Every key is optional: a missing one leaves its part out, a null one
// sends it as a text without a value; "method" sets the record's method
// byte, "presence" adds 141 {151}.
Field contactListFromJson(const Json &list);

// Tag 132 of a fixture user as its first login finds it: the records of its
// "list", then, for "contacts": N, a folder "Contacts" (id "f1") holding N
// generated contacts "cn=contactK,o=quillet" (ids "c1".."cN").
Field contactListOfUser(const User &user);

// "getstatus" (153): 151, 156 and 214 from the fixture user's "presence"
// {"code":3,"text":"..","caps":1}; 1 (offline) for a DN without one.
// "notify" and "unsubscribe" (153), answered 0.
// "statuslookup" (155: a user id, id@domain or DN): 134 {153, 151, 156},
// or 0xD124 for an unknown user.
// "getdetails" (153 one or many, or 155): one 134 per user with 153, 264,
// 162, the presence, the fixture's "details" {"116":"Amy",..} (its name as
// 118) and its "properties" {"title":..} as 137; 0xD124 when the one user
// asked for is unknown, 134 {153, 151 "6"} for an unknown one among several.
// "getlocation" (155): 134 {212, 213, 231} from "location"
// {"text":..,"value":2,"title":..}. "getaddress" (153): 24 = "address".
void registerContacts(Server &server);

// The presence parts a reply carries for a user (151, 156, 214): as the
// user is now, offline for an unknown one (null).
void srvPresenceFields(Server &server, std::vector<Field> &items, const User *user);

enum : uint32_t { kResultUnknownUser = 0xD124 };

}  // namespace tqsrv

#endif
