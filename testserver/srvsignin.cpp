// The sign-in handlers. A fixture user's entry may shape its login reply:
//   "result"       the login's result code (e.g. 0xD10B, 0xD14B, 0xD178)
//   "version", "revision"   tags 195 and 196 (default 11 and 3)
//   "omit"         tags to leave out, e.g. [153]
//   "auth_id", "user_id", "domain"   tags 199, 264, 162
//   "first", "last" and "name"       tags 116, 117, 118
//   "status"       {"code":4,"text":"away"}: tag 140 {151, 152}
//   "rights"       {"85":"1", ...}: texts of tags 85-88, 96-103, 232
//   "read_only"    [89, 92]: tag 91, a list of numbers
//   "keep_alive"   tag 200, minutes
//   "conferencing" {"url":..,"credentials":"1"}: tag 248 {302, 303}
//   "advanced"     {"address":..,"client_id":..,"signed_id":..}: 381, 377, 382
//   "list"         folders and contacts of tag 132 (srvcontacts.h)
//   "contacts"     N: one more folder of N generated contacts in tag 132
//   Tag 132 is the list as it stands at each login (srvlistchg.h).
//   "keep_settings" true: so are the settings of tags 72-80, 133 and 139
//                  (srvsettings.h); without it each login carries the
//                  fixture's own
//   "file_url"     tag 358, the file service's base URL; "{files}" becomes its port
//   "fields"       further fields in the control channel's JSON form
#include "srvsignin.h"
#include "srvpresence.h"

#include <strings.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "srvcontacts.h"
#include "srvlistchg.h"
#include "srvhttp.h"
#include "srvprotect.h"
#include "srvsettings.h"

namespace tqsrv {

namespace {

enum : uint16_t {
    kTagClientAddressReq = 24,
    kTagContactList = 132,
    kTagStatusList = 140,
    kTagStatus = 151,
    kTagStatusText = 152,
    kTagDn = 153,
    kTagProtocolVersion = 195,
    kTagProtocolRevision = 196,
    kTagAuthId = 199,
    kTagUserAgent = 201,
    kTagLocation = 212,
    kTagDeviceName = 216,
    kTagCredentials = 218,
    kTagDevices = 251,
    kTagDeviceAddress = 253,
    kTagDeviceType = 254,
    kTagDeviceLoginTime = 255,
    kTagDeviceIsMe = 256,
    kTagUserId = 264,
    kEventCode = 6012,
    // Not a tag: this is the value the kEventCode field carries when signOff ends a session.
    kEventServerDisconnect = 114,
};

// A missing key and a value that is not a string both give "", which addText in signInReplyFields
// then leaves out of the reply.
std::string text(const Json &j, const char *key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool omitted(const Json &j, uint16_t tag)
{
    auto it = j.find("omit");
    if (it == j.end() || !it->is_array()) return false;
    // Only unsigned JSON numbers count: [153] drops the DN, while ["153"] drops nothing.
    for (const Json &t : *it)
        if (t.is_number_unsigned() && t.get<unsigned>() == tag) return true;
    return false;
}

// State shared by the handlers. lock guards replies and passwords, world->lock guards the session
// bindings and presence; no method here takes one while holding the other. world must be set
// before a handler runs, since login and signOut use it unchecked.
struct SignIn {
    std::mutex lock;
    std::map<std::string, std::vector<Field>> replies;  // user id -> login reply, built once
    std::map<std::string, std::string> passwords;       // user id -> changed password
    std::shared_ptr<World> world;

    // The reference stays usable after the lock is released, because a std::map does not move its
    // elements and no entry is changed or erased once built. Callers must copy before they edit,
    // as login does.
    const std::vector<Field> &replyOf(const User &user)
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = replies.find(user.id);
        // signInReplyFields finishes before anything is inserted, so an exception from a malformed
        // fixture entry caches nothing and the next login builds again.
        if (it == replies.end()) it = replies.emplace(user.id, signInReplyFields(user)).first;
        return it->second;
    }

    std::string passwordOf(const User &user)
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = passwords.find(user.id);
        return it == passwords.end() ? user.password : it->second;
    }

    // Ends the session's sign-in: a logout, a session closed, or another
    // session of the user ending it. The user goes offline with its last
    // session.
    void signOut(Server &server, int session)
    {
        std::lock_guard<std::mutex> g(world->lock);
        Binding was;
        bool last = false, hadPresence = false;
        // The offline notice goes out only when a binding was removed, it was the user's last, and
        // unbindLocked reports a presence. Unbinding and notice share one lock, so a login cannot
        // come in between.
        if (world->unbindLocked(session, &was, &last, &hadPresence) && last && hadPresence)
            presenceGoneLocked(server, *world, session, was.userId);
    }

    // Ends another session of the user: event 114, then signed out.
    void signOff(Server &server, int session)
    {
        // The event goes first, while the session is still bound. signOut takes world->lock
        // itself, so callers must not hold it.
        server.pushEvent(session, {Field::number(kEventCode, kTypeU32, kEventServerDisconnect)});
        signOut(server, session);
    }

    Reply login(Server &server, int session, const Request &req);
};

Field deviceRecord(const Binding &b, bool me)
{
    return Field::list(kTagDevices, {Field::textField(kTagDeviceName, b.device),
                                     Field::textField(kTagUserAgent, b.agent),
                                     Field::textField(kTagDeviceAddress, b.address),
                                     Field::number(kTagDeviceType, kTypeU32, 1),
                                     Field::number(kTagDeviceLoginTime, kTypeU32, b.loginTime),
                                     Field::number(kTagDeviceIsMe, kTypeU32, me ? 1 : 0)});
}

// Checks the credentials, copies the cached reply, refreshes the parts that change between logins,
// then binds the session and adds the device list. Refused credentials end it early, with no
// fields and no binding.
Reply SignIn::login(Server &server, int session, const Request &req)
{
    Reply reply;
    Credentials seen;
    const User *user = nullptr;
    reply.result = signInCheckCredentials(server, req, seen, user);
    if (reply.result) return reply;

    const Json &x = user->extra;
    reply.result = x.value("result", 0u);
    reply.fields = replyOf(*user);
    // The contact list as it stands now, and the settings too where the
    // fixture asks for it.
    for (Field &f : reply.fields)
        if (f.tag == kTagContactList) f = srvListOf(*user);
    if (x.value("keep_settings", false)) {
        reply.fields.erase(std::remove_if(reply.fields.begin(), reply.fields.end(),
                                          [](const Field &f) { return srvIsSettingsTag(f.tag); }),
                           reply.fields.end());
        for (Field &f : srvSettingsAtLogin(server, *user)) reply.fields.push_back(std::move(f));
    }

    Binding me;
    me.userId = user->id;
    me.dn = user->dn;
    // Session 7 becomes "device-7", the name that "discdevice" later compares with.
    me.device = "device-" + std::to_string(session);
    if (const Field *f = findField(req.fields, kTagUserAgent)) me.agent = f->text;
    if (const Field *f = findField(req.fields, kTagClientAddressReq)) me.address = f->text;
    me.loginTime = (uint32_t)time(nullptr);
    std::vector<Field> devices;
    {
        // One lock covers listing the other sessions, binding this one and setting presence;
        // otherwise two logins of the same user at once could each miss the other. The own session
        // is skipped because it may already be bound from an earlier login.
        std::lock_guard<std::mutex> g(world->lock);
        for (auto &other : world->sessionsOfLocked(user->id))
            if (other.first != session) devices.push_back(deviceRecord(other.second, false));
        bool alone = world->bindLocked(session, me);
        // A status that another session of the user set stays.
        if (reply.result == 0 && alone) {
            // Anything but an object is treated as empty, since value() throws on other JSON
            // types; the defaults then give online, no text and caps 0.
            const Json presence = x.contains("presence") && x["presence"].is_object() ? x["presence"] : Json::object();
            Presence p;
            p.code = (uint16_t)presence.value("code", (unsigned)kPresenceOnline);
            p.text = presence.value("text", std::string());
            p.caps = presence.value("caps", 0u);
            presenceChangeLocked(server, *world, session, user->id, p);
        }
    }
    devices.push_back(deviceRecord(me, true));
    reply.fields.push_back(Field::list(kTagDevices, std::move(devices)));
    return reply;
}

}  // namespace

// Builds the part of the login reply that replyOf can cache; what changes between logins is filled
// in by login. Apart from the "fields" entries, each field goes through add, which applies "omit".
std::vector<Field> signInReplyFields(const User &user)
{
    const Json &x = user.extra;
    std::vector<Field> f;
    auto add = [&](Field field) {
        if (!omitted(x, field.tag)) f.push_back(std::move(field));
    };
    auto addText = [&](uint16_t tag, const std::string &value) {
        if (!value.empty()) add(Field::textField(tag, value));
    };
    add(Field::number(kTagProtocolVersion, kTypeU32, x.value("version", 11u)));
    add(Field::number(kTagProtocolRevision, kTypeU32, x.value("revision", 3u)));
    addText(kTagDn, user.dn);
    addText(kTagAuthId, text(x, "auth_id"));
    if (x.contains("status")) {
        const Json &s = x["status"];
        // {"code":4,"text":"away"} gives 151 "4" and 152 "away"; without a code, 151 is "2". This
        // is the reply's own status, separate from the "presence" that login sets.
        std::vector<Field> items{Field::textField(kTagStatus, std::to_string(s.value("code", 2u)))};
        if (s.contains("text")) items.push_back(Field::textField(kTagStatusText, s["text"].get<std::string>()));
        add(Field::list(kTagStatusList, std::move(items)));
    }
    // A stand-in: each login sends the list as it stands then (srvListOf).
    if (x.contains("contacts") || x.contains("list")) add(Field::list(kTagContactList, {}));
    // The keys are tag numbers in decimal: "85":"1" becomes tag 85 with the text "1". std::stoul
    // throws on a key that does not start with a number.
    if (x.contains("rights"))
        for (auto &kv : x["rights"].items()) add(Field::textField((uint16_t)std::stoul(kv.key()), kv.value().get<std::string>()));
    if (x.contains("read_only")) {
        std::vector<Field> tags;
        // [89, 92] becomes tag 91 holding two numbers, 89 and 92, each itself under tag 91.
        for (const Json &t : x["read_only"]) tags.push_back(Field::number(91, kTypeU32, t.get<unsigned>()));
        add(Field::list(91, std::move(tags), kTypeMulti));
    }
    addText(116, text(x, "first"));
    addText(117, text(x, "last"));
    if (user.name != user.id) addText(118, user.name);
    addText(162, text(x, "domain"));
    if (x.contains("keep_alive")) add(Field::number(200, kTypeU32, x["keep_alive"].get<unsigned>()));
    if (x.contains("conferencing")) {
        const Json &c = x["conferencing"];
        std::vector<Field> items;
        if (c.contains("url")) items.push_back(Field::textField(302, c["url"].get<std::string>()));
        if (c.contains("credentials")) items.push_back(Field::textField(303, c["credentials"].get<std::string>()));
        add(Field::list(248, std::move(items)));
    }
    addText(kTagUserId, text(x, "user_id"));
    std::string url = text(x, "file_url");
    size_t port = url.find("{files}");
    // Seven is the length of "{files}"; with port 8080, "host:{files}/x" becomes "host:8080/x".
    // The reply is cached, so the port is the one known when the user's reply was first built.
    if (port != std::string::npos) url.replace(port, 7, std::to_string(fileServicePort()));
    addText(358, url);
    if (x.contains("advanced")) {
        const Json &v = x["advanced"];
        addText(381, text(v, "address"));
        addText(377, text(v, "client_id"));
        addText(382, text(v, "signed_id"));
    }
    // These bypass "omit", so a fixture can omit a built-in tag and supply its own field with the
    // same number.
    if (x.contains("fields"))
        for (Field &e : fieldsFromJson(x["fields"])) f.push_back(std::move(e));
    return f;
}

void registerSignIn(Server &server)
{
    auto state = familyState<SignIn>(server, true);
    state->world = srvWorld(server, true);
    server.handle("login", [state](Server &s, int session, const Request &req) { return state->login(s, session, req); });
    // There is no sign-in check: signOut does nothing more when unbindLocked returns false, so a
    // session that is not signed in gets the same reply.
    server.handle("logout", [state](Server &s, int session, const Request &) {
        state->signOut(s, session);
        return Reply();
    });
    // A session that drops without a logout is signed out as it closes.
    server.onSessionClosed([state](Server &s, int session) { state->signOut(s, session); });
    server.handle("isolate", [state](Server &s, int session, const Request &) {
        Reply reply;
        std::string userId;
        if (!signInUserOf(s, session, userId)) {
            reply.result = kResultNotSignedIn;
            return reply;
        }
        // signInSessionsOf returns a copy made under world->lock, which is released again by now;
        // signOff takes that lock itself, and one thread cannot lock a std::mutex twice.
        for (int other : signInSessionsOf(s, userId))
            if (other != session) state->signOff(s, other);
        return reply;
    });
    server.handle("discdevice", [state](Server &s, int session, const Request &req) {
        Reply reply;
        std::string userId;
        const Field *name = findField(req.fields, kTagDeviceName);
        if (!signInUserOf(s, session, userId)) {
            reply.result = kResultNotSignedIn;
            return reply;
        }
        // This stays the answer unless a match is found: no name, an unknown name and the
        // session's own device all end here.
        reply.result = kResultNoDevice;
        std::vector<std::pair<int, Binding>> others;
        {
            std::lock_guard<std::mutex> g(state->world->lock);
            others = state->world->sessionsOfLocked(userId);
        }
        for (auto &other : others) {
            if (other.first == session || !name || strcasecmp(other.second.device.c_str(), name->text.c_str()))
                continue;
            state->signOff(s, other.first);
            reply.result = 0;
            break;
        }
        return reply;
    });
    // The user's live status, pushed to its watchers.
    server.handle("setstatus", [state](Server &s, int session, const Request &req) {
        Reply reply;
        std::string userId;
        if (!signInUserOf(s, session, userId)) {
            reply.result = kResultNotSignedIn;
            return reply;
        }
        const Field *code = findField(req.fields, 151), *text = findField(req.fields, 152);
        // A missing or unreadable code becomes 0, and codes outside 1 to 65535 leave the presence
        // as it is: "4" is set, "abc" and "70000" are ignored.
        unsigned long status = code && code->hasText ? strtoul(code->text.c_str(), nullptr, 10) : 0;
        if (status > 0 && status <= 0xFFFF) {
            // Starts from a fresh Presence, so a request without tag 152 does not carry the old
            // text over.
            Presence p;
            p.code = (uint16_t)status;
            if (text && text->hasText) p.text = text->text;
            std::lock_guard<std::mutex> g(state->world->lock);
            presenceChangeLocked(s, *state->world, session, userId, p);
        }
        return reply;
    });
    // Shared by "setlocation" and "ping": both only check that the session is signed in, and the
    // request's fields are not read.
    auto signedIn = [](Server &s, int session, const Request &) {
        Reply reply;
        std::string userId;
        if (!signInUserOf(s, session, userId)) reply.result = kResultNotSignedIn;
        return reply;
    };
    server.handle("setlocation", signedIn);
    server.handle("ping", signedIn);
    server.handle("getcontacts", [state](Server &s, int session, const Request &) {
        Reply reply;
        std::string userId;
        const User *user = signInUserOf(s, session, userId) ? userById(s, userId) : nullptr;
        if (!user) {
            reply.result = kResultNotSignedIn;
            return reply;
        }
        // The cached reply only tells whether the user has a list at all; the content comes from
        // srvListOf. A user without one gets a reply with no fields.
        for (const Field &f : state->replyOf(*user))
            if (f.tag == kTagContactList) reply.fields.push_back(srvListOf(*user));
        return reply;
    });
}

// Takes world->lock, so it must not be called with that lock held. userId is left as it was when
// the session is not bound.
bool signInUserOf(Server &server, int session, std::string &userId)
{
    auto world = srvWorld(server);
    std::lock_guard<std::mutex> g(world->lock);
    auto it = world->bound.find(session);
    if (it == world->bound.end()) return false;
    userId = it->second.userId;
    return true;
}

const User *signInUser(Server &server, int session)
{
    std::string id;
    return signInUserOf(server, session, id) ? userById(server, id) : nullptr;
}

std::string signInDnOf(Server &server, int session)
{
    const User *u = signInUser(server, session);
    return u ? u->dn : std::string();
}

std::vector<int> signInSessionsOf(Server &server, const std::string &userId)
{
    auto world = srvWorld(server);
    std::vector<int> out;
    std::lock_guard<std::mutex> g(world->lock);
    for (auto &s : world->sessionsOfLocked(userId)) out.push_back(s.first);
    return out;
}

std::vector<int> signInSessionsOfDn(Server &server, const std::string &dn)
{
    auto world = srvWorld(server);
    std::vector<int> out;
    std::lock_guard<std::mutex> g(world->lock);
    // Bindings of users without a DN are skipped, so an empty dn matches no session.
    for (auto &kv : world->bound)
        if (!kv.second.dn.empty() && !strcasecmp(kv.second.dn.c_str(), dn.c_str())) out.push_back(kv.first);
    return out;
}

// seen is filled as soon as the text splits, even for an unknown user or a wrong password; user is
// non-null only when the result is 0.
uint32_t signInCheckCredentials(Server &server, const Request &req, Credentials &seen, const User *&user)
{
    seen = Credentials();
    user = nullptr;
    const Field *cred = findField(req.fields, kTagCredentials);
    std::string plain;
    if (!cred || !cred->hasText || !unprotectText(1, cred->text, plain)) return kResultBadCredentials;
    // "id:middle:password": the id and the middle part hold no ':'; the
    // password may.
    size_t a = plain.find(':'), b = a == std::string::npos ? a : plain.find(':', a + 1);
    uint32_t result = kResultBadCredentials;
    // "bob:cn=bob:a:b" has a = 3 and b = 10, giving id "bob", middle "cn=bob" and password "a:b".
    // With fewer than two colons b is npos and the result stays kResultBadCredentials.
    if (b != std::string::npos) {
        seen.readable = true;
        seen.id = plain.substr(0, a);
        seen.middle = plain.substr(a + 1, b - a - 1);
        user = userById(server, seen.id);
        if (!user) result = kResultUserNotFound;
        else if (plain.compare(b + 1, std::string::npos, signInPassword(server, *user)) != 0) result = kResultBadPassword;
        else result = 0;
    }
    // The id and middle part are already copied to seen and the password is compared, so plain
    // must not be read below this line.
    std::fill(plain.begin(), plain.end(), '\0');
    if (result) user = nullptr;
    return result;
}

// Kept beside the fixture, whose user.password does not change. The key must be the user's id,
// since passwordOf looks it up by user.id.
void signInSetPassword(Server &server, const std::string &userId, const std::string &password)
{
    auto state = familyState<SignIn>(server);
    std::lock_guard<std::mutex> g(state->lock);
    state->passwords[userId] = password;
}

std::string signInPassword(Server &server, const User &user)
{
    return familyState<SignIn>(server)->passwordOf(user);
}

}  // namespace tqsrv
