// Directory searches over the fixture users.
#include "srvsearch.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>

#include "srvpresence.h"

namespace tqsrv {

namespace {

enum : uint16_t {
    kTagDepartment = 114,
    kTagFirst = 116,
    kTagLast = 117,
    kTagFull = 118,
    kTagTitle = 121,
    kTagGroup = 129,
    kTagResults = 134,
    kTagSearchId = 146,
    kTagStatus = 151,
    kTagDn = 153,
    kTagId = 155,
    kTagUserId = 264,
};

enum : uint8_t { kOpEquals = 4, kOpBegins = 17, kOpContains = 19 };

struct Criterion {
    uint16_t tag;
    uint8_t op;
    std::string text;
};

struct Search {
    std::vector<Criterion> all;   // every one must match
    std::vector<Criterion> any;   // one of them must match, when there are any
    int polls = 0;
};

// Guards the searches and their poll counts.
std::mutex g_lock;
std::map<std::string, Search> g_searches;   // by session and search id

// The session number comes first and holds no colon, so session 3 with id "a:b" gives "3:a:b" and
// cannot meet another session's key. Two sessions may thus use the same search id.
std::string key(int session, const std::string &id) { return std::to_string(session) + ":" + id; }

std::string valueOf(const User &u, uint16_t tag)
{
    switch (tag) {
    case kTagFirst: return u.extra.value("first", std::string());
    case kTagLast: return u.extra.value("last", std::string());
    case kTagFull: return u.name;
    case kTagId: return u.id;
    case kTagTitle: return u.extra.value("title", std::string());
    case kTagDepartment: return u.extra.value("department", std::string());
    default: return std::string();
    }
}

bool matches(const User &u, const Criterion &c)
{
    // A detail the fixture lacks counts as an empty text. An empty criterion equals only such a
    // value, but with "begins" or "contains" it matches everybody.
    std::string v = lowerAscii(valueOf(u, c.tag)), t = lowerAscii(c.text);
    switch (c.op) {
    case kOpEquals: return v == t;
    // A value shorter than the criterion is compared whole and fails: "jo" does not begin with
    // "john".
    case kOpBegins: return v.compare(0, t.size(), t) == 0;
    case kOpContains: return v.find(t) != std::string::npos;
    // An unknown operator matches nobody, so one such top-level criterion empties the whole
    // result.
    default: return false;
    }
}

// A text of one of the criteria tags (not the transaction or search id).
bool criterion(const Field &f, Criterion &c)
{
    static const uint16_t tags[] = {kTagFirst, kTagLast, kTagFull, kTagId, kTagTitle, kTagDepartment};
    if (!isTextType(f.type) || std::find(std::begin(tags), std::end(tags), f.tag) == std::end(tags)) return false;
    c = Criterion{f.tag, f.method, f.text};
    return true;
}

// The presence is read at the time of the poll, so two polls of one search may show different
// codes for the same user.
Field detailsOf(Server &server, const User &u)
{
    std::vector<Field> items{Field::textField(kTagDn, u.dn)};
    for (uint16_t tag : {kTagFirst, kTagLast, kTagFull}) items.push_back(Field::textField(tag, valueOf(u, tag)));
    items.push_back(Field::textField(kTagUserId, u.id));
    for (uint16_t tag : {kTagTitle, kTagDepartment}) items.push_back(Field::textField(tag, valueOf(u, tag)));
    items.push_back(Field::textField(kTagStatus, std::to_string(presenceNow(server, u).value("code", 1u))));
    return Field::list(kTagResults, std::move(items));
}

}  // namespace

void registerSearch(Server &server)
{
    server.handle("createsearch", [](Server &, int session, const Request &req) {
        Reply reply;
        const Field *id = findField(req.fields, kTagSearchId);
        if (!id || !isTextType(id->type)) {
            reply.result = kResultBadRequest;
            return reply;
        }
        Search s;
        Criterion c;
        for (const Field &f : req.fields) {
            if (f.tag == kTagGroup) {
                // Entries of all groups go into the one `any` list, so two groups act as one
                // larger group. A group nested in a group is not looked into.
                for (const Field &g : f.items)
                    if (criterion(g, c)) s.any.push_back(c);
            } else if (criterion(f, c)) {
                s.all.push_back(c);
            }
        }
        std::lock_guard<std::mutex> g(g_lock);
        // Using an id again in the same session replaces the earlier search and starts its poll
        // count from 0.
        g_searches[key(session, id->text)] = s;
        return reply;
    });
    server.handle("getresults", [](Server &srv, int session, const Request &req) {
        Reply reply;
        const Field *id = findField(req.fields, kTagSearchId);
        // Held to the end because `s` points into the map. detailsOf takes the world's lock
        // meanwhile, so the order is this lock first, then the world's; code holding the world's
        // lock must not ask for this one.
        std::lock_guard<std::mutex> g(g_lock);
        auto it = id ? g_searches.find(key(session, id->text)) : g_searches.end();
        if (it == g_searches.end()) {
            reply.result = kResultNoSearch;
            return reply;
        }
        Search &s = it->second;
        std::vector<Field> found;
        for (const User &u : srv.users()) {
            // `any` starts true when there are no group criteria, so that an absent group does not
            // exclude everybody. A search with no criteria at all therefore lists every fixture
            // user.
            bool ok = true, any = s.any.empty();
            for (const Criterion &c : s.all) ok = ok && matches(u, c);
            for (const Criterion &c : s.any) any = any || matches(u, c);
            if (ok && any) found.push_back(detailsOf(srv, u));
        }
        // The count goes up before the comparison: the first poll makes it 1 and answers "1", the
        // second makes it 2 and answers "2". The full result goes with both.
        reply.fields.push_back(Field::textField(kTagStatus, ++s.polls == 1 ? "1" : "2"));
        reply.fields.push_back(Field::list(kTagResults, std::move(found)));
        return reply;
    });
}

}  // namespace tqsrv
