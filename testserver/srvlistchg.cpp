// The contact-list change family: each fixture user's list is kept here
// from its login reply on and changed by the requests.
#include "srvlistchg.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <strings.h>

#include "srvcontacts.h"
#include "srvsettings.h"
#include "srvsignin.h"

namespace tqsrv {

namespace {

enum : uint16_t {
    kTagFolder = 126,
    kTagContact = 127,
    kTagList = 132,
    kTagResult = 134,
    kTagPresence = 141,
    kTagObjectId = 146,
    kTagParent = 147,
    kTagPosition = 149,
    kTagStatus = 151,
    kTagDn = 153,
    kTagName = 154,
    kTagAnyId = 155,
};
enum : uint8_t { kMethodRemove = 2, kMethodAdd = 5 };
enum : uint32_t { kSettingsChangedList = 1 };

struct Lists {
    std::mutex lock;
    std::map<std::string, std::vector<Field>> records;   // user id -> 126/127 records
    unsigned nextId = 9000;

    // The user's records, made from the fixture's list on first use. The
    // caller holds the lock.
    std::vector<Field> &of(const User &user)
    {
        auto it = records.find(user.id);
        if (it != records.end()) return it->second;
        std::vector<Field> &list = records[user.id];
        list = contactListOfUser(user).items;
        return list;
    }
};

Lists &lists()
{
    static Lists l;
    return l;
}

Field stored(Field record, uint8_t method)
{
    record.method = method;
    return record;
}

// Runs a change on the session user's records; sessions not logged in get
// kResultNotSignedIn. A change that succeeds is pushed to the other sessions.
using Change = std::function<void(Lists &, std::vector<Field> &, const User &, const Request &, Reply &)>;
Handler withList(const Change &f)
{
    return [f](Server &s, int session, const Request &req) {
        Lists &l = lists();
        Reply reply;
        const User *user = signInUser(s, session);
        if (!user) return Reply{kResultNotSignedIn, {}};
        {
            std::lock_guard<std::mutex> g(l.lock);
            f(l, l.of(*user), *user, req, reply);
        }
        if (!reply.result) srvPushSettingsChanged(s, session, kSettingsChangedList);
        return reply;
    };
}

// Adds a contact record for the DN to the folder: the 134 of the reply,
// with the user's presence as it is now.
Field addContact(Lists &l, std::vector<Field> &records, const std::string &dn, const std::string &name,
                 const std::string &folder, std::vector<Field> presence)
{
    std::string id = std::to_string(l.nextId++);
    Field record = Field::list(kTagContact, {Field::textField(kTagObjectId, id), Field::textField(kTagParent, folder),
                                             Field::textField(kTagPosition, "-1"), Field::textField(kTagDn, dn),
                                             Field::textField(kTagName, name.empty() ? dn : name)});
    records.push_back(record);
    return Field::list(kTagResult, {Field::textField(kTagObjectId, id), Field::textField(kTagDn, dn),
                                    Field::list(kTagPresence, std::move(presence)),
                                    Field::list(kTagList, {stored(record, kMethodAdd)})});
}

// The index of the user's record of that tag and object id, or -1.
long recordAt(const std::vector<Field> &records, uint16_t tag, const std::string &id)
{
    for (size_t i = 0; i < records.size(); i++)
        if (records[i].tag == tag && findText(records[i].items, kTagObjectId) == id) return (long)i;
    return -1;
}

// Applies a change list: an old record (method 2) leaves the list, and a
// new one (method 5) of the same item takes its place; a new record of
// another item is added at the end.
void replaceRecords(std::vector<Field> &records, const std::vector<Field> &changes)
{
    long vacated = -1;
    uint16_t vacatedTag = 0;
    std::string vacatedId;
    for (const Field &c : changes) {
        std::string id = findText(c.items, kTagObjectId);
        if (c.method == kMethodRemove) {
            long at = recordAt(records, c.tag, id);
            if (at >= 0) records.erase(records.begin() + at);
            vacated = at, vacatedTag = c.tag, vacatedId = id;
        } else if (c.method == kMethodAdd) {
            bool same = vacated >= 0 && c.tag == vacatedTag && id == vacatedId;
            records.insert(same ? records.begin() + vacated : records.end(), stored(c, 0));
            vacated = -1;
        }
    }
}

// Whether every old record (method 2) of a change list is in the user's
// list: a change of an item the server does not hold is refused.
bool knowsOldRecords(const std::vector<Field> &records, const std::vector<Field> &changes)
{
    bool any = false;
    for (const Field &c : changes) {
        if (c.method != kMethodRemove) continue;
        if (recordAt(records, c.tag, findText(c.items, kTagObjectId)) < 0) return false;
        any = true;
    }
    return any;
}

}  // namespace

bool srvListHolds(const User &user, const std::string &dn)
{
    Lists &l = lists();
    std::lock_guard<std::mutex> g(l.lock);
    for (const Field &r : l.of(user))
        if (r.tag == kTagContact && r.method != kMethodRemove && !strcasecmp(findText(r.items, kTagDn).c_str(), dn.c_str()))
            return true;
    return false;
}

Field srvListOf(const User &user)
{
    Lists &l = lists();
    std::lock_guard<std::mutex> g(l.lock);
    return Field::list(kTagList, l.of(user));
}

void srvListApplyChange(Server &server, int session, const Field &list)
{
    Lists &l = lists();
    const User *user = signInUser(server, session);
    if (!user) return;
    {
        std::lock_guard<std::mutex> g(l.lock);
        replaceRecords(l.of(*user), list.items);
    }
    srvPushSettingsChanged(server, session, kSettingsChangedList);
}

void registerListChanges(Server &server)
{
    // The control channel's view of a user's list: "contactlist ID" answers
    // its folders and contacts with their ids, parents, names and DNs.
    server.controlVerb("contactlist", [&server](const std::string &rest) {
        const User *user = userById(server, rest);
        if (!user) return jsonDump(Json{{"ok", false}, {"error", "no user " + rest}});
        Json items = Json::array();
        Lists &l = lists();
        std::lock_guard<std::mutex> guard(l.lock);
        for (const Field &record : l.of(*user)) {
            Json item = {{"kind", record.tag == kTagFolder ? "folder" : "contact"}};
            for (auto [tag, key] : {std::pair<uint16_t, const char *>{kTagObjectId, "id"}, {kTagParent, "parent"},
                                    {kTagName, "name"}, {kTagDn, "dn"}})
                if (const Field *f = findField(record.items, tag)) item[key] = f->text;
            items.push_back(item);
        }
        return jsonDump(Json{{"ok", true}, {"list", items}});
    });
    server.handle("createfolder", withList([](Lists &l, std::vector<Field> &records, const User &, const Request &req,
                                              Reply &reply) {
        const Field *name = findField(req.fields, kTagName);
        if (!name || !name->hasText) {
            reply.result = kResultBadRequest;
            return;
        }
        const Field *pos = findField(req.fields, kTagPosition);
        std::string id = std::to_string(l.nextId++);
        Field record = Field::list(kTagFolder, {Field::textField(kTagObjectId, id), Field::textField(kTagParent, "0"),
                                                Field::textField(kTagPosition, pos ? pos->text : "-1"),
                                                Field::textField(kTagName, name->text)});
        records.push_back(record);
        reply.fields.push_back(Field::textField(kTagObjectId, id));
        reply.fields.push_back(Field::list(kTagList, {stored(record, kMethodAdd)}));
    }));
    server.handle("deletecontact", withList([](Lists &, std::vector<Field> &records, const User &, const Request &req,
                                               Reply &reply) {
        const Field *id = findField(req.fields, kTagObjectId);
        if (!id) {
            reply.result = kResultBadRequest;
            return;
        }
        bool folder = !findField(req.fields, kTagParent);
        std::vector<Field> removed, kept;
        for (const Field &r : records) {
            bool gone = findText(r.items, kTagObjectId) == id->text && r.tag == (folder ? kTagFolder : kTagContact);
            if (folder && r.tag == kTagContact && findText(r.items, kTagParent) == id->text) gone = true;
            (gone ? removed : kept).push_back(r);
        }
        if (removed.empty()) {
            reply.result = kResultBadRequest;
            return;
        }
        records = kept;
        for (Field &r : removed) r.method = kMethodRemove;
        reply.fields.push_back(Field::list(kTagList, std::move(removed)));
    }));
    // The presences are read before the list's lock is taken: presence
    // pushes take the world's lock first and then the list's.
    server.handle("createcontact", [](Server &s, int session, const Request &req) {
        std::vector<const std::vector<Field> *> items;
        if (findField(req.fields, kTagList)) {
            for (const Field &f : req.fields)
                if (f.tag == kTagList) items.push_back(&f.items);
        } else {
            items.push_back(&req.fields);
        }
        std::vector<std::string> dns;
        std::vector<std::vector<Field>> presences;
        for (const std::vector<Field> *fields : items) {
            const Field *dn = findField(*fields, kTagDn);
            if (!dn) dn = findField(*fields, kTagAnyId);
            if (!dn || !dn->hasText) continue;
            dns.push_back(dn->text);
            presences.emplace_back();
            srvPresenceFields(s, presences.back(), userByDn(s, dn->text));
        }
        Handler add = withList([&](Lists &l, std::vector<Field> &records, const User &, const Request &,
                                   Reply &reply) {
            size_t k = 0;
            for (const std::vector<Field> *fields : items) {
                const Field *dn = findField(*fields, kTagDn);
                if (!dn) dn = findField(*fields, kTagAnyId);
                if (!dn || !dn->hasText) continue;
                reply.fields.push_back(addContact(l, records, dns[k], findText(*fields, kTagName),
                                                  findText(*fields, kTagParent), presences[k]));
                k++;
            }
            if (reply.fields.empty()) reply.result = kResultBadRequest;
        });
        return add(s, session, req);
    });
    server.handle("movecontact", withList([](Lists &, std::vector<Field> &records, const User &, const Request &req,
                                             Reply &reply) {
        const Field *list = findField(req.fields, kTagList);
        const Field *pos = findField(req.fields, kTagPosition), *dest = findField(req.fields, kTagParent);
        if (!list || list->items.empty() || !pos || !dest) {
            reply.result = kResultBadRequest;
            return;
        }
        Field old = stored(list->items[0], kMethodRemove), moved = stored(list->items[0], kMethodAdd);
        moved.items.erase(std::remove_if(moved.items.begin(), moved.items.end(),
                                         [](const Field &p) { return p.tag == kTagPosition || p.tag == kTagParent; }),
                          moved.items.end());
        moved.items.push_back(Field::textField(kTagParent, dest->text));
        moved.items.push_back(Field::textField(kTagPosition, pos->text));
        replaceRecords(records, {old, moved});
        reply.fields.push_back(Field::list(kTagList, {old, moved}));
    }));
    // Display names of contacts and names of folders: the old record and
    // the new one of each item.
    server.handle("updateitem", withList([](Lists &, std::vector<Field> &records, const User &, const Request &req,
                                            Reply &reply) {
        const Field *list = findField(req.fields, kTagList);
        if (!list || !knowsOldRecords(records, list->items)) {
            reply.result = kResultBadRequest;
            return;
        }
        replaceRecords(records, list->items);
    }));
    // A new position: the old item (method 2) and the moved one (method 5)
    // are kept and answered.
    server.handle("updatesequence", withList([](Lists &, std::vector<Field> &records, const User &, const Request &req,
                                                Reply &reply) {
        const Field *list = findField(req.fields, kTagList);
        const Field *pos = findField(req.fields, kTagPosition);
        if (!list || !pos || list->items.empty()) {
            reply.result = kResultBadRequest;
            return;
        }
        Field old = stored(list->items[0], kMethodRemove), moved = stored(list->items[0], kMethodAdd);
        if (!knowsOldRecords(records, {old})) {
            reply.result = kResultBadRequest;
            return;
        }
        bool placed = false;
        for (Field &part : moved.items)
            if (part.tag == kTagPosition) part = Field::textField(kTagPosition, pos->text), placed = true;
        if (!placed) moved.items.push_back(Field::textField(kTagPosition, pos->text));
        replaceRecords(records, {old, moved});
        reply.fields.push_back(Field::list(kTagList, {old, moved}));
    }));
}

}  // namespace tqsrv
