// The settings family: each fixture user's settings start as its login
// reply has them and change with the requests below.
#include "srvsettings.h"

#include <strings.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "srvprotect.h"
#include "srvlistchg.h"
#include "srvsignin.h"

namespace tqsrv {

namespace {

enum : uint16_t {
    kTagDefaultDeny = 72,
    kTagAllowed = 73,
    kTagDenied = 75,
    kTagLastPrivacy = 80,
    kTagContactList = 132,
    kTagSettings = 133,
    kTagDetails = 134,
    kTagSaved = 139,
    kTagSavedEntry = 140,
    kTagAutoUpdate = 142,
    kTagStatus = 151,
    kTagDn = 153,
    kTagSavedName = 154,
    kTagAllow = 159,
    kTagDeny = 160,
    kTagOwnDn = 218,
    kTagPassword = 219,
    kTagNewPassword = 220,
    kTagSetting = 6024,
    kTagSettingName = 6022,
    kEventCode = 6012,
    kEventFlags = 6027,
    kEventSource = 6021,
    kEventSettingsChanged = 137,
};

enum : uint8_t { kMethodRemove = 2, kMethodAdd = 5, kMethodSet = 6 };

// Names and DNs are compared without regard to case, so a change finds its entry even when the
// client writes the name differently.
bool sameText(const std::string &a, const std::string &b) { return !strcasecmp(a.c_str(), b.c_str()); }

// One user's settings as the server keeps them: the fields of tags 72-80,
// 133 and 139, by tag.
using Store = std::map<uint16_t, Field>;

// The state all handlers of this family share. The one lock guards both maps, and references into
// a store are good only while it is held.
struct Settings {
    std::mutex lock;
    std::map<std::string, Store> stores;   // user id -> fields
    // Auto-update settings the control channel set, by user id; they take
    // the place of the fixture's "ausettings".
    std::map<std::string, std::vector<Field>> autoUpdate;

    // The user's store, made from its login reply on first use. The
    // caller holds the lock.
    Store &storeOf(const User &user)
    {
        // Once made, the store is returned as it stands, so a user's changes outlast the session
        // that made them and the login reply's fields are not read again.
        auto it = stores.find(user.id);
        if (it != stores.end()) return it->second;
        Store &s = stores[user.id];
        // Runs with the lock held, so signInReplyFields must not call back into the functions here
        // that take it. When a tag comes twice, emplace keeps the first field.
        for (const Field &f : signInReplyFields(user))
            if (srvIsSettingsTag(f.tag)) s.emplace(f.tag, f);
        return s;
    }
};

// Applies the entries of a change list to a structured list: removal by
// name, addition (replacing an entry of that name).
void applyEntries(Field &list, const std::vector<Field> &changes, uint16_t nameTag)
{
    for (const Field &c : changes) {
        std::string name = findText(c.items, nameTag);
        // Adding and setting also remove the old entry first, which keeps one entry per name and
        // puts the changed one last: A, B with a set of A becomes B, A. Entries with another
        // method are ignored.
        if (c.method == kMethodRemove || c.method == kMethodAdd || c.method == kMethodSet) {
            for (auto it = list.items.begin(); it != list.items.end(); ++it)
                if (sameText(findText(it->items, nameTag), name)) {
                    // Erasing ends the use of the iterator, so the loop has to stop here; at most
                    // one entry goes per change.
                    list.items.erase(it);
                    break;
                }
        }
        if (c.method == kMethodAdd || c.method == kMethodSet) {
            // The method says how to change the list and is no part of the setting. It is cleared
            // on the entry and its direct members, so that later replies give the entry as plain
            // state.
            Field kept = c;
            kept.method = 0;
            for (Field &p : kept.items) p.method = 0;
            list.items.push_back(kept);
        }
    }
}

Field &listIn(Store &store, uint16_t tag)
{
    auto it = store.find(tag);
    // A missing list is created empty and stays in the store. The get requests can therefore
    // always answer with a list, and later logins carry the empty one too.
    if (it == store.end()) it = store.emplace(tag, Field::list(tag, {})).first;
    return it->second;
}

// Adds a name to a privacy tag: one text, or a list of several.
void privacyAdd(Store &store, uint16_t tag, const std::string &name)
{
    auto it = store.find(tag);
    if (it == store.end()) {
        store.emplace(tag, Field::textField(tag, name));
        return;
    }
    Field &f = it->second;
    // Turns the single text into a list holding it, before the new name is added. With "cn=a"
    // stored, adding "cn=b" gives a kTypeMulti field of two texts; further names are just
    // appended. The right side is built complete from the old text before it replaces the field.
    if (f.type != kTypeMulti) f = Field::list(tag, {Field::textField(tag, f.text)}, kTypeMulti);
    f.items.push_back(Field::textField(tag, name));
}

void privacyRemove(Store &store, uint16_t tag, const std::string &name)
{
    auto it = store.find(tag);
    if (it == store.end()) return;
    Field &f = it->second;
    if (f.type != kTypeMulti) {
        // Removing the only name drops the tag altogether, so the privacy reply no longer has it.
        if (sameText(f.text, name)) store.erase(it);
        return;
    }
    // A kTypeMulti field keeps its form however few names are left; an empty one names nobody.
    for (auto e = f.items.begin(); e != f.items.end(); ++e)
        if (sameText(e->text, name)) {
            f.items.erase(e);
            break;
        }
}

// Both ends of the range count, and the fields come out in rising tag order because the store is a
// map by tag.
std::vector<Field> storeFields(Store &store, uint16_t from, uint16_t to)
{
    std::vector<Field> out;
    for (auto &kv : store)
        if (kv.first >= from && kv.first <= to) out.push_back(kv.second);
    return out;
}

// The fields of "ausettings USER {...}": named members as the texts of
// their tags (numbers written as decimal text).
std::vector<Field> autoUpdateFields(const Json &j)
{
    static const std::pair<const char *, uint16_t> kNames[] = {
        {"description", 15}, {"version", 16}, {"date", 17}, {"grace", 18},
        {"available_date", 19}, {"available_version", 20}, {"mode", 21}};
    if (!j.is_object()) throw std::runtime_error("the auto-update settings must be an object");
    std::vector<Field> fields;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto *named = std::find_if(std::begin(kNames), std::end(kNames),
                                         [&](const auto &n) { return it.key() == n.first; });
        // An unknown name fails the command instead of being skipped, so a misspelt member shows
        // up in the control answer.
        if (named == std::end(kNames)) throw std::runtime_error("no auto-update setting named " + it.key());
        const Json &v = it.value();
        if (!v.is_string() && !v.is_number_integer()) throw std::runtime_error(it.key() + " must be a text or a number");
        // A text is used without its JSON quotes, a whole number as its digits: {"grace": 3}
        // becomes tag 18 with the text "3". Fractions and booleans were refused above.
        fields.push_back(Field::textField(named->second, v.is_string() ? v.get<std::string>() : v.dump()));
    }
    return fields;
}

// Plain text of a field protected with the login key; false when it is
// missing or does not decode.
bool unprotected(const Request &req, uint16_t tag, std::string &plain)
{
    const Field *f = findField(req.fields, tag);
    // Tests for the field and its text before decoding, so a request that leaves the tag out
    // simply yields false.
    return f && f->hasText && unprotectText(1, f->text, plain);
}

}  // namespace

// The handlers call this with the settings lock held, so it must not take that lock. The session
// that made the change is left out, as it has its own reply, and a session that is not signed in
// causes no events.
void srvPushSettingsChanged(Server &server, int session, uint32_t flags)
{
    std::string id, dn;
    if (!signInUserOf(server, session, id)) return;
    for (const User &u : server.users())
        if (u.id == id) dn = u.dn;
    // The user's own DN is the event's source.
    for (int other : signInSessionsOf(server, id))
        if (other != session)
            server.pushEvent(other, {Field::number(kEventCode, kTypeU32, kEventSettingsChanged),
                                     Field::textField(kEventSource, dn),
                                     Field::number(kEventFlags, kTypeU32, flags)});
}

namespace {

// Whether a privacy field (one text, or a list of texts) names the DN.
bool privacyNames(const Store &store, uint16_t tag, const std::string &dn)
{
    // A tag the store lacks names nobody, which is the usual case for a user with no such list.
    auto it = store.find(tag);
    if (it == store.end()) return false;
    const Field &f = it->second;
    if (f.type != kTypeMulti) return f.hasText && sameText(f.text, dn);
    for (const Field &e : f.items)
        if (sameText(e.text, dn)) return true;
    return false;
}

}  // namespace

bool srvPrivacyRefuses(Server &server, const User &recipient, const std::string &senderDn)
{
    auto state = familyState<Settings>(server);
    // Without the settings family there are no lists to consult, so nobody is refused.
    if (!state) return false;
    std::lock_guard<std::mutex> g(state->lock);
    // A recipient who has not used the settings yet gets the store made here, so the fixture's
    // privacy counts from the first question on.
    const Store &st = state->storeOf(recipient);
    // The denied names are tested first and win: a sender on both kinds of list is refused. Each
    // kind is read from its tag and the next one, 75 and 76 here, 73 and 74 for the allowed below.
    for (uint16_t tag : {uint16_t(kTagDenied), uint16_t(kTagDenied + 1)})
        if (privacyNames(st, tag, senderDn)) return true;
    auto deny = st.find(kTagDefaultDeny);
    // Unless the default is "1", whoever is not denied gets through and the allowed names do not
    // matter. With 72 as "1" and 73 as "cn=a", a message from cn=a is accepted and one from cn=b
    // is refused.
    if (deny == st.end() || deny->second.text != "1") return false;
    for (uint16_t tag : {uint16_t(kTagAllowed), uint16_t(kTagAllowed + 1)})
        if (privacyNames(st, tag, senderDn)) return false;
    return true;
}

// Needs registerSettings to have run, as the state is used without a test. Takes the lock itself,
// so it must not be called from a withStore handler, and returns copies that stay good after the
// lock is released.
std::vector<Field> srvSettingsAtLogin(Server &server, const User &user)
{
    auto state = familyState<Settings>(server);
    std::lock_guard<std::mutex> g(state->lock);
    Store &st = state->storeOf(user);
    std::vector<Field> out;
    for (auto &kv : st) out.push_back(kv.second);
    return out;
}

// Decides what storeOf takes from the login reply: the range 72 to 80, both ends included, and the
// two lists 133 and 139. A tag left out here never enters the store at login.
bool srvIsSettingsTag(uint16_t tag)
{
    return (tag >= kTagDefaultDeny && tag <= kTagLastPrivacy) || tag == kTagSettings || tag == kTagSaved;
}

void registerSettings(Server &server)
{
    auto state = familyState<Settings>(server, true);
    // Runs a handler on the session's store; sessions not logged in get
    // kResultNotSignedIn.
    auto withStore = [state](const std::function<void(Server &, int, const User &, Store &, const Request &, Reply &)> &f) {
        return [state, f](Server &s, int session, const Request &req) {
            Reply reply;
            const User *user = signInUser(s, session);
            if (!user) {
                reply.result = kResultNotSignedIn;
                return reply;
            }
            // Taken after the sign-in test and held for the whole handler, including its pushes.
            // The handlers can change the store freely but must not lock again, and a session that
            // reacts to an event at once waits here until the change is complete.
            std::lock_guard<std::mutex> g(state->lock);
            f(s, session, *user, state->storeOf(*user), req, reply);
            return reply;
        };
    };

    server.handle("getcustomstatus", withStore([](Server &, int, const User &, Store &st, const Request &, Reply &reply) {
        reply.fields.push_back(listIn(st, kTagSaved));
    }));
    server.handle("getclientsettings", withStore([](Server &, int, const User &, Store &st, const Request &, Reply &reply) {
        reply.fields.push_back(listIn(st, kTagSettings));
    }));
    server.handle("getprivacy", withStore([](Server &, int, const User &, Store &st, const Request &, Reply &reply) {
        reply.fields = storeFields(st, kTagDefaultDeny, kTagLastPrivacy);
    }));
    server.handle("updateattribs", withStore([](Server &s, int session, const User &, Store &st, const Request &req, Reply &) {
        // The three parts are independent and one request may carry any of them. Saved statuses
        // and client settings push an event each, so a request with both gives the other sessions
        // two events with different flags.
        if (const Field *saved = findField(req.fields, kTagSaved)) {
            applyEntries(listIn(st, kTagSaved), saved->items, kTagSavedName);
            srvPushSettingsChanged(s, session, kSettingsChangedSaved);
        }
        if (const Field *settings = findField(req.fields, kTagSettings)) {
            applyEntries(listIn(st, kTagSettings), settings->items, kTagSettingName);
            srvPushSettingsChanged(s, session, kSettingsChangedClient);
        }
        // Passed on with the settings lock held, so the contact-list code must not call back into
        // functions here that take it.
        if (const Field *list = findField(req.fields, kTagContactList)) srvListApplyChange(s, session, *list);
    }));
    server.handle("updatesettings", withStore([](Server &s, int session, const User &, Store &st, const Request &req, Reply &) {
        // Here the entries stand directly among the request's fields, not inside a 133 list as in
        // "updateattribs". They are gathered first so that the same routine can apply them, and
        // the other sessions get one event however many there are.
        std::vector<Field> entries;
        for (const Field &f : req.fields)
            if (f.tag == kTagSetting) entries.push_back(f);
        applyEntries(listIn(st, kTagSettings), entries, kTagSettingName);
        srvPushSettingsChanged(s, session, kSettingsChangedClient);
    }));
    server.handle("createblock", withStore([](Server &s, int session, const User &, Store &st, const Request &req, Reply &reply) {
        const Field *allow = findField(req.fields, kTagAllow), *deny = findField(req.fields, kTagDeny);
        // When a request carries both, the allow name is used and the deny name is ignored. A
        // chosen field without a text is refused before anything is stored.
        const Field *name = allow ? allow : deny;
        if (!name || !name->hasText) {
            reply.result = kResultBadRequest;
            return;
        }
        uint16_t tag = allow ? kTagAllowed : kTagDenied;
        privacyAdd(st, tag, name->text);
        // The reply gives back the stored tag, 73 or 75, in place of the request's 159 or 160,
        // with the add method, so the client can tell which list has grown.
        Field update = Field::textField(tag, name->text);
        update.method = kMethodAdd;
        reply.fields.push_back(update);
        srvPushSettingsChanged(s, session, kSettingsChangedPrivacy);
    }));
    server.handle("updateblocks", withStore([](Server &s, int session, const User &, Store &st, const Request &req, Reply &) {
        for (const Field &f : req.fields) {
            // Two kinds of field have an effect: 72 with method 6 replaces the default, and 73 to
            // 80 with method 2 remove a name. So {75, method 2, "cn=a"} takes cn=a off the denied
            // names. Other fields are passed over, as names are added by "createblock".
            if (f.tag == kTagDefaultDeny && f.method == kMethodSet) st[kTagDefaultDeny] = Field::textField(kTagDefaultDeny, f.text);
            else if (f.tag > kTagDefaultDeny && f.tag <= kTagLastPrivacy && f.method == kMethodRemove)
                privacyRemove(st, f.tag, f.text);
        }
        // Sent once per request, even when no field changed anything.
        srvPushSettingsChanged(s, session, kSettingsChangedPrivacy);
    }));
    server.handle("getausettings", [state](Server &s, int session, const Request &) {
        Reply reply;
        const User *user = signInUser(s, session);
        if (!user) {
            reply.result = kResultNotSignedIn;
            return reply;
        }
        {
            // The control channel's settings come before the fixture's. The lock covers only this
            // lookup, since the fixture data below is not part of the shared state.
            std::lock_guard<std::mutex> g(state->lock);
            auto set = state->autoUpdate.find(user->id);
            if (set != state->autoUpdate.end()) {
                reply.fields.push_back(Field::list(kTagAutoUpdate, set->second));
                return reply;
            }
        }
        // A user with neither kind of settings gets a successful reply without the 142 field.
        if (user->extra.contains("ausettings"))
            reply.fields.push_back(Field::list(kTagAutoUpdate, fieldsFromJson(user->extra["ausettings"])));
        return reply;
    });
    // "ausettings USER {...}" serves these settings to the user from now
    // on; "ausettings USER null" goes back to the fixture's.
    server.controlVerb("ausettings", [state](const std::string &rest) {
        Json answer = {{"ok", true}};
        try {
            std::string user, settings;
            Server::splitControl(rest, user, settings);
            if (user.empty()) throw std::runtime_error("ausettings USER {...} or ausettings USER null");
            // A command with a user but no settings counts as null, so "ausettings USER" goes back
            // to the fixture's settings too. Text that is not JSON throws and becomes the error in
            // the answer.
            Json j = Json::parse(settings.empty() ? std::string("null") : settings);
            std::lock_guard<std::mutex> g(state->lock);
            // The user name is not checked against the fixtures; settings for an unknown one are
            // kept but no session asks for them.
            if (j.is_null()) state->autoUpdate.erase(user);
            else state->autoUpdate[user] = autoUpdateFields(j);
        } catch (const std::exception &e) {
            answer = {{"ok", false}, {"error", e.what()}};
        }
        return jsonDump(answer);
    });
    server.handle("updateparams", [state](Server &s, int session, const Request &req) {
        Reply reply;
        const User *user = signInUser(s, session);
        std::string dn, password, fresh;
        // The order matters: `user` is tested first because its DN and password are read at the
        // end, and the two decoded texts have to be filled before they are compared. The DN is
        // compared without regard to case, the password exactly.
        bool ok = user && unprotected(req, kTagOwnDn, dn) && unprotected(req, kTagPassword, password) &&
                  sameText(dn, user->dn) && password == signInPassword(s, *user);
        // A request without the new password only checks the current one: the result is 0 when it
        // is right, and nothing is changed.
        bool change = findField(req.fields, kTagNewPassword) != nullptr;
        // An empty new password, or one that does not decode, is answered like a wrong current one
        // and leaves the old password in force.
        if (ok && change) ok = unprotected(req, kTagNewPassword, fresh) && !fresh.empty();
        // `ok` is also false when nobody is signed in, so this case has to be tested first to get
        // its own result. The password is set only after both tests have passed.
        if (!user) reply.result = kResultNotSignedIn;
        else if (!ok) reply.result = kResultBadPassword;
        else if (change) signInSetPassword(s, user->id, fresh);
        std::fill(password.begin(), password.end(), '\0');
        std::fill(fresh.begin(), fresh.end(), '\0');
        return reply;
    });
    // "getdetails" is answered by the contacts family (srvcontacts.h).
}

}  // namespace tqsrv
