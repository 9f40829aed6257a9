// The archive stand-in's own writer of the archive texts, from the
// archived sessions of its JSON fixture: the hit text of a session, a
// results page of hits and the full session text with its events.
//
// A session in the fixture:
//   {"aid":"a1","file":"f1","slen":"120","time":1700000000,"type":1,
//    "cid":"{...38 characters...}","summary":"text of the hit",
//    "hit_part":true,
//    "participants":[{"uid":..,"oid":..,"dn":..,"fn":..,"ln":..,"name":..}],
//    "events":[{"type":6,"time":..,"pidx":1,"sidx":..,"users":[..],
//               "targets":[..],"cdata":..,"txt":..,"msg_type":1,"not_type":0}]}
// Every key but "aid" may be left out; "hit_part": false leaves the
// participants out of the hit text.
#ifndef TQSRV_SRVARCXML_H
#define TQSRV_SRVARCXML_H

#include <string>
#include <vector>

#include "srvjson.h"

namespace tqsrv {

// Ways a written text is broken on purpose.
enum class ArcMalform {
    None,
    Truncated,  // cut in the middle
    NoConvEnd,  // a session text without its conv end tag
    Deep,       // more open elements than a reader keeps
    HugeLen,    // a hit whose len is far beyond the text holding it
};

// Throws std::runtime_error for an unknown name ("none" is None).
ArcMalform arcMalformFromText(const std::string &name);

// The hit text of one session.
std::string arcHitXml(const Json &session);
// A results page holding the hits of these sessions, numbered from 1.
// With `pageHits` above the sessions' number, empty hits of no session
// follow theirs up to that many, numbered on (a server that sends far more
// hits than a page was asked for); `pagePad` bytes of empty elements stand
// before the hits (a page as large as a reply can carry).
std::string arcResultsXml(const std::vector<const Json *> &sessions, ArcMalform malform = ArcMalform::None,
                          size_t pageHits = 0, size_t pagePad = 0);
// The full text of one session.
std::string arcSessionXml(const Json &session, ArcMalform malform = ArcMalform::None);

}  // namespace tqsrv

#endif
