// Presence pushes: who watches whom, and event 103 to each watcher.
#include "srvpresence.h"

#include "srvlistchg.h"

#include <strings.h>

namespace tqsrv {

namespace {

enum : uint16_t {
    kTagEventCode = 6012,
    kTagSource = 6021,
    kTagEventStatus = 6014,
    kTagStatusText = 152,
    kTagExtra = 214,
};

// Reads the world's watches and bound sessions, so the caller must hold its lock. The event is
// built once and the same fields go to every watcher.
void pushLocked(Server &server, World &world, int cause, const User &user, const Presence &p)
{
    // Without a DN the event would have no source, and there would be nothing to look up in the
    // watchers' lists.
    if (user.dn.empty()) return;
    std::vector<Field> event{Field::number(kTagEventCode, kTypeU32, kEventPresence),
                             Field::textField(kTagSource, user.dn),
                             Field::number(kTagEventStatus, kTypeU16, p.code),
                             Field::textField(kTagStatusText, p.text),
                             Field::number(kTagExtra, kTypeU32, p.caps)};
    for (const SessionInfo &s : server.sessions()) {
        if (s.closed || s.id == cause) continue;
        auto w = world.watches.find(s.id);
        bool watching = w != world.watches.end() && w->second.count(user.dn);
        // The contact list is consulted only when the session has not subscribed to the DN, so a
        // session that both subscribes and lists the user still gets one event. A session with no
        // subscription and no signed-in user gets none.
        auto b = watching ? world.bound.end() : world.bound.find(s.id);
        const User *watcher = b != world.bound.end() ? userById(server, b->second.userId) : nullptr;
        if (watching || (watcher && srvListHolds(*watcher, user.dn))) server.pushEvent(s.id, event);
    }
}

}  // namespace

void presenceChangeLocked(Server &server, World &world, int cause, const std::string &userId, const Presence &p)
{
    const User *user = userById(server, userId);
    auto live = world.users.find(userId);
    // Needs the user's entry in world.users to exist already: for a user who is not there, nothing
    // is stored and nobody is told.
    if (!user || live == world.users.end()) return;
    live->second.hasPresence = true;
    live->second.presence = p;
    pushLocked(server, world, cause, *user, p);
}

// Only sends the event. The live entry in world.users is left as it is, so removing it is up to
// the caller.
void presenceGoneLocked(Server &server, World &world, int cause, const std::string &userId)
{
    const User *user = userById(server, userId);
    if (user) pushLocked(server, world, cause, *user, Presence{kPresenceOffline, "", 0});
}

Json presenceNow(Server &server, const User &user)
{
    auto world = srvWorld(server);
    {
        // Takes the world's lock itself, and a std::mutex cannot be locked twice by one thread, so
        // this must not be called from code that holds it, such as the two Locked functions above.
        std::lock_guard<std::mutex> g(world->lock);
        auto it = world->users.find(user.id);
        if (it != world->users.end() && it->second.hasPresence) {
            const Presence &p = it->second.presence;
            Json now{{"code", p.code}, {"caps", p.caps}};
            if (!p.text.empty()) now["text"] = p.text;
            return now;
        }
    }
    // The result is an object in each case, possibly an empty one, so callers can read "code" with
    // a default, as the search does with 1 for offline.
    return user.extra.contains("presence") && user.extra["presence"].is_object() ? user.extra["presence"]
                                                                                 : Json::object();
}

void presenceWatch(Server &server, int session, const std::vector<std::string> &dns, bool on)
{
    auto world = srvWorld(server);
    std::lock_guard<std::mutex> g(world->lock);
    // Creates the session's set on first use. Adding a DN twice keeps one entry, and removing one
    // that is not there does nothing.
    auto &set = world->watches[session];
    for (const std::string &dn : dns)
        if (on)
            set.insert(dn);
        else
            set.erase(dn);
}

void registerPresence(Server &server)
{
    server.onSessionClosed([](Server &s, int session) {
        auto world = srvWorld(s);
        std::lock_guard<std::mutex> g(world->lock);
        world->watches.erase(session);
    });
}

}  // namespace tqsrv
