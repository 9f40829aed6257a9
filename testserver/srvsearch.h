// The directory-search family of the test server.
#ifndef TQSRV_SRVSEARCH_H
#define TQSRV_SRVSEARCH_H

#include "srvcore.h"

namespace tqsrv {

// "createsearch" {criteria, 146 search id}: criteria 116 first name, 117
// last name, 118 full name, 155 user id, 121 title, 114 department, each
// with its operator as method (4 equals, 17 begins with, 19 contains, all
// without case); top-level criteria must all match, those inside a group
// 129 any one. Matched against the fixture users' "first", "last", "name",
// "id", "title" and "department".
// "getresults" {146}: 151 "1" at the first poll of a search and "2" after,
// and 134 with one entry (134) of details per matching user: 153, 116, 117,
// 118, 264, 121, 114 and 151 (the user's presence code as it is now,
// srvpresence.h).
// An unknown search id gives 0xD118. A failed search (3 or 5) is the
// control line: set {"command":"getresults","fields":[{"tag":151,"type":10,"text":"3"}]}.
void registerSearch(Server &server);

enum : uint32_t { kResultNoSearch = 0xD118 };

}  // namespace tqsrv

#endif
