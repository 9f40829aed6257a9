// Presence pushes: who watches whom, and event 103 to each watcher.
#include "srvpresence.h"

#include <strings.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "srvsignin.h"

namespace tqsrv {

namespace {

enum : uint16_t {
    kTagEventCode = 6012,
    kTagSource = 6021,
    kTagEventStatus = 6014,
    kTagStatusText = 152,
    kTagExtra = 214,
};

struct NoCase {
    bool operator()(const std::string &a, const std::string &b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct Watches {
    std::mutex lock;
    std::map<int, std::set<std::string, NoCase>> bySession;   // session -> DNs it asked "notify" for
    std::map<std::string, Json> last;                         // user id -> last presence pushed
};

// Whether the fixture user's contact list holds the DN.
bool lists(const User &user, const std::string &dn)
{
    const Json &x = user.extra;
    if (!x.contains("list") || !x["list"].is_object() || !x["list"].contains("contacts")) return false;
    for (const Json &c : x["list"]["contacts"])
        if (c.is_object() && c.contains("dn") && c["dn"].is_string() &&
            !strcasecmp(c["dn"].get<std::string>().c_str(), dn.c_str()))
            return true;
    return false;
}

}  // namespace

void presencePush(Server &server, int cause, const std::string &userId, uint16_t status, const std::string &text,
                  uint32_t extra)
{
    const User *user = userById(server, userId);
    if (!user) return;
    auto watches = familyState<Watches>(server);
    {
        // What the presence queries answer from now on.
        Json now{{"code", status}, {"caps", extra}};
        if (!text.empty()) now["text"] = text;
        std::lock_guard<std::mutex> g(watches->lock);
        watches->last[user->id] = now;
    }
    if (user->dn.empty()) return;
    std::vector<Field> event{Field::number(kTagEventCode, kTypeU32, kEventPresence),
                             Field::textField(kTagSource, user->dn),
                             Field::number(kTagEventStatus, kTypeU16, status),
                             Field::textField(kTagStatusText, text),
                             Field::number(kTagExtra, kTypeU32, extra)};
    for (const SessionInfo &s : server.sessions()) {
        if (s.closed || s.id == cause) continue;
        bool watching;
        {
            std::lock_guard<std::mutex> g(watches->lock);
            auto it = watches->bySession.find(s.id);
            watching = it != watches->bySession.end() && it->second.count(user->dn);
        }
        std::string other;
        const User *watcher = !watching && signInUserOf(server, s.id, other) ? userById(server, other) : nullptr;
        if (watching || (watcher && lists(*watcher, user->dn))) server.pushEvent(s.id, event);
    }
}

Json presenceNow(Server &server, const User &user)
{
    auto watches = familyState<Watches>(server);
    if (!signInSessionsOf(server, user.id).empty()) {
        std::lock_guard<std::mutex> g(watches->lock);
        auto it = watches->last.find(user.id);
        if (it != watches->last.end()) return it->second;
    }
    return user.extra.contains("presence") && user.extra["presence"].is_object() ? user.extra["presence"]
                                                                                 : Json::object();
}

void presenceWatch(Server &server, int session, const std::vector<std::string> &dns, bool on)
{
    auto watches = familyState<Watches>(server);
    std::lock_guard<std::mutex> g(watches->lock);
    auto &set = watches->bySession[session];
    for (const std::string &dn : dns)
        if (on)
            set.insert(dn);
        else
            set.erase(dn);
}

void registerPresence(Server &server)
{
    std::shared_ptr<Watches> watches = familyState<Watches>(server, true);
    server.onSessionClosed([watches](Server &s, int session) {
        {
            std::lock_guard<std::mutex> g(watches->lock);
            watches->bySession.erase(session);
        }
        // A session that logged out is no longer bound: nothing more to say.
        std::string userId;
        if (signInUserOf(s, session, userId)) presencePush(s, session, userId, kPresenceOffline, "");
    });
}

}  // namespace tqsrv
