// Pushed events through the exports: notifications sent and received end
// to end, broadcasts, and events the dispatcher refuses. Users of
// dispatch-users.json on one test server over TLS.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tqos.h"
#include "tqclient/cmsgpres/tqcontct.h"
#include "tqclient/cmsgpres/tqtcpconn.h"
#include "tqclient/cmsgpres/tquser.h"
#include "tqtestsock.h"
#include "tqtestsrv.h"

namespace {

std::string dnOf(const char *id) { return std::string("cn=") + id + ",o=quillet"; }

// Runs one getter into a local 4096-byte buffer. A nonzero result becomes "<error>", so a
// comparison with "" passes only when the getter succeeded and gave an empty string.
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
    // Stays -1 when the event gave no message; otherwise 0 or 1, so a test expecting 0 also proves
    // that a message was there.
    int hasConference = -1;
    // Copying a Seen copies this handle without taking another reference, so only one of the
    // copies may release it.
    RKMM_HANDLE notification = 0;
};

// Filled by the client's event callback and polled by the test, so both sides go through the lock.
struct Recorder {
    std::mutex lock;
    std::vector<Seen> seen;

    // Releases the notifications that no test took over; wait() zeroes the handles it gives away,
    // so none is released twice.
    ~Recorder()
    {
        for (Seen &s : seen)
            if (s.notification) TQReleaseNotification(&s.notification);
    }
    // Waits up to 20 s for the code's n-th event and copies it out (the
    // notification reference moves to the caller).
    bool wait(uint32_t code, Seen *out = nullptr, int n = 1)
    {
        // 2000 rounds of 10 ms make the 20 s. The sleep lies outside the locked block, otherwise
        // the callback could not add the event being waited for.
        for (int i = 0; i < 2000; i++) {
            {
                std::lock_guard<std::mutex> g(lock);
                int k = 0;
                // Events are not consumed: n counts from the recorder's first event of that code.
                // After a wait for the first 108, the next one is found with n = 2, not 1.
                for (Seen &s : seen)
                    if (s.code == code && ++k == n) {
                        if (out) {
                            *out = s;
                            // The caller's copy now owns the reference. A handle that was already
                            // in *out is overwritten, so it has to be released before the same
                            // Seen is passed again.
                            s.notification = 0;
                        }
                        return true;
                    }
            }
            tqOsSleep(10);
        }
        return false;
    }
    // Does not wait, so it proves that an event is absent only after a wait for one pushed later
    // to the same session.
    int count(uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        int k = 0;
        for (Seen &s : seen) k += s.code == code;
        return k;
    }
};

// Copies what the tests need out of the event while the callback runs. The data argument is the
// Recorder address given at login, so the Recorder must outlive the callbacks.
int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Recorder *r = reinterpret_cast<Recorder *>(data);
    Seen s;
    s.code = code;
    RKMM_HANDLE message = 0, conference = 0, sender = 0;
    if (TQGetEventMessage(event, &message) == 0 && message) {
        s.text = text(TQGetMessageText, message);
        s.senderDn = text(TQGetSenderDN, message);
        // The result is not checked: the handle starts at 0 and a value other than 0 is what
        // counts as having a conference.
        TQGetMessageConference(message, &conference);
        s.hasConference = conference != 0;
        char guid[64] = "";
        if (conference && TQGetConferenceGUID(conference, guid, sizeof guid) == 0) s.guid = guid;
        RKMM_HANDLE member = 0;
        // Walks the participants by index until the first failing call. Each DN is followed by a
        // semicolon, so carol and bob give "cn=carol,o=quillet;cn=bob,o=quillet;", and the order
        // matters to a comparison.
        for (uint32_t i = 0; conference && TQGetParticipant(conference, i, &member) == 0; i++) {
            s.members += text(TQGetContactDN, member) + ";";
            TQReleaseContact(&member);
        }
        TQReleaseConference(&conference);
        // Recorded apart from senderDn, so a test can check the sender's contact and the sender DN
        // separately.
        if (TQGetSender(message, &sender) == 0) {
            s.sender = text(TQGetContactDN, sender);
            TQReleaseContact(&sender);
        }
        TQReleaseMessage(&message);
    }
    // Asked of every event, with or without a message; where there is no notification the handle
    // keeps its 0. The reference is not released here, because it passes to the Recorder with the
    // push_back below.
    TQGetEventNotification(event, &s.notification);
    // Taken only after the calls into the client are done, so the lock is held for no more than
    // the append.
    std::lock_guard<std::mutex> g(r->lock);
    r->seen.push_back(s);
    return 0;
}

// What a test holds per logged-in user. The Recorder sits behind a pointer so that its address,
// handed to TQLogin, stays fixed and TearDown can destroy it ahead of the user.
struct Client {
    RKMM_HANDLE user = 0;
    int session = 0;
    std::unique_ptr<Recorder> events{new Recorder};
};

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQ_TESTSRV_ATTACH(ports_, control_);
        control("clear");
        tqTcpSetCaFile((ports_.dir + "ca.pem").c_str());
        TQSetTextEncoding(0);
        ASSERT_EQ(0, TQInitialize());
        // Set only once TQInitialize has succeeded. A failed assertion in SetUp still leads to
        // TearDown, which must not deinitialize what never started.
        started_ = true;
        std::string log = control("log");
        size_t at = log.rfind("\"seq\":");
        // The key is 6 characters long, so the number starts at at + 6. If the last entry has seq
        // 41, from_ becomes 42 and the log queries skip entries of earlier tests; an empty log
        // gives 0.
        from_ = at == std::string::npos ? 0 : std::stoul(log.substr(at + 6)) + 1;
    }
    void TearDown() override
    {
        // Events' notifications hold contacts of their user: given back first.
        for (auto &kv : clients_) kv.second.events.reset();
        // A user whose login failed is still 0 and is skipped. The users have to go before
        // TQDeInitialize below.
        for (auto &kv : clients_)
            if (kv.second.user) EXPECT_EQ(0, TQReleaseUser(&kv.second.user));
        clients_.clear();
        control("clear");
        if (started_) TQDeInitialize();
    }
    std::string control(const std::string &line) { return tqTestSrvControl(control_, line); }
    // Returns one piece of log text per request with this command since the test began, from its
    // command key up to the next seq key. For the last entry that key may not be found; the length
    // is then huge and substr stops at the end of the log.
    std::vector<std::string> requests(const char *command)
    {
        std::string log = control("log " + std::to_string(from_));
        // The closing quote is part of the key, so a command that merely begins with the same
        // letters does not match.
        std::string key = std::string("\"command\":\"") + command + "\"";
        std::vector<std::string> out;
        for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
            out.push_back(log.substr(at, log.find("\"seq\":", at) - at));
        return out;
    }
    // Requests the server got since the test began.
    size_t commands()
    {
        std::string log = control("log " + std::to_string(from_));
        size_t k = 0;
        for (size_t at = log.find("\"command\":"); at != std::string::npos; at = log.find("\"command\":", at + 1)) k++;
        return k;
    }
    // Logs in over the TLS port and works out the server's session number for push(). The returned
    // reference stays valid during later logins, because std::map does not move its elements.
    Client &login(const char *id)
    {
        Client &c = clients_[id];
        EXPECT_EQ(0, TQLogin(id, id, nullptr, nullptr, "localhost", (uint16_t)ports_.tls, onEvent,
                             reinterpret_cast<uintptr_t>(c.events.get()), &c.user));
        // The highest id listed is taken as the session just opened, so log in one user after
        // another: with 3 and 4 listed after bob's login, bob gets 4 and alice keeps the 3 read at
        // hers.
        std::string s = control("sessions");
        for (size_t at = s.find("\"id\":"); at != std::string::npos; at = s.find("\"id\":", at + 1))
            c.session = std::max(c.session, std::stoi(s.substr(at + 5)));
        return c;
    }
    // Makes the server send an event to this client's session; fields is the JSON array of the
    // event's fields.
    void push(Client &c, const std::string &fields) { control("push " + std::to_string(c.session) + " " + fields); }

    TqTestSrvPorts ports_;
    TqTestSocket control_;
    bool started_ = false;
    size_t from_ = 0;
    std::map<std::string, Client> clients_;
};

// Gives the value, or "error" and the decimal code: 0xD10E reads "error 53518". The "?" would show
// up if a call succeeded without writing the buffer.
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
    // The protocol version has no setter among the exports used here, so the test writes to the
    // locked user directly and unlocks it before calling the export.
    ASSERT_EQ(0, tqUserLock(alice.user, &u));
    uint32_t version = u->protocolVersion;
    u->protocolVersion = 7;
    tqUserUnlock(alice.user);
    EXPECT_EQ(0xD10A, TQCreateNotification(alice.user, &n));
    EXPECT_EQ(0u, n);
    ASSERT_EQ(0, tqUserLock(alice.user, &u));
    // Restored before going on, since the creation below has to succeed.
    u->protocolVersion = version;
    tqUserUnlock(alice.user);

    ASSERT_EQ(0, TQCreateNotification(alice.user, &n));
    // Starting from 9 shows that the 0 expected for a new notification was really written by the
    // call.
    uint16_t type = 9;
    uint32_t count = 9;
    EXPECT_EQ(0, TQNotificationGetType(n, &type));
    EXPECT_EQ(0, type);
    // 0 stands for no type, so it cannot be set as one.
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
    // With two entries, index 2 is the first one out of range. Both buffers still held "Room" and
    // "2", so the empty strings show that a failing call clears them.
    EXPECT_EQ(0xD116, TQNotificationGetUserAttribute(n, 2, name, sizeof name, value, sizeof value));
    EXPECT_STREQ("", name);
    EXPECT_STREQ("", value);
    // "Room" needs 5 bytes with its terminator and gets 2.
    EXPECT_EQ(0xD11D, TQNotificationGetUserAttribute(n, 0, name, 2, value, sizeof value));
    EXPECT_EQ("2", attribute(n, "room"));
    EXPECT_EQ("error " + std::to_string(0xD10E), attribute(n, "none"));
    EXPECT_EQ(0, TQNotificationGetUserAttributeValueSize(n, "KEY", &count));
    // Sizes include the terminator: "k" takes 2, and "desc" below takes 5. A description set to
    // empty reports 0, not 1.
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
    // A copy is the same handle value with one more reference, not a second object.
    EXPECT_EQ(n, copy);
    EXPECT_EQ(0, TQReleaseNotification(&copy));
    EXPECT_EQ(0u, copy);
    EXPECT_EQ(0, TQNotificationGetType(n, &type));
    EXPECT_EQ(0, TQReleaseNotification(&n));
    // The release before has set n to 0, so this call gets no valid handle.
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

    // The same object can be sent again. Each send makes its own createconf and sendmessage, and
    // the check on sent[1] shows that the second message still carries the notification's fields.
    ASSERT_EQ(0, TQNotificationSend(n));
    ASSERT_EQ(0, TQNotificationSend(n));
    EXPECT_EQ(2u, requests("createconf").size());
    std::vector<std::string> sent = requests("sendmessage");
    ASSERT_EQ(2u, sent.size());
    for (const char *tag : {"\"tag\":233", "\"tag\":234", "\"tag\":161"})
        EXPECT_NE(std::string::npos, sent[1].find(tag)) << tag;

    Seen got;
    // Takes the second event; the notification of the first stays in the recorder, which releases
    // it in TearDown.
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
    // The reference is not bound to the thread that reads it. The join keeps the captured local
    // valid and finishes the release before requests are counted.
    std::thread([&] { EXPECT_EQ(0, TQReleaseNotification(&in)); }).join();

    // The last release leaves the carrier without a request; only the
    // recipient's presence subscription ends.
    size_t before = commands();
    ASSERT_EQ(0, TQReleaseNotification(&n));
    // If 12 requests were logged before, one unsubscribe must make it exactly 13; any other
    // request caused by the release would break the equality.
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
    // The refused event was pushed first on the same session, so by the time the second has
    // arrived a count of 1 shows that the first gave no callback.
    EXPECT_EQ(1, bob.events->count(134));
    ASSERT_NE(0u, got.notification);
    uint16_t type = 9;
    EXPECT_EQ(0, TQNotificationGetType(got.notification, &type));
    // The type came as text and is not converted, so it reads as unset. The alternate text below
    // is likewise empty, yet its getter succeeds.
    EXPECT_EQ(0, type);
    EXPECT_EQ("", text(TQNotificationGetAlternateMessageText, got.notification));
    TQReleaseNotification(&got.notification);
}

TEST_F(Dispatch, BroadcastsReachEachRecipientWithTheSender)
{
    Client &alice = login("alice"), &bob = login("bob"), &carol = login("carol");
    // With system 0 the named recipients are accepted and get code 122. With system 1 adding them
    // fails with 0xD10A, and as no receivers are listed only the sending itself is checked.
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
        // Both handles are given back before the wait, so delivery does not depend on the sender
        // keeping them.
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
    // Pushes a 108 event to bob with source, GUID and body; field 252 is added only when onBehalf
    // is not null.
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
    // Alice is not among the members although she is the source.
    EXPECT_EQ(dnOf("carol") + ";" + dnOf("bob") + ";", got.members);

    // In a conversation with Alice, Bob ignores her: neither her own
    // message nor one she sends on Carol's behalf comes through; Carol's does.
    const std::string withAlice = "[21111111-22222222-33333333-4444-5555]";
    message(withAlice, "alice", nullptr, "hello");
    // The message under the fresh GUID was the first 108, so this is the second.
    ASSERT_TRUE(bob.events->wait(108, &got, 2));
    RKMM_HANDLE conf = 0, a = 0;
    // Conferences that do not match are released on the way; the break keeps the reference of the
    // matching one, which is released after the ignore flag is set.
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
    // Also serves as the end marker: the two ignored messages went out earlier on the same
    // session, so once this one is the third 108 and the count is 3, both are known to have been
    // dropped.
    message(withAlice, "carol", nullptr, "carol herself");
    ASSERT_TRUE(bob.events->wait(108, &got, 3));
    EXPECT_EQ("carol herself", got.text);
    EXPECT_EQ(3, bob.events->count(108));
    (void)alice;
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
    // Puts the meeting's attributes into the notification besides writing the host's address, so
    // it must come before the send.
    ASSERT_EQ(0, DimdimStartMeeting(session, "K", host, sizeof host, n));
    // The address is the base, "#/call/", the caller's id and the room, here "alice" and
    // "alice_K", the room being made of the host's id and the key.
    EXPECT_STREQ("https://meet.example/#/call/alice/alice_K/", host);
    ASSERT_EQ(0, TQNotificationSend(n));

    Seen got;
    ASSERT_TRUE(bob.events->wait(134, &got));
    ASSERT_NE(0u, got.notification);
    EXPECT_EQ("all", attribute(got.notification, "groupName"));
    char joined[512] = "";
    // Joining takes only the received notification, not the web-meeting session, so the address
    // has to come from what travelled in it.
    EXPECT_EQ(0, DimdimJoinMeeting(got.notification, "Bob", joined, sizeof joined));
    EXPECT_STREQ("https://meet.example/#/call/cn=bob,o=quillet/alice_K/", joined);
    EXPECT_EQ(0, TQReleaseNotification(&got.notification));
    EXPECT_EQ(0, TQReleaseNotification(&n));
    EXPECT_EQ(0, DimdimDeinitialize(&session));
}
