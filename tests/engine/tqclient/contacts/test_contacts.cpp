// Contacts, folders and the contact list through the exports, over TLS on
// loopback against the test server with the users of contacts-users.json:
// the tree the first login builds, lookups, counts and limits, and the
// rebuild after a refresh or a second login. The Registry cases need no
// server.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tqos.h"
#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"
#include "tqclient/cmsgpres/contacts/tqfolder.h"
#include "tqclient/cmsgpres/core/tqlockrank.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/contacts/userstat.h"
#include "tqtestlogin.h"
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


// The items the list membership holds.
uint32_t membersOf(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    EXPECT_EQ(0, tqUserLock(user, &u));
    uint32_t n = u ? u->memberCount : 0;
    if (u) tqUserUnlock(user);
    return n;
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
    std::vector<std::string> dns; // the DN of each one's contact
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Events *e = reinterpret_cast<Events *>(data);
    if (code != 103) return 0;
    RKMM_HANDLE contact = 0;
    EXPECT_EQ(0, TQGetEventContact(event, &contact));
    char dn[256] = "";
    TQGetContactDN(contact, dn, sizeof dn);
    std::lock_guard<std::mutex> g(e->lock);
    e->presence.push_back(contact);
    e->dns.push_back(dn);
    TQReleaseContact(&contact);
    return 0;
}

class Contacts : public TqTestSrvTest {
protected:
    void TearDown() override
    {
        if (user_) {
            EXPECT_EQ(0, TQReleaseUser(&user_));
        }
        tqStatusClock = clock_;
        TqTestSrvTest::TearDown();
        // Locks were taken in order and no request waited under one.
        EXPECT_EQ(0u, tqRankInversions.load());
        EXPECT_EQ(0u, tqTcpWaitsUnderLock.load());
    }
    // Requests of a command the server logged since the test began (or
    // since mark(command)).
    int sent(const char *command) { return (int)logged(command).size() - base_[command]; }
    void mark(const char *command) { base_[command] = 0, base_[command] = sent(command); }
    int login(const char *id) { return logIn(id, id, onEvent, &events_, &user_); }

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

// A list of one folder and `contacts` contacts in the control channel's
// JSON, as many records as one list holds with 5,862.
std::string fullList(int contacts)
{
    std::string list = "[{\"tag\":132,\"type\":15,\"items\":[" + record(126, "f9", "0", "1", nullptr, "New");
    for (int i = 1; i <= contacts; i++) {
        std::string k = std::to_string(i), dn = "cn=contact" + k + ",o=quillet", name = "Contact " + k;
        list += "," + record(127, ("c" + k).c_str(), "f9", k.c_str(), dn.c_str(), name.c_str());
    }
    return list + "]}]";
}

// A refresh into a list as long as one list can be: the model follows it
// whole, or, when not every object can be made (the contacts registry is
// full: three users met outside the list take the room), it stays as it
// was, list and objects, and the refresh fails.
TEST_F(Contacts, ARefreshOfAFullListIsWholeOrNothing)
{
    ASSERT_EQ(0, login("max"));
    RKMM_HANDLE old = 0, first = 0, found = 0, outside[3] = {};
    ASSERT_EQ(0, TQFindFolder(user_, "Old", &old));
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=contact1,o=quillet", &first));
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(0, tqContactGetForDN(user_, ("cn=out" + std::to_string(i) + ",o=quillet").c_str(), &outside[i]));
    const std::string set = "set {\"command\":\"getcontacts\",\"times\":1,\"fields\":" + fullList(5862) + "}";
    control(set);
    EXPECT_EQ(0xAB04, TQRefreshContacts(user_));
    RKMM_HANDLE root = 0;
    ASSERT_EQ(0, TQGetRootFolder(user_, &root));
    EXPECT_EQ((std::vector<std::string>{"Old"}), subFoldersOf(root));
    EXPECT_EQ((std::vector<std::string>{"Contact 1=cn=contact1,o=quillet"}), contactsOf(old));
    EXPECT_EQ("Old", folderName(old));
    EXPECT_EQ(0xD118, TQFindFolder(user_, "New", &found));
    EXPECT_EQ(1u, TQIsContactAttached(first));
    EXPECT_EQ(1u, TQIsContactAttached(old));

    for (RKMM_HANDLE &h : outside) EXPECT_EQ(0, TQReleaseContact(&h));
    control(set);
    ASSERT_EQ(0, TQRefreshContacts(user_));
    EXPECT_EQ(5864u, membersOf(user_));
    EXPECT_EQ((std::vector<std::string>{"New"}), subFoldersOf(root));
    EXPECT_EQ(0u, TQIsContactAttached(old));
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=contact5862,o=quillet", &found));
    EXPECT_EQ(1u, TQIsContactAttached(found));
    EXPECT_EQ("Contact 5862", displayName(found));
    EXPECT_EQ("Contact 1", displayName(first));
    for (RKMM_HANDLE *h : {&root, &old, &first, &found}) EXPECT_EQ(0, TQReleaseContact(h));
}

// A refresh racing a change (a user with a list of its own: the server
// keeps the changes): the server has built the refresh's reply, held
// there, when a contact is removed and a folder renamed. The reply is older
// than the changes: it is asked for again, and neither comes back. A
// refresh whose every reply is older than a change gives up, and the list
// keeps the changes.
TEST_F(Contacts, ARefreshRacingAChangeUndoesNothing)
{
    ASSERT_EQ(0, login("rae"));
    RKMM_HANDLE root = 0, work = 0, friends = 0, bob = 0;
    ASSERT_EQ(0, TQGetRootFolder(user_, &root));
    ASSERT_EQ(0, TQFindFolder(user_, "Work", &work));
    ASSERT_EQ(0, TQFindFolder(user_, "Friends", &friends));
    ASSERT_EQ(0, TQGetFolderContact(work, 1, &bob));
    ASSERT_EQ("Bob", displayName(bob));

    // Each reply waits at the server while `change` runs.
    auto race = [&](int replies, const std::function<void(int)> &change) {
        mark("getcontacts");
        control("set {\"command\":\"getcontacts\",\"times\":" + std::to_string(replies) + ",\"hold\":true}");
        std::atomic<int> result{-1};
        std::thread refresh([&] { result = TQRefreshContacts(user_); });
        for (int i = 0; i < replies; i++) {
            for (int k = 0; k < 1000 && sent("getcontacts") <= i; k++) tqOsSleep(10);
            EXPECT_EQ(i + 1, sent("getcontacts"));
            change(i);
            EXPECT_EQ(-1, result.load());
            control("release " + std::to_string(logged("getcontacts").back().session));
        }
        refresh.join();
        return result.load();
    };

    EXPECT_EQ(0, race(1, [&](int) {
        ASSERT_EQ(0, TQRemoveFolderContact(work, bob));
        ASSERT_EQ(0, TQSetFolderName(friends, "Pals"));
    }));
    EXPECT_EQ(2, sent("getcontacts"));
    EXPECT_EQ(0u, TQIsContactAttached(bob));
    EXPECT_EQ((std::vector<std::string>{"Amy=cn=amy,o=quillet"}), contactsOf(work));
    EXPECT_EQ((std::vector<std::string>{"Work", "Pals"}), subFoldersOf(root));
    EXPECT_EQ("Pals", folderName(friends));

    EXPECT_EQ(0xD10A, race(3, [&](int i) { ASSERT_EQ(0, TQSetFolderStatus(friends, 10 + i)); }));
    int32_t status = 0;
    EXPECT_EQ(0, TQGetFolderStatus(friends, &status));
    EXPECT_EQ(12, status);
    for (RKMM_HANDLE *h : {&root, &work, &friends, &bob}) EXPECT_EQ(0, TQReleaseContact(h));
}

// A change's reply merged into the stored list (flo's list, for a user of
// its own) changes only what it names: the items the login reply marked
// (method 2) stay out of the list, and the folders keep the order the
// server has them in, a new one last and a moved one in its place, as a
// refresh then reads them.
TEST_F(Contacts, AMergedChangeRevivesNothingAndKeepsTheOrder)
{
    ASSERT_EQ(0, login("mel"));
    RKMM_HANDLE root = 0, work = 0, third = 0, found = 0;
    ASSERT_EQ(0, TQGetRootFolder(user_, &root));
    ASSERT_EQ(0, TQFindFolder(user_, "Work", &work));
    const std::vector<std::string> folders = {"Work", "Friends"};
    const std::vector<std::string> workers = {"Amy=cn=amy,o=quillet", "Bob=cn=bob,o=quillet"};
    ASSERT_EQ(folders, subFoldersOf(root));
    ASSERT_EQ(workers, contactsOf(work));

    ASSERT_EQ(0, TQCreateFolder(root, "Third", 4, &third));
    const std::vector<std::string> three = {"Work", "Friends", "Third"};
    ASSERT_EQ(0, TQSetFolderSequence(work, 9));
    int32_t sequence = 0;
    EXPECT_EQ(0, TQGetFolderSequence(work, &sequence));
    EXPECT_EQ(9, sequence);
    for (const char *step : {"after the changes", "after a refresh"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(0xD118, TQFindFolder(user_, "Gone", &found));
        EXPECT_EQ(three, subFoldersOf(root));
        EXPECT_EQ(workers, contactsOf(work));
        ASSERT_EQ(0, TQRefreshContacts(user_));
    }
    for (RKMM_HANDLE *h : {&root, &work, &third}) EXPECT_EQ(0, TQReleaseContact(h));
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

    // The own DN is never asked for: its record holds the own status.
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=FLO,o=quillet", &own));
    EXPECT_EQ(2, status(own));
    ASSERT_EQ(0, TQSetUserStatus(user_, 3, "Busy now", nullptr));
    EXPECT_EQ(3, status(own, &text));
    EXPECT_EQ("Busy now", text);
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

std::string text(int (*get)(RKMM_HANDLE, void *, uint32_t), RKMM_HANDLE contact)
{
    char b[256] = "junk";
    int r = get(contact, b, sizeof b);
    return r ? "error " + std::to_string(r) : std::string(b);
}

// The request log's last entry of a command, as the server's JSON text.
std::string lastRequest(const std::string &log, const char *command)
{
    std::vector<TqTestLogged> all = tqTestSrvRequests(log, command);
    return all.empty() ? "" : all.back().body;
}

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST_F(Contacts, DetailsNamesIdsAndProperties)
{
    ASSERT_EQ(0, login("flo"));
    mark("getdetails");
    struct Case {
        const char *dn;
        const char *first, *last, *full, *exportId, *displayId, *mail, *title, *department;
        uint32_t properties;
        int archiving;
    } cases[] = {
        // Authorization id empty: the user id with the domain for both ids.
        {"cn=amy,o=quillet", "Amy", "Adams", "Amy Adams", "amy@q.test", "amy@q.test", "amy@mail.test", "Chief",
         "Sales", 3, 1},
        // No full name: first and last; no domain: the display id is the
        // user id, the export id the DN, and no mail address.
        {"cn=bob,o=quillet", "Bob", "Brown", "Bob Brown", "cn=bob,o=quillet", "bob", "", "", "", 0, 0},
        // The authorization id wins; one name alone makes no full name.
        {"cn=kim,o=quillet", "", "Kay", "", "kim-auth", "kim-auth", "kim-auth", "", "", 0, 0},
        // The server knows no such user: every detail is empty, the ids are the DN.
        {"cn=zed,o=quillet", "", "", "", "cn=zed,o=quillet", "cn=zed,o=quillet", "", "", "", 0, 0},
    };
    int contacts = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dn);
        RKMM_HANDLE h = 0;
        ASSERT_EQ(0, tqContactGetForDN(user_, c.dn, &h));
        contacts++;
        EXPECT_EQ(c.first, text(TQGetContactFirstName, h));
        EXPECT_EQ(c.last, text(TQGetContactLastName, h));
        EXPECT_EQ(c.full, text(TQGetContactFullName, h));
        EXPECT_EQ(c.exportId, text(TQGetContactExportID, h));
        EXPECT_EQ(c.displayId, text(TQGetDisplayContactID, h));
        EXPECT_EQ(c.mail, text(TQGetContactInternetEMailAddress, h));
        EXPECT_EQ(c.title, text(TQGetContactTitle, h));
        EXPECT_EQ(c.department, text(TQGetContactDepartment, h));
        uint32_t n = 99;
        EXPECT_EQ(0, TQGetPropertyCount(h, &n));
        EXPECT_EQ(c.properties, n);
        int archiving = 7;
        EXPECT_EQ(0, TQIsContactArchiving(h, &archiving));
        EXPECT_EQ(c.archiving, archiving);
        char name[64] = "junk", value[64] = "junk";
        EXPECT_EQ(0xD116, TQGetProperty(h, n, name, sizeof name, value, sizeof value));
        EXPECT_STREQ("", name);
        // Details are fetched once however many getters read them.
        EXPECT_EQ(contacts, sent("getdetails"));
        EXPECT_EQ(0, TQReleaseContact(&h));
    }
    RKMM_HANDLE amy = 0, zed = 0;
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=amy,o=quillet", &amy));
    char name[64], value[64], small[4];
    EXPECT_EQ(0, TQGetProperty(amy, 2, name, sizeof name, value, sizeof value));
    EXPECT_STREQ("ou", name);
    EXPECT_STREQ("Sales", value);
    EXPECT_EQ(0xD11D, TQGetContactFullName(amy, small, sizeof small));
    EXPECT_STREQ("", small);
    // An unknown user reads as invalid (6).
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=zed,o=quillet", &zed));
    char b[64];
    EXPECT_EQ(0, TQGetContactFirstName(zed, b, sizeof b));
    uint16_t code = 0;
    EXPECT_EQ(0, TQGetContactStatus(zed, &code, nullptr, 0));
    EXPECT_EQ(6, code);
    // A presence from the server for it: its details are asked for again.
    ASSERT_EQ(0, tqStatusSet(user_, 0, "cn=zed,o=quillet", 2, "back", nullptr));
    int before = sent("getdetails");
    EXPECT_EQ(0, TQGetContactFirstName(zed, b, sizeof b));
    EXPECT_EQ(before + 1, sent("getdetails"));
    // A second login of the object reads every record's details again, once.
    ASSERT_EQ(0, TQLogout(&user_));
    ASSERT_EQ(0, login("flo"));
    before = sent("getdetails");
    for (RKMM_HANDLE h : {amy, zed, amy, zed}) {
        EXPECT_EQ(0, TQGetContactFirstName(h, b, sizeof b));
        EXPECT_EQ(0, TQGetContactStatus(zed, &code, nullptr, 0));
    }
    EXPECT_EQ(before + 2, sent("getdetails"));
    EXPECT_EQ(0, TQGetContactFirstName(amy, b, sizeof b));
    EXPECT_STREQ("Amy", b);
    EXPECT_EQ(0, TQReleaseContact(&amy));
    EXPECT_EQ(0, TQReleaseContact(&zed));
}

// A contact's authorization id is its detail 199 only while the user's own
// login carried one; otherwise, and where the detail is empty or missing,
// the DN.
TEST_F(Contacts, AuthorizationIdFollowsTheOwnLogin)
{
    const struct {
        const char *dn, *withOwnId;
    } cases[] = {
        {"cn=kim,o=quillet", "kim-auth"},
        {"cn=amy,o=quillet", "cn=amy,o=quillet"}, // 199 empty
        {"cn=bob,o=quillet", "cn=bob,o=quillet"}, // no 199
        {"cn=zed,o=quillet", "cn=zed,o=quillet"}, // no such user: no details
    };
    for (const char *self : {"una", "flo"}) {
        SCOPED_TRACE(self);
        bool ownId = !strcmp(self, "una");
        ASSERT_EQ(0, login(self));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.dn);
            RKMM_HANDLE h = 0;
            ASSERT_EQ(0, tqContactGetForDN(user_, c.dn, &h));
            EXPECT_EQ(ownId ? c.withOwnId : c.dn, text(TQGetContactAuthorizationID, h));
            char small[8] = "junk";
            EXPECT_EQ(0xD11D, TQGetContactAuthorizationID(h, small, sizeof small));
            EXPECT_STREQ("", small);
            EXPECT_EQ(TQ_ERR_ARG, TQGetContactAuthorizationID(h, nullptr, 64));
            EXPECT_EQ(0, TQReleaseContact(&h));
        }
        EXPECT_EQ(0, TQReleaseUser(&user_));
    }
}

TEST_F(Contacts, ListDetailsInOneRequestAndDefaultNames)
{
    ASSERT_EQ(0, login("flo"));
    mark("getdetails");
    const char *dns[] = {"cn=amy,o=quillet", "cn=bob,o=quillet", "cn=kim,o=quillet", "cn=zed,o=quillet"};
    RKMM_HANDLE contacts[4] = {};
    RKF_FIELD *list = nullptr;
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(0, tqContactGetForDN(user_, dns[i], &contacts[i]));
        tqFieldAdd(&list, 6001, 0, 0, 0, contacts[i], RKF_TYPE_OBJECT);
    }
    // Amy's details are fetched already: the others go in one request, in
    // which an unknown user is answered as invalid.
    EXPECT_EQ("Amy", text(TQGetContactFirstName, contacts[0]));
    ASSERT_EQ(0, tqStatusFetchForList(user_, list));
    EXPECT_EQ(2, sent("getdetails"));
    std::string req = lastRequest(control("log"), "getdetails");
    EXPECT_EQ(3, count(req, "\"tag\":153"));
    ASSERT_EQ(0, tqStatusFetchForList(user_, list));
    EXPECT_EQ("Brown", text(TQGetContactLastName, contacts[1]));
    EXPECT_EQ("Kay", text(TQGetContactLastName, contacts[2]));
    uint16_t code = 0;
    EXPECT_EQ(0, TQGetContactStatus(contacts[3], &code, nullptr, 0));
    EXPECT_EQ(6, code);
    EXPECT_EQ(2, sent("getdetails"));

    // The name sent when a contact is added: kept, full, first and last,
    // authorization id, user id with domain, DN.
    EXPECT_EQ(0, TQSetContactDisplayName(contacts[3], "Zeddy"));
    RKMM_HANDLE ivy = 0;
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=ivy,o=quillet", &ivy));
    struct Case {
        RKMM_HANDLE contact;
        const char *name;
    } cases[] = {{contacts[0], "Amy Adams"}, {contacts[1], "Bob Brown"}, {contacts[2], "kim-auth"},
                 {contacts[3], "Zeddy"}, {ivy, "ivy@q.test"}};
    for (const Case &c : cases) {
        RKF_FIELD *names = nullptr;
        EXPECT_EQ(0, tqContactDefaultDisplayName(c.contact, &names));
        EXPECT_STREQ(c.name, tqFieldText(names, 154));
        tqFieldListFree(&names);
    }
    tqFieldListFree(&list);
    for (RKMM_HANDLE &h : contacts) EXPECT_EQ(0, TQReleaseContact(&h));
    EXPECT_EQ(0, TQReleaseContact(&ivy));
}

TEST_F(Contacts, GetContactResolvesIdsOnce)
{
    ASSERT_EQ(0, login("flo"));
    mark("getdetails");
    RKMM_HANDLE byId = 0, byDomain = 0, listed = 0, missing = 7;
    // An id the cache does not know: one "getdetails", whose details stay.
    ASSERT_EQ(0, TQGetContact(user_, "kim", &byId));
    EXPECT_EQ("cn=kim,o=quillet", dnOf(byId));
    EXPECT_EQ(1, sent("getdetails"));
    EXPECT_EQ("Kay", text(TQGetContactLastName, byId));
    // Now id@domain is answered from the cache, by both lookups.
    ASSERT_EQ(0, TQGetContact(user_, "KIM@q.test", &byDomain));
    EXPECT_EQ(byId, byDomain);
    RKMM_HANDLE found = 0;
    EXPECT_EQ(0, TQFindContactByID(user_, "kim@Q.TEST", &found));
    EXPECT_EQ(byId, found);
    EXPECT_EQ(0, TQReleaseContact(&found));
    EXPECT_EQ(0xD118, TQFindContactByID(user_, "kim@other.test", &found));
    // A listed DN is its registered contact, without a request.
    ASSERT_EQ(0, TQGetContact(user_, "CN=AMY,o=quillet", &listed));
    EXPECT_EQ(1, TQIsContactAttached(listed));
    EXPECT_EQ(1, sent("getdetails"));
    EXPECT_EQ(0xD124, TQGetContact(user_, "nobody", &missing));
    EXPECT_EQ(0u, missing);
    EXPECT_EQ(0xD124, TQGetContact(user_, std::string(383, 'x').c_str(), &missing));
    EXPECT_EQ(0xD11D, TQGetContact(user_, std::string(384, 'x').c_str(), &missing));
    EXPECT_EQ(0xD101, TQGetContact(user_, "", &missing));
    EXPECT_EQ(3, sent("getdetails"));
    for (RKMM_HANDLE *h : {&byId, &byDomain, &listed}) EXPECT_EQ(0, TQReleaseContact(h));
}

TEST_F(Contacts, LocationAndAddress)
{
    ASSERT_EQ(0, login("flo"));
    mark("getaddress");
    RKMM_HANDLE amy = 0, cat = 0, jo = 0;
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=amy,o=quillet", &amy));
    char where[64] = "junk", title[64] = "junk", small[4];
    uint16_t kind = 0;
    EXPECT_EQ(0, TQGetContactLocationAndTitle(amy, where, sizeof where, &kind, title, sizeof title));
    EXPECT_STREQ("Berlin", where);
    EXPECT_STREQ("Head", title);
    EXPECT_EQ(2, kind);
    EXPECT_EQ(0xD11D, TQGetContactLocation(amy, small, sizeof small, &kind));
    EXPECT_EQ("10.1.2.3", text(TQGetContactAddress, amy));
    EXPECT_EQ(1, sent("getaddress"));
    // Offline (1) and not yet known (0): no address and no request.
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=cat,o=quillet", &cat));
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=jo,o=quillet", &jo));
    EXPECT_EQ("", text(TQGetContactAddress, cat));
    EXPECT_EQ("", text(TQGetContactAddress, jo));
    EXPECT_EQ(1, sent("getaddress"));
    // Without a location nothing is reported.
    EXPECT_EQ(0, TQGetContactLocationAndTitle(cat, where, sizeof where, &kind, title, sizeof title));
    EXPECT_STREQ("", where);
    EXPECT_STREQ("", title);
    EXPECT_EQ(0, kind);
    for (RKMM_HANDLE *h : {&amy, &cat, &jo}) EXPECT_EQ(0, TQReleaseContact(h));
}

TEST_F(Contacts, DisplayNameAndPosition)
{
    ASSERT_EQ(0, login("flo"));
    mark("updateitem");
    RKMM_HANDLE amy = 0, zed = 0;
    // Outside the list the name is kept locally.
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=zed,o=quillet", &zed));
    EXPECT_EQ(0, TQSetContactDisplayName(zed, "Zed"));
    EXPECT_EQ("Zed", displayName(zed));
    EXPECT_EQ(0xD101, TQSetContactDisplayName(zed, ""));
    EXPECT_EQ(0, sent("updateitem"));

    // Listed: the old item (method 2) and the renamed one (method 5).
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=amy,o=quillet", &amy));
    EXPECT_EQ(0, TQSetContactDisplayName(amy, "Amy A."));
    EXPECT_EQ("Amy A.", displayName(amy));
    ASSERT_EQ(1, sent("updateitem"));
    std::string req = lastRequest(control("log"), "updateitem");
    EXPECT_EQ(1, count(req, "\"method\":2,\"tag\":127"));
    EXPECT_EQ(1, count(req, "\"method\":5,\"tag\":127"));
    EXPECT_EQ(1, count(req, "\"text\":\"Amy\""));
    EXPECT_EQ(1, count(req, "\"text\":\"Amy A.\""));
    // The same name again, and a folder-mate's name in any case: nothing sent.
    EXPECT_EQ(0, TQSetContactDisplayName(amy, "Amy A."));
    EXPECT_EQ(0xD127, TQSetContactDisplayName(amy, "bOB"));
    EXPECT_EQ(1, sent("updateitem"));
    // A refusal leaves the name as it was.
    control("set {\"command\":\"updateitem\",\"times\":1,\"result\":53532}");
    EXPECT_EQ(0xD11C, TQSetContactDisplayName(amy, "Amelia"));
    EXPECT_EQ("Amy A.", displayName(amy));

    // The position comes back merged from the server's answer.
    EXPECT_EQ(0, TQSetContactSequence(amy, 7));
    EXPECT_EQ(7, sequenceOf(amy));
    EXPECT_EQ("Amy A.", displayName(amy));
    RKMM_HANDLE work = 0;
    ASSERT_EQ(0, TQFindFolder(user_, "Work", &work));
    EXPECT_EQ(0, TQSetFolderSequence(work, -3));
    int32_t n = 0;
    EXPECT_EQ(0, TQGetFolderSequence(work, &n));
    EXPECT_EQ(-3, n);
    EXPECT_EQ(0xD118, TQSetContactSequence(zed, 1));
    for (RKMM_HANDLE *h : {&amy, &zed, &work}) EXPECT_EQ(0, TQReleaseContact(h));
}

TEST_F(Contacts, ArraysSubscribeInOneRequest)
{
    ASSERT_EQ(0, login("flo"));
    mark("notify");
    mark("unsubscribe");
    RKMM_HANDLE dns = 0, contacts = 0, zed = 0, amy = 0;
    ASSERT_EQ(0, TQInitializeAttributeArray(user_, &dns));
    ASSERT_EQ(0, TQInitializeAttributeArray(user_, &contacts));
    // An empty array asks nothing.
    EXPECT_EQ(0, TQSubscribeToArray(dns));
    EXPECT_EQ(0, sent("notify"));
    for (const char *dn : {"cn=yan,o=quillet", "cn=amy,o=quillet", "cn=flo,o=quillet", "cn=zed,o=quillet"})
        ASSERT_EQ(0, TQAddOIDToArray(dns, dn));
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=zed,o=quillet", &zed));
    EXPECT_EQ(0xD11A, TQAddContactToArray(dns, zed));
    EXPECT_EQ(0xD101, TQAddOIDToArray(dns, ""));
    ASSERT_EQ(0, TQAddContactToArray(contacts, zed));
    EXPECT_EQ(0xD11A, TQAddOIDToArray(contacts, "cn=yan,o=quillet"));

    // A failed "notify" undoes what it marked: the next one asks again.
    control("set {\"command\":\"notify\",\"times\":1,\"result\":53505}");
    EXPECT_EQ(0xD101, TQSubscribeToArray(dns));
    int subscribed = 7;
    EXPECT_EQ(0, TQIsContactSubscribed(zed, &subscribed));
    EXPECT_EQ(0, subscribed);
    EXPECT_EQ(0, TQSubscribeToArray(dns));
    EXPECT_EQ(2, sent("notify"));
    // One request for the unlisted DNs other than the own.
    std::string req = lastRequest(control("log"), "notify");
    EXPECT_EQ(2, count(req, "\"tag\":153"));
    EXPECT_EQ(1, count(req, "cn=yan,o=quillet"));
    // Already subscribed: the contact array counts without asking.
    EXPECT_EQ(0, TQSubscribeToArray(contacts));
    EXPECT_EQ(2, sent("notify"));
    EXPECT_EQ(0, TQUnsubscribeFromArray(dns));
    EXPECT_EQ(1, sent("unsubscribe"));
    req = lastRequest(control("log"), "unsubscribe");
    EXPECT_EQ(1, count(req, "\"tag\":153"));
    EXPECT_EQ(1, count(req, "cn=yan,o=quillet"));
    EXPECT_EQ(0, TQIsContactSubscribed(zed, &subscribed));
    EXPECT_EQ(1, subscribed);
    EXPECT_EQ(0, TQReleaseAttributeArray(&contacts));
    EXPECT_EQ(0u, contacts);

    // Contact arrays other modules hand out.
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=amy,o=quillet", &amy));
    RKMM_HANDLE both[] = {amy, zed}, array = 0, got = 0;
    ASSERT_EQ(0, tqContactArrayMake(both, 2, &array));
    EXPECT_EQ(0, TQGetContactFromContactArray(array, 1, &got));
    EXPECT_EQ(zed, got);
    EXPECT_EQ(0, TQReleaseContact(&got));
    EXPECT_EQ(0xD116, TQGetContactFromContactArray(array, 2, &got));
    EXPECT_EQ(0, TQReleaseContactArray(&array));
    EXPECT_EQ(0u, array);
    EXPECT_EQ(0, TQReleaseContactArray(&array));
    for (RKMM_HANDLE *h : {&amy, &zed}) EXPECT_EQ(0, TQReleaseContact(h));
    EXPECT_EQ(0, TQReleaseAttributeArray(&dns));
}

// An array "notify" that fails part-way through building the request
// leaves no record marked as subscribed on the server: else a DN that the
// list brings later would be unsubscribed on the server by its last
// conversation.
const char kLongDn[] = "cn=yannick-with-a-longer-name,o=quillet";
std::atomic<uint32_t> gRefuseOn{0};
bool refuseLongDnCopy(size_t size)
{
    if (size != sizeof kLongDn || tqOsThreadId() != gRefuseOn.load()) return false;
    gRefuseOn = 0;
    return true;
}

TEST_F(Contacts, AnArrayNotifyThatFailsMarksNothing)
{
    ASSERT_EQ(0, login("flo"));
    mark("notify");
    mark("unsubscribe");
    RKMM_HANDLE dns = 0, yan = 0;
    ASSERT_EQ(0, TQInitializeAttributeArray(user_, &dns));
    ASSERT_EQ(0, TQAddOIDToArray(dns, "cn=zed,o=quillet"));
    ASSERT_EQ(0, TQAddOIDToArray(dns, kLongDn));
    ASSERT_EQ(0, tqContactGetForDN(user_, kLongDn, &yan));
    gRefuseOn = tqOsThreadId();
    tqMemSeams.refuse = refuseLongDnCopy;
    EXPECT_EQ(0xAB01, TQSubscribeToArray(dns));
    tqMemSeams.refuse = nullptr;
    EXPECT_EQ(0, sent("notify"));
    // The DN joins the list; a conversation comes and goes.
    std::string list = "[{\"tag\":132,\"type\":15,\"items\":[" + record(126, "f1", "0", "1", nullptr, "Work") +
                       "," + record(127, "c9", "f1", "1", kLongDn, "Yannick") + "]}]";
    control("set {\"command\":\"getcontacts\",\"times\":1,\"fields\":" + list + "}");
    ASSERT_EQ(0, TQRefreshContacts(user_));
    EXPECT_EQ(0, TQSubscribeToContact(yan));
    EXPECT_EQ(0, TQUnsubscribeFromContact(yan));
    EXPECT_EQ(0, sent("notify"));
    EXPECT_EQ(0, sent("unsubscribe"));
    EXPECT_EQ(0, TQReleaseContact(&yan));
    EXPECT_EQ(0, TQReleaseAttributeArray(&dns));
}

// Records an array subscription adds to thousands already held stay held,
// all of them: none is unsubscribed behind the caller's back, and the next
// rebuild gives each back once.
TEST_F(Contacts, ArraySubscriptionsOnTopOfThousandsHeldStay)
{
    ASSERT_EQ(0, login("flo"));
    for (int i = 0; i < 5860; i++) {
        std::string dn = "cn=seen" + std::to_string(i) + ",o=quillet";
        ASSERT_EQ(0, tqStatusSet(user_, 0, dn.c_str(), 2, nullptr, nullptr));
    }
    mark("notify");
    mark("unsubscribe");
    RKMM_HANDLE dns = 0;
    ASSERT_EQ(0, TQInitializeAttributeArray(user_, &dns));
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(0, TQAddOIDToArray(dns, ("cn=new" + std::to_string(i) + ",o=quillet").c_str()));
    EXPECT_EQ(0, TQSubscribeToArray(dns));
    EXPECT_EQ(0, TQReleaseAttributeArray(&dns));
    EXPECT_EQ(1, sent("notify"));
    EXPECT_EQ(0, sent("unsubscribe"));
    ASSERT_EQ(0, TQRefreshContacts(user_));
}

TEST_F(Contacts, TheLastReleaseOfASubscribedRecordUnsubscribes)
{
    ASSERT_EQ(0, login("flo"));
    mark("unsubscribe");
    RKMM_HANDLE zed = 0;
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=zed,o=quillet", &zed));
    EXPECT_EQ(0, TQSubscribeToContact(zed));
    EXPECT_EQ(0, TQReleaseContact(&zed));
    EXPECT_EQ(1, sent("unsubscribe"));
}

TEST_F(Contacts, ADroppedSessionResetsPresence)
{
    ASSERT_EQ(0, login("flo"));
    RKMM_HANDLE amy = 0, zed = 0;
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=amy,o=quillet", &amy));
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=zed,o=quillet", &zed));
    ASSERT_EQ(0, TQSubscribeToContact(zed));
    std::string sessions = control("sessions");
    size_t at = sessions.rfind("\"id\":");
    ASSERT_NE(std::string::npos, at);
    control("drop " + std::to_string(std::stoi(sessions.substr(at + 5))));
    auto subscribed = [](RKMM_HANDLE c) {
        int s = 7;
        EXPECT_EQ(0, TQIsContactSubscribed(c, &s));
        return s;
    };
    for (int i = 0; i < 2000 && (subscribed(amy) || subscribed(zed)); i++) tqOsSleep(5);
    EXPECT_EQ(0, subscribed(amy));
    EXPECT_EQ(0, subscribed(zed));
    // The cache answers, with the presence it was reset to.
    uint16_t code = 9;
    EXPECT_EQ(0, TQGetStatus(user_, "cn=amy,o=quillet", nullptr, 0, &code, nullptr, 0));
    EXPECT_EQ(0, code);
    for (RKMM_HANDLE *h : {&amy, &zed}) EXPECT_EQ(0, TQReleaseContact(h));
}

TEST_F(Contacts, APushedPresenceReachesTheCacheBeforeTheCallback)
{
    ASSERT_EQ(0, login("flo"));
    mark("statuslookup");
    std::string sessions = control("sessions");
    size_t at = sessions.rfind("\"id\":");
    ASSERT_NE(std::string::npos, at);
    control("push " + std::to_string(std::stoi(sessions.substr(at + 5))) +
            " [{\"tag\":6012,\"type\":8,\"value\":103},{\"tag\":6021,\"type\":10,\"text\":\"cn=ivy,o=quillet\"},"
            "{\"tag\":6014,\"type\":6,\"value\":4},{\"tag\":152,\"type\":10,\"text\":\"Away\"}]");
    auto seen = [&] {
        std::lock_guard<std::mutex> g(events_.lock);
        return events_.presence.size();
    };
    for (int i = 0; i < 2000 && !seen(); i++) tqOsSleep(5);
    ASSERT_EQ(1u, seen());
    EXPECT_EQ("cn=ivy,o=quillet", events_.dns[0]);
    char text[64];
    uint16_t code = 0;
    EXPECT_EQ(0, TQGetStatus(user_, "CN=IVY,o=quillet", nullptr, 0, &code, text, sizeof text));
    EXPECT_EQ(4, code);
    EXPECT_STREQ("Away", text);
    EXPECT_EQ(0, sent("statuslookup"));
}

// A callback that asks for presence and a contact while the listener
// thread runs it: both must come back at once.
struct Asker {
    RKMM_HANDLE user = 0;
    RKMM_HANDLE contact = 0;
    std::atomic<int> done{0};
    int status = -1, get = -1;
};

int TQCALLBACK askInCallback(RKMM_HANDLE, uint32_t code, uintptr_t data)
{
    Asker *a = reinterpret_cast<Asker *>(data);
    if (code != 101 || a->done.load()) return 0;
    uint16_t s = 0;
    a->status = TQGetContactStatus(a->contact, &s, nullptr, 0);
    RKMM_HANDLE c = 0;
    a->get = TQGetContact(a->user, "ivy", &c);
    TQReleaseContact(&c);
    a->done = 1;
    return 0;
}

TEST_F(Contacts, InsideTheCallbackLookupsReturnAtOnce)
{
    Asker asker;
    ASSERT_EQ(0, TQLogin("flo", "flo", nullptr, nullptr, "localhost", (uint16_t)ports_.tls, askInCallback,
                         reinterpret_cast<uintptr_t>(&asker), &user_));
    asker.user = user_;
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=jo,o=quillet", &asker.contact));
    std::string sessions = control("sessions");
    size_t at = sessions.rfind("\"id\":");
    ASSERT_NE(std::string::npos, at);
    int session = std::stoi(sessions.substr(at + 5));
    mark("getstatus");
    mark("getdetails");
    control("push " + std::to_string(session) +
            " [{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=ivy,o=quillet\"}]");
    for (int i = 0; i < 2000 && !asker.done.load(); i++) tqOsSleep(5);
    ASSERT_EQ(1, asker.done.load());
    EXPECT_EQ(0, asker.status);
    EXPECT_EQ(0xD10A, asker.get);
    // Inside the callback nothing was asked (no reply could be read there):
    // the status is asked for once, afterwards.
    uint16_t s = 0;
    EXPECT_EQ(0, TQGetContactStatus(asker.contact, &s, nullptr, 0));
    EXPECT_EQ(1, sent("getstatus"));
    EXPECT_EQ(0, sent("getdetails"));
    EXPECT_EQ(0, TQReleaseContact(&asker.contact));
}

TEST_F(Contacts, RepliesAreReadByWireType)
{
    ASSERT_EQ(0, login("flo"));
    // A status as a number and capability flags as a text are absent.
    control("set {\"command\":\"getstatus\",\"times\":1,\"fields\":[{\"tag\":151,\"type\":8,\"value\":3},"
            "{\"tag\":214,\"type\":10,\"text\":\"1\"},{\"tag\":156,\"type\":8,\"value\":5}]}");
    RKMM_HANDLE ivy = 0;
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=ivy,o=quillet", &ivy));
    uint16_t code = 9;
    char b[64] = "junk";
    EXPECT_EQ(0, TQGetContactStatus(ivy, &code, b, sizeof b));
    EXPECT_EQ(0, code);
    EXPECT_STREQ("", b);
    uint32_t flags = 9;
    EXPECT_EQ(0, TQGetContactCapabilityFlags(ivy, &flags));
    EXPECT_EQ(0u, flags);
    // Details whose 134 is not a list: none.
    control("set {\"command\":\"getdetails\",\"times\":1,\"fields\":[{\"tag\":134,\"type\":10,\"text\":\"x\"}]}");
    EXPECT_EQ("", text(TQGetContactFirstName, ivy));
    EXPECT_EQ("cn=ivy,o=quillet", text(TQGetContactExportID, ivy));
    EXPECT_EQ(0, TQReleaseContact(&ivy));
}

// ---------------------------------------------------------------- presence event

// Event 103 handed to the handler as the dispatcher does: the cache first,
// then the event names the contact; "offline" again is swallowed.
TEST(PresenceEvent, UpdatesTheCacheBeforeTheCallback)
{
    RKMM_HANDLE user = 0;
    ASSERT_EQ(0, tqUserCreate(&user, true));
    auto dispatch = [&](const char *dn, uint16_t status, const char *text, int *suppressed,
                        RKMM_HANDLE *keep = nullptr) {
        TQ_DISPATCH d = {};
        d.user = user;
        d.code = 103;
        if (dn) {
            char *copy = nullptr;
            tqStrDup(&copy, dn, 0);
            tqFieldAdd(&d.fields, 6021, (uint32_t)strlen(dn) + 1, 0, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
        }
        if (status) tqFieldAdd(&d.fields, 6014, 0, 0, 0, status, RKF_TYPE_SHORT);
        if (text) {
            char *copy = nullptr;
            tqStrDup(&copy, text, 0);
            tqFieldAdd(&d.fields, 152, (uint32_t)strlen(text) + 1, 0, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
        }
        EXPECT_EQ(0, tqEventCreate(103, 1, &d.event, &d.record));
        RKMM_UNLOCK(d.event);
        int r = tqEvtPresence(&d);
        RKMM_HANDLE contact = 0;
        if (!r && !d.suppress) {
            EXPECT_EQ(0, TQGetEventContact(d.event, &contact));
        }
        *suppressed = d.suppress;
        TQReleaseEvent(&d.event);
        tqFieldListFree(&d.fields);
        if (keep) *keep = contact;
        else TQReleaseContact(&contact);
        return r;
    };
    int suppressed = 0;
    RKMM_HANDLE contact = 0;
    ASSERT_EQ(0, dispatch("cn=ann,o=quillet", 4, "Lunch", &suppressed, &contact));
    EXPECT_EQ(0, suppressed);
    ASSERT_NE(0u, contact);
    EXPECT_EQ("cn=ann,o=quillet", dnOf(contact));
    EXPECT_EQ(0, tqContactRelease(&contact));
    // The record made for the event stays held although no contact needs it.
    auto cached = [&](std::string *text = nullptr) {
        RKMM_HANDLE record = 0;
        uint16_t code = 99;
        EXPECT_EQ(0, tqStatusGet(user, "CN=ANN,o=quillet", false, &record));
        TQ_STATUS *s = nullptr;
        if (record && tqStatusLock(record, &s) == 0) {
            code = s->status;
            if (text) *text = s->text ? s->text : "";
            tqStatusUnlock(record);
        }
        tqStatusRelease(&record);
        return code;
    };
    std::string text;
    EXPECT_EQ(4, cached(&text));
    EXPECT_EQ("Lunch", text);
    // A status missing reads as invalid; offline twice tells nothing new.
    EXPECT_EQ(0, dispatch("cn=ann,o=quillet", 0, nullptr, &suppressed));
    EXPECT_EQ(6, cached());
    EXPECT_EQ(0, dispatch("cn=ann,o=quillet", 1, nullptr, &suppressed));
    EXPECT_EQ(0, suppressed);
    EXPECT_EQ(0, dispatch("cn=ann,o=quillet", 1, nullptr, &suppressed));
    EXPECT_EQ(1, suppressed);
    EXPECT_EQ(1, cached());
    EXPECT_EQ(0xD130, dispatch(nullptr, 2, nullptr, &suppressed));
    EXPECT_EQ(0, TQReleaseUser(&user));
}

// Every DN a presence event names stays held for the session, however many
// there are (more than one field list takes), and its event reads the
// presence it brought; a rebuild gives every one of them back.
TEST(PresenceEvent, EveryDNPushedStaysHeld)
{
    RKMM_HANDLE user = 0;
    ASSERT_EQ(0, tqUserCreate(&user, true));
    const int kDns = 5900;
    auto dnAt = [](int i) { return "cn=user" + std::to_string(i) + ",o=quillet"; };
    int wrong = 0;
    for (int i = 0; i < kDns; i++) {
        std::string dn = dnAt(i);
        TQ_DISPATCH d = {};
        d.user = user;
        d.code = 103;
        tqFieldAddText(&d.fields, 6021, dn.c_str());
        tqFieldAdd(&d.fields, 6014, 0, 0, 0, 3, RKF_TYPE_SHORT);
        ASSERT_EQ(0, tqEventCreate(103, 1, &d.event, &d.record));
        RKMM_UNLOCK(d.event);
        ASSERT_EQ(0, tqEvtPresence(&d));
        // What the callback would read: the contact's cached presence.
        RKMM_HANDLE contact = 0, record = 0;
        ASSERT_EQ(0, TQGetEventContact(d.event, &contact));
        uint16_t status = 0;
        ASSERT_EQ(0, tqContactStatusRecord(contact, &record));
        EXPECT_EQ(0, tqStatusGetOfDN(user, record, nullptr, &status, nullptr));
        wrong += status != 3;
        tqStatusRelease(&record);
        TQReleaseContact(&contact);
        TQReleaseEvent(&d.event);
        tqFieldListFree(&d.fields);
    }
    EXPECT_EQ(0, wrong);
    RKMM_HANDLE record = 0;
    EXPECT_EQ(0, tqStatusGet(user, dnAt(kDns - 1).c_str(), false, &record));
    tqStatusRelease(&record);
    // What a rebuild does first: the held records go, and with them the
    // records nothing else holds.
    tqStatusHeldReleaseAll(user);
    int left = 0;
    for (int i = 0; i < kDns; i++) {
        left += tqStatusGet(user, dnAt(i).c_str(), false, &record) == 0;
        tqStatusRelease(&record);
    }
    EXPECT_EQ(0, left);
    EXPECT_EQ(0, TQReleaseUser(&user));
}

// ---------------------------------------------------------------- building the list

// A stored contact list of one folder and `contacts` contacts in it.
RKF_FIELD *storedList(int contacts)
{
    auto record = [](RKF_FIELD **list, uint16_t tag, const std::string &id, const char *nameTag, const std::string &name) {
        RKF_FIELD *parts = nullptr;
        tqFieldAddText(&parts, 146, id.c_str());
        tqFieldAddText(&parts, 147, tag == 126 ? "0" : "f1");
        tqFieldAddText(&parts, (uint16_t)atoi(nameTag), name.c_str());
        tqFieldAdd(list, tag, tqFieldCount(parts), 0, 0, (uintptr_t)parts, RKF_TYPE_LIST);
    };
    RKF_FIELD *records = nullptr, *stored = nullptr;
    record(&records, 126, "f1", "154", "Folder");
    for (int i = 0; i < contacts; i++)
        record(&records, 127, "c" + std::to_string(i), "153", "cn=c" + std::to_string(i) + ",o=quillet");
    tqFieldAdd(&stored, 132, tqFieldCount(records), 0, 0, (uintptr_t)records, RKF_TYPE_LIST);
    return stored;
}

// A contact list of as many records as one list holds: the membership
// takes them all and the root folder beside them, at the first build and
// at a rebuild.
TEST(ListBuild, AListAsLongAsAListHoldsIsListedWhole)
{
    RKMM_HANDLE user = 0;
    ASSERT_EQ(0, tqUserCreate(&user, true));
    TQ_USER *u = nullptr;
    ASSERT_EQ(0, tqUserLock(user, &u));
    u->stored = storedList(5862); // with the folder, as many records as a list holds
    tqStrDup(&u->ownDn, "cn=me,o=quillet", 0);
    tqUserUnlock(user);
    for (auto build : {tqContactListBuild, tqContactListRebuild}) {
        ASSERT_EQ(0, build(user));
        EXPECT_EQ(5864u, membersOf(user));
        RKMM_HANDLE found = 0;
        EXPECT_EQ(0, TQFindContactByID(user, "cn=c5861,o=quillet", &found));
        EXPECT_EQ(1u, TQIsContactAttached(found));
        EXPECT_EQ(0, TQReleaseContact(&found));
    }
    EXPECT_EQ(0, TQReleaseUser(&user));
}

// ------------------------------------------------------- reading the tree

// A contact-list record: parts 146 and 147 when given, then the folder's
// name (154) or the contact's DN (153, "cn=" and the name) and display name.
void addRecord(RKF_FIELD **list, uint16_t tag, const char *id, const char *parent, const char *name,
               uint8_t method = 0)
{
    RKF_FIELD *parts = nullptr;
    if (id) tqFieldAddText(&parts, 146, id);
    if (parent) tqFieldAddText(&parts, 147, parent);
    if (tag == 127) tqFieldAddText(&parts, 153, ("cn=" + std::string(name)).c_str());
    tqFieldAddText(&parts, 154, name);
    tqFieldAdd(list, tag, tqFieldCount(parts), method, 0, (uintptr_t)parts, RKF_TYPE_LIST);
}

// The record whose 146 is `id` byte for byte.
RKF_FIELD *recordWithId(TQ_USER *u, const char *id)
{
    for (RKF_FIELD *f = tqListRecords(u); f && f->tag; f++) {
        const char *part = tqListPart(f, 146);
        if (part && !strcmp(part, id)) return f;
    }
    return nullptr;
}

// The folders' children and the contacts' names answer as the list reads
// in order, however often they are read and whatever changed in between,
// also when the change and the reads happen under one hold of the user
// lock.
TEST(FolderReads, FollowTheListInOrderThroughEveryChange)
{
    RKMM_HANDLE user = 0;
    ASSERT_EQ(0, tqUserCreate(&user, true));
    TQ_USER *u = nullptr;
    ASSERT_EQ(0, tqUserLock(user, &u));
    RKF_FIELD *records = nullptr;
    addRecord(&records, 126, "f1", "0", "Work");
    addRecord(&records, 127, "c1", "f1", "amy");
    addRecord(&records, 126, "f2", "f1", "Team");
    addRecord(&records, 127, "c2", "0", "cat");
    addRecord(&records, 127, "c3", "f1", "gone", 2); // passed over
    addRecord(&records, 127, "c4", "f1 ", "spaced"); // parents compare byte for byte
    tqFieldAddText(&records, 6016, "another kind of item");
    addRecord(&records, 127, "C1", "f2", "amy2"); // its name is the first "c1"'s
    addRecord(&records, 127, "c5", "f1", "bob");
    addRecord(&records, 127, "c6", nullptr, "nob");
    addRecord(&records, 126, "F1", "0", "Home");
    addRecord(&records, 127, "c2", "F1", "cat2"); // the id's object and first record answer
    addRecord(&records, 127, "c7", "F1", "dan");
    tqFieldAdd(&u->stored, 132, tqFieldCount(records), 0, 0, (uintptr_t)records, RKF_TYPE_LIST);
    tqStrDup(&u->ownDn, "cn=me,o=quillet", 0);
    tqUserUnlock(user);
    ASSERT_EQ(0, tqContactListBuild(user));

    RKMM_HANDLE root = 0, work = 0, team = 0, home = 0, none = 5;
    ASSERT_EQ(0, TQGetRootFolder(user, &root));
    ASSERT_EQ(0, TQFindFolder(user, "Work", &work));
    ASSERT_EQ(0, TQFindFolder(user, "Team", &team));
    ASSERT_EQ(0, TQFindFolder(user, "Home", &home));
    using Names = std::vector<std::string>;
    EXPECT_EQ((Names{"Work", "Home"}), subFoldersOf(root));
    EXPECT_EQ((Names{"Team"}), subFoldersOf(work));
    EXPECT_EQ((Names{}), subFoldersOf(team));
    EXPECT_EQ((Names{"cat=cn=cat"}), contactsOf(root));
    EXPECT_EQ((Names{"amy=cn=amy", "bob=cn=bob"}), contactsOf(work));
    EXPECT_EQ((Names{"amy=cn=amy2"}), contactsOf(team));
    EXPECT_EQ((Names{"cat=cn=cat", "dan=cn=dan"}), contactsOf(home));
    EXPECT_EQ(0xD118, TQGetFolderContact(work, 2, &none));
    EXPECT_EQ(0u, none);
    EXPECT_EQ(0xD118, TQGetSubFolder(work, 1, &none));

    // Changed under a lock of its own, read afterwards.
    ASSERT_EQ(0, tqUserLock(user, &u));
    recordWithId(u, "c5")->method = 2;
    tqUserUnlock(user);
    EXPECT_EQ((Names{"amy=cn=amy"}), contactsOf(work));
    // Changed and read under one hold.
    ASSERT_EQ(0, tqUserLock(user, &u));
    recordWithId(u, "c5")->method = 0;
    EXPECT_EQ((Names{"amy=cn=amy", "bob=cn=bob"}), contactsOf(work));
    recordWithId(u, "c1")->method = 2;
    EXPECT_EQ((Names{"bob=cn=bob"}), contactsOf(work));
    tqUserUnlock(user);
    EXPECT_EQ((Names{"bob=cn=bob"}), contactsOf(work));
    // The "C1" record answers for its contact's name now.
    EXPECT_EQ((Names{"amy2=cn=amy2"}), contactsOf(team));

    // A registered object takes the id of a later one: the id's records
    // find it first now (its DN, the record's name); its own records find
    // nothing until the id is back.
    RKMM_HANDLE cat = 0;
    ASSERT_EQ(0, TQGetFolderContact(root, 0, &cat));
    auto setId = [&](const char *id) {
        ASSERT_EQ(0, RKMEM_LOCK(user, &u));
        ASSERT_EQ(0, tqContactListLock(u));
        tqContactSetId(cat, id);
        tqContactListUnlock(u);
        RKMM_UNLOCK(user);
    };
    setId("c7");
    EXPECT_EQ((Names{"error 53528"}), contactsOf(root));
    EXPECT_EQ((Names{"error 53528", "dan=cn=cat"}), contactsOf(home));
    setId("c2");
    EXPECT_EQ((Names{"cat=cn=cat"}), contactsOf(root));
    EXPECT_EQ((Names{"cat=cn=cat", "dan=cn=dan"}), contactsOf(home));

    for (RKMM_HANDLE *h : {&root, &work, &team, &home, &cat}) EXPECT_EQ(0, TQReleaseContact(h));
    EXPECT_EQ(0, TQReleaseUser(&user));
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

// Finding a contact by DN goes through an index that follows the registry:
// after every kind of change each DN still has one object (found in any
// case), a released one is no longer found, and a folder whose name is a DN
// is never taken for the contact.
TEST(Registry, FindingByDnFollowsEveryChange)
{
    RKMM_HANDLE user = 0;
    ASSERT_EQ(0, tqUserCreate(&user, true));
    auto dn = [](int i) { return "cn=dir" + std::to_string(i) + ",o=quillet"; };
    auto upper = [&](int i) { return "CN=DIR" + std::to_string(i) + ",O=QUILLET"; };
    const int kContacts = 300;
    std::vector<RKMM_HANDLE> handles(kContacts);
    // The alive ones must come back as they are; the others must be gone.
    auto check = [&](const char *step) {
        for (int i = 0; i < kContacts; i++) {
            RKMM_HANDLE found = 0;
            TQRESULT r = tqContactFindByDN(user, upper(i).c_str(), &found);
            EXPECT_EQ(handles[i] ? 0 : 0xD118, r) << step << " " << i;
            EXPECT_EQ(handles[i], found) << step << " " << i;
            TQReleaseContact(&found);
        }
    };
    // Each new DN is looked up before it is made, as search results are.
    for (int i = 0; i < kContacts; i++) {
        RKMM_HANDLE again = 0;
        ASSERT_EQ(0, tqContactGetForDN(user, dn(i).c_str(), &handles[i]));
        ASSERT_EQ(0, tqContactGetForDN(user, upper(i).c_str(), &again));
        EXPECT_EQ(handles[i], again) << i;
        TQReleaseContact(&again);
    }
    check("made");

    // One given back alone, then made anew.
    TQReleaseContact(&handles[7]);
    check("one released");
    ASSERT_EQ(0, tqContactGetForDN(user, dn(7).c_str(), &handles[7]));
    check("made again");

    // Every third given back at once.
    std::vector<RKMM_HANDLE> batch;
    for (int i = 0; i < kContacts; i += 3) {
        batch.push_back(handles[i]);
        handles[i] = 0;
    }
    tqContactReleaseMany(batch.data(), batch.size());
    check("many released");

    // A folder named like a contact's DN, and an id given to a contact
    // (a change the index does not follow, so it is made again).
    TQ_USER *u = nullptr;
    ASSERT_EQ(0, RKMEM_LOCK(user, &u));
    ASSERT_EQ(0, tqContactListLock(u));
    RKMM_HANDLE folder = 0;
    EXPECT_EQ(0, tqContactCreate(user, TQ_CONTACT_FOLDER, "f1", dn(3).c_str(), &folder));
    tqContactListUnlock(u);
    RKMM_UNLOCK(user);
    tqContactSetId(handles[1], "c1");
    check("folder and id");
    RKMM_HANDLE three = 0;
    ASSERT_EQ(0, tqContactGetForDN(user, dn(3).c_str(), &three));
    EXPECT_NE(folder, three);
    handles[3] = three;
    check("made after the folder");

    EXPECT_EQ(0, TQReleaseContact(&folder));
    tqContactReleaseMany(handles.data(), handles.size());
    RKMM_HANDLE found = 0;
    EXPECT_EQ(0xD118, tqContactFindByDN(user, dn(1).c_str(), &found));
    EXPECT_EQ(0, TQReleaseUser(&user));
}

// Many references given back at once go as one by one: an object still
// referenced stays registered, in its place among the others, with its
// status record; the others leave the registry and, unless the record is
// held apart, the status cache.
TEST(Registry, ManyReleasedAtOnceGoAsOneByOne)
{
    RKMM_HANDLE user = 0;
    ASSERT_EQ(0, tqUserCreate(&user, true));
    auto dn = [](int i) { return "cn=u" + std::to_string(i) + ",o=quillet"; };
    const int kContacts = 40;
    std::vector<RKMM_HANDLE> handles(kContacts), kept;
    for (int i = 0; i < kContacts; i++) ASSERT_EQ(0, tqContactGetForDN(user, dn(i).c_str(), &handles[i]));
    for (int i = 0; i < kContacts; i += 3) kept.push_back(TQCopyContact(handles[i]));
    RKMM_HANDLE heldRecord = 0;
    ASSERT_EQ(0, tqStatusGet(user, dn(1).c_str(), false, &heldRecord));
    auto registered = [&] {
        std::vector<RKMM_HANDLE> out;
        TQ_USER *u = nullptr;
        EXPECT_EQ(0, RKMEM_LOCK(user, &u));
        EXPECT_EQ(0, tqContactListLock(u));
        RKF_FIELD *holder = tqFieldFind(TQ_TAG_REG_CONTACTS, u->contacts);
        for (RKF_FIELD *e = holder ? reinterpret_cast<RKF_FIELD *>(holder->value) : nullptr; e && e->tag; e++)
            out.push_back(RKMM_HANDLE(e->value));
        EXPECT_EQ(out.size(), holder ? +holder->length : 0u);
        tqContactListUnlock(u);
        RKMM_UNLOCK(user);
        return out;
    };
    ASSERT_EQ(handles, registered());

    handles.push_back(0);
    tqContactReleaseMany(handles.data(), handles.size());
    EXPECT_EQ(kept, registered());
    for (int i = 0; i < kContacts; i++) {
        RKMM_HANDLE found = 0, record = 0;
        EXPECT_EQ(i % 3 ? 0xD118 : 0, tqContactFindByDN(user, dn(i).c_str(), &found)) << i;
        EXPECT_EQ(i % 3 ? 0u : kept[i / 3], found);
        EXPECT_EQ(i % 3 && i != 1 ? 0xD10D : 0, tqStatusGet(user, dn(i).c_str(), false, &record)) << i;
        EXPECT_EQ(0, TQReleaseContact(&found));
        tqStatusRelease(&record);
    }
    tqStatusRelease(&heldRecord);
    tqContactReleaseMany(kept.data(), kept.size());
    EXPECT_TRUE(registered().empty());
    for (int i = 0; i < kContacts; i++) {
        RKMM_HANDLE record = 0;
        EXPECT_EQ(0xD10D, tqStatusGet(user, dn(i).c_str(), false, &record)) << i;
    }
    EXPECT_EQ(0, TQReleaseUser(&user));
}

} // namespace
