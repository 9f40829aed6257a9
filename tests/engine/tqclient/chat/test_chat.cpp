// Chat rooms through the exports, over TLS on loopback against the test
// server with the users and rooms of chat.json: the sorted table, pending
// changes and what "chatupdate" carries, registration, the room search with
// its batches, table paging and purge, passwords and joins, and the events
// that reach a member of a room.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/tqos.h"
#include "toolkit/rkprotect.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/chat/tqchat.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/connection/tqtcp.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqtestlogin.h"
#include "tqtestsrv.h"
#include "connection/wiretest.h"

namespace {

const char kAliceDn[] = "cn=alice,o=quillet";
const char kBobDn[] = "cn=bob,o=quillet";

// The codes the callback saw; `inside` runs on the listener thread first.
struct Events : TqTestEventLog {
    std::function<void(RKMM_HANDLE event, uint32_t code)> inside;
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Events *log = reinterpret_cast<Events *>(data);
    if (log->inside) log->inside(event, code);
    std::lock_guard<std::mutex> g(log->lock);
    log->codes.push_back(code);
    return 0;
}

std::string nameOf(RKMM_HANDLE chat)
{
    char b[256];
    EXPECT_EQ(0, TQGetChatName(chat, b, sizeof b));
    return b;
}

// The names of the user's table in order.
std::vector<std::string> tableNames(RKMM_HANDLE user, uint32_t *capacity = nullptr)
{
    std::vector<std::string> out;
    TQ_CHAT_TABLE *t = nullptr;
    EXPECT_EQ(0, tqChatTableLock(user, &t));
    if (!t) return out;
    for (uint32_t i = 0; i < t->count; i++) out.push_back(t->entries[i].name);
    if (capacity) *capacity = t->capacity;
    tqChatTableUnlock(user);
    return out;
}

int indexOf(const std::vector<std::string> &v, const std::string &s)
{
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == s) return (int)i;
    return -1;
}

// Own rights as a property list implies them.
TEST(ChatRights, FromOwnerDefaultAndNamedEntries)
{
    using wiretest::List;
    auto entry = [](const char *dn, const char *rights) {
        List e;
        e.text(153, dn);
        if (rights) e.text(203, rights);
        return e;
    };
    struct Case {
        const char *what;
        const char *owner;
        std::vector<std::pair<const char *, const char *>> access;
        uint32_t rights;
    } cases[] = {
        {"nothing said", nullptr, {}, 3},
        {"the owner in another letter case", "CN=Alice,O=Quillet", {{"cn=alice,o=quillet", "1"}}, 0x1F},
        {"default 1, named 7", nullptr, {{"*", "1"}, {"cn=alice,o=quillet", "7"}}, 7},
        {"named without rights", nullptr, {{"*", "1"}, {"cn=alice,o=quillet", nullptr}}, 0},
        {"only the default", "cn=dora,o=quillet", {{"*", "1"}, {"cn=bob,o=quillet", "7"}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        List props;
        if (c.owner) props.text(108, c.owner);
        if (!c.access.empty()) {
            List entries;
            for (auto &a : c.access) entries.list(145, entry(a.first, a.second));
            props.list(144, std::move(entries));
        }
        EXPECT_EQ(c.rights, tqChatRightsFromProperties(kAliceDn, props.p));
    }
}

class Chat : public TqTestSrvTest {
protected:
    void SetUp() override
    {
        TqTestSrvTest::SetUp();
        if (!attached()) return;
        waits_ = tqTcpWaitsUnderLock.load();
    }
    void TearDown() override
    {
        for (RKMM_HANDLE *u : {&alice_, &bob_, &carl_})
            if (*u) { EXPECT_EQ(0, TQReleaseUser(u)); }
        // No request of the room family waited with an object lock held.
        EXPECT_EQ(waits_, tqTcpWaitsUnderLock.load());
        TqTestSrvTest::TearDown();
    }
    void login(const char *id, RKMM_HANDLE *user, Events *events)
    {
        ASSERT_EQ(0, logIn(id, id, onEvent, events, user));
    }
    // The log entries of a command since the last mark, each as the JSON
    // text of its field list.
    std::vector<std::string> requests(const char *command)
    {
        const std::string key = "\"fields\":";
        std::vector<std::string> out;
        for (const TqTestLogged &l : logged(command))
            out.push_back(tqTestJsonBalanced(l.body, l.body.find(key) + key.size()));
        return out;
    }
    std::string last(const char *command)
    {
        auto all = requests(command);
        return all.empty() ? std::string() : all.back();
    }
    // The server's id of the session that logged in last.
    int lastSession()
    {
        std::vector<TqTestLogged> logins = tqTestSrvRequests(control("log"), "login");
        return logins.empty() ? 0 : logins.back().session;
    }
    // Pushes an event with its code and source to a session.
    void push(int session, uint32_t code, const std::string &more = "")
    {
        control("push " + std::to_string(session) + " [{\"tag\":6012,\"type\":8,\"value\":" + std::to_string(code) +
                "},{\"tag\":6021,\"type\":10,\"text\":\"cn=dora,o=quillet\"}" + more + "]");
    }
    // A room that alice creates and registers, with a description.
    RKMM_HANDLE aliceRoom(const char *name, const char *description = nullptr)
    {
        RKMM_HANDLE chat = 0;
        EXPECT_EQ(0, TQCreateChat(alice_, name, &chat));
        if (description) { EXPECT_EQ(0, TQSetChatDescription(chat, description)); }
        EXPECT_EQ(0, TQRegisterChat(chat));
        return chat;
    }
    RKMM_HANDLE contact(RKMM_HANDLE user, const char *dn)
    {
        RKMM_HANDLE c = 0;
        EXPECT_EQ(0, tqContactGetForDN(user, dn, &c));
        return c;
    }

    uint32_t waits_ = 0;
    RKMM_HANDLE alice_ = 0, bob_ = 0, carl_ = 0;
    Events aliceEvents_, bobEvents_, carlEvents_;
};

TEST_F(Chat, TheTableStaysSortedGrowsAndPurges)
{
    login("bob", &bob_, &bobEvents_);
    auto add = [&](const char *name, uint16_t flags) {
        RKMM_HANDLE h = 0;
        EXPECT_EQ(0, tqChatFromRecord(bob_, name, nullptr, 0, 0, &h));
        TQRESULT r = tqChatTableInsert(bob_, name, flags, h);
        tqChatRelease(&h);
        return r;
    };
    for (const char *n : {"beta", "Alpha", "gamma"}) EXPECT_EQ(0, add(n, 0));
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "gamma"}), tableNames(bob_));
    RKMM_HANDLE found = 0;
    ASSERT_EQ(0, tqChatTableFind(bob_, "ALPHA", 0, &found));
    EXPECT_EQ("Alpha", nameOf(found));
    tqChatRelease(&found);
    EXPECT_EQ(0xD151, add("alpha", 0));
    EXPECT_EQ(0xD152, tqChatTableFind(bob_, "delta", 0, &found));

    // The 21st entry grows the array by 20.
    uint32_t capacity = 0;
    for (int i = 0; i < 17; i++) EXPECT_EQ(0, add(("r" + std::to_string(10 + i)).c_str(), 0));
    tableNames(bob_, &capacity);
    EXPECT_EQ(20u, capacity);
    EXPECT_EQ(0, add("r99", 0));
    EXPECT_EQ(21u, tableNames(bob_, &capacity).size());
    EXPECT_EQ(40u, capacity);

    // A rename moves the entry to its sorted place; onto a taken name the
    // entry is dropped.
    EXPECT_EQ(0, tqChatTableRename(bob_, "beta", "Zeta"));
    auto names = tableNames(bob_);
    EXPECT_EQ("Zeta", names.back());
    EXPECT_EQ(-1, indexOf(names, "beta"));
    EXPECT_EQ(0xD151, tqChatTableRename(bob_, "zeta", "GAMMA"));
    EXPECT_EQ(20u, tableNames(bob_).size());
    EXPECT_EQ(0xD152, tqChatTableRename(bob_, "nothing", "x"));

    // Purge: listed and not seen goes; seen becomes listed; flags 0 stays.
    ASSERT_EQ(0, add("p-listed", TQ_CHAT_LISTED));
    ASSERT_EQ(0, add("p-seen", TQ_CHAT_SEEN));
    uint32_t (*clock)(void) = tqChatClock;
    tqChatClock = [] { return 4242u; };
    EXPECT_EQ(0, tqChatTablePurge(bob_));
    tqChatClock = clock;
    names = tableNames(bob_);
    EXPECT_EQ(-1, indexOf(names, "p-listed"));
    EXPECT_NE(-1, indexOf(names, "p-seen"));
    EXPECT_NE(-1, indexOf(names, "Alpha"));
    TQ_CHAT_TABLE *t = nullptr;
    ASSERT_EQ(0, tqChatTableLock(bob_, &t));
    EXPECT_EQ(4242u, t->refreshTime);
    for (uint32_t i = 0; i < t->count; i++)
        if (std::string(t->entries[i].name) == "p-seen") { EXPECT_EQ(TQ_CHAT_LISTED | TQ_CHAT_SEEN, t->entries[i].flags); }
    tqChatTableUnlock(bob_);
}

TEST_F(Chat, RegisteringSendsThePendingChangesOnceTheServerTakesThem)
{
    login("alice", &alice_, &aliceEvents_);
    RKMM_HANDLE chat = 0, bob = contact(alice_, kBobDn);
    ASSERT_EQ(0, TQCreateChat(alice_, "Draft", &chat));
    EXPECT_EQ(0, TQSetChatDescription(chat, "Quarterly"));
    EXPECT_EQ(0, TQSetChatMaxParticipants(chat, 12));
    EXPECT_EQ(0, TQSetChatDefaultAccess(chat, 1));
    EXPECT_EQ(0, TQSetChatAccess(chat, bob, 7));
    EXPECT_EQ(0, TQSetChatPublished(chat, 5));
    EXPECT_EQ(0, TQSetChatDisclaimer(chat, "Be kind"));
    // Not on the server yet: the owner is what the caller recorded.
    RKMM_HANDLE owner = 0;
    EXPECT_EQ(0xD10D, TQGetChatOwner(chat, &owner));

    // A refused registration keeps the changes for the next one.
    mark();
    EXPECT_EQ(0, TQSetChatName(chat, "beta"));
    EXPECT_EQ(0xD151, TQRegisterChat(chat));
    EXPECT_EQ(0xD152, tqChatTableFind(alice_, "beta", 0, &owner));
    EXPECT_EQ(0, TQSetChatName(chat, "Plans"));
    ASSERT_EQ(0, TQRegisterChat(chat));
    EXPECT_EQ("Plans", nameOf(chat));
    auto sent = requests("chatcreate");
    ASSERT_EQ(2u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find("\"tag\":105,\"text\":\"beta\""));
    EXPECT_NE(std::string::npos, sent[0].find("\"text\":\"Quarterly\""));
    for (const char *part : {"{\"method\":6,\"tag\":23,\"text\":\"Quarterly\",\"type\":10}",
                             "{\"method\":6,\"tag\":49,\"text\":\"12\",\"type\":10}",
                             "{\"items\":[{\"method\":0,\"tag\":153,\"text\":\"*\",\"type\":10},"
                             "{\"method\":0,\"tag\":203,\"text\":\"1\",\"type\":10}],\"method\":6,\"tag\":145",
                             "{\"items\":[{\"method\":0,\"tag\":153,\"text\":\"cn=bob,o=quillet\",\"type\":10},"
                             "{\"method\":0,\"tag\":203,\"text\":\"7\",\"type\":10}],\"method\":6,\"tag\":145",
                             "{\"method\":0,\"tag\":105,\"text\":\"Plans\",\"type\":10}"})
        EXPECT_NE(std::string::npos, sent[1].find(part)) << part << "\n" << sent[1];

    uint32_t rights = 0, fromDefault = 9, count = 0;
    EXPECT_EQ(0, TQGetChatRights(chat, &rights));
    EXPECT_EQ(0x1Fu, rights);
    RKMM_HANDLE inTable = 0;
    ASSERT_EQ(0, tqChatTableFind(alice_, "plans", 0, &inTable));
    EXPECT_EQ(chat, inTable);
    tqChatRelease(&inTable);
    ASSERT_EQ(0, TQGetChatOwner(chat, &owner));
    char dn[128];
    EXPECT_EQ(0, TQGetContactDN(owner, dn, sizeof dn));
    EXPECT_STREQ(kAliceDn, dn);
    EXPECT_EQ(0, TQGetChatAccess(chat, bob, &rights, &fromDefault));
    EXPECT_EQ(7u, rights);
    EXPECT_EQ(0u, fromDefault);
    RKMM_HANDLE carl = contact(alice_, "cn=carl,o=quillet");
    EXPECT_EQ(0, TQGetChatAccess(chat, carl, &rights, &fromDefault));
    EXPECT_EQ(1u, rights);
    EXPECT_EQ(1u, fromDefault);
    EXPECT_EQ(0, TQGetChatDefaultAccess(chat, &rights));
    EXPECT_EQ(1u, rights);
    EXPECT_EQ(0, TQGetChatAccessCount(chat, &count));
    EXPECT_EQ(1u, count);
    RKMM_HANDLE byIndex = 0;
    EXPECT_EQ(0, TQGetChatAccessByIndex(chat, 0, &byIndex, &rights));
    EXPECT_EQ(bob, byIndex);
    TQReleaseContact(&byIndex);
    EXPECT_EQ(0xD116, TQGetChatAccessByIndex(chat, 1, &byIndex, &rights));
    EXPECT_EQ(0u, byIndex);
    // The rights read the properties once; the getters answer from them.
    mark();
    char text[64];
    int limit = 0;
    EXPECT_EQ(0, TQGetChatDescription(chat, text, sizeof text));
    EXPECT_STREQ("Quarterly", text);
    EXPECT_EQ(0, TQGetChatMaxParticipants(chat, &limit));
    EXPECT_EQ(12, limit);
    int flag = 9, created = 0;
    EXPECT_EQ(0, TQGetChatPublished(chat, &flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(0, TQGetChatAlwaysArchive(chat, &flag));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(0, TQGetChatDisclaimer(chat, text, sizeof text));
    EXPECT_STREQ("Be kind", text);
    EXPECT_EQ(0, TQGetChatCreatorName(chat, text, sizeof text));
    EXPECT_STREQ("Alice", text);
    EXPECT_EQ(0, TQGetChatCreationTime(chat, &created));
    EXPECT_GT(created, 1000000000);
    RKMM_HANDLE creator = 0;
    ASSERT_EQ(0, TQGetChatCreator(chat, &creator));
    EXPECT_EQ(0, TQGetContactDN(creator, dn, sizeof dn));
    EXPECT_STREQ(kAliceDn, dn);
    TQReleaseContact(&creator);
    EXPECT_TRUE(requests("chatproperties").empty());
    // A buffer too small for the name gets an empty text.
    EXPECT_EQ(0xD11D, TQGetChatName(chat, text, 5));
    EXPECT_STREQ("", text);

    for (RKMM_HANDLE *c : {&bob, &carl, &owner}) TQReleaseContact(c);
    EXPECT_EQ(0, TQReleaseChat(&chat));
    EXPECT_EQ(0u, chat);
}

TEST_F(Chat, SetterSequencesAndWhatTheCommitSends)
{
    login("alice", &alice_, &aliceEvents_);
    RKMM_HANDLE chat = aliceRoom("Setters", "server value");
    ASSERT_EQ(0, TQRefreshChatDetails(chat));
    RKMM_HANDLE bob = contact(alice_, kBobDn);
    auto describe = [&](const char *text) { EXPECT_EQ(0, TQSetChatDescription(chat, text)); };
    const std::string bobEntry =
        "[{\"method\":0,\"tag\":153,\"text\":\"cn=bob,o=quillet\",\"type\":10},{\"method\":0,\"tag\":203,"
        "\"text\":\"3\",\"type\":10}]";
    struct Case {
        const char *what;
        std::function<void()> steps;
        int result;
        std::string sent; // the items of 143, empty when nothing is sent
    } cases[] = {
        {"the server's value records nothing", [&] { describe("server value"); }, 0xD15A, ""},
        {"set twice, one change", [&] { describe("one"); describe("two"); }, 0,
         "[{\"method\":0,\"tag\":23,\"text\":\"two\",\"type\":10}]"},
        {"set and back, none", [&] { describe("other"); describe("two"); }, 0xD15A, ""},
        {"clearing and setting back, none", [&] { describe(nullptr); describe("two"); }, 0xD15A, ""},
        {"add then remove, none",
         [&] { EXPECT_EQ(0, TQAddChatAccess(chat, bob, 3)); EXPECT_EQ(0, TQRemoveChatAccess(chat, bob)); }, 0xD15A,
         ""},
        {"an addition", [&] { EXPECT_EQ(0, TQAddChatAccess(chat, bob, 3)); }, 0,
         "[{\"items\":[{\"items\":" + bobEntry + ",\"method\":5,\"tag\":145,\"type\":15,\"value\":2}],\"method\":0,\"tag\":144"},
        {"remove a listed entry and add it again, one addition",
         [&] { EXPECT_EQ(0, TQRemoveChatAccess(chat, bob)); EXPECT_EQ(0, TQAddChatAccess(chat, bob, 3)); }, 0,
         "[{\"items\":[{\"items\":" + bobEntry + ",\"method\":5,\"tag\":145,\"type\":15,\"value\":2}],\"method\":0,\"tag\":144"},
        {"commit after abandon", [&] { describe("dropped"); EXPECT_EQ(0, TQAbandonChatChanges(chat)); }, 0xD15A, ""},
        {"a new name", [&] { EXPECT_EQ(0, TQSetChatName(chat, "Setters Renamed")); }, 0,
         "[{\"method\":6,\"tag\":105,\"text\":\"Setters Renamed\",\"type\":10}]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        c.steps();
        EXPECT_EQ(c.result, TQCommitChatChanges(chat));
        auto sent = requests("chatupdate");
        if (c.sent.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(0u, sent[0].find("[{\"items\":" + c.sent)) << sent[0];
    }
    char text[64];
    EXPECT_EQ(0, TQGetChatDescription(chat, text, sizeof text));
    EXPECT_STREQ("two", text);
    uint32_t rights = 0, fromDefault = 0;
    EXPECT_EQ(0, TQGetChatAccess(chat, bob, &rights, &fromDefault));
    EXPECT_EQ(3u, rights);
    // The committed name moved the table entry.
    EXPECT_EQ("Setters Renamed", nameOf(chat));
    RKMM_HANDLE found = 0;
    EXPECT_EQ(0xD152, tqChatTableFind(alice_, "Setters", 0, &found));
    ASSERT_EQ(0, tqChatTableFind(alice_, "setters renamed", 0, &found));
    EXPECT_EQ(chat, found);
    tqChatRelease(&found);

    // A change made while the commit waits for its reply stays pending.
    control("set {\"command\":\"chatupdate\",\"times\":1,\"delay_ms\":300}");
    mark();
    describe("during");
    std::atomic<int> committed{-1};
    std::thread commit([&] { committed = TQCommitChatChanges(chat); });
    for (int i = 0; i < 1000 && requests("chatupdate").empty(); i++) tqOsSleep(5);
    describe("after");
    commit.join();
    EXPECT_EQ(0, committed.load());
    EXPECT_EQ(0, TQCommitChatChanges(chat));
    auto both = requests("chatupdate");
    ASSERT_EQ(2u, both.size());
    EXPECT_NE(std::string::npos, both[0].find("\"text\":\"during\""));
    EXPECT_NE(std::string::npos, both[1].find("\"text\":\"after\""));
    EXPECT_EQ(0, TQGetChatDescription(chat, text, sizeof text));
    EXPECT_STREQ("after", text);

    // Without the owner bit a setter is refused and records nothing.
    login("bob", &bob_, &bobEvents_);
    RKMM_HANDLE bobs = 0;
    ASSERT_EQ(0, TQCreateChat(bob_, "Setters Renamed", &bobs));
    EXPECT_EQ(0xD155, TQSetChatDescription(bobs, "mine"));
    EXPECT_EQ(0xD15A, TQCommitChatChanges(bobs));
    EXPECT_EQ(0xD155, TQUnregisterChat(bobs));
    EXPECT_EQ(0xD128, TQRegisterChat(bobs));
    TQReleaseChat(&bobs);
    TQReleaseContact(&bob);
    TQReleaseChat(&chat);
}

TEST_F(Chat, SearchBatchesOrderPagingAndPurge)
{
    login("alice", &alice_, &aliceEvents_);
    login("bob", &bob_, &bobEvents_);
    login("carl", &carl_, &carlEvents_);
    RKMM_HANDLE none = 0;
    EXPECT_EQ(0xD11C, TQCreateChatSearch(carl_, &none));
    RKMM_HANDLE doomed = aliceRoom("Doomed");

    // Reads a search to its end: the states seen and the rooms delivered.
    auto readAll = [&](RKMM_HANDLE search, uint32_t wanted, std::vector<uint16_t> &states) {
        std::vector<std::string> rooms;
        for (int i = 0; i < 1000; i++) {
            uint16_t status = 0;
            uint32_t count = wanted;
            RKMM_HANDLE batch = 0;
            EXPECT_EQ(0, TQGetChatResults(search, &status, &batch, &count));
            states.push_back(status);
            if (batch) {
                uint32_t n = 0;
                EXPECT_EQ(0, TQGetChatSearchResultCount(batch, &n));
                EXPECT_EQ(count, n);
                for (uint32_t k = 0; k < n; k++) {
                    RKMM_HANDLE chat = 0;
                    EXPECT_EQ(0, TQGetChatFromSearchResults(batch, k, &chat));
                    rooms.push_back(nameOf(chat));
                    TQReleaseChat(&chat);
                }
                RKMM_HANDLE chat = 0;
                EXPECT_EQ(0xD116, TQGetChatFromSearchResults(batch, n, &chat));
                EXPECT_EQ(0, TQReleaseChatResults(&batch));
            }
            if (status != 1 && status != 7 && status != 8 && status != 9) break;
        }
        return rooms;
    };

    RKMM_HANDLE search = 0;
    ASSERT_EQ(0, TQCreateChatSearch(bob_, &search));
    EXPECT_EQ(0, TQChatStopSearch(search)); // never started: nothing happens
    mark();
    ASSERT_EQ(0, TQChatSearch(search));
    EXPECT_EQ(0xD113, TQChatSearch(search));
    std::vector<uint16_t> states;
    auto rooms = readAll(search, 10, states);
    ASSERT_GE(states.size(), 5u);
    EXPECT_EQ((std::vector<uint16_t>{1, 7, 8, 9}), std::vector<uint16_t>(states.begin(), states.begin() + 4));
    EXPECT_EQ(2, states.back());
    EXPECT_EQ(std::string::npos, last("chatsearch").find("\"tag\":207"));
    uint32_t capacity = 0;
    auto table = tableNames(bob_, &capacity);
    EXPECT_EQ(rooms.size(), table.size());
    EXPECT_GE(table.size(), 108u);
    EXPECT_GE(capacity, table.size());
    // Alpha, beta, gamma whatever the order the server made them in.
    EXPECT_LT(indexOf(table, "Alpha"), indexOf(table, "beta"));
    EXPECT_LT(indexOf(table, "beta"), indexOf(table, "gamma"));
    EXPECT_LT(indexOf(rooms, "gamma"), indexOf(rooms, "Alpha"));
    RKMM_HANDLE alpha = 0;
    ASSERT_EQ(0, tqChatTableFind(bob_, "ALPHA", 0, &alpha));
    EXPECT_EQ("Alpha", nameOf(alpha));
    // A delivered room knows its access list and participants.
    uint32_t rights = 0, fromDefault = 0;
    RKMM_HANDLE me = contact(bob_, kBobDn);
    EXPECT_EQ(0, TQGetChatAccess(alpha, me, &rights, &fromDefault));
    EXPECT_EQ(7u, rights);
    int participants = 0;
    EXPECT_EQ(0, TQGetChatParticipantCount(alpha, &participants));
    EXPECT_EQ(0, participants);
    RKMM_HANDLE gamma = 0;
    ASSERT_EQ(0, tqChatTableFind(bob_, "gamma", 0, &gamma));
    EXPECT_EQ(0, TQGetChatParticipantCount(gamma, &participants));
    EXPECT_EQ(2, participants);
    // A room without an access list: nobody named, the default of 3.
    RKMM_HANDLE beta = 0;
    ASSERT_EQ(0, tqChatTableFind(bob_, "beta", 0, &beta));
    EXPECT_EQ(0, TQGetChatAccess(beta, me, &rights, &fromDefault));
    EXPECT_EQ(0u, rights);
    EXPECT_EQ(0u, fromDefault);
    EXPECT_EQ(0, TQGetChatDefaultAccess(beta, &rights));
    EXPECT_EQ(3u, rights);
    TQReleaseChat(&beta);
    EXPECT_EQ(0, TQChatStopSearch(search));
    EXPECT_EQ(0, TQReleaseChatSearch(&search));

    // Nothing changed: the second search pages through the table.
    ASSERT_EQ(0, TQCreateChatSearch(bob_, &search));
    mark();
    ASSERT_EQ(0, TQChatSearch(search));
    EXPECT_NE(std::string::npos, last("chatsearch").find("{\"method\":0,\"tag\":207,\"text\":\"1\",\"type\":10}"));
    states.clear();
    auto paged = readAll(search, 0, states);
    EXPECT_EQ(table, paged);
    EXPECT_EQ(9, states.front());
    EXPECT_EQ(2, states.back());
    EXPECT_EQ((table.size() + 99) / 100, states.size());
    EXPECT_TRUE(requests("getchatsearchresults").empty());
    // A paging search cannot start again.
    EXPECT_EQ(0xD120, TQChatSearch(search));
    EXPECT_EQ(0, TQReleaseChatSearch(&search));

    // A room deleted on the server is gone after the next complete search.
    EXPECT_NE(-1, indexOf(table, "Doomed"));
    ASSERT_EQ(0, TQUnregisterChat(doomed));
    ASSERT_EQ(0, TQCreateChatSearch(bob_, &search));
    ASSERT_EQ(0, TQChatSearch(search));
    states.clear();
    rooms = readAll(search, 50, states);
    EXPECT_EQ(2, states.back());
    EXPECT_EQ(-1, indexOf(rooms, "Doomed"));
    EXPECT_EQ(-1, indexOf(tableNames(bob_), "Doomed"));
    EXPECT_EQ(rooms.size(), tableNames(bob_).size());
    EXPECT_EQ(0, TQReleaseChatSearch(&search));
    TQReleaseChat(&alpha);
    TQReleaseChat(&gamma);
    TQReleaseChat(&doomed);
    TQReleaseContact(&me);
}

TEST_F(Chat, PasswordsTravelProtectedAndGateTheJoin)
{
    login("alice", &alice_, &aliceEvents_);
    login("bob", &bob_, &bobEvents_);
    RKMM_HANDLE chat = aliceRoom("Locked");
    mark();
    std::string max(767, 'p'), over(768, 'p');
    EXPECT_EQ(0xD101, TQSetChatPassword(chat, "", ""));
    EXPECT_EQ(0xD101, TQSetChatPassword(chat, nullptr, nullptr));
    EXPECT_EQ(0xD11D, TQSetChatPassword(chat, nullptr, over.c_str()));
    EXPECT_TRUE(requests("chatpassword").empty());
    ASSERT_EQ(0, TQSetChatPassword(chat, nullptr, max.c_str()));
    // Multi-byte characters count in UTF-8 bytes.
    std::string euros;
    for (int i = 0; i < 256; i++) euros += "\xE2\x82\xAC";
    EXPECT_EQ(0xD11D, TQSetChatPassword(chat, max.c_str(), euros.c_str()));
    mark();
    ASSERT_EQ(0, TQSetChatPassword(chat, max.c_str(), "secret"));
    // The server reads both back with the chat key.
    std::string sent = last("chatpassword");
    auto protectedText = [&](int tag) {
        std::string key = "\"tag\":" + std::to_string(tag) + ",\"text\":\"";
        size_t at = sent.find(key);
        EXPECT_NE(std::string::npos, at) << sent;
        if (at == std::string::npos) return std::string();
        at += key.size();
        return sent.substr(at, sent.find('"', at) - at);
    };
    for (auto check : {std::make_pair(218, max), std::make_pair(219, std::string("secret"))}) {
        std::string text = protectedText(check.first);
        EXPECT_EQ(std::string::npos, text.find("secret"));
        char *plain = nullptr;
        EXPECT_EQ(0, tqTextUnprotectWithKey(TQ_KEY_CHAT, text.c_str(), &plain));
        EXPECT_EQ(check.second, plain ? plain : "");
        tqMemFree(&plain);
    }
    ASSERT_EQ(0, TQRefreshChatDetails(chat));
    int required = 0;
    EXPECT_EQ(0, TQIsChatPasswordRequired(chat, &required));
    EXPECT_EQ(1, required);

    RKMM_HANDLE bobs = 0, conf = 7;
    ASSERT_EQ(0, TQCreateChat(bob_, "Locked", &bobs));
    EXPECT_EQ(0xD10C, TQJoinChat(bobs, "wrong", &conf));
    EXPECT_EQ(0u, conf);
    EXPECT_EQ(0xD10C, TQJoinChat(bobs, nullptr, &conf));
    EXPECT_EQ(0u, conf);
    // A password of 768 bytes is refused before anything is sent.
    mark();
    EXPECT_EQ(0xD11D, TQJoinChat(bobs, over.c_str(), &conf));
    EXPECT_TRUE(requests("joinchat").empty());

    // The right password: a room conference, bob listed once next to
    // alice, the room's properties taken from the join reply.
    RKMM_HANDLE alicesConf = 0;
    ASSERT_EQ(0, TQJoinChat(chat, "secret", &alicesConf));
    mark();
    ASSERT_EQ(0, TQJoinChat(bobs, "secret", &conf));
    ASSERT_NE(0u, conf);
    std::vector<std::string> members;
    RKMM_HANDLE member = 0;
    for (uint32_t i = 0; TQGetParticipant(conf, i, &member) == 0; i++) {
        char dn[64] = "";
        EXPECT_EQ(0, TQGetContactDN(member, dn, sizeof dn));
        members.push_back(dn);
        TQReleaseContact(&member);
    }
    EXPECT_EQ((std::vector<std::string>{kBobDn, kAliceDn}), members);
    int isChat = 0;
    EXPECT_EQ(0, TQIsConferenceChat(conf, &isChat));
    EXPECT_EQ(1, isChat);
    RKMM_HANDLE room = 0;
    ASSERT_EQ(0, TQGetConferenceChat(conf, &room));
    EXPECT_EQ(bobs, room);
    TQReleaseChat(&room);
    required = 0;
    EXPECT_EQ(0, TQIsChatPasswordRequired(bobs, &required));
    EXPECT_EQ(1, required);
    uint32_t confRights = 0, chatRights = 0;
    EXPECT_EQ(0, TQGetConferenceRights(conf, &confRights));
    EXPECT_EQ(0, TQGetChatRights(bobs, &chatRights));
    EXPECT_EQ(chatRights, confRights);
    EXPECT_NE(0u, confRights);
    EXPECT_TRUE(requests("chatproperties").empty());
    // Leaving goes through the conference and gives the handle back.
    EXPECT_EQ(0, TQLeaveChat(&conf, 0));
    EXPECT_EQ(0u, conf);
    EXPECT_EQ(1u, requests("leaveconf").size());
    EXPECT_EQ(0, TQLeaveChat(&alicesConf, 0));

    // Removing the password clears the flag.
    ASSERT_EQ(0, TQSetChatPassword(chat, "secret", ""));
    EXPECT_EQ(0, TQIsChatPasswordRequired(chat, &required));
    EXPECT_EQ(0, required);
    TQReleaseChat(&bobs);
    TQReleaseChat(&chat);
}

TEST_F(Chat, GettersInsideTheCallbackAnswerFromWhatTheyHave)
{
    login("bob", &bob_, &bobEvents_);
    int session = lastSession();
    RKMM_HANDLE chat = 0;
    ASSERT_EQ(0, TQCreateChat(bob_, "Alpha", &chat));
    std::atomic<int> described{-1}, ruled{-1};
    std::string text = "unset";
    bobEvents_.inside = [&](RKMM_HANDLE, uint32_t code) {
        if (code != 101) return;
        // No reply can come on this thread: nothing is loaded, nothing waits.
        char b[64];
        uint32_t rights = 9;
        ruled = TQGetChatRights(chat, &rights);
        described = TQGetChatDescription(chat, b, sizeof b);
        text = b;
    };
    mark();
    push(session, 101);
    ASSERT_TRUE(bobEvents_.waitFor(101));
    EXPECT_EQ(0, described.load());
    EXPECT_EQ(0, ruled.load());
    EXPECT_EQ("", text);
    EXPECT_TRUE(requests("chatproperties").empty());
    // Outside the callback the getter loads the room once.
    char b[64];
    EXPECT_EQ(0, TQGetChatDescription(chat, b, sizeof b));
    EXPECT_STREQ("first", b);
    EXPECT_EQ(1u, requests("chatproperties").size());
    bobEvents_.inside = nullptr;
    TQReleaseChat(&chat);
}

TEST_F(Chat, RenameAndOwnerChangeReachAMember)
{
    login("alice", &alice_, &aliceEvents_);
    login("bob", &bob_, &bobEvents_);
    RKMM_HANDLE room = aliceRoom("Meeting Point");
    RKMM_HANDLE bobs = 0, conf = 0;
    ASSERT_EQ(0, tqChatFromRecord(bob_, "Meeting Point", nullptr, 0, 1, &bobs));
    // The server counts bob in once it answered the join, whatever the
    // engine then makes of the reply.
    mark();
    ASSERT_EQ(0, TQJoinChat(bobs, nullptr, &conf));
    ASSERT_EQ(1u, requests("joinchat").size());
    RKMM_HANDLE seen = 0, seenConf = 0;
    std::string eventOldName;
    bobEvents_.inside = [&](RKMM_HANDLE event, uint32_t code) {
        if (code != 130) return;
        char b[64] = "";
        TQGetEventOldChatName(event, b, sizeof b);
        eventOldName = b;
        TQGetEventChat(event, &seen);
        TQGetEventConference(event, &seenConf);
    };

    EXPECT_EQ(0, TQSetChatName(room, "Meeting Place"));
    RKMM_HANDLE bob = contact(alice_, kBobDn);
    EXPECT_EQ(0, TQSetChatOwner(room, bob));
    TQReleaseContact(&bob);
    EXPECT_EQ(0, TQCommitChatChanges(room));
    ASSERT_TRUE(bobEvents_.waitFor(130));
    ASSERT_TRUE(bobEvents_.waitFor(133));
    EXPECT_EQ(1, bobEvents_.count(130));
    EXPECT_EQ(1, bobEvents_.count(133));
    bobEvents_.inside = nullptr;
    // The rename named the room through bob's conference.
    EXPECT_EQ(bobs, seen);
    EXPECT_EQ(conf, seenConf);
    TQReleaseConference(&seenConf);
    EXPECT_EQ("Meeting Point", eventOldName);
    EXPECT_EQ("Meeting Place", nameOf(bobs));
    RKMM_HANDLE found = 0;
    ASSERT_EQ(0, tqChatTableFind(bob_, "meeting place", 0, &found));
    EXPECT_EQ(bobs, found);
    tqChatRelease(&found);
    EXPECT_EQ(0xD152, tqChatTableFind(bob_, "Meeting Point", 0, &found));
    // Bob owns the room now: every right, and the owner as a contact.
    uint32_t rights = 0;
    EXPECT_EQ(0, TQGetChatRights(bobs, &rights));
    EXPECT_EQ(0x1Fu, rights);
    RKMM_HANDLE owner = 0;
    ASSERT_EQ(0, TQGetChatOwner(bobs, &owner));
    char dn[64];
    EXPECT_EQ(0, TQGetContactDN(owner, dn, sizeof dn));
    EXPECT_STREQ(kBobDn, dn);
    // Alice's own rights follow her commit.
    EXPECT_EQ(0, TQGetChatRights(room, &rights));
    EXPECT_EQ(3u, rights);
    TQReleaseContact(&owner);
    tqChatRelease(&seen);
    TQReleaseConference(&conf);
    TQReleaseChat(&bobs);
    TQReleaseChat(&room);
}

// A topic reaches the other member of a room whole, whatever its length:
// short ones, those around 128 and 256 bytes, and the longest text the
// engine reads from the server. The longest runs in the native tree: the
// engine's code is the same in both, and under the Windows emulation the
// megabyte takes minutes; there a 64 KiB topic crosses the sockets.
TEST_F(Chat, TopicsOfEveryLengthReachAMember)
{
    // Without its NUL.
#ifdef _WIN32
    const size_t kLongestTopic = (64u << 10) - 1;
#else
    const size_t kLongestTopic = TQ_WIRE_MAX_TEXT - 1;
#endif
    login("alice", &alice_, &aliceEvents_);
    login("bob", &bob_, &bobEvents_);
    RKMM_HANDLE room = aliceRoom("Long Talk");
    RKMM_HANDLE bobs = 0, alicesConf = 0, bobsConf = 0;
    ASSERT_EQ(0, TQJoinChat(room, nullptr, &alicesConf));
    ASSERT_EQ(0, tqChatFromRecord(bob_, "Long Talk", nullptr, 0, 1, &bobs));
    ASSERT_EQ(0, TQJoinChat(bobs, nullptr, &bobsConf));
    auto topicOf = [](RKMM_HANDLE conf) {
        std::vector<char> b(kLongestTopic + 1);
        EXPECT_EQ(0, TQGetConferenceTopic(conf, b.data(), (uint32_t)b.size()));
        return std::string(b.data());
    };
    int seen = 0;
    for (size_t length : std::vector<size_t>{1, 124, 125, 126, 127, 128, 255, 256, kLongestTopic}) {
        SCOPED_TRACE(length);
        // Spaces and punctuation travel escaped, letters as they are.
        std::string topic;
        for (size_t i = 0; topic.size() < length; i++) topic += "ab c,"[i % 5];
        ASSERT_EQ(0, TQSetConferenceTopic(alicesConf, topic.c_str()));
        ASSERT_TRUE(bobEvents_.waitFor(129, ++seen));
        EXPECT_EQ(topic, topicOf(bobsConf));
        EXPECT_EQ(topic, topicOf(alicesConf));
    }
    EXPECT_EQ(0, TQLeaveChat(&bobsConf, 0));
    EXPECT_EQ(0, TQLeaveChat(&alicesConf, 0));
    TQReleaseChat(&bobs);
    TQReleaseChat(&room);
}

TEST_F(Chat, AnEventBetweenRequestAndReplyDoesNotStallTheCall)
{
    login("bob", &bob_, &bobEvents_);
    int session = lastSession();
    RKMM_HANDLE chat = 0;
    ASSERT_EQ(0, tqChatFromRecord(bob_, "beta", nullptr, 0, 1, &chat));
    // The server writes a rename of this very room ahead of the reply: the
    // listener must get the room while the caller waits.
    control("set {\"command\":\"chatproperties\",\"times\":1,\"delay_ms\":200,\"event\":["
            "{\"tag\":6012,\"type\":8,\"value\":130},{\"tag\":6021,\"type\":10,\"text\":\"cn=dora,o=quillet\"},"
            "{\"tag\":154,\"type\":10,\"text\":\"beta\"},{\"tag\":6008,\"type\":10,\"text\":\"beta two\"}]}");
    char b[64];
    EXPECT_EQ(0, TQGetChatDescription(chat, b, sizeof b));
    ASSERT_TRUE(bobEvents_.waitFor(130));
    EXPECT_EQ("beta two", nameOf(chat));
    // A rename for a name the room does not have changes nothing.
    push(session, 130, ",{\"tag\":154,\"type\":10,\"text\":\"nothing\"},{\"tag\":6008,\"type\":10,\"text\":\"x\"}");
    push(session, 101);
    ASSERT_TRUE(bobEvents_.waitFor(101));
    EXPECT_EQ(1, bobEvents_.count(130));
    EXPECT_EQ("beta two", nameOf(chat));
    TQReleaseChat(&chat);
}

TEST_F(Chat, OddServerAnswersGiveClearResults)
{
    login("bob", &bob_, &bobEvents_);
    RKMM_HANDLE chat = 0;
    ASSERT_EQ(0, tqChatFromRecord(bob_, "gamma", nullptr, 0, 1, &chat));
    // The table also holds the rooms bob is still in from earlier cases (the
    // login lists them); the search below adds to what is here now.
    const std::vector<std::string> before = tableNames(bob_);
    // A room record that is no list: the room has no properties.
    control("set {\"command\":\"chatproperties\",\"times\":1,\"fields\":[{\"tag\":143,\"type\":10,\"text\":\"x\"}]}");
    char b[32] = "unset";
    EXPECT_EQ(0, TQGetChatDescription(chat, b, sizeof b));
    EXPECT_STREQ("", b);
    // No search id.
    RKMM_HANDLE search = 0;
    ASSERT_EQ(0, TQCreateChatSearch(bob_, &search));
    control("set {\"command\":\"chatsearch\",\"times\":1,\"fields\":[]}");
    EXPECT_EQ(0xD10E, TQChatSearch(search));
    // A batch record without a room name is passed over.
    ASSERT_EQ(0, TQChatSearch(search));
    control("set {\"command\":\"getchatsearchresults\",\"times\":1,\"fields\":[{\"tag\":179,\"type\":8,\"value\":2},"
            "{\"tag\":134,\"type\":15,\"items\":[{\"tag\":143,\"type\":15,\"items\":[{\"tag\":23,\"type\":10,\"text\":\"d\"}]},"
            "{\"tag\":143,\"type\":10,\"text\":\"flat\"},"
            "{\"tag\":143,\"type\":15,\"items\":[{\"tag\":105,\"type\":10,\"text\":\"Zed\"}]}]}]}");
    uint16_t status = 0;
    uint32_t count = 10;
    RKMM_HANDLE batch = 0;
    ASSERT_EQ(0, TQGetChatResults(search, &status, &batch, &count));
    EXPECT_EQ(2, status);
    EXPECT_EQ(1u, count);
    RKMM_HANDLE zed = 0;
    ASSERT_EQ(0, TQGetChatFromSearchResults(batch, 0, &zed));
    EXPECT_EQ("Zed", nameOf(zed));
    // The search is complete: the rooms that were listed and not seen went.
    std::set<std::string> expected(before.begin(), before.end());
    expected.insert("Zed");
    const std::vector<std::string> after = tableNames(bob_);
    EXPECT_EQ(expected, std::set<std::string>(after.begin(), after.end()));
    EXPECT_EQ(before.size() + 1, after.size());
    TQReleaseChat(&zed);
    TQReleaseChatResults(&batch);
    TQReleaseChatSearch(&search);
    TQReleaseChat(&chat);
}

// A property the server sent with another type than its own is replaced
// by a change, never walked or written as if it had the right one: an
// access list (144) that is a text, a password flag (205) that is a text.
TEST_F(Chat, ChangesReplacePropertiesOfAnotherType)
{
    login("alice", &alice_, &aliceEvents_);
    RKMM_HANDLE chat = 0, bob = 0;
    ASSERT_EQ(0, tqChatFromRecord(alice_, "gamma", nullptr, 0, 1, &chat));
    control("set {\"command\":\"chatproperties\",\"times\":1,\"fields\":[{\"tag\":143,\"type\":15,\"items\":["
            "{\"tag\":105,\"type\":10,\"text\":\"gamma\"},{\"tag\":108,\"type\":10,\"text\":\"cn=alice,o=quillet\"},"
            "{\"tag\":144,\"type\":10,\"text\":\"flat access list\"},{\"tag\":205,\"type\":10,\"text\":\"1\"},{\"tag\":206,\"type\":8,\"value\":31}]}]}");
    ASSERT_EQ(0, TQRefreshChatDetails(chat));
    uint32_t rights = 0, count = 9, fromDefault = 0;
    ASSERT_EQ(0, TQGetChatRights(chat, &rights));
    EXPECT_EQ(0x1Fu, rights);
    EXPECT_EQ(0, TQGetChatAccessCount(chat, &count));
    EXPECT_EQ(0u, count);
    int required = -1;
    EXPECT_EQ(0, TQIsChatPasswordRequired(chat, &required));
    EXPECT_EQ(0, required);

    ASSERT_EQ(0, tqContactGetForDN(alice_, kBobDn, &bob));
    ASSERT_EQ(0, TQAddChatAccess(chat, bob, 7));
    control("set {\"command\":\"chatupdate\",\"times\":1,\"result\":0}");
    ASSERT_EQ(0, TQCommitChatChanges(chat));
    EXPECT_EQ(0, TQGetChatAccessCount(chat, &count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0, TQGetChatAccess(chat, bob, &rights, &fromDefault));
    EXPECT_EQ(7u, rights);

    control("set {\"command\":\"chatpassword\",\"times\":1,\"result\":0}");
    ASSERT_EQ(0, TQSetChatPassword(chat, nullptr, "secret"));
    EXPECT_EQ(0, TQIsChatPasswordRequired(chat, &required));
    EXPECT_EQ(1, required);
    TQReleaseContact(&bob);
    TQReleaseChat(&chat);
}

}  // namespace
