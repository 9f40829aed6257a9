// Pushed events through the exports: presence pushed by the server, the
// table of event codes and what each leaves in the model, the session's
// end, events split per attribute or participant, notifications sent and
// received end to end, broadcasts, and events the dispatcher refuses.
// Users of dispatch-users.json on one test server over TLS.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/fields/fbase.h"
#include "platform/tqos.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/session/tquser.h"
#include "tqtestlogin.h"
#include "tqtestsrv.h"

namespace {

std::string dnOf(const char *id) { return std::string("cn=") + id + ",o=quillet"; }

// The source of the events a test pushes only to know that those before
// them have been handled; the recorder leaves them out.
const char kSettle[] = "settle";

std::string text(int (*get)(RKMM_HANDLE, void *, uint32_t), RKMM_HANDLE h)
{
    char b[4096] = "";
    return get(h, b, sizeof b) == 0 ? b : "<error>";
}

// What one event carried; a notification is kept (one reference) to be
// read and released after the callback, on the test's thread.
struct Seen {
    uint32_t code = 0;
    std::string text, senderDn, sender, guid, members; // members: the conference's participant DNs
    int hasConference = -1;
    // The event's own members.
    std::string contact, conference, attribute; // contact DN, conference GUID, attribute value
    int conferenceLive = -1;
    uint16_t status = 0, reason = 0, attributeId = 0;
    std::string statusText;
    uint32_t flags = 0;
    std::string source;
    RKMM_HANDLE notification = 0;
};

struct Recorder {
    std::mutex lock;
    std::vector<Seen> seen;
    std::atomic<uint32_t> stopAt{0}; // the callback answers 1 to this code
    // Called by the callback after recording an event, outside the lock.
    std::function<void(const Seen &)> also;
    int settled = 0;                 // events from kSettle seen

    ~Recorder()
    {
        for (Seen &s : seen)
            if (s.notification) TQReleaseNotification(&s.notification);
    }
    // Waits up to 20 s for the code's n-th event and copies it out (the
    // notification reference moves to the caller).
    bool wait(uint32_t code, Seen *out = nullptr, int n = 1)
    {
        for (int i = 0; i < 2000; i++) {
            {
                std::lock_guard<std::mutex> g(lock);
                int k = 0;
                for (Seen &s : seen)
                    if (s.code == code && ++k == n) {
                        if (out) {
                            *out = s;
                            s.notification = 0;
                        }
                        return true;
                    }
            }
            tqOsSleep(10);
        }
        return false;
    }
    int count(uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        int k = 0;
        for (Seen &s : seen) k += s.code == code;
        return k;
    }
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Recorder *r = reinterpret_cast<Recorder *>(data);
    Seen s;
    s.code = code;
    RKMM_HANDLE message = 0, conference = 0, sender = 0;
    if (TQGetEventMessage(event, &message) == 0 && message) {
        s.text = text(TQGetMessageText, message);
        s.senderDn = text(TQGetSenderDN, message);
        TQGetMessageConference(message, &conference);
        s.hasConference = conference != 0;
        char guid[64] = "";
        if (conference && TQGetConferenceGUID(conference, guid, sizeof guid) == 0) s.guid = guid;
        RKMM_HANDLE member = 0;
        for (uint32_t i = 0; conference && TQGetParticipant(conference, i, &member) == 0; i++) {
            s.members += text(TQGetContactDN, member) + ";";
            TQReleaseContact(&member);
        }
        TQReleaseConference(&conference);
        if (TQGetSender(message, &sender) == 0) {
            s.sender = text(TQGetContactDN, sender);
            TQReleaseContact(&sender);
        }
        TQReleaseMessage(&message);
    }
    TQGetEventNotification(event, &s.notification);
    s.source = text(TQGetEventSource, event);
    if (s.source == dnOf(kSettle)) {
        std::lock_guard<std::mutex> g(r->lock);
        r->settled++;
        return 0;
    }
    RKMM_HANDLE contact = 0;
    if (TQGetEventContact(event, &contact) == 0 && contact) {
        s.contact = text(TQGetContactDN, contact);
        char b[256] = "";
        if (TQGetContactStatus(contact, &s.status, b, sizeof b) == 0) s.statusText = b;
        TQReleaseContact(&contact);
    }
    if (TQGetEventConference(event, &conference) == 0 && conference) {
        char guid[64] = "";
        if (TQGetConferenceGUID(conference, guid, sizeof guid) == 0) s.conference = guid;
        s.conferenceLive = TQIsConferenceInstantiated(conference);
        TQReleaseConference(&conference);
    }
    TQGetEventReason(event, &s.reason);
    TQGetEventFlags(event, &s.flags);
    char value[256] = "";
    uint8_t op = 0;
    if (TQGetEventAttribute(event, &s.attributeId, &op, value, sizeof value) == 0) s.attribute = value;
    {
        std::lock_guard<std::mutex> g(r->lock);
        r->seen.push_back(s);
    }
    if (r->also) r->also(s);
    return code == r->stopAt.load() ? 1 : 0;
}

using Client = TqTestClient<Recorder>;

class Dispatch : public TqTestSrvTest {
protected:
    void TearDown() override
    {
        // Events' notifications hold contacts of their user: given back
        // first. The recorders outlive the users: a release still pushes
        // presence to the others.
        for (auto &kv : clients_) {
            std::lock_guard<std::mutex> g(kv.second.events->lock);
            for (Seen &s : kv.second.events->seen)
                if (s.notification) TQReleaseNotification(&s.notification);
        }
        for (auto &kv : clients_) {
            if (kv.second.user) {
                EXPECT_EQ(0, TQReleaseUser(&kv.second.user));
            }
        }
        clients_.clear();
        control("clear");
        TqTestSrvTest::TearDown();
    }
    std::vector<std::string> requests(const char *command) { return loggedBodies(command); }
    // Requests the server got since the test began.
    size_t commands()
    {
        std::string log = logSinceMark();
        size_t k = 0;
        for (size_t at = log.find("\"command\":"); at != std::string::npos; at = log.find("\"command\":", at + 1)) k++;
        return k;
    }
    Client &login(const char *id)
    {
        Client &c = clients_[id];
        logIn(c, id, onEvent);
        return c;
    }
    void push(Client &c, const std::string &fields) { control("push " + std::to_string(c.session) + " " + fields); }
    // Pushes the fields, then a 104 to wait for: whatever the fields caused
    // has reached the callback by then, and the session still runs.
    void pushAndSettle(Client &c, const std::string &fields)
    {
        int n;
        {
            std::lock_guard<std::mutex> g(c.events->lock);
            n = c.events->settled;
        }
        push(c, fields);
        push(c, event(104, kSettle));
        bool done = false;
        for (int i = 0; i < 2000 && !done; i++) {
            {
                std::lock_guard<std::mutex> g(c.events->lock);
                done = c.events->settled > n;
            }
            if (!done) tqOsSleep(10);
        }
        ASSERT_TRUE(done);
    }
    // Waits until the client's listener has ended (after its last event).
    static bool listenerEnded(Client &c)
    {
        TQ_USER *u = nullptr;
        if (tqUserLock(c.user, &u)) return false;
        tqUserUnlock(c.user);
        for (int i = 0; i < 2000; i++) {
            if (!__atomic_load_n(&u->listenerThread, __ATOMIC_ACQUIRE)) return true;
            tqOsSleep(10);
        }
        return false;
    }
    static std::string event(uint32_t code, const char *source, const std::string &more = "")
    {
        std::string f = "[{\"tag\":6012,\"type\":8,\"value\":" + std::to_string(code) + "}";
        if (source) f += ",{\"tag\":6021,\"type\":10,\"text\":\"" + dnOf(source) + "\"}";
        return f + more + "]";
    }
    static std::string guidField(const std::string &guid)
    {
        return ",{\"tag\":6017,\"type\":10,\"text\":\"" + guid + "\"}";
    }
    // A conference in the client's table: a message from Bob in a new GUID,
    // so Bob and the client take part.
    void conferenceFromBob(Client &c, const std::string &guid)
    {
        int n = c.events->count(108);
        push(c, event(108, "bob", guidField(guid) + ",{\"tag\":6018,\"type\":10,\"text\":\"hi\"}"));
        ASSERT_TRUE(c.events->wait(108, nullptr, n + 1));
    }
    static bool inTable(Client &c, const std::string &guid)
    {
        RKMM_HANDLE conf = 0;
        bool found = false;
        for (uint32_t i = 0; !found && TQGetConference(c.user, i, &conf) == 0; i++) {
            char g[64] = "";
            found = TQGetConferenceGUID(conf, g, sizeof g) == 0 && guid == g;
            TQReleaseConference(&conf);
        }
        return found;
    }

    std::map<std::string, Client> clients_;
};

std::string attribute(RKMM_HANDLE n, const char *name)
{
    char b[256] = "?";
    int r = TQNotificationGetUserAttributeValue(n, name, b, sizeof b);
    return r ? "error " + std::to_string(r) : b;
}

TEST_F(Dispatch, NotificationObjectAndItsAttributes)
{
    // A server below protocol version 8 cannot carry notifications (the
    // login refuses such servers, so the version is lowered afterwards).
    Client &alice = login("alice");
    RKMM_HANDLE n = 0;
    TQ_USER *u = nullptr;
    ASSERT_EQ(0, tqUserLock(alice.user, &u));
    uint32_t version = u->protocolVersion;
    u->protocolVersion = 7;
    tqUserUnlock(alice.user);
    EXPECT_EQ(0xD10A, TQCreateNotification(alice.user, &n));
    EXPECT_EQ(0u, n);
    ASSERT_EQ(0, tqUserLock(alice.user, &u));
    u->protocolVersion = version;
    tqUserUnlock(alice.user);

    ASSERT_EQ(0, TQCreateNotification(alice.user, &n));
    uint16_t type = 9;
    uint32_t count = 9;
    EXPECT_EQ(0, TQNotificationGetType(n, &type));
    EXPECT_EQ(0, type);
    EXPECT_EQ(0xD101, TQNotificationSetType(n, 0));
    EXPECT_EQ(0, TQNotificationGetRecipientCount(n, &count));
    EXPECT_EQ(1u, count); // the own contact

    // One entry per name in any case; it keeps the name first given.
    EXPECT_EQ(0xD101, TQNotificationSetUserAttribute(n, "", "x"));
    ASSERT_EQ(0, TQNotificationSetUserAttribute(n, "Room", "1"));
    ASSERT_EQ(0, TQNotificationSetUserAttribute(n, "ROOM", "2"));
    ASSERT_EQ(0, TQNotificationSetUserAttribute(n, "Key", "k"));
    EXPECT_EQ(0, TQNotificationGetUserAttributeCount(n, &count));
    EXPECT_EQ(2u, count);
    char name[16], value[16];
    EXPECT_EQ(0, TQNotificationGetUserAttribute(n, 0, name, sizeof name, value, sizeof value));
    EXPECT_STREQ("Room", name);
    EXPECT_STREQ("2", value);
    EXPECT_EQ(0xD116, TQNotificationGetUserAttribute(n, 2, name, sizeof name, value, sizeof value));
    EXPECT_STREQ("", name);
    EXPECT_STREQ("", value);
    EXPECT_EQ(0xD11D, TQNotificationGetUserAttribute(n, 0, name, 2, value, sizeof value));
    EXPECT_EQ("2", attribute(n, "room"));
    EXPECT_EQ("error " + std::to_string(0xD10E), attribute(n, "none"));
    EXPECT_EQ(0, TQNotificationGetUserAttributeValueSize(n, "KEY", &count));
    EXPECT_EQ(2u, count);
    // An empty value removes the entry; removing the last leaves none.
    ASSERT_EQ(0, TQNotificationSetUserAttribute(n, "room", ""));
    ASSERT_EQ(0, TQNotificationSetUserAttribute(n, "key", nullptr));
    EXPECT_EQ(0, TQNotificationGetUserAttributeCount(n, &count));
    EXPECT_EQ(0u, count);

    ASSERT_EQ(0, TQNotificationSetInviteDescription(n, "desc"));
    EXPECT_EQ(0, TQNotificationGetInviteDescriptionSize(n, &count));
    EXPECT_EQ(5u, count);
    ASSERT_EQ(0, TQNotificationSetInviteDescription(n, ""));
    EXPECT_EQ(0, TQNotificationGetInviteDescriptionSize(n, &count));
    EXPECT_EQ(0u, count);

    // Two references: the first release leaves it alive.
    RKMM_HANDLE copy = 0;
    ASSERT_EQ(0, TQCopyNotification(n, &copy));
    EXPECT_EQ(n, copy);
    EXPECT_EQ(0, TQReleaseNotification(&copy));
    EXPECT_EQ(0u, copy);
    EXPECT_EQ(0, TQNotificationGetType(n, &type));
    EXPECT_EQ(0, TQReleaseNotification(&n));
    EXPECT_EQ(0xD101, TQReleaseNotification(&n));
}

TEST_F(Dispatch, NotificationEndToEnd)
{
    Client &alice = login("alice"), &bob = login("bob");
    RKMM_HANDLE n = 0;
    ASSERT_EQ(0, TQCreateNotification(alice.user, &n));
    ASSERT_EQ(0, TQNotificationAddRecipient(n, dnOf("bob").c_str()));
    ASSERT_EQ(0, TQNotificationSetAlternativeMessageText(n, "Join us"));
    EXPECT_EQ(0xD145, TQNotificationSend(n)); // no type: nothing sent
    EXPECT_EQ(0u, requests("createconf").size());
    ASSERT_EQ(0, TQNotificationSetType(n, 7));
    ASSERT_EQ(0, TQNotificationSetUserAttribute(n, "Room", "42"));
    ASSERT_EQ(0, TQNotificationSetInviteDescription(n, "Weekly"));

    ASSERT_EQ(0, TQNotificationSend(n));
    ASSERT_EQ(0, TQNotificationSend(n));
    EXPECT_EQ(2u, requests("createconf").size());
    std::vector<std::string> sent = requests("sendmessage");
    ASSERT_EQ(2u, sent.size());
    for (const char *tag : {"\"tag\":233", "\"tag\":234", "\"tag\":161"})
        EXPECT_NE(std::string::npos, sent[1].find(tag)) << tag;

    Seen got;
    ASSERT_TRUE(bob.events->wait(134, &got, 2));
    EXPECT_EQ("Join us", got.text);
    EXPECT_EQ(dnOf("alice"), got.senderDn);
    EXPECT_EQ(0, got.hasConference);
    ASSERT_NE(0u, got.notification);
    RKMM_HANDLE in = got.notification; // copied in the callback, read and released here
    uint16_t type = 0;
    EXPECT_EQ(0, TQNotificationGetType(in, &type));
    EXPECT_EQ(7, type);
    EXPECT_EQ("42", attribute(in, "room"));
    EXPECT_EQ("Weekly", text(TQNotificationGetInviteDescription, in));
    EXPECT_EQ("Join us", text(TQNotificationGetAlternateMessageText, in));
    EXPECT_EQ(dnOf("alice"), text(TQNotificationGetSenderDN, in));
    RKMM_HANDLE sender = 0;
    ASSERT_EQ(0, TQNotificationGetSender(in, &sender));
    EXPECT_EQ(dnOf("alice"), text(TQGetContactDN, sender));
    TQReleaseContact(&sender);
    // A received notification has no carrier.
    uint32_t value = 0;
    EXPECT_EQ(0xD101, TQNotificationGetRecipientCount(in, &value));
    EXPECT_EQ(0xD101, TQIsNotificationLogged(in, &value));
    EXPECT_EQ(0xD101, TQNotificationSend(in));
    std::thread([&] { EXPECT_EQ(0, TQReleaseNotification(&in)); }).join();

    // The last release leaves the carrier without a request; only the
    // recipient's presence subscription ends.
    size_t before = commands();
    ASSERT_EQ(0, TQReleaseNotification(&n));
    EXPECT_EQ(before + requests("unsubscribe").size(), commands());
    EXPECT_EQ(1u, requests("unsubscribe").size());
}

TEST_F(Dispatch, NotificationEventWithoutItsListIsRefused)
{
    Client &bob = login("bob");
    // No 6025: no callback, the session goes on.
    push(bob, "[{\"tag\":6012,\"type\":8,\"value\":134},{\"tag\":6021,\"type\":10,\"text\":\"" + dnOf("alice") +
                  "\"}]");
    // A 6025 with fields of the wrong types: a notification without them.
    push(bob, "[{\"tag\":6012,\"type\":8,\"value\":134},{\"tag\":6021,\"type\":10,\"text\":\"" + dnOf("alice") +
                  "\"},{\"tag\":6025,\"type\":15,\"items\":[{\"tag\":233,\"type\":10,\"text\":\"7\"},"
                  "{\"tag\":157,\"type\":8,\"value\":1}]}]");
    Seen got;
    ASSERT_TRUE(bob.events->wait(134, &got));
    EXPECT_EQ(1, bob.events->count(134));
    ASSERT_NE(0u, got.notification);
    uint16_t type = 9;
    EXPECT_EQ(0, TQNotificationGetType(got.notification, &type));
    EXPECT_EQ(0, type);
    EXPECT_EQ("", text(TQNotificationGetAlternateMessageText, got.notification));
    TQReleaseNotification(&got.notification);
}

TEST_F(Dispatch, BroadcastsReachEachRecipientWithTheSender)
{
    Client &alice = login("alice"), &bob = login("bob"), &carol = login("carol");
    struct {
        int system;
        uint32_t code;
        std::vector<Client *> receivers;
    } cases[] = {{0, 122, {&bob, &carol}}, {1, 123, {}}};
    for (auto &c : cases) {
        RKMM_HANDLE cast = 0, m = 0;
        ASSERT_EQ(0, TQCreateBroadcast(alice.user, c.system, &cast));
        for (const char *id : {"bob", "carol"})
            EXPECT_EQ(c.system ? 0xD10A : 0, TQAddConferenceRecipient(cast, dnOf(id).c_str(), nullptr));
        ASSERT_EQ(0, TQCreateMessage(cast, &m));
        ASSERT_EQ(0, TQSetMessageText(m, "All hands"));
        ASSERT_EQ(0, TQSendMessage(m));
        TQReleaseMessage(&m);
        TQReleaseConference(&cast);
        for (Client *r : c.receivers) {
            Seen got;
            ASSERT_TRUE(r->events->wait(c.code, &got));
            EXPECT_EQ("All hands", got.text);
            EXPECT_EQ(0, got.hasConference);
            EXPECT_EQ(dnOf("alice"), got.sender);
        }
    }
}

TEST_F(Dispatch, MessageOnSomeonesBehalf)
{
    Client &alice = login("alice"), &bob = login("bob");
    auto message = [&](const std::string &guid, const char *source, const char *onBehalf, const char *body) {
        std::string f = "[{\"tag\":6012,\"type\":8,\"value\":108},{\"tag\":6021,\"type\":10,\"text\":\"" +
                        dnOf(source) + "\"},{\"tag\":6017,\"type\":10,\"text\":\"" + guid +
                        "\"},{\"tag\":6018,\"type\":10,\"text\":\"" + body + "\"}";
        if (onBehalf) f += ",{\"tag\":252,\"type\":10,\"text\":\"" + dnOf(onBehalf) + "\"}";
        push(bob, f + "]");
    };
    // A new GUID: the conference holds the 252 contact and the own one;
    // the sender DN stays the authenticated source.
    const std::string fresh = "[11111111-22222222-33333333-4444-5555]";
    message(fresh, "alice", "carol", "for carol");
    Seen got;
    ASSERT_TRUE(bob.events->wait(108, &got));
    EXPECT_EQ("for carol", got.text);
    EXPECT_EQ(dnOf("alice"), got.senderDn);
    EXPECT_EQ(fresh, got.guid);
    EXPECT_EQ(dnOf("carol") + ";" + dnOf("bob") + ";", got.members);

    // In a conversation with Alice, Bob ignores her: neither her own
    // message nor one she sends on Carol's behalf comes through; Carol's does.
    const std::string withAlice = "[21111111-22222222-33333333-4444-5555]";
    message(withAlice, "alice", nullptr, "hello");
    ASSERT_TRUE(bob.events->wait(108, &got, 2));
    RKMM_HANDLE conf = 0, a = 0;
    for (uint32_t i = 0; TQGetConference(bob.user, i, &conf) == 0; i++) {
        char guid[64] = "";
        if (TQGetConferenceGUID(conf, guid, sizeof guid) == 0 && withAlice == guid) break;
        TQReleaseConference(&conf);
    }
    ASSERT_NE(0u, conf);
    ASSERT_EQ(0, tqContactGetForDN(bob.user, dnOf("alice").c_str(), &a));
    ASSERT_EQ(0, TQIgnoreConferenceParticipant(conf, a, 1));
    tqContactRelease(&a);
    TQReleaseConference(&conf);
    message(withAlice, "alice", nullptr, "hers");
    message(withAlice, "alice", "carol", "through her");
    message(withAlice, "carol", nullptr, "carol herself");
    ASSERT_TRUE(bob.events->wait(108, &got, 3));
    EXPECT_EQ("carol herself", got.text);
    EXPECT_EQ(3, bob.events->count(108));
    (void)alice;
}

TEST_F(Dispatch, PresencePushedByTheServer)
{
    Client &alice = login("alice"), &bob = login("bob");
    RKMM_HANDLE b = 0, c = 0;
    ASSERT_EQ(0, tqContactGetForDN(alice.user, dnOf("bob").c_str(), &b));
    ASSERT_EQ(0, tqContactGetForDN(alice.user, dnOf("carol").c_str(), &c));
    ASSERT_EQ(0, TQSubscribeToContact(b));
    ASSERT_EQ(0, TQSubscribeToContact(c));

    // Bob's status change reaches Alice with his contact, already cached.
    ASSERT_EQ(0, TQSetUserStatus(bob.user, 3, "in a meeting", nullptr));
    Seen got;
    ASSERT_TRUE(alice.events->wait(103, &got));
    EXPECT_EQ(dnOf("bob"), got.contact);
    EXPECT_EQ(3, got.status);
    EXPECT_EQ("in a meeting", got.statusText);
    uint16_t status = 0;
    char note[64] = "";
    EXPECT_EQ(0, TQGetContactStatus(b, &status, note, sizeof note));
    EXPECT_EQ(3, status);
    EXPECT_STREQ("in a meeting", note);

    // Carol logging in, then dropping her connection.
    Client &carol = login("carol");
    ASSERT_TRUE(alice.events->wait(103, &got, 2));
    EXPECT_EQ(dnOf("carol"), got.contact);
    EXPECT_EQ(2, got.status);
    control("drop " + std::to_string(carol.session));
    ASSERT_TRUE(alice.events->wait(103, &got, 3));
    EXPECT_EQ(dnOf("carol"), got.contact);
    EXPECT_EQ(1, got.status);

    // Bob's logout says offline once; a second offline tells nothing new.
    ASSERT_EQ(0, TQLogout(&bob.user));
    ASSERT_TRUE(alice.events->wait(103, &got, 4));
    EXPECT_EQ(dnOf("bob"), got.contact);
    EXPECT_EQ(1, got.status);
    pushAndSettle(alice, event(103, "bob", ",{\"tag\":6014,\"type\":6,\"value\":1}"));
    EXPECT_EQ(4, alice.events->count(103));
    EXPECT_EQ(0, TQGetContactStatus(b, &status, note, sizeof note));
    EXPECT_EQ(1, status);
    tqContactRelease(&b);
    tqContactRelease(&c);
}

TEST_F(Dispatch, EventsBetweenARequestAndItsReply)
{
    Client &alice = login("alice");
    auto statusOf = [](RKMM_HANDLE c, std::string *note = nullptr) {
        uint16_t code = 99;
        char b[64] = "";
        EXPECT_EQ(0, TQGetContactStatus(c, &code, b, sizeof b));
        if (note) *note = b;
        return code;
    };

    // The plain reply fills an unknown status.
    RKMM_HANDLE bob = 0, carol = 0;
    ASSERT_EQ(0, tqContactGetForDN(alice.user, dnOf("bob").c_str(), &bob));
    uint16_t replied = statusOf(bob);
    EXPECT_NE(0, replied);
    EXPECT_NE(4, replied);

    // A 103 in the same write ahead of the "getstatus" reply: the pushed
    // presence stays, the reply fills only a status still 0.
    control("set {\"command\":\"getstatus\",\"times\":1,\"event_first\":true,\"event\":" +
            event(103, "carol",
                  ",{\"tag\":6014,\"type\":6,\"value\":4},{\"tag\":152,\"type\":10,\"text\":\"pushed first\"}") +
            "}");
    ASSERT_EQ(0, tqContactGetForDN(alice.user, dnOf("carol").c_str(), &carol));
    std::string note;
    EXPECT_EQ(4, statusOf(carol, &note));
    EXPECT_EQ("pushed first", note);
    EXPECT_EQ(2u, requests("getstatus").size());
    Seen got;
    ASSERT_TRUE(alice.events->wait(103, &got));
    EXPECT_EQ(dnOf("carol"), got.contact);
    EXPECT_EQ(4, got.status);

    // A request from inside the callback goes out without waiting while
    // another thread waits for its own (late) reply; both finish.
    control("set {\"command\":\"getdetails\",\"times\":1,\"hold\":true}");
    std::atomic<bool> waiterDone{false};
    std::atomic<int> waiterResult{-1}, fromCallback{-1}, waiterDoneInCallback{-1};
    std::thread waiter([&] {
        char name[128] = "";
        waiterResult = TQGetContactFullName(bob, name, sizeof name);
        waiterDone = true;
    });
    for (int i = 0; i < 1000 && requests("getdetails").empty(); i++) tqOsSleep(10);
    ASSERT_EQ(1u, requests("getdetails").size());
    RKMM_HANDLE user = alice.user;
    alice.events->also = [&](const Seen &s) {
        if (s.code != 104 || s.source != dnOf("trigger")) return;
        waiterDoneInCallback = waiterDone.load();
        fromCallback = TQSetUserStatus(user, 3, "set in the callback", nullptr);
    };
    push(alice, event(104, "trigger"));
    ASSERT_TRUE(alice.events->wait(104));
    for (int i = 0; i < 1000 && fromCallback < 0; i++) tqOsSleep(10);
    EXPECT_EQ(0, fromCallback.load());
    EXPECT_EQ(0, waiterDoneInCallback.load());
    control("release " + std::to_string(alice.session));
    waiter.join();
    alice.events->also = nullptr;
    EXPECT_EQ(0, waiterResult.load());
    std::vector<std::string> sets = requests("setstatus");
    ASSERT_EQ(1u, sets.size());
    EXPECT_NE(std::string::npos, sets[0].find("set in the callback"));
    // The session goes on: a later request waits for and gets its reply.
    EXPECT_EQ(0, TQSetUserStatus(alice.user, 2, "back", nullptr));
    EXPECT_EQ(2u, requests("setstatus").size());
    EXPECT_EQ(0, TQReleaseContact(&bob));
    EXPECT_EQ(0, TQReleaseContact(&carol));
}

// Events the server writes right behind the login reply reach a listener
// that runs before the login has built its tables: they wait for the login
// to complete, on a first login as on a new login of the same object.
std::atomic<int> gEventsTaken{0};
std::function<void()> gBehindTheLogin;
void countTaken(RKMM_HANDLE) { gEventsTaken++; }
void behindTheLogin(RKMM_HANDLE)
{
    if (gBehindTheLogin) gBehindTheLogin();
}

TEST_F(Dispatch, EventsRightBehindTheLoginWaitForIt)
{
    const std::string guid = "[51111111-22222222-33333333-4444-5555]";
    struct Seams {
        Seams()
        {
            tqConnSeams.eventTaken = countTaken;
            tqConnSeams.listenerStarted = behindTheLogin;
        }
        ~Seams()
        {
            tqConnSeams.listenerStarted = nullptr;
            tqConnSeams.eventTaken = nullptr;
            gBehindTheLogin = nullptr;
        }
    } seams;
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "a new login" : "the first login");
        Client &alice = clients_["alice"];
        if (again) { ASSERT_EQ(0, TQLogout(&alice.user)); }
        int before = alice.events->count(108);
        // Pushed while the login waits in the seam, and read by the listener
        // before the login goes on.
        gBehindTheLogin = [&] {
            alice.session = newestSession();
            gEventsTaken = 0;
            std::string more = guidField(guid) + ",{\"tag\":6018,\"type\":10,\"text\":\"queued\"}";
            for (int i = 0; i < 5; i++) push(alice, event(108, "bob", more));
            for (int i = 0; i < 1000 && gEventsTaken < 5; i++) tqOsSleep(10);
        };
        logIn(alice, "alice", onEvent);
        gBehindTheLogin = nullptr;
        EXPECT_EQ(5, gEventsTaken.load());
        ASSERT_TRUE(alice.events->wait(108, nullptr, before + 5));
        // All five in one conference, the one the table holds.
        RKMM_HANDLE conf = 0;
        TQ_GUID g;
        ASSERT_EQ(0, tqGuidFromText(guid.c_str(), &g));
        EXPECT_EQ(0, tqConfTableFind(alice.user, &g, &conf));
        TQReleaseConference(&conf);
        std::lock_guard<std::mutex> lock(alice.events->lock);
        for (const Seen &e : alice.events->seen)
            if (e.code == 108) { EXPECT_EQ(guid, e.guid); }
    }
}

TEST_F(Dispatch, TableOfPushedEvents)
{
    Client &alice = login("alice");
    const std::string guid = "[31111111-22222222-33333333-4444-5555]";
    conferenceFromBob(alice, guid);
    const std::string g = guidField(guid);
    struct Case {
        const char *name;
        std::string fields;
        uint32_t code; // 0: no callback
        std::function<void(const Seen &)> check;
    } cases[] = {
        {"101 bare", event(101, "bob"), 101,
         [](const Seen &s) {
             EXPECT_EQ("", s.contact);
             EXPECT_EQ("", s.conference);
         }},
        {"104 bare", event(104, "carol"), 104,
         [](const Seen &s) {
             EXPECT_EQ("", s.contact);
             EXPECT_EQ("", s.conference);
         }},
        {"105 names the conference", event(105, "bob", g), 105,
         [&](const Seen &s) { EXPECT_EQ(guid, s.conference); }},
        {"110 calls nothing", event(110, "bob", g), 0, nullptr},
        {"137 gives its flags", event(137, "bob", ",{\"tag\":6027,\"type\":8,\"value\":5}"), 137,
         [](const Seen &s) { EXPECT_EQ(5u, s.flags); }},
        {"132 closes the conference", event(132, "bob", g + ",{\"tag\":6013,\"type\":6,\"value\":3},"
                                                        "{\"tag\":6018,\"type\":10,\"text\":\"bye\"}"),
         132,
         [&](const Seen &s) {
             EXPECT_EQ(guid, s.conference);
             EXPECT_EQ(0, s.conferenceLive);
             EXPECT_EQ(3, s.reason);
             EXPECT_EQ("bye", s.text);
             EXPECT_EQ(dnOf("bob"), s.contact);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = c.code ? c.code : 110;
        int before = alice.events->count(code);
        pushAndSettle(alice, c.fields);
        if (!c.code) {
            EXPECT_EQ(before, alice.events->count(code));
            continue;
        }
        Seen got;
        ASSERT_TRUE(alice.events->wait(code, &got, before + 1));
        EXPECT_EQ(before + 1, alice.events->count(code));
        c.check(got);
    }
    EXPECT_FALSE(inTable(alice, guid));
}

TEST_F(Dispatch, SessionEndsOnServerCloseOrBrokenEvent)
{
    struct {
        const char *name;
        std::string fields;
        uint32_t code;
    } cases[] = {
        {"server 114", event(114, "bob"), 114},
        {"no 6021", event(101, nullptr), 115},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Client &alice = login("alice");
        push(alice, c.fields);
        ASSERT_TRUE(alice.events->wait(c.code));
        ASSERT_TRUE(listenerEnded(alice));
        // One engine event after the close, and none for the pushed one.
        EXPECT_EQ(1, alice.events->count(c.code));
        EXPECT_EQ(0, alice.events->count(c.code == 114 ? 115 : 114));
        EXPECT_EQ(0, alice.events->count(101));
        EXPECT_EQ(0, TQReleaseUser(&alice.user));
        clients_.erase("alice");
    }
}

TEST_F(Dispatch, GuidOfWrongLengthIsRefusedAndTheSessionGoesOn)
{
    Client &alice = login("alice");
    const std::string guid = "[41111111-22222222-33333333-4444-5555]";
    conferenceFromBob(alice, guid);
    const std::string longer = "[41111111-22222222-33333333-4444-55555]";
    pushAndSettle(alice, event(105, "bob", guidField(longer)));
    EXPECT_EQ(0, alice.events->count(105));

    // The dispatcher's own answer for it.
    RKF_FIELD *fields = nullptr;
    char *dn = nullptr, *text = nullptr;
    ASSERT_EQ(0, tqStrDup(&dn, dnOf("bob").c_str(), 0));
    ASSERT_EQ(0, tqStrDup(&text, longer.c_str(), 0));
    ASSERT_EQ(0, tqFieldAdd(&fields, 6012, 0, 0, 0, 105, RKF_TYPE_LONG));
    ASSERT_EQ(0, tqFieldAdd(&fields, 6021, (uint32_t)strlen(dn) + 1, 0, 0, (uintptr_t)dn, RKF_TYPE_TEXT));
    ASSERT_EQ(0, tqFieldAdd(&fields, 6017, (uint32_t)strlen(text) + 1, 0, 0, (uintptr_t)text, RKF_TYPE_TEXT));
    uint32_t code = 0;
    EXPECT_EQ(0xD143, tqEventDispatch(alice.user, fields, &code));
    EXPECT_EQ(105u, code);
    tqFieldListFree(&fields);
    EXPECT_EQ(0, alice.events->count(105));
}

TEST_F(Dispatch, AttributeAndRightsEventsArriveOnePerEntry)
{
    Client &alice = login("alice");
    const std::string guid = "[51111111-22222222-33333333-4444-5555]";
    conferenceFromBob(alice, guid);
    const std::string g = guidField(guid);
    const std::string attributes = ",{\"tag\":6015,\"type\":15,\"items\":[{\"tag\":1,\"type\":10,\"text\":\"one\"},"
                                   "{\"tag\":2,\"type\":10,\"text\":\"two\"},{\"tag\":3,\"type\":10,\"text\":\"three\"}]}";
    pushAndSettle(alice, event(128, "bob", g + attributes));
    {
        std::lock_guard<std::mutex> l(alice.events->lock);
        std::vector<std::pair<uint16_t, std::string>> got;
        for (const Seen &s : alice.events->seen)
            if (s.code == 128) got.emplace_back(s.attributeId, s.attribute);
        EXPECT_EQ((std::vector<std::pair<uint16_t, std::string>>{{1, "one"}, {2, "two"}, {3, "three"}}), got);
    }
    // An answer of 1 stops the rest; no records, no callback.
    alice.events->stopAt = 128;
    pushAndSettle(alice, event(128, "bob", g + attributes));
    EXPECT_EQ(4, alice.events->count(128));
    pushAndSettle(alice, event(128, "bob", g + ",{\"tag\":6015,\"type\":15,\"items\":[]}"));
    EXPECT_EQ(4, alice.events->count(128));

    // Carol joins; rights for Bob, Carol and a non-participant.
    pushAndSettle(alice, event(106, "carol", g));
    auto member = [](const char *id, int rights) {
        return "{\"tag\":210,\"type\":15,\"items\":[{\"tag\":153,\"type\":10,\"text\":\"" + dnOf(id) +
               "\"},{\"tag\":6010,\"type\":8,\"value\":" + std::to_string(rights) + "}]}";
    };
    pushAndSettle(alice, event(131, "bob", g + ",{\"tag\":6015,\"type\":15,\"items\":[" + member("bob", 3) + "," +
                                                   member("carol", 5) + "," + member("dave", 7) + "]}"));
    std::vector<std::string> who;
    {
        std::lock_guard<std::mutex> l(alice.events->lock);
        for (const Seen &s : alice.events->seen)
            if (s.code == 131) who.push_back(s.contact);
    }
    EXPECT_EQ((std::vector<std::string>{dnOf("bob"), dnOf("carol")}), who);
    RKMM_HANDLE conf = 0;
    for (uint32_t i = 0; TQGetConference(alice.user, i, &conf) == 0; i++) {
        char gg[64] = "";
        if (TQGetConferenceGUID(conf, gg, sizeof gg) == 0 && guid == gg) break;
        TQReleaseConference(&conf);
    }
    ASSERT_NE(0u, conf);
    for (auto &c : {std::make_pair("bob", 3u), std::make_pair("carol", 5u)}) {
        RKMM_HANDLE contact = 0;
        uint32_t rights = 0;
        ASSERT_EQ(0, tqContactGetForDN(alice.user, dnOf(c.first).c_str(), &contact));
        EXPECT_EQ(0, TQGetConferenceContactRights(conf, contact, &rights));
        EXPECT_EQ(c.second, rights) << c.first;
        tqContactRelease(&contact);
    }
    TQReleaseConference(&conf);
}

} // namespace

// A web-meeting invitation travels as a notification's attributes: the
// invitee's address names the invitee's own authorization id (bob has
// neither 199 nor 264, so his DN) and the host's room.
TEST_F(Dispatch, WebMeetingInvitationReachesTheInviteeAsANotification)
{
    Client &alice = login("alice"), &bob = login("bob");
    RKMM_HANDLE session = 0, n = 0;
    ASSERT_EQ(0, DimdimInitialize("https://meet.example/", &session));
    ASSERT_EQ(0, DimdimLogin(session, "alice", "pw", nullptr));
    ASSERT_EQ(0, TQCreateNotification(alice.user, &n));
    ASSERT_EQ(0, TQNotificationAddRecipient(n, dnOf("bob").c_str()));
    ASSERT_EQ(0, TQNotificationSetType(n, 3));
    ASSERT_EQ(0, TQNotificationSetAlternativeMessageText(n, "Meeting"));
    char host[512] = "";
    ASSERT_EQ(0, DimdimStartMeeting(session, "K", host, sizeof host, n));
    EXPECT_STREQ("https://meet.example/#/call/alice/alice_K/", host);
    ASSERT_EQ(0, TQNotificationSend(n));

    Seen got;
    ASSERT_TRUE(bob.events->wait(134, &got));
    ASSERT_NE(0u, got.notification);
    EXPECT_EQ("all", attribute(got.notification, "groupName"));
    char joined[512] = "";
    EXPECT_EQ(0, DimdimJoinMeeting(got.notification, "Bob", joined, sizeof joined));
    EXPECT_STREQ("https://meet.example/#/call/cn=bob,o=quillet/alice_K/", joined);
    EXPECT_EQ(0, TQReleaseNotification(&got.notification));
    EXPECT_EQ(0, TQReleaseNotification(&n));
    EXPECT_EQ(0, DimdimDeinitialize(&session));
}
