// The fixture user's contact list as the server sends it.
#include "srvcontacts.h"

#include <strings.h>

namespace tqsrv {

namespace {

enum : uint16_t {
    kTagFolder = 126,
    kTagContact = 127,
    kTagContactList = 132,
    kTagPresence = 141,
    kTagStatus = 151,
    kTagDn = 153,
    kTagId = 155,
    kTagStatusText = 156,
    kTagDetails = 134,
    kTagCapabilities = 214,
};

const User *userByDn(Server &server, const std::string &dn)
{
    for (const User &u : server.users())
        if (!strcasecmp(u.dn.c_str(), dn.c_str())) return &u;
    return nullptr;
}

Field record(uint16_t tag, const Json &item)
{
    static const std::pair<const char *, uint16_t> parts[] = {
        {"id", 146}, {"parent", 147}, {"pos", 149}, {"status", 151}, {"dn", 153}, {"name", 154}};
    std::vector<Field> items;
    for (auto &p : parts) {
        auto it = item.find(p.first);
        if (it != item.end() && it->is_string()) items.push_back(Field::textField(p.second, it->get<std::string>()));
    }
    if (item.contains("presence"))
        items.push_back(Field::list(kTagPresence,
                                    {Field::textField(kTagStatus, std::to_string(item["presence"].get<unsigned>()))}));
    Field f = Field::list(tag, std::move(items));
    f.method = (uint8_t)item.value("method", 0u);
    return f;
}

// A fixture user named by DN, user id or user id@domain, any case.
const User *userByAnyId(Server &server, const std::string &id)
{
    for (const User &u : server.users()) {
        std::string domain = u.extra.value("domain", std::string());
        if (!strcasecmp(u.dn.c_str(), id.c_str()) || !strcasecmp(u.id.c_str(), id.c_str()) ||
            (!domain.empty() && !strcasecmp((u.id + "@" + domain).c_str(), id.c_str())))
            return &u;
    }
    return nullptr;
}

Json presenceOf(const User *user)
{
    return user && user->extra.contains("presence") ? user->extra["presence"] : Json::object();
}

}  // namespace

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

void registerContacts(Server &server)
{
    server.handle("getstatus", [](Server &s, int, const Request &req) {
        Reply reply;
        const Field *dn = findField(req.fields, kTagDn);
        const User *user = dn ? userByDn(s, dn->text) : nullptr;
        Json presence = presenceOf(user);
        reply.fields.push_back(Field::textField(kTagStatus, std::to_string(presence.value("code", 1u))));
        if (presence.contains("text")) reply.fields.push_back(Field::textField(kTagStatusText, presence["text"].get<std::string>()));
        reply.fields.push_back(Field::number(kTagCapabilities, kTypeU32, presence.value("caps", 0u)));
        return reply;
    });
    // Subscriptions are only logged: the tests read the request log.
    server.handle("notify", [](Server &, int, const Request &) { return Reply(); });
    server.handle("unsubscribe", [](Server &, int, const Request &) { return Reply(); });
    server.handle("statuslookup", [](Server &s, int, const Request &req) {
        Reply reply;
        const Field *id = findField(req.fields, kTagId);
        const User *user = id ? userByAnyId(s, id->text) : nullptr;
        if (!user) {
            reply.result = kResultUnknownUser;
            return reply;
        }
        Json presence = presenceOf(user);
        std::vector<Field> items{Field::textField(kTagDn, user->dn),
                                 Field::textField(kTagStatus, std::to_string(presence.value("code", 1u)))};
        if (presence.contains("text")) items.push_back(Field::textField(kTagStatusText, presence["text"].get<std::string>()));
        reply.fields.push_back(Field::list(kTagDetails, std::move(items)));
        return reply;
    });
}

}  // namespace tqsrv
