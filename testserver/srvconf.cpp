// Conferences of the test server, kept in memory for its lifetime.
#include "srvconf.h"
#include "srvchat.h"
#include "srvnotify.h"
#include "srvsettings.h"
#include "srvsignin.h"

#include <strings.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace tqsrv {

namespace {

// Keeps conferences by GUID and answers the requests that create, join, leave and use them. Most
// handlers go through runConf, which finds the conference under the state lock, checks that the
// user is a participant or invitee and lets the handler change it and queue events; run sends
// these after the lock is released. Membership is kept by DN, while events go to the sessions
// signed in under a DN. The login handler is wrapped to add the user's conferences, so the login
// must be registered first. Calls into the chat rooms are made after the state lock is released,
// because a room join takes the two locks the other way round.
enum : uint16_t {
    kTagConf = 128,
    kTagMessage = 130,
    kTagGuid = 146,
    kTagTyping = 150,
    kTagDn = 153,
    kTagText = 156,
    kTagMember = 210,
    kTagFlags = 191,
    kTagRights = 203,
    kTagTopic = 204,
    kTagParticipants = 170,
    kTagInvitees = 171,
    kTagConferences = 246,
    kEvCode = 6012,
    kEvSource = 6021,
    kEvGuid = 6017,
    kEvFlags = 6009,
    kEvRights = 6010,
    kEvReason = 6013,
    kEvText = 6018,
    kEvTopic = 204,
};

// Broadcasts, system broadcasts and notifications go one way: no login
// lists them as a conversation to go back to.
enum : uint32_t { kOneWayFlags = 0x1C, kChatFlag = 0x100 };

// A DN moves from invitees to participants when its user joins. Invitees can join or reject, but
// sending, inviting and the topic need a participant.
struct Conf {
    uint32_t flags = 0;
    std::vector<std::string> participants;   // DNs as sent, in order
    std::vector<std::string> invitees;
    std::string topic;
};

// DNs are compared without regard to case here, as in drop and toMembers; a plain == would miss
// members written differently.
bool has(const std::vector<std::string> &list, const std::string &dn)
{
    for (const std::string &d : list)
        if (!strcasecmp(d.c_str(), dn.c_str())) return true;
    return false;
}

// Removes all matches and does nothing when there is none. `dn` must not refer to an element of
// `list`, since remove_if moves the strings while it still compares with it.
void drop(std::vector<std::string> &list, const std::string &dn)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string &d) { return !strcasecmp(d.c_str(), dn.c_str()); }),
               list.end());
}

struct State {
    std::mutex lock;
    // Adding a conference to a map leaves references to the others valid, so the Conf a handler
    // works on stays put.
    std::map<std::string, Conf> confs;      // GUID text -> conference
    // Not safe for use by several threads at once, so newGuid is to be called under the lock.
    std::mt19937_64 random{std::random_device{}()};

    std::string newGuid()
    {
        static const char hex[] = "0123456789ABCDEF";
        // The engine's form: three 32-bit and two 16-bit parts in hex.
        std::string g = "[";
        for (int i = 0; i < 32; i++) {
            // Dashes go before digits 8, 16, 24 and 28, which gives groups of 8, 8, 8, 4 and 4
            // digits, 38 characters with the brackets.
            if (i == 8 || i == 16 || i == 24 || i == 28) g += '-';
            g += hex[random() & 15];
        }
        return g + "]";
    }
};

// One set of fields for several sessions. With no sessions it is simply sent to nobody.
struct Event {
    std::vector<int> sessions;
    std::vector<Field> fields;
};

// The source is the DN the event is about, which need not be the sender: 102 and 121 name the
// recipient of a message, 118 the user invited. An empty GUID leaves its field out.
std::vector<Field> eventFields(uint32_t code, const std::string &source, const std::string &guid, uint32_t flags)
{
    std::vector<Field> f{Field::number(kEvCode, kTypeU32, code), Field::textField(kEvSource, source)};
    if (!guid.empty()) f.push_back(Field::textField(kEvGuid, guid));
    f.push_back(Field::number(kEvFlags, kTypeU32, flags));
    return f;
}

const Field *confRecord(const Request &req) { return findField(req.fields, kTagConf); }

// Gives the empty text when the record or the GUID is missing. No conference is stored under that,
// so such a request ends as an unknown conference.
std::string guidOf(const Request &req)
{
    const Field *c = confRecord(req);
    const Field *g = c ? findField(c->items, kTagGuid) : nullptr;
    return g ? g->text : std::string();
}

std::vector<std::string> dnsIn(const std::vector<Field> &items)
{
    // Looks at the given level alone and keeps order and repeats; DNs inside nested lists are not
    // found.
    std::vector<std::string> out;
    for (const Field &f : items)
        if (f.tag == kTagDn && !f.text.empty()) out.push_back(f.text);
    return out;
}

// Whether the user of the DN has right `right` ("1") in the directory.
bool hasRight(Server &s, const std::string &dn, const char *right)
{
    const User *u = userByDn(s, dn);
    // An unknown user or one without a rights table has no rights.
    if (!u || !u->extra.contains("rights")) return false;
    const Json &rights = u->extra["rights"];
    return rights.contains(right) && rights[right].get<std::string>() == "1";
}

// Participants are listed with the fixed rights text "3", invitees without rights.
Field memberList(uint16_t tag, const std::vector<std::string> &dns, bool rights)
{
    std::vector<Field> items;
    for (const std::string &dn : dns) {
        std::vector<Field> m{Field::textField(kTagDn, dn)};
        if (rights) m.push_back(Field::textField(kTagRights, "3"));
        items.push_back(Field::list(kTagMember, std::move(m)));
    }
    return Field::list(tag, std::move(items));
}

// The short form with flags and GUID answers a creation; joins and logins get the topic and both
// member lists as well.
Field confReply(const std::string &guid, const Conf &c, bool members)
{
    std::vector<Field> items{Field::textField(kTagFlags, std::to_string(c.flags)), Field::textField(kTagGuid, guid)};
    if (members) {
        if (!c.topic.empty()) items.push_back(Field::textField(kTagTopic, c.topic));
        items.push_back(memberList(kTagParticipants, c.participants, true));
        items.push_back(memberList(kTagInvitees, c.invitees, false));
    }
    return Field::list(kTagConf, std::move(items));
}

// Runs a handler body under the state lock and sends its events after.
template <typename F> Reply run(Server &server, State &st, F body)
{
    Reply reply;
    // The body fills this under the lock. The events are sent afterwards in the order they were
    // added.
    std::vector<Event> events;
    {
        std::lock_guard<std::mutex> g(st.lock);
        // The body runs with the lock held, so it must not call srvConfMembers, srvConfJoinRoom or
        // anything else that takes it again.
        body(reply, events);
    }
    for (Event &e : events)
        for (int s : e.sessions) server.pushEvent(s, e.fields);
    return reply;
}

// Who may send a command about a conference.
enum class Need { Participant, Invitee, Either };

// Runs a handler body on the conference the request names, under the state
// lock: an unknown GUID gets 0xD12B, a session whose user is not what the
// command needs gets kResultNotMember, and neither runs the body.
template <typename F> Reply runConf(Server &server, State &st, int session, const Request &req, Need need, F body)
{
    return run(server, st, [&](Reply &reply, std::vector<Event> &events) {
        // Both are copies, so they stay valid while the body changes the member lists.
        std::string guid = guidOf(req), me = signInDnOf(server, session);
        auto it = st.confs.find(guid);
        if (it == st.confs.end()) {
            reply.result = kResultUnknownConference;
            return;
        }
        Conf &c = it->second;
        // A session without a signed-in user has an empty DN and is never a member.
        bool participant = !me.empty() && has(c.participants, me), invitee = !me.empty() && has(c.invitees, me);
        bool allowed = need == Need::Participant ? participant
                       : need == Need::Invitee   ? invitee
                                                 : participant || invitee;
        if (!allowed) {
            reply.result = kResultNotMember;
            return;
        }
        // From here on the body may rely on the request having a conference record, because the
        // GUID that was found came out of it.
        body(c, guid, me, reply, events);
    });
}

// Events to every session of the DNs but `except`.
void toMembers(Server &server, State &st, std::vector<Event> &events, const std::vector<std::string> &dns,
               const std::string &except, const std::vector<Field> &fields)
{
    // The exception is by DN, so other sessions of that user are left out too. An empty `except`
    // leaves no member out. The list is read at the time of the call, so whether drop runs before
    // or after decides who hears the event.
    Event e{{}, fields};
    for (const std::string &dn : dns)
        if (strcasecmp(dn.c_str(), except.c_str()))
            for (int s : signInSessionsOfDn(server, dn)) e.sessions.push_back(s);
    events.push_back(std::move(e));
}

}  // namespace

// Gives a copy of the participants to a session whose user is one of them; being invited is not
// enough. Returns 0 on success, and leaves `members` empty on a failure.
uint32_t srvConfMembers(Server &server, int session, const std::string &guid, std::vector<std::string> &members)
{
    members.clear();
    auto st = familyState<State>(server);
    std::lock_guard<std::mutex> g(st->lock);
    auto it = st->confs.find(guid);
    if (it == st->confs.end()) return kResultUnknownConference;
    std::string me = signInDnOf(server, session);
    if (me.empty() || !has(it->second.participants, me)) return kResultNotMember;
    members = it->second.participants;
    return 0;
}

// Called by a room join with the chat lock held, so nothing in here may call into the chat
// functions. Flags and topic matter for the first join alone, which creates the conference.
void srvConfJoinRoom(Server &server, const std::string &guid, const std::string &dn, uint32_t flags,
                     const std::string &topic)
{
    auto st = familyState<State>(server);
    // Without conference state there is nothing to join, and the room join goes on without it.
    if (!st) return;
    std::lock_guard<std::mutex> g(st->lock);
    auto it = st->confs.find(guid);
    if (it == st->confs.end()) {
        Conf c;
        c.flags = flags;
        c.topic = topic;
        it = st->confs.emplace(guid, c).first;
    }
    // A second session of the same user, or a repeated join, does not add the DN again.
    if (!has(it->second.participants, dn)) it->second.participants.push_back(dn);
}

void registerConferences(Server &server)
{
    auto st = familyState<State>(server, true);

    // The login reply lists the user's live conferences (not the one-way
    // kinds), a room's with its room record.
    Handler login = server.handler("login");
    server.handle("login", [st, login](Server &s, int session, const Request &req) {
        Reply reply = login ? login(s, session, req) : Reply();
        // The DN is taken from the reply, which means the earlier handler accepted the login.
        const Field *dn = findField(reply.fields, kTagDn);
        if (!dn) return reply;   // a refused login has no fields
        // Copies, so the records below can be built and the chat lock taken after the conference
        // lock is released.
        std::vector<std::pair<std::string, Conf>> mine;
        {
            std::lock_guard<std::mutex> g(st->lock);
            for (auto &kv : st->confs)
                if (!(kv.second.flags & kOneWayFlags) &&
                    (has(kv.second.participants, dn->text) || has(kv.second.invitees, dn->text)))
                    mine.push_back(kv);
        }
        // A room's conference names its room; the room lock is taken after
        // the conference lock is let go, as a join takes them the other way.
        std::vector<Field> live;
        for (auto &kv : mine) {
            Field conf = confReply(kv.first, kv.second, true);
            Field room;
            if ((kv.second.flags & kChatFlag) && srvChatRoomOf(kv.first, dn->text, room))
                conf.items.push_back(std::move(room));
            live.push_back(std::move(conf));
        }
        // The field is left out when the user has no conferences.
        if (!live.empty()) reply.fields.push_back(Field::list(kTagConferences, std::move(live)));
        return reply;
    });

    server.handle("createconf", [st](Server &s, int session, const Request &req) {
        return run(s, *st, [&](Reply &reply, std::vector<Event> &) {
            Conf c;
            const Field *flags = findField(req.fields, kTagFlags);
            c.flags = flags ? (uint32_t)std::stoul(flags->text.empty() ? "0" : flags->text) : 0;
            // For the one-way kinds the DNs of the request are recipients and not members, so the
            // list stays empty and the sender is added below as its one participant.
            if (!(c.flags & 0x1C)) c.participants = dnsIn(req.fields);
            std::string me = signInDnOf(s, session);
            // Only a user with the right sends system broadcasts.
            if ((c.flags & 0x8) && !hasRight(s, me, "99")) {
                // Returns before a GUID is made, so a refused request stores nothing.
                reply.result = kResultNoSystemBroadcast;
                return;
            }
            // The creator is added just when the list is empty; if DNs were sent, the participants
            // are exactly those.
            if (c.participants.empty() && !me.empty()) c.participants.push_back(me);
            std::string guid = st->newGuid();
            st->confs[guid] = c;
            reply.fields.push_back(confReply(guid, c, false));
        });
    });

    // Only a member sends, and the members hear it. A broadcast or a
    // notification has only its sender as a member: its recipients are the
    // DNs of the request.
    server.handle("sendmessage", [st](Server &s, int session, const Request &req) {
        return runConf(s, *st, session, req, Need::Participant,
                       [&](Conf &c, const std::string &guid, const std::string &me, Reply &reply,
                           std::vector<Event> &events) {
            const Field *body = findField(req.fields, kTagMessage);
            std::string text = body ? findText(body->items, kTagText) : std::string();
            uint32_t flags = c.flags;
            // Bit 0x8 is tested before 0x4, so flags 0xC give 123. Flags 0x10 end up with 108
            // here, but those messages leave the loop earlier with an event of their own.
            uint32_t code = (flags & 0x8) ? 123 : (flags & 0x4) ? 122 : 108;
            // A system broadcast goes to every signed-in user.
            std::vector<std::string> to = (flags & 0x1C) ? dnsIn(req.fields) : c.participants;
            if (flags & 0x8)
                for (const User &u : s.users())
                    if (!signInSessionsOfDn(s, u.dn).empty() && !has(to, u.dn)) to.push_back(u.dn);
            for (const std::string &dn : to) {
                if (!strcasecmp(dn.c_str(), me.c_str())) continue;
                std::vector<int> sessions = signInSessionsOfDn(s, dn);
                // A recipient whose privacy lists refuse the sender gets
                // nothing; the sender hears it as undeliverable.
                const User *to = userByDn(s, dn);
                if (sessions.empty() || (to && srvPrivacyRefuses(s, *to, me))) {
                    // Sent to the session that wrote the message, with the recipient as source. A
                    // signed-out recipient and one that refuses the sender look the same to it.
                    events.push_back({{session}, eventFields(102, dn, guid, flags)});
                    continue;
                }
                if (flags & 0x10) {
                    events.push_back({sessions, notificationEvent(me, body)});
                    continue;
                }
                // Just code 108 carries the GUID; broadcasts go out without one.
                std::vector<Field> f = eventFields(code, me, code == 108 ? guid : std::string(), flags);
                f.push_back(Field::textField(kEvText, text));
                events.push_back({sessions, f});
                const User *u = userByDn(s, dn);
                // Reached after a delivery, so a refused or undeliverable message gets no
                // automatic reply. Event 121 goes back to the sending session alone.
                if (u && u->extra.contains("autoreply")) {
                    std::vector<Field> a = eventFields(121, dn, guid, flags);
                    a.push_back(Field::textField(kEvText, u->extra["autoreply"].get<std::string>()));
                    events.push_back({{session}, a});
                }
            }
        });
    });

    server.handle("sendinvite", [st](Server &s, int session, const Request &req) {
        return runConf(s, *st, session, req, Need::Participant,
                       [&](Conf &c, const std::string &guid, const std::string &me, Reply &reply,
                           std::vector<Event> &events) {
            std::string text = findText(req.fields, kTagText);
            for (const std::string &dn : dnsIn(req.fields)) {
                // Members and users already invited are passed over. As the list grows inside the
                // loop, a DN sent twice gets one invitation.
                if (has(c.participants, dn) || has(c.invitees, dn)) continue;
                const User *to = userByDn(s, dn);
                // Unlike with a message, the inviting user is not told about the refusal.
                if (to && srvPrivacyRefuses(s, *to, me)) continue;
                // Stored even if the user is signed out, because the next login lists conferences
                // with a waiting invitation.
                c.invitees.push_back(dn);
                std::vector<Field> inv = eventFields(117, me, guid, c.flags);
                if (!text.empty()) inv.push_back(Field::textField(kEvText, text));
                events.push_back({signInSessionsOfDn(s, dn), inv});
                // The other participants hear who was invited; the invitation text goes to the
                // invited user alone.
                toMembers(s, *st, events, c.participants, me, eventFields(118, dn, guid, c.flags));
            }
        });
    });

    server.handle("joinconf", [st](Server &s, int session, const Request &req) {
        std::string joiner;
        // Participants may join too, so a second session of a member gets the full record.
        Reply reply = runConf(s, *st, session, req, Need::Either,
                       [&](Conf &c, const std::string &guid, const std::string &me, Reply &reply,
                           std::vector<Event> &events) {
            // Taken off one list and put on the other under a single lock, so no other request
            // sees the user on both or on neither.
            drop(c.invitees, me);
            if (!has(c.participants, me)) c.participants.push_back(me);
            std::vector<Field> joined = eventFields(106, me, guid, c.flags);
            joined.push_back(Field::number(kEvRights, kTypeU32, 3));
            toMembers(s, *st, events, c.participants, me, joined);
            reply.fields.push_back(confReply(guid, c, true));
            // Stays empty when the body did not run, which tells the code after the lock whether
            // the join succeeded.
            joiner = me;
        });
        // A room's conference joined from an invitation names its room, as
        // the login does (the room lock after the conference lock).
        Field room;
        if (!joiner.empty() && srvChatRoomOf(guidOf(req), joiner, room)) reply.fields.push_back(std::move(room));
        return reply;
    });

    server.handle("rejectconf", [st](Server &s, int session, const Request &req) {
        return runConf(s, *st, session, req, Need::Invitee,
                       [&](Conf &c, const std::string &guid, const std::string &me, Reply &reply,
                           std::vector<Event> &events) {
            // Only members hear of it: an invitee's conference holds no one
            // else yet.
            drop(c.invitees, me);
            toMembers(s, *st, events, c.participants, me, eventFields(119, me, guid, c.flags));
        });
    });

    server.handle("leaveconf", [st](Server &s, int session, const Request &req) {
        std::string guid = guidOf(req);
        if (guid.empty()) return Reply();   // the two-party form names the other party: nothing to do
        Reply reply = runConf(s, *st, session, req, Need::Either,
                              [&](Conf &c, const std::string &guid, const std::string &me, Reply &reply,
                                  std::vector<Event> &events) {
            // Dropped first, so the list used for event 107 holds the remaining members.
            drop(c.participants, me);
            toMembers(s, *st, events, c.participants, me, eventFields(107, me, guid, c.flags));
        });
        // A room's conference: the session leaves the room too (after the
        // conference lock, which a join takes inside the room lock).
        if (!reply.result) srvChatLeave(guid, session);
        return reply;
    });

    server.handle("sendtyping", [st](Server &s, int session, const Request &req) {
        return runConf(s, *st, session, req, Need::Participant,
                       [&](Conf &c, const std::string &guid, const std::string &me, Reply &reply,
                           std::vector<Event> &events) {
            // Text "112" sends event 112; any other text sends 113. The record is known to exist,
            // as runConf took the GUID from it.
            uint32_t code = findText(confRecord(req)->items, kTagTyping) == "112" ? 112 : 113;
            toMembers(s, *st, events, c.participants, me, eventFields(code, me, guid, c.flags));
        });
    });

    server.handle("topic", [st](Server &s, int session, const Request &req) {
        return runConf(s, *st, session, req, Need::Participant,
                       [&](Conf &c, const std::string &guid, const std::string &me, Reply &reply,
                           std::vector<Event> &events) {
            // A missing or empty topic clears the present one, and the event then goes out without
            // a topic field.
            c.topic = findText(confRecord(req)->items, kTagTopic);
            std::vector<Field> f = eventFields(129, me, guid, c.flags);
            if (!c.topic.empty()) f.push_back(Field::textField(kEvTopic, c.topic));
            // No one is excepted, so the user who set the topic hears of it as well.
            toMembers(s, *st, events, c.participants, "", f);
        });
    });

    server.handle("removepart", [st](Server &s, int session, const Request &req) {
        return runConf(s, *st, session, req, Need::Participant,
                       [&](Conf &c, const std::string &guid, const std::string &me, Reply &reply,
                           std::vector<Event> &events) {
            const Field *rec = confRecord(req);
            // Copied out of the request before the lists change.
            std::string who = findText(rec->items, kTagDn), text = findText(rec->items, kTagText);
            // Taken off both lists, so this also withdraws an invitation that was not answered
            // yet.
            drop(c.participants, who);
            drop(c.invitees, who);
            std::vector<Field> removed = eventFields(132, me, guid, c.flags);
            removed.push_back(Field::number(kEvReason, kTypeU16, 1));
            if (!text.empty()) removed.push_back(Field::textField(kEvText, text));
            // The removed user is no longer in the list that toMembers reads and therefore gets
            // event 132 directly.
            events.push_back({signInSessionsOfDn(s, who), removed});
            // The remaining members, the one who asked included, see an ordinary leave: code 107
            // with the removed DN as its source.
            toMembers(s, *st, events, c.participants, "", eventFields(107, who, guid, c.flags));
        });
    });
}

}  // namespace tqsrv
