// The user lookup table in-process against the fake engine, read through
// the fake's call log: negative answers, the subscription rules, a new
// sign-in, Clear and the replacement of the least recently used entry.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fakeengine.h"
#include "tqlookup.h"
#include "tqproverror.h"

namespace {

std::atomic<DWORD> g_now;
DWORD WINAPI NextTick()
{
    return g_now++;
}

const RKMM_HANDLE kUser = 0x5001;

class LookupCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeEngineReset();
        g_now = 1000;
        cache.SetTickSource(&NextTick);
        // Nobody is in the contact list unless a test says so.
        FakeEngineScriptOutHandle("TQFindContactByID", 2, 0);
        FakeEngineScriptOutText("TQGetUserOID", 1, L"cn=me");
    }
    void TearDown() override
    {
        char text[2048];
        EXPECT_EQ(0u, FakeEngineLedgerFaults(text, sizeof text)) << text;
        EXPECT_EQ(0u, FakeEngineLedgerOpen(nullptr));
        FakeEngineReset();
    }

    // Looks `id` up `times` times; the fake resolves it to `dn`.
    void LookUp(const wchar_t *id, const wchar_t *dn, int times, RKMM_HANDLE user = kUser)
    {
        FakeEngineScriptOutText("TQGetContactDN", 1, dn);
        for (int k = 0; k < times; ++k) {
            std::wstring got;
            ASSERT_EQ(0, cache.Lookup(user, id, &got)) << k;
            ASSERT_EQ(dn, got);
        }
    }
    // Records `id` and uses it until it has `uses` uses.
    void Use(const wchar_t *id, uint32_t uses)
    {
        cache.Add(id, (std::wstring(L"cn=") + id).c_str());
        for (uint32_t k = 1; k < uses; ++k)
            cache.NoteUse(id);
    }

    UserLookupCache cache;
};

// Subscription changes in order: "+dn" subscribed, "-dn" unsubscribed,
// each with the user handle its attribute array was made for.
std::vector<std::wstring> Subscriptions(std::vector<RKMM_HANDLE> *users = nullptr)
{
    std::vector<std::wstring> out;
    std::wstring dn;
    RKMM_HANDLE user = 0;
    for (uint32_t i = 0, n = FakeEngineCallCount(nullptr); i < n; ++i) {
        char name[64];
        uint32_t thread, count;
        uint64_t args[4];
        FakeEngineGetCall(i, name, sizeof name, &thread, args, 4, &count);
        const std::string call = name;
        if (call == "TQInitializeAttributeArray")
            user = (RKMM_HANDLE)args[0];
        if (call == "TQAddOIDToArray") {
            wchar_t text[256] = {};
            FakeEngineGetCallText(i, 1, text, 256);
            dn = text;
        }
        if (call == "TQSubscribeToArray" || call == "TQUnsubscribeFromArray") {
            out.push_back((call == "TQSubscribeToArray" ? L"+" : L"-") + dn);
            if (users)
                users->push_back(user);
        }
    }
    return out;
}

typedef std::vector<std::wstring> Texts;

TEST_F(LookupCache, AnIdThatDoesNotResolveFailsAgainWithoutAskingTheEngine)
{
    // "Not found", and a success without a contact.
    const struct {
        int result;
        bool scripted;
    } cases[] = {{0xD10D, false}, {0, true}};
    for (const auto &c : cases) {
        FakeEngineReset();
        cache.Clear();
        FakeEngineScriptResult("TQGetContact", c.result);
        if (c.scripted)
            FakeEngineScriptOutHandle("TQGetContact", 2, 0);
        std::wstring dn = L"stale";
        EXPECT_EQ(0xD10D, cache.Lookup(kUser, L"nobody", &dn));
        EXPECT_EQ(L"", dn);
        EXPECT_EQ(TQErrUserNotFound, tqErrorLastCode());
        // Again, in another letter case: the recorded answer, no engine call.
        dn = L"stale";
        EXPECT_EQ(0xD10D, cache.Lookup(kUser, L"NoBody", &dn));
        EXPECT_EQ(L"", dn);
        EXPECT_EQ(1u, FakeEngineCallCount("TQGetContact"));
        EXPECT_EQ(0u, FakeEngineCallCount("TQGetContactDN"));
    }
    EXPECT_EQ(12, tqErrorFromEngine(0xD10D));
}

TEST_F(LookupCache, AnyOtherFailureIsAskedAgainNextTime)
{
    // A server that does not answer (its contact, should it give one, goes
    // back), a request the engine refuses on its listener thread, a DN that
    // cannot be read: none is kept, and the next look-up resolves.
    const struct {
        const char *exportName;
        int result;
        RKMM_HANDLE contact;
    } cases[] = {{"TQGetContact", 0xD109, 0x77}, {"TQGetContact", 0xD10A, 0}, {"TQGetContactDN", 0xD102, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        FakeEngineReset();
        cache.Clear();
        FakeEngineScriptResult(c.exportName, c.result);
        FakeEngineScriptResult(c.exportName, 0);
        if (c.contact)
            FakeEngineScriptOutHandle("TQGetContact", 2, c.contact);
        FakeEngineScriptOutText("TQGetContactDN", 1, L"cn=bo");
        std::wstring dn = L"stale";
        EXPECT_EQ(c.result, cache.Lookup(kUser, L"bo", &dn));
        EXPECT_EQ(L"", dn);
        EXPECT_EQ(c.result, tqErrorLastValue());
        EXPECT_EQ(0, cache.Lookup(kUser, L"bo", &dn));
        EXPECT_EQ(L"cn=bo", dn);
        EXPECT_EQ(2u, FakeEngineCallCount("TQGetContact"));
        EXPECT_EQ(0u, FakeEngineLedgerOpen(nullptr));
    }
}

TEST_F(LookupCache, AResolvedIdIsAnsweredFromTheTableAndTheContactReleased)
{
    LookUp(L"alice", L"cn=alice", 1);
    std::wstring dn;
    EXPECT_EQ(0, cache.Lookup(0, L"ALICE", &dn)); // 0: the table's user
    EXPECT_EQ(L"cn=alice", dn);
    EXPECT_EQ(1u, FakeEngineCallCount("TQGetContact"));
    EXPECT_EQ(1u, FakeEngineCallCount("TQReleaseContact"));

    // A DN that cannot be read is returned as a failure and not recorded;
    // the contact is still released.
    FakeEngineScriptResult("TQGetContactDN", 0xD104);
    EXPECT_EQ(0xD104, cache.Lookup(kUser, L"carol", &dn));
    EXPECT_EQ(L"", dn);
    FakeEngineScriptResult("TQGetContactDN", 0);
    LookUp(L"carol", L"cn=carol", 1);
    EXPECT_EQ(3u, FakeEngineCallCount("TQGetContact"));

    // Without any user the id is its own DN.
    UserLookupCache fresh;
    EXPECT_EQ(0, fresh.Lookup(0, L"dave", &dn));
    EXPECT_EQ(L"dave", dn);
    EXPECT_EQ(3u, FakeEngineCallCount("TQGetContact"));
}

TEST_F(LookupCache, RecordsNothingForAnEmptyIdOrAnIdEqualToItsDN)
{
    cache.Add(L"", L"cn=x");
    cache.Add(L"Bob", L"bob");
    std::wstring dn;
    EXPECT_FALSE(cache.Find(kUser, L"", &dn));
    EXPECT_FALSE(cache.Find(kUser, L"bob", &dn));
}

TEST_F(LookupCache, TheFifthLookupSubscribesUnlessInTheContactListOrTheOwnDN)
{
    const struct {
        const wchar_t *id, *dn;
        bool inContacts;
        Texts afterFour, afterFive;
    } cases[] = {
        {L"bob", L"cn=bob", false, {}, {L"+cn=bob"}},
        {L"pal", L"cn=pal", true, {}, {}},
        {L"me", L"CN=Me", false, {}, {}},
    };
    for (const auto &c : cases) {
        FakeEngineReset();
        cache.Clear();
        FakeEngineScriptOutText("TQGetUserOID", 1, L"cn=me");
        if (!c.inContacts)
            FakeEngineScriptOutHandle("TQFindContactByID", 2, 0);
        LookUp(c.id, c.dn, 4);
        EXPECT_EQ(c.afterFour, Subscriptions()) << c.id;
        LookUp(c.id, c.dn, 6);
        EXPECT_EQ(c.afterFive, Subscriptions()) << c.id;
        EXPECT_EQ(0u, FakeEngineLedgerOpen(nullptr)) << c.id;
    }
}

TEST_F(LookupCache, BeyondTwentySubscriptionsTheLeastUsedGivesWayOnlyToMoreUses)
{
    std::wstring dn;
    cache.Find(kUser, L"", &dn);
    // u00 subscribes at 5 uses; every later one needs more than the least
    // used subscription has, so 6.
    Use(L"u00", 5);
    for (int k = 1; k < 20; ++k)
        Use(((k < 10 ? L"u0" : L"u1") + std::to_wstring(k % 10)).c_str(), 6);
    Texts expected = {L"+cn=u00"};
    for (int k = 1; k < 20; ++k)
        expected.push_back((k < 10 ? L"+cn=u0" : L"+cn=u1") + std::to_wstring(k % 10));
    ASSERT_EQ(expected, Subscriptions());

    Use(L"x", 6); // more than u00's 5: u00 gives way
    expected.insert(expected.end(), {L"-cn=u00", L"+cn=x"});
    EXPECT_EQ(expected, Subscriptions());
    Use(L"y", 6); // no fewer than the least used (6): nothing
    EXPECT_EQ(expected, Subscriptions());
    cache.NoteUse(L"y"); // 7: the first of the least used gives way
    expected.insert(expected.end(), {L"-cn=u01", L"+cn=y"});
    EXPECT_EQ(expected, Subscriptions());

    // The own DN costs nobody a subscription.
    cache.Add(L"me", L"cn=me");
    for (int k = 0; k < 10; ++k)
        cache.NoteUse(L"me");
    EXPECT_EQ(expected, Subscriptions());
}

TEST_F(LookupCache, ANewUserHandleClearsTheFlagsAndKeepsTheAnswers)
{
    const RKMM_HANDLE second = 0x5002;
    LookUp(L"bob", L"cn=bob", 5);
    LookUp(L"bob", L"cn=bob", 1, second);
    LookUp(L"bob", L"cn=bob", 1, 0); // 0 keeps the table's user
    std::vector<RKMM_HANDLE> users;
    EXPECT_EQ((Texts{L"+cn=bob", L"+cn=bob"}), Subscriptions(&users));
    EXPECT_EQ((std::vector<RKMM_HANDLE>{kUser, second}), users);
    EXPECT_EQ(1u, FakeEngineCallCount("TQGetContact"));
}

TEST_F(LookupCache, ClearForgetsEveryAnswerWithoutEngineCalls)
{
    LookUp(L"bob", L"cn=bob", 5);
    const uint32_t calls = FakeEngineCallCount(nullptr);
    cache.Clear();
    EXPECT_EQ(calls, FakeEngineCallCount(nullptr));
    std::wstring dn;
    EXPECT_FALSE(cache.Find(kUser, L"bob", &dn));
    LookUp(L"bob", L"cn=bob", 1);
    EXPECT_EQ(2u, FakeEngineCallCount("TQGetContact"));
}

TEST_F(LookupCache, AFullTableReplacesTheLongestUnusedAndEndsItsSubscription)
{
    // Ticks wrap while the table fills: the oldest entries have the
    // largest tick values.
    g_now = 0xFFFFFFC0u;
    std::wstring dn;
    cache.Find(kUser, L"", &dn);
    wchar_t id[8];
    for (int k = 0; k < UserLookupCache::kCapacity; ++k) {
        wsprintfW(id, L"u%03d", k);
        Use(id, k == 0 ? 5 : 1); // u000 is subscribed
    }
    ASSERT_EQ(Texts{L"+cn=u000"}, Subscriptions());
    cache.NoteUse(L"u001"); // u001 is recent again: u002 is next in age

    Use(L"new1", 1);
    Use(L"new2", 1);
    EXPECT_EQ((Texts{L"+cn=u000", L"-cn=u000"}), Subscriptions());
    for (const wchar_t *gone : {L"u000", L"u002"})
        EXPECT_FALSE(cache.Find(kUser, gone, &dn)) << gone;
    for (const wchar_t *kept : {L"u001", L"u003", L"u127", L"new1", L"new2"})
        EXPECT_TRUE(cache.Find(kUser, kept, &dn)) << kept;

    // The new entry in u000's place did not inherit its flag.
    for (int k = 1; k < 5; ++k)
        cache.NoteUse(L"new1");
    EXPECT_EQ((Texts{L"+cn=u000", L"-cn=u000", L"+cn=new1"}), Subscriptions());
}

TEST_F(LookupCache, ThreadsShareTheTable)
{
    // Four threads add, find and use more ids than the table holds, so that
    // entries are replaced, subscribed and the table sorted again while the
    // others read it.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int k = 0; k < 400; ++k) {
                const std::wstring id = L"u" + std::to_wstring((t * 131 + k * 7) % 300);
                const std::wstring dn = L"cn=" + id;
                cache.Add(id.c_str(), dn.c_str());
                std::wstring found;
                if (cache.Find(kUser, id.c_str(), &found)) {
                    EXPECT_EQ(dn, found);
                }
                for (int u = 0; u < 5; ++u)
                    cache.NoteUse(id.c_str());
            }
        });
    for (std::thread &t : threads)
        t.join();
    std::wstring dn;
    cache.Add(L"last", L"cn=last");
    ASSERT_TRUE(cache.Find(kUser, L"LAST", &dn));
    EXPECT_EQ(L"cn=last", dn);
}

} // namespace
