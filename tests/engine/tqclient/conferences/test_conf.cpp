// Conferences and messages through the exports: several engine users on
// one test server over TLS (users of conf-users.json), each with its own
// event callback. The server's request log shows what went on the wire.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tqos.h"
#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/conferences/tqmsg.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqtestlogin.h"
#include "tqtestsrv.h"

namespace {

// dnOf("bob") gives "cn=bob,o=quillet". The tests use this one form to name recipients, to compare
// the DNs an event carried and to search the logged request bodies, so a change here shifts all
// three together.
std::string dnOf(const char *id) { return std::string("cn=") + id + ",o=quillet"; }

// What one event carried, read inside the callback.
struct Seen {
    uint32_t code = 0;
    std::string source, text, senderDn, contactDn, guid;
    uint16_t reason = 0;
    uint32_t time = 0;
    // Starts at -2, which no test expects, so an event without a message cannot pass for one of
    // type 0, 1 or 2.
    int32_t type = -2;
    RKMM_HANDLE conference = 0; // one reference, given back by the recorder
    // -1 means the event had no conference; otherwise the 0 or 1 that TQIsConferenceInstantiated
    // gave inside the callback. It is not updated when the conference changes later.
    int conferenceLive = -1;
};

// onEvent appends to the list while test threads count and wait on it, so both sides take the
// lock. Its address is the callback's data argument at login, so a Recorder must live until its
// user has been released.
struct Recorder {
    std::mutex lock;
    std::vector<Seen> seen;

    // Runs without the lock: no callback may still be under way. Entries whose event had no
    // conference hold 0, and the release is called on them as well.
    ~Recorder()
    {
        for (Seen &s : seen) TQReleaseConference(&s.conference);
    }
    // Looks once and does not wait. A count that must stay low means something only after a later
    // event has been awaited; the tests do that with a typing event.
    int count(uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (Seen &s : seen) n += s.code == code;
        return n;
    }
    // Waits up to 20 s for the code to have come `times` times; the last
    // one seen is copied out (without its conference reference).
    bool wait(uint32_t code, int times = 1, Seen *last = nullptr)
    {
        // 2000 rounds of 10 ms make the 20 seconds. The lock is dropped before each sleep, or the
        // callback could not append what is being waited for.
        for (int i = 0; i < 2000; i++) {
            {
                std::lock_guard<std::mutex> g(lock);
                int n = 0;
                // Counts from the start of the recording, not from this call: if a 108 was
                // recorded earlier, wait(108) returns at once, and a test that needs the next one
                // asks for times = 2.
                for (Seen &s : seen)
                    if (s.code == code && ++n == times) {
                        // A plain copy: the conference handle comes along but no reference is
                        // added for it, so the caller must not release it. conferenceOf is the way
                        // to get a reference.
                        if (last) *last = s;
                        return true;
                    }
            }
            tqOsSleep(10);
        }
        return false;
    }
};

// A failed getter yields "<error>", so a comparison with "" also proves that the call succeeded.
// Use it only while the text encoding is 0: with UTF-16 the getters count their size in wide
// units, and sizeof b counts bytes.
std::string text(int (*get)(RKMM_HANDLE, void *, uint32_t), RKMM_HANDLE h)
{
    char b[8192] = "";
    return get(h, b, sizeof b) == 0 ? b : "<error>";
}

std::string guidOf(RKMM_HANDLE conference)
{
    // The bracketed form takes 38 characters: 32 digits, four hyphens and two brackets. A
    // conference that has not been created on the server yet reads as all zeros.
    char b[64] = "";
    EXPECT_EQ(0, TQGetConferenceGUID(conference, b, sizeof b));
    return b;
}

// Everything is read from the event into a local Seen first, and the recorder's lock is taken only
// for the append. No export is called with that lock held.
int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Recorder *r = reinterpret_cast<Recorder *>(data);
    Seen s;
    s.code = code;
    s.source = text(TQGetEventSource, event);
    TQGetEventReason(event, &s.reason);
    RKMM_HANDLE message = 0, contact = 0;
    // A message's conference is the event's, when the event names none.
    if (TQGetEventMessage(event, &message) == 0 && message) {
        // Leaves a reference in s.conference, or the initial 0 if the message has no conference.
        // The reference is either replaced below or ends up with the recorder.
        TQGetMessageConference(message, &s.conference);
        s.text = text(TQGetMessageText, message);
        s.senderDn = text(TQGetSenderDN, message);
        TQGetMessageType(message, &s.type);
        TQGetMessageGMT(message, &s.time);
        TQReleaseMessage(&message);
    }
    if (TQGetEventContact(event, &contact) == 0) {
        s.contactDn = text(TQGetContactDN, contact);
        TQReleaseContact(&contact);
    }
    RKMM_HANDLE conference = 0;
    if (TQGetEventConference(event, &conference) == 0) {
        // The event's own conference wins. The reference obtained through the message has to be
        // given back before the handle is overwritten, or it would be lost.
        TQReleaseConference(&s.conference);
        s.conference = conference;
    }
    // GUID and live state are taken now, because both can change once the callback has returned.
    // Tests use this to check that a conference was already closed when its last event was raised.
    if (s.conference) {
        s.guid = guidOf(s.conference);
        s.conferenceLive = TQIsConferenceInstantiated(s.conference);
    }
    std::lock_guard<std::mutex> g(r->lock);
    // Seen has no destructor, so the copy in the list becomes the owner of the conference
    // reference and the local one simply goes away.
    r->seen.push_back(s);
    return 0;
}

// A new reference to the conference of the last event of the code.
RKMM_HANDLE conferenceOf(Recorder &r, uint32_t code)
{
    std::lock_guard<std::mutex> g(r.lock);
    // Searches from the newest entry back, whereas Recorder::wait counts from the oldest. The
    // reference is added under the lock, while the entry still holds its own.
    for (auto it = r.seen.rbegin(); it != r.seen.rend(); ++it)
        if (it->code == code) return tqConfAddRef(it->conference);
    // No event of that code was recorded.
    return 0;
}

using Client = TqTestClient<Recorder>;

class Conf : public TqTestSrvTest {
protected:
    // The order matters: conferences first, then users, then the clients. The recorders that the
    // callbacks write to may go only after the users are released.
    void TearDown() override
    {
        for (RKMM_HANDLE &c : held_) TQReleaseConference(&c);
        for (auto &kv : clients_) {
            // Some tests release a user themselves through &client.user; a handle of 0 marks that
            // and is skipped here.
            if (kv.second.user) { EXPECT_EQ(0, TQReleaseUser(&kv.second.user)); }
        }
        clients_.clear();
        control("clear");
        TqTestSrvTest::TearDown();
        // The counter has to read 0 after every test of this fixture, so a test can fail here
        // although all its own expectations held.
        EXPECT_EQ(0u, tqTcpWaitsUnderLock.load());
    }

    // The requests of a command since the test began, each as its JSON.
    std::vector<std::string> requests(const char *command) { return loggedBodies(command); }
    // Counts what the server has logged so far. A request the client sends without waiting for the
    // answer may be logged a little later, so tests of such commands poll instead.
    int sent(const char *command) { return (int)requests(command).size(); }

    // The map entry is made on first use, so a second call with the same id works on the same
    // Client and Recorder. A second session of one user needs a key of its own, as "rex2" does
    // below.
    Client &login(const char *id)
    {
        Client &c = clients_[id];
        logIn(c, id, onEvent);
        return c;
    }
    // The caller owns the returned reference and gives it back with tqContactRelease.
    RKMM_HANDLE contact(Client &c, const char *id)
    {
        RKMM_HANDLE k = 0;
        EXPECT_EQ(0, tqContactGetForDN(c.user, dnOf(id).c_str(), &k));
        return k;
    }
    // A conference the fixture releases.
    RKMM_HANDLE &hold(RKMM_HANDLE conference)
    {
        // Takes over the reference. What comes back is the list entry itself: a call that clears
        // the handle through it, such as TQLeaveConference(&conf, ...), also clears the entry, so
        // TearDown does not release it twice.
        held_.push_back(conference);
        return held_.back();
    }
    RKMM_HANDLE newConference(Client &c, std::vector<const char *> partners = {})
    {
        // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        RKMM_HANDLE conf = 0;
        EXPECT_EQ(0, TQCreateConference(c.user, &conf));
        // Partners are added one by one. The first stays local; the second makes the conference
        // live, with one "createconf" and one "sendinvite". So {"bob"} sends nothing, while
        // {"bob", "carol"} leaves one participant and two invitees.
        for (const char *p : partners) EXPECT_EQ(0, TQAddConferenceRecipient(conf, dnOf(p).c_str(), nullptr));
        return hold(conf);
    }
    // Returns the result of TQSendMessage unchecked, so callers can expect an error code. The
    // message is released either way.
    int send(RKMM_HANDLE conference, const char *body)
    {
        RKMM_HANDLE m = 0;
        EXPECT_EQ(0, TQCreateMessage(conference, &m));
        EXPECT_EQ(0, TQSetMessageText(m, body));
        int r = TQSendMessage(m);
        TQReleaseMessage(&m);
        return r;
    }
    uint32_t participants(RKMM_HANDLE conference)
    {
        // 99 is more than the counts the tests expect of these lists apart from the many-joiners
        // test, so a getter that fails without writing is not taken for a real count.
        uint32_t n = 99;
        EXPECT_EQ(0, TQGetParticipantCount(conference, &n));
        return n;
    }
    uint32_t invitees(RKMM_HANDLE conference)
    {
        uint32_t n = 99;
        EXPECT_EQ(0, TQGetInviteeCount(conference, &n));
        return n;
    }

    // A std::map keeps its elements in place when others are added, so the Client references from
    // login stay good across further logins. Erasing an entry ends them.
    std::map<std::string, Client> clients_;
    // A deque, not a vector: push_back leaves references to older entries valid, and tests keep
    // the reference that hold returned.
    std::deque<RKMM_HANDLE> held_;
};

// Follows a conference from local object to live: adding one partner sends nothing, the first
// message creates the conference on the server, and the answer reuses it.
TEST_F(Conf, TwoPartyConversation)
{
    Client &alice = login("alice"), &bob = login("bob");
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    // The partner is added locally: nothing was sent.
    EXPECT_EQ(0, sent("createconf"));
    EXPECT_EQ(0, sent("sendinvite"));
    EXPECT_EQ(2u, participants(conf));
    EXPECT_EQ(0, TQIsConferenceInstantiated(conf));
    EXPECT_EQ("[00000000-00000000-00000000-0000-0000]", guidOf(conf));
    RKMM_HANDLE b = contact(alice, "bob");
    uint32_t rights = 0;
    EXPECT_EQ(0, TQGetConferenceContactRights(conf, b, &rights));
    EXPECT_EQ(3u, rights);
    tqContactRelease(&b);

    // The first send has to create the conference before the message can go out. With a single
    // partner both members are named in "createconf", and the message brings the partner in
    // without an invitation.
    ASSERT_EQ(0, send(conf, "Hello Bob"));
    std::vector<std::string> create = requests("createconf");
    ASSERT_EQ(1u, create.size());
    EXPECT_NE(std::string::npos, create[0].find("\"tag\":191"));
    EXPECT_NE(std::string::npos, create[0].find(dnOf("alice")));
    EXPECT_NE(std::string::npos, create[0].find(dnOf("bob")));
    EXPECT_EQ(1, sent("sendmessage"));
    EXPECT_EQ(1, TQIsConferenceInstantiated(conf));

    Seen got;
    ASSERT_TRUE(bob.events->wait(108, 1, &got));
    EXPECT_EQ("Hello Bob", got.text);
    EXPECT_EQ(dnOf("alice"), got.senderDn);
    EXPECT_NE(0u, got.time);
    EXPECT_EQ(guidOf(conf), got.guid);
    RKMM_HANDLE bobConf = hold(conferenceOf(*bob.events, 108));
    EXPECT_EQ(2u, participants(bobConf));

    // Bob answers in that conference: only "sendmessage" goes out.
    ASSERT_EQ(0, send(bobConf, "Hi Alice"));
    EXPECT_EQ(1, sent("createconf"));
    EXPECT_EQ(2, sent("sendmessage"));
    ASSERT_TRUE(alice.events->wait(108, 1, &got));
    EXPECT_EQ("Hi Alice", got.text);
    RKMM_HANDLE mine = conferenceOf(*alice.events, 108);
    // Compares handles, not GUIDs: the answer must arrive in the very object Alice already holds,
    // not in a second one made for the same GUID.
    EXPECT_EQ(conf, mine);
    TQReleaseConference(&mine);
}

// Covers what comes back other than a plain message. A send to someone who is not there still
// returns 0; the failure arrives later as an event.
TEST_F(Conf, UndeliverableAutoReplyAndOthersInvited)
{
    Client &alice = login("alice"), &bob = login("bob");
    login("dan");
    // Olga is not signed in: 102 names her; Dan answers by himself: 121.
    RKMM_HANDLE toOlga = newConference(alice, {"olga"}), toDan = newConference(alice, {"dan"});
    ASSERT_EQ(0, send(toOlga, "hello"));
    Seen got;
    ASSERT_TRUE(alice.events->wait(102, 1, &got));
    EXPECT_EQ(dnOf("olga"), got.contactDn);
    EXPECT_EQ(guidOf(toOlga), got.guid);
    ASSERT_EQ(0, send(toDan, "hello"));
    ASSERT_TRUE(alice.events->wait(121, 1, &got));
    EXPECT_EQ("Away until Monday", got.text);
    EXPECT_EQ(dnOf("dan"), got.senderDn);
    EXPECT_EQ(guidOf(toDan), got.guid);

    // A member hears of another user invited (118) and lists the invitee.
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    ASSERT_EQ(0, send(conf, "hi"));
    ASSERT_TRUE(bob.events->wait(108));
    RKMM_HANDLE bobConf = hold(conferenceOf(*bob.events, 108));
    // The conference is live by now, so Carol is invited through the server, and that is how Bob
    // comes to hear of her.
    ASSERT_EQ(0, TQAddConferenceRecipient(conf, dnOf("carol").c_str(), nullptr));
    ASSERT_TRUE(bob.events->wait(118, 1, &got));
    EXPECT_EQ(dnOf("carol"), got.contactDn);
    EXPECT_EQ(1u, invitees(bobConf));

    // Attribute changes reach the callback one by one.
    std::string push = "push " + std::to_string(bob.session) +
                       " [{\"tag\":6012,\"type\":8,\"value\":128},{\"tag\":6021,\"type\":10,\"text\":\"" +
                       dnOf("alice") + "\"},{\"tag\":6017,\"type\":10,\"text\":\"" + guidOf(conf) +
                       "\"},{\"tag\":6015,\"type\":15,\"items\":[{\"tag\":1,\"type\":10,\"text\":\"a\"},"
                       "{\"tag\":9,\"type\":10,\"text\":\"skipped\"},{\"tag\":3,\"type\":10,\"text\":\"c\"}]}]";
    control(push);
    ASSERT_TRUE(bob.events->wait(128, 2));
    ASSERT_EQ(0, TQSendTyping(conf, 1)); // comes after the attributes
    ASSERT_TRUE(bob.events->wait(112));
    // The 112 has been awaited first, so a third 128 would already be in the list when count
    // looks.
    EXPECT_EQ(2, bob.events->count(128));
}

TEST_F(Conf, ReceivedMessageKnowsSenderTimeAndType)
{
    Client &alice = login("alice"), &bob = login("bob");
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    struct {
        // The type follows from how the text begins, without regard to case. "\RtF1 hi" gives 0
        // and "<hTmL>hi" gives 2, but in "{\rtf1 hi}" a brace comes first, so it reads as 1 like
        // plain text.
        const char *body;
        int32_t type;
    } cases[] = {{"{\\rtf1 hi}", 1}, {"\\RtF1 hi", 0}, {"<hTmL>hi", 2}, {"plain", 1}};
    int n = 0;
    for (auto &c : cases) {
        ASSERT_EQ(0, send(conf, c.body));
        Seen got;
        // Bob's n-th message belongs to the n-th case, because the count runs on through the loop.
        ASSERT_TRUE(bob.events->wait(108, ++n, &got));
        EXPECT_EQ(c.type, got.type) << c.body;
    }
    // TQGetSender names Alice's contact; the time is the event's.
    RKMM_HANDLE bobConf = 0, m = 0, sender = 0;
    bobConf = conferenceOf(*bob.events, 108);
    hold(bobConf);
    char *dn = nullptr, *body = nullptr;
    // Both strings are allocated because tqMsgCreate takes them over when it succeeds. They go
    // with the message and are not freed here.
    tqStrDup(&dn, dnOf("alice").c_str(), 0);
    tqStrDup(&body, "x", 0);
    ASSERT_EQ(0, tqMsgCreate(bobConf, dn, body, 1234, -1, &m));
    ASSERT_EQ(0, TQGetSender(m, &sender));
    EXPECT_EQ(dnOf("alice"), text(TQGetContactDN, sender));
    uint32_t t = 0;
    EXPECT_EQ(0, TQGetMessageGMT(m, &t));
    EXPECT_EQ(1234u, t);
    tqContactRelease(&sender);
    TQReleaseMessage(&m);
}

// Works on one outgoing message without sending it: which texts are refused, what a refused set
// leaves behind, and how the encoding changes sizes.
TEST_F(Conf, MessageTexts)
{
    Client &alice = login("alice");
    RKMM_HANDLE conf = newConference(alice);
    RKMM_HANDLE m = 0;
    ASSERT_EQ(0, TQCreateMessage(conf, &m));
    // Outgoing: no sender, no time, no sender contact; no text is not sent.
    EXPECT_EQ("", text(TQGetSenderDN, m));
    // Preset to 5 to show that the failing call itself clears the output.
    RKMM_HANDLE sender = 5;
    EXPECT_EQ(0xD118, TQGetSender(m, &sender));
    EXPECT_EQ(0u, sender);
    EXPECT_EQ(0xD12E, TQSendMessage(m));
    ASSERT_EQ(0, TQSetMessageText(m, ""));
    EXPECT_EQ(0xD12E, TQSendMessage(m));
    // Both empty sends were refused before the conference was created, so nothing reached the
    // server.
    EXPECT_EQ(0, sent("createconf"));

    // The limit is 4096 bytes with the terminator: 4095 characters fit exactly, 4096 are one too
    // many.
    std::string fits(4095, 'a'), over(4096, 'b');
    ASSERT_EQ(0, TQSetMessageTextAndType(m, fits.c_str(), "alt", 2));
    EXPECT_EQ(0xD12D, TQSetMessageTextAndType(m, over.c_str(), nullptr, 1));
    // The refused text left the earlier one in place.
    EXPECT_EQ(fits, text(TQGetMessageText, m));
    int32_t type = 0;
    // An alternate text over the limit: the type is stored, the old
    // alternate text gone, the text kept.
    EXPECT_EQ(0xD12D, TQSetMessageTextAndType(m, "short", over.c_str(), 1));
    EXPECT_EQ(0, TQGetMessageType(m, &type));
    EXPECT_EQ(1, type);
    EXPECT_EQ(fits, text(TQGetMessageText, m));
    // The plain setter also resets the type: it was 1 after the previous call and must now read 0.
    ASSERT_EQ(0, TQSetMessageText(m, "x"));
    EXPECT_EQ(0, TQGetMessageType(m, &type));
    EXPECT_EQ(0, type);

    // UTF-16: a character above U+FFFF is two units, four bytes of UTF-8.
    TQSetTextEncoding(1);
    const TQWCHAR wide[] = {'G', 0xD83D, 0xDE00, 0};
    EXPECT_EQ(0, TQSetMessageText(m, wide));
    uint32_t size = 0;
    EXPECT_EQ(0, TQGetMessageSize(m, &size));
    // Counted in wide units with the terminator: G, the two halves of the pair and the zero make
    // 4. As UTF-8 it would be 1 + 4 + 1 = 6.
    EXPECT_EQ(4u, size);
    TQWCHAR back[8] = {};
    EXPECT_EQ(0, TQGetMessageText(m, back, 8));
    EXPECT_EQ(0, memcmp(wide, back, sizeof wide));
    // Three units cannot take the four that are needed, so the call is refused.
    EXPECT_EQ(0xD11D, TQGetMessageText(m, back, 3));
    // The limit applies to the text as UTF-8. As wide units this one is far below 4096 and would
    // pass if units were counted.
    std::vector<TQWCHAR> longWide(1366, 0x20AC); // 3 bytes each: 4098 with the terminator
    longWide.push_back(0);
    EXPECT_EQ(0xD12D, TQSetMessageText(m, longWide.data()));
    TQSetTextEncoding(0);

    // A second reference keeps the message alive through one release.
    RKMM_HANDLE copy = m;
    ASSERT_EQ(0, tqEventObjectAddRef(TQ_EVOBJ_MESSAGE, m));
    EXPECT_EQ(0, TQReleaseMessage(&copy));
    EXPECT_EQ(0u, copy);
    EXPECT_EQ(0, TQGetMessageType(m, &type));
    EXPECT_EQ(0, TQReleaseMessage(&m));
    EXPECT_EQ(0, TQGetMessageStatus());
    EXPECT_EQ(0, TQReceiveMessage());
}

TEST_F(Conf, TypingAndTopic)
{
    Client &alice = login("alice"), &bob = login("bob");
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    // Typing and topic need a live conference, and unlike a message they do not create one. Both
    // work after the send below.
    EXPECT_EQ(0xD12B, TQSendTyping(conf, 1));
    EXPECT_EQ(0xD12B, TQSetConferenceTopic(conf, "x"));
    ASSERT_EQ(0, send(conf, "hi"));
    ASSERT_TRUE(bob.events->wait(108));

    ASSERT_EQ(0, TQSendTyping(conf, 1));
    ASSERT_EQ(0, TQSendTyping(conf, 0));
    Seen got;
    ASSERT_TRUE(bob.events->wait(112, 1, &got));
    EXPECT_EQ(dnOf("alice"), got.contactDn);
    EXPECT_EQ(guidOf(conf), got.guid);
    ASSERT_TRUE(bob.events->wait(113));

    RKMM_HANDLE bobConf = 0;
    bobConf = conferenceOf(*bob.events, 108);
    hold(bobConf);
    ASSERT_EQ(0, TQSetConferenceTopic(conf, "Plans"));
    // The caller's own conference has the new topic as soon as the call returns; Bob's has it once
    // his 129 has come. Alice gets a 129 for her own change too.
    EXPECT_EQ("Plans", text(TQGetConferenceTopic, conf));
    ASSERT_TRUE(bob.events->wait(129));
    ASSERT_TRUE(alice.events->wait(129));
    EXPECT_EQ("Plans", text(TQGetConferenceTopic, bobConf));
    // An empty topic clears it on both sides.
    ASSERT_EQ(0, TQSetConferenceTopic(conf, ""));
    EXPECT_EQ("", text(TQGetConferenceTopic, conf));
    // Asks for the second 129, because the one for "Plans" is still in the list and would satisfy
    // a plain wait.
    ASSERT_TRUE(bob.events->wait(129, 2));
    EXPECT_EQ("", text(TQGetConferenceTopic, bobConf));
}

// Takes a three-party conference through its life: made live by the second partner, joined by one,
// declined by the other and closed when one member is left.
TEST_F(Conf, ThirdMemberJoinsRejectsAndLeaves)
{
    Client &alice = login("alice"), &bob = login("bob"), &carol = login("carol");
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    // The second partner makes the conference live at once. Bob, until now a local participant,
    // becomes an invitee like Carol, which is why "createconf" names Alice alone and "sendinvite"
    // names both others.
    ASSERT_EQ(0, TQAddConferenceRecipient(conf, dnOf("carol").c_str(), "Join us"));
    std::vector<std::string> create = requests("createconf"), invite = requests("sendinvite");
    ASSERT_EQ(1u, create.size());
    EXPECT_NE(std::string::npos, create[0].find(dnOf("alice")));
    EXPECT_EQ(std::string::npos, create[0].find(dnOf("bob")));
    ASSERT_EQ(1u, invite.size());
    EXPECT_NE(std::string::npos, invite[0].find(dnOf("bob")));
    EXPECT_NE(std::string::npos, invite[0].find(dnOf("carol")));
    EXPECT_EQ(1u, participants(conf));
    EXPECT_EQ(2u, invitees(conf));

    Seen got;
    ASSERT_TRUE(carol.events->wait(117, 1, &got));
    EXPECT_EQ("Join us", got.text);
    EXPECT_EQ(dnOf("alice"), got.contactDn);
    ASSERT_TRUE(bob.events->wait(117));
    RKMM_HANDLE carolConf = 0;
    // Not handed to hold: this reference goes to TQLeaveConference further down, which gives it
    // back and clears the variable.
    carolConf = conferenceOf(*carol.events, 117);
    int in = 0;
    EXPECT_EQ(0, TQIsUserInConference(carolConf, 0, &in));
    // An invited user counts as being in the conference before she has joined.
    EXPECT_EQ(1, in);

    // Set before Carol joins, so the topic has to be there for her when the join call returns,
    // without waiting for an event.
    ASSERT_EQ(0, TQSetConferenceTopic(conf, "Agenda"));
    ASSERT_EQ(0, TQJoinConference(carolConf, 0));
    EXPECT_EQ("Agenda", text(TQGetConferenceTopic, carolConf));
    EXPECT_EQ(2u, participants(carolConf)); // Alice and herself
    EXPECT_EQ(1u, invitees(carolConf));     // Bob
    ASSERT_TRUE(alice.events->wait(106, 1, &got));
    EXPECT_EQ(dnOf("carol"), got.contactDn);
    EXPECT_EQ(2u, participants(conf));
    EXPECT_EQ(1u, invitees(conf));

    // Bob declines: two members are left, the conference goes on.
    RKMM_HANDLE bobConf = 0;
    bobConf = conferenceOf(*bob.events, 117);
    // Rejecting uses up the caller's reference and clears the handle, so there is nothing to
    // release afterwards.
    ASSERT_EQ(0, TQRejectConference(&bobConf));
    EXPECT_EQ(0u, bobConf);
    ASSERT_TRUE(alice.events->wait(119));
    EXPECT_EQ(0u, invitees(conf));
    EXPECT_EQ(1, TQIsConferenceInstantiated(conf));

    // Carol leaves: for Alice the two-party conference closes.
    ASSERT_EQ(0, TQLeaveConference(&carolConf, 0, 0));
    EXPECT_EQ(0u, carolConf);
    ASSERT_TRUE(alice.events->wait(107, 1, &got));
    EXPECT_EQ(dnOf("carol"), got.contactDn);
    EXPECT_EQ(0, TQIsConferenceInstantiated(conf));
    TQ_GUID guid;
    ASSERT_EQ(0, tqGuidFromText(guidOf(conf).c_str(), &guid));
    RKMM_HANDLE found = 0;
    EXPECT_EQ(0xD12B, tqConfTableFind(alice.user, &guid, &found));
}

// Invitees count towards the two that a conference needs. After the first rejection Alice and one
// invitee are left and it goes on; after the second she is alone and it closes.
TEST_F(Conf, RejectionsLeavingFewerThanTwoClose)
{
    Client &alice = login("alice"), &bob = login("bob"), &carol = login("carol");
    RKMM_HANDLE conf = newConference(alice, {"bob", "carol"});
    ASSERT_TRUE(bob.events->wait(117));
    ASSERT_TRUE(carol.events->wait(117));
    for (Client *c : {&bob, &carol}) {
        RKMM_HANDLE theirs = 0;
        theirs = conferenceOf(*c->events, 117);
        ASSERT_EQ(0, TQRejectConference(&theirs));
    }
    ASSERT_TRUE(alice.events->wait(119, 2));
    EXPECT_EQ(0, TQIsConferenceInstantiated(conf));
    Seen got;
    ASSERT_TRUE(alice.events->wait(119, 2, &got));
    // The closing happens before the callback for the second rejection, so the client already sees
    // a conference that is no longer live.
    EXPECT_EQ(0, got.conferenceLive);
}

TEST_F(Conf, RemovingAParticipant)
{
    Client &alice = login("alice"), &bob = login("bob"), &carol = login("carol");
    RKMM_HANDLE conf = newConference(alice, {"bob", "carol"});
    for (Client *c : {&bob, &carol}) {
        ASSERT_TRUE(c->events->wait(117));
        RKMM_HANDLE theirs = 0;
        theirs = conferenceOf(*c->events, 117);
        // Joining takes the handle by value and leaves the reference with the fixture.
        ASSERT_EQ(0, TQJoinConference(hold(theirs), 0));
    }
    // Alice must know of both joins before she removes Carol, or Carol might still be an invitee
    // for her.
    ASSERT_TRUE(alice.events->wait(106, 2));
    RKMM_HANDLE k = contact(alice, "carol");
    ASSERT_EQ(0, TQRemoveConferenceParticipant(conf, k, "Off topic"));
    tqContactRelease(&k);
    Seen got;
    // The removed user gets the text and reason in an event of its own, with her conference
    // already closed and out of her table. The member who stays sees an ordinary leave, whose
    // source is the one removed.
    ASSERT_TRUE(carol.events->wait(132, 1, &got));
    EXPECT_EQ("Off topic", got.text);
    EXPECT_EQ(1, got.reason);
    EXPECT_EQ(0, got.conferenceLive);
    TQ_GUID guid;
    ASSERT_EQ(0, tqGuidFromText(got.guid.c_str(), &guid));
    RKMM_HANDLE found = 0;
    EXPECT_EQ(0xD12B, tqConfTableFind(carol.user, &guid, &found));
    ASSERT_TRUE(bob.events->wait(107, 1, &got));
    EXPECT_EQ(dnOf("carol"), got.source);
}

// The server is told to answer as if it no longer knew the conference. A two-party conversation is
// then created again and the message repeated once; a larger one is not.
TEST_F(Conf, ForgottenConferenceIsMadeAnewOnce)
{
    Client &alice = login("alice"), &bob = login("bob");
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    ASSERT_EQ(0, send(conf, "one"));
    std::string first = guidOf(conf);
    // 53547 is 0xD12B in decimal, as the control command takes plain JSON numbers. The next
    // "sendmessage" alone gets this answer.
    control("set {\"command\":\"sendmessage\",\"result\":53547,\"times\":1}");
    ASSERT_EQ(0, send(conf, "two"));
    EXPECT_EQ(2, sent("createconf"));
    // Three in all: "one", the refused "two" and its repetition in the new conference.
    EXPECT_EQ(3, sent("sendmessage"));
    EXPECT_NE(first, guidOf(conf));
    EXPECT_EQ(1, TQIsConferenceInstantiated(conf));
    // A second 0xD12B in a row is the result.
    control("set {\"command\":\"sendmessage\",\"result\":53547,\"times\":2}");
    EXPECT_EQ(0xD12B, send(conf, "three"));
    // The refused send and its single repetition add two to the three before.
    EXPECT_EQ(5, sent("sendmessage"));
    control("clear");

    // Three parties: no new conference.
    Client &carol = login("carol");
    (void)carol;
    RKMM_HANDLE three = newConference(alice, {"bob", "carol"});
    ASSERT_TRUE(bob.events->wait(117));
    // Taken after the three-party conference was made, because that sent a "createconf" of its
    // own.
    int creates = sent("createconf");
    control("set {\"command\":\"sendmessage\",\"result\":53547,\"times\":1}");
    EXPECT_EQ(0xD12B, send(three, "x"));
    EXPECT_EQ(creates, sent("createconf"));
}

// Adding a second partner turns Bob from participant into invitee. If creating or inviting fails,
// that has to be undone: Bob is a participant with his rights again, and Carol is on neither list.
TEST_F(Conf, FailedCreationOrInvitationKeepsTheMembers)
{
    Client &alice = login("alice");
    login("bob");
    login("carol");
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    control("set {\"command\":\"createconf\",\"result\":53504,\"times\":1}");
    EXPECT_EQ(0xD100, TQAddConferenceRecipient(conf, dnOf("carol").c_str(), nullptr));
    EXPECT_EQ(2u, participants(conf));
    EXPECT_EQ(0u, invitees(conf));
    EXPECT_EQ(0, TQIsConferenceInstantiated(conf));

    // This time the creation succeeds and the invitation after it fails; the member lists must
    // come out the same. 53504 is 0xD100.
    control("set {\"command\":\"sendinvite\",\"result\":53504,\"times\":1}");
    EXPECT_EQ(0xD100, TQAddConferenceRecipient(conf, dnOf("carol").c_str(), nullptr));
    EXPECT_EQ(2u, participants(conf));
    EXPECT_EQ(0u, invitees(conf));
    RKMM_HANDLE b = contact(alice, "bob");
    uint32_t rights = 0;
    EXPECT_EQ(0, TQGetConferenceContactRights(conf, b, &rights));
    EXPECT_EQ(3u, rights);
    tqContactRelease(&b);
}

TEST_F(Conf, ReloginRestoresAndADropCloses)
{
    Client &alice = login("alice"), &bob = login("bob");
    login("carol");
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    ASSERT_EQ(0, send(conf, "hi"));
    ASSERT_TRUE(bob.events->wait(108));
    ASSERT_EQ(0, TQAddConferenceRecipient(conf, dnOf("carol").c_str(), nullptr));
    std::string guid = guidOf(conf);

    // A fresh user object for Carol: the login reply lists the conference
    // she is only invited to.
    RKMM_HANDLE carol2 = 0;
    Recorder rec;
    // Calls TQLogin directly, since login("carol") would reuse the user object already in
    // clients_. What the new object knows of the conference can then come only from the server.
    ASSERT_EQ(0, TQLogin("carol", "carol", nullptr, nullptr, "localhost", (uint16_t)ports_.tls, onEvent,
                         reinterpret_cast<uintptr_t>(&rec), &carol2));
    // The server keeps the conferences of earlier tests too: this one is
    // looked up by its GUID, and counted among them.
    TQ_GUID g;
    ASSERT_EQ(0, tqGuidFromText(guid.c_str(), &g));
    uint32_t n = 0;
    ASSERT_EQ(0, TQGetConferenceCount(carol2, &n));
    EXPECT_LE(1u, n);
    RKMM_HANDLE restored = 0;
    ASSERT_EQ(0, tqConfTableFind(carol2, &g, &restored));
    EXPECT_EQ(1, TQIsConferenceInstantiated(restored));
    EXPECT_EQ(1u, participants(restored));
    EXPECT_EQ(1u, invitees(restored));
    int in = 0;
    EXPECT_EQ(0, TQIsUserInConference(restored, 1, &in));
    EXPECT_EQ(1, in);
    TQReleaseConference(&restored);
    // Must happen before rec goes out of scope, because the callback writes to it until the user
    // is released. Bob's second login below uses the same recorder.
    EXPECT_EQ(0, TQReleaseUser(&carol2));

    // Bob's second login: Alice and himself as participants, Carol invited.
    RKMM_HANDLE bob2 = 0;
    ASSERT_EQ(0, TQLogin("bob", "bob", nullptr, nullptr, "localhost", (uint16_t)ports_.tls, onEvent,
                         reinterpret_cast<uintptr_t>(&rec), &bob2));
    ASSERT_EQ(0, tqConfTableFind(bob2, &g, &restored));
    EXPECT_EQ(2u, participants(restored));
    EXPECT_EQ(1u, invitees(restored));
    TQReleaseConference(&restored);
    EXPECT_EQ(0, TQReleaseUser(&bob2));

    // A drop closes every live conference; the members stay.
    control("drop " + std::to_string(alice.session));
    ASSERT_TRUE(alice.events->wait(115));
    EXPECT_EQ(0, TQIsConferenceInstantiated(conf));
    EXPECT_EQ(2u, participants(conf));
    EXPECT_EQ(1u, invitees(conf));
    RKMM_HANDLE found = 0;
    EXPECT_EQ(0xD12B, tqConfTableFind(alice.user, &g, &found));
}

// However the session ends (the server drops it, or the client forces the
// disconnect, as the provider does on every address change), presence and
// subscriptions start again from nothing and live conferences close. The
// next login asks for the members' presence in one "notify".
TEST_F(Conf, AnEndedSessionStartsPresenceAfreshAndReloginAsksOnce)
{
    struct Case {
        const char *name;
        bool forced;
    } cases[] = {{"dropped by the server", false}, {"forced by the client", true}};
    Client &bob = login("bob"), &carol = login("carol");
    (void)bob;
    (void)carol;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new Client in each round, as the previous one is erased at the end of the loop. Bob
        // and Carol stay signed in throughout so that there is presence to ask for.
        Client &alice = login("alice");
        RKMM_HANDLE conf = newConference(alice, {"bob", "carol"});
        ASSERT_EQ(0, send(conf, "hi"));
        ASSERT_EQ(1, TQIsConferenceInstantiated(conf));
        TQ_GUID g;
        ASSERT_EQ(0, tqGuidFromText(guidOf(conf).c_str(), &g));
        RKMM_HANDLE b = contact(alice, "bob"), c = contact(alice, "carol");
        // Starts at 7 so that an output left unwritten matches neither 0 nor 1.
        auto subscribed = [](RKMM_HANDLE k) {
            int s = 7;
            EXPECT_EQ(0, TQIsContactSubscribed(k, &s));
            return s;
        };
        ASSERT_EQ(1, subscribed(b));
        int lost = alice.events->count(115);
        if (k.forced) {
            // The checks below follow without waiting, so the disconnect must have closed the
            // conference and dropped the subscriptions by the time it returns.
            TQTcpForceDisconnect(alice.user);
        } else {
            control("drop " + std::to_string(alice.session));
            ASSERT_TRUE(alice.events->wait(115, lost + 1));
        }
        EXPECT_EQ(0, TQIsConferenceInstantiated(conf));
        RKMM_HANDLE found = 0;
        EXPECT_EQ(0xD12B, tqConfTableFind(alice.user, &g, &found));
        // The contact objects outlive the session; only their subscriptions are gone. The same two
        // handles must read 1 again after the new login.
        EXPECT_EQ(0, subscribed(b));
        EXPECT_EQ(0, subscribed(c));
        // A forced disconnect tells the client nothing.
        EXPECT_EQ(lost + (k.forced ? 0 : 1), alice.events->count(115));

        // Set right before the login, so that the requests looked at below are those of this login
        // and not the ones the new conference caused earlier.
        mark();
        // Signs in with the same Client, whose closed conference still lists Bob and Carol. Those
        // members are what the login has to ask for.
        logIn(alice, "alice", onEvent);
        // Conferences of earlier tests that the login reply lists ask for
        // their own members.
        std::vector<std::string> ours;
        for (const std::string &n : requests("notify"))
            if (n.find(dnOf("bob")) != std::string::npos || n.find(dnOf("carol")) != std::string::npos)
                ours.push_back(n);
        ASSERT_EQ(1u, ours.size());
        EXPECT_NE(std::string::npos, ours[0].find(dnOf("bob")));
        EXPECT_NE(std::string::npos, ours[0].find(dnOf("carol")));
        EXPECT_EQ(1, subscribed(b));
        EXPECT_EQ(1, subscribed(c));
        tqContactRelease(&b);
        tqContactRelease(&c);
        for (RKMM_HANDLE &h : held_) TQReleaseConference(&h);
        held_.clear();
        // The user goes before the entry is erased: erasing destroys the Recorder that the user's
        // callbacks point to.
        EXPECT_EQ(0, TQReleaseUser(&alice.user));
        clients_.erase("alice");
    }
}

// The members a join reply or the login reply brings are held, asked for
// in one "notify", and their details fetched in one "getdetails".
TEST_F(Conf, MembersOfAJoinedOrRestoredConferenceAreAskedForTogether)
{
    // Pat, Rex and Quinn appear in no other test here, so conferences the server keeps from
    // earlier tests add no requests that name them.
    Client &pat = login("pat"), &rex = login("rex");
    login("quinn");
    RKMM_HANDLE conf = newConference(pat, {"quinn"});
    ASSERT_EQ(0, TQAddConferenceRecipient(conf, dnOf("rex").c_str(), nullptr));
    ASSERT_TRUE(rex.events->wait(117));
    RKMM_HANDLE &joined = hold(conferenceOf(*rex.events, 117));
    // Rex's requests of a command that name Pat or Quinn.
    auto naming = [&](const char *command, int session) {
        std::vector<std::string> out;
        for (const TqTestLogged &l : logged(command))
            if (l.session == session && (l.has(dnOf("pat")) || l.has(dnOf("quinn")))) out.push_back(l.body);
        return out;
    };
    auto checkOneEach = [&](int session) {
        for (const char *command : {"notify", "getdetails"}) {
            SCOPED_TRACE(command);
            // "notify" goes out without waiting for its answer: the server
            // may log it after the call returns.
            std::vector<std::string> sent = naming(command, session);
            // Ends as soon as one request has been logged, or after 10 seconds. The count is then
            // checked to be exactly one, so members asked for singly would fail here.
            for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                 sent.empty() && std::chrono::steady_clock::now() < until; sent = naming(command, session))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(1u, sent.size());
            EXPECT_NE(std::string::npos, sent[0].find(dnOf("pat")));
            EXPECT_NE(std::string::npos, sent[0].find(dnOf("quinn")));
        }
    };
    {
        SCOPED_TRACE("join");
        // Leaves out what Rex's client sent when the invitation came; only the requests of the
        // join are to count.
        mark();
        ASSERT_EQ(0, TQJoinConference(joined, 0));
        EXPECT_EQ(2u, participants(joined)); // Pat and himself
        EXPECT_EQ(1u, invitees(joined));
        checkOneEach(rex.session);
    }
    {
        SCOPED_TRACE("restored at login");
        mark();
        // A key of its own gives a second Client, and so a fresh user object, for the same person.
        // checkOneEach gets its session, which keeps the requests of the first one out.
        Client &again = clients_["rex2"];
        logIn(again, "rex", onEvent);
        TQ_GUID g;
        ASSERT_EQ(0, tqGuidFromText(guidOf(conf).c_str(), &g));
        RKMM_HANDLE restored = 0;
        ASSERT_EQ(0, tqConfTableFind(again.user, &g, &restored));
        EXPECT_EQ(2u, participants(restored));
        EXPECT_EQ(1u, invitees(restored));
        TQReleaseConference(&restored);
        checkOneEach(again.session);
    }
}

// Whether a conference already lists someone: by DN without regard to
// case, whichever contact object names it, also for DNs beyond ASCII.
TEST_F(Conf, MemberListFindsADnWhateverObjectAndCase)
{
    Client &alice = login("alice");
    RKMM_HANDLE conf = newConference(alice);
    // A contact object of its own for a DN (not the registry's shared one).
    auto separate = [&](const char *dn, const char *id) {
        TQ_USER *u = nullptr;
        RKMM_HANDLE k = 0;
        EXPECT_EQ(0, RKMEM_LOCK(alice.user, &u));
        EXPECT_EQ(0, tqContactListLock(u));
        EXPECT_EQ(0, tqContactCreate(alice.user, TQ_CONTACT_USER, id, dn, &k));
        tqContactListUnlock(u);
        RKMM_UNLOCK(alice.user);
        return k;
    };
    RKMM_HANDLE listed[] = {separate("cn=zed,o=quillet", "z1"), separate("cn=\xc3\xa9lan,o=quillet", "e1")};
    TQ_CONFERENCE *c = nullptr;
    // The pointer c is good only until tqConfUnlock, so the conference stays locked for the whole
    // search below.
    ASSERT_EQ(0, tqConfLock(conf, &c));
    // 200 fillers go well past the 32 members that adding recipients allows, as the append applies
    // no such limit. The DNs searched for come after them, so a lookup that covers only part of
    // the list would miss them.
    for (int i = 0; i < 200; i++) {
        RKMM_HANDLE k = 0;
        ASSERT_EQ(0, tqContactGetForDN(alice.user, ("cn=filler" + std::to_string(i) + ",o=quillet").c_str(), &k));
        ASSERT_EQ(0, tqConfListAppend(&c->participants, k, 3));
    }
    for (RKMM_HANDLE &k : listed) ASSERT_EQ(0, tqConfListAppend(&c->participants, k, 3));
    // Each miss is close to an entry: "quillet2" only extends one, "elan" lacks the accent, and
    // filler200 is one past the last filler while filler20 is listed.
    struct Case {
        const char *dn;
        int found;
    } cases[] = {{"cn=zed,o=quillet", 1},          {"CN=Zed,O=Quillet", 1},         {"cn=zed,o=quillet2", 0},
                 {"CN=\xc3\xa9lan,O=Quillet", 1}, {"cn=elan,o=quillet", 0},          {"cn=filler7,o=QUILLET", 1},
                 {"cn=filler200,o=quillet", 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.dn);
        // Has the id "q1", which no listed contact has, so a match can come only from the DN.
        RKMM_HANDLE other = separate(k.dn, "q1");
        int found = -1;
        EXPECT_EQ(0, tqConfHasContact(c, other, 0, &found));
        EXPECT_EQ(k.found, found);
        tqContactRelease(&other);
    }
    int found = -1;
    EXPECT_EQ(0, tqConfHasContact(c, listed[0], 0, &found));
    EXPECT_EQ(1, found) << "the listed object itself";
    tqConfUnlock(conf);
}

// Many people joining at once: each is held and subscribed once, their
// "notify" requests gathered (fewer requests than joins), and leaving the
// conference ends every one of those subscriptions.
TEST_F(Conf, ManyJoiningAreSubscribedOnceEachInGatheredRequests)
{
    Client &alice = login("alice");
    login("bob");
    newConference(alice, {"bob"});
    // A reference to the fixture's entry, so that leaving at the end clears the handle there too.
    RKMM_HANDLE &conf = held_.back();
    ASSERT_EQ(0, send(conf, "hi"));
    const int joiners = 300;
    // The comma ends the name: counting "cn=joiner1,o=quillet" does not also count joiner10 or
    // joiner100.
    auto joiner = [](int k) { return "cn=joiner" + std::to_string(k) + ",o=quillet"; };
    // Alice's requests of a command that name a joiner, and how often each
    // joiner is named.
    auto naming = [&](const char *command, std::vector<int> &times) {
        // One element more than there are joiners, so that joiner k sits at index k. Element 0
        // stays 0, which is why the search for unnamed joiners below starts at begin() + 1.
        times.assign(joiners + 1, 0);
        int requests = 0;
        for (const TqTestLogged &l : logged(command)) {
            if (l.session != alice.session || !l.has("cn=joiner")) continue;
            requests++;
            for (int k = 1; k <= joiners; k++) times[k] += l.count(joiner(k));
        }
        return requests;
    };
    // Reads the whole log again every 20 ms until no joiner has a count of 0, at most for 20
    // seconds. On a timeout it returns what it has, and the checks per joiner then show who is
    // missing.
    auto untilAllNamed = [&](const char *command, std::vector<int> &times) {
        int requests = 0;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            requests = naming(command, times);
            if (std::count(times.begin() + 1, times.end(), 0) == 0) break;
        }
        return requests;
    };
    mark();
    control("joins alice " + guidOf(conf) + " " + std::to_string(joiners));
    ASSERT_TRUE(alice.events->wait(106, joiners));
    // Alice, Bob and the 300 joiners. People who join through the server are not held to the limit
    // of 32 that applies to adding recipients.
    EXPECT_EQ(2u + joiners, participants(conf));

    std::vector<int> times;
    const int notifies = untilAllNamed("notify", times);
    for (int k = 1; k <= joiners; k++) EXPECT_EQ(1, times[k]) << joiner(k);
    EXPECT_LT(notifies, joiners) << "asked for together";
    // A sample in steps of 37, from joiner 1 to joiner 297: nine contacts.
    for (int k = 1; k <= joiners; k += 37) {
        RKMM_HANDLE c = 0;
        ASSERT_EQ(0, tqContactGetForDN(alice.user, joiner(k).c_str(), &c));
        int subscribed = 0;
        EXPECT_EQ(0, TQIsContactSubscribed(c, &subscribed));
        EXPECT_EQ(1, subscribed) << joiner(k);
        tqContactRelease(&c);
    }

    // Subscribed on the server: leaving asks to end each one.
    ASSERT_EQ(0, TQLeaveConference(&conf, 0, 0));
    untilAllNamed("unsubscribe", times);
    for (int k = 1; k <= joiners; k++) EXPECT_EQ(1, times[k]) << joiner(k);
}

// A partner of a conference that outlives the session, whose presence
// changed meanwhile, reads as he is at the next sign-in, whether the
// contact list names him or not; his later changes arrive. While the
// conference holds him, his going offline reads as not yet known for his
// contact (TQGetStatus tells the cached offline).
TEST_F(Conf, PartnerOfARestoredConferenceReadsHisPresenceAtSignIn)
{
    struct Case {
        const char *name, *me, *partner;
    } cases[] = {{"on the contact list", "lena", "mark"}, {"not on the list", "tess", "vic"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Client &partner = login(k.partner);
        {
            // Kept in a block because erasing the entry ends this reference. The next login with
            // the same id makes a new Client with an empty recorder.
            Client &first = login(k.me);
            RKMM_HANDLE conf = newConference(first, {k.partner});
            ASSERT_EQ(0, send(conf, "hi"));
            ASSERT_TRUE(partner.events->wait(108));
            for (RKMM_HANDLE &h : held_) TQReleaseConference(&h);
            held_.clear();
            EXPECT_EQ(0, TQReleaseUser(&first.user));
            clients_.erase(k.me);
        }
        // Changed while the other side is signed out, so no event can tell about it; the new
        // status has to be fetched at the next sign-in.
        ASSERT_EQ(0, TQSetUserStatus(partner.user, 3, "in a meeting", nullptr));
        // Signed in again while the server keeps the conference.
        Client &me = login(k.me);
        RKMM_HANDLE other = contact(me, k.partner);
        // Compares two views of one person: the status cached for his DN and the one his contact
        // object reports. They differ only after his logout, where the cache says 1 and the
        // contact 0.
        auto reads = [&](uint16_t cached, uint16_t ofContact, const char *text) {
            uint16_t status = 99;
            char got[128] = "?";
            EXPECT_EQ(0, TQGetStatus(me.user, dnOf(k.partner).c_str(), nullptr, 0, &status, got, sizeof got));
            EXPECT_EQ(cached, status);
            EXPECT_STREQ(text, got);
            status = 99;
            EXPECT_EQ(0, TQGetContactStatus(other, &status, nullptr, 0));
            EXPECT_EQ(ofContact, status);
        };
        reads(3, 3, "in a meeting");
        auto change = [&](const std::function<void()> &act) {
            // Counted before the change is made, so an event that arrives before the wait begins
            // is not missed.
            int seen = me.events->count(103);
            act();
            ASSERT_TRUE(me.events->wait(103, seen + 1));
        };
        change([&] { EXPECT_EQ(0, TQSetUserStatus(partner.user, 4, "back soon", nullptr)); });
        reads(4, 4, "back soon");
        change([&] { EXPECT_EQ(0, TQLogout(&partner.user)); });
        reads(1, 0, "");
        change([&] { logIn(partner, k.partner, onEvent); });
        reads(2, 2, "");
        tqContactRelease(&other);
        EXPECT_EQ(0, TQReleaseUser(&me.user));
        clients_.erase(k.me);
    }
}

// A conference holds 32 members including the own contact, and invitees take up places just as
// participants do.
TEST_F(Conf, Limits)
{
    Client &alice = login("alice");
    RKMM_HANDLE conf = newConference(alice);
    struct {
        const char *id;
        int result;
    } refused[] = {{"alice", 0xD128}, {"nemo", 0xD10D}};
    for (auto &c : refused) EXPECT_EQ(c.result, TQAddConferenceRecipient(conf, dnOf(c.id).c_str(), nullptr)) << c.id;
    ASSERT_EQ(0, TQAddConferenceRecipient(conf, dnOf("bob").c_str(), nullptr));
    // Being offline matters only for a further partner: as the first one Olga is accepted, as the
    // test of undeliverable messages shows. Here Bob is already in.
    EXPECT_EQ(0xD14E, TQAddConferenceRecipient(conf, dnOf("olga").c_str(), nullptr));

    // 40 online users into a conference that holds only the own contact:
    // 31 fit beside it.
    std::vector<RKMM_HANDLE> forty;
    for (int i = 1; i <= 40; i++) {
        char id[8];
        snprintf(id, sizeof id, "u%02d", i);
        forty.push_back(contact(alice, id));
    }
    RKMM_HANDLE solo = newConference(alice);
    RKMM_HANDLE *added = nullptr;
    uint32_t count = 0;
    // 32 places less Alice leave 31, so the last nine of the forty are passed over and the call
    // still succeeds.
    ASSERT_EQ(0, tqConfAddContactList(solo, forty.data(), 40, nullptr, &added, &count));
    EXPECT_EQ(31u, count);
    EXPECT_EQ(32u, participants(solo));
    // The caller owns both the contact references in the returned array and the array itself, so
    // each entry is released before the memory is freed.
    for (uint32_t i = 0; i < count; i++) tqContactRelease(&added[i]);
    tqMemFree(&added);

    // Invitees count towards the limit of a live conference.
    ASSERT_EQ(0, send(conf, "hi"));
    ASSERT_EQ(0, tqConfAddContactList(conf, forty.data(), 40, nullptr, nullptr, &count));
    // Alice and Bob take two of the 32 places, which leaves 30. The conference is now full, so
    // even a single further recipient is refused.
    EXPECT_EQ(30u, count);
    EXPECT_EQ(30u, invitees(conf));
    EXPECT_EQ(0xD134, TQAddConferenceRecipient(conf, dnOf("carol").c_str(), nullptr));
    for (RKMM_HANDLE &k : forty) tqContactRelease(&k);
}

// Attribute arrays of contacts through the exports: the usable contacts
// join, the added ones come back as a contact array.
TEST_F(Conf, ContactArrays)
{
    Client &alice = login("alice");
    // Adding a contact to an array leaves the caller's reference alone, so it is released here
    // while the array stays usable.
    auto arrayOf = [&](std::vector<std::string> ids) {
        RKMM_HANDLE a = 0;
        EXPECT_EQ(0, TQInitializeAttributeArray(alice.user, &a));
        for (const std::string &id : ids) {
            RKMM_HANDLE k = contact(alice, id.c_str());
            EXPECT_EQ(0, TQAddContactToArray(a, k));
            tqContactRelease(&k);
        }
        return a;
    };
    // Gives an empty string when the index is out of range, so a missing entry fails the
    // comparison.
    auto dnAt = [](RKMM_HANDLE array, uint32_t i) {
        RKMM_HANDLE k = 0;
        char dn[128] = "";
        if (TQGetContactFromContactArray(array, i, &k) == 0) TQGetContactDN(k, dn, sizeof dn);
        tqContactRelease(&k);
        return std::string(dn);
    };

    // The own contact, an invalid user and an offline one are passed over;
    // of 40 online users 31 fit beside the own contact.
    std::vector<std::string> ids = {"alice", "nemo", "olga"};
    for (int i = 1; i <= 40; i++) {
        char id[8];
        snprintf(id, sizeof id, "u%02d", i);
        ids.push_back(id);
    }
    RKMM_HANDLE many = arrayOf(ids);
    RKMM_HANDLE solo = newConference(alice);
    RKMM_HANDLE added = 0;
    uint32_t count = 0;
    ASSERT_EQ(0, TQAddContactArrayToConference(solo, many, nullptr, &added, &count));
    EXPECT_EQ(31u, count);
    EXPECT_EQ(32u, participants(solo));
    EXPECT_EQ(dnOf("u01"), dnAt(added, 0));
    // The order of the input is kept: index 30 is the 31st one added, u31, and index 31 is already
    // past the end.
    EXPECT_EQ(dnOf("u31"), dnAt(added, 30));
    RKMM_HANDLE none = 0;
    EXPECT_EQ(0xD116, TQGetContactFromContactArray(added, 31, &none));
    EXPECT_EQ(0, TQReleaseContactArray(&added));
    int logged = 1;
    EXPECT_EQ(0, TQIsConferenceLogged(solo, &logged));
    EXPECT_EQ(0, logged);
    EXPECT_EQ(0, TQReleaseAttributeArray(&many));

    // Only arrays of contacts are taken; outputs are cleared on failure.
    RKMM_HANDLE dns = 0, empty = 0;
    ASSERT_EQ(0, TQInitializeAttributeArray(alice.user, &dns));
    ASSERT_EQ(0, TQAddOIDToArray(dns, dnOf("bob").c_str()));
    ASSERT_EQ(0, TQInitializeAttributeArray(alice.user, &empty));
    RKMM_HANDLE conf = newConference(alice);
    struct {
        RKMM_HANDLE array;
        int result;
    } refused[] = {{dns, 0xD11A}, {empty, 0xD11A}, {0, 0xD101}};
    for (auto &c : refused) {
        // Preset to non-zero values to show that a failing call clears both outputs.
        added = 1;
        count = 7;
        EXPECT_EQ(c.result, TQAddContactArrayToConference(conf, c.array, nullptr, &added, &count));
        EXPECT_EQ(0u, added);
        EXPECT_EQ(0u, count);
    }
    EXPECT_EQ(1u, participants(conf));
    TQReleaseAttributeArray(&dns);
    TQReleaseAttributeArray(&empty);

    // A contact that archives its conversations makes the conference logged.
    RKMM_HANDLE archiving = arrayOf({"bob", "arch"});
    ASSERT_EQ(0, TQAddContactArrayToConference(conf, archiving, nullptr, nullptr, &count));
    // Bob and the archiving user both join beside Alice. The latter alone turns the logged state
    // from 0 to 1; the solo conference above had none like that.
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0, TQIsConferenceLogged(conf, &logged));
    EXPECT_EQ(1, logged);
    TQReleaseAttributeArray(&archiving);

    // A notification takes offline recipients too (not those whose
    // presence is still unknown), locally. Olga becomes unknown here: a
    // conversation she is invited to holds her while she is offline.
    RKMM_HANDLE withOlga = newConference(alice);
    control("push " + std::to_string(alice.session) +
            " [{\"tag\":6012,\"type\":8,\"value\":118},{\"tag\":6021,\"type\":10,\"text\":\"" + dnOf("olga") +
            "\"},{\"tag\":6017,\"type\":10,\"text\":\"" + guidOf(withOlga) + "\"}]");
    ASSERT_TRUE(alice.events->wait(118));
    RKMM_HANDLE olga = contact(alice, "olga");
    uint16_t status = 9;
    EXPECT_EQ(0, TQGetContactStatus(olga, &status, nullptr, 0));
    EXPECT_EQ(0, status);
    tqContactRelease(&olga);
    RKMM_HANDLE note = 0;
    ASSERT_EQ(0, TQCreateNotification(alice.user, &note));
    RKMM_HANDLE recipients = arrayOf({"bob", "olga", "otto", "nemo", "alice"});
    int before = sent("sendinvite");
    ASSERT_EQ(0, TQNotificationAddContactArray(note, recipients, &added, &count));
    // Bob and Otto are taken. Olga's presence is unknown, nemo is not a valid user and Alice is
    // the own contact, so these three are passed over. Otto therefore sits at index 1.
    EXPECT_EQ(2u, count);
    EXPECT_EQ(dnOf("otto"), dnAt(added, 1));
    uint32_t n = 0;
    EXPECT_EQ(0, TQNotificationGetRecipientCount(note, &n));
    // The two added and the own contact.
    EXPECT_EQ(3u, n);
    EXPECT_EQ(before, sent("sendinvite"));
    EXPECT_EQ(0, TQReleaseContactArray(&added));
    added = 1;
    EXPECT_EQ(0xD101, TQNotificationAddContactArray(note, 0, &added, &count));
    EXPECT_EQ(0u, added);
    TQReleaseAttributeArray(&recipients);
    TQReleaseNotification(&note);
}

// Each message to a broadcast gets a conference of its own on the server, so two sends mean two
// "createconf" requests and a new GUID, and the first GUID leaves the table.
TEST_F(Conf, Broadcasts)
{
    Client &alice = login("alice"), &bob = login("bob");
    RKMM_HANDLE none = 0;
    // The same arguments succeed for Alice below: whether a broadcast may be made depends on the
    // user as well as on the second argument.
    EXPECT_EQ(0xD11C, TQCreateBroadcast(bob.user, 0, &none));
    EXPECT_EQ(0xD11C, TQCreateBroadcast(alice.user, 1, &none));
    RKMM_HANDLE cast = 0;
    ASSERT_EQ(0, TQCreateBroadcast(alice.user, 0, &cast));
    hold(cast);
    EXPECT_EQ(1, TQIsConferenceBroadcast(cast));
    ASSERT_EQ(0, TQAddConferenceRecipient(cast, dnOf("bob").c_str(), nullptr));
    ASSERT_EQ(0, send(cast, "one"));
    std::string first = guidOf(cast);
    ASSERT_EQ(0, send(cast, "two"));
    std::vector<std::string> create = requests("createconf");
    ASSERT_EQ(2u, create.size());
    // The recipient is not named in the creation, unlike in a two-party conversation.
    EXPECT_EQ(std::string::npos, create[0].find(dnOf("bob")));
    EXPECT_NE(first, guidOf(cast));
    TQ_GUID g;
    ASSERT_EQ(0, tqGuidFromText(first.c_str(), &g));
    RKMM_HANDLE found = 0;
    EXPECT_EQ(0xD12B, tqConfTableFind(alice.user, &g, &found));
    Seen got;
    ASSERT_TRUE(bob.events->wait(122, 2, &got));
    EXPECT_EQ("two", got.text);
    // The receiver gets the text without a conference, so there is nothing he could answer in.
    EXPECT_EQ("", got.guid);
    // Removing a recipient works for broadcasts only.
    RKMM_HANDLE b = contact(alice, "bob");
    EXPECT_EQ(0, TQRemoveConferenceContact(cast, b));
    EXPECT_EQ(1u, participants(cast));
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    EXPECT_EQ(0xD10A, TQRemoveConferenceContact(conf, b));
    tqContactRelease(&b);
}

TEST_F(Conf, IgnoredSenderRaisesNoCallback)
{
    Client &alice = login("alice"), &bob = login("bob");
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    ASSERT_EQ(0, send(conf, "one"));
    ASSERT_TRUE(bob.events->wait(108));
    RKMM_HANDLE bobConf = 0;
    bobConf = conferenceOf(*bob.events, 108);
    hold(bobConf);
    RKMM_HANDLE a = contact(bob, "alice"), stranger = contact(bob, "carol");
    // Carol is not a member, so there is no one by that contact to ignore in this conference.
    EXPECT_EQ(0xD117, TQIgnoreConferenceParticipant(bobConf, stranger, 1));
    ASSERT_EQ(0, TQIgnoreConferenceParticipant(bobConf, a, 1));
    int ignored = 0;
    EXPECT_EQ(0, TQIsConferenceParticipantIgnored(bobConf, a, &ignored));
    EXPECT_EQ(1, ignored);
    ASSERT_EQ(0, send(conf, "two"));
    ASSERT_EQ(0, TQSendTyping(conf, 1)); // comes after the message
    // Typing from the ignored sender still raises its event; only her messages are held back. That
    // makes it usable here as the sign that "two" has been dealt with.
    ASSERT_TRUE(bob.events->wait(112));
    EXPECT_EQ(1, bob.events->count(108));
    ASSERT_EQ(0, TQIgnoreConferenceParticipant(bobConf, a, 0));
    ASSERT_EQ(0, send(conf, "three"));
    // The second 108 is the one for "three": the message that came while she was ignored is not
    // delivered afterwards.
    ASSERT_TRUE(bob.events->wait(108, 2));
    tqContactRelease(&a);
    tqContactRelease(&stranger);
}

TEST_F(Conf, ConferencesOutliveTheirUser)
{
    Client &alice = login("alice");
    // Made by hand rather than with newConference, because the user must be released before the
    // conference, the reverse of what TearDown does.
    RKMM_HANDLE conf = 0;
    ASSERT_EQ(0, TQCreateConference(alice.user, &conf));
    ASSERT_EQ(0, TQAddConferenceRecipient(conf, dnOf("bob").c_str(), nullptr));
    ASSERT_EQ(0, TQReleaseUser(&alice.user));
    RKMM_HANDLE owner = 5;
    EXPECT_EQ(0, TQConferenceGetUser(conf, &owner));
    // The call succeeds and reports no owner. Messages can still be made and filled in; only
    // sending needs the user and fails.
    EXPECT_EQ(0u, owner);
    EXPECT_EQ(0, TQIsConferenceInstantiated(conf));
    RKMM_HANDLE m = 0;
    ASSERT_EQ(0, TQCreateMessage(conf, &m));
    ASSERT_EQ(0, TQSetMessageText(m, "x"));
    EXPECT_EQ(0xD101, TQSendMessage(m));
    TQReleaseMessage(&m);
    EXPECT_EQ(0, TQReleaseConference(&conf));
}

TEST_F(Conf, TableOrdersAllSixteenBytes)
{
    Client &alice = login("alice");
    uint32_t count = 0, capacity = 0;
    ASSERT_EQ(0, tqConfTableSize(alice.user, &count, &capacity));
    uint32_t before = count; // conferences the login restored
    // GUIDs that differ only in their last two bytes are two conferences.
    uint32_t salt = (uint32_t)tqOsTicks() | 1u;
    TQ_GUID a = {salt, 2, 3, 4, 5}, b = {salt, 2, 3, 4, 6}, zero = {0, 0, 0, 0, 1};
    // A single non-zero field, here the last, is enough for a GUID to count as set.
    EXPECT_TRUE(tqConfGuidIsSet(&zero));
    RKMM_HANDLE ca = 0, cb = 0, found = 0;
    ASSERT_EQ(0, tqConfCreate(alice.user, &a, &ca));
    ASSERT_EQ(0, tqConfCreate(alice.user, &b, &cb));
    ASSERT_EQ(0, tqConfTableFind(alice.user, &b, &found));
    EXPECT_EQ(cb, found);
    TQReleaseConference(&found);
    EXPECT_EQ(0, TQAreConferencesEqual(ca, cb));
    EXPECT_EQ(1, TQAreConferencesEqual(ca, ca));
    // A second conference with a GUID already held is not entered.
    RKMM_HANDLE dup = 0;
    // The creation itself succeeds, but a lookup keeps finding the first conference. That is why
    // dup is missing from the count of 16 below: a, b and the 14 that follow.
    ASSERT_EQ(0, tqConfCreate(alice.user, &a, &dup));
    ASSERT_EQ(0, tqConfTableFind(alice.user, &a, &found));
    EXPECT_EQ(ca, found);
    TQReleaseConference(&found);
    // The table grows by five.
    std::vector<RKMM_HANDLE> more;
    for (uint32_t i = 0; i < 14; i++) {
        TQ_GUID g = {salt, 100 + i, 0, 0, 0};
        RKMM_HANDLE c = 0;
        ASSERT_EQ(0, tqConfCreate(alice.user, &g, &c));
        more.push_back(c);
    }
    ASSERT_EQ(0, tqConfTableSize(alice.user, &count, &capacity));
    EXPECT_EQ(before + 16, count);
    // From 10, five at a time, as needed.
    EXPECT_EQ(0u, (capacity - 10) % 5);
    EXPECT_LE(count, capacity);
    // The table grows no earlier than needed. With 16 conferences the capacity must be 20: not
    // below the count, and less than five above it.
    EXPECT_GT(count + 5, capacity);
    for (RKMM_HANDLE &c : more) TQReleaseConference(&c);
    for (RKMM_HANDLE *c : {&ca, &cb, &dup}) TQReleaseConference(c);
    // The table's references keep them; removing gives the last back.
    RKMM_HANDLE again = 0;
    ASSERT_EQ(0, tqConfTableFind(alice.user, &a, &again));
    ASSERT_EQ(0, tqConfTableRemove(alice.user, again));
    // It was there only once, so a second removal finds nothing. The conference itself lives on
    // until the reference in again is released.
    EXPECT_EQ(0xD12B, tqConfTableRemove(alice.user, again));
    TQReleaseConference(&again);
}

// Sends and releases on the test threads while the listeners apply 106,
// 107 and 108 to the same conferences.
TEST_F(Conf, SendsAndReleasesRaceTheListener)
{
    Client &alice = login("alice"), &bob = login("bob"), &carol = login("carol");
    RKMM_HANDLE conf = newConference(alice, {"bob"});
    ASSERT_EQ(0, send(conf, "start"));
    ASSERT_TRUE(bob.events->wait(108));
    RKMM_HANDLE bobConf = 0;
    bobConf = conferenceOf(*bob.events, 108);
    hold(bobConf);
    const int kRounds = 30;
    std::thread fromBob([&] {
        for (int i = 0; i < kRounds; i++) EXPECT_EQ(0, send(bobConf, "from bob"));
    });
    // Takes conferences and members while both may be changing. Failed lookups are ignored, as an
    // entry can be missing at that moment; the point is that the references stay sound under load.
    std::thread readers([&] {
        for (int i = 0; i < kRounds * 4; i++) {
            RKMM_HANDLE c = 0, k = 0;
            if (TQGetConference(alice.user, 0, &c) == 0) {
                if (TQGetParticipant(c, 1, &k) == 0) TQReleaseContact(&k);
                TQReleaseConference(&c);
            }
        }
    });
    ASSERT_EQ(0, TQAddConferenceRecipient(conf, dnOf("carol").c_str(), nullptr));
    ASSERT_TRUE(carol.events->wait(117));
    RKMM_HANDLE carolConf = 0;
    carolConf = conferenceOf(*carol.events, 117);
    EXPECT_EQ(0, TQJoinConference(carolConf, 0));
    for (int i = 0; i < kRounds; i++) EXPECT_EQ(0, send(conf, "from alice"));
    // Alice and Bob remain, so the conference stays live and Bob's thread can go on sending with
    // every result expected to be 0.
    EXPECT_EQ(0, TQLeaveConference(&carolConf, 0, 0));
    fromBob.join();
    readers.join();
    // Checked after the join, when all of Bob's 30 sends have returned, since their delivery to
    // Alice may still be under way.
    EXPECT_TRUE(alice.events->wait(108, kRounds));
    EXPECT_TRUE(alice.events->wait(106));
    EXPECT_TRUE(alice.events->wait(107));
}

} // namespace

// A message that cannot be made leaves the texts it was handed with the
// caller: here its conference is going and takes no reference.
TEST(MessageObjects, AFailedMakeGivesTheTextsBack)
{
    RKMM_HANDLE gone = 0;
    TQ_CONFERENCE *c = nullptr;
    // A bare block of the right size, not made by tqConfCreate, so it needs no user or server. It
    // comes back locked and is unlocked before use.
    ASSERT_EQ(0, RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_CONFERENCE), &gone, &c));
    RKMM_UNLOCK(gone);
    char *sender = nullptr, *text = nullptr;
    ASSERT_EQ(0, tqStrDup(&sender, "cn=bob,o=quillet", 0));
    ASSERT_EQ(0, tqStrDup(&text, "hello", 0));
    RKMM_HANDLE message = 0;
    EXPECT_NE(0, tqMsgCreate(gone, sender, text, 0, -1, &message));
    EXPECT_EQ(0u, message);
    // Both pointers are unchanged and still readable. Had the call succeeded, the message would
    // own the texts and freeing them below would be wrong.
    EXPECT_STREQ("cn=bob,o=quillet", sender);
    EXPECT_STREQ("hello", text);
    tqMemFree(&sender);
    tqMemFree(&text);
    // Freed directly, as the block was allocated directly and holds no reference to release.
    RKMEM_FREE(&gone);
}
