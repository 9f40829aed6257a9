// Contacts, folders and the contact list through the exports, over TLS on
// loopback against the test server with the users of contacts-users.json:
// the tree the first login builds, lookups, counts and limits, and the
// rebuild after a refresh or a second login. The Registry cases need no
// server.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tqos.h"
#include "tqclient/cmsgpres/tqcontct.h"
#include "tqclient/cmsgpres/tqsession.h"
#include "tqclient/cmsgpres/tqtcpconn.h"
#include "tqclient/cmsgpres/userstat.h"
#include "tqtestsock.h"
#include "tqtestsrv.h"

namespace {

std::string folderName(RKMM_HANDLE folder)
{
    char b[256];
    EXPECT_EQ(0, TQGetFolderName(folder, b, sizeof b));
    return b;
}

std::string displayName(RKMM_HANDLE contact)
{
    char b[256];
    EXPECT_EQ(0, TQGetContactDisplayName(contact, b, sizeof b));
    return b;
}

std::string dnOf(RKMM_HANDLE contact)
{
    char b[256];
    EXPECT_EQ(0, TQGetContactDN(contact, b, sizeof b));
    return b;
}

int32_t sequenceOf(RKMM_HANDLE contact)
{
    int32_t s = 0;
    EXPECT_EQ(0, TQGetContactSequence(contact, &s));
    return s;
}

// The contacts of a folder, in index order, as "display name=DN" texts.
std::vector<std::string> contactsOf(RKMM_HANDLE folder)
{
    std::vector<std::string> out;
    uint32_t n = 0;
    EXPECT_EQ(0, TQGetFolderContactsCount(folder, 0, &n));
    for (uint32_t i = 0; i < n; i++) {
        RKMM_HANDLE c = 0;
        int r = TQGetFolderContact(folder, i, &c);
        out.push_back(r ? "error " + std::to_string(r) : displayName(c) + "=" + dnOf(c));
        TQReleaseContact(&c);
    }
    return out;
}

std::vector<std::string> subFoldersOf(RKMM_HANDLE folder)
{
    std::vector<std::string> out;
    uint32_t n = 0;
    EXPECT_EQ(0, TQGetSubFolderCount(folder, &n));
    for (uint32_t i = 0; i < n; i++) {
        RKMM_HANDLE f = 0;
        EXPECT_EQ(0, TQGetSubFolder(folder, i, &f));
        out.push_back(folderName(f));
        TQReleaseFolder(&f);
    }
    return out;
}


// A contact-list record in the control channel's JSON: tag 126 or 127
// with its parts (id, parent, position, DN or name) as texts.
std::string record(int tag, const char *id, const char *parent, const char *pos, const char *dn, const char *name)
{
    std::string parts;
    auto part = [&](int t, const char *text) {
        if (!text) return;
        if (!parts.empty()) parts += ",";
        parts += "{\"tag\":" + std::to_string(t) + ",\"type\":10,\"text\":\"" + text + "\"}";
    };
    part(146, id);
    part(147, parent);
    part(149, pos);
    part(153, dn);
    part(154, name);
    return "{\"tag\":" + std::to_string(tag) + ",\"type\":15,\"items\":[" + parts + "]}";
}

// Events 103 as the callback saw them: the contact each one named.
struct Events {
    std::mutex lock;
    std::vector<RKMM_HANDLE> presence;
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Events *e = reinterpret_cast<Events *>(data);
    if (code != 103) return 0;
    RKMM_HANDLE contact = 0;
    EXPECT_EQ(0, TQGetEventContact(event, &contact));
    std::lock_guard<std::mutex> g(e->lock);
    e->presence.push_back(contact);
    TQReleaseContact(&contact);
    return 0;
}

class Contacts : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQ_TESTSRV_ATTACH(ports_, control_);
        control("clear");
        tqTcpSetCaFile((ports_.dir + "ca.pem").c_str());
        TQSetTextEncoding(0);
        ASSERT_EQ(0, TQInitialize());
        started_ = true;
    }
    void TearDown() override
    {
        if (user_) {
            EXPECT_EQ(0, TQReleaseUser(&user_));
        }
        tqStatusClock = clock_;
        if (started_) TQDeInitialize();
    }
    // Requests of a command the server logged since the test began.
    int sent(const char *command)
    {
        std::string log = control("log"), key = std::string("\"command\":\"") + command + "\"";
        int n = 0;
        for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) n++;
        return n - base_[command];
    }
    void mark(const char *command) { base_[command] = 0, base_[command] = sent(command); }
    std::string control(const std::string &line) { return tqTestSrvControl(control_, line); }
    int login(const char *id)
    {
        return TQLogin(id, id, nullptr, nullptr, "localhost", (uint16_t)ports_.tls, onEvent,
                       reinterpret_cast<uintptr_t>(&events_), &user_);
    }

    TqTestSrvPorts ports_;
    TqTestSocket control_;
    bool started_ = false;
    RKMM_HANDLE user_ = 0;
    Events events_;
    std::map<std::string, int> base_;
    uint32_t (*clock_)(void) = tqStatusClock;
};

uint32_t g_now = 1000000;
uint32_t testClock(void) { return g_now; }

TEST_F(Contacts, TheFirstLoginBuildsTheTree)
{
    ASSERT_EQ(0, login("flo"));
    RKMM_HANDLE root = 0;
    ASSERT_EQ(0, TQGetRootFolder(user_, &root));
    int isRoot = 0;
    EXPECT_EQ(0, TQIsFolderRoot(root, &isRoot));
    EXPECT_EQ(1, isRoot);
    EXPECT_EQ("cn=flo,o=quillet", folderName(root));
    RKMM_HANDLE owner = 0;
    EXPECT_EQ(0, TQFolderGetUser(root, &owner));
    EXPECT_EQ(user_, owner);
    int32_t n = 5;
    EXPECT_EQ(0xD118, TQGetFolderSequence(root, &n));
    EXPECT_EQ(-1, n);
    EXPECT_EQ(0xD118, TQGetFolderStatus(root, &n));

    // A record of method other than 0 is passed over; in record order.
    EXPECT_EQ((std::vector<std::string>{"Work", "Friends"}), subFoldersOf(root));
    EXPECT_EQ((std::vector<std::string>{"Cat=cn=cat,o=quillet"}), contactsOf(root));
    RKMM_HANDLE work = 0, friends = 0, team = 0;
    ASSERT_EQ(0, TQGetSubFolder(root, 0, &work));
    ASSERT_EQ(0, TQGetSubFolder(root, 1, &friends));
    EXPECT_EQ(0xD118, TQGetSubFolder(root, 2, &team));
    EXPECT_EQ(0u, team);
    EXPECT_EQ((std::vector<std::string>{"Team"}), subFoldersOf(work));
    EXPECT_EQ((std::vector<std::string>{"Amy=cn=amy,o=quillet", "Bob=cn=bob,o=quillet"}), contactsOf(work));
    // A contact record without a DN makes no object; one without a name
    // has an empty display name.
    EXPECT_EQ((std::vector<std::string>{"error 53528", "=cn=eve,o=quillet"}), contactsOf(friends));

    int32_t status = 7;
    EXPECT_EQ(0, TQGetFolderStatus(work, &status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(0, TQGetFolderSequence(work, &n));
    EXPECT_EQ(2, n);
    EXPECT_EQ(0, TQIsFolderRoot(work, &isRoot));
    EXPECT_EQ(0, isRoot);

    // A contact: its place in the list, and its parent is the same object.
    RKMM_HANDLE bob = 0, parent = 0;
    ASSERT_EQ(0, TQGetFolderContact(work, 1, &bob));
    EXPECT_EQ(2, sequenceOf(bob));
    EXPECT_EQ(1, TQIsContactAttached(bob));
    EXPECT_EQ(0, TQGetParentFolder(bob, &parent));
    EXPECT_EQ(work, parent);
    // The folder's handle is the one the registry hands out each time.
    RKMM_HANDLE again = 0;
    ASSERT_EQ(0, TQGetSubFolder(root, 0, &again));
    EXPECT_EQ(work, again);
    for (RKMM_HANDLE *h : {&root, &work, &friends, &parent, &again}) EXPECT_EQ(0, TQReleaseFolder(h));
    EXPECT_EQ(0, TQReleaseContact(&bob));
    EXPECT_EQ(0u, bob);
}

TEST_F(Contacts, FindingFoldersAndContacts)
{
    ASSERT_EQ(0, login("flo"));
    RKMM_HANDLE work = 0, found = 0, amy = 0, byName = 0;
    EXPECT_EQ(0, TQFindFolder(user_, "wORK", &work));
    EXPECT_EQ("Work", folderName(work));
    // 255 bytes fit the buffer, 256 do not.
    EXPECT_EQ(0xD118, TQFindFolder(user_, std::string(255, 'w').c_str(), &found));
    EXPECT_EQ(0xD11D, TQFindFolder(user_, std::string(256, 'w').c_str(), &found));
    EXPECT_EQ(0xD118, TQFindFolder(user_, "Gone", &found));
    EXPECT_EQ(0u, found);

    ASSERT_EQ(0, TQFindContactByID(user_, "CN=AMY,o=quillet", &amy));
    EXPECT_EQ("Amy", displayName(amy));
    EXPECT_EQ(0, TQFindContactByName(user_, "amy", &byName));
    EXPECT_EQ(amy, byName);
    EXPECT_EQ(0, TQGetFolderContact(work, 0, &found));
    EXPECT_EQ(amy, found);
    EXPECT_EQ(0, TQReleaseContact(&found));
    EXPECT_EQ(0xD118, TQFindContactByID(user_, "amy@q.test", &found));
    EXPECT_EQ(0xD118, TQFindContactByID(user_, "cn=nobody,o=quillet", &found));
    EXPECT_EQ(0xD118, TQFindContactByName(user_, "Dan", &found));
    EXPECT_EQ(0xD11D, TQFindContactByID(user_, std::string(384, 'x').c_str(), &found));

    // A contact outside the list: no place, no parent, the name its DN's
    // record has in the list (none here).
    RKMM_HANDLE stranger = 0, parent = 7;
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=zed,o=quillet", &stranger));
    EXPECT_EQ(0, TQIsContactAttached(stranger));
    EXPECT_EQ(-1, sequenceOf(stranger));
    EXPECT_EQ(0, TQGetParentFolder(stranger, &parent));
    EXPECT_EQ(0u, parent);
    EXPECT_EQ("", displayName(stranger));
    for (RKMM_HANDLE *h : {&work, &amy, &byName, &stranger}) EXPECT_EQ(0, TQReleaseContact(h));
    // Released for good: the DN is no longer registered.
    EXPECT_EQ(0xD118, tqContactFindByDN(user_, "cn=zed,o=quillet", &found));
}

TEST_F(Contacts, CountsAndLimits)
{
    struct Case {
        const char *user;
        uint32_t contacts, contactLimit, folders, folderLimit;
    } cases[] = {
        // Every record counts, whatever its method; 5000 and 250 are capped,
        // letters read as 0, 500 is capped, absent tags give the defaults.
        {"flo", 6, 1000, 4, 100},
        {"gus", 0, 100, 0, 50},
        {"hal", 0, 0, 0, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_EQ(0, login(c.user));
        uint32_t count = 99, limit = 99;
        EXPECT_EQ(0, TQGetContactLimitInfo(user_, &count, &limit));
        EXPECT_EQ(c.contacts, count);
        EXPECT_EQ(c.contactLimit, limit);
        EXPECT_EQ(0, TQGetFolderLimitInfo(user_, &count, &limit));
        EXPECT_EQ(c.folders, count);
        EXPECT_EQ(c.folderLimit, limit);
        // Only the limit asked for: the count is left alone.
        count = 99;
        EXPECT_EQ(0, TQGetContactLimitInfo(user_, nullptr, &limit));
        EXPECT_EQ(0xD101, TQGetContactLimitInfo(user_, nullptr, nullptr));
        EXPECT_EQ(0, TQReleaseUser(&user_));
    }
}

TEST_F(Contacts, ARefreshRebuildsAndKeepsWhatStays)
{
    ASSERT_EQ(0, login("flo"));
    RKMM_HANDLE work = 0, amy = 0, bob = 0, cat = 0;
    ASSERT_EQ(0, TQFindFolder(user_, "Work", &work));
    ASSERT_EQ(0, TQGetFolderContact(work, 0, &amy));
    ASSERT_EQ(0, TQGetFolderContact(work, 1, &bob));
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=cat,o=quillet", &cat));

    // On the server Bob and Cat are gone, Work is now Office, Fay is new.
    std::string list = "[{\"tag\":132,\"type\":15,\"items\":[" +
                       record(126, "f1", "0", "1", nullptr, "Office") + "," +
                       record(127, "c1", "f1", "4", "cn=amy,o=quillet", "Amy") + "," +
                       record(127, "c7", "f1", "5", "cn=fay,o=quillet", "Fay") + "]}]";
    control("set {\"command\":\"getcontacts\",\"times\":1,\"fields\":" + list + "}");
    ASSERT_EQ(0, TQRefreshContacts(user_));

    EXPECT_EQ("Office", folderName(work));
    EXPECT_EQ(4, sequenceOf(amy));
    EXPECT_EQ(1, TQIsContactAttached(amy));
    for (RKMM_HANDLE gone : {bob, cat}) {
        EXPECT_EQ(0, TQIsContactAttached(gone));
        EXPECT_EQ(-1, sequenceOf(gone));
        EXPECT_EQ("", displayName(gone));
    }
    EXPECT_EQ((std::vector<std::string>{"Amy=cn=amy,o=quillet", "Fay=cn=fay,o=quillet"}), contactsOf(work));
    RKMM_HANDLE found = 0, root = 0;
    EXPECT_EQ(0, TQGetFolderContact(work, 0, &found));
    EXPECT_EQ(amy, found);
    EXPECT_EQ(0, TQReleaseContact(&found));
    EXPECT_EQ(0xD118, TQFindFolder(user_, "Friends", &found));
    ASSERT_EQ(0, TQGetRootFolder(user_, &root));
    EXPECT_EQ((std::vector<std::string>{"Office"}), subFoldersOf(root));
    uint32_t count = 0;
    EXPECT_EQ(0, TQGetContactLimitInfo(user_, &count, nullptr));
    EXPECT_EQ(2u, count);

    // A second login of the same object rebuilds from the login reply: the
    // kept items keep their objects; Bob's item gets a new one.
    ASSERT_EQ(0, TQLogout(&user_));
    ASSERT_EQ(0, login("flo"));
    EXPECT_EQ("Work", folderName(work));
    EXPECT_EQ(1, sequenceOf(amy));
    RKMM_HANDLE newBob = 0, sameRoot = 0;
    ASSERT_EQ(0, TQGetFolderContact(work, 1, &newBob));
    EXPECT_NE(bob, newBob);
    EXPECT_EQ("Bob", displayName(newBob));
    EXPECT_EQ(0, TQIsContactAttached(bob));
    ASSERT_EQ(0, TQGetRootFolder(user_, &sameRoot));
    EXPECT_EQ(root, sameRoot);
    for (RKMM_HANDLE *h : {&work, &amy, &bob, &cat, &root, &newBob, &sameRoot}) EXPECT_EQ(0, TQReleaseContact(h));
}

TEST_F(Contacts, PresenceFromTheListOrOneGetstatus)
{
    tqStatusClock = testClock;
    ASSERT_EQ(0, login("flo"));
    mark("getstatus");
    auto status = [](RKMM_HANDLE c, std::string *text = nullptr) {
        uint16_t code = 99;
        char b[128] = "junk";
        EXPECT_EQ(0, TQGetContactStatus(c, &code, b, sizeof b));
        if (text) *text = b;
        return code;
    };
    // A listed contact reads the presence of the login reply.
    RKMM_HANDLE amy = 0, ivy = 0, jo = 0, own = 0, ivyAgain = 0;
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=amy,o=quillet", &amy));
    EXPECT_EQ(2, status(amy));
    EXPECT_EQ(0, sent("getstatus"));

    // Another DN: one "getstatus", then the record answers.
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=ivy,o=quillet", &ivy));
    std::string text;
    EXPECT_EQ(3, status(ivy, &text));
    EXPECT_EQ("In a meeting", text);
    EXPECT_EQ(1, sent("getstatus"));
    // Two letter cases share one record; the second asks nothing.
    ASSERT_EQ(0, tqContactGetForDN(user_, "CN=IVY,O=QUILLET", &ivyAgain));
    EXPECT_EQ(3, status(ivyAgain));
    EXPECT_EQ(1, sent("getstatus"));
    uint32_t flags = 0;
    int mobile = 0;
    EXPECT_EQ(0, TQGetContactCapabilityFlags(ivy, &flags));
    EXPECT_EQ(1u, flags);
    EXPECT_EQ(0, TQIsContactMobile(ivy, &mobile));
    EXPECT_EQ(1, mobile);

    // Still unknown after the answer: asked again only after 300 s.
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=jo,o=quillet", &jo));
    EXPECT_EQ(0, status(jo));
    EXPECT_EQ(2, sent("getstatus"));
    g_now += 300;
    EXPECT_EQ(0, status(jo));
    EXPECT_EQ(2, sent("getstatus"));
    g_now += 1;
    EXPECT_EQ(0, status(jo));
    EXPECT_EQ(3, sent("getstatus"));

    // The own DN is never asked for.
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=FLO,o=quillet", &own));
    EXPECT_EQ(0, status(own));
    EXPECT_EQ(3, sent("getstatus"));
    for (RKMM_HANDLE *h : {&amy, &ivy, &jo, &own, &ivyAgain}) EXPECT_EQ(0, TQReleaseContact(h));
}

TEST_F(Contacts, GetStatusAsksOnlyForWhatTheCacheLacks)
{
    ASSERT_EQ(0, login("flo"));
    mark("statuslookup");
    struct Case {
        const char *id;
        int result;
        const char *dn;
        uint16_t status;
        const char *text;
        int lookups; // "statuslookup" sent so far
    } cases[] = {
        // Cached from the contact list: nothing is sent.
        {"CN=Amy,o=quillet", 0, "CN=Amy,o=quillet", 2, "", 0},
        // Not cached: asked by DN, id or id@domain; the cache stays as it was.
        {"cn=ivy,o=quillet", 0, "cn=ivy,o=quillet", 3, "In a meeting", 1},
        {"ivy", 0, "cn=ivy,o=quillet", 3, "In a meeting", 2},
        {"IVY@q.test", 0, "cn=ivy,o=quillet", 3, "In a meeting", 3},
        {"cn=ivy,o=quillet", 0, "cn=ivy,o=quillet", 3, "In a meeting", 4},
        {"nobody", 0xD124, "", 0, "", 5},
        {"", 0xD101, "", 0, "", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        char dn[384] = "junk", text[128] = "junk";
        uint16_t status = 99;
        EXPECT_EQ(c.result, TQGetStatus(user_, c.id, dn, sizeof dn, &status, text, sizeof text));
        EXPECT_STREQ(c.dn, dn);
        EXPECT_EQ(c.status, status);
        EXPECT_STREQ(c.text, text);
        EXPECT_EQ(c.lookups, sent("statuslookup"));
    }
    // 383 bytes fit, 384 do not; null pointers are refused.
    uint16_t status = 0;
    char small[4];
    EXPECT_EQ(0xD124, TQGetStatus(user_, std::string(383, 'x').c_str(), nullptr, 0, &status, nullptr, 0));
    EXPECT_EQ(0xD11D, TQGetStatus(user_, std::string(384, 'x').c_str(), nullptr, 0, &status, nullptr, 0));
    EXPECT_EQ(0xD101, TQGetStatus(user_, "ivy", nullptr, 0, nullptr, nullptr, 0));
    EXPECT_EQ(0xD11D, TQGetStatus(user_, "cn=amy,o=quillet", small, sizeof small, &status, nullptr, 0));
    EXPECT_EQ(6, sent("statuslookup"));
}

TEST_F(Contacts, HoldsOfAnOfflineContact)
{
    ASSERT_EQ(0, login("flo"));
    RKMM_HANDLE cat = 0, amy = 0;
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=cat,o=quillet", &cat));
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=amy,o=quillet", &amy));
    auto code = [](RKMM_HANDLE c) {
        uint16_t s = 99;
        EXPECT_EQ(0, TQGetContactStatus(c, &s, nullptr, 0));
        return s;
    };
    EXPECT_EQ(1, code(cat));
    // The first hold and the last drop each raise one 103 naming the contact;
    // while held the offline contact reads as not yet known.
    EXPECT_EQ(0, tqContactStatusHold(cat));
    EXPECT_EQ(0, tqContactStatusHold(cat));
    EXPECT_EQ(0, code(cat));
    EXPECT_EQ(0, tqContactStatusDrop(cat));
    EXPECT_EQ(std::vector<RKMM_HANDLE>{cat}, events_.presence);
    EXPECT_EQ(0, tqContactStatusDrop(cat));
    EXPECT_EQ(0, tqContactStatusDrop(cat));
    EXPECT_EQ(1, code(cat));
    EXPECT_EQ((std::vector<RKMM_HANDLE>{cat, cat}), events_.presence);
    // Another presence raises nothing.
    EXPECT_EQ(0, tqContactStatusHold(amy));
    EXPECT_EQ(0, tqContactStatusDrop(amy));
    EXPECT_EQ(2u, events_.presence.size());
    // Listed contacts count as subscribed.
    int subscribed = 0;
    EXPECT_EQ(0, TQIsContactSubscribed(amy, &subscribed));
    EXPECT_EQ(1, subscribed);
    EXPECT_EQ(0, TQReleaseContact(&cat));
    EXPECT_EQ(0, TQReleaseContact(&amy));
}

TEST_F(Contacts, SubscriptionsAskOnlyForWhatTheListDoesNotBring)
{
    ASSERT_EQ(0, login("flo"));
    mark("notify");
    mark("unsubscribe");
    RKMM_HANDLE zed = 0, amy = 0, bob = 0, own = 0;
    int subscribed = 0;
    // An unlisted DN: one "notify" for two subscriptions, nothing while one stays.
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=zed,o=quillet", &zed));
    EXPECT_EQ(0, TQIsContactSubscribed(zed, &subscribed));
    EXPECT_EQ(0, subscribed);
    EXPECT_EQ(0, TQSubscribeToContact(zed));
    EXPECT_EQ(0, TQSubscribeToContact(zed));
    EXPECT_EQ(0, TQUnsubscribeFromContact(zed));
    EXPECT_EQ(1, sent("notify"));
    EXPECT_EQ(0, sent("unsubscribe"));
    EXPECT_EQ(0, TQIsContactSubscribed(zed, &subscribed));
    EXPECT_EQ(1, subscribed);
    // The last one goes: "unsubscribe".
    EXPECT_EQ(0, TQUnsubscribeFromContact(zed));
    EXPECT_EQ(1, sent("unsubscribe"));

    // The own DN and listed DNs send nothing...
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=flo,o=quillet", &own));
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=amy,o=quillet", &amy));
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=bob,o=quillet", &bob));
    for (RKMM_HANDLE c : {own, amy, bob}) EXPECT_EQ(0, TQSubscribeToContact(c));
    EXPECT_EQ(1, sent("notify"));
    // ...until a refresh drops one from the list: then it is asked for.
    std::string list = "[{\"tag\":132,\"type\":15,\"items\":[" +
                       record(126, "f1", "0", "1", nullptr, "Work") + "," +
                       record(127, "c1", "f1", "1", "cn=amy,o=quillet", "Amy") + "]}]";
    control("set {\"command\":\"getcontacts\",\"times\":1,\"fields\":" + list + "}");
    ASSERT_EQ(0, TQRefreshContacts(user_));
    EXPECT_EQ(2, sent("notify"));
    // A second refresh that keeps Amy changes nothing.
    control("set {\"command\":\"getcontacts\",\"times\":1,\"fields\":" + list + "}");
    ASSERT_EQ(0, TQRefreshContacts(user_));
    EXPECT_EQ(2, sent("notify"));
    EXPECT_EQ(0, TQUnsubscribeFromContact(amy));
    EXPECT_EQ(0, TQUnsubscribeFromContact(bob));
    EXPECT_EQ(2, sent("unsubscribe"));
    for (RKMM_HANDLE *h : {&zed, &amy, &bob, &own}) EXPECT_EQ(0, TQReleaseContact(h));
}

// ---------------------------------------------------------------- registry

TEST(Registry, OneObjectPerDNAndTheLastReleaseUnregisters)
{
    RKMM_HANDLE user = 0;
    ASSERT_EQ(0, tqUserCreate(&user, true));
    // Many threads asking for one new DN (any case) get one object.
    const int kThreads = 8;
    RKMM_HANDLE got[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            EXPECT_EQ(0, tqContactGetForDN(user, i % 2 ? "CN=New,o=quillet" : "cn=new,O=Quillet", &got[i]));
        });
    for (auto &t : threads) t.join();
    for (int i = 1; i < kThreads; i++) EXPECT_EQ(got[0], got[i]);
    EXPECT_EQ("cn=new,O=Quillet" == dnOf(got[0]) || "CN=New,o=quillet" == dnOf(got[0]), true);

    // A copy is the same handle; a null handle copies to null.
    EXPECT_EQ(got[0], TQCopyContact(got[0]));
    EXPECT_EQ(0u, TQCopyContact(0));
    RKMM_HANDLE extra = got[0];
    for (int i = 0; i < kThreads; i++) EXPECT_EQ(0, TQReleaseContact(&got[i]));
    RKMM_HANDLE found = 0;
    ASSERT_EQ(0, tqContactFindByDN(user, "cn=new,o=quillet", &found));
    EXPECT_EQ(extra, found);
    EXPECT_EQ(0, TQReleaseContact(&found));
    EXPECT_EQ(0, TQReleaseContact(&extra));
    EXPECT_EQ(0xD118, tqContactFindByDN(user, "cn=new,o=quillet", &found));
    EXPECT_EQ(0u, found);

    // Kinds other than folder and contact are refused.
    EXPECT_EQ(0xD101, tqContactFindById(user, 3, "0", &found));
    EXPECT_EQ(0, TQReleaseContact(&found));
    EXPECT_EQ(0, TQReleaseUser(&user));
}

} // namespace
