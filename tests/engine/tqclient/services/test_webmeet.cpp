// Web-meeting sessions: the addresses and room names they make, attendee
// keys, the checks on their arguments, invitations written onto a
// notification and joined from a received one, and the exports that do
// nothing.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/conferences/tqmsg.h"
#include "tqclient/cmsgpres/conferences/tqnotify.h"
#include "tqclient/cmsgpres/services/tqwebmeet.h"

namespace {

// A session with a base address and, when given, an account and a group.
struct Session {
    RKMM_HANDLE h = 0;
    // The account defaults to "A" because most tests need a login. A null account skips it and
    // leaves a session that has only its base address.
    explicit Session(const char *base, const char *account = "A", const char *group = nullptr)
    {
        // The ASSERT macros leave the current function with a return statement, which a
        // constructor does not allow, so a failure is only recorded here.
        EXPECT_EQ(0, DimdimInitialize(base, &h));
        if (account) {
            EXPECT_EQ(0, DimdimLogin(h, account, "unused", group));
        }
    }
    ~Session() { EXPECT_EQ(0, DimdimDeinitialize(&h)); }
    // With result given, the caller judges the code; without it, anything but 0 fails the test.
    // The buffer starts empty, so a call that writes nothing yields an empty string.
    std::string start(const char *key, int *result = nullptr)
    {
        char b[512] = "";
        int r = DimdimStartMeeting(h, key, b, sizeof b, 0);
        if (result) *result = r;
        else EXPECT_EQ(0, r);
        return b;
    }
    std::string attendee()
    {
        // The export returns 0 even when no account is set and then writes nothing, so the marker
        // text is the only sign of that case.
        char b[512] = "untouched";
        EXPECT_EQ(0, DimdimGetAttendeeURL(h, b, sizeof b));
        return b;
    }
};

TEST(WebMeeting, AddressesAndRoomNames)
{
    struct Case {
        const char *base, *key, *meeting, *attendee;
    } cases[] = {
        {"https://meet.example", "K", "https://meet.example/#/call/A/A_K/", "https://meet.example/A"},
        {"https://meet.example/", "K", "https://meet.example/#/call/A/A_K/", "https://meet.example/A"},
        {"https://meet.example//", "K", "https://meet.example//#/call/A/A_K/", "https://meet.example//A"},
        {"B", "key1", "B/#/call/A/A_key1/", "B/A"},
        {"", "K", "/#/call/A/A_K/", "/A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        Session s(c.base);
        EXPECT_EQ(c.meeting, s.start(c.key));
        EXPECT_EQ(c.attendee, s.attendee());
    }
}

TEST(WebMeeting, TextsInUtf16Mode)
{
    ASSERT_EQ(0, TQSetTextEncoding(1));
    // The 0xE9 lies outside ASCII and takes one unit here, though it would take two bytes in
    // UTF-8. It shows that the text is converted and that sizes are counted in units of the chosen
    // encoding.
    const TQWCHAR base[] = {'B', '/', 0}, account[] = {'A', 0xE9, 0}, key[] = {'K', 0};
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, DimdimInitialize(base, &h));
    ASSERT_EQ(0, DimdimLogin(h, account, account, nullptr));
    TQWCHAR out[64] = {0};
    EXPECT_EQ(0, DimdimStartMeeting(h, key, out, 64, 0));
    const TQWCHAR want[] = {'B', '/', '#', '/', 'c', 'a', 'l', 'l', '/', 'A', 0xE9, '/',
                            'A', 0xE9, '_', 'K', '/', 0};
    // Compares bytes including the terminator, as the string macros do not fit 16-bit text.
    EXPECT_EQ(0, memcmp(want, out, sizeof want));
    // The size counts 16-bit units: the address needs 18 with its end.
    EXPECT_EQ(0xD11D, DimdimStartMeeting(h, key, out, 17, 0));
    EXPECT_EQ(0, DimdimStartMeeting(h, key, out, 18, 0));
    // The attendee address is "B/A" plus the accented letter, four units, and needs a fifth for
    // its end.
    EXPECT_EQ(0xD11D, DimdimGetAttendeeURL(h, out, 4));
    EXPECT_EQ(0, DimdimDeinitialize(&h));
    // The encoding outlives the session, and the other tests pass narrow strings.
    TQSetTextEncoding(0);
}

TEST(WebMeeting, KeysMadeWhenNoneIsGiven)
{
    Session s("B");
    std::set<std::string> rooms;
    for (int i = 0; i < 2; i++) {
        std::string address = s.start(nullptr);
        ASSERT_EQ(0u, address.find("B/#/call/A/A_")) << address;
        // The prefix checked above is 13 characters long. What remains is the key of six letters
        // and the closing slash, hence the length of 7. The check also keeps substr within the
        // string.
        std::string key = address.substr(13);
        ASSERT_EQ(7u, key.size()) << address;
        EXPECT_EQ('/', key[6]);
        for (int j = 0; j < 6; j++) EXPECT_TRUE(key[j] >= 'a' && key[j] <= 'z') << address;
        rooms.insert(key);
    }
    // Two starts within one second still differ.
    EXPECT_EQ(2u, rooms.size());

    // Every letter turns up and none dominates.
    int counts[26] = {0};
    char key[TQ_WEBMEET_KEY_LEN + 1];
    for (int i = 0; i < 2000; i++) {
        ASSERT_TRUE(tqWebmeetMakeKey(key));
        ASSERT_EQ(6u, strlen(key));
        for (char c : std::string(key)) counts[c - 'a']++;
    }
    for (int n : counts) EXPECT_GT(n, 300) << "12000 letters, 461 expected each";
}

TEST(WebMeeting, MissingArgumentsAndSmallBuffers)
{
    // Starts at a non-zero value so that the next check shows the failed call setting the handle
    // to zero.
    RKMM_HANDLE h = 5;
    EXPECT_EQ(0xD302, DimdimInitialize(nullptr, &h));
    EXPECT_EQ(0u, h);
    EXPECT_EQ(0xD302, DimdimInitialize("B", nullptr));
    // Closing accepts both a null pointer and a handle that is already zero, so cleanup may run
    // whether or not a session was opened.
    EXPECT_EQ(0, DimdimDeinitialize(nullptr));
    EXPECT_EQ(0, DimdimDeinitialize(&h));
    uint32_t running = 7;
    EXPECT_EQ(0xD302, DimdimCheckMeeting(0, &running));
    EXPECT_EQ(0xD302, DimdimStartMeeting(0, "K", nullptr, 0, 0));
    EXPECT_EQ(0xD302, DimdimGetAttendeeURL(0, nullptr, 0));
    EXPECT_EQ(0xD302, DimdimLogout(0));
    EXPECT_EQ(0xD302, DimdimSetDisplayName(0, "x"));
    EXPECT_EQ(0xD302, DimdimJoinMeeting(0, "x", nullptr, 0));

    // The null account leaves this session without a login, which the checks up to the attendee
    // address rely on.
    Session s("https://meet.example", nullptr);
    EXPECT_EQ(0xD302, DimdimLogin(s.h, nullptr, "p", nullptr));
    EXPECT_EQ(0xD302, DimdimLogin(s.h, "A", nullptr, nullptr));
    EXPECT_EQ(0xD302, DimdimCheckMeeting(s.h, nullptr));
    EXPECT_EQ(0xD302, DimdimSetDisplayName(s.h, nullptr));
    EXPECT_EQ(0, DimdimSetDisplayName(s.h, "Ann"));
    EXPECT_EQ(0, DimdimCheckMeeting(s.h, &running));
    EXPECT_EQ(0u, running);
    // No account yet: the attendee address is not written.
    EXPECT_EQ("untouched", s.attendee());

    ASSERT_EQ(0, DimdimLogin(s.h, "A", "p", ""));
    // "https://meet.example/#/call/A/A_K/" is 34 bytes; the size's high
    // bits do not count.
    char b[64];
    EXPECT_EQ(0xD11D, DimdimStartMeeting(s.h, "K", b, 34, 0));
    // 0x10000 + 34 is 65570, whose low 16 bits are 34. The call is refused as it was for 34, one
    // byte short, although the stated size looks ample.
    EXPECT_EQ(0xD11D, DimdimStartMeeting(s.h, "K", b, 0x10000 + 34, 0));
    EXPECT_EQ(0, DimdimStartMeeting(s.h, "K", b, 35, 0));
    EXPECT_STREQ("https://meet.example/#/call/A/A_K/", b);
    // Without a buffer the start still succeeds, which suits a caller who only wants the
    // invitation written.
    EXPECT_EQ(0, DimdimStartMeeting(s.h, "K", nullptr, 0, 0));
    EXPECT_EQ(0xD11D, DimdimGetAttendeeURL(s.h, b, 5));

    // Logging out forgets the account.
    EXPECT_EQ(0, DimdimLogout(s.h));
    EXPECT_EQ("untouched", s.attendee());
}

TEST(WebMeeting, ServiceAddressesAnInviteeOpens)
{
    struct Case {
        const char *address;
        bool usable;
    } cases[] = {
        {"http://meet.example", true},
        {"https://meet.example:8443/base", true},
        {"HTTPS://meet.example", false},
        {"ftp://meet.example", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:80", false},
        {"meet.example", false},
        {"https://meet.example/a b", false},
        {"https://meet.example/\t", false},
        {"https://meet.example/\x7f", false},
        {"https://meet.example/\r\nx", false},
        {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(c.usable, tqWebmeetAddressUsable(c.address)) << c.address;
    EXPECT_FALSE(tqWebmeetAddressUsable(nullptr));
}

// Returns the value, or the code in angle brackets. The buffer holds the longest value that can be
// set, 1023 bytes, and its terminator.
std::string attribute(RKMM_HANDLE notification, const char *name)
{
    char b[1024] = "";
    int r = TQNotificationGetUserAttributeValue(notification, name, b, sizeof b);
    return r ? "<" + std::to_string(r) + ">" : b;
}

// A notification as the receiving user gets it: its name text is that
// user's authorization id (null: none).
RKMM_HANDLE received(const char *name)
{
    RKMM_HANDLE message = 0, n = 0;
    EXPECT_EQ(0, tqMsgCreate(0, nullptr, nullptr, 0, -1, &message));
    char *owned = nullptr;
    if (name) {
        // The copy is handed over to the notification and is not freed here, so it has to come
        // from the library's own allocator and not from the stack or a literal.
        owned = static_cast<char *>(tqMemAlloc(strlen(name) + 1));
        strcpy(owned, name);
    }
    EXPECT_EQ(0, tqNotifyCreateReceived(message, 1, nullptr, nullptr, owned, &n));
    // The notification stays usable after the message handle is released, so callers have only the
    // notification to release.
    TQReleaseMessage(&message);
    return n;
}

TEST(WebMeeting, InvitationAttributes)
{
    RKMM_HANDLE n = received(nullptr);
    {
        // The session closes at the end of this block. The attributes are read after that, so the
        // notification must hold them independently of the session.
        Session s("https://meet.example/", "alice");
        char b[256] = "";
        ASSERT_EQ(0, DimdimStartMeeting(s.h, "K", b, sizeof b, n));
        EXPECT_STREQ("https://meet.example/#/call/alice/alice_K/", b);
    }
    // Stored without the trailing slash of the base, in the form that the meeting address is built
    // from.
    EXPECT_EQ("https://meet.example", attribute(n, "url"));
    // The session was opened without a group, and "all" is put in its place.
    EXPECT_EQ("all", attribute(n, "groupName"));
    EXPECT_EQ("alice", attribute(n, "accountName"));
    EXPECT_EQ("alice_K", attribute(n, "roomName"));
    EXPECT_EQ("K", attribute(n, "attendeeKey"));
    uint32_t count = 0;
    EXPECT_EQ(0, TQNotificationGetUserAttributeCount(n, &count));
    EXPECT_EQ(5u, count);

    // A group given at login travels; a key made here is the one in the room.
    {
        Session s("B", "alice", "staff");
        // No buffer is passed, so the generated key can only be learned from the notification.
        // This second start overwrites the attributes of the first.
        ASSERT_EQ(0, DimdimStartMeeting(s.h, nullptr, nullptr, 0, n));
    }
    EXPECT_EQ("staff", attribute(n, "groupName"));
    std::string key = attribute(n, "attendeeKey");
    EXPECT_EQ(6u, key.size());
    EXPECT_EQ("alice_" + key, attribute(n, "roomName"));

    // Texts the interface cannot carry are refused, the notification kept.
    char *value = nullptr;
    EXPECT_EQ(0xD101, dimdimSetAttribute(0, "url", "x"));
    EXPECT_EQ(0xD101, dimdimSetAttribute(n, "", "x"));
    // Names may have up to 55 bytes and values up to 1023. One more of either gives 0xD11D, while
    // the exact limits are accepted below.
    EXPECT_EQ(0xD11D, dimdimSetAttribute(n, std::string(56, 'n').c_str(), "x"));
    EXPECT_EQ(0xD11D, dimdimSetAttribute(n, "url", std::string(1024, 'v').c_str()));
    EXPECT_EQ(0, dimdimSetAttribute(n, std::string(55, 'n').c_str(), std::string(1023, 'v').c_str()));
    EXPECT_EQ(0, dimdimGetAttribute(n, std::string(55, 'n').c_str(), &value));
    EXPECT_EQ(std::string(1023, 'v'), value);
    // The value is allocated for the caller, who must free it.
    tqMemFree(&value);
    EXPECT_EQ(0xD10E, dimdimGetAttribute(n, "missing", &value));
    EXPECT_EQ(nullptr, value);
    // The attempt to set a value of 1024 bytes has left the earlier one in place.
    EXPECT_EQ("B", attribute(n, "url"));
    // Without a name text there is no one to join as.
    char b[256] = "untouched";
    // The invitation is complete, but the address needs the receiving user's id, and this
    // notification was made without one.
    EXPECT_EQ(0xD10E, DimdimJoinMeeting(n, "Ann", b, sizeof b));
    EXPECT_STREQ("untouched", b);
    EXPECT_EQ(0, TQReleaseNotification(&n));

    // The invitation written by a start is joined as the receiving user.
    n = received("bob-id");
    {
        Session s("https://meet.example/", "alice");
        ASSERT_EQ(0, DimdimStartMeeting(s.h, "K", nullptr, 0, n));
    }
    EXPECT_EQ(0, DimdimJoinMeeting(n, "Bob", b, sizeof b));
    // The address combines the receiver's id with the sender's room. The display name "Bob" does
    // not appear in it.
    EXPECT_STREQ("https://meet.example/#/call/bob-id/alice_K/", b);
    EXPECT_EQ(0, TQReleaseNotification(&n));
}

TEST(WebMeeting, JoiningFromAReceivedInvitation)
{
    // Each row builds a notification by hand, so a single attribute can be missing or unusable.
    // Both kinds of fault give 0xD10E, the same code as a missing user id, and leave the caller's
    // buffer as it was.
    struct Case {
        const char *drop;  // attribute left out
        const char *url;   // "url" value
        int result;
        const char *address;
        // The last row overrides this default. Its characters come out as percent escapes, a space
        // as %20, a slash as %2F and the percent sign itself as %25, while the two dots stay. The
        // text thus cannot add a path part or start a fragment.
        const char *room = "alice_K"; // "roomName" value
    } cases[] = {
        {nullptr, "https://meet.example", 0, "https://meet.example/#/call/bob-id/alice_K/"},
        {nullptr, "http://meet.example/", 0, "http://meet.example/#/call/bob-id/alice_K/"},
        {"attendeeKey", "https://meet.example", 0xD10E, nullptr},
        {"groupName", "https://meet.example", 0xD10E, nullptr},
        {"roomName", "https://meet.example", 0xD10E, nullptr},
        {"url", "https://meet.example", 0xD10E, nullptr},
        {nullptr, "file:///etc/passwd", 0xD10E, nullptr},
        {nullptr, "https://meet.example/x y", 0xD10E, nullptr},
        {nullptr, "javascript:alert(1)", 0xD10E, nullptr},
        // A room name from the sender stays one part of the address.
        {nullptr, "https://meet.example", 0, "https://meet.example/#/call/bob-id/a%20b%0D%0A%23x%2F..%3F%25/",
         "a b\r\n#x/..?%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.url) + " without " + (c.drop ? c.drop : "nothing"));
        RKMM_HANDLE n = received("bob-id");
        const char *attributes[][2] = {{"url", c.url},
                                       {"groupName", "all"},
                                       {"accountName", "alice"},
                                       {"roomName", c.room},
                                       {"attendeeKey", "K"}};
        for (auto &a : attributes) {
            // strcmp gives non-zero for different names, so exactly the attribute named in drop is
            // skipped, and with null none is.
            if (!c.drop || strcmp(c.drop, a[0])) {
                ASSERT_EQ(0, TQNotificationSetUserAttribute(n, a[0], a[1]));
            }
        }
        char b[256] = "untouched";
        EXPECT_EQ(c.result, DimdimJoinMeeting(n, "Bob", b, sizeof b));
        EXPECT_STREQ(c.address ? c.address : "untouched", b);
        if (!c.result) {
            // The length of the address without its terminator is exactly one byte too small. A
            // null buffer, by contrast, asks for no text and succeeds.
            EXPECT_EQ(0xD11D, DimdimJoinMeeting(n, "Bob", b, (uint32_t)strlen(c.address)));
            EXPECT_EQ(0, DimdimJoinMeeting(n, "Bob", nullptr, 0));
        }
        // Holds for the rows with a broken invitation too: a missing display name is reported as
        // 0xD302 before any fault in the attributes.
        EXPECT_EQ(0xD302, DimdimJoinMeeting(n, nullptr, b, sizeof b));
        EXPECT_EQ(0, TQReleaseNotification(&n));
    }
}

TEST(WebMeeting, ExportsThatDoNothing)
{
    RKMM_HANDLE h = 0;
    // Ending a meeting returns 0 for a zero handle and for a number that no session was given
    // here, so its result says nothing about whether a meeting existed.
    EXPECT_EQ(0, DimdimEndMeeting(0));
    EXPECT_EQ(0, DimdimEndMeeting(12345));
    EXPECT_EQ(0, TQCloseConference(nullptr));
    EXPECT_EQ(0, TQCloseConference(&h));
    EXPECT_EQ(0, TQGetMessageStatus());
    EXPECT_EQ(0, TQReceiveMessage());
    EXPECT_EQ(0, TQSendSingleFile());
}

} // namespace
