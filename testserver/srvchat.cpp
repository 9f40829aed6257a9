// The chat-room family of the test server.
#include "srvchat.h"

#include <stdio.h>
#include <strings.h>
#include <time.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "srvconf.h"
#include "srvprotect.h"
#include "srvsignin.h"

namespace tqsrv {

namespace {

// Answers chat-room requests from one list of rooms in memory, which a fixture fills and clients
// then change. A wrapper turns away sessions without a signed-in user; the handlers then find the
// room by name under the lock of the shared Chat object, check the user's rights and answer with
// field records. Events for joined sessions are collected under that lock and sent once it is
// released. A search runs over several requests: it copies the room names first, then hands out
// records batch by batch until it ends or is stopped. A join also enters the room's conference
// while the chat lock is held, so the order of locks is chat first, conference second.
enum : uint16_t {
    kTagDescription = 23,
    kTagName = 105,
    kTagOwner = 108,
    kTagCreator = 110,
    kTagCreatorName = 111,
    kTagCreated = 112,
    kTagConference = 128,
    kTagBatch = 134,
    kTagRoom = 143,
    kTagAccess = 144,
    kTagAccessEntry = 145,
    kTagGuid = 146,
    kTagDn = 153,
    kTagParticipants = 170,
    kTagWanted = 173,
    kTagState = 179,
    kTagSearchId = 186,
    kTagConfFlags = 191,
    kTagRights = 203,
    kTagTopic = 204,
    kTagPasswordRequired = 205,
    kTagOwnRights = 206,
    kTagHaveTable = 207,
    kTagCount = 208,
    kTagCountsOnly = 209,
    kTagMember = 210,
    kTagOldPassword = 218,
    kTagNewPassword = 219,
    // Events.
    kTagEventOldName = 154,
    kTagEventNewName = 6008,
    kTagEventFlags = 6009,
    kTagEventRights = 6010,
    kTagEventCode = 6012,
    kTagEventList = 6015,
    kTagEventGuid = 6017,
    kTagEventOwner = 6020,
    kTagEventSource = 6021,
};

// The rights are bits. kDefaultRights (3) holds neither bit 4 nor bit 0x10, the two that the
// update and password handlers test for; kAllRights (0x1F) holds both. kChatFlag marks a room's
// conference and must equal the constant of that name in srvconf.cpp.
enum : uint32_t { kChatFlag = 0x100, kAllRights = 0x1F, kDefaultRights = 3, kDefaultBatch = 100 };
// The field method that removes a value. Method 1, written as a plain number below, marks a field
// that updates and creation pass over.
enum : uint8_t { kDelete = 2 };

// Rooms are held by value in a vector, so a pointer to one lasts until a room is added or erased,
// and is to be used under the chat lock alone.
struct Room {
    std::string name;
    std::vector<Field> props;   // every property but 105, 144, 205, 206 and 208
    // The order of entries does not decide a user's rights: an entry for the DN beats "*" wherever
    // it stands.
    std::vector<std::pair<std::string, std::string>> access;   // DN ("*": default) -> rights text
    std::string password;
    std::string guid;
    // A head count given by the fixture. Joins do not change it; records add the joined sessions
    // to it.
    uint32_t participants = 0;
    // Holds sessions, not users: someone joined from two sessions counts twice, while a repeated
    // join from one session counts once.
    std::set<int> joined;       // sessions that joined
};

// Keeps names rather than pointers, since rooms may be renamed, erased or moved in the vector
// between two batches.
struct Search {
    int session = 0;
    uint64_t version = 0;       // the rooms' version when it began
    std::vector<std::string> names;
    // Index of the next name to hand out; the search is finished once it reaches the end of names.
    size_t next = 0;
    size_t scripted = 0;        // states of the script answered so far
};

// An event waiting to be sent. It owns its fields, so it can go out after the lock is gone and the
// room has changed.
struct Push {
    int session;
    std::vector<Field> fields;
};

struct Chat {
    std::mutex lock;
    std::vector<Room> rooms;    // in creation order
    // Compared with the version stored in `complete` to tell whether a client's table is still
    // current. Code that adds, erases or renames a room for a client must raise it, or that client
    // would be told its old table is good.
    uint64_t version = 1;       // counts changes to the set of rooms and their names
    std::map<uint32_t, Search> searches;
    uint32_t nextSearch = 1;
    std::map<int, uint64_t> complete;   // session -> version of its last complete search
    std::vector<uint32_t> script;       // states answered first by every search
    uint32_t nextGuid = 1;

    // Matches names without regard to case and returns the first hit or null. The pointer goes
    // into the vector, so take it and use it under the same lock.
    Room *find(const std::string &name)
    {
        for (Room &r : rooms)
            if (!strcasecmp(r.name.c_str(), name.c_str())) return &r;
        return nullptr;
    }

    // The counter goes into the first part and again, split in two, into the last parts. The first
    // GUID is [C4A70001-00000000-40008000-0000-0001]; number 65537 gives
    // [C4A80001-00000000-40008000-0001-0001]. Call it under the lock, as it advances the counter.
    std::string newGuid()
    {
        // The text takes 38 characters and its closing zero, so 40 bytes are enough.
        char b[40];
        // The engine's conference form (three 32-bit and two 16-bit parts),
        // so that the room's conference is named the same both ways.
        snprintf(b, sizeof b, "[%08X-00000000-40008000-%04X-%04X]", 0xC4A70000u + nextGuid,
                 (nextGuid >> 16) & 0xFFFFu, nextGuid & 0xFFFFu);
        nextGuid++;
        return b;
    }
};

// One object for the whole process, built at the first call. It does not lock anything; callers
// take chat().lock themselves.
Chat &chat()
{
    static Chat c;
    return c;
}

// A field without text counts as missing. The pointer goes into the room's props and must not be
// kept across setProp or removeProp.
const std::string *propText(const Room &room, uint16_t tag)
{
    for (const Field &f : room.props)
        if (f.tag == tag && f.hasText) return &f.text;
    return nullptr;
}

// Replaces a field of the same tag where it stands, so a tag appears once and the order of the
// properties in records stays stable.
void setProp(Room &room, uint16_t tag, const std::string &text)
{
    for (Field &f : room.props)
        if (f.tag == tag) {
            f = Field::textField(tag, text);
            return;
        }
    room.props.push_back(Field::textField(tag, text));
}

// Returns right after the erase because the iterator is invalid from then on. One removal is
// enough, as setProp keeps one field a tag.
void removeProp(Room &room, uint16_t tag)
{
    for (auto it = room.props.begin(); it != room.props.end(); ++it)
        if (it->tag == tag) {
            room.props.erase(it);
            return;
        }
}

// The owner has all rights, then an entry for the DN decides, then "*", then the default 3. With
// entries "*" = "1" and "cn=a" = "7", cn=a gets 7 and other users who are not the owner get 1. The
// text is read as decimal, and text without digits gives 0.
uint32_t rightsOf(const Room &room, const std::string &dn)
{
    const std::string *owner = propText(room, kTagOwner);
    if (owner && !strcasecmp(owner->c_str(), dn.c_str())) return kAllRights;
    uint32_t rights = kDefaultRights;
    for (auto &a : room.access) {
        // Sets a fallback and keeps looping, since an entry for the DN itself may still follow and
        // must win.
        if (a.first == "*") rights = (uint32_t)strtoul(a.second.c_str(), nullptr, 10);
        else if (!strcasecmp(a.first.c_str(), dn.c_str())) return (uint32_t)strtoul(a.second.c_str(), nullptr, 10);
    }
    return rights;
}

// Builds the record as one user sees it: `dn` decides the own-rights field, so a record made for
// one user must not be sent to another. The caller holds the chat lock.
Field roomRecord(const Room &room, const std::string &dn)
{
    std::vector<Field> items{Field::textField(kTagName, room.name)};
    for (const Field &f : room.props) items.push_back(f);
    if (!room.access.empty()) {
        std::vector<Field> entries;
        for (auto &a : room.access)
            entries.push_back(Field::list(kTagAccessEntry, {Field::textField(kTagDn, a.first),
                                                            Field::textField(kTagRights, a.second)}));
        items.push_back(Field::list(kTagAccess, std::move(entries)));
    }
    // Says that a password is needed; the password itself stays out of the record.
    if (!room.password.empty()) items.push_back(Field::number(kTagPasswordRequired, kTypeU32, 1));
    items.push_back(Field::number(kTagOwnRights, kTypeU32, rightsOf(room, dn)));
    // With 4 participants from the fixture and 2 joined sessions the count is 6.
    items.push_back(Field::number(kTagCount, kTypeU32, room.participants + room.joined.size()));
    return Field::list(kTagRoom, std::move(items));
}

const Field *text(const Request &req, uint16_t tag)
{
    const Field *f = findField(req.fields, tag);
    return f && f->hasText ? f : nullptr;
}

// The room the request names, or null; the caller holds the chat lock.
Room *namedRoom(Chat &c, const Request &req)
{
    // A request without a name gives null just as an unknown name does, so handlers answer both
    // with kResultRoomUnknown.
    const Field *name = text(req, kTagName);
    return name ? c.find(name->text) : nullptr;
}

// The two fields that room events start with; callers append the rest. The source is the DN of the
// user whose request caused the event.
std::vector<Field> event(uint32_t code, const std::string &source)
{
    return {Field::number(kTagEventCode, kTypeU32, code), Field::textField(kTagEventSource, source)};
}

// Applies access changes (145 entries with methods 0, 5, 6 set; 2 delete);
// the changed entries go into *changed.
void applyAccess(Room &room, const Field &list, std::vector<std::pair<std::string, std::string>> *changed)
{
    for (const Field &e : list.items) {
        const Field *dn = findField(e.items, kTagDn);
        const Field *rights = findField(e.items, kTagRights);
        // An entry that names no DN is skipped and is not reported as a change either.
        if (!dn || !dn->hasText) continue;
        // Looks for an existing entry, ignoring case, so that setting rights again replaces the
        // text instead of adding a second entry for the DN.
        auto it = room.access.begin();
        while (it != room.access.end() && strcasecmp(it->first.c_str(), dn->text.c_str())) ++it;
        if (e.method == kDelete) {
            if (it != room.access.end()) room.access.erase(it);
        } else if (rights && rights->hasText) {
            if (it != room.access.end()) it->second = rights->text;
            else room.access.push_back({dn->text, rights->text});
        }
        // A deletion is reported with rights "0". The list is null when a room is being created,
        // since nobody has joined yet who could be told.
        if (changed) changed->push_back({dn->text, e.method == kDelete ? "0" : rights ? rights->text : "0"});
    }
}

// Returns false just for a password that was sent but cannot be read. A missing one is fine: the
// result is true, `present` is false and `plain` is empty.
bool plainPassword(const Request &req, uint16_t tag, std::string &plain, bool &present)
{
    const Field *f = text(req, tag);
    present = f != nullptr;
    plain.clear();
    return !f || unprotectText(0, f->text, plain);
}

}  // namespace

// Returns false with the reason in `error`. A room needs a name, and an access entry needs both dn
// and rights; when one is missing, the exception ends the loading, and rooms added before that
// point stay in the list.
bool loadRooms(const std::string &file, std::string &error)
{
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file;
        return false;
    }
    Json j;
    try {
        j = Json::parse(in);
        Chat &c = chat();
        // Held for the rest of the loading, because newGuid and the room list are both shared with
        // the handlers.
        std::lock_guard<std::mutex> g(c.lock);
        // Used for listed and generated rooms alike, so both get their GUIDs from the same
        // counter, in list order.
        auto add = [&](const Json &r) {
            Room room;
            room.name = r.at("name").get<std::string>();
            room.guid = c.newGuid();
            if (r.contains("owner")) setProp(room, kTagOwner, r["owner"].get<std::string>());
            if (r.contains("description")) setProp(room, kTagDescription, r["description"].get<std::string>());
            // A missing password becomes the empty text, which stands for a room open to anyone in
            // the join and password checks.
            room.password = r.value("password", std::string());
            room.participants = r.value("participants", 0u);
            for (const Json &a : r.value("access", Json::array()))
                room.access.push_back({a.at("dn").get<std::string>(), a.at("rights").get<std::string>()});
            c.rooms.push_back(std::move(room));
        };
        for (const Json &r : j.value("rooms", Json::array())) add(r);
        if (j.contains("generate")) {
            const Json &g = j["generate"];
            unsigned n = g.value("count", 0u);
            for (unsigned i = 1; i <= n; i++) {
                char b[16];
                // Two digits at least: 1 gives "01", 25 gives "25" and 100 gives "100", so with
                // the default prefix the first room is "Room 01".
                snprintf(b, sizeof b, "%02u", i);
                Json r = {{"name", g.value("prefix", std::string("Room ")) + b}};
                // Copied just when given. A room without an owner takes rights from its access
                // list or the default alone, and nobody can delete it.
                if (g.contains("owner")) r["owner"] = g["owner"];
                add(r);
            }
        }
        for (const Json &s : j.value("search_script", Json::array())) c.script.push_back(s.get<uint32_t>());
    } catch (const std::exception &e) {
        error = file + ": " + e.what();
        return false;
    }
    return true;
}

// Takes the chat lock itself, so a caller must hold neither that lock nor the conference lock,
// which a join takes inside it. The GUID is compared exactly, case included, and `record` is left
// alone when the result is false.
bool srvChatRoomOf(const std::string &guid, const std::string &dn, Field &record)
{
    Chat &c = chat();
    std::lock_guard<std::mutex> g(c.lock);
    for (const Room &r : c.rooms)
        if (r.guid == guid) {
            record = roomRecord(r, dn);
            return true;
        }
    return false;
}

// Takes the chat lock, with the same rule for callers as srvChatRoomOf. Other sessions of the same
// user stay joined, and an unknown GUID or a session that never joined changes nothing.
void srvChatLeave(const std::string &guid, int session)
{
    Chat &c = chat();
    std::lock_guard<std::mutex> g(c.lock);
    for (Room &r : c.rooms)
        if (r.guid == guid) r.joined.erase(session);
}

void registerChat(Server &server)
{
    // Every handler needs the session's user; the lock guards the rooms.
    auto withUser = [](std::function<Reply(Server &, const User &, int, const Request &)> fn) {
        // The handler body is captured by copy because the returned function is called long after
        // registerChat has returned.
        return [fn](Server &s, int session, const Request &req) {
            const User *user = signInUser(s, session);
            if (!user) {
                Reply r;
                r.result = kResultNotSignedIn;
                return r;
            }
            return fn(s, *user, session, req);
        };
    };

    server.handle("chatproperties", withUser([](Server &, const User &u, int, const Request &req) {
        Reply reply;
        Chat &c = chat();
        std::lock_guard<std::mutex> g(c.lock);
        Room *room = namedRoom(c, req);
        if (!room) reply.result = kResultRoomUnknown;
        else reply.fields.push_back(roomRecord(*room, u.dn));
        return reply;
    }));

    // Works in a fixed order: check rights against the whole request, apply the changes, build the
    // events from the changed room, release the lock, send. Checking first is what keeps a refused
    // request from being half applied.
    server.handle("chatupdate", withUser([](Server &s, const User &u, int, const Request &req) {
        Reply reply;
        const Field *changes = findField(req.fields, kTagRoom);
        std::vector<Push> pushes;
        {
            Chat &c = chat();
            std::lock_guard<std::mutex> g(c.lock);
            Room *room = namedRoom(c, req);
            if (!room) {
                reply.result = kResultRoomUnknown;
                return reply;
            }
            // The owner changes anything; a holder of the access right (4)
            // only the access list. A refused update changes nothing.
            const uint32_t rights = rightsOf(*room, u.dn);
            // Method 1 fields and a name equal to the present one change nothing, so they do not
            // turn an access change into one that needs the stronger right.
            bool accessOnly = true;
            for (const Field &f : changes ? changes->items : std::vector<Field>())
                if (f.method != 1 && f.tag != kTagAccess && !(f.tag == kTagName && f.text == room->name))
                    accessOnly = false;
            // Rights 3 fail both tests, 7 passes for an access-only request, and 0x1F passes for
            // any.
            if (!(rights & 0x10) && !(accessOnly && (rights & 4))) {
                reply.result = kResultNotRoomOwner;
                return reply;
            }
            // Copied now because the loop below may overwrite the name, and both the version check
            // and event 130 need the earlier one.
            std::string oldName = room->name;
            bool ownerChanged = false;
            std::vector<std::pair<std::string, std::string>> accessChanged;
            for (const Field &f : changes ? changes->items : std::vector<Field>()) {
                if (f.method == 1) continue;
                if (f.tag == kTagAccess) {
                    applyAccess(*room, f, &accessChanged);
                } else if (f.tag == kTagName) {
                    // A deletion or an empty text is ignored here, as the room is found by its
                    // name and must keep one.
                    if (f.hasText && !f.text.empty() && f.method != kDelete) room->name = f.text;
                } else if (f.method == kDelete || !f.hasText) {
                    ownerChanged |= f.tag == kTagOwner;
                    removeProp(*room, f.tag);
                } else {
                    ownerChanged |= f.tag == kTagOwner;
                    setProp(*room, f.tag, f.text);
                }
            }
            // Changes to properties or the access list leave the version alone, so a client's
            // finished table stays current after them.
            if (room->name != oldName) c.version++;
            // The session that asked for the update gets these events too if it has joined the
            // room.
            for (int session : room->joined) {
                if (room->name != oldName) {
                    auto e = event(130, u.dn);
                    e.push_back(Field::textField(kTagEventGuid, room->guid));
                    e.push_back(Field::textField(kTagEventOldName, oldName));
                    e.push_back(Field::textField(kTagEventNewName, room->name));
                    pushes.push_back({session, e});
                }
                const User *member = signInUser(s, session);
                if (ownerChanged && member) {
                    auto e = event(133, u.dn);
                    // Here tag 154 carries the present name, which is the new one if this request
                    // also renamed the room; in event 130 it carries the old one.
                    e.push_back(Field::textField(kTagEventOldName, room->name));
                    const std::string *owner = propText(*room, kTagOwner);
                    if (owner) e.push_back(Field::textField(kTagEventOwner, *owner));
                    // Worked out for each member after the change, since a new owner gains all
                    // rights and the former one falls back to the access list.
                    e.push_back(Field::number(kTagEventRights, kTypeU32, rightsOf(*room, member->dn)));
                    pushes.push_back({session, e});
                }
                if (!accessChanged.empty()) {
                    auto e = event(131, u.dn);
                    e.push_back(Field::textField(kTagEventGuid, room->guid));
                    std::vector<Field> list;
                    for (auto &a : accessChanged)
                        list.push_back(Field::list(kTagMember, {Field::textField(kTagDn, a.first),
                                                                Field::number(kTagEventRights, kTypeU32,
                                                                              strtoul(a.second.c_str(), nullptr, 10))}));
                    e.push_back(Field::list(kTagEventList, std::move(list)));
                    pushes.push_back({session, e});
                }
            }
        }
        // The events hold copies of all they need, so sending does not require the chat lock.
        for (Push &p : pushes) s.pushEvent(p.session, p.fields);
        return reply;
    }));

    server.handle("chatcreate", withUser([](Server &, const User &u, int, const Request &req) {
        Reply reply;
        const Field *props = findField(req.fields, kTagRoom);
        // The name is read from inside the room record here, while the handlers for existing rooms
        // read it from the top level of the request.
        const Field *name = props ? findField(props->items, kTagName) : nullptr;
        if (!name || !name->hasText || name->text.empty()) {
            reply.result = kResultBadRequest;
            return reply;
        }
        Chat &c = chat();
        std::lock_guard<std::mutex> g(c.lock);
        // The lock is held from this check until the room is added, so two requests cannot both
        // create the same name.
        if (c.find(name->text)) {
            reply.result = kResultRoomExists;
            return reply;
        }
        Room room;
        room.name = name->text;
        room.guid = c.newGuid();
        for (const Field &f : props->items) {
            if (f.method == 1 || f.tag == kTagName) continue;
            if (f.tag == kTagAccess) applyAccess(room, f, nullptr);
            else if (f.hasText && f.method != kDelete) setProp(room, f.tag, f.text);
        }
        // An owner named in the request stands; otherwise the creator becomes the owner.
        if (!propText(room, kTagOwner)) setProp(room, kTagOwner, u.dn);
        // Set after the loop so that creator, creator name and creation time sent by the client
        // are overwritten.
        setProp(room, kTagCreator, u.dn);
        setProp(room, kTagCreatorName, u.name);
        setProp(room, kTagCreated, std::to_string((unsigned long)time(nullptr)));
        c.rooms.push_back(std::move(room));
        c.version++;
        return reply;
    }));

    server.handle("chatdelete", withUser([](Server &, const User &u, int, const Request &req) {
        Reply reply;
        Chat &c = chat();
        std::lock_guard<std::mutex> g(c.lock);
        Room *room = namedRoom(c, req);
        // The owner property alone counts here. Full rights from an access entry do not allow a
        // deletion.
        const std::string *owner = room ? propText(*room, kTagOwner) : nullptr;
        if (!room) reply.result = kResultRoomUnknown;
        else if (!owner || strcasecmp(owner->c_str(), u.dn.c_str())) reply.result = kResultNotRoomOwner;
        if (reply.result) return reply;
        // The distance from data() is the room's index. Later rooms move down by one, so `room` is
        // not to be used after this; running searches then find moved rooms by name.
        c.rooms.erase(c.rooms.begin() + (room - c.rooms.data()));
        c.version++;
        return reply;
    }));

    server.handle("chatpassword", withUser([](Server &, const User &u, int, const Request &req) {
        Reply reply;
        std::string current, next;
        bool hasCurrent = false, hasNext = false;
        // Both texts are decoded before the lock is taken, and an unreadable one ends the request
        // with the room unchanged.
        if (!plainPassword(req, kTagOldPassword, current, hasCurrent) ||
            !plainPassword(req, kTagNewPassword, next, hasNext)) {
            reply.result = kResultBadRequest;
            return reply;
        }
        Chat &c = chat();
        std::lock_guard<std::mutex> g(c.lock);
        Room *room = namedRoom(c, req);
        if (!room) reply.result = kResultRoomUnknown;
        else if (!(rightsOf(*room, u.dn) & 0x14)) reply.result = kResultNotRoomOwner;
        else if (!room->password.empty() && room->password != current) reply.result = kResultRoomPassword;
        // A request without a new password removes the present one, the same as sending an empty
        // text.
        if (!reply.result) room->password = hasNext ? next : std::string();
        return reply;
    }));

    server.handle("joinchat", withUser([](Server &s, const User &u, int session, const Request &req) {
        Reply reply;
        std::string password;
        bool hasPassword = false;
        // Kept for later instead of answered at once, so that an unknown room is reported before a
        // bad password. An unreadable password fails the join even if the room has none.
        bool readable = plainPassword(req, kTagOldPassword, password, hasPassword);
        std::vector<Push> pushes;
        {
            Chat &c = chat();
            std::lock_guard<std::mutex> g(c.lock);
            Room *room = namedRoom(c, req);
            if (!room) reply.result = kResultRoomUnknown;
            else if (!readable || (!room->password.empty() && room->password != password))
                reply.result = kResultRoomPassword;
            if (reply.result) return reply;
            // Done before the loop so that the member list in the reply includes the joining
            // session.
            room->joined.insert(session);
            uint32_t rights = rightsOf(*room, u.dn);
            std::vector<Field> members;
            // One pass does two jobs: it lists the members for the reply and prepares event 106
            // for the other sessions.
            for (int other : room->joined) {
                const User *m = signInUser(s, other);
                // A session without a signed-in user is left out of the list and gets no event.
                if (!m) continue;
                members.push_back(Field::list(kTagMember, {Field::textField(kTagDn, m->dn),
                                                           Field::textField(kTagRights,
                                                                            std::to_string(rightsOf(*room, m->dn)))}));
                if (other == session) continue;
                auto e = event(106, u.dn);
                e.push_back(Field::textField(kTagEventGuid, room->guid));
                e.push_back(Field::number(kTagEventFlags, kTypeU32, kChatFlag));
                e.push_back(Field::number(kTagEventRights, kTypeU32, rights));
                pushes.push_back({other, e});
            }
            std::vector<Field> conf{Field::textField(kTagGuid, room->guid),
                                    Field::textField(kTagConfFlags, std::to_string(kChatFlag))};
            const std::string *topic = propText(*room, kTagDescription);
            // Takes the conference lock while the chat lock is held. Code that holds the
            // conference lock must therefore never call into the chat functions, or two threads
            // could wait for each other.
            srvConfJoinRoom(s, room->guid, u.dn, kChatFlag, topic ? *topic : std::string());
            if (topic) conf.push_back(Field::textField(kTagTopic, *topic));
            conf.push_back(Field::list(kTagParticipants, std::move(members)));
            reply.fields.push_back(Field::list(kTagConference, std::move(conf)));
            reply.fields.push_back(roomRecord(*room, u.dn));
        }
        for (Push &p : pushes) s.pushEvent(p.session, p.fields);
        return reply;
    }));

    server.handle("chatsearch", withUser([](Server &, const User &u, int session, const Request &req) {
        Reply reply;
        const Field *have = text(req, kTagHaveTable);
        Chat &c = chat();
        std::lock_guard<std::mutex> g(c.lock);
        auto done = c.complete.find(session);
        // A session that finished a search at version 5 and asks again with "1" gets counts alone
        // while the version is 5; once a room is created it is 6 and a new search starts. Joins do
        // not raise the version, which is why the counts are sent afresh.
        if (have && have->text == "1" && done != c.complete.end() && done->second == c.version) {
            // The session already holds every room: only the counts.
            reply.result = kResultTableCurrent;
            reply.fields.push_back(Field::number(kTagCountsOnly, kTypeU32, 1));
            for (const Room &r : c.rooms)
                reply.fields.push_back(Field::list(
                    kTagRoom, {Field::textField(kTagName, r.name),
                               Field::number(kTagCount, kTypeU32, r.participants + r.joined.size())}));
            return reply;
        }
        (void)u;
        Search search;
        search.session = session;
        // Version and names are taken under one lock, so the version describes exactly this list
        // of names.
        search.version = c.version;
        for (const Room &r : c.rooms) search.names.push_back(r.name);
        uint32_t id = c.nextSearch++;
        c.searches[id] = std::move(search);
        reply.fields.push_back(Field::number(kTagSearchId, kTypeU32, id));
        return reply;
    }));

    server.handle("getchatsearchresults",
                  withUser([](Server &, const User &u, int session, const Request &req) {
        Reply reply;
        const Field *id = findField(req.fields, kTagSearchId);
        const Field *wanted = findField(req.fields, kTagWanted);
        Chat &c = chat();
        std::lock_guard<std::mutex> g(c.lock);
        auto it = id ? c.searches.find((uint32_t)id->value) : c.searches.end();
        // A search is open to the session that began it; a missing id, an unknown one and another
        // session's id get the same answer.
        if (it == c.searches.end() || it->second.session != session) {
            reply.result = kResultNoChatSearch;
            return reply;
        }
        Search &search = it->second;
        // Each request uses up one scripted state and gets no rooms. With a script of two states,
        // the third request brings the first batch.
        if (search.scripted < c.script.size()) {
            reply.fields.push_back(Field::number(kTagState, kTypeU32, c.script[search.scripted++]));
            return reply;
        }
        // A client that names no number (0) gets a hundred rooms a batch,
        // as many as the engine hands out itself for 0 from its own table.
        size_t n = wanted && wanted->value ? (size_t)wanted->value : (size_t)kDefaultBatch;
        std::vector<Field> batch;
        // Names whose room is gone or renamed are skipped without taking a place in the batch.
        // With 250 rooms and no number given, the batches hold 100, 100 and 50 rooms with states
        // 9, 9 and 2.
        while (batch.size() < n && search.next < search.names.size()) {
            // The room is looked for where it stood when the search began,
            // and by name only when the rooms have changed since.
            const size_t at = search.next;
            const std::string &name = search.names[search.next++];
            Room *room = at < c.rooms.size() && !strcasecmp(c.rooms[at].name.c_str(), name.c_str()) ? &c.rooms[at]
                                                                                                  : c.find(name);
            if (room) batch.push_back(roomRecord(*room, u.dn));
        }
        // True at once when there were no rooms: the reply is then state 2 without a batch field.
        bool last = search.next >= search.names.size();
        reply.fields.push_back(Field::number(kTagState, kTypeU32, last ? 2 : 9));
        if (!batch.empty()) reply.fields.push_back(Field::list(kTagBatch, std::move(batch)));
        if (last) {
            // Stores the version from the start of the search, not the present one, so a change
            // made meanwhile leads to a new search. This must come before the erase, which
            // destroys `search`.
            c.complete[session] = search.version;
            c.searches.erase(it);
        }
        return reply;
    }));

    // Dropping a search does not mark the table complete, so the session's next chatsearch is not
    // cut short on its account.
    server.handle("stopchatsearch", withUser([](Server &, const User &, int session, const Request &req) {
        Reply reply;
        const Field *id = findField(req.fields, kTagSearchId);
        Chat &c = chat();
        std::lock_guard<std::mutex> g(c.lock);
        auto it = id ? c.searches.find((uint32_t)id->value) : c.searches.end();
        if (it == c.searches.end() || it->second.session != session) reply.result = kResultNoChatSearch;
        else c.searches.erase(it);
        return reply;
    }));
}

}  // namespace tqsrv
