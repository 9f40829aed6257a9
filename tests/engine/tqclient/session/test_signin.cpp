// Signing in through the exports, over TLS on loopback against the test
// server with the users of signin-users.json: engine start and stop with
// sessions left over, the login reply in the user object, the login
// request as the server logged it, login errors, own status and location,
// devices of one user in two sessions, the keep-alive, and the exports
// called from inside the event callback. The Offline cases need no server.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/tqmem.h"
#include "platform/tqos.h"
#include "platform/tqosver.h"
#include "toolkit/rkdate.h"
#include "toolkit/rklist.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rkprotect.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpcert.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqtestlogin.h"
#include "tqtestsrv.h"

namespace {

// ---- the server's request log, as the control channel shows it (keys
// sorted: a field reads {"method":..,"tag":..,"text":..,"type":..})

struct Logged : TqTestLogged {
    Logged(const TqTestLogged &l) : TqTestLogged(l) {}
    bool has(int tag) const { return body.find("\"tag\":" + std::to_string(tag) + ",") != std::string::npos; }
    std::string text(int tag) const
    {
        size_t at = body.find("\"tag\":" + std::to_string(tag) + ",\"text\":\"");
        if (at == std::string::npos) return "<absent>";
        std::string out;
        for (size_t i = body.find(":\"", at + 6) + 2; i < body.size() && body[i] != '"'; i++) {
            if (body[i] == '\\' && i + 1 < body.size()) i++;
            out += body[i];
        }
        return out;
    }
    // The field's JSON object, for its method, type and value.
    std::string field(int tag) const
    {
        size_t at = body.find("\"tag\":" + std::to_string(tag) + ",");
        if (at == std::string::npos) return "";
        size_t from = body.rfind('{', at), to = body.find('}', at);
        return body.substr(from, to - from + 1);
    }
};

// ---- the event callback

struct Seen : TqTestEventLog {
    // Runs inside the callback; set through setInside while a listener runs.
    std::function<void(uint32_t)> inside;
    void setInside(std::function<void(uint32_t)> f)
    {
        std::lock_guard<std::mutex> g(lock);
        inside = std::move(f);
    }
};

int TQCALLBACK onEvent(RKMM_HANDLE, uint32_t code, uintptr_t data)
{
    Seen *s = reinterpret_cast<Seen *>(data);
    std::function<void(uint32_t)> inside;
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->codes.push_back(code);
        inside = s->inside;
    }
    if (code != 120 && code != 135 && inside) inside(code);
    return 0;
}

int pinnedNt62(TQOS_VERSION *v)
{
    *v = {2, 6, 2};
    return 0;
}

// Text out of a getter, as UTF-8.
template <typename F> std::string got(F getter, int *r = nullptr)
{
    char buffer[512];
    int rc = getter(buffer, (uint32_t)sizeof buffer);
    if (r) *r = rc;
    return buffer;
}

TQ_USER *record(RKMM_HANDLE h)
{
    TQ_USER *u = nullptr;
    RKMEM_LOCK(h, &u);
    RKMM_UNLOCK(h);
    return u;
}

bool loggedIn(RKMM_HANDLE h) { return tqUserLoggedIn(record(h)); }

class SignIn : public TqTestSrvTest {
protected:
    void TearDown() override
    {
        tqOsSetVersionHook(nullptr);
        tqUserClock = clock_;
        // No request of the session exports waited holding an object lock.
        EXPECT_EQ(0u, tqTcpWaitsUnderLock.load());
        TqTestSrvTest::TearDown();
    }

    // Requests of a command since the test began.
    std::vector<Logged> requests(const std::string &command)
    {
        std::vector<TqTestLogged> all = logged(command);
        return std::vector<Logged>(all.begin(), all.end());
    }

    int login(const char *id, const char *password, RKMM_HANDLE *h, const char *dn = nullptr,
              const char *token = nullptr, const char *host = "localhost")
    {
        return logIn(id, password, onEvent, &seen_, h, dn, token, host);
    }

    // Whether the server sees the session closed (waits up to 5 s).
    bool serverClosed(int session)
    {
        std::string needle = "\"id\":" + std::to_string(session) + ",";
        for (int i = 0; i < 500; i++) {
            std::string all = control("sessions");
            size_t at = all.find(needle);
            if (at == std::string::npos) return false;
            size_t from = all.rfind('{', at), to = all.find('}', at);
            if (all.substr(from, to - from).find("\"closed\":true") != std::string::npos) return true;
            tqOsSleep(10);
        }
        return false;
    }

    Seen seen_;
    uint32_t (*clock_)(void) = tqUserClock;
};

// ---------------------------------------------------------------- start and stop

TEST_F(SignIn, TheLastStopReleasesEverySessionLeft)
{
    RKMM_HANDLE kept = 0, released = 0, again = 0;
    ASSERT_EQ(0, login("ann", "pw:with:colons", &kept));
    ASSERT_EQ(0, login("ann", "pw:with:colons", &released));
    // Released without a logout: its entry goes with it.
    EXPECT_EQ(0, TQReleaseUser(&released));
    EXPECT_EQ(0u, released);
    // One object logged in, out and in again is listed once.
    ASSERT_EQ(0, login("ben", "ben", &again));
    EXPECT_EQ(0, TQLogout(&again));
    ASSERT_EQ(0, login("ben", "ben", &again));
    int sessions = 0;
    ASSERT_EQ(0, svSemaphoreWait(&tqSessionListLock, SV_WAIT_INFINITE));
    for (void *e = RklstFirst(tqSessionList); e; e = RklstNext(e)) sessions++;
    svSemaphoreRelease(&tqSessionListLock);
    EXPECT_EQ(2, sessions);

    // Two starts, one stop: still running.
    ASSERT_EQ(0, TQInitialize());
    EXPECT_EQ(0, TQDeInitialize());
    EXPECT_TRUE(loggedIn(kept));
    started_ = false;
    EXPECT_EQ(0, TQDeInitialize());
    // Every session is closed; the sanitizers see what was not freed.
    for (const Logged &l : requests("login")) EXPECT_TRUE(serverClosed(l.session)) << l.session;
}

// ---------------------------------------------------------------- login

TEST_F(SignIn, TheLoginReplyFillsTheUserObject)
{
    tqOsSetVersionHook(pinnedNt62);
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, TQCreateUser(&h));
    ASSERT_EQ(0, TQSetUserAgent(h, "Quillet/4.2"));
    ASSERT_EQ(0, login("ann", "pw:with:colons", &h, "cn=ann,o=quillet"));
    ASSERT_TRUE(loggedIn(h));

    auto text = [&](int (*getter)(RKMM_HANDLE, void *, uint32_t)) {
        return got([&](char *b, uint32_t n) { return getter(h, b, n); });
    };
    EXPECT_EQ("cn=ann,o=quillet", text(TQGetUserOID));
    EXPECT_EQ("Ann", text(TQGetUserFirstName));
    EXPECT_EQ("Example", text(TQGetUserLastName));
    EXPECT_EQ("Ann Example", text(TQGetUserFullName));
    EXPECT_EQ("Quillet/4.2", text(TQGetUserAgent));
    uint16_t status = 0;
    char statusText[64];
    EXPECT_EQ(0, TQGetUserStatus(h, &status, statusText, sizeof statusText));
    EXPECT_EQ(4, status);
    EXPECT_STREQ("Out for lunch", statusText);
    uint32_t secure = 0;
    EXPECT_EQ(0, TQIsUserSecure(h, &secure));
    EXPECT_EQ(1u, secure);

    // This session is the only device, and it is this one.
    uint32_t count = 0, me = 0, type = 0;
    EXPECT_EQ(0, TQGetDeviceCount(h, &count));
    ASSERT_EQ(1u, count);
    RKMM_HANDLE device = 0;
    ASSERT_EQ(0, TQGetDevice(h, 0, &device));
    EXPECT_EQ(0, TQDeviceIsMe(device, &me));
    EXPECT_EQ(1u, me);
    EXPECT_EQ(0, TQDeviceGetType(device, &type));
    EXPECT_EQ(1u, type);
    EXPECT_EQ("Quillet/4.2 (Windows; 6.2)", got([&](char *b, uint32_t n) { return TQDeviceGetUserAgent(device, b, n); }));
    EXPECT_EQ(0u, got([&](char *b, uint32_t n) { return TQDeviceGetName(device, b, n); }).find("device-"));
    TQReleaseDevice(&device);
    EXPECT_EQ(0u, device);
    EXPECT_EQ(TQ_ERR_NO_DEVICE, TQGetDevice(h, 1, &device));
    EXPECT_EQ(0u, device);

    // Rights: 99 holds "10", not "1"; 91 lists 92 only.
    struct Right {
        const char *name;
        int (*get)(RKMM_HANDLE, uint32_t *);
        uint32_t expected;
    } rights[] = {
        {"modify contact list", TQCanModifyContactList, 1}, {"searches", TQAreUserSearchesAllowed, 1},
        {"chat", TQCanUserChat, 1},        {"create chat", TQCanCreateChat, 1},
        {"modify password", TQCanModifyPassword, 1},        {"remember password", TQCanRememberPassword, 1},
        {"archiving", TQIsUserArchiving, 1},                {"history", TQIsPersonalHistoryEnabled, 1},
        {"print", TQIsPrintSaveEnabled, 1},                 {"conferencing", TQIsConferencingEnabled, 1},
    };
    for (const Right &r : rights) {
        uint32_t v = 7;
        EXPECT_EQ(0, r.get(h, &v)) << r.name;
        EXPECT_EQ(r.expected, v) << r.name;
        EXPECT_EQ(TQ_ERR_ARG, r.get(h, nullptr)) << r.name;
        EXPECT_EQ(TQ_ERR_ARG, r.get(0, &v)) << r.name;
    }
    uint32_t broadcast = 0, system = 1;
    EXPECT_EQ(0, TQCanUserBroadcast(h, &broadcast, &system));
    EXPECT_EQ(1u, broadcast);
    EXPECT_EQ(0u, system);
    uint32_t minutes = 0;
    EXPECT_EQ(0, TQGetServerKeepAlive(h, &minutes));
    EXPECT_EQ(7u, minutes);

    char setting[64];
    EXPECT_EQ(0, TQGetConferencingSetting(h, "URL", setting, sizeof setting));
    EXPECT_STREQ("https://meet.q.test/", setting);
    EXPECT_EQ(0, TQGetConferencingSetting(h, "allowquilletcredentials", setting, sizeof setting));
    EXPECT_STREQ("true", setting);
    EXPECT_EQ(TQ_ERR_MISSING, TQGetConferencingSetting(h, "urls", setting, sizeof setting));
    EXPECT_EQ(TQ_ERR_TOO_LONG, TQGetConferencingSetting(h, "url", setting, 5));
    EXPECT_STREQ("", setting);

    // Protocol 11, revision 3.
    EXPECT_EQ(1u, TQDoesServerSupport(h, 11));
    EXPECT_EQ(0u, TQDoesServerSupport(h, 12));
    EXPECT_EQ(1u, TQDoesServerSupportVersion(h, 11, 3));
    EXPECT_EQ(0u, TQDoesServerSupportVersion(h, 11, 4));
    EXPECT_EQ(1u, TQDoesServerSupportVersion(h, 10, 99));
    EXPECT_EQ(0u, TQDoesServerSupport(0, 1));

    // The request as the server saw it.
    std::vector<Logged> logins = requests("login");
    ASSERT_EQ(1u, logins.size());
    const Logged &l = logins[0];
    char *plain = nullptr;
    ASSERT_EQ(0, tqTextUnprotectWithKey(TQ_KEY_LOGIN, l.text(218).c_str(), &plain));
    EXPECT_STREQ("ann:cn=ann,o=quillet:pw:with:colons", plain);
    tqMemFree(&plain);
    EXPECT_EQ("Quillet/4.2 (Windows; 6.2)", l.text(201));
    EXPECT_NE(std::string::npos, l.field(195).find("\"value\":11")) << l.field(195);
    EXPECT_NE(std::string::npos, l.field(196).find("\"value\":3")) << l.field(196);
    for (int tag : {214, 212, 213, 231, 380}) EXPECT_FALSE(l.has(tag)) << tag;
}

TEST_F(SignIn, OptionsSetBeforeLoginGoIntoTheRequest)
{
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, TQCreateUser(&h));
    ASSERT_EQ(0, TQSetUserMobile(h, 1));
    ASSERT_EQ(0, TQSetUserLocationAndTitle(h, "Room 4", "Engineer", 2));
    ASSERT_EQ(0, login("dee", "dee", &h, nullptr, "token-123"));
    std::vector<Logged> logins = requests("login");
    ASSERT_EQ(1u, logins.size());
    const Logged &l = logins[0];
    char *plain = nullptr;
    ASSERT_EQ(0, tqTextUnprotectWithKey(TQ_KEY_LOGIN, l.text(218).c_str(), &plain));
    EXPECT_STREQ("dee::dee", plain);
    tqMemFree(&plain);
    EXPECT_FALSE(l.has(201)); // no client name
    EXPECT_NE(std::string::npos, l.field(214).find("\"value\":1")) << l.field(214);
    EXPECT_EQ("Room 4", l.text(212));
    EXPECT_NE(std::string::npos, l.field(213).find("\"type\":6,\"value\":2")) << l.field(213);
    EXPECT_EQ("Engineer", l.text(231));
    EXPECT_EQ("token-123", l.text(380));
    // Setters of what only a login sends refuse while logged in.
    EXPECT_EQ(TQ_ERR_LOGGED_IN, TQSetUserMobile(h, 0));
    EXPECT_EQ(TQ_ERR_LOGGED_IN, TQSetUserLowBandwidth(h, 1));
    EXPECT_EQ(TQ_ERR_LOGGED_IN, TQSetUserLowBandwidthAndTyping(h, 1, 1));
    EXPECT_EQ(TQ_ERR_LOGGED_IN, TQSetUserAgent(h, "Quillet/5"));
    EXPECT_EQ(TQ_ERR_LOGGED_IN, TQSetIPV4Only(h, 1));
    uint32_t flags = 0;
    EXPECT_EQ(0, TQGetUserCapabilityFlags(h, &flags));
    EXPECT_EQ(1u, flags);
    // dee: no tag 200, and a conferencing list with entry 303 "0" only.
    uint32_t minutes = 0;
    EXPECT_EQ(0, TQGetServerKeepAlive(h, &minutes));
    EXPECT_EQ(3u, minutes);
    char setting[64] = "x";
    EXPECT_EQ(0, TQGetConferencingSetting(h, "url", setting, sizeof setting));
    EXPECT_STREQ("", setting);
    EXPECT_EQ(0, TQGetConferencingSetting(h, "allowQuilletCredentials", setting, sizeof setting));
    EXPECT_STREQ("false", setting);
}

TEST_F(SignIn, IdsAndRightsFollowTheFieldsPresent)
{
    struct Case {
        const char *id;
        const char *exportId, *displayId, *authId;
        uint32_t modifyContacts, broadcast, system, chat, createChat;
    } cases[] = {
        {"ann", "ann@auth.test", "ann@auth.test", "ann@auth.test", 1, 1, 0, 1, 1},
        {"ben", "ben@q.test", "ben@q.test", "ben", 0, 0, 0, 0, 0},
        // 98 is "1x"; 103 and 100 are sent with method 1, which only some
        // of the rights skip.
        {"cy", "cn=cy,o=quillet", "cy", "cy", 1, 0, 1, 0, 1},
        {"dee", "cn=dee,o=quillet", "cn=dee,o=quillet", "cn=dee,o=quillet", 1, 0, 0, 0, 0},
    };
    const char *passwords[] = {"pw:with:colons", "ben", "cy", "dee"};
    int i = 0;
    for (const Case &c : cases) {
        RKMM_HANDLE h = 0;
        ASSERT_EQ(0, login(c.id, passwords[i++], &h)) << c.id;
        EXPECT_EQ(c.exportId, got([&](char *b, uint32_t n) { return TQGetUserExportID(h, b, n); })) << c.id;
        EXPECT_EQ(c.displayId, got([&](char *b, uint32_t n) { return TQGetDisplayUserID(h, b, n); })) << c.id;
        EXPECT_EQ(c.authId, got([&](char *b, uint32_t n) { return TQGetUserAuthorizationID(h, b, n); })) << c.id;
        char auth[256];
        EXPECT_EQ(0, tqUserGetAuthIdText(h, auth));
        EXPECT_STREQ(c.authId, auth);
        EXPECT_EQ(c.id == std::string("ann"), (record(h)->flags & TQ_USER_HAS_AUTH_ID) != 0) << c.id;
        uint32_t v[5] = {9, 9, 9, 9, 9};
        EXPECT_EQ(0, TQCanModifyContactList(h, &v[0]));
        EXPECT_EQ(0, TQCanUserBroadcast(h, &v[1], &v[2]));
        EXPECT_EQ(0, TQCanUserChat(h, &v[3]));
        EXPECT_EQ(0, TQCanCreateChat(h, &v[4]));
        uint32_t expected[5] = {c.modifyContacts, c.broadcast, c.system, c.chat, c.createChat};
        for (int k = 0; k < 5; k++) EXPECT_EQ(expected[k], v[k]) << c.id << " right " << k;
        EXPECT_EQ(TQ_ERR_ARG, TQGetUserExportID(h, nullptr, 10));
        EXPECT_EQ(TQ_ERR_ARG, TQGetDisplayUserID(h, auth, 0));
        EXPECT_EQ(0, TQReleaseUser(&h));
    }
    // ben: protocol 11 revision 2.
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, login("ben", "ben", &h));
    EXPECT_EQ(1u, TQDoesServerSupportVersion(h, 11, 2));
    EXPECT_EQ(0u, TQDoesServerSupportVersion(h, 11, 3));
    // Fields of the wrong wire type count as absent; an empty nested name
    // is an error of its own.
    RKMM_HANDLE w = 0;
    ASSERT_EQ(0, login("wrongtype", "x", &w));
    int r = 0;
    EXPECT_EQ("", got([&](char *b, uint32_t n) { return TQGetUserFullName(w, b, n); }, &r));
    EXPECT_EQ(0, r);
    EXPECT_EQ("", got([&](char *b, uint32_t n) { return TQGetUserFirstName(w, b, n); }, &r));
    EXPECT_EQ(TQ_ERR_EMPTY_NESTED, r);
    uint32_t minutes = 0;
    EXPECT_EQ(0, TQGetServerKeepAlive(w, &minutes));
    EXPECT_EQ(3u, minutes);
}

TEST_F(SignIn, LoginErrors)
{
    RKMM_HANDLE h = 0;
    // The server's answers to a wrong password and to an unknown user:
    // nothing is made.
    EXPECT_EQ(0xD10C, login("ann", "wrong", &h));
    EXPECT_EQ(0u, h);
    EXPECT_EQ(0xD105, login("nobody", "x", &h));
    EXPECT_EQ(0u, h);

    struct Case {
        const char *id;
        int result;
        bool loggedIn;
    } cases[] = {
        {"expired", TQ_ERR_PASSWORD_EXPIRED, true}, {"oldclient", TQ_ERR_CLIENT_VERSION, false},
        {"v10", TQ_ERR_OLD_SERVER, false},          {"nodn", TQ_ERR_MISSING, false},
    };
    for (const Case &c : cases) {
        h = 0;
        EXPECT_EQ(c.result, login(c.id, "x", &h)) << c.id;
        EXPECT_EQ(c.loggedIn, h != 0) << c.id;
        if (!h) continue;
        // The session is usable.
        EXPECT_EQ(0, TQSetUserStatus(h, 3, "busy", nullptr)) << c.id;
        EXPECT_EQ(0, TQReleaseUser(&h));
    }

    // More factors, on a given object: the connection is closed and the
    // advanced data can be read once.
    ASSERT_EQ(0, TQCreateUser(&h));
    EXPECT_EQ(TQ_ERR_MORE_FACTORS, login("factors", "x", &h));
    EXPECT_FALSE(loggedIn(h));
    EXPECT_TRUE(serverClosed(requests("login").back().session));
    char address[64], client[64], signedId[64];
    EXPECT_EQ(0, TQGetAdvancedAuthenticationData(h, address, sizeof address, client, sizeof client, signedId,
                                                 sizeof signedId));
    EXPECT_STREQ("https://auth.q.test/mfa", address);
    EXPECT_STREQ("client-7", client);
    EXPECT_STREQ("c2lnbmVk", signedId);
    EXPECT_EQ(0, TQGetAdvancedAuthenticationData(h, address, sizeof address, client, sizeof client, signedId,
                                                 sizeof signedId));
    EXPECT_STREQ("", address);
    EXPECT_STREQ("", client);
    EXPECT_STREQ("", signedId);
    EXPECT_EQ(TQ_ERR_ARG, TQGetAdvancedAuthenticationData(h, address, 0, client, 9, signedId, 9));

    // A logged-in object: refused and closed.
    ASSERT_EQ(0, login("ann", "pw:with:colons", &h));
    int session = requests("login").back().session;
    EXPECT_EQ(TQ_ERR_LOGGED_IN, login("ann", "pw:with:colons", &h));
    EXPECT_FALSE(loggedIn(h));
    EXPECT_TRUE(serverClosed(session));
    EXPECT_EQ(0, TQReleaseUser(&h));

    // Texts the engine refuses before anything is sent.
    size_t sessions = requests("login").size();
    RKMM_HANDLE none = 0;
    EXPECT_EQ(TQ_ERR_BAD_TEXT, login("a:b", "x", &none));
    EXPECT_EQ(TQ_ERR_BAD_TEXT, login("ann", "x", &none, "cn=a:b"));
    std::string host256(256, 'h');
    EXPECT_EQ(TQ_ERR_TOO_LONG, login("ann", "x", &none, nullptr, nullptr, host256.c_str()));
    EXPECT_EQ(TQ_ERR_ARG, TQLogin("ann", nullptr, nullptr, nullptr, "localhost", 1, nullptr, 0, &none));
    EXPECT_EQ(TQ_ERR_ARG, TQLogin("ann", "x", nullptr, nullptr, "localhost", 1, nullptr, 0, nullptr));
    EXPECT_EQ(0u, none);
    EXPECT_EQ(sessions, requests("login").size());
    // 255 bytes is a host name the engine tries.
    std::string host255;
    while (host255.size() < 240) host255 += std::string(59, 'a') + ".";
    host255 += std::string(255 - host255.size() - 8, 'b') + ".invalid";
    ASSERT_EQ(255u, host255.size());
    int r = login("ann", "x", &none, nullptr, nullptr, host255.c_str());
    EXPECT_NE(TQ_ERR_TOO_LONG, r);
    EXPECT_NE(0, r);
}

// ---------------------------------------------------------------- own status and location

TEST_F(SignIn, StatusAndLocationChangeOnlyWhenTheServerAgrees)
{
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, login("ben", "ben", &h));
    uint16_t status = 0;
    char text[64];
    EXPECT_EQ(0, TQGetUserStatus(h, &status, text, sizeof text));
    EXPECT_EQ(2, status); // no tag 140
    EXPECT_STREQ("", text);

    EXPECT_EQ(0, TQSetUserStatus(h, 3, "In a meeting", "Back at 3"));
    EXPECT_EQ(0, TQGetUserStatus(h, &status, text, sizeof text));
    EXPECT_EQ(3, status);
    EXPECT_STREQ("In a meeting", text);
    // An empty text sends no 152 and clears the stored one.
    EXPECT_EQ(0, TQSetUserStatus(h, 4, "", nullptr));
    EXPECT_EQ(0, TQGetUserStatus(h, &status, text, sizeof text));
    EXPECT_EQ(4, status);
    EXPECT_STREQ("", text);
    std::vector<Logged> sent = requests("setstatus");
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("3", sent[0].text(151));
    EXPECT_EQ("In a meeting", sent[0].text(152));
    EXPECT_EQ("Back at 3", sent[0].text(156));
    EXPECT_EQ("4", sent[1].text(151));
    EXPECT_FALSE(sent[1].has(152));
    EXPECT_FALSE(sent[1].has(156));
    // A refusal changes nothing.
    control("set {\"command\":\"setstatus\",\"result\":53505,\"times\":1}");
    EXPECT_EQ(53505, TQSetUserStatus(h, 5, "Gone", nullptr));
    EXPECT_EQ(0, TQGetUserStatus(h, &status, nullptr, 0));
    EXPECT_EQ(4, status);

    EXPECT_EQ(0, TQSetUserLocationAndTitle(h, "Room 4", "Engineer", 2));
    char location[64], title[64];
    uint16_t kind = 0;
    EXPECT_EQ(0, TQGetUserLocationAndTitle(h, location, sizeof location, &kind, title, sizeof title));
    EXPECT_STREQ("Room 4", location);
    EXPECT_STREQ("Engineer", title);
    EXPECT_EQ(2, kind);
    EXPECT_EQ(0, TQGetUserLocation(h, location, sizeof location, &kind));
    EXPECT_STREQ("Room 4", location);
    control("set {\"command\":\"setlocation\",\"result\":53505,\"times\":1}");
    EXPECT_EQ(53505, TQSetUserLocation(h, "Elsewhere", 1));
    EXPECT_EQ(0, TQGetUserLocation(h, location, sizeof location, &kind));
    EXPECT_STREQ("Room 4", location);
    EXPECT_EQ(TQ_ERR_BAD_TEXT, TQSetUserLocation(h, "Room 5", 0));
    EXPECT_EQ(TQ_ERR_BAD_TEXT, TQSetUserLocation(h, "Room 5", 4));
    // An empty location with kind 0 clears it.
    EXPECT_EQ(0, TQSetUserLocation(h, "", 0));
    EXPECT_EQ(0, TQGetUserLocationAndTitle(h, location, sizeof location, &kind, title, sizeof title));
    EXPECT_STREQ("", location);
    EXPECT_STREQ("", title);
    EXPECT_EQ(0, kind);
    std::vector<Logged> moves = requests("setlocation");
    ASSERT_EQ(3u, moves.size());
    EXPECT_EQ("Room 4", moves[0].text(212));
    EXPECT_NE(std::string::npos, moves[0].field(213).find("\"type\":6,\"value\":2"));
    EXPECT_EQ("Engineer", moves[0].text(231));
    EXPECT_NE(std::string::npos, moves[2].field(212).find("\"method\":2")) << moves[2].field(212);
    EXPECT_FALSE(moves[2].has(213));
    // A server older than version 7 cannot take it; nothing is sent.
    record(h)->protocolVersion = 6;
    EXPECT_EQ(TQ_ERR_NOT_NOW, TQSetUserLocation(h, "Room 6", 1));
    EXPECT_EQ(3u, requests("setlocation").size());
    record(h)->protocolVersion = 11;

    // The contact list is read again: tag 132 only is replaced, and holds
    // the fixture's folder and two contacts again.
    RKF_FIELD *stored = record(h)->stored;
    uint32_t before = tqFieldCount(stored), contacts = 0, limit = 0;
    ASSERT_EQ(0, TQGetContactLimitInfo(h, &contacts, &limit));
    EXPECT_EQ(2u, contacts);
    EXPECT_EQ(0, TQRefreshContacts(h));
    stored = record(h)->stored;
    EXPECT_EQ(before, tqFieldCount(stored));
    int lists = 0;
    for (RKF_FIELD *f = stored; f->tag; f++) {
        if (f->tag != 132) continue;
        lists++;
        EXPECT_EQ(3u, tqFieldCount(reinterpret_cast<RKF_FIELD *>(f->value)));
    }
    EXPECT_EQ(1, lists);
    ASSERT_EQ(0, TQGetContactLimitInfo(h, &contacts, &limit));
    EXPECT_EQ(2u, contacts);
    EXPECT_EQ(1u, requests("getcontacts").size());

    RKMM_HANDLE server = 0, settings = 0;
    EXPECT_EQ(0, TQGetUserServer(h, &server));
    char host[64];
    uint16_t port = 0;
    EXPECT_EQ(0, TQGetServerInfo(server, host, sizeof host, &port));
    EXPECT_STREQ("localhost", host);
    EXPECT_EQ(ports_.tls, port);
    tqServerRelease(&server);
    EXPECT_EQ(0, TQGetUserSettings(h, &settings));
    EXPECT_EQ(h, settings);
}

// The own presence is the own DN's status record: what the server pushes
// for it and the reset after a drop show, as for any other DN.
TEST_F(SignIn, OwnStatusFollowsTheOwnRecord)
{
    RKMM_HANDLE h = 0;
    uint16_t status = 9;
    char text[64] = "junk";
    // Before any login: available, no text.
    ASSERT_EQ(0, TQCreateUser(&h));
    EXPECT_EQ(0, TQGetUserStatus(h, &status, text, sizeof text));
    EXPECT_EQ(2, status);
    EXPECT_STREQ("", text);

    ASSERT_EQ(0, login("ann", "pw:with:colons", &h));
    int session = requests("login").back().session;
    control("push " + std::to_string(session) +
            " [{\"tag\":6012,\"type\":8,\"value\":103},{\"tag\":6021,\"type\":10,\"text\":\"cn=ann,o=quillet\"},"
            "{\"tag\":6014,\"type\":6,\"value\":3},{\"tag\":152,\"type\":10,\"text\":\"Set elsewhere\"}]");
    ASSERT_TRUE(seen_.waitFor(103));
    EXPECT_EQ(0, TQGetUserStatus(h, &status, text, sizeof text));
    EXPECT_EQ(3, status);
    EXPECT_STREQ("Set elsewhere", text);
    // A buffer one byte short.
    EXPECT_EQ(0xD11D, TQGetUserStatus(h, &status, text, 13));

    control("drop " + std::to_string(session));
    ASSERT_TRUE(seen_.waitFor(115));
    EXPECT_EQ(0, TQGetUserStatus(h, &status, text, sizeof text));
    EXPECT_EQ(0, status);
    EXPECT_STREQ("", text);
    EXPECT_EQ(0u, requests("getstatus").size());
    EXPECT_EQ(0, TQReleaseUser(&h));
}

// ---------------------------------------------------------------- devices

TEST_F(SignIn, OneUserInTwoSessions)
{
    Seen otherSeen;
    RKMM_HANDLE a = 0, b = 0;
    auto loginA = [&] {
        return TQLogin("ben", "ben", nullptr, nullptr, "localhost", (uint16_t)ports_.tls, onEvent,
                       reinterpret_cast<uintptr_t>(&otherSeen), &a);
    };
    ASSERT_EQ(0, loginA());
    ASSERT_EQ(0, login("ben", "ben", &b));
    uint32_t count = 0;
    EXPECT_EQ(0, TQGetDeviceCount(b, &count));
    ASSERT_EQ(2u, count);
    RKMM_HANDLE mine = 0, other = 0;
    for (uint32_t i = 0; i < count; i++) {
        RKMM_HANDLE d = 0;
        uint32_t me = 0;
        ASSERT_EQ(0, TQGetDevice(b, i, &d));
        TQDeviceIsMe(d, &me);
        (me ? mine : other) = d;
    }
    ASSERT_TRUE(mine && other);
    // The own device: refused, nothing sent.
    EXPECT_EQ(TQ_ERR_OWN_DEVICE, TQLogoutOtherDevice(b, mine));
    EXPECT_EQ(0u, requests("discdevice").size());
    // The other one: it gets 114 and is closed; the list keeps this one.
    EXPECT_EQ(0, TQLogoutOtherDevice(b, other));
    ASSERT_TRUE(otherSeen.waitFor(114));
    for (int i = 0; i < 500 && loggedIn(a); i++) tqOsSleep(10);
    EXPECT_FALSE(loggedIn(a));
    EXPECT_EQ(0, TQGetDeviceCount(b, &count));
    EXPECT_EQ(1u, count);
    TQReleaseDevice(&mine);
    TQReleaseDevice(&other);

    // "isolate" after both are signed in again.
    ASSERT_EQ(0, loginA());
    EXPECT_EQ(0, TQLogout(&b));
    ASSERT_EQ(0, login("ben", "ben", &b));
    EXPECT_EQ(0, TQGetDeviceCount(b, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0, TQLogoutOtherConnections(b));
    ASSERT_TRUE(otherSeen.waitFor(114, 2));
    EXPECT_EQ(0, TQGetDeviceCount(b, &count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0, seen_.count(114));
}

// ---------------------------------------------------------------- keep-alive

uint32_t g_shift = 0;
uint32_t shiftedClock() { return RkdateNowGMT() + g_shift; }

TEST_F(SignIn, PingOnlyAfterAMinuteWithoutReplies)
{
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, login("ann", "pw:with:colons", &h));
    EXPECT_EQ(0, TQPing(h));
    EXPECT_EQ(0, TQPing(h));
    EXPECT_EQ(0u, requests("ping").size());
    g_shift = 61;
    tqUserClock = shiftedClock;
    EXPECT_EQ(0, TQPing(h));
    EXPECT_EQ(1u, requests("ping").size());
    EXPECT_EQ(TQ_ERR_ARG, TQPing(0));
}

// ---------------------------------------------------------------- inside the callback

TEST_F(SignIn, LogoutAndReleaseReturnAtOnceInsideTheCallback)
{
    RKMM_HANDLE h = 0;
    std::atomic<int> releaseR{-1}, logoutR{-1};
    std::atomic<uint64_t> took{0};
    seen_.inside = [&](uint32_t code) {
        if (code != 101) return;
        uint64_t start = tqOsTicks();
        RKMM_HANDLE copy = h;
        releaseR = TQReleaseUser(&copy);
        logoutR = TQLogout(&copy);
        took = tqOsTicks() - start;
    };
    ASSERT_EQ(0, login("ann", "pw:with:colons", &h));
    int session = requests("login").back().session;
    control("push " + std::to_string(session) + " [{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
    ASSERT_TRUE(seen_.waitFor(101));
    for (int i = 0; i < 500 && logoutR == -1; i++) tqOsSleep(10);
    EXPECT_EQ(TQ_ERR_IN_CALLBACK, releaseR.load());
    EXPECT_EQ(0, logoutR.load());
    EXPECT_LT(took.load(), 2000u);
    for (int i = 0; i < 500 && loggedIn(h); i++) tqOsSleep(10);
    EXPECT_FALSE(loggedIn(h));
    EXPECT_EQ(1u, requests("logout").size());
    EXPECT_TRUE(serverClosed(session));
    // The object is intact and released from here.
    EXPECT_EQ(0, TQReleaseUser(&h));
}

// A release from inside one of the user's own callbacks would free what the
// code below the callback still uses. It stays refused whatever the
// callback did first (the listener let go of the session or a new one
// runs), and on a request's thread as on the listener's.
TEST_F(SignIn, ReleaseInsideItsOwnCallbackFreesNothing)
{
    struct Case {
        const char *name;
        uint32_t code;                       // the event whose callback releases
        std::function<void(RKMM_HANDLE *)> first; // what that callback does before
    } cases[] = {
        {"after a logout", 101, [](RKMM_HANDLE *h) { EXPECT_EQ(0, TQLogout(h)); }},
        {"after a forced disconnect", 101, [](RKMM_HANDLE *h) { TQTcpForceDisconnect(*h); }},
        {"after a new login", 101,
         [this](RKMM_HANDLE *h) {
             TQTcpForceDisconnect(*h);
             EXPECT_EQ(0, login("ann", "pw:with:colons", h));
         }},
        {"on a request's thread", 115, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RKMM_HANDLE h = 0;
        std::atomic<int> releaseR{-1};
        std::atomic<uint32_t> thread{0};
        seen_.setInside([&](uint32_t code) {
            if (code != k.code || releaseR != -1) return;
            RKMM_HANDLE copy = h;
            if (k.first) k.first(&copy);
            int r = TQReleaseUser(&copy);
            EXPECT_EQ(h, copy);
            thread = tqOsThreadId();
            releaseR = r;
        });
        ASSERT_EQ(0, login("ann", "pw:with:colons", &h));
        if (k.code == 115) {
            // A reply without a result code drops the session where it is read.
            control("set {\"command\":\"setstatus\",\"malform\":\"no194\",\"times\":1}");
            EXPECT_EQ(0xD130, TQSetUserStatus(h, 3, "busy", nullptr));
            EXPECT_EQ(tqOsThreadId(), thread.load());
        } else {
            control("push " + std::to_string(requests("login").back().session) +
                    " [{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=bob\"}]");
        }
        for (int i = 0; i < 1000 && releaseR == -1; i++) tqOsSleep(10);
        EXPECT_EQ(TQ_ERR_IN_CALLBACK, releaseR.load());
        seen_.setInside(nullptr);
        // Nothing was freed: the object still answers, and goes from here.
        char dn[64] = "";
        EXPECT_EQ(0, TQGetUserOID(h, dn, sizeof dn));
        EXPECT_STREQ("cn=ann,o=quillet", dn);
        EXPECT_EQ(0, TQReleaseUser(&h));
        EXPECT_EQ(0u, h);
    }
}

// A callback that ends its session (a logout, a forced disconnect) lets its
// listener go. A release on another thread meanwhile waits until that
// listener is done with the user: the event's contact, given back when the
// callback returns, still finds its status record.
std::atomic<int> gDestroyWaits{0};
void noteDestroyWaits(RKMM_HANDLE) { gDestroyWaits++; }

TEST_F(SignIn, AReleaseElsewhereWaitsForTheCallbackThatEndedItsSession)
{
    struct Case {
        const char *name;
        std::function<void(RKMM_HANDLE *)> end;
    } cases[] = {
        {"a logout", [](RKMM_HANDLE *h) { EXPECT_EQ(0, TQLogout(h)); }},
        {"a forced disconnect", [](RKMM_HANDLE *h) { TQTcpForceDisconnect(*h); }},
    };
    tqConnSeams.destroyWaits = noteDestroyWaits;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RKMM_HANDLE h = 0;
        std::atomic<bool> ended{false}, released{false};
        int waitsBefore = gDestroyWaits;
        seen_.setInside([&](uint32_t code) {
            if (code != TQ_EVT_STATUS_CHANGE || ended) return;
            RKMM_HANDLE copy = h;
            k.end(&copy);
            ended = true;
            // Back once the release waits for this callback (or, what must
            // not be, has freed the user).
            for (int i = 0; i < 1000 && !released && gDestroyWaits == waitsBefore; i++) tqOsSleep(10);
        });
        ASSERT_EQ(0, login("ann", "pw:with:colons", &h));
        // Presence of a user the list does not hold: the event's contact is
        // the only one, given back after the callback.
        control("push " + std::to_string(requests("login").back().session) +
                " [{\"tag\":6012,\"type\":8,\"value\":103},{\"tag\":6021,\"type\":10,\"text\":\"cn=zed,o=quillet\"},"
                "{\"tag\":6014,\"type\":6,\"value\":2}]");
        for (int i = 0; i < 1000 && !ended; i++) tqOsSleep(10);
        ASSERT_TRUE(ended.load());
        EXPECT_EQ(0, TQReleaseUser(&h));
        released = true;
        EXPECT_EQ(0u, h);
        EXPECT_EQ(waitsBefore + 1, gDestroyWaits.load());
        seen_.setInside(nullptr);
    }
    tqConnSeams.destroyWaits = nullptr;
}

// ---------------------------------------------------------------- client keys

// The engine's start makes the next connection's client key ahead: a new
// user object's first sign-in takes it, the next one is made at once, and
// every connection still has a key of its own, which its later logins keep.
class ClientKeys : public SignIn {
protected:
    // The digest of the client certificate a session of the server showed.
    std::string fingerprint(int session)
    {
        std::string all = control("sessions");
        size_t at = all.find("\"id\":" + std::to_string(session) + ",");
        if (at == std::string::npos) return std::string();
        size_t from = all.rfind('{', at), to = all.find('}', at);
        std::string one = all.substr(from, to - from);
        size_t k = one.find("\"client_cert_sha256\":\"");
        return k == std::string::npos ? std::string() : one.substr(k + 22, 64);
    }
};

TEST_F(ClientKeys, EachNewConnectionTakesAClientKeyMadeAhead)
{
    RKMM_HANDLE a = 0, b = 0;
    ASSERT_TRUE(tqTcpClientCertWaitReady(60000));
    ASSERT_EQ(0, login("ann", "pw:with:colons", &a));
    std::string first = fingerprint(requests("login").back().session);
    ASSERT_TRUE(tqTcpClientCertWaitReady(60000));
    ASSERT_EQ(0, login("ben", "ben", &b));
    std::string second = fingerprint(requests("login").back().session);
    EXPECT_EQ(64u, first.size());
    EXPECT_EQ(64u, second.size());
    EXPECT_NE(first, second);
    ASSERT_EQ(0, TQLogout(&a));
    ASSERT_EQ(0, login("ann", "pw:with:colons", &a));
    EXPECT_EQ(first, fingerprint(requests("login").back().session));
    EXPECT_EQ(0, TQReleaseUser(&a));
    EXPECT_EQ(0, TQReleaseUser(&b));
}

// New connections that come while the worker makes the next key wait for
// it, one after the other, rather than making keys of their own beside it:
// never two keys at once, and still a key of its own for each.
TEST_F(ClientKeys, ConnectionsAtOnceWaitForTheKeyInProgress)
{
    ASSERT_TRUE(tqTcpClientCertWaitReady(60000));
    tqTcpClientKeysAtOnce(true);
    const char *ids[][2] = {{"ann", "pw:with:colons"}, {"ben", "ben"}, {"cy", "cy"}};
    RKMM_HANDLE h[3] = {};
    int results[3] = {-1, -1, -1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; i++)
        threads.emplace_back([&, i] { results[i] = login(ids[i][0], ids[i][1], &h[i]); });
    for (std::thread &t : threads) t.join();
    for (int r : results) EXPECT_EQ(0, r);
    EXPECT_EQ(1u, tqTcpClientKeysAtOnce(false));
    std::vector<std::string> keys;
    for (const Logged &l : requests("login")) keys.push_back(fingerprint(l.session));
    ASSERT_EQ(3u, keys.size());
    for (size_t i = 0; i < keys.size(); i++) {
        EXPECT_EQ(64u, keys[i].size());
        for (size_t j = 0; j < i; j++) EXPECT_NE(keys[j], keys[i]);
    }
    for (RKMM_HANDLE &u : h) EXPECT_EQ(0, TQReleaseUser(&u));
}

// ---------------------------------------------------------------- requests during a login

// Until a login has completed every other request fails with 0xD10A at
// once and sends nothing: from another thread while the login waits for its
// reply or builds the session from it, and from the callback of the
// certificate event, which comes before the login request (on the socket
// before it, a request would be read as the login's reply).
std::function<void()> gAtListenerStart;
void atListenerStart(RKMM_HANDLE)
{
    if (gAtListenerStart) gAtListenerStart();
}

// A status change on a thread of its own.
struct StatusElsewhere {
    std::atomic<bool> done{false};
    std::atomic<int> result{-1};
    std::thread t;
    // Starts it; true when it ended within 5 s.
    bool run(RKMM_HANDLE h)
    {
        t = std::thread([this, h] {
            result = TQSetUserStatus(h, 3, "busy", nullptr);
            done = true;
        });
        for (int i = 0; i < 500 && !done; i++) tqOsSleep(10);
        return done;
    }
    ~StatusElsewhere()
    {
        if (t.joinable()) t.join();
    }
};

struct CertSeen {
    std::function<void()> atCertificate;
};
int TQCALLBACK onCertificate(RKMM_HANDLE, uint32_t code, uintptr_t data)
{
    CertSeen *c = reinterpret_cast<CertSeen *>(data);
    if (code == TQ_EVT_VERIFY_CERTIFICATE && c->atCertificate) c->atCertificate();
    return 0;
}

TEST_F(SignIn, RequestsMadeDuringALoginFailAndSendNothing)
{
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, TQCreateUser(&h));
    {
        SCOPED_TRACE("while the reply is held");
        control("set {\"command\":\"login\",\"hold\":true,\"times\":1}");
        std::atomic<int> loginR{-1};
        std::thread in([&] { loginR = login("ann", "pw:with:colons", &h); });
        // The login makes its client key first: slow in a sanitized build.
        for (int i = 0; i < 6000 && requests("login").empty(); i++) tqOsSleep(10);
        const auto logins = requests("login");
        EXPECT_FALSE(logins.empty());
        StatusElsewhere other;
        EXPECT_TRUE(other.run(h));
        control("release " + std::to_string(logins.empty() ? 0 : logins.back().session));
        other.t.join();
        in.join();
        EXPECT_EQ(TQ_ERR_NOT_NOW, other.result.load());
        EXPECT_EQ(0, loginR.load());
        EXPECT_EQ(0, TQLogout(&h));
    }
    {
        SCOPED_TRACE("while the session is built");
        StatusElsewhere other;
        bool quick = false;
        gAtListenerStart = [&] { quick = other.run(h); };
        tqConnSeams.listenerStarted = atListenerStart;
        EXPECT_EQ(0, login("ann", "pw:with:colons", &h));
        tqConnSeams.listenerStarted = nullptr;
        gAtListenerStart = nullptr;
        other.t.join();
        EXPECT_TRUE(quick);
        EXPECT_EQ(TQ_ERR_NOT_NOW, other.result.load());
        EXPECT_EQ(0, TQLogout(&h));
    }
    {
        SCOPED_TRACE("inside the certificate event");
        // Should a request wait for a reply, it gives up soon.
        tqConnSeams.replySteps = 3;
        CertSeen cert;
        int result = -1;
        cert.atCertificate = [&] { result = TQSetUserStatus(h, 3, "busy", nullptr); };
        EXPECT_EQ(0, logIn("ann", "pw:with:colons", onCertificate, &cert, &h));
        tqConnSeams.replySteps = TQ_REPLY_STEPS;
        EXPECT_EQ(TQ_ERR_NOT_NOW, result);
        EXPECT_EQ(0, TQLogout(&h));
    }
    EXPECT_EQ(0u, requests("setstatus").size());
    // Logins while another thread keeps changing the status: each login
    // completes. A change fails while no session is signed in, or reaches
    // the server between a logout and the disconnect behind it (0xD1F3,
    // the server's "not signed in").
    std::atomic<bool> stop{false};
    std::thread loop([&stop, user = h] {
        while (!stop) {
            int r = TQSetUserStatus(user, 3, "busy", nullptr);
            EXPECT_TRUE(r == 0 || r == TQ_ERR_NOT_NOW || r == SV_TCP_ERR_CLOSED || r == 0xD1F3) << std::hex << r;
        }
    });
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(0, login("ann", "pw:with:colons", &h)) << i;
        EXPECT_EQ(0, TQLogout(&h)) << i;
    }
    stop = true;
    loop.join();
    EXPECT_EQ(0, TQReleaseUser(&h));
}

// ---------------------------------------------------------------- a login that fails late

// A login that fails after its exchange, when a conference of the reply
// cannot be restored or the connection drops during the login's own
// requests, leaves nothing behind: no handle for an object it made, no
// session listed, no event for the connection it closes; a given object is
// not logged in and logs in again.
TEST_F(SignIn, ALoginThatFailsLateLeavesNothingBehind)
{
    auto reply = [](const std::string &conference) {
        return "{\"command\":\"login\",\"times\":1,\"fields\":[{\"tag\":195,\"type\":8,\"value\":11},"
               "{\"tag\":153,\"type\":10,\"text\":\"cn=ann,o=quillet\"},{\"tag\":246,\"type\":15,\"items\":["
               "{\"tag\":128,\"type\":15,\"items\":[{\"tag\":146,\"type\":10,"
               "\"text\":\"[51111111-22222222-33333333-4444-5555]\"}," +
               conference + "]}]}]}";
    };
    struct Case {
        const char *name;
        std::string login, other; // the switches
        TQRESULT result;
    } cases[] = {
        {"a room without a name", reply("{\"tag\":143,\"type\":15,\"items\":[{\"tag\":7,\"type\":10,\"text\":\"x\"}]}"),
         "", TQ_ERR_ARG},
        {"a drop during the login's requests",
         reply("{\"tag\":170,\"type\":15,\"items\":[{\"tag\":210,\"type\":15,\"items\":["
               "{\"tag\":153,\"type\":10,\"text\":\"cn=zed,o=quillet\"}]}]}"),
         "{\"command\":\"notify\",\"malform\":\"no194\",\"times\":1}", SV_TCP_ERR_CLOSED},
    };
    auto listed = [](RKMM_HANDLE h) {
        bool found = false;
        svSemaphoreWait(&tqSessionListLock, SV_WAIT_INFINITE);
        for (void *e = RklstFirst(tqSessionList); e; e = RklstNext(e))
            if (static_cast<TQ_SESSION_ENTRY *>(e)->user == h) found = true;
        svSemaphoreRelease(&tqSessionListLock);
        return found;
    };
    for (const Case &k : cases) {
        for (bool given : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (given ? ", a given object" : ", a new object"));
            RKMM_HANDLE h = 0;
            if (given) { ASSERT_EQ(0, TQCreateUser(&h)); }
            RKMM_HANDLE before = h;
            control("set " + k.login);
            if (!k.other.empty()) control("set " + k.other);
            int lost = seen_.count(TQ_EVT_CONNECTION_LOST) + seen_.count(TQ_EVT_SERVER_DISCONNECT);
            EXPECT_EQ(k.result, login("ann", "pw:with:colons", &h));
            EXPECT_EQ(before, h);
            EXPECT_TRUE(serverClosed(requests("login").back().session));
            EXPECT_EQ(lost, seen_.count(TQ_EVT_CONNECTION_LOST) + seen_.count(TQ_EVT_SERVER_DISCONNECT));
            control("clear");
            if (!given) continue;
            EXPECT_FALSE(loggedIn(h));
            EXPECT_FALSE(listed(h));
            ASSERT_EQ(0, login("ann", "pw:with:colons", &h));
            EXPECT_TRUE(listed(h));
            EXPECT_EQ(0, TQReleaseUser(&h));
        }
    }
}

// ---------------------------------------------------------------- without a server

TEST(Offline, TheUserAgentNamesTheSystem)
{
    struct Case {
        TQOS_VERSION v;
        bool fails;
        const char *agent;
    } cases[] = {
        {{1, 4, 0}, false, "tq/1 (Windows 95; 4.0)"},      {{1, 4, 10}, false, "tq/1 (Windows 98; 4.10)"},
        {{1, 4, 90}, false, "tq/1 (Windows ME; 4.90)"},     {{1, 4, 3}, false, "tq/1 (Windows; 4.3)"},
        {{2, 3, 51}, false, "tq/1 (Windows NT; 3.51)"},     {{2, 4, 0}, false, "tq/1 (Windows NT; 4.0)"},
        {{2, 5, 0}, false, "tq/1 (Windows 2000; 5.0)"},     {{2, 5, 1}, false, "tq/1 (Windows XP; 5.1)"},
        {{2, 5, 2}, false, "tq/1 (Windows Server 2003; 5.2)"}, {{2, 6, 2}, false, "tq/1 (Windows; 6.2)"},
        {{3, 1, 0}, false, "tq/1 (Windows; 1.0)"},          {{0, 0, 0}, true, "tq/1 (Windows; ?)"},
    };
    static TQOS_VERSION pinned;
    static bool fail;
    for (const Case &c : cases) {
        pinned = c.v;
        fail = c.fails;
        tqOsSetVersionHook([](TQOS_VERSION *v) {
            *v = pinned;
            return fail ? -1 : 0;
        });
        char *agent = nullptr;
        ASSERT_EQ(0, tqLoginUserAgent("tq/1", &agent));
        EXPECT_STREQ(c.agent, agent);
        tqMemFree(&agent);
    }
    tqOsSetVersionHook(nullptr);
}

TEST(Offline, ClientNameRules)
{
    ASSERT_EQ(0, TQInitialize());
    RKMM_HANDLE h = 0;
    ASSERT_EQ(0, TQCreateUser(&h));
    struct Case {
        const char *name;
        int result;
        const char *stored;
    } cases[] = {
        {"a/b", 0, "a/b"},
        {"Quillet/4.2   ", 0, "Quillet/4.2"},
        {"123456789012345678901234567890/12", 0, "123456789012345678901234567890/12"},
        {"123456789012345678901234567890/123", TQ_ERR_BAD_TEXT, nullptr},
        {"ab", TQ_ERR_BAD_TEXT, nullptr},
        {"a b/c", TQ_ERR_BAD_TEXT, nullptr},
        {"abc", TQ_ERR_BAD_TEXT, nullptr},
        {"a(b/", TQ_ERR_BAD_TEXT, nullptr},
        {"a)b/", TQ_ERR_BAD_TEXT, nullptr},
        {"a;b/", TQ_ERR_BAD_TEXT, nullptr},
        {"a\tb/", TQ_ERR_BAD_TEXT, nullptr},
        {"", TQ_ERR_ARG, nullptr},
    };
    std::string current;
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, TQSetUserAgent(h, c.name)) << '"' << c.name << '"';
        if (c.stored) current = c.stored;
        EXPECT_EQ(current, got([&](char *b, uint32_t n) { return TQGetUserAgent(h, b, n); })) << c.name;
    }
    EXPECT_EQ(TQ_ERR_ARG, TQSetUserAgent(h, nullptr));
    EXPECT_EQ(TQ_ERR_ARG, TQSetUserAgent(0, "a/b"));
    // UTF-16: three units, five UTF-8 bytes.
    TQSetTextEncoding(1);
    const TQWCHAR wide[] = {0xE9, '/', 0xFC, 0};
    EXPECT_EQ(0, TQSetUserAgent(h, wide));
    TQSetTextEncoding(0);
    EXPECT_EQ("\xC3\xA9/\xC3\xBC", got([&](char *b, uint32_t n) { return TQGetUserAgent(h, b, n); }));

    // Capability flags before login.
    uint32_t flags = 9;
    EXPECT_EQ(0, TQGetUserCapabilityFlags(h, &flags));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(0, TQSetUserMobile(h, 1));
    EXPECT_EQ(0, TQGetUserCapabilityFlags(h, &flags));
    EXPECT_EQ(1u, flags);
    EXPECT_EQ(0, TQSetUserLowBandwidthAndTyping(h, 1, 1));
    EXPECT_EQ(0, TQGetUserCapabilityFlags(h, &flags));
    EXPECT_EQ(7u, flags);
    EXPECT_EQ(0, TQSetUserLowBandwidthAndTyping(h, 0, 1)); // typing stays
    EXPECT_EQ(0, TQGetUserCapabilityFlags(h, &flags));
    EXPECT_EQ(7u, flags);
    EXPECT_EQ(0, TQSetUserLowBandwidth(h, 0));
    EXPECT_EQ(0, TQGetUserCapabilityFlags(h, &flags));
    EXPECT_EQ(1u, flags);
    EXPECT_EQ(0, TQSetUserMobile(h, 0));
    EXPECT_EQ(0, TQGetUserCapabilityFlags(h, &flags));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(TQ_ERR_ARG, TQSetUserMobile(0, 1));

    // Before login a location is only stored; a stored title is left out
    // by the getter without a title buffer.
    EXPECT_EQ(0, TQSetUserLocationAndTitle(h, "Lab", "Chemist", 3));
    char location[8];
    uint16_t kind = 0;
    EXPECT_EQ(TQ_ERR_TOO_LONG, TQGetUserLocation(h, location, 3, &kind));
    EXPECT_EQ(0, kind);
    EXPECT_EQ(0, TQGetUserLocation(h, location, sizeof location, &kind));
    EXPECT_STREQ("Lab", location);
    EXPECT_EQ(3, kind);

    // Never logged in: logout fails on the transport and lists nothing;
    // twice is harmless.
    EXPECT_EQ(0x890F, TQLogout(&h));
    EXPECT_EQ(0x890F, TQLogout(&h));
    uint32_t secure = 7;
    EXPECT_EQ(0, TQIsUserSecure(h, &secure));
    EXPECT_EQ(0u, secure);
    EXPECT_EQ(0, TQReleaseUser(&h));
    EXPECT_EQ(0u, h);
    EXPECT_EQ(0, TQReleaseUser(&h));
    EXPECT_EQ(TQ_ERR_ARG, TQReleaseUser(nullptr));
    EXPECT_EQ(TQ_ERR_ARG, TQLogout(&h));
    EXPECT_EQ(TQ_ERR_ARG, TQCreateUser(nullptr));
    EXPECT_EQ(0, TQDeInitialize());
}

TEST(Offline, CredentialsAreCheckedAndProtected)
{
    RKF_FIELD *list = nullptr;
    EXPECT_EQ(TQ_ERR_BAD_TEXT, tqLoginMakeCredentials("a:b", nullptr, "pw", &list));
    EXPECT_EQ(TQ_ERR_BAD_TEXT, tqLoginMakeCredentials("a", "cn=x:y", "pw", &list));
    EXPECT_EQ(TQ_ERR_ARG, tqLoginMakeCredentials("a", nullptr, nullptr, &list));
    std::string longPassword(2300, 'p');
    EXPECT_EQ(TQ_ERR_TOO_LONG, tqLoginMakeCredentials("ab", nullptr, longPassword.c_str(), &list));
    EXPECT_EQ(nullptr, list);
    ASSERT_EQ(0, tqLoginMakeCredentials("id", "cn=me", "p:w", &list));
    const char *text = tqFieldText(list, TQ_TAG_CREDENTIALS);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(nullptr, strstr(text, "p:w"));
    char *plain = nullptr;
    ASSERT_EQ(0, tqTextUnprotectWithKey(TQ_KEY_LOGIN, text, &plain));
    EXPECT_STREQ("id:cn=me:p:w", plain);
    tqMemFree(&plain);
    tqFieldListWipe(list, TQ_TAG_CREDENTIALS);
    EXPECT_EQ('\0', tqFieldText(list, TQ_TAG_CREDENTIALS)[0]);
    tqFieldListFree(&list);
}

} // namespace
