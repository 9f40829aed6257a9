// The world the test server's families share about who is signed in: each
// signed-in session bound to its user, each user's live presence, and each
// session's presence subscriptions, under one lock. A user is signed in
// while at least one of its sessions is bound; its presence lives as long
// as that. The sign-in family binds and unbinds sessions (also when a
// session closes without a logout); the others ask.
#ifndef TQSRV_SRVWORLD_H
#define TQSRV_SRVWORLD_H

#include <stdint.h>
#include <strings.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "srvcore.h"

namespace tqsrv {

struct Presence {
    uint16_t code = 1;   // the engine's presence numbers: 1 offline, 2 available, ...
    std::string text;
    uint32_t caps = 0;
};

// A signed-in session.
struct Binding {
    std::string userId;
    std::string dn;
    std::string device;   // the device's name, as "discdevice" names it
    std::string agent;
    std::string address;
    uint32_t loginTime = 0;
};

struct NoCase {
    bool operator()(const std::string &a, const std::string &b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct World {
    struct LiveUser {
        int sessions = 0;            // bound sessions
        bool hasPresence = false;    // set by a login or a status change
        Presence presence;
    };

    std::mutex lock;   // guards everything below; the Locked functions need it held
    std::map<int, Binding> bound;                             // session -> its user
    std::map<std::string, LiveUser> users;                    // user id -> while signed in
    std::map<int, std::set<std::string, NoCase>> watches;     // session -> DNs it asked "notify" for

    // Binds the session (a session bound to another user is unbound first,
    // see unbindLocked). Returns whether the user had no other session.
    bool bindLocked(int session, const Binding &binding);
    // Unbinds the session; false when it was not bound. `was` gets its
    // binding; `last` says whether it was its user's last session, whose
    // presence (when it had one, `presence`) is then gone.
    bool unbindLocked(int session, Binding *was = nullptr, bool *last = nullptr, bool *hadPresence = nullptr);
    // The sessions bound to the user, with their bindings.
    std::vector<std::pair<int, Binding>> sessionsOfLocked(const std::string &userId) const;
};

// The world of a server, made on first use; `fresh` replaces what a server
// that lived at the same address left (the sign-in family asks for it).
std::shared_ptr<World> srvWorld(Server &server, bool fresh = false);

}  // namespace tqsrv

#endif
