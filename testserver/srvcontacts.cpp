// The fixture user's contact list as the server sends it.
#include "srvcontacts.h"
#include "srvpresence.h"

#include <strings.h>

namespace tqsrv {

namespace {

// Tag numbers of the fields that the contact list and the presence replies are built from. The
// table in record() repeats six of them as bare numbers (146, 147, 149, 151, 153 and 154), so a
// change here has to be made there too. 137 serves both as the outer list of properties and as
// each entry inside it.
enum : uint16_t {
    kTagFolder = 126,
    kTagContact = 127,
    kTagContactList = 132,
    kTagPresence = 141,
    kTagObjectId = 146,
    kTagParentId = 147,
    kTagStatus = 151,
    kTagDn = 153,
    kTagName = 154,
    kTagId = 155,
    kTagStatusText = 156,
    kTagDetails = 134,
    kTagCapabilities = 214,
    kTagAddress = 24,
    kTagPosition = 149,
    kTagLocation = 212,
    kTagLocationValue = 213,
    kTagTitle = 231,
    kTagUserId = 264,
    kTagDomain = 162,
    kTagAttributes = 137,
    kTagAttrName = 6022,
    kTagAttrValue = 6023,
};

// Builds one folder or contact record; the two differ only in the tag passed in. Parts come out in
// the order of the table, not of the JSON, with presence last. A value that is neither a string
// nor null, such as "pos": 1 without quotes, adds no field.
Field record(uint16_t tag, const Json &item)
{
    static const std::pair<const char *, uint16_t> parts[] = {
        {"id", 146}, {"parent", 147}, {"pos", 149}, {"status", 151}, {"dn", 153}, {"name", 154}};
    std::vector<Field> items;
    for (auto &p : parts) {
        auto it = item.find(p.first);
        if (it != item.end() && it->is_string()) items.push_back(Field::textField(p.second, it->get<std::string>()));
        // null: a text of length 0 on the wire, as some servers send.
        if (it != item.end() && it->is_null()) {
            Field empty;
            empty.tag = p.second;
            empty.type = kTypeText;
            items.push_back(empty);
        }
    }
    // The fixture gives presence as a number, but the wire carries it as text one level down:
    // "presence": 2 becomes 141 {151 "2"}.
    if (item.contains("presence"))
        items.push_back(Field::list(kTagPresence,
                                    {Field::textField(kTagStatus, std::to_string(item["presence"].get<unsigned>()))}));
    Field f = Field::list(tag, std::move(items));
    // Field::list takes no method, so the byte is set afterwards; a record without "method" gets
    // 0.
    f.method = (uint8_t)item.value("method", 0u);
    return f;
}

// A fixture user named by DN, user id or user id@domain, any case.
const User *userByAnyId(Server &server, const std::string &id)
{
    for (const User &u : server.users()) {
        // Without a domain the id@domain form is not tried at all; otherwise "amy@" would match a
        // user "amy" who has none.
        std::string domain = u.extra.value("domain", std::string());
        if (!strcasecmp(u.dn.c_str(), id.c_str()) || !strcasecmp(u.id.c_str(), id.c_str()) ||
            (!domain.empty() && !strcasecmp((u.id + "@" + domain).c_str(), id.c_str())))
            return &u;
    }
    return nullptr;
}

}  // namespace

// Appends to the caller's list, so the same parts can stand at the top of a reply (getstatus) or
// inside a 134 (detailsOf, statuslookup). A null user turns into an empty object and the defaults
// then apply: status "1", no status text and capabilities 0.
void srvPresenceFields(Server &server, std::vector<Field> &items, const User *user)
{
    Json presence = user ? presenceNow(server, *user) : Json::object();
    items.push_back(Field::textField(kTagStatus, std::to_string(presence.value("code", 1u))));
    if (presence.contains("text")) items.push_back(Field::textField(kTagStatusText, presence["text"].get<std::string>()));
    items.push_back(Field::number(kTagCapabilities, kTypeU32, presence.value("caps", 0u)));
}

namespace {

// A user's directory details as one 134 list: the DN as asked, id, domain,
// presence, the fixture's "details" texts by tag (its name as 118 unless
// they hold one) and its "properties" as 137.
Field detailsOf(Server &server, const User &user, const std::string &dn)
{
    // The DN is echoed in the spelling the client used, which can differ in case from the
    // fixture's because userByDn ignores case.
    std::vector<Field> items{Field::textField(kTagDn, dn), Field::textField(kTagUserId, user.id)};
    std::string domain = user.extra.value("domain", std::string());
    if (!domain.empty()) items.push_back(Field::textField(kTagDomain, domain));
    srvPresenceFields(server, items, &user);
    // The keys of "details" are tag numbers written as text, so "116": "Amy" becomes field 116. A
    // key that does not start with a number makes std::stoi throw, which handleRequest turns into
    // a failed-handler result.
    if (user.extra.contains("details"))
        for (auto &d : user.extra["details"].items())
            items.push_back(Field::textField((uint16_t)std::stoi(d.key()), d.value().get<std::string>()));
    // A user loaded without a name has the id as name (see loadUsers), and then no 118 is made up
    // from it. A 118 among the details wins, so the tag is not sent twice.
    if (user.name != user.id && !user.extra.value("details", Json::object()).contains("118"))
        items.push_back(Field::textField(118, user.name));
    // Properties nest two levels of the same tag: an outer 137 holding one 137 {6022 name, 6023
    // value} per property.
    if (user.extra.contains("properties")) {
        std::vector<Field> entries;
        for (auto &p : user.extra["properties"].items())
            entries.push_back(Field::list(kTagAttributes, {Field::textField(kTagAttrName, p.key()),
                                                           Field::textField(kTagAttrValue, p.value().get<std::string>())}));
        items.push_back(Field::list(kTagAttributes, std::move(entries)));
    }
    return Field::list(kTagDetails, std::move(items));
}

}  // namespace

// Folders are put ahead of contacts whatever their order in the JSON, so a contact's parent folder
// has been seen when the contact arrives. A key that is missing or no array is passed over, and an
// empty object gives an empty 132.
Field contactListFromJson(const Json &list)
{
    std::vector<Field> items;
    for (const char *key : {"folders", "contacts"}) {
        auto it = list.find(key);
        if (it == list.end() || !it->is_array()) continue;
        for (const Json &item : *it) items.push_back(record(key[0] == 'f' ? kTagFolder : kTagContact, item));
    }
    return Field::list(kTagContactList, std::move(items));
}

// Two different "contacts" are in play: the one inside "list" is an array of written-out records,
// the one read here at the top level of the user is a count. Without the count the written-out
// list is returned as it is.
Field contactListOfUser(const User &user)
{
    const Json &x = user.extra;
    Field list = x.contains("list") ? contactListFromJson(x["list"]) : Field::list(kTagContactList, {});
    auto count = x.find("contacts");
    if (count == x.end()) return list;
    size_t n = count->get<size_t>();
    std::vector<Field> &items = list.items;
    // Room for the existing records, the n contacts and the one folder, so that a large count does
    // not move the list again and again.
    items.reserve(items.size() + n + 1);
    items.push_back(Field::list(kTagFolder, {Field::textField(kTagObjectId, "f1"), Field::textField(kTagParentId, "0"),
                                             Field::textField(kTagPosition, "1"), Field::textField(kTagStatus, "1"),
                                             Field::textField(kTagName, "Contacts")}));
    for (size_t i = 0; i < n; i++) {
        // Numbering starts at 1: a count of 2 gives c1 and c2 at positions 1 and 2. The DNs have
        // the form loadUsers gives its "directory" users, so with a directory of that size each
        // generated contact can be looked up as a user.
        std::string k = std::to_string(i + 1);
        items.push_back(Field::list(
            kTagContact, {Field::textField(kTagObjectId, "c" + k), Field::textField(kTagParentId, "f1"),
                          Field::textField(kTagPosition, k), Field::textField(kTagDn, "cn=contact" + k + ",o=quillet"),
                          Field::textField(kTagName, "Contact " + k),
                          Field::list(kTagPresence, {Field::textField(kTagStatus, "1")})}));
    }
    return list;
}

// Registers the handlers under their command names. They run on the session threads and read the
// users through the Server, which hands out its user list as const.
void registerContacts(Server &server)
{
    server.handle("getstatus", [](Server &s, int, const Request &req) {
        Reply reply;
        const Field *dn = findField(req.fields, kTagDn);
        // A missing or unknown DN is no error here: the null user is reported as offline with
        // result 0.
        const User *user = dn ? userByDn(s, dn->text) : nullptr;
        srvPresenceFields(s, reply.fields, user);
        return reply;
    });
    // Subscriptions are kept per session for the presence pushes.
    for (bool on : {true, false})
        server.handle(on ? "notify" : "unsubscribe", [on](Server &s, int session, const Request &req) {
            std::vector<std::string> dns;
            for (const Field &f : req.fields)
                if (f.tag == kTagDn && f.hasText) dns.push_back(f.text);
            // The two commands share this code and differ only in the captured flag: true adds the
            // DNs to what the session watches, false removes them.
            presenceWatch(s, session, dns, on);
            return Reply();
        });
    // "getdetails" by DN (153, one or many) or by any id (155): one 134 per
    // user. A single unknown user fails the request; among several, an
    // unknown one is answered with its DN and presence 6.
    server.handle("getdetails", [](Server &s, int, const Request &req) {
        Reply reply;
        size_t asked = 0;
        // Counted before any answer is made, because whether an unknown user is an error depends
        // on how many were asked for.
        for (const Field &f : req.fields) asked += f.tag == kTagDn || f.tag == kTagId;
        for (const Field &f : req.fields) {
            if (f.tag != kTagDn && f.tag != kTagId) continue;
            const User *user = f.tag == kTagDn ? userByDn(s, f.text) : userByAnyId(s, f.text);
            // One unknown DN alone gives 0xD124 and no fields; the same DN next to a second one
            // gives result 0 and a 134 with status "6". An unknown id among several adds no
            // record.
            if (!user && asked == 1) return Reply{kResultUnknownUser, {}};
            if (!user && f.tag == kTagDn)
                reply.fields.push_back(Field::list(kTagDetails, {Field::textField(kTagDn, f.text),
                                                                 Field::textField(kTagStatus, "6")}));
            else if (user) reply.fields.push_back(detailsOf(s, *user, f.tag == kTagDn ? f.text : user->dn));
        }
        return reply;
    });
    server.handle("getlocation", [](Server &s, int, const Request &req) {
        Reply reply;
        const Field *id = findField(req.fields, kTagId);
        const User *user = id ? userByAnyId(s, id->text) : nullptr;
        // Stays empty for an unknown user or one without a location; the reply then still has
        // result 0 and carries an empty 134.
        std::vector<Field> items;
        if (user && user->extra.contains("location")) {
            const Json &l = user->extra["location"];
            items.push_back(Field::textField(kTagLocation, l.value("text", std::string())));
            items.push_back(Field::number(kTagLocationValue, kTypeU16, l.value("value", 0u)));
            items.push_back(Field::textField(kTagTitle, l.value("title", std::string())));
        }
        reply.fields.push_back(Field::list(kTagDetails, std::move(items)));
        return reply;
    });
    server.handle("getaddress", [](Server &s, int, const Request &req) {
        Reply reply;
        const Field *dn = findField(req.fields, kTagDn);
        const User *user = dn ? userByDn(s, dn->text) : nullptr;
        // Here an unknown user is an error, while a known one without an "address" gets an empty
        // text.
        if (!user) return Reply{kResultUnknownUser, {}};
        reply.fields.push_back(Field::textField(kTagAddress, user->extra.value("address", std::string())));
        return reply;
    });
    // Renames ("updateitem") and positions ("updatesequence") are kept with
    // the list changes (srvlistchg.h).
    server.handle("statuslookup", [](Server &s, int, const Request &req) {
        Reply reply;
        const Field *id = findField(req.fields, kTagId);
        const User *user = id ? userByAnyId(s, id->text) : nullptr;
        if (!user) {
            reply.result = kResultUnknownUser;
            return reply;
        }
        // The DN comes from the fixture, since the request may have named the user by id or
        // id@domain.
        std::vector<Field> items{Field::textField(kTagDn, user->dn)};
        srvPresenceFields(s, items, user);
        reply.fields.push_back(Field::list(kTagDetails, std::move(items)));
        return reply;
    });
}

}  // namespace tqsrv
