// Peers that do a lot at once (see srvpeers.h).
#include "srvpeers.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "srvconf.h"
#include "srvsignin.h"

namespace tqsrv {

namespace {

enum : uint16_t {
    kTagConf = 128,
    kTagMessage = 130,
    kTagGuid = 146,
    kTagDn = 153,
    kTagText = 156,
    kTagFlags = 191,
    kEvCode = 6012,
    kEvSource = 6021,
    kEvGuid = 6017,
    kEvFlags = 6009,
    kEvRights = 6010,
};

// Splits "a b c" into its words; the last takes the rest of the line when
// `restFrom` is its index.
std::vector<std::string> words(const std::string &line, size_t restFrom = (size_t)-1)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') at++;
        // Spaces at the end of the line would otherwise add an empty last word and upset the
        // callers' argument counts.
        if (at >= line.size()) break;
        // With restFrom 2, "ann g1 hi  all" gives "ann", "g1" and "hi  all": spaces before the
        // last part are dropped, those inside it stay. The default index is one the word count
        // never reaches, so the whole line is split.
        if (out.size() == restFrom) {
            out.push_back(line.substr(at));
            break;
        }
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

long number(const std::string &text, long low, long high, const char *what)
{
    size_t used = 0;
    // std::stol throws by itself on text that is no number or does not fit a long; that message
    // reaches the control answer just as the one below does. Comparing `used` with the length
    // refuses "12x", which stol would read as 12.
    long n = std::stol(text, &used);
    if (used != text.size() || n < low || n > high)
        throw std::runtime_error(std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high));
    return n;
}

// The first open session of a signed-in fixture user.
int sessionOf(Server &server, const std::string &userId)
{
    std::vector<int> sessions = signInSessionsOf(server, userId);
    if (sessions.empty()) throw std::runtime_error(userId + " is not signed in");
    return sessions.front();
}

// Runs a command of the conference family as the session; its refusal is
// the control command's error.
Reply ask(Server &server, int session, const std::string &command, std::vector<Field> fields)
{
    // The handler is looked up at each call, so the conference family has to be registered by the
    // time a control command runs, or the command fails here.
    Handler handler = server.handler(command);
    if (!handler) throw std::runtime_error("no handler of " + command);
    Request request;
    request.command = command;
    request.fields = std::move(fields);
    Reply reply = handler(server, session, request);
    // Throwing ends the caller's loop at the first refusal. Messages sent or conferences made
    // before it are not undone.
    if (reply.result) throw std::runtime_error(command + " refused: " + std::to_string(reply.result));
    return reply;
}

Field confField(const std::string &guid) { return Field::list(kTagConf, {Field::textField(kTagGuid, guid)}); }

// "flood K/COUNT " and then short words up to `bytes`.
std::string floodText(long k, long count, long bytes)
{
    std::string text = "flood " + std::to_string(k) + "/" + std::to_string(count) + " ";
    static const char *const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    // Words are added whole, so a text may end up to 7 bytes past `bytes`. For k 1, count 10 and
    // bytes 20 the head "flood 1/10 " has 11 bytes, "alpha " makes 17 and "bravo " makes 23, where
    // the loop stops. With bytes 0 only the head is sent.
    for (size_t w = 0; (long)text.size() < bytes; w++) text += std::string(kWords[w % 8]) + " ";
    return text;
}

// Sends in the calling thread and answers after the last message, so a long spread holds the
// control command for about that time. All messages go through the one session found at the start.
Json flood(Server &server, const std::string &rest)
{
    std::vector<std::string> a = words(rest);
    if (a.size() < 4 || a.size() > 5) throw std::runtime_error("flood USER GUID COUNT BYTES [SPREAD_MS]");
    const int session = sessionOf(server, a[0]);
    const long count = number(a[2], 1, 100000, "COUNT"), bytes = number(a[3], 0, 1 << 20, "BYTES");
    const long spread = a.size() > 4 ? number(a[4], 0, 600000, "SPREAD_MS") : 0;
    const auto start = std::chrono::steady_clock::now();
    for (long k = 1; k <= count; k++) {
        // Each send time counts from the common start, so the time spent in sending does not add
        // up. With spread 1000 and count 4 the messages are due at 0, 250, 500 and 750 ms. When
        // sending falls behind, the due time is already past and the next one goes at once.
        if (spread) std::this_thread::sleep_until(start + std::chrono::microseconds(spread * 1000 * (k - 1) / count));
        ask(server, session, "sendmessage",
            {confField(a[1]), Field::list(kTagMessage, {Field::textField(kTagText, floodText(k, count, bytes))})});
    }
    return {{"ok", true}, {"sent", count}};
}

// A message of any length as a peer's client may not send it (the engine
// refuses texts past 4 KB): the rest of the line is its text.
Json say(Server &server, const std::string &rest)
{
    // The third part keeps its inner spaces, so the text needs no quoting; a line without a text
    // gives two parts and is refused below.
    std::vector<std::string> a = words(rest, 2);
    if (a.size() != 3) throw std::runtime_error("say USER GUID TEXT");
    ask(server, sessionOf(server, a[0]), "sendmessage",
        {confField(a[1]), Field::list(kTagMessage, {Field::textField(kTagText, a[2])})});
    // The size counts bytes, so a UTF-8 character outside ASCII counts more than once.
    return {{"ok", true}, {"bytes", a[2].size()}};
}

Json joins(Server &server, const std::string &rest)
{
    std::vector<std::string> a = words(rest);
    if (a.size() != 3) throw std::runtime_error("joins USER GUID COUNT");
    const int session = sessionOf(server, a[0]);
    const long count = number(a[2], 1, 100000, "COUNT");
    std::vector<std::string> members;
    // A result other than 0 is the refusal code. The lookup is made as USER's session, so USER
    // needs to be signed in before the members can be read.
    if (uint32_t refused = srvConfMembers(server, session, a[1], members))
        throw std::runtime_error("no conference of " + a[0] + ": " + std::to_string(refused));
    // The recipients are collected once, before the first event: a session that signs in during
    // the run gets none of them, and a member with several sessions gets the events in each.
    std::vector<int> to;
    for (const std::string &dn : members)
        for (int s : signInSessionsOfDn(server, dn)) to.push_back(s);
    // The joiner is the outer loop, so each session is sent joiner1 before joiner2, and so on up
    // to COUNT.
    for (long k = 1; k <= count; k++) {
        std::vector<Field> joined{Field::number(kEvCode, kTypeU32, 106),
                                  Field::textField(kEvSource, "cn=joiner" + std::to_string(k) + ",o=quillet"),
                                  Field::textField(kEvGuid, a[1]), Field::number(kEvFlags, kTypeU32, 0),
                                  Field::number(kEvRights, kTypeU32, 3)};
        for (int s : to) server.pushEvent(s, joined);
    }
    return {{"ok", true}, {"joined", count}};
}

Json invites(Server &server, const std::string &rest)
{
    std::vector<std::string> a = words(rest, 3);
    if (a.size() < 3) throw std::runtime_error("invites USER TO COUNT [TEXT]");
    const int session = sessionOf(server, a[0]);
    // A name that is no fixture user's id is passed on as a DN unchanged, so a mistyped id is not
    // refused here.
    const User *invitee = userById(server, a[1]);
    const std::string to = invitee ? invitee->dn : a[1];
    const long count = number(a[2], 1, 10000, "COUNT");
    Json guids = Json::array();
    for (long k = 1; k <= count; k++) {
        Reply made = ask(server, session, "createconf", {Field::textField(kTagFlags, "0")});
        const Field *conf = findField(made.fields, kTagConf);
        const std::string guid = conf ? findText(conf->items, kTagGuid) : std::string();
        std::vector<Field> invite{confField(guid), Field::textField(kTagDn, to)};
        if (a.size() > 3) invite.push_back(Field::textField(kTagText, a[3]));
        ask(server, session, "sendinvite", invite);
        // Listed only once its invitation was accepted by the handler. A refusal partway throws,
        // and the answer then carries the error instead of the GUIDs gathered so far.
        guids.push_back(guid);
    }
    return {{"ok", true}, {"conferences", guids}};
}

// Runs a command; any failure is the answer's error.
std::string answer(Json (*run)(Server &, const std::string &), Server &server, const std::string &rest)
{
    Json j;
    try {
        j = run(server, rest);
    } catch (const std::exception &e) {
        j = {{"ok", false}, {"error", e.what()}};
    }
    return jsonDump(j);
}

}  // namespace

void registerPeerFloods(Server &server)
{
    server.controlVerb("flood", [&server](const std::string &rest) { return answer(flood, server, rest); });
    server.controlVerb("say", [&server](const std::string &rest) { return answer(say, server, rest); });
    server.controlVerb("joins", [&server](const std::string &rest) { return answer(joins, server, rest); });
    server.controlVerb("invites", [&server](const std::string &rest) { return answer(invites, server, rest); });
}

}  // namespace tqsrv
