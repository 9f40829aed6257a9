// Directory searches through the exports, over TLS on loopback against the
// test server with the users of search-users.json: the queries as the
// server receives them, polling until the search is done, results as
// contacts with their details, and the refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/services/tqsearch.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/contacts/userstat.h"
#include "tqtestlogin.h"
#include "tqtestsrv.h"

namespace {

const uint32_t kNoIndex = 0xFFFFFFFFu;

// The text of the first field of a tag in a request's JSON.
std::string textOf(const std::string &request, int tag)
{
    std::string key = "\"tag\":" + std::to_string(tag) + ",\"text\":\"";
    size_t at = request.find(key);
    if (at == std::string::npos) return "<absent>";
    at += key.size();
    return request.substr(at, request.find('"', at) - at);
}

std::string criterion(int tag, int method, const char *text)
{
    return "{\"method\":" + std::to_string(method) + ",\"tag\":" + std::to_string(tag) + ",\"text\":\"" + text +
           "\",\"type\":10}";
}

std::string dnOf(RKMM_HANDLE contact)
{
    char b[256];
    EXPECT_EQ(0, TQGetContactDN(contact, b, sizeof b));
    return b;
}

// The text of a detail the contact's status record holds.
std::string detailOf(RKMM_HANDLE contact, uint16_t tag)
{
    RKMM_HANDLE record = 0;
    EXPECT_EQ(0, tqContactStatusRecord(contact, &record));
    TQ_STATUS *s = nullptr;
    std::string out = "<absent>";
    if (tqStatusLock(record, &s) == 0) {
        for (RKF_FIELD *f = s->details; f && f->tag; f++)
            if (f->tag == tag && f->value) out = reinterpret_cast<const char *>(f->value);
        tqStatusUnlock(record);
    }
    tqStatusRelease(&record);
    return out;
}

uint32_t g_now = 1700000000;
uint32_t frozenClock(void) { return g_now; }

class Search : public TqTestSrvTest {
protected:
    void TearDown() override
    {
        tqSearchClock = clock_;
        if (search_) { EXPECT_EQ(0, TQReleaseSearch(&search_)); }
        if (user_) { EXPECT_EQ(0, TQReleaseUser(&user_)); }
        // No poll waited for its reply holding an object lock.
        EXPECT_EQ(0u, tqTcpWaitsUnderLock.load());
        TqTestSrvTest::TearDown();
    }
    // Requests of a command since the test began.
    std::vector<std::string> sent(const char *command) { return loggedBodies(command); }
    int login(const char *id) { return logIn(id, id, nullptr, nullptr, &user_); }
    // Polls until the search no longer runs; the statuses seen.
    std::vector<uint16_t> pollToEnd()
    {
        std::vector<uint16_t> seen;
        uint16_t status = 1;
        while (status == 1 && seen.size() < 10) {
            EXPECT_EQ(0, TQGetSearchStatus(search_, &status));
            seen.push_back(status);
        }
        return seen;
    }

    RKMM_HANDLE user_ = 0, search_ = 0;
    uint32_t (*clock_)(void) = tqSearchClock;
};

TEST_F(Search, BasicQueryFindsNamesAndResultsBecomeContacts)
{
    ASSERT_EQ(0, login("sam"));
    ASSERT_EQ(0, TQCreateSearch(user_, &search_));
    ASSERT_EQ(0, TQDefineBasicQuery(search_, "*smi*"));
    ASSERT_EQ(0, TQSearch(search_));

    // One group 129 (method 41) of the three names, each "contains", and
    // the search id.
    std::vector<std::string> created = sent("createsearch");
    ASSERT_EQ(1u, created.size());
    std::string group = "\"items\":[" + criterion(116, 19, "smi") + "," + criterion(117, 19, "smi") + "," +
                        criterion(118, 19, "smi") + "],\"method\":41,\"tag\":129,\"type\":15";
    EXPECT_NE(std::string::npos, created[0].find(group)) << created[0];
    std::string id = textOf(created[0], 146);
    EXPECT_NE(0u, strtoul(id.c_str(), nullptr, 10)) << created[0];

    EXPECT_EQ((std::vector<uint16_t>{1, 2}), pollToEnd());
    std::vector<std::string> polls = sent("getresults");
    ASSERT_EQ(2u, polls.size());
    EXPECT_EQ(id, textOf(polls[1], 146));

    uint16_t status = 0;
    uint32_t count = 0;
    RKMM_HANDLE anna = 0, john = 0, none = 7;
    // Index -1 reports only; a done search is not asked again.
    EXPECT_EQ(0, TQGetSearchResults(search_, kNoIndex, &status, &none, &count));
    EXPECT_EQ(2, status);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0u, none);
    ASSERT_EQ(0, TQGetSearchResults(search_, 0, nullptr, &anna, nullptr));
    ASSERT_EQ(0, TQGetSearchResults(search_, 1, nullptr, &john, nullptr));
    EXPECT_EQ(0, TQGetSearchResults(search_, 2, &status, &none, &count));
    EXPECT_EQ(0u, none);
    EXPECT_EQ(2u, sent("getresults").size());

    // The listed DN hands out the list's object, its details replaced by
    // the result's; the other is a contact outside the list.
    EXPECT_EQ("cn=asmith,o=quillet", dnOf(anna));
    RKMM_HANDLE listed = 0;
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=asmith,o=quillet", &listed));
    EXPECT_EQ(listed, anna);
    EXPECT_EQ(1, TQIsContactAttached(anna));
    EXPECT_EQ("Anna", detailOf(anna, 116));
    EXPECT_EQ("Research", detailOf(anna, 114));
    EXPECT_EQ("<absent>", detailOf(anna, 151)); // presence is not a detail
    uint16_t presence = 0;
    char text[64];
    EXPECT_EQ(0, TQGetContactStatus(anna, &presence, text, sizeof text));
    EXPECT_EQ(3, presence);
    EXPECT_EQ("cn=jsmithers,o=quillet", dnOf(john));
    EXPECT_EQ(0, TQIsContactAttached(john));
    EXPECT_EQ("John Smithers", detailOf(john, 118));
    // Asking again hands out the same object once more.
    RKMM_HANDLE again = 0;
    ASSERT_EQ(0, TQGetSearchResults(search_, 1, nullptr, &again, nullptr));
    EXPECT_EQ(john, again);
    for (RKMM_HANDLE *h : {&anna, &john, &listed, &again}) EXPECT_EQ(0, TQReleaseContact(h));
}

TEST_F(Search, FullQueriesSendOnlyTheGivenCriteria)
{
    ASSERT_EQ(0, login("sam"));
    ASSERT_EQ(0, TQCreateSearch(user_, &search_));
    struct Case {
        const char *first, *last, *id, *title, *department;
        std::vector<std::string> criteria;
        uint32_t found;
    } cases[] = {
        // A last name alone: one criterion with its operator ("equals").
        {nullptr, "*SMITH", nullptr, nullptr, nullptr, {criterion(117, 4, "SMITH")}, 1},
        // Empty and "*"-only texts are left out; the order is fixed.
        {"", "**", "js", nullptr, "sales", {criterion(155, 17, "js"), criterion(114, 19, "sales")}, 1},
        {"bob", nullptr, nullptr, "x", "Sales", {criterion(116, 4, "bob"), criterion(121, 17, "x"),
                                                 criterion(114, 19, "Sales")}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.criteria[0]);
        uint8_t op = c.last ? 4 : 17;
        ASSERT_EQ(0, TQDefineFullQuery(search_, c.first, 4, c.last, op, c.id, 17, c.title, 17, c.department, 19));
        ASSERT_EQ(0, TQSearch(search_));
        std::string request = sent("createsearch").back();
        std::string expected;
        for (const std::string &one : c.criteria) expected += one + ",";
        EXPECT_NE(std::string::npos, request.find("\"fields\":[" + expected + "{")) << request;
        EXPECT_EQ(std::string::npos, request.find("\"tag\":129")) << request;
        pollToEnd();
        uint32_t count = 9;
        EXPECT_EQ(0, TQGetSearchResults(search_, kNoIndex, nullptr, nullptr, &count));
        EXPECT_EQ(c.found, count);
    }
    // The short form: one operator for user id, first and last name.
    ASSERT_EQ(0, TQDefineQuery(search_, 4, "bjones", nullptr, "jones"));
    ASSERT_EQ(0, TQSearch(search_));
    EXPECT_NE(std::string::npos,
              sent("createsearch").back().find(criterion(117, 4, "jones") + "," + criterion(155, 4, "bjones")));
    pollToEnd();

    // Texts in UTF-16 travel as UTF-8; an empty one is left out.
    ASSERT_EQ(0, TQSetTextEncoding(1));
    const std::u16string name = u"*Sm\u00EF*", empty;
    ASSERT_EQ(0, TQDefineFullQuery(search_, empty.c_str(), 4, name.c_str(), 19, nullptr, 4, nullptr, 4, nullptr, 4));
    ASSERT_EQ(0, TQSearch(search_));
    EXPECT_NE(std::string::npos, sent("createsearch").back().find("\"fields\":[" + criterion(117, 19, "Sm\xC3\xAF") + ","))
        << sent("createsearch").back();
    EXPECT_EQ(0xD101, TQDefineBasicQuery(search_, empty.c_str()));
    TQSetTextEncoding(0);
}

TEST_F(Search, RefusalsAndRunningState)
{
    // Without the right to search (tag 85 not "1", or absent).
    for (const char *id : {"nos", "gus"}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(0, login(id));
        RKMM_HANDLE s = 5;
        EXPECT_EQ(0xD11C, TQCreateSearch(user_, &s));
        EXPECT_EQ(0u, s);
        EXPECT_EQ(0, TQReleaseUser(&user_));
    }
    ASSERT_EQ(0, login("sam"));
    EXPECT_EQ(0xD101, TQCreateSearch(user_, nullptr));
    ASSERT_EQ(0, TQCreateSearch(user_, &search_));
    EXPECT_EQ(0xD101, TQDefineBasicQuery(search_, ""));
    EXPECT_EQ(0xD101, TQDefineBasicQuery(search_, nullptr));
    uint16_t status = 9;
    // Nothing defined, or only "*".
    EXPECT_EQ(0xD101, TQGetSearchStatus(search_, &status));
    EXPECT_EQ(0xD122, TQSearch(search_));
    EXPECT_EQ(0, TQDefineBasicQuery(search_, "***"));
    EXPECT_EQ(0xD122, TQSearch(search_));
    EXPECT_EQ(0, TQDefineFullQuery(search_, "*", 4, nullptr, 4, "", 4, nullptr, 4, nullptr, 4));
    EXPECT_EQ(0xD122, TQSearch(search_));
    EXPECT_EQ(0u, sent("createsearch").size());

    // While it runs, neither define nor start.
    ASSERT_EQ(0, TQDefineBasicQuery(search_, "jones"));
    ASSERT_EQ(0, TQSearch(search_));
    EXPECT_EQ(0xD113, TQDefineBasicQuery(search_, "x"));
    EXPECT_EQ(0xD113, TQDefineFullQuery(search_, "x", 4, nullptr, 4, nullptr, 4, nullptr, 4, nullptr, 4));
    EXPECT_EQ(0xD113, TQSearch(search_));
    // Stopped: no poll goes out, and it may be defined and started again.
    EXPECT_EQ(0, TQStopSearch(search_));
    EXPECT_EQ(0, TQGetSearchStatus(search_, &status));
    EXPECT_EQ(4, status);
    EXPECT_EQ(0u, sent("getresults").size());
    EXPECT_EQ(0, TQDefineBasicQuery(search_, "smith"));
    EXPECT_EQ(0, TQSearch(search_));

    // A handle of another kind.
    RKMM_HANDLE history = 0;
    ASSERT_EQ(0, TQInitializeHistory(user_, "h", "sam", &history));
    EXPECT_EQ(0xD120, TQSearch(history));
    EXPECT_EQ(0xD120, TQStopSearch(history));
    EXPECT_EQ(0xD120, TQGetSearchStatus(history, &status));
    EXPECT_EQ(0, TQDeinitializeHistory(&history));
    EXPECT_EQ(0xD101, TQSearch(0));
    RKMM_HANDLE nothing = 0;
    EXPECT_EQ(0, TQReleaseSearch(&nothing));
}

TEST_F(Search, ServerOutcomesOfAPoll)
{
    ASSERT_EQ(0, login("sam"));
    ASSERT_EQ(0, TQCreateSearch(user_, &search_));
    ASSERT_EQ(0, TQDefineBasicQuery(search_, "smith"));
    ASSERT_EQ(0, TQSearch(search_));
    auto stored = [&](uint16_t *status) {
        TQ_SEARCH *s = nullptr;
        EXPECT_EQ(0, tqSearchLock(search_, &s));
        *status = s->status;
        bool results = s->results != nullptr;
        tqSearchUnlock(search_, s);
        return results;
    };
    uint16_t status = 0;
    uint32_t count = 0;
    // A refused poll, and a status that is no number, change nothing.
    control("set {\"command\":\"getresults\",\"result\":53675,\"times\":1}");
    EXPECT_EQ(0xD1AB, TQGetSearchResults(search_, kNoIndex, &status, nullptr, &count));
    control("set {\"command\":\"getresults\",\"times\":1,\"fields\":[{\"tag\":151,\"type\":10,\"text\":\"2x\"}]}");
    EXPECT_EQ(0xD130, TQGetSearchStatus(search_, &status));
    EXPECT_FALSE(stored(&status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(0, TQGetSearchResults(search_, kNoIndex, &status, nullptr, &count));
    EXPECT_EQ(2, status);
    EXPECT_EQ(2u, count);

    // A failed search: its status as the server gives it, the results kept.
    ASSERT_EQ(0, TQSearch(search_));
    control("set {\"command\":\"getresults\",\"times\":1,\"fields\":[{\"tag\":151,\"type\":10,\"text\":\"5\"}]}");
    EXPECT_EQ(0, TQGetSearchResults(search_, kNoIndex, &status, nullptr, &count));
    EXPECT_EQ(5, status);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(4u, sent("getresults").size());
}

TEST_F(Search, SearchesStartedInOneSecondHaveTheirOwnIds)
{
    tqSearchClock = frozenClock;
    ASSERT_EQ(0, login("sam"));
    RKMM_HANDLE other = 0;
    ASSERT_EQ(0, TQCreateSearch(user_, &search_));
    ASSERT_EQ(0, TQCreateSearch(user_, &other));
    ASSERT_EQ(0, TQDefineBasicQuery(search_, "smith"));
    ASSERT_EQ(0, TQDefineBasicQuery(other, "jones"));
    ASSERT_EQ(0, TQSearch(search_));
    ASSERT_EQ(0, TQSearch(other));
    std::vector<std::string> created = sent("createsearch");
    ASSERT_EQ(2u, created.size());
    EXPECT_EQ(std::to_string(g_now), textOf(created[0], 146));
    EXPECT_NE(textOf(created[0], 146), textOf(created[1], 146));
    // Each poll reaches its own search.
    RKMM_HANDLE found = 0;
    uint16_t status = 0;
    EXPECT_EQ(0, TQGetSearchResults(other, 0, &status, &found, nullptr));
    EXPECT_EQ("cn=bjones,o=quillet", dnOf(found));
    EXPECT_EQ(0, TQReleaseContact(&found));
    EXPECT_EQ(0, TQReleaseSearch(&other));
    EXPECT_EQ(0u, other);
}

} // namespace

// A poll waits for its reply without holding the search: meanwhile the
// search stops and answers at once, and also a second start is refused;
// the reply that comes after the stop changes nothing.
TEST_F(Search, APollWaitsWithoutHoldingTheSearch)
{
    ASSERT_EQ(0, login("sam"));
    int session = newestSession();
    ASSERT_EQ(0, TQCreateSearch(user_, &search_));
    ASSERT_EQ(0, TQDefineBasicQuery(search_, "smith"));
    ASSERT_EQ(0, TQSearch(search_));
    control("set {\"command\":\"getresults\",\"times\":1,\"hold\":true}");
    std::atomic<int> polled{-1};
    std::thread poller([&] {
        uint16_t status = 0;
        uint32_t count = 0;
        polled = TQGetSearchResults(search_, kNoIndex, &status, nullptr, &count);
    });
    for (int i = 0; i < 500 && sent("getresults").empty(); i++) tqOsSleep(10);
    ASSERT_EQ(1u, sent("getresults").size());
    std::atomic<bool> done{false};
    std::atomic<int> stop{-1}, again{-1};
    std::atomic<uint16_t> seen{0};
    std::thread other([&] {
        again = TQSearch(search_);
        stop = TQStopSearch(search_);
        uint16_t status = 0;
        TQGetSearchStatus(search_, &status);
        seen = status;
        done = true;
    });
    for (int i = 0; i < 500 && !done; i++) tqOsSleep(10);
    EXPECT_TRUE(done.load()) << "the search waited for the held reply";
    control("release " + std::to_string(session));
    poller.join();
    other.join();
    EXPECT_EQ(0xD113, again.load());
    EXPECT_EQ(0, stop.load());
    EXPECT_EQ(4, seen.load());
    EXPECT_EQ(0, polled.load());
    uint16_t status = 0;
    EXPECT_EQ(0, TQGetSearchStatus(search_, &status));
    EXPECT_EQ(4, status);
    EXPECT_EQ(1u, sent("getresults").size());
}
