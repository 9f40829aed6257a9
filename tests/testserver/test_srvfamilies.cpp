// The command families of the test server over loopback, with users signed
// in by raw requests: the answers to bad credentials, the contact list a
// login sends and the changes it keeps, switches that refuse a request,
// presence that lives with a user's sessions, the checks of the
// conference and file commands on who sends and who receives, and who is
// in a chat room.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "srvchat.h"
#include "srvconf.h"
#include "srvcontacts.h"
#include "srvcore.h"
#include "srvfiles.h"
#include "srvlistchg.h"
#include "srvpeers.h"
#include "srvpresence.h"
#include "srvprotect.h"
#include "srvsearch.h"
#include "srvsettings.h"
#include "srvsignin.h"
#include "srvtestclient.h"

using namespace tqsrv;
using namespace tqsrvtest;

namespace {

// A request field in the clients' text form; every byte but letters and
// digits escaped.
std::string textPart(uint16_t tag, const std::string &value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string v;
    for (unsigned char c : value) {
        if (isalnum(c)) v += (char)c;
        else v += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return "&ntag=" + std::to_string(tag) + "&cmd=0&val=" + v + "&type=10";
}

// A nested list of n entries; the entries follow it. Method characters:
// '0' none, '2' an old item, '1' a new one.
std::string listPart(uint16_t tag, size_t n, char method = '0')
{
    return "&ntag=" + std::to_string(tag) + "&cmd=" + method + "&val=" + std::to_string(n) + "&type=15";
}

User fixtureUser(const std::string &id, const Json &extra = Json::object())
{
    User u;
    u.id = u.password = u.name = id;
    u.dn = "cn=" + id + ",o=quillet";
    u.extra = extra;
    return u;
}

std::vector<Field> itemsOf(const std::vector<Field> &fields, uint16_t tag)
{
    const Field *f = findField(fields, tag);
    return f ? f->items : std::vector<Field>();
}

// Users of one test; list users carry the test's name so that lists kept
// from another test's server stay apart.
class Families : public ::testing::Test {
protected:
    void start(std::vector<User> users)
    {
        ServerConfig config;
        config.tlsPort = -1;
        config.controlPort = -1;
        config.ipv6 = false;
        config.users = std::move(users);
        server_.reset(new Server(config));
        registerSignIn(*server_);
        registerContacts(*server_);
        registerPresence(*server_);
        registerChat(*server_);
        registerSearch(*server_);
        registerListChanges(*server_);
        registerConferences(*server_);
        registerPeerFloods(*server_);
        registerFiles(*server_, files_);
        registerSettings(*server_);
        std::string error;
        ASSERT_TRUE(server_->start(error)) << error;
    }

    // A client that sent a login with these fields; its reply kept.
    std::unique_ptr<Client> loginWith(const std::string &fields, std::vector<Field> &reply)
    {
        std::unique_ptr<Client> c(new Client);
        EXPECT_TRUE(c->connectTo(server_->plainPort()));
        c->send("POST /login HTTP/1.0\r\nHost: localhost:1\r\n\r\n" + fields + "&ntag=193&cmd=0&val=1&type=10\r\n");
        reply = c->reply();
        return c;
    }

    // Credentials as a login sends them: protected under key 1.
    static std::string credentials(const std::string &plain)
    {
        std::string out;
        EXPECT_TRUE(protectText(1, plain, out));
        return textPart(218, out);
    }

    // A signed-in client, its login reply kept.
    std::unique_ptr<Client> login(const std::string &id, std::vector<Field> *reply = nullptr)
    {
        std::vector<Field> r;
        std::unique_ptr<Client> c = loginWith(credentials(id + "::" + id), r);
        EXPECT_EQ("0", text(r, 194)) << id;
        if (reply) *reply = r;
        return c;
    }

    // The newest session's id.
    int newestSession() const { return server_->sessions().back().id; }

    // Sends a request and reads its reply (events ahead of it must have
    // been read).
    std::vector<Field> ask(Client &c, const std::string &command, const std::string &fields)
    {
        c.send(request(command, std::to_string(++tid_), fields));
        return c.reply();
    }

    // A new conference of the DNs; its GUID.
    std::string conference(Client &c, const std::vector<std::string> &dns)
    {
        std::string fields = listPart(128, 0) + textPart(191, "0");
        for (const std::string &dn : dns) fields += textPart(153, dn);
        std::vector<Field> r = ask(c, "createconf", fields);
        EXPECT_EQ("0", text(r, 194));
        return text(itemsOf(r, 128), 146);
    }

    std::string message(const std::string &guid, const std::string &body, const std::vector<std::string> &dns)
    {
        std::string fields = listPart(128, 1) + textPart(146, guid) + listPart(130, 2) + textPart(156, body) +
                             "&ntag=158&cmd=0&val=1&type=8";
        for (const std::string &dn : dns) fields += textPart(153, dn);
        return fields;
    }

    std::unique_ptr<Server> server_;
    FileService files_;
    int tid_ = 1;
};

std::string dn(const std::string &id) { return "cn=" + id + ",o=quillet"; }

// Bad credentials get the codes a client can tell apart: a password that
// is not the user's (also in a password check), a user that does not
// exist, and credentials that are missing or cannot be read.
TEST_F(Families, BadCredentialsGetTheirOwnCodes)
{
    start({fixtureUser("pa")});
    const struct {
        const char *name;
        std::string fields;
        uint32_t result;
    } cases[] = {
        {"the user's password", credentials("pa::pa"), 0},
        {"the DN may be given", credentials("pa:" + dn("pa") + ":pa"), 0},
        {"a wrong password", credentials("pa::wrong"), kResultBadPassword},
        {"no password", credentials("pa::"), kResultBadPassword},
        {"the password with more", credentials("pa::pa:"), kResultBadPassword},
        {"an unknown user", credentials("nobody::pa"), kResultUserNotFound},
        {"no credentials", "", kResultBadCredentials},
        {"credentials not protected", textPart(218, "pa::pa"), kResultBadCredentials},
        {"credentials of one part", credentials("pa"), kResultBadCredentials},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Field> reply;
        loginWith(c.fields, reply);
        EXPECT_EQ(std::to_string(c.result), text(reply, 194));
        if (c.result) { EXPECT_EQ(nullptr, findField(reply, 153)) << "a refused login tells nothing of the user"; }
    }

    auto pa = login("pa");
    std::string protectedDn, good, bad;
    ASSERT_TRUE(protectText(1, dn("pa"), protectedDn) && protectText(1, "pa", good) && protectText(1, "nope", bad));
    EXPECT_EQ(std::to_string(kResultBadPassword),
              text(ask(*pa, "updateparams", textPart(218, protectedDn) + textPart(219, bad)), 194));
    EXPECT_EQ("0", text(ask(*pa, "updateparams", textPart(218, protectedDn) + textPart(219, good)), 194));
}

TEST_F(Families, TheLoginSendsTheContactListAsItStands)
{
    Json both = Json::parse(R"({"contacts": 2, "list": {
        "folders": [{"id": "w", "parent": "0", "pos": "1", "name": "Work"}],
        "contacts": [{"id": "k", "parent": "w", "pos": "1", "dn": "cn=k,o=q", "name": "K"}]}})");
    start({fixtureUser("gen3", Json::parse(R"({"contacts": 3})")), fixtureUser("both2", both)});

    // "contacts": N alone: one folder and N contacts, at login and on a
    // later "getcontacts".
    std::vector<Field> reply;
    auto gen = login("gen3", &reply);
    std::vector<Field> list = itemsOf(reply, 132);
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(126, list[0].tag);
    EXPECT_EQ("Contacts", text(list[0].items, 154));
    EXPECT_EQ("cn=contact3,o=quillet", text(list[3].items, 153));
    EXPECT_EQ(4u, itemsOf(ask(*gen, "getcontacts", ""), 132).size());

    // With a "list" too: its records, then the generated ones. A rename of
    // a contact and of a folder stays in place, and the next login sends it.
    auto mixed = login("both2", &reply);
    list = itemsOf(reply, 132);
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ("K", text(list[1].items, 154));
    Field contact = list[1], renamed = list[1];
    for (Field &p : renamed.items)
        if (p.tag == 154) p.text = "Kay";
    std::string change = listPart(132, 2) + listPart(127, contact.items.size(), '2');
    for (const Field &p : contact.items) change += textPart(p.tag, p.text);
    change += listPart(127, renamed.items.size(), '1');
    for (const Field &p : renamed.items) change += textPart(p.tag, p.text);
    EXPECT_EQ("0", text(ask(*mixed, "updateitem", change), 194));
    change = listPart(132, 2) + listPart(126, 2, '2') + textPart(146, "w") + textPart(154, "Work") +
             listPart(126, 2, '1') + textPart(146, "w") + textPart(154, "Office");
    EXPECT_EQ("0", text(ask(*mixed, "updateitem", change), 194));
    // An item the list does not hold is refused and changes nothing.
    change = listPart(132, 2) + listPart(127, 2, '2') + textPart(146, "nosuch") + textPart(154, "X") +
             listPart(127, 2, '1') + textPart(146, "nosuch") + textPart(154, "Y");
    EXPECT_EQ(std::to_string(kResultBadRequest), text(ask(*mixed, "updateitem", change), 194));
    auto again = login("both2", &reply);
    list = itemsOf(reply, 132);
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ("Office", text(list[0].items, 154));
    EXPECT_EQ("Kay", text(list[1].items, 154));
    EXPECT_EQ("k", text(list[1].items, 146));

    // A new position is kept in place as well.
    EXPECT_EQ("0", text(ask(*mixed, "updatesequence", listPart(132, 1) + listPart(127, 2) + textPart(146, "c2") +
                                                          textPart(149, "2") + textPart(149, "9")),
                         194));
    list = itemsOf(ask(*mixed, "getcontacts", ""), 132);
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ("9", text(list[4].items, 149));
}

TEST_F(Families, ALoginCarriesTheSettingsAsTheyStandOnlyWhereTheFixtureKeepsThem)
{
    start({fixtureUser("keeps", Json::parse(R"({"keep_settings": true})")), fixtureUser("resets")});
    for (const char *id : {"keeps", "resets"}) {
        SCOPED_TRACE(id);
        std::vector<Field> reply;
        auto first = login(id, &reply);
        EXPECT_EQ(nullptr, findField(reply, 75));
        EXPECT_EQ("0", text(ask(*first, "createblock", textPart(160, "cn=pest,o=quillet")), 194));
        auto again = login(id, &reply);
        const Field *denied = findField(reply, 75);
        if (std::string(id) == "keeps") {
            ASSERT_NE(nullptr, denied);
            EXPECT_EQ("cn=pest,o=quillet", denied->text);
        } else {
            EXPECT_EQ(nullptr, denied);
        }
    }
}

TEST_F(Families, ASwitchThatRefusesRunsNoHandler)
{
    start({fixtureUser("sw", Json::parse(R"({"list": {"folders": []}})"))});
    auto c = login("sw");
    Switch refuse;
    refuse.command = "createfolder";
    refuse.result = 0xD100;
    refuse.times = 1;
    server_->setSwitch(refuse);
    std::string folder = textPart(147, "0") + textPart(149, "1") + textPart(154, "New");
    EXPECT_EQ("53504", text(ask(*c, "createfolder", folder), 194));
    EXPECT_TRUE(itemsOf(ask(*c, "getcontacts", ""), 132).empty());
    // A switch with result 0 is no refusal: the handler runs and its fields
    // are replaced.
    Switch scripted;
    scripted.command = "createfolder";
    scripted.result = 0;
    scripted.fields = std::vector<Field>{Field::textField(146, "scripted")};
    scripted.times = 1;
    server_->setSwitch(scripted);
    EXPECT_EQ("scripted", text(ask(*c, "createfolder", folder), 146));
    EXPECT_EQ(1u, itemsOf(ask(*c, "getcontacts", ""), 132).size());
}

TEST_F(Families, MessagesGoFromMembersToMembers)
{
    start({fixtureUser("ma"), fixtureUser("mb"), fixtureUser("mc")});
    auto a = login("ma"), b = login("mb"), c = login("mc");
    std::string guid = conference(*a, {dn("ma"), dn("mb")});

    // Someone who is no member is refused, whoever the request names.
    EXPECT_EQ(std::to_string(kResultNotMember), text(ask(*c, "sendmessage", message(guid, "intruder", {dn("mb")})), 194));
    EXPECT_EQ(std::to_string(kResultUnknownConference),
              text(ask(*a, "sendmessage", message("[00000000-0000-0000-0000-000000000000]", "x", {dn("mb")})), 194));
    // A member's message reaches the members, not the DNs the request names.
    EXPECT_EQ("0", text(ask(*a, "sendmessage", message(guid, "hello", {dn("mc")})), 194));
    std::vector<Field> e = b->event();
    EXPECT_EQ(108u, findField(e, 6012)->value);
    EXPECT_EQ("hello", text(e, 6018));
    EXPECT_EQ(dn("ma"), text(e, 6021));
    // mc hears of nothing: the first event it gets is one of its own
    // conference.
    std::string own = conference(*b, {dn("mb"), dn("mc")});
    EXPECT_EQ("0", text(ask(*b, "sendmessage", message(own, "yours", {})), 194));
    e = c->event();
    EXPECT_EQ("yours", text(e, 6018));
}

// A system broadcast needs the sender's right ("99"); it reaches every
// signed-in user, whatever the request names.
TEST_F(Families, SystemBroadcastsNeedTheRightAndReachEveryone)
{
    start({fixtureUser("sa", Json::parse(R"({"rights": {"98": "1", "99": "1"}})")),
           fixtureUser("sb", Json::parse(R"({"rights": {"98": "1", "99": "0"}})")), fixtureUser("sc")});
    auto a = login("sa"), b = login("sb"), c = login("sc");
    const std::string system = listPart(128, 0) + textPart(191, "8");
    EXPECT_EQ(std::to_string(kResultNoSystemBroadcast), text(ask(*b, "createconf", system), 194));
    std::vector<Field> r = ask(*a, "createconf", system);
    ASSERT_EQ("0", text(r, 194));
    const std::string guid = text(itemsOf(r, 128), 146);
    EXPECT_EQ("0", text(ask(*a, "sendmessage", message(guid, "all hands", {})), 194));
    for (Client *to : {b.get(), c.get()}) {
        std::vector<Field> e = to->event();
        EXPECT_EQ(123u, findField(e, 6012)->value);
        EXPECT_EQ("all hands", text(e, 6018));
        EXPECT_EQ(dn("sa"), text(e, 6021));
    }
}

TEST_F(Families, PrivacyListsKeepARefusedSendersMessagesAndInvitationsAway)
{
    start({fixtureUser("pa"), fixtureUser("pb"), fixtureUser("pc")});
    auto a = login("pa"), b = login("pb"), c = login("pc");
    std::string guid = conference(*a, {dn("pa"), dn("pb")});
    // The sender hears of a refused recipient as of one not signed in: 102
    // after its reply.
    auto refused = [&](const std::string &body) {
        EXPECT_EQ("0", text(ask(*a, "sendmessage", message(guid, body, {})), 194));
        std::vector<Field> e = a->event();
        EXPECT_EQ(102u, findField(e, 6012)->value);
        EXPECT_EQ(dn("pb"), text(e, 6021));
    };
    auto delivered = [&](const std::string &body) {
        EXPECT_EQ("0", text(ask(*a, "sendmessage", message(guid, body, {})), 194));
        EXPECT_EQ(body, text(b->event(), 6018));
    };

    delivered("before");
    // pa on pb's denied list, in another case than the server's DN.
    EXPECT_EQ("0", text(ask(*b, "createblock", textPart(160, "CN=PA,o=quillet")), 194));
    refused("while denied");
    // An invitation to pb from pa is dropped too; pc is still invited.
    std::string other = conference(*a, {dn("pa")});
    EXPECT_EQ("0", text(ask(*a, "sendinvite", listPart(128, 1) + textPart(146, other) + textPart(153, dn("pb")) +
                                                   textPart(153, dn("pc"))), 194));
    EXPECT_EQ(117u, findField(c->event(), 6012)->value);
    EXPECT_EQ("0", text(ask(*b, "updateblocks", "&ntag=75&cmd=2&val=CN%3DPA%2Co%3Dquillet&type=10"), 194));
    delivered("allowed again");
    // Denying everyone else refuses pa until pa is on the allowed list.
    EXPECT_EQ("0", text(ask(*b, "updateblocks", "&ntag=72&cmd=F&val=1&type=10"), 194));
    refused("everyone denied");
    EXPECT_EQ("0", text(ask(*b, "createblock", textPart(159, dn("pa"))), 194));
    delivered("on the allowed list");
}

// The control commands of busy peers: a flood reaches the other member as
// numbered messages of the asked size, joins reach every member, and each
// of many invitations is a conference the invitee can join or decline.
TEST_F(Families, BusyPeersFloodJoinAndInviteThroughTheConferenceCommands)
{
    start({fixtureUser("ba"), fixtureUser("bb"), fixtureUser("bc")});
    auto a = login("ba"), b = login("bb"), c = login("bc");
    const std::string guid = conference(*a, {dn("ba"), dn("bb")});

    EXPECT_EQ(R"({"ok":true,"sent":3})", server_->control("flood ba " + guid + " 3 100"));
    for (int k = 1; k <= 3; k++) {
        std::vector<Field> e = b->event();
        EXPECT_EQ(108u, findField(e, 6012)->value);
        EXPECT_EQ(dn("ba"), text(e, 6021));
        const std::string body = text(e, 6018);
        EXPECT_EQ(0u, body.find("flood " + std::to_string(k) + "/3 ")) << body;
        EXPECT_GE(body.size(), 100u);
        EXPECT_LT(body.size(), 110u);
    }

    EXPECT_EQ(R"({"joined":2,"ok":true})", server_->control("joins ba " + guid + " 2"));
    for (Client *member : {a.get(), b.get()})
        for (int k = 1; k <= 2; k++) {
            std::vector<Field> e = member->event();
            EXPECT_EQ(106u, findField(e, 6012)->value);
            EXPECT_EQ("cn=joiner" + std::to_string(k) + ",o=quillet", text(e, 6021));
            EXPECT_EQ(guid, text(e, 6017));
        }

    const Json made = Json::parse(server_->control("invites ba bc 2 come in"));
    ASSERT_TRUE(made["ok"].get<bool>()) << made.dump();
    ASSERT_EQ(2u, made["conferences"].size());
    for (const Json &invited : made["conferences"]) {
        std::vector<Field> e = c->event();
        EXPECT_EQ(117u, findField(e, 6012)->value);
        EXPECT_EQ(invited.get<std::string>(), text(e, 6017));
        EXPECT_EQ("come in", text(e, 6018));
    }
    const std::string first = made["conferences"][0], second = made["conferences"][1];
    EXPECT_EQ("0", text(ask(*c, "joinconf", listPart(128, 1) + textPart(146, first)), 194));
    EXPECT_EQ("0", text(ask(*c, "rejectconf", listPart(128, 1) + textPart(146, second)), 194));

    // Refusals are the answer's errors: nobody signed in, no conference.
    for (const std::string &line : {"flood nobody " + guid + " 1 1", "joins bc " + guid + " 1",
                                    std::string("invites nobody bc 1"), "flood ba " + guid + " 0 1"})
        EXPECT_NE(std::string::npos, server_->control(line).find(R"("ok":false)")) << line;
}

TEST_F(Families, FilesAreOfferedToMembersAndGivenOnlyToThem)
{
    start({fixtureUser("fa"), fixtureUser("fb"), fixtureUser("fc")});
    // Fixture files: one offered to fb, one to anyone.
    const char fixture[] = "srvfamilies-files.json";
    {
        std::ofstream out(fixture);
        out << R"({"files": [{"id": "fx-fb", "name": "n.txt", "text": "abc", "to": ["CN=fb,o=quillet"]},
                             {"id": "fx-any", "name": "m.txt", "text": "abc"}]})";
    }
    std::string error;
    ASSERT_TRUE(files_.loadFixture(fixture, error)) << error;
    auto a = login("fa"), b = login("fb"), c = login("fc");
    std::string guid = conference(*a, {dn("fa"), dn("fb")});
    auto offer = [&](const std::string &conf) {
        return listPart(128, 1) + textPart(146, conf) + listPart(131, 3) + textPart(350, "a.txt") +
               textPart(349, "3") + textPart(348, "digest") + textPart(153, dn("fa")) + textPart(153, dn("fc"));
    };
    EXPECT_EQ(std::to_string(kResultNotMember), text(ask(*c, "sendfile", offer(guid)), 194));
    EXPECT_EQ(std::to_string(kResultUnknownConference),
              text(ask(*a, "sendfile", offer("[00000000-0000-0000-0000-000000000000]")), 194));
    std::vector<Field> r = ask(*a, "sendfile", offer(guid));
    ASSERT_EQ("0", text(r, 194));
    std::string id = text(itemsOf(r, 134), 351);
    std::vector<Field> e = b->event();
    EXPECT_EQ(109u, findField(e, 6012)->value);
    EXPECT_EQ(id, text(e, 353));

    const struct {
        Client *who;
        std::string id;
        uint32_t result;
    } gets[] = {
        {b.get(), "fx-fb", 0},
        {c.get(), "fx-fb", kResultNotOffered},
        {c.get(), "fx-any", 0},
        {c.get(), id, kResultNotOffered},
        {b.get(), id, kResultNoFile},   // offered to fb, not uploaded yet
        {a.get(), id, kResultNoFile},
        {b.get(), "file-none", kResultNoFile},
    };
    for (const auto &g : gets) {
        SCOPED_TRACE(g.id + " " + std::to_string(g.result));
        r = ask(*g.who, "getfile", textPart(350, "a.txt") + textPart(351, g.id));
        EXPECT_EQ(std::to_string(g.result), text(r, 194));
    }
    // fc was named by the request but is no member: no offer reached it.
    std::string own = conference(*b, {dn("fb"), dn("fc")});
    EXPECT_EQ("0", text(ask(*b, "sendmessage", message(own, "after", {})), 194));
    EXPECT_EQ("after", text(c->event(), 6018));
}

// Presence lives with the user's sessions: a second sign-in keeps the
// status the first one set, a logout beside another session changes
// nothing, and the last session, even one that drops without a logout,
// takes the user offline and stops counting as signed in when it closes.
// Every answer about the user, the directory search's included, is the
// live presence.
TEST_F(Families, PresenceLivesWithTheUsersSessions)
{
    start({fixtureUser("pu", Json::parse(R"({"presence": {"code": 5, "text": "fixture"}})")), fixtureUser("pw")});
    auto w = login("pw");
    ASSERT_EQ("0", text(ask(*w, "notify", textPart(153, dn("pu"))), 194));
    auto presenceEvent = [&](unsigned code) {
        std::vector<Field> e = w->event();
        EXPECT_EQ(kEventPresence, findField(e, 6012)->value);
        EXPECT_EQ(dn("pu"), text(e, 6021));
        EXPECT_EQ(code, findField(e, 6014)->value);
    };
    // What a status query and a directory search of the user answer now.
    auto status = [&] { return text(ask(*w, "getstatus", textPart(153, dn("pu"))), 151); };
    int searches = 0;
    auto searched = [&] {
        std::string id = textPart(146, "s" + std::to_string(++searches));
        EXPECT_EQ("0", text(ask(*w, "createsearch", id + "&ntag=155&cmd=G&val=pu&type=10"), 194));
        std::vector<Field> found = itemsOf(ask(*w, "getresults", id), 134);
        return found.size() == 1 ? text(found[0].items, 151) : "<" + std::to_string(found.size()) + " found>";
    };

    auto a = login("pu");
    presenceEvent(5);
    ASSERT_EQ("0", text(ask(*a, "setstatus", textPart(151, "3") + textPart(152, "busy")), 194));
    presenceEvent(3);
    auto b = login("pu");
    EXPECT_EQ("3", status()) << "a second sign-in keeps the status";
    EXPECT_EQ("3", searched());
    ASSERT_EQ("0", text(ask(*a, "logout", ""), 194));
    EXPECT_EQ("3", status()) << "another session is still signed in";
    EXPECT_EQ(1u, signInSessionsOf(*server_, "pu").size());
    ASSERT_EQ("0", text(ask(*b, "setstatus", textPart(151, "4")), 194));
    presenceEvent(4); // nothing came in between

    // The last session drops without a logout: offline, and no longer
    // signed in, however many sessions close after it.
    const int dropped = newestSession();
    b.reset();
    presenceEvent(1);
    for (int i = 0; i < 300; i++) {
        Client c;
        ASSERT_TRUE(c.connectTo(server_->plainPort()));
    }
    ASSERT_TRUE(eventually([&] {
        for (const SessionInfo &s : server_->sessions())
            if (s.id == dropped || (!s.closed && s.id > dropped)) return false;
        return true;
    })) << "the dropped session is out of the server's own list";
    EXPECT_TRUE(signInSessionsOf(*server_, "pu").empty());
    EXPECT_EQ("5", status()) << "not signed in: the fixture's presence";
    EXPECT_EQ("5", searched());
}

// A contact added to the list comes with the user's presence as it is
// now, and the presence changes that follow reach the one who added it.
TEST_F(Families, AnAddedContactCarriesItsPresenceAndItsChanges)
{
    start({fixtureUser("ca"), fixtureUser("cb")});
    auto a = login("ca");
    ASSERT_EQ("0", text(ask(*a, "setstatus", textPart(151, "3")), 194));
    auto b = login("cb");
    std::vector<Field> r = ask(*b, "createcontact", textPart(153, dn("ca")) + textPart(147, "0"));
    ASSERT_EQ("0", text(r, 194));
    std::vector<Field> result = itemsOf(r, 134);
    EXPECT_EQ(dn("ca"), text(result, 153));
    EXPECT_EQ("3", text(itemsOf(result, 141), 151));

    ASSERT_EQ("0", text(ask(*a, "setstatus", textPart(151, "4")), 194));
    std::vector<Field> e = b->event();
    EXPECT_EQ(kEventPresence, findField(e, 6012)->value);
    EXPECT_EQ(dn("ca"), text(e, 6021));
    EXPECT_EQ(4u, findField(e, 6014)->value);
}

// Only the members of a conference act in it: an outsider who joins
// without an invitation, types, sets the topic, removes a member, invites,
// rejects or leaves is refused, and no member hears of it.
TEST_F(Families, OutsidersCannotActInAConference)
{
    start({fixtureUser("ca"), fixtureUser("cb"), fixtureUser("cc"), fixtureUser("cd")});
    auto a = login("ca"), b = login("cb"), c = login("cc"), d = login("cd");
    std::string guid = conference(*a, {dn("ca"), dn("cb")});
    const std::string conf = listPart(128, 1) + textPart(146, guid);
    const struct {
        const char *command;
        std::string fields;
    } refused[] = {
        {"joinconf", conf},
        {"sendtyping", listPart(128, 2) + textPart(146, guid) + textPart(150, "112")},
        {"topic", listPart(128, 2) + "&ntag=204&cmd=F&val=hijacked&type=10" + textPart(146, guid)},
        {"removepart", listPart(128, 2) + textPart(153, dn("cb")) + textPart(146, guid)},
        {"sendinvite", conf + textPart(153, dn("cd"))},
        {"rejectconf", conf},
        {"leaveconf", conf},
        {"sendmessage", message(guid, "intruder", {dn("cb")})},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.command);
        EXPECT_EQ(std::to_string(kResultNotMember), text(ask(*c, r.command, r.fields), 194));
    }
    // A member may not reject what it was never invited to either.
    EXPECT_EQ(std::to_string(kResultNotMember), text(ask(*b, "rejectconf", conf), 194));

    // Nothing happened: each member's next event is the other's message,
    // cb is still a member, no topic was set, cd was not invited and cc
    // hears nothing.
    EXPECT_EQ("0", text(ask(*a, "sendmessage", message(guid, "to cb", {})), 194));
    std::vector<Field> e = b->event();
    EXPECT_EQ(108u, findField(e, 6012)->value);
    EXPECT_EQ("to cb", text(e, 6018));
    EXPECT_EQ("0", text(ask(*b, "sendmessage", message(guid, "to ca", {})), 194));
    e = a->event();
    EXPECT_EQ(108u, findField(e, 6012)->value);
    EXPECT_EQ("to ca", text(e, 6018));
    std::vector<Field> reply;
    auto again = login("cb", &reply);
    std::vector<Field> live = itemsOf(reply, 246);
    ASSERT_EQ(1u, live.size());
    EXPECT_EQ("<none>", text(live[0].items, 204));
    EXPECT_EQ(2u, itemsOf(live[0].items, 170).size());
    EXPECT_TRUE(itemsOf(live[0].items, 171).empty());
    for (Client *outsider : {c.get(), d.get()}) {
        std::string own = conference(*a, {dn("ca"), outsider == c.get() ? dn("cc") : dn("cd")});
        EXPECT_EQ("0", text(ask(*a, "sendmessage", message(own, "yours", {})), 194));
        EXPECT_EQ("yours", text(outsider->event(), 6018));
    }

    // Invited, cd may join.
    EXPECT_EQ("0", text(ask(*a, "sendinvite", conf + textPart(153, dn("cd"))), 194));
    EXPECT_EQ(117u, findField(d->event(), 6012)->value);
    EXPECT_EQ("0", text(ask(*d, "joinconf", conf), 194));
}

// A session that left a room through its conference is no longer in it:
// the next join neither lists nor counts it.
TEST_F(Families, LeavingAChatRoomTakesTheSessionOutOfIt)
{
    start({fixtureUser("ra"), fixtureUser("rb"), fixtureUser("rc")});
    auto a = login("ra"), b = login("rb"), c = login("rc");
    // Rooms outlive a server in this process: the name is this test's own.
    const std::string room = textPart(105, "Leavers of the families test");
    ASSERT_EQ("0", text(ask(*a, "chatcreate", listPart(143, 1) + room), 194));
    std::vector<Field> joined = ask(*a, "joinchat", room);
    ASSERT_EQ("0", text(joined, 194));
    std::string guid = text(itemsOf(joined, 128), 146);
    ASSERT_EQ("0", text(ask(*b, "joinchat", room), 194));
    EXPECT_EQ(106u, findField(a->event(), 6012)->value);

    ASSERT_EQ("0", text(ask(*a, "leaveconf", listPart(128, 1) + textPart(146, guid)), 194));
    EXPECT_EQ(107u, findField(b->event(), 6012)->value);

    joined = ask(*c, "joinchat", room);
    ASSERT_EQ("0", text(joined, 194));
    std::vector<std::string> members;
    for (const Field &m : itemsOf(itemsOf(joined, 128), 170)) members.push_back(text(m.items, 153));
    EXPECT_EQ((std::vector<std::string>{dn("rb"), dn("rc")}), members);
    EXPECT_EQ(2u, findField(itemsOf(joined, 143), 208)->value);
}

// The login's list of live conferences names a room conference's room and
// leaves out a broadcast, which each send makes anew.
TEST_F(Families, TheLoginListNamesRoomsAndLeavesOutBroadcasts)
{
    start({fixtureUser("la"), fixtureUser("lb")});
    auto a = login("la");
    const std::string room = "Room of the login list test";
    ASSERT_EQ("0", text(ask(*a, "chatcreate", listPart(143, 1) + textPart(105, room)), 194));
    std::vector<Field> joined = ask(*a, "joinchat", textPart(105, room));
    ASSERT_EQ("0", text(joined, 194));
    ASSERT_EQ("0", text(ask(*a, "createconf", listPart(128, 0) + textPart(191, "4") + textPart(153, dn("lb"))), 194));

    std::vector<Field> reply;
    auto again = login("la", &reply);
    std::vector<Field> live = itemsOf(reply, 246);
    ASSERT_EQ(1u, live.size());
    EXPECT_EQ(text(itemsOf(joined, 128), 146), text(live[0].items, 146));
    EXPECT_EQ(room, text(itemsOf(live[0].items, 143), 105));
}

// A search's batches hold as many rooms as the client asks for, and a
// hundred when it names no number.
TEST_F(Families, ChatSearchBatchesHoldTheNumberWantedOrAHundred)
{
    start({fixtureUser("sa")});
    auto a = login("sa");
    for (int i = 0; i < 120; i++)
        ASSERT_EQ("0", text(ask(*a, "chatcreate", listPart(143, 1) + textPart(105, "Batch room " + std::to_string(i))),
                            194));
    auto firstBatch = [&](const std::string &wanted) {
        std::vector<Field> r = ask(*a, "chatsearch", "");
        EXPECT_EQ("0", text(r, 194));
        const Field *id = findField(r, 186);
        if (!id) return (size_t)0;
        r = ask(*a, "getchatsearchresults", "&ntag=186&cmd=0&val=" + std::to_string(id->value) + "&type=8" + wanted);
        EXPECT_EQ("0", text(r, 194));
        EXPECT_EQ(9u, findField(r, 179)->value);
        return itemsOf(r, 134).size();
    };
    EXPECT_EQ(100u, firstBatch(""));
    EXPECT_EQ(100u, firstBatch("&ntag=173&cmd=0&val=0&type=8"));
    EXPECT_EQ(7u, firstBatch("&ntag=173&cmd=0&val=7&type=8"));
}

}  // namespace
