// The archive client end to end over TLS, against the test server's
// archive stand-in with the users of archive-users.json and the sessions of
// archive-sessions.json: the user's right and the archive's address, the
// archive login and its certificate check, logout and drops, searches and
// their polls, summaries, sessions and their events, conference searches,
// and the archive's result codes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/tqos.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqtestsock.h"
#include "tqtestsrv.h"

namespace {

// Start of session a1; the expected event times and search windows are written as offsets from it.
const uint32_t T0 = 1700000000;
// The id a conference search must send. Its braces are the reason seenOf looks for a brace
// followed by a quote.
const char C1[] = "{11111111-2222-3333-4444-555555555555}";

// ---- reading the stand-in's JSON answers (keys sorted)

// The raw value of the first "key": at or after `from`.
std::string value(const std::string &json, const std::string &key, size_t from = 0)
{
    // The match needs the quotes and a colon with no space, so a key that merely ends in the same
    // letters isn't found. A missing key gives <absent>, which a test can tell from an empty
    // string.
    size_t at = json.find("\"" + key + "\":", from);
    if (at == std::string::npos) return "<absent>";
    // Skips the key, its two quotes and the colon: for "id" that is 2 + 3 = 5 characters.
    at += key.size() + 3;
    size_t end = at;
    if (json[at] == '"') {
        // A backslash makes the loop step over the next character, so an escaped quote doesn't end
        // the string. The escapes themselves stay in the returned text.
        for (end = at + 1; end < json.size() && json[end] != '"'; end++)
            if (json[end] == '\\') end++;
        return json.substr(at + 1, end - at - 1);
    }
    // Ends at the first closing bracket, so it suits flat arrays such as a participant list, not
    // nested ones.
    if (json[at] == '[') return json.substr(at, json.find(']', at) - at + 1);
    // Numbers and booleans run up to the next comma or closing brace.
    end = json.find_first_of(",}", at);
    return json.substr(at, end - at);
}

// The decrypted requests of a command, each as its JSON object.
std::vector<std::string> seenOf(const std::string &seen, const std::string &command)
{
    std::vector<std::string> out;
    // Like value(), this relies on JSON without spaces after colons.
    std::string key = "\"command\":\"" + command + "\"";
    for (size_t at = seen.find(key); at != std::string::npos; at = seen.find(key, at + 1)) {
        // Keys come sorted; a conference id before the command holds braces.
        size_t from = seen.rfind("{\"", at), to = seen.find('}', at);
        out.push_back(seen.substr(from, to - from + 1));
    }
    return out;
}

// Adds to the event log the answer that onEvent gives to code 135, which a test sets before it
// logs in.
struct Seen : TqTestEventLog {
    int answer135 = 0;
};

// Both logins pass the address of a Seen as data, so that object must outlive the login. The code
// is stored under the log's lock, which is dropped again before the answer is chosen.
int TQCALLBACK onEvent(RKMM_HANDLE, uint32_t code, uintptr_t data)
{
    Seen *s = reinterpret_cast<Seen *>(data);
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->codes.push_back(code);
    }
    // For code 135, a 0 accepts a server whose certificate didn't verify and a 1 refuses it, as
    // the verification test shows.
    return code == 135 ? s->answer135 : 0;
}

// Atomic because the drop test polls it while waiting for the listener to end.
std::atomic<int> listenersEnded{0};
void onListenerEnded(RKMM_HANDLE) { listenersEnded++; }

// Calls a getter that takes its buffer size by value. The buffer starts as "?", so a getter that
// writes nothing doesn't pass for one that returned an empty text. The result code goes to r when
// the caller asks for it.
template <typename F> std::string text(F getter, int *r = nullptr)
{
    char buffer[512] = "?";
    int rc = getter(buffer, (uint32_t)sizeof buffer);
    if (r) *r = rc;
    return buffer;
}

// A (buffer or null, size in/out) getter.
template <typename F> std::string sized(F getter, int *r = nullptr)
{
    char buffer[512] = "?";
    // Goes in as the capacity; the getter may change it, so each call starts from a fresh value.
    uint32_t size = sizeof buffer;
    int rc = getter(buffer, &size);
    if (r) *r = rc;
    return buffer;
}

// Each test gets a new fixture object, so arc_ and arcEvents_ start afresh, while the static
// members carry the engine, ann's sign-in and the archive address from test to test. Archive
// requests are checked by setting the server's behaviour through control(), calling the engine,
// then reading what arrived through seen() or logged().
class Archive : public ::testing::Test {
protected:
    // The engine starts, and ann signs in to learn the archive's address,
    // once for all the tests; each test has an archive user of its own.
    void SetUp() override
    {
        // Fills ports_ and control_, which the steps below depend on.
        TQ_TESTSRV_ATTACH(ports_, control_);
        ASSERT_TRUE(readArchivePort());
        control("clear");
        control("archive clear");
        control("archive arcset {}");
        // Reading the list of seen requests also empties it. The answer is thrown away here,
        // before the archive login, so a test's first seen() begins with that login.
        control("archive arcseen");
        // Set before any login connects, and again for each test, because one test points it at a
        // file that doesn't exist.
        tqTcpSetCaFile((ports_.dir + "ca.pem").c_str());
        if (!started_) {
            TQSetTextEncoding(0);
            ASSERT_EQ(0, TQInitialize());
            // Set as soon as the engine runs, so TearDownTestSuite shuts it down even when the
            // sign-in below fails.
            started_ = true;
            ASSERT_EQ(0, login("ann", "pw:with:colons", &user_));
            uint16_t port = 0;
            char host[256];
            ASSERT_EQ(0, TQGetArchiveAddressPort(user_, host, sizeof host, &port));
            host_ = host;
            port_ = port;
        }
        // Sign-in isn't tried again once started_ is true; if it gave no handle, each later test
        // stops here.
        ASSERT_NE(0u, user_);
        ASSERT_EQ(0, arcLogin("ann", "pw:with:colons", &arc_));
    }
    void TearDown() override
    {
        // The hook is global and would outlive the test that set it. Clearing it before the logout
        // also keeps that logout out of the listener count.
        tqConnSeams.listenerEnded.store(nullptr);
        // arc_ is 0 when SetUp stopped early. The logout must come before the fixture goes, since
        // the callback writes into arcEvents_.
        if (arc_) TQArcLogout(&arc_);
    }
    static void TearDownTestSuite()
    {
        // The user is logged out and released while the engine still runs; TQDeInitialize comes
        // last.
        if (user_) {
            TQLogout(&user_);
            TQReleaseUser(&user_);
        }
        if (started_) TQDeInitialize();
        started_ = false;
    }

    bool readArchivePort()
    {
        // A port of 0 or less counts as no archive, and SetUp then stops the test.
        archivePort_ = tqTestSrvReadyPort("archive");
        return archivePort_ > 0;
    }

    std::string control(const std::string &line) { return tqTestSrvControl(control_, line); }
    std::string seen() { return control("archive arcseen"); }
    // Counts the command in the server's whole log. Unlike seen(), reading the log doesn't empty
    // it, so tests take a count before and compare it afterwards.
    int logged(const std::string &command)
    {
        std::string all = control("archive log");
        std::string key = "\"command\":\"" + command + "\"";
        int n = 0;
        for (size_t at = all.find(key); at != std::string::npos; at = all.find(key, at + 1)) n++;
        return n;
    }

    int login(const char *id, const char *password, RKMM_HANDLE *h)
    {
        // The sign-in lasts across tests, so its events go to the static events_ and not to a
        // member that dies with one fixture.
        return TQLogin(id, password, nullptr, nullptr, "localhost", (uint16_t)ports_.tls, onEvent,
                       reinterpret_cast<uintptr_t>(&events_), h);
    }
    int arcLogin(const char *id, const char *password, RKMM_HANDLE *h, const char *second = nullptr,
                 TQ_EVENT_CALLBACK callback = onEvent)
    {
        // The helper takes the second id last, as most tests have none, and moves it to third
        // place here. Handles from this call report to arcEvents_, so a test must log out any it
        // opens besides arc_.
        return TQArcLogin(id, password, second, host_.c_str(), port_, callback, reinterpret_cast<uintptr_t>(&arcEvents_),
                          h);
    }

    // A session search for ann's sessions that mention lunch in the first
    // two hours: the sessions a1 and a2.
    RKMM_HANDLE lunchSearch()
    {
        // The checks are EXPECT because the ASSERT macros can't be used in a function that returns
        // a value. The caller owns the handle and must release it.
        RKMM_HANDLE s = 0;
        EXPECT_EQ(0, TQArcCreateSearch(arc_, &s));
        EXPECT_EQ(0, TQArcDefineQuery(s, "ann", 0, T0 + 7200, "lunch"));
        EXPECT_EQ(0, TQArcSearch(s, 10, 10));
        return s;
    }
    // The results page of a finished search.
    RKMM_HANDLE lunchResults()
    {
        RKMM_HANDLE s = lunchSearch(), results = 0;
        uint16_t status = 0;
        uint32_t count = 0;
        EXPECT_EQ(0, TQArcGetResults(s, &status, &results, &count));
        EXPECT_EQ(2, status);
        // The search is released before the page is returned: a page stays usable without its
        // search. The caller releases the page.
        EXPECT_EQ(0, TQArcReleaseSearch(&s));
        return results;
    }
    RKMM_HANDLE hit(RKMM_HANDLE results, uint32_t index)
    {
        // Each call gives a handle that the caller must release. A failed lookup is reported and
        // returns 0.
        RKMM_HANDLE h = 0;
        EXPECT_EQ(0, TQArcGetSearchResult(results, index, &h));
        return h;
    }

    TqTestSrvPorts ports_;
    TqTestSocket control_;
    Seen arcEvents_;
    RKMM_HANDLE arc_ = 0;
    int archivePort_ = 0;
    static Seen events_;
    static bool started_;
    static RKMM_HANDLE user_;
    static std::string host_;
    static uint16_t port_;
};
Seen Archive::events_;
bool Archive::started_ = false;
RKMM_HANDLE Archive::user_ = 0;
std::string Archive::host_;
uint16_t Archive::port_ = 0;

// ---------------------------------------------------------------- rights and address

TEST_F(Archive, TheLoginReplyGivesTheRightAndTheStandInsAddress)
{
    EXPECT_EQ("localhost", host_);
    EXPECT_EQ(archivePort_, port_);
    // The address column is the expected result code of the address lookup, not an address; 0
    // means that it succeeds.
    struct Case {
        const char *id;
        uint32_t allowed;
        int address;
    } cases[] = {
        {"ann", 1, 0},
        {"cy", 0, 0xD11C},   // "163" is not "1"
        {"dee", 1, 0xD13A},  // no archive host
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        RKMM_HANDLE u = 0;
        // ann is the only id here starting with a; the other two use their id as password.
        ASSERT_EQ(0, login(c.id, c.id[0] == 'a' ? "pw:with:colons" : c.id, &u));
        // Starts at 7, a value no row expects, so cy's 0 must really have been written.
        uint32_t allowed = 7;
        EXPECT_EQ(0, TQCanArchiveSearch(u, &allowed));
        EXPECT_EQ(c.allowed, allowed);
        // Large enough for "localhost" in the first lookup. The second lookup passes a size of 4,
        // which can't hold its nine letters, and must fail.
        char host[256] = "?";
        uint16_t port = 7;
        EXPECT_EQ(c.address, TQGetArchiveAddressPort(u, host, sizeof host, &port));
        // A failed lookup must clear the port rather than leave the 7.
        if (c.address) { EXPECT_EQ(0, port); }
        // A buffer too small for the host.
        if (!c.address) { EXPECT_EQ(0xD11D, TQGetArchiveAddressPort(u, host, 4, &port)); }
        TQLogout(&u);
        TQReleaseUser(&u);
    }
}

// ---------------------------------------------------------------- login and logout

TEST_F(Archive, LoginSendsTheCredentialsAndReportsTheServersAnswer)
{
    std::vector<std::string> logins = seenOf(seen(), "login");
    // Only the login from SetUp can be in the list, as it was emptied just before.
    ASSERT_EQ(1u, logins.size());
    EXPECT_EQ("ann", value(logins[0], "id"));
    // SetUp passed null as the second id, and it shows up as an empty text.
    EXPECT_EQ("", value(logins[0], "second"));
    EXPECT_EQ("true", value(logins[0], "password_ok"));

    // An expired password still gives a usable archive user.
    RKMM_HANDLE ben = 0, search = 0;
    // The call returns an error code and still sets the handle. The search that follows proves
    // that the handle works, so a caller mustn't treat every nonzero result as having no user.
    ASSERT_EQ(0xD10B, arcLogin("ben", "ben", &ben, "second-id"));
    EXPECT_NE(0u, ben);
    logins = seenOf(seen(), "login");
    ASSERT_EQ(1u, logins.size());
    EXPECT_EQ("second-id", value(logins[0], "second"));
    ASSERT_EQ(0, TQArcCreateSearch(ben, &search));
    EXPECT_EQ(0, TQArcDefineQuery(search, "ben", 0, 0xFFFFFFFF, nullptr));
    EXPECT_EQ(0, TQArcSearch(search, 1, 1));
    EXPECT_EQ(0, TQArcReleaseSearch(&search));
    EXPECT_EQ(0, TQArcLogout(&ben));
    EXPECT_EQ(0u, ben);

    // Shared by the three failing logins below, none of which may set it.
    RKMM_HANDLE bad = 0;
    EXPECT_EQ(0xD10C, arcLogin("ann", "wrong", &bad));
    EXPECT_EQ(0u, bad);
    EXPECT_EQ(0xD101, arcLogin("ann", nullptr, &bad));
    // At 256 characters the host name is refused as too long, and no handle comes back.
    std::string host(256, 'h');
    EXPECT_EQ(0xD11D, TQArcLogin("ann", "pw:with:colons", nullptr, host.c_str(), port_, onEvent, 0, &bad));
    EXPECT_EQ(0u, bad);
    EXPECT_EQ(0xD101, TQArcLogout(nullptr));
}

TEST_F(Archive, AServerThatFailsVerificationIsAskedAboutAtTheArchiveCallback)
{
    // A CA file that cannot be read: no chain verifies.
    tqTcpSetCaFile((ports_.dir + "no-such-ca.pem").c_str());
    // With a callback the answer decides: 1 refuses, 0 lets the login go on. Without one nobody
    // can accept the server, so the login fails and no 135 is logged.
    struct Case {
        bool callback;
        int answer;
        int result;
    } cases[] = {{true, 1, 0xD164}, {false, 0, 0xD164}, {true, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // Emptied for each row, because the count of 135 below is meant for one login.
        arcEvents_.codes.clear();
        arcEvents_.answer135 = c.answer;
        RKMM_HANDLE h = 0;
        EXPECT_EQ(c.result, arcLogin("ann", "pw:with:colons", &h, nullptr, c.callback ? onEvent : nullptr));
        EXPECT_EQ(c.callback ? 1 : 0, arcEvents_.count(135));
        // A handle exists exactly when the login succeeded.
        EXPECT_EQ(c.result == 0, h != 0);
        if (h) { EXPECT_EQ(0, TQArcLogout(&h)); }
    }
    tqTcpSetCaFile((ports_.dir + "ca.pem").c_str());
}

TEST_F(Archive, LogoutEndsTheListenerAndADropRaisesNoEvent)
{
    // Installed before the logout so that the end of arc_'s listener is counted.
    tqConnSeams.listenerEnded.store(onListenerEnded);
    int before = listenersEnded.load(), logouts = logged("logout");
    EXPECT_EQ(0, TQArcLogout(&arc_));
    EXPECT_EQ(0u, arc_);
    // Read straight after the logout without waiting, so TQArcLogout may return only once the
    // listener has ended.
    EXPECT_EQ(before + 1, listenersEnded.load());
    EXPECT_EQ(logouts + 1, logged("logout"));

    // The newest open session of the stand-in is this archive user's.
    ASSERT_EQ(0, arcLogin("ann", "pw:with:colons", &arc_));
    std::string all = control("archive sessions");
    int id = 0;
    // Keys are sorted, so the first "id" after "closed" belongs to the same session. The largest
    // id among the open ones is the newest.
    for (size_t at = all.find("\"closed\":false"); at != std::string::npos; at = all.find("\"closed\":false", at + 1))
        id = std::max(id, atoi(value(all, "id", at).c_str()));
    ASSERT_GT(id, 0);
    before = listenersEnded.load();
    control("archive drop " + std::to_string(id));
    // Waits for the drop to reach the client, at most 1000 steps of 10 ms, about ten seconds. The
    // check below fails if the listener is still running then.
    for (int i = 0; i < 1000 && listenersEnded.load() == before; i++) tqOsSleep(10);
    EXPECT_EQ(before + 1, listenersEnded.load());
    EXPECT_EQ(0, arcEvents_.count(114));
    EXPECT_EQ(0, arcEvents_.count(115));
    RKMM_HANDLE s = 0;
    ASSERT_EQ(0, TQArcCreateSearch(arc_, &s));
    // Creating and defining a search still succeed on the dropped connection; the loss shows when
    // the search is sent.
    EXPECT_EQ(0, TQArcDefineQuery(s, "ann", 0, 1, nullptr));
    EXPECT_EQ(0x890F, TQArcSearch(s, 1, 1));
    EXPECT_EQ(0, TQArcReleaseSearch(&s));
    // Checked again because the failed send could also have raised the event.
    EXPECT_EQ(0, arcEvents_.count(115));
}

// ---------------------------------------------------------------- searches

TEST_F(Archive, ASearchSendsItsProtectedQueryAndItsRange)
{
    // The last hit sent is first + count - 1, and the last wanted is first + maximum - 1. Starting
    // at 101 with 100 and 100, both are 200. In the final row 2 + 4294967295 - 1 would pass 32
    // bits, so the last stays at 4294967295, while the wanted one is 2 + 3 - 1 = 4.
    struct Case {
        uint32_t first, count, maximum;
        const char *sentFirst, *sentLast, *sentWanted;
    } cases[] = {
        {1, 100, 100, "1", "100", "100"},
        {101, 100, 100, "101", "200", "200"},
        {1, 0xFFFFFFFF, 0xFFFFFFFF, "1", "4294967295", "4294967295"},
        {2, 0xFFFFFFFF, 3, "2", "4294967295", "4"}, // the sum ends at the top
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentLast);
        RKMM_HANDLE s = 0;
        ASSERT_EQ(0, TQArcCreateSearch(arc_, &s));
        // The ampersand must arrive unchanged after its trip inside the query.
        ASSERT_EQ(0, TQArcDefineQuery(s, "ann", 5, 0xFFFFFFFF, "lunch & more"));
        ASSERT_EQ(0, TQArcAddParticipant(s, "bob"));
        // TQArcSearch has no first argument and starts at 1, so rows starting elsewhere need the
        // ranged call.
        EXPECT_EQ(0, c.first == 1 ? TQArcSearch(s, c.count, c.maximum) : TQArcRangedSearch(s, c.first, c.count, c.maximum));
        uint32_t id = 0;
        EXPECT_EQ(0, TQArcGetSearchID(s, &id));
        EXPECT_GT(id, 1000u);
        std::vector<std::string> sent = seenOf(seen(), "searcharchive");
        ASSERT_EQ(1u, sent.size());
        // The participant named in the definition comes first, then the added one.
        EXPECT_EQ("[\"ann\",\"bob\"]", value(sent[0], "participants"));
        EXPECT_EQ("lunch & more", value(sent[0], "text"));
        EXPECT_EQ("5", value(sent[0], "start"));
        EXPECT_EQ("4294967295", value(sent[0], "end"));
        EXPECT_EQ(c.sentFirst, value(sent[0], "first"));
        EXPECT_EQ(c.sentLast, value(sent[0], "last"));
        EXPECT_EQ(c.sentWanted, value(sent[0], "last_wanted"));
        // An ordinary search sends kind 1; a conference search sends 2.
        EXPECT_EQ("1", value(sent[0], "kind"));
        EXPECT_EQ(0, TQArcReleaseSearch(&s));
    }
    // The open end travels as its decimal text.
    std::string log = control("archive log");
    EXPECT_NE(std::string::npos, log.find("\"tag\":166,\"text\":\"4294967295\"")) << log;
}

TEST_F(Archive, PollsFollowTheServersStatusAndStopOnlyWhileActive)
{
    // Each poll takes the next status from this list.
    control("archive arcset {\"states\":[1,7,8,9,2]}");
    int polled = logged("getarcresults");
    RKMM_HANDLE s = lunchSearch(), results = 0;
    // Statuses 1, 7 and 8 bring no hits yet. Status 9 brings a page while the search goes on, and
    // 2 ends it. The sixth poll repeats status 2 without a page, because the finished search has
    // already handed over its hits.
    struct Poll {
        uint16_t status;
        uint32_t count;
        bool page;
    } polls[] = {{1, 0, false}, {7, 0, false}, {8, 0, false}, {9, 2, true}, {2, 2, true}, {2, 0, false}};
    for (const Poll &p : polls) {
        SCOPED_TRACE(p.status);
        uint16_t status = 0;
        // Preset to 7 so that an expected count of 0 must be written by the call.
        uint32_t count = 7;
        EXPECT_EQ(0, TQArcGetResults(s, &status, &results, &count));
        EXPECT_EQ(p.status, status);
        EXPECT_EQ(p.count, count);
        EXPECT_EQ(p.page, results != 0);
        if (results) {
            uint32_t hits = 0;
            EXPECT_EQ(0, TQArcGetAvailHits(results, &hits));
            EXPECT_EQ(2u, hits);
            EXPECT_EQ(0, TQArcReleaseResults(&results));
        }
    }
    // The last poll found the search finished and sent nothing.
    EXPECT_EQ(polled + 5, logged("getarcresults"));
    // Stopping a finished search succeeds and changes its local status to 4, as the next poll
    // shows.
    EXPECT_EQ(0, TQArcStopSearch(s));
    uint16_t status = 0;
    uint32_t count = 7;
    EXPECT_EQ(0, TQArcGetResults(s, &status, &results, &count));
    EXPECT_EQ(4, status);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, results);
    EXPECT_EQ(0, TQArcReleaseSearch(&s));

    // Still searching: stopping tells the server; a search never started,
    // or already stopped, sends nothing.
    control("archive arcset {\"states\":[1]}");
    s = lunchSearch();
    RKMM_HANDLE idle = 0;
    // Never given a query or started, so stopping it has nothing to tell the server.
    ASSERT_EQ(0, TQArcCreateSearch(arc_, &idle));
    EXPECT_EQ(0, TQArcStopSearch(idle));
    EXPECT_EQ(0, TQArcStopSearch(s));
    EXPECT_EQ(0, TQArcStopSearch(s));
    std::vector<std::string> stops = seenOf(seen(), "stopsearch");
    // Three stops were called here, on idle once and on s twice, and one request arrived. The list
    // was last emptied in SetUp, so the stop of the finished search above sent nothing either.
    ASSERT_EQ(1u, stops.size());
    uint32_t id = 0;
    TQArcGetSearchID(s, &id);
    EXPECT_EQ(std::to_string(id), value(stops[0], "id"));
    EXPECT_EQ(0, TQArcReleaseSearch(&s));
    EXPECT_EQ(0, TQArcReleaseSearch(&idle));
}

TEST_F(Archive, SearchArgumentsAndStatesAreChecked)
{
    RKMM_HANDLE s = 0, fresh = 0;
    ASSERT_EQ(0, TQArcCreateSearch(arc_, &s));
    ASSERT_EQ(0, TQArcCreateSearch(arc_, &fresh));
    uint16_t status = 0;
    uint32_t count = 0;
    RKMM_HANDLE results = 0;
    // Starting without a query and polling without one give different codes.
    EXPECT_EQ(0xD122, TQArcSearch(s, 1, 1));                          // no query
    EXPECT_EQ(0xD101, TQArcGetResults(s, &status, &results, &count)); // no query
    // s has no query yet, but the zero count is reported instead: the arguments are checked before
    // the state.
    EXPECT_EQ(0xD101, TQArcSearch(s, 0, 1));
    EXPECT_EQ(0xD101, TQArcAddParticipant(s, ""));
    // Not a search: refused, and nothing is released.
    uint32_t id = 0;
    EXPECT_EQ(0xD120, TQArcSearch(arc_, 1, 1));
    EXPECT_EQ(0xD120, TQArcGetSearchID(arc_, &id));
    // A copy, so that a release which wrongly cleared its argument couldn't lose the archive user
    // that TearDown logs out.
    RKMM_HANDLE notSearch = arc_;
    EXPECT_EQ(0xD120, TQArcReleaseSearch(&notSearch));
    EXPECT_EQ(arc_, notSearch);
    // The two sides of the length limit: 767 characters fit and 768 don't, both for an added
    // participant and for the user in a definition.
    std::string id767(767, 'x'), id768(768, 'x');
    EXPECT_EQ(0, TQArcAddParticipant(s, id767.c_str()));
    EXPECT_EQ(0xD11D, TQArcAddParticipant(s, id768.c_str()));
    EXPECT_EQ(0xD11D, TQArcDefineQuery(fresh, id768.c_str(), 0, 1, nullptr));
    EXPECT_EQ(0xD122, TQArcSearch(fresh, 1, 1)); // the failed definition left none

    // Status 9 keeps the search active after a poll, which the refusals below need.
    control("archive arcset {\"states\":[9]}");
    ASSERT_EQ(0, TQArcDefineQuery(s, "ann", 0, 1, nullptr));
    ASSERT_EQ(0, TQArcSearch(s, 1, 1));
    // Once started, the query is fixed: defining it anew or adding a participant gives 0xD113.
    EXPECT_EQ(0xD113, TQArcDefineQuery(s, "ann", 0, 1, nullptr));
    EXPECT_EQ(0xD113, TQArcAddParticipant(s, "bob"));
    EXPECT_EQ(0, TQArcGetResults(s, &status, &results, &count));
    EXPECT_EQ(9, status);
    TQArcReleaseResults(&results);
    EXPECT_EQ(0xD113, TQArcSearch(s, 1, 1)); // status 9 is active
    // Stopped, the same query may start again.
    EXPECT_EQ(0, TQArcStopSearch(s));
    // No new definition is needed, so stopping keeps the query.
    EXPECT_EQ(0, TQArcSearch(s, 1, 1));
    EXPECT_EQ(0, TQArcReleaseSearch(&s));
    EXPECT_EQ(0, TQArcReleaseSearch(&fresh));
}

// ---------------------------------------------------------------- summaries and sessions

TEST_F(Archive, SummariesOfAPage)
{
    RKMM_HANDLE results = lunchResults();
    RKMM_HANDLE first = hit(results, 0), second = hit(results, 1), none = 0;
    // The page holds two hits, at 0 and 1, so index 2 is the first past its end.
    EXPECT_EQ(0xD116, TQArcGetSearchResult(results, 2, &none));

    uint32_t time = 0, type = 0, count = 0;
    EXPECT_EQ(0, TQArcGetSessionStartTime(first, &time));
    EXPECT_EQ(T0, time);
    EXPECT_EQ(0, TQArcGetConferenceType(first, &type));
    EXPECT_EQ(1u, type);
    // The summary comes back as plain text with its angle brackets and ampersand, not as markup
    // escapes.
    EXPECT_EQ("Hi <all> & bye", text([&](char *b, uint32_t n) { return TQArcGetSummaryText(first, b, n); }));
    EXPECT_EQ(0, TQArcGetParticipantCount(first, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ("cn=bob,o=quillet", text([&](char *b, uint32_t n) { return TQArcGetParticipant(first, 1, b, n); }));
    EXPECT_EQ("Bob", text([&](char *b, uint32_t n) { return TQArcGetParticipantFirstName(first, 1, b, n); }));
    EXPECT_EQ("Brown", text([&](char *b, uint32_t n) { return TQArcGetParticipantLastName(first, 1, b, n); }));
    EXPECT_EQ("Bob B", text([&](char *b, uint32_t n) { return TQArcGetParticipantFullName(first, 1, b, n); }));
    // The hit itself names every participant: nothing was fetched.
    EXPECT_TRUE(seenOf(seen(), "getarcsession").empty());

    // A hit without participants fetches its session for them; its
    // reference has no file and so no length either.
    type = 0;
    EXPECT_EQ(0, TQArcGetConferenceType(second, &type));
    EXPECT_EQ(1u, type); // no type attribute
    // The count is what makes the engine fetch session a2. The participant calls after it use that
    // session, which is why one request is expected in all.
    EXPECT_EQ(0, TQArcGetParticipantCount(second, &count));
    EXPECT_EQ(2u, count);
    // Names keep the case in which the archive holds them.
    EXPECT_EQ("CN=ANN,O=QUILLET", text([&](char *b, uint32_t n) { return TQArcGetParticipant(second, 0, b, n); }));
    EXPECT_EQ("cn=dee,o=quillet", text([&](char *b, uint32_t n) { return TQArcGetParticipant(second, 1, b, n); }));
    std::vector<std::string> fetched = seenOf(seen(), "getarcsession");
    ASSERT_EQ(1u, fetched.size());
    EXPECT_EQ("<info><aid>a2</aid></info>", value(fetched[0], "request"));

    // The session of a hit is fetched once, then handed out again.
    RKMM_HANDLE a = 0, b = 0;
    ASSERT_EQ(0, TQArcGetSession(first, &a));
    ASSERT_EQ(0, TQArcGetSession(first, &b));
    // Both calls return the same handle, and one request went out. Each get is still paired with a
    // release of its own below.
    EXPECT_EQ(a, b);
    fetched = seenOf(seen(), "getarcsession");
    ASSERT_EQ(1u, fetched.size());
    EXPECT_EQ("<info><aid>a1</aid><file>f1.arc</file><slen>321</slen></info>", value(fetched[0], "request"));
    TQArcReleaseSession(&a);
    TQArcReleaseSession(&b);
    TQArcReleaseSearchResult(&first);
    TQArcReleaseSearchResult(&second);
    TQArcReleaseResults(&results);
}

TEST_F(Archive, TheEventsOfASession)
{
    RKMM_HANDLE results = lunchResults(), summary = hit(results, 0), session = 0;
    ASSERT_EQ(0, TQArcGetSession(summary, &session));
    uint32_t count = 0;
    ASSERT_EQ(0, TQArcGetEventCount(session, &count));
    // The event whose pidx is past the list is left out, and only it.
    ASSERT_EQ(5u, count);
    // A null target means that the event has none and its getter must fail; a null plain means
    // that the clear text isn't compared for that row.
    struct Expect {
        uint32_t type, time;
        const char *source, *sourceFirst, *target, *targetFirst, *message, *plain;
        uint32_t textType;
        uint16_t notifyType;
    } expect[] = {
        {1, T0, "cn=bob,o=quillet", "Bob", nullptr, nullptr, "", nullptr, 0, 0},
        {4, T0 + 1, "cn=ann,o=quillet", "Ann", "cn=cy,o=quillet", "Cy", "", nullptr, 0, 0},
        {6, T0 + 2, "cn=bob,o=quillet", "Bob", nullptr, nullptr, "<b>lunch?</b>", "lunch?", 1, 3},
        {6, T0 + 4, "cn=ann,o=quillet", "Ann", nullptr, nullptr, "", "", 0, 0},       // empty CDATA and txt
        {13, T0 + 5, "cn=bob,o=quillet", "Bob", nullptr, nullptr, "", "away", 0, 0}, // source from sidx
    };
    for (uint32_t i = 0; i < count; i++) {
        const Expect &x = expect[i];
        SCOPED_TRACE(i);
        RKMM_HANDLE e = 0;
        ASSERT_EQ(0, TQArcGetEvent(session, i, &e));
        // The outputs start at 9, which no row expects, so the zeros in the table must have been
        // written by the getters.
        uint32_t type = 0, time = 0, textType = 9;
        uint16_t notifyType = 9;
        EXPECT_EQ(0, TQArcGetEventType(e, &type));
        EXPECT_EQ(x.type, type);
        EXPECT_EQ(0, TQArcGetEventTime(e, &time));
        EXPECT_EQ(x.time, time);
        EXPECT_EQ(x.source, text([&](char *b, uint32_t n) { return TQArcGetEventSource(e, b, n); }));
        EXPECT_EQ(x.sourceFirst, sized([&](char *b, uint32_t *n) { return TQArcGetEventSourceFirstName(e, b, n); }));
        int r = 0;
        // The code is kept because an event without a target is recognised by its result, 0xD10E,
        // not by an empty text.
        std::string target = sized([&](char *b, uint32_t *n) { return TQArcGetEventTarget(e, b, n); }, &r);
        if (x.target) {
            EXPECT_EQ(x.target, target);
            EXPECT_EQ(x.targetFirst, sized([&](char *b, uint32_t *n) { return TQArcGetEventTargetFirstName(e, b, n); }));
        } else {
            EXPECT_EQ(0xD10E, r);
        }
        EXPECT_EQ(x.message, text([&](char *b, uint32_t n) { return TQArcGetEventText(e, b, n); }));
        std::string plain = sized([&](char *b, uint32_t *n) { return TQArcGetEventClearText(e, b, n); });
        if (x.plain) { EXPECT_EQ(x.plain, plain); }
        EXPECT_EQ(0, TQArcGetEventTextType(e, &textType));
        EXPECT_EQ(x.textType, textType);
        EXPECT_EQ(0, TQArcGetEventNotificationType(e, &notifyType));
        EXPECT_EQ(x.notifyType, notifyType);
        TQArcReleaseEvent(&e);
    }
    TQArcReleaseSession(&session);
    TQArcReleaseSearchResult(&summary);
    TQArcReleaseResults(&results);
}

TEST_F(Archive, BrokenTextsFromTheArchiveAreRefused)
{
    // Session texts: each summary fetches its session under one switch.
    struct SessionCase {
        const char *malform;
    } sessions[] = {{"no_conv_end"}, {"truncated"}, {"deep"}};
    // One good page serves all three rows. It is fetched before any switch is set, and each row
    // takes a new summary from it, so no earlier session can be reused.
    RKMM_HANDLE results = lunchResults();
    for (const SessionCase &c : sessions) {
        SCOPED_TRACE(c.malform);
        control(std::string("archive arcset {\"malform\":\"") + c.malform + "\"}");
        RKMM_HANDLE summary = hit(results, 0), session = 0;
        // Which error comes back isn't fixed, only that there is one and that no session handle is
        // given.
        EXPECT_NE(0, TQArcGetSession(summary, &session));
        EXPECT_EQ(0u, session);
        TQArcReleaseSearchResult(&summary);
    }
    control("archive arcset {}");
    // With the switch off the same hit yields its session, so the failed fetches left nothing
    // behind on the page.
    RKMM_HANDLE summary = hit(results, 0), session = 0;
    EXPECT_EQ(0, TQArcGetSession(summary, &session));
    TQArcReleaseSession(&session);
    TQArcReleaseSearchResult(&summary);
    TQArcReleaseResults(&results);

    // Results pages: a len beyond its text, a page cut short, elements
    // nested too deep: no hit is taken from the broken part.
    struct PageCase {
        const char *malform;
        uint32_t maxHits;
    } pages[] = {{"huge_len", 0}, {"truncated", 1}, {"deep", 0}};
    for (const PageCase &c : pages) {
        SCOPED_TRACE(c.malform);
        control(std::string("archive arcset {\"malform\":\"") + c.malform + "\"}");
        // The poll itself succeeds on a broken page and returns a handle; the damage shows when
        // hits are taken from it.
        results = lunchResults();
        ASSERT_NE(0u, results);
        uint32_t n = 0;
        RKMM_HANDLE h = 0;
        // Stops at the first index that fails, so n ends as the number of hits the page gave.
        while (TQArcGetSearchResult(results, n, &h) == 0) {
            TQArcReleaseSearchResult(&h);
            n++;
        }
        EXPECT_LE(n, c.maxHits);
        TQArcReleaseResults(&results);
    }
}

TEST_F(Archive, RepliesWithoutTheirFieldsAreErrors)
{
    // The next searcharchive gets an answer without fields, and only that one.
    control("archive set {\"command\":\"searcharchive\",\"fields\":[],\"times\":1}");
    RKMM_HANDLE s = 0;
    ASSERT_EQ(0, TQArcCreateSearch(arc_, &s));
    ASSERT_EQ(0, TQArcDefineQuery(s, "ann", 0, 1, nullptr));
    // The reply reports no failure, but without its fields the search can't go on.
    EXPECT_EQ(0xD10E, TQArcSearch(s, 1, 1));
    // Asking for the id still succeeds and must overwrite the 7 with 0, as the server never gave
    // one.
    uint32_t id = 7;
    EXPECT_EQ(0, TQArcGetSearchID(s, &id));
    EXPECT_EQ(0u, id);
    TQArcReleaseSearch(&s);

    // The page and its hit are taken before the override is set, so the empty answer falls on the
    // session fetch alone.
    RKMM_HANDLE results = lunchResults(), summary = hit(results, 0), session = 0;
    control("archive set {\"command\":\"getarcsession\",\"fields\":[],\"times\":1}");
    // A session reply without its fields has a code of its own, unlike the 0xD10E of the search.
    EXPECT_EQ(0xD13C, TQArcGetSession(summary, &session));
    EXPECT_EQ(0u, session);
    TQArcReleaseSearchResult(&summary);
    TQArcReleaseResults(&results);
}

// ---------------------------------------------------------------- conference searches

TEST_F(Archive, AConferenceSearchCollectsTheSessionsOfAConversation)
{
    RKMM_HANDLE results = lunchResults(), summary = hit(results, 0), search = 0, conference = 0;
    // Set after lunchResults, whose own search needs to finish at its first poll. Here the first
    // poll gives one hit with status 9, and the second gives the other with status 2.
    control("archive arcset {\"states\":[9,2],\"per_poll\":1}");
    // Drops the requests of the lunch search, so one searcharchive is left to count below.
    seen();
    ASSERT_EQ(0, TQArcCreateConferenceSearch(summary, 10, 10, &search));
    std::vector<std::string> sent = seenOf(seen(), "searcharchive");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("2", value(sent[0], "kind"));
    EXPECT_EQ(C1, value(sent[0], "cid"));
    // The window reaches 172800 seconds, two days, to each side of the hit's start: from
    // 1699827200 to 1700172800.
    EXPECT_EQ(std::to_string(T0 - 172800), value(sent[0], "start"));
    EXPECT_EQ(std::to_string(T0 + 172800), value(sent[0], "end"));

    uint16_t status = 0;
    uint32_t count = 0, n = 0;
    EXPECT_EQ(0, TQArcGetConferenceResults(search, &status, &conference, &count));
    EXPECT_EQ(9, status);
    EXPECT_EQ(1u, count);
    ASSERT_NE(0u, conference);
    // Remembers the handle to show that the second poll adds to the same conference instead of
    // making a new one. It is only a copy and isn't released.
    RKMM_HANDLE kept = conference;
    EXPECT_EQ(0, TQArcGetConferenceResults(search, &status, &conference, &count));
    EXPECT_EQ(2, status);
    // The count is the total so far, not the number this poll added.
    EXPECT_EQ(2u, count); // a1 and a2; a4 lies outside the window
    EXPECT_EQ(kept, conference);
    EXPECT_EQ(0, TQArcConferenceGetAvailHits(conference, &n));
    EXPECT_EQ(2u, n);
    // ann is in both sessions, once in upper case: listed once. The users
    // inside a1's events count as its participants too, and the entries of
    // one session are not compared with each other.
    EXPECT_EQ(0, TQArcConferenceGetParticipantCount(conference, &n));
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < n; i++)
        ids.push_back(text([&](char *b, uint32_t size) { return TQArcConferenceGetParticipant(conference, i, b, size); }));
    // Session a1 gives ann, bob, bob and cy, with the second bob kept because entries of one
    // session aren't compared. From a2, ann matches the one already listed regardless of case, so
    // only dee is added.
    EXPECT_EQ((std::vector<std::string>{"cn=ann,o=quillet", "cn=bob,o=quillet", "cn=bob,o=quillet", "cn=cy,o=quillet",
                                        "cn=dee,o=quillet"}),
              ids);
    uint32_t start = 0, end = 0;
    EXPECT_EQ(0, TQArcConferenceGetStartTime(conference, &start));
    EXPECT_EQ(0, TQArcConferenceGetEndTime(conference, &end));
    EXPECT_EQ(T0, start);
    EXPECT_EQ(T0 + 3600, end);

    TQArcReleaseConference(&conference);
    TQArcReleaseSearch(&search);
    TQArcReleaseSearchResult(&summary);
    TQArcReleaseResults(&results);
}

TEST_F(Archive, TheConferenceWindowEndsAtTheEdgesOfTime)
{
    // zed's sessions lie at 100 and at 0xFFFFFF00 seconds.
    RKMM_HANDLE s = 0, results = 0;
    ASSERT_EQ(0, TQArcCreateSearch(arc_, &s));
    ASSERT_EQ(0, TQArcDefineQuery(s, "zed", 0, 0xFFFFFFFF, nullptr));
    ASSERT_EQ(0, TQArcSearch(s, 10, 10));
    uint16_t status = 0;
    uint32_t count = 0;
    // One poll finishes the search, as SetUp cleared any list of states.
    ASSERT_EQ(0, TQArcGetResults(s, &status, &results, &count));
    ASSERT_EQ(2u, count);
    // For the start at 100 the lower edge would be negative and becomes 0, while the upper is 100
    // + 172800 = 172900. For 4294967040 the lower edge is 4294794240, and the upper would pass 32
    // bits, so it ends at 4294967295.
    const char *windows[][2] = {{"0", "172900"}, {"4294794240", "4294967295"}};
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        RKMM_HANDLE summary = hit(results, i), conference = 0;
        // Emptied in each round so that one request, this round's, is expected.
        seen();
        ASSERT_EQ(0, TQArcCreateRangedConferenceSearch(summary, 1, 5, 5, &conference));
        std::vector<std::string> sent = seenOf(seen(), "searcharchive");
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(windows[i][0], value(sent[0], "start"));
        EXPECT_EQ(windows[i][1], value(sent[0], "end"));
        // Despite its name the variable holds a search handle, hence the release call for
        // searches.
        TQArcReleaseSearch(&conference);
        TQArcReleaseSearchResult(&summary);
    }
    TQArcReleaseResults(&results);
    TQArcReleaseSearch(&s);
}

TEST_F(Archive, APollCountsTheHitsItsAnswerNames)
{
    // Raw reply fields: status 2 is a finished search, and the page has no items at all, so the
    // count can only come from the range.
    const std::string status = "{\"tag\":179,\"type\":6,\"value\":2}", page = "{\"tag\":134,\"type\":15,\"items\":[]}";
    auto range = [](int first, int last) {
        return "{\"tag\":183,\"type\":8,\"value\":" + std::to_string(first) + "},{\"tag\":184,\"type\":8,\"value\":" +
               std::to_string(last) + "}";
    };
    // The count is last - first + 1: 3 to 5 gives 3. A reversed range or a first of 0 counts as no
    // hits but still hands over the page. Without a page the count is 0 although the range names
    // three.
    struct Case {
        std::string fields;
        uint32_t count;
        bool results;
    } cases[] = {
        {status + "," + range(3, 5) + "," + page, 3, true},
        {status + "," + range(5, 3) + "," + page, 0, true}, // last before first
        {status + "," + range(0, 3) + "," + page, 0, true},
        {status + "," + range(1, 3), 0, false},             // no page
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        RKMM_HANDLE s = lunchSearch(), results = 0;
        // Set once the search has started, so it replaces the answer to the poll below.
        control("archive set {\"command\":\"getarcresults\",\"times\":1,\"fields\":[" + c.fields + "]}");
        uint16_t st = 0;
        uint32_t count = 7;
        EXPECT_EQ(0, TQArcGetResults(s, &st, &results, &count));
        EXPECT_EQ(2, st);
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.results, results != 0);
        RKMM_HANDLE none = 0;
        // Even where the count says 3 there is no hit to take, and the code differs from the
        // 0xD116 of an index past the end.
        if (results) { EXPECT_EQ(0xD101, TQArcGetSearchResult(results, 0, &none)); } // a page without hit list
        TQArcReleaseResults(&results);
        TQArcReleaseSearch(&s);
    }
}

// ---------------------------------------------------------------- result codes

TEST_F(Archive, TheArchivesResultsAreMapped)
{
    // Several server codes share one engine code, so a caller can't tell from the result which of
    // them was sent.
    struct Case {
        uint32_t server;
        int engine;
    } cases[] = {
        {0x1501, 0xD13C}, {0x1509, 0xD13C}, {0xD21A, 0xD13C}, {0xD23E, 0xD13C},
        {0x1702, 0xD148}, {0xD226, 0xD148},
        {0x1707, 0xD147}, {0x1708, 0xD147}, {0xD22B, 0xD147}, {0xD22C, 0xD147},
        {0xD1F0, 0xD1F0}, // any other passes unchanged
    };
    RKMM_HANDLE s = 0;
    ASSERT_EQ(0, TQArcCreateSearch(arc_, &s));
    ASSERT_EQ(0, TQArcDefineQuery(s, "ann", 0, 1, nullptr));
    // One search serves all rows. A refused start must leave it inactive, or the next row would
    // get 0xD113 instead of its mapped code.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        // The code is sent in decimal, 0x1501 as 5377, and applies to one reply, so each row sets
        // its own.
        control("archive set {\"command\":\"searcharchive\",\"times\":1,\"result\":" + std::to_string(c.server) + "}");
        EXPECT_EQ(c.engine, TQArcSearch(s, 1, 1));
    }
    TQArcReleaseSearch(&s);
}

} // namespace
