/*
 * Answers an archive's requests from a list of sessions held in memory, with one Archive object
 * shared by the handlers and the two control verbs. A login binds the server session to a user,
 * and the search and fetch requests are refused without that binding. A search does its matching
 * at once and stores the indexes of the hits under a new id; the client then polls with that id
 * and gets the hits page by page as protected XML. A single session can also be fetched by its
 * aid. Requests are noted in decrypted form for a test to read back, and switches set by the test
 * decide statuses, page sizes and deliberate damage.
 */
#include "srvarchive.h"

#include <stdlib.h>
#include <strings.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "srvarcxml.h"
#include "srvprotect.h"
#include "srvsignin.h"

namespace tqsrv {

namespace {

// Field tags as they go over the wire. kTagFirst and kTagLast serve both ways: in a search they
// are the range asked for, in a results reply the range really sent.
enum : uint16_t {
    kTagPage = 134,
    kTagConferenceId = 146,
    kTagParticipant = 155,
    kTagText = 156,
    kTagStart = 165,
    kTagEnd = 166,
    kTagStatus = 179,
    kTagArchiveHost = 180,
    kTagArchivePort = 181,
    kTagLastWanted = 182,
    kTagFirst = 183,
    kTagLast = 184,
    kTagAvailable = 185,
    kTagSearchId = 186,
    kTagResultsXml = 187,
    kTagSessionRequest = 188,
    kTagSessionXml = 189,
    kTagSearchKind = 190,
};

// The two statuses that come with a page of results. Any other scripted status sends only itself
// and the number of matches.
enum : int { kStatusDone = 2, kStatusMore = 9 };

// One search and how far its polls have got. It stays until a stopsearch names its id. first, last
// and lastWanted count hits from 1, while matches holds indexes from 0; these stay valid because
// the session list does not change after registration.
struct Search {
    int kind = 1;                 // 1 sessions, 2 the sessions of a conversation
    std::vector<size_t> matches;  // indexes into the fixture
    uint32_t first = 1, last = 1, lastWanted = 1;
    // Picks the entry of Switches::states that the next poll reports.
    size_t polls = 0;
    size_t delivered = 0;         // conference sessions already sent
    uint32_t next = 0;            // the next hit a session search sends; 0 before the first page
};

// What a test can change with "arcset". The whole set is replaced each time, so a key left out
// goes back to the default given here.
struct Switches {
    // Must not be empty: results() uses size() - 1 as an index, which would wrap round.
    std::vector<int> states{kStatusDone};
    bool scripted = false;        // the states were given by "arcset"
    size_t perPoll = 0;
    size_t pageHits = 0;          // hits a results page carries at least
    size_t pagePad = 0;           // bytes of empty elements before a page's hits
    ArcMalform malform = ArcMalform::None;
};

// Reads a field sent either as a number or as decimal text, so a text "12" and a numeric 12 give
// the same. The fallback covers a missing field and a text field without text; text that is not a
// number gives 0 instead.
uint64_t number(const std::vector<Field> &fields, uint16_t tag, uint64_t fallback = 0)
{
    const Field *f = findField(fields, tag);
    if (!f) return fallback;
    if (isTextType(f->type)) return f->hasText ? strtoull(f->text.c_str(), nullptr, 10) : fallback;
    return f->value;
}

bool contains(const std::string &haystack, const std::string &needle)
{
    return strcasestr(haystack.c_str(), needle.c_str()) != nullptr;
}

// The text between <name> and </name> of a session reference.
std::string between(const std::string &text, const std::string &name)
{
    size_t a = text.find("<" + name + ">");
    if (a == std::string::npos) return "";
    // Steps over the tag and its two brackets. For "<aid>7</aid>" a goes from 0 to 5, b is 6, and
    // one character is returned. Entities are not decoded.
    a += name.size() + 2;
    size_t b = text.find("</" + name + ">", a);
    return b == std::string::npos ? "" : text.substr(a, b - a);
}

// A missing key and a value that is not a string both give "". A fixture must therefore write aid
// and cid as strings, or fetch() and a conference search will not find the session.
std::string textOf(const Json &j, const char *key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The state shared by the handlers. The mutex is not recursive, and signedIn() and note() take it
// themselves, so a method has to call them before it locks; calling them under the lock would
// hang.
struct Archive {
    std::mutex lock;
    Json sessions;
    std::map<int, std::string> bound;  // server session -> user id
    std::map<uint32_t, Search> searches;
    // Starts above 0 because number() gives 0 for a request without a search id, and such a
    // request must find no search.
    uint32_t nextId = 1001;
    Switches switches;
    Json seen = Json::array();

    bool signedIn(int session)
    {
        std::lock_guard<std::mutex> g(lock);
        return bound.count(session) != 0;
    }

    void note(Json entry)
    {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(std::move(entry));
    }

    // True when the id equals the uid, oid or dn of one participant, without regard to case.
    bool hasParticipant(const Json &s, const std::string &id)
    {
        for (const Json &u : s.value("participants", Json::array()))
            for (const char *k : {"uid", "oid", "dn"})
                if (!strcasecmp(textOf(u, k).c_str(), id.c_str())) return true;
        return false;
    }

    // Looks in the summary first, then in the txt and cdata of the events; one find is enough.
    bool hasText(const Json &s, const std::string &text)
    {
        if (contains(textOf(s, "summary"), text)) return true;
        for (const Json &e : s.value("events", Json::array()))
            if (contains(textOf(e, "txt"), text) || contains(textOf(e, "cdata"), text)) return true;
        return false;
    }

    Reply login(Server &server, int session, const Request &req);
    Reply search(int session, const Request &req);
    Reply results(int session, const Request &req);
    Reply fetch(int session, const Request &req);
    std::string control(const std::string &line);
};

// A reply with a result code and no fields. Code 0 makes it a plain acceptance, which login() and
// the stopsearch handler use.
Reply refused(uint32_t code)
{
    Reply r;
    r.result = code;
    return r;
}

// The attempt is noted whether or not it succeeds. user is used only after a result of 0. A user
// whose archive entry is marked expired is still bound, so the session can search even though the
// reply carries kResultArcExpired.
Reply Archive::login(Server &server, int session, const Request &req)
{
    // Hides the member of the same name; note() is what reaches the member.
    Credentials seen;
    const User *user = nullptr;
    uint32_t result = signInCheckCredentials(server, req, seen, user);
    // What the test reads back; the password itself is not kept.
    Json entry = {{"command", "login"}, {"password_ok", result == 0}};
    if (seen.readable) {
        entry["id"] = seen.id;
        entry["second"] = seen.middle;
    }
    note(entry);
    if (result) return refused(result);
    std::lock_guard<std::mutex> g(lock);
    bound[session] = user->id;
    auto arc = user->extra.find("archive");
    bool expired = arc != user->extra.end() && arc->is_object() && arc->value("expired", false);
    return refused(expired ? (uint32_t)kResultArcExpired : 0u);
}

// Does the whole matching now and replies with an id alone, even when nothing matched. results()
// then hands out the hits.
Reply Archive::search(int session, const Request &req)
{
    if (!signedIn(session)) return refused(kResultArcNotSignedIn);
    Search s;
    s.kind = (int)number(req.fields, kTagSearchKind, 1);
    // Each default builds on the value before it: a request that gives only first = 5 gets 5 for
    // last and lastWanted too. Without times the window runs from 0 to UINT32_MAX.
    s.first = (uint32_t)number(req.fields, kTagFirst, 1);
    s.last = (uint32_t)number(req.fields, kTagLast, s.first);
    s.lastWanted = (uint32_t)number(req.fields, kTagLastWanted, s.last);
    uint64_t start = number(req.fields, kTagStart, 0), end = number(req.fields, kTagEnd, UINT32_MAX);
    Json entry = {{"command", "searcharchive"}, {"kind", s.kind}, {"start", start}, {"end", end},
                  {"first", s.first}, {"last", s.last}, {"last_wanted", s.lastWanted}};
    std::vector<std::string> ids;
    std::string text, cid;
    bool readable = true;
    for (const Field &f : req.fields) {
        std::string plain;
        if (f.tag != kTagParticipant && f.tag != kTagText && f.tag != kTagConferenceId) continue;
        // An unreadable field does not end the loop, so the noted entry still holds the fields
        // that could be read; the refusal follows after note().
        if (!f.hasText || !unprotectText(2, f.text, plain)) {
            readable = false;
            continue;
        }
        if (f.tag == kTagParticipant) ids.push_back(plain);
        else if (f.tag == kTagText) text = plain;
        else cid = plain;
    }
    entry["participants"] = ids;
    if (findField(req.fields, kTagText)) entry["text"] = text;
    if (findField(req.fields, kTagConferenceId)) entry["cid"] = cid;
    note(entry);
    if (!readable || (s.kind != 1 && s.kind != 2)) return refused(kResultArcNoSearch);

    std::lock_guard<std::mutex> g(lock);
    for (size_t i = 0; i < sessions.size(); i++) {
        const Json &x = sessions[i];
        uint64_t t = x.value("time", (uint64_t)0);
        // Both ends belong to the window. A session without a time counts as 0, so any start above
        // 0 leaves it out.
        if (t < start || t > end) continue;
        bool match = true;
        // Kind 2 compares the conference id alone. Kind 1 wants every given participant and, if
        // there is one, the text; with neither, each session in the window matches.
        if (s.kind == 2) {
            match = !strcasecmp(textOf(x, "cid").c_str(), cid.c_str());
        } else {
            for (const std::string &id : ids) match = match && hasParticipant(x, id);
            if (!text.empty()) match = match && hasText(x, text);
        }
        if (match) s.matches.push_back(i);
    }
    uint32_t id = nextId++;
    searches[id] = s;
    Reply r;
    r.fields.push_back(Field::number(kTagSearchId, kTypeU32, id));
    return r;
}

// Answers one poll and moves the search on, so the same request sent twice gives different pages.
Reply Archive::results(int session, const Request &req)
{
    if (!signedIn(session)) return refused(kResultArcNotSignedIn);
    uint32_t id = (uint32_t)number(req.fields, kTagSearchId);
    std::lock_guard<std::mutex> g(lock);
    auto it = searches.find(id);
    if (it == searches.end()) return refused(kResultArcNoSearch);
    Search &s = it->second;
    const std::vector<int> &states = switches.states;
    // The last state repeats: with [1,9,2] the polls report 1, 9, 2, 2 and so on. finalPoll is
    // true from the third poll.
    int status = states[std::min(s.polls, states.size() - 1)];
    bool finalPoll = s.polls + 1 >= states.size();
    s.polls++;
    // Every match is available, whatever range this search asked for (a
    // search for the first hit alone learns the total); a page holds the
    // hits of its range up to the last one wanted.
    size_t available = s.matches.size(), reach = std::min<size_t>(available, s.lastWanted);
    // A session search's pages: with scripted states every page holds the
    // range asked for; without, successive polls send successive pages of
    // the range's length up to the last hit wanted, 9 while more follow and
    // 2 with the last.
    uint32_t from = s.first, to = s.last;
    // With 25 matches, range 1 to 10 and last wanted 25, the polls send 1-10 and 11-20 with status
    // 9, then 21-25 with status 2. A further poll starts at 26 and sends an empty page with status
    // 2.
    if (s.kind == 1 && !switches.scripted) {
        from = s.next ? s.next : s.first;
        // The sum is made in 64 bits so that a large range cannot wrap.
        to = (uint32_t)std::min<uint64_t>((uint64_t)from + (s.last - s.first), reach);
        s.next = to + 1;
        status = s.next <= reach ? kStatusMore : kStatusDone;
    }
    Reply r;
    r.fields.push_back(Field::number(kTagStatus, kTypeU16, (uint64_t)status));
    r.fields.push_back(Field::number(kTagAvailable, kTypeU32, available));
    if (status != kStatusDone && status != kStatusMore) return r;

    std::vector<Field> page;
    if (s.kind == 1) {
        std::vector<const Json *> hits;
        // n counts from 1, hence matches[n - 1]. The test against reach keeps the index inside
        // matches, and the test of n itself gives an empty page for a range that starts at 0.
        for (uint32_t n = from; n <= to && n <= reach && n; n++) hits.push_back(&sessions[s.matches[n - 1]]);
        // The range is sent only when there are hits, and it follows what was sent: 5 hits from 21
        // on give 21 and 25.
        if (!hits.empty()) {
            r.fields.push_back(Field::number(kTagFirst, kTypeU32, from));
            r.fields.push_back(Field::number(kTagLast, kTypeU32, from + hits.size() - 1));
        }
        std::string sealed;
        protectText(2, arcResultsXml(hits, switches.malform, switches.pageHits, switches.pagePad), sealed);
        page.push_back(Field::textField(kTagResultsXml, sealed));
    } else {
        // One text per session; a poll carries at most per_poll of them,
        // the last scripted poll all that are left.
        size_t n = s.matches.size() - s.delivered;
        // With five sessions, per_poll 2 and states [9,9,2] the polls carry 2, 2 and 1. With a
        // single state the first poll is already the final one, so per_poll has no effect.
        if (switches.perPoll && !finalPoll) n = std::min(n, switches.perPoll);
        for (size_t k = 0; k < n; k++) {
            std::string sealed;
            protectText(2, arcSessionXml(sessions[s.matches[s.delivered++]], switches.malform), sealed);
            page.push_back(Field::textField(kTagSessionXml, sealed));
        }
    }
    r.fields.push_back(Field::list(kTagPage, std::move(page)));
    return r;
}

Reply Archive::fetch(int session, const Request &req)
{
    if (!signedIn(session)) return refused(kResultArcNotSignedIn);
    const Field *f = findField(req.fields, kTagSessionRequest);
    std::string plain;
    if (!f || !f->hasText || !unprotectText(2, f->text, plain)) return refused(kResultArcNoSession);
    note({{"command", "getarcsession"}, {"request", plain}});
    std::string aid = between(plain, "aid");
    std::lock_guard<std::mutex> g(lock);
    for (const Json &s : sessions) {
        // The empty aid is ruled out because sessions without one would equal it. The comparison
        // is exact, and the first of several equal aids wins.
        if (textOf(s, "aid") != aid || aid.empty()) continue;
        std::string sealed;
        protectText(2, arcSessionXml(s, switches.malform), sealed);
        Reply r;
        r.fields.push_back(Field::textField(kTagSessionXml, sealed));
        return r;
    }
    return refused(kResultArcNoSession);
}

// "arcset" replaces the switches; any other verb returns what was noted and empties the list.
// Exceptions become an answer with ok false.
std::string Archive::control(const std::string &line)
{
    Json answer = {{"ok", true}};
    try {
        std::string verb, rest;
        Server::splitControl(line, verb, rest);
        std::lock_guard<std::mutex> g(lock);
        if (verb == "arcset") {
            Json j = rest.empty() ? Json::object() : Json::parse(rest);
            if (!j.is_object()) throw std::runtime_error("arcset takes an object");
            // Filled in apart and stored only at the end, so a bad value leaves the old switches
            // in force.
            Switches sw;
            if (j.contains("states")) {
                sw.states = j["states"].get<std::vector<int>>();
                if (sw.states.empty()) throw std::runtime_error("states must not be empty");
                sw.scripted = true;
            }
            sw.perPoll = j.value("per_poll", (size_t)0);
            sw.pageHits = j.value("page_hits", (size_t)0);
            sw.pagePad = j.value("page_pad", (size_t)0);
            sw.malform = arcMalformFromText(j.value("malform", std::string()));
            switches = sw;
        } else {
            // Read and emptied under one lock, so no request noted in between is lost.
            answer["seen"] = seen;
            seen = Json::array();
        }
    } catch (const std::exception &e) {
        answer = {{"ok", false}, {"error", e.what()}};
    }
    return jsonDump(answer);
}

}  // namespace

// Every session has to be an object because the later lookups with value() throw on anything else.
// On false, sessions may already hold the rejected value.
bool loadArchive(const std::string &file, Json &sessions, std::string &error)
{
    try {
        std::ifstream in(file);
        if (!in) throw std::runtime_error("cannot open");
        Json j = Json::parse(in);
        sessions = j.at("sessions");
        if (!sessions.is_array()) throw std::runtime_error("\"sessions\" must be an array");
        for (const Json &s : sessions)
            if (!s.is_object()) throw std::runtime_error("a session must be an object");
    } catch (const std::exception &e) {
        error = file + ": " + e.what();
        return false;
    }
    return true;
}

void registerArchive(Server &archive, const Json &sessions)
{
    // Each handler keeps a share of the state, so it lives as long as the handlers do.
    auto state = std::make_shared<Archive>();
    state->sessions = sessions.is_array() ? sessions : Json::array();
    archive.handle("login", [state](Server &s, int session, const Request &req) { return state->login(s, session, req); });
    archive.handle("logout", [state](Server &, int session, const Request &) {
        state->note({{"command", "logout"}});
        std::lock_guard<std::mutex> g(state->lock);
        state->bound.erase(session);
        return Reply();
    });
    archive.handle("searcharchive", [state](Server &, int session, const Request &req) { return state->search(session, req); });
    archive.handle("stopsearch", [state](Server &, int session, const Request &req) {
        if (!state->signedIn(session)) return refused(kResultArcNotSignedIn);
        uint32_t id = (uint32_t)number(req.fields, kTagSearchId);
        state->note({{"command", "stopsearch"}, {"id", id}});
        std::lock_guard<std::mutex> g(state->lock);
        return refused(state->searches.erase(id) ? 0u : (uint32_t)kResultArcNoSearch);
    });
    archive.handle("getarcresults", [state](Server &, int session, const Request &req) { return state->results(session, req); });
    archive.handle("getarcsession", [state](Server &, int session, const Request &req) { return state->fetch(session, req); });
    // The verb is put back in front because control() splits it off the line again.
    archive.controlVerb("arcset", [state](const std::string &rest) { return state->control("arcset " + rest); });
    archive.controlVerb("arcseen", [state](const std::string &) { return state->control("arcseen"); });
}

// Appends to the user's own reply fields and keeps those already there; a second call would add
// the address twice.
void addArchiveAddress(std::vector<User> &users, int port)
{
    for (User &u : users) {
        auto arc = u.extra.find("archive");
        if (arc == u.extra.end()) continue;
        std::string host = arc->is_object() ? arc->value("host", std::string("localhost")) : "localhost";
        Json &fields = u.extra["fields"];
        // Also covers the null that the lookup above creates when the user has no "fields".
        if (!fields.is_array()) fields = Json::array();
        fields.push_back({{"tag", (unsigned)kTagArchiveHost}, {"type", (unsigned)kTypeText}, {"text", host}});
        fields.push_back({{"tag", (unsigned)kTagArchivePort}, {"type", (unsigned)kTypeU32}, {"value", (unsigned)port}});
    }
}

}  // namespace tqsrv
