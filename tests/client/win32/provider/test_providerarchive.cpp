// The archive search objects in-process against the fake engine: the
// query and its bounds, page and whole searches, the polling for results,
// the objects each level hands out (their handles read through the fake's
// ledger), the kind tables and the name rules of participants and events.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fakecalls.h"
#include "tqarcsearch.h"
#include "tqarcsession.h"
#include "tqarcsummary.h"
#include "tqproverror.h"

namespace {

// The name rules take this result as "there is no such name" and go on to the next source; most
// other failures end the search for a name.
const int kNotFound = 0xD10E;
const double kEpoch = 25569; // 1 January 1970 as a DATE
// The raw last error before a step: 0 would keep the previous value.
const int kUntouched = 1;

void ClearError()
{
    SetProviderError(TQErrNone, kUntouched);
}

class ArchiveObjects : public ProviderFakeTest {
protected:
    // The last error is cleared after the base set-up, so each test starts from the known raw
    // value kUntouched and can tell whether a step recorded anything.
    void SetUp() override
    {
        ProviderFakeTest::SetUp();
        ClearError();
    }
};

// The exports called so far, in order.
std::vector<std::string> Calls()
{
    std::vector<std::string> out;
    // The count is read once before the loop. A null name counts every export, and the index i
    // then runs through the calls in the order they were made.
    for (uint32_t i = 0, n = FakeEngineCallCount(nullptr); i < n; ++i) {
        char name[64];
        uint32_t thread, count;
        uint64_t args[8];
        FakeEngineGetCall(i, name, sizeof name, &thread, args, 8, &count);
        out.push_back(name);
    }
    return out;
}

typedef std::vector<std::string> Names;

TEST_F(ArchiveObjects, InitSearchSendsTheQueryWithOpenBoundsForZeroDates)
{
    CComBSTR empty(L""), ann(L"ann"), words(L"budget");
    const struct {
        BSTR user, text;
        DATE start, end;
        // "(null)" is how TextArg shows a null pointer. An empty user or text must reach the
        // engine as null, not as an empty string.
        const wchar_t *engineUser, *engineText;
        // Seconds since 1970. A date of kEpoch + 1 is one day, 86400; kEpoch + 2.5 is two and a
        // half days, 2 * 86400 + 43200 = 216000. A zero date opens its side: 0 for the start, the
        // largest 32-bit value for the end.
        uint64_t from, to;
    } cases[] = {
        {nullptr, nullptr, 0, 0, L"(null)", L"(null)", 0, 0xFFFFFFFF},
        {empty, empty, 0, 0, L"(null)", L"(null)", 0, 0xFFFFFFFF},
        {ann, words, kEpoch + 1, kEpoch + 2.5, L"ann", L"budget", 86400, 2 * 86400 + 43200},
    };
    for (const auto &c : cases) {
        FakeEngineReset();
        CComPtr<ITQArchiveSearch> search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
        EXPECT_EQ(S_OK, search->InitSearch(c.user, c.text, c.start, c.end));
        const std::vector<uint64_t> args = Args("TQArcDefineQuery");
        ASSERT_EQ(5u, args.size());
        // The query is defined on the search object's own handle, which the engine takes as its
        // first argument.
        EXPECT_EQ(HandleOf(search), args[0]);
        EXPECT_EQ(c.engineUser, TextArg("TQArcDefineQuery", 0, 1));
        EXPECT_EQ(c.from, args[2]);
        EXPECT_EQ(c.to, args[3]);
        EXPECT_EQ(c.engineText, TextArg("TQArcDefineQuery", 0, 4));
    }
}

TEST_F(ArchiveObjects, InitSearchRefusesDatesBeforeTheEngineTimesAndReportsEngineFailures)
{
    CComPtr<ITQArchiveSearch> search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
    // One day before 1970 would be a negative time, which the unsigned engine times cannot
    // express.
    EXPECT_EQ(E_INVALIDARG, search->InitSearch(nullptr, nullptr, kEpoch - 1, 0));
    // An end of 1 is a date in 1899. Only exactly 0 means an open bound, so this is refused and
    // not read as "no end".
    EXPECT_EQ(E_INVALIDARG, search->InitSearch(nullptr, nullptr, 0, 1));
    // Both dates are checked before the engine is asked for anything.
    EXPECT_EQ(0u, FakeEngineCallCount(nullptr));
    EXPECT_EQ(TQErrParameter, tqErrorLastCode());
    // The refusal did not come from the engine, so -1 is stored in place of an engine result. The
    // failure further down has the same code but keeps its raw 0xD101.
    EXPECT_EQ(-1, tqErrorLastValue());

    FakeEngineScriptResult("TQArcDefineQuery", 0xD101);
    EXPECT_EQ(E_FAIL, search->InitSearch(nullptr, nullptr, 0, 0));
    EXPECT_EQ(TQErrParameter, tqErrorLastCode());
    EXPECT_EQ(0xD101, tqErrorLastValue());
}

TEST_F(ArchiveObjects, SearchStopsTheRunningSearchThenAsksForOnePageFromTheGivenHit)
{
    CComPtr<ITQArchiveSearch> search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
    EXPECT_EQ(S_OK, search->Search(101));
    EXPECT_EQ((Names{"TQArcStopSearch", "TQArcRangedSearch"}), Calls());
    // The given hit is passed on unchanged, followed by 100 twice for one page of 100 hits. The
    // counting search in SearchAll sends 1, 1, 1 in the same places.
    EXPECT_EQ((std::vector<uint64_t>{HandleOf(search), 101, 100, 100}), Args("TQArcRangedSearch"));

    // Hit 0 is the engine's bad parameter, after the stop.
    search.Release();
    // The old object is released before the reset, so the return of its handle is not recorded
    // among the calls compared below.
    FakeEngineReset();
    search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
    // The refusal of hit 0 is scripted in the engine: the object does not check the number itself,
    // so both exports are still called.
    FakeEngineScriptResult("TQArcRangedSearch", 0xD101);
    EXPECT_EQ(E_FAIL, search->Search(0));
    EXPECT_EQ((Names{"TQArcStopSearch", "TQArcRangedSearch"}), Calls());
    EXPECT_EQ(TQErrParameter, tqErrorLastCode());

    // A stop that fails starts nothing.
    search.Release();
    FakeEngineReset();
    search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
    FakeEngineScriptResult("TQArcStopSearch", 0xD109);
    EXPECT_EQ(E_FAIL, search->Search(1));
    // Starting a new search while the old one may still be running is what the failed stop has to
    // prevent.
    EXPECT_EQ(0u, FakeEngineCallCount("TQArcRangedSearch"));
    EXPECT_EQ(TQErrConnection, tqErrorLastCode());
}

TEST_F(ArchiveObjects, AddParticipantAndStopRecordOnlyFailures)
{
    CComPtr<ITQArchiveSearch> search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
    // An error from earlier is planted so that the check after the two successful calls can show
    // that success does not overwrite it.
    SetProviderError(TQErrConnection, 0xD109);  // a success leaves it
    EXPECT_EQ(S_OK, search->AddParticipant(CComBSTR(L"bob")));
    EXPECT_EQ(L"bob", TextArg("TQArcAddParticipant", 0, 1));
    EXPECT_EQ(S_OK, search->Stop());
    EXPECT_EQ(TQErrConnection, tqErrorLastCode());

    FakeEngineScriptResult("TQArcAddParticipant", 0xD10D);
    EXPECT_EQ(E_FAIL, search->AddParticipant(CComBSTR(L"nobody")));
    EXPECT_EQ(TQErrUserNotFound, tqErrorLastCode());
}

// Each call polls the engine once: a search that still runs (1), or any
// state but a ready page, gives no result with S_OK and the caller asks
// again; a ready page (2 or 9) is wrapped.
TEST_F(ArchiveObjects, GetResultPollsOnceAndWrapsAReadyPage)
{
    // Engine states of successive calls, and whether the last one gives a
    // page.
    const struct {
        std::vector<int> states;
        bool page;
    } cases[] = {
        {{1, 1, 2}, true},
        {{9}, true},
        {{1, 5}, false},
        {{4}, false},
        {{7}, false},
    };
    for (const auto &c : cases) {
        FakeEngineReset();
        CComPtr<ITQArchiveSearch> search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
        // Scripted values queue up, and each poll takes the next one; the last state of a case is
        // thus met by the last GetResult.
        for (int state : c.states) {
            FakeEngineScriptOutNumber("TQArcGetResults", 1, state);
            // Seven is the number of sessions, which GetSessionCount has to return from the page
            // without asking the engine for it again.
            FakeEngineScriptOutNumber("TQArcGetResults", 3, 7);
        }
        CComPtr<ITQArchivedResult> result;
        for (size_t call = 0; call < c.states.size(); call++) {
            // GetResult writes over the pointer it is given, so any earlier page is released
            // first.
            result.Release();
            ASSERT_EQ(S_OK, search->GetResult(&result)) << c.states.size();
            // One engine poll for each call: GetResult does not wait or loop, and repeating is
            // left to the caller.
            EXPECT_EQ(call + 1, FakeEngineCallCount("TQArcGetResults"));
            if (call + 1 < c.states.size()) {
                EXPECT_FALSE(result) << "no page while the search runs";
            }
        }
        // Every results handle the engine gave with a state that is not
        // ready went back at once.
        EXPECT_EQ(c.states.size() - (c.page ? 1 : 0), FakeEngineCallCount("TQArcReleaseResults"));
        ASSERT_EQ(c.page, result != nullptr);
        if (!c.page)
            continue;
        LONG count = 0, max = 0;
        EXPECT_EQ(S_OK, result->GetSessionCount(&count));
        EXPECT_EQ(7, count);
        EXPECT_EQ(S_OK, result->GetMaxHits(&max));
        // The page size that Search asks for, not the number of hits found.
        EXPECT_EQ(100, max);
        // The wrapped page is now the only owner of its results handle.
        EXPECT_EQ(1u, FakeEngineLedgerOpen("arcresults"));
    }
}

TEST_F(ArchiveObjects, GetResultReportsAFailedPollWithoutAnObject)
{
    CComPtr<ITQArchiveSearch> search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
    FakeEngineScriptResult("TQArcGetResults", 0xD121);
    CComPtr<ITQArchivedResult> result;
    // A failed poll is told apart from a search that still runs by the result: E_FAIL here, S_OK
    // with a null pointer there.
    EXPECT_EQ(E_FAIL, search->GetResult(&result));
    EXPECT_FALSE(result);
    EXPECT_EQ(TQErrSearchNotFound, tqErrorLastCode());
}

TEST_F(ArchiveObjects, SearchAllCountsTheHitsThenSearchesForAllOfThemInPages)
{
    CComPtr<ITQArchiveSearch> search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
    // Not ready twice (no page), then a page.
    const RKMM_HANDLE page = 0x9001;
    // Unlike GetResult, SearchAll keeps polling by itself. States 7 and 8 are not ready, so it
    // asks a third time and gets a page with state 2.
    FakeEngineScriptOutNumber("TQArcGetResults", 1, 7);
    FakeEngineScriptOutNumber("TQArcGetResults", 1, 8);
    FakeEngineScriptOutNumber("TQArcGetResults", 1, 2);
    // The first two polls give no handle, so only the last page has to be released and the call
    // list below has a single TQArcReleaseResults.
    FakeEngineScriptOutHandle("TQArcGetResults", 2, 0);
    FakeEngineScriptOutHandle("TQArcGetResults", 2, 0);
    FakeEngineScriptOutHandle("TQArcGetResults", 2, page);
    FakeEngineScriptOutNumber("TQArcGetAvailHits", 1, 250);
    LONG total = 0;
    ASSERT_EQ(S_OK, search->SearchAll(&total));
    EXPECT_EQ(250, total);
    // A search for a single hit serves only to learn the total. Its page is released and the
    // search stopped before the full search starts, as both run on the same handle.
    EXPECT_EQ((Names{"TQArcStopSearch", "TQArcRangedSearch", "TQArcGetResults", "TQArcGetResults", "TQArcGetResults",
                     "TQArcGetAvailHits", "TQArcReleaseResults", "TQArcStopSearch", "TQArcSearch"}),
              Calls());
    EXPECT_EQ((std::vector<uint64_t>{HandleOf(search), 1, 1, 1}), Args("TQArcRangedSearch"));
    EXPECT_EQ(page, Args("TQArcGetAvailHits")[0]);
    // The full search takes the page size, 100, and then the total just read, 250.
    EXPECT_EQ((std::vector<uint64_t>{HandleOf(search), 100, 250}), Args("TQArcSearch"));
}

TEST_F(ArchiveObjects, SearchAllWithoutHitsAnswersZeroAndStartsNoSearch)
{
    CComPtr<ITQArchiveSearch> search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
    FakeEngineScriptOutNumber("TQArcGetResults", 1, 2);
    FakeEngineScriptOutNumber("TQArcGetAvailHits", 1, 0);
    // Starts at -1 so that the 0 checked below must have been written by SearchAll.
    LONG total = -1;
    EXPECT_EQ(S_OK, search->SearchAll(&total));
    EXPECT_EQ(0, total);
    EXPECT_EQ(0u, FakeEngineCallCount("TQArcSearch"));
    // Finding nothing is a success and records no error.
    EXPECT_EQ(TQErrNone, tqErrorLastCode());
}

TEST_F(ArchiveObjects, SearchAllFailsAtTheFirstFailingStep)
{
    // The export that fails, and the calls that must not follow it.
    const struct {
        const char *failing;
        int rc;
        // The step right after the failing one; null for the last step, which has none.
        const char *notCalled;
    } cases[] = {
        {"TQArcStopSearch", 0xD109, "TQArcRangedSearch"},
        {"TQArcRangedSearch", 0xD113, "TQArcGetResults"},
        {"TQArcGetResults", 0xD121, "TQArcGetAvailHits"},
        {"TQArcGetAvailHits", 0xD101, "TQArcSearch"},
        {"TQArcSearch", 0xD148, nullptr},
    };
    for (const auto &c : cases) {
        FakeEngineReset();
        CComPtr<ITQArchiveSearch> search = Make<CTQArchiveSearch, ITQArchiveSearch>("arcsearch");
        // A ready page with three hits, so every case gets past the earlier steps and fails
        // exactly where the script says.
        FakeEngineScriptOutNumber("TQArcGetResults", 1, 2);
        FakeEngineScriptOutNumber("TQArcGetAvailHits", 1, 3);
        FakeEngineScriptResult(c.failing, c.rc);
        LONG total = -1;
        EXPECT_EQ(E_FAIL, search->SearchAll(&total)) << c.failing;
        // The caller's total is left alone even when only the final TQArcSearch fails, so it is
        // not to be written before the whole search has started.
        EXPECT_EQ(-1, total) << c.failing;
        // The raw result of the step that failed is kept; the clean-up that follows must not
        // replace it.
        EXPECT_EQ(c.rc, tqErrorLastValue()) << c.failing;
        if (c.notCalled) {
            EXPECT_EQ(0u, FakeEngineCallCount(c.notCalled)) << c.failing;
        }
        // The page of the count went back even when reading it failed.
        EXPECT_EQ(0u, FakeEngineLedgerOpen("arcresults")) << c.failing;
    }
}

// A result page hands out its hits, a hit its session, the session its
// events; each object gives its own handle back at its final release.
TEST_F(ArchiveObjects, EachLevelHandsOutTheNextWithItsOwnHandle)
{
    CComPtr<ITQArchivedResult> result = Make<CTQArchivedResult, ITQArchivedResult>("arcresults");
    FakeEngineScriptOutNumber("TQArcGetAvailHits", 1, 1234);
    LONG hits = 0;
    EXPECT_EQ(S_OK, result->GetTotalHits(&hits));
    EXPECT_EQ(1234, hits);

    CComPtr<ITQArcSessionSummary> summary;
    ASSERT_EQ(S_OK, result->GetSessionSummary(3, &summary));
    EXPECT_EQ(HandleOf(result), Args("TQArcGetSearchResult")[0]);
    // The position is passed on as given, without converting between counting from 0 and from 1.
    // The event index 11 further down is treated the same way.
    EXPECT_EQ(3u, Args("TQArcGetSearchResult")[1]);
    EXPECT_EQ(1u, FakeEngineLedgerOpen("archit"));

    CComPtr<ITQArcSession> session;
    ASSERT_EQ(S_OK, summary->GetSession(&session));
    FakeEngineScriptOutNumber("TQArcGetEventCount", 1, 12);
    LONG count = 0;
    EXPECT_EQ(S_OK, session->GetEventCount(&count));
    EXPECT_EQ(12, count);

    CComPtr<ITQArcSessionEvent> event;
    ASSERT_EQ(S_OK, session->GetEvent(11, &event));
    EXPECT_EQ(11u, Args("TQArcGetEvent")[1]);
    // Four handles are open together: the page, the hit, the session and the event, one for each
    // object still held.
    EXPECT_EQ(4u, FakeEngineLedgerOpen(nullptr));

    // Released from the innermost outwards. The last four engine calls must come in the same
    // order, which shows that no object keeps another one's handle alive.
    event.Release();
    session.Release();
    summary.Release();
    result.Release();
    const Names calls = Calls();
    // Only the tail of the list is compared, because the getters called before are recorded in it
    // too.
    EXPECT_EQ(Names({"TQArcReleaseEvent", "TQArcReleaseSession", "TQArcReleaseSearchResult", "TQArcReleaseResults"}),
              Names(calls.end() - 4, calls.end()));
}

TEST_F(ArchiveObjects, AFailedGetterHandsOutNothingAndKeepsNoHandle)
{
    CComPtr<ITQArchivedResult> result = Make<CTQArchivedResult, ITQArchivedResult>("arcresults");
    FakeEngineScriptResult("TQArcGetSearchResult", 0xD116);
    CComPtr<ITQArcSessionSummary> summary;
    EXPECT_EQ(E_FAIL, result->GetSessionSummary(9, &summary));
    EXPECT_FALSE(summary);
    EXPECT_EQ(0xD116, tqErrorLastValue());

    // An engine that failed and still gave a handle gets it back.
    CComPtr<ITQArcSession> session = Make<CTQArcSession, ITQArcSession>("arcsession");
    FakeEngineScriptResult("TQArcGetEvent", 0xD116);
    // The call is scripted to fail and to hand out a handle all the same. No object is made to own
    // that handle, so GetEvent has to release it itself.
    FakeEngineScriptOutHandle("TQArcGetEvent", 2, 0x9101);
    CComPtr<ITQArcSessionEvent> event;
    EXPECT_EQ(E_FAIL, session->GetEvent(1, &event));
    EXPECT_FALSE(event);
    EXPECT_EQ(0u, FakeEngineLedgerOpen("arcevent"));
}

TEST_F(ArchiveObjects, SummaryFields)
{
    CComPtr<ITQArcSessionSummary> summary = Make<CTQArcSessionSummary, ITQArcSessionSummary>("archit");
    DATE end = 5;
    EXPECT_EQ(E_NOTIMPL, summary->GetEndTime(&end));

    FakeEngineScriptOutNumber("TQArcGetSessionStartTime", 1, 86400 + 3600);
    DATE start = 0;
    EXPECT_EQ(S_OK, summary->GetStartTime(&start));
    // 86400 + 3600 seconds are one day and one hour after the start of 1970, thus kEpoch + 1 +
    // 1/24. The tolerance is half a second, as a DATE is a fraction of a day in floating point.
    EXPECT_NEAR(kEpoch + 1 + 1.0 / 24, start, 0.5 / 86400);

    FakeEngineScriptOutNumber("TQArcGetParticipantCount", 1, 3);
    LONG count = 0;
    EXPECT_EQ(S_OK, summary->GetParticipantCount(&count));
    EXPECT_EQ(3, count);

    FakeEngineScriptOutText("TQArcGetSummaryText", 1, L"lunch at noon?");
    CComBSTR text;
    EXPECT_EQ(S_OK, summary->GetText(&text));
    EXPECT_EQ(L"lunch at noon?", Text(text));
    // The summary text is fetched in one call with a fixed size of 500, without asking for its
    // length first.
    EXPECT_EQ(500u, Args("TQArcGetSummaryText")[2]);

    // Failures keep the caller's values.
    FakeEngineScriptResult("TQArcGetSessionStartTime", 0xD10E);
    FakeEngineScriptResult("TQArcGetParticipantCount", 0xD101);
    // Values that neither call would produce by itself, so finding them unchanged shows that a
    // failure writes nothing.
    start = 7;
    count = 7;
    EXPECT_EQ(E_FAIL, summary->GetStartTime(&start));
    EXPECT_EQ(E_FAIL, summary->GetParticipantCount(&count));
    EXPECT_EQ(7, start);
    EXPECT_EQ(7, count);
}

TEST_F(ArchiveObjects, SessionAndEventKindsFollowTheirTables)
{
    CComPtr<ITQArcSessionSummary> summary = Make<CTQArcSessionSummary, ITQArcSessionSummary>("archit");
    // Only 2, 3, 4 and 6 have a kind of their own. Everything else, including 0 and the unknown
    // 99, is reported as a conversation and not as an error.
    const struct {
        uint32_t engine;
        TQSessionType kind;
    } sessions[] = {{2, TQSessionChat},           {3, TQSessionBroadcast},         {4, TQSessionSystemBroadcast},
                    {6, TQSessionFileDownload},   {1, TQSessionConversation},      {5, TQSessionConversation},
                    {0, TQSessionConversation},   {99, TQSessionConversation}};
    for (const auto &c : sessions) {
        FakeEngineScriptOutNumber("TQArcGetConferenceType", 1, c.engine);
        TQSessionType kind = (TQSessionType)0;
        EXPECT_EQ(S_OK, summary->GetType(&kind));
        EXPECT_EQ(c.kind, kind) << c.engine;
    }
    // A failure leaves the caller's value.
    FakeEngineScriptResult("TQArcGetConferenceType", 0xD101);
    TQSessionType kind = (TQSessionType)1;
    EXPECT_EQ(E_FAIL, summary->GetType(&kind));
    EXPECT_EQ(1, kind);

    CComPtr<ITQArcSessionEvent> event = Make<CTQArcSessionEvent, ITQArcSessionEvent>("arcevent");
    // The position in this array is the engine's number, so the order matters: 1 is a join, 14 a
    // file download. Entry 0 and entry 15, one past the last known kind, are both unknown.
    const TQEventType events[] = {
        TQEventUnknown,          TQEventJoin,          TQEventReject,
        TQEventLeave,            TQEventInvite,        TQEventStatus,
        TQEventSendMessage,      TQEventSendFile,      TQEventContactUndeliverable,
        TQEventTimeout,          TQEventSendBroadcast, TQEventSendSystemBroadcast,
        TQEventSendNotification, TQEventSendAutoReply, TQEventDownloadFile,
        TQEventUnknown,
    };
    for (uint32_t engine = 0; engine < sizeof events / sizeof events[0]; ++engine) {
        FakeEngineScriptOutNumber("TQArcGetEventType", 1, engine);
        TQEventType type = (TQEventType)0;
        EXPECT_EQ(S_OK, event->GetType(&type));
        EXPECT_EQ(events[engine], type) << engine;
    }
    // The largest unsigned value would be -1 if taken as signed, so it tests that the table lookup
    // is guarded against both ends.
    FakeEngineScriptOutNumber("TQArcGetEventType", 1, 0xFFFFFFFF);
    TQEventType type = (TQEventType)0;
    EXPECT_EQ(S_OK, event->GetType(&type));
    EXPECT_EQ(TQEventUnknown, type);
}

// Engine answers for one participant's names: a result and a text per
// getter (full, last, first, id).
struct NameScript {
    int full;
    const wchar_t *fullText;
    int last;
    const wchar_t *lastText;
    int first;
    const wchar_t *firstText;
    int id;
    const wchar_t *idText;
    // What the getter returns, together with `name`, the text it hands out; "(null)" means that
    // the caller's string stays null.
    HRESULT hr;
    const wchar_t *name;
    int recorded; // the raw last error afterwards
};

TEST_F(ArchiveObjects, ParticipantNameIsTheFullNameOrComposedOrTheId)
{
    const int X = 0xD116; // any other failure, here a bad index
    // The text "-" marks a getter that must not influence the case, as it would show up in the
    // name if it were used. Without a full name, "Lee" and "Ann" give "Ann Lee", and a first name
    // that fails for any reason leaves "Lee". Without a last name the first name is ignored and
    // the id is taken.
    const NameScript cases[] = {
        {0, L"Ann Lee", 0, L"-", 0, L"-", 0, L"-", S_OK, L"Ann Lee", kUntouched},
        {kNotFound, L"", 0, L"Lee", 0, L"Ann", 0, L"-", S_OK, L"Ann Lee", kUntouched},
        {kNotFound, L"", 0, L"Lee", kNotFound, L"", 0, L"-", S_OK, L"Lee", kUntouched},
        {kNotFound, L"", 0, L"Lee", X, L"", 0, L"-", S_OK, L"Lee", kUntouched},
        {kNotFound, L"", kNotFound, L"", 0, L"-", 0, L"ann", S_OK, L"ann", kUntouched},
        {kNotFound, L"", kNotFound, L"", 0, L"-", X, L"", E_FAIL, L"(null)", X},
        {kNotFound, L"", X, L"", 0, L"-", 0, L"-", E_FAIL, L"(null)", X},
        // A failed read of the full name is a failure, not an empty name.
        {X, L"", 0, L"-", 0, L"-", 0, L"-", E_FAIL, L"(null)", X},
    };
    for (const auto &c : cases) {
        // Drops the scripts and calls of the previous case, so Args below sees only the getters of
        // this one.
        FakeEngineReset();
        ClearError();
        CComPtr<ITQArcSessionSummary> summary = Make<CTQArcSessionSummary, ITQArcSessionSummary>("archit");
        const char *getters[] = {"TQArcGetParticipantFullName", "TQArcGetParticipantLastName",
                                 "TQArcGetParticipantFirstName", "TQArcGetParticipant"};
        const int results[] = {c.full, c.last, c.first, c.id};
        const wchar_t *texts[] = {c.fullText, c.lastText, c.firstText, c.idText};
        for (int k = 0; k < 4; ++k) {
            FakeEngineScriptResult(getters[k], results[k]);
            FakeEngineScriptOutText(getters[k], 2, texts[k]);
        }
        CComBSTR name;
        EXPECT_EQ(c.hr, summary->GetParticipantID(2, &name)) << c.name;
        EXPECT_EQ(c.name, Text(name));
        // Names that are merely missing on the way to a usable one leave the last error at
        // kUntouched; only a failure that ends the search is recorded.
        EXPECT_EQ(c.recorded, tqErrorLastValue()) << c.name;
        for (int k = 0; k < 4; ++k) {
            const std::vector<uint64_t> args = Args(getters[k]);
            // A getter that this case had no need to call has no arguments to check.
            if (!args.empty()) {
                // The participant's index, 2, is passed through unchanged, and the buffer size is
                // the fixed 500.
                EXPECT_EQ((std::vector<uint64_t>{2, 500}), (std::vector<uint64_t>{args[1], args[3]})) << getters[k];
            }
        }
    }
}

// The same rule for an event's source and target, whose texts come with
// a length query first.
TEST_F(ArchiveObjects, EventSourceAndTargetNamesAskForTheLengthFirst)
{
    const int X = 0xD101;
    const struct {
        const char *full, *last, *first;
    } sides[] = {
        {"TQArcGetEventSourceFullName", "TQArcGetEventSourceLastName", "TQArcGetEventSourceFirstName"},
        {"TQArcGetEventTargetFullName", "TQArcGetEventTargetLastName", "TQArcGetEventTargetFirstName"},
    };
    // Results of the length query and of the fetch of each name.
    const struct {
        // The first number answers the length query and a second one the fetch; a lone 0 lets both
        // succeed. So {0, X} is a text whose length is known but which cannot be read.
        std::vector<int> full, last, first, id;
        HRESULT hr;
        const wchar_t *name;
    } cases[] = {
        {{0}, {0}, {0}, {0}, S_OK, L"Ann Lee-Smith"},
        {{kNotFound}, {0}, {0}, {0}, S_OK, L"Ann Lee"},
        {{kNotFound}, {0}, {kNotFound}, {0}, S_OK, L"Lee"},
        {{kNotFound}, {kNotFound}, {0}, {0}, S_OK, L"ann"},
        {{kNotFound}, {kNotFound}, {0}, {X}, E_FAIL, L"(null)"},
        {{X}, {0}, {0}, {0}, E_FAIL, L"(null)"},
        {{0, X}, {0}, {0}, {0}, E_FAIL, L"(null)"},
        // A full name that goes missing between the two calls is a failure.
        {{0, kNotFound}, {0}, {0}, {0}, E_FAIL, L"(null)"},
        {{kNotFound}, {X}, {0}, {0}, E_FAIL, L"(null)"},
        {{kNotFound}, {0, X}, {0}, {0}, E_FAIL, L"(null)"},
        {{kNotFound}, {0}, {X}, {0}, E_FAIL, L"(null)"},
        // The first name fails after its length came: a failure.
        {{kNotFound}, {0}, {0, X}, {0}, E_FAIL, L"(null)"},
    };
    for (int side = 0; side < 2; ++side)
        for (const auto &c : cases) {
            FakeEngineReset();
            ClearError();
            CComPtr<ITQArcSessionEvent> event = Make<CTQArcSessionEvent, ITQArcSessionEvent>("arcevent");
            // Queues the results in the order of the calls and sets one text, which is written to
            // argument 1.
            auto script = [](const char *getter, const std::vector<int> &rcs, const wchar_t *text) {
                for (int rc : rcs)
                    FakeEngineScriptResult(getter, rc);
                FakeEngineScriptOutText(getter, 1, text);
            };
            script(sides[side].full, c.full, L"Ann Lee-Smith");
            script(sides[side].last, c.last, L"Lee");
            script(sides[side].first, c.first, L"Ann");
            // The id of the source has a separate export for its length, so the case's result is
            // scripted for the fetch alone. Its length of 4 leaves room for the three characters
            // of "ann" and one more.
            if (side == 0) {
                for (int rc : c.id)
                    FakeEngineScriptResult("TQArcGetEventSource", rc);
                FakeEngineScriptOutNumber("TQArcGetEventSourceLength", 1, 4);
                FakeEngineScriptOutText("TQArcGetEventSource", 1, L"ann");
            } else {
                // The id of the target is asked twice through the same export. The leading 0 lets
                // the length query succeed, so that the case's result falls on the fetch as it
                // does for the source.
                script("TQArcGetEventTarget", {0, c.id[0]}, L"ann");
            }
            CComBSTR name;
            // Both sides run the same table, so a change to the name rule for one of them has to
            // hold for the other as well.
            EXPECT_EQ(c.hr, side == 0 ? event->GetSource(&name) : event->GetTarget(&name)) << side << " " << c.name;
            EXPECT_EQ(c.name, Text(name)) << side;
            if (FAILED(c.hr)) {
                // Every case that fails has to record an error, whichever of the two calls it
                // failed in.
                EXPECT_NE(kUntouched, tqErrorLastValue()) << side << " " << c.name;
            }
        }
}

TEST_F(ArchiveObjects, EventTimeAndTexts)
{
    CComPtr<ITQArcSessionEvent> event = Make<CTQArcSessionEvent, ITQArcSessionEvent>("arcevent");
    // Here 0 is a real time, the first second of 1970, and not a missing one as a zero date is in
    // InitSearch.
    FakeEngineScriptOutNumber("TQArcGetEventTime", 1, 0);
    DATE time = 0;
    EXPECT_EQ(S_OK, event->GetTime(&time));
    EXPECT_NEAR(kEpoch, time, 0.5 / 86400);

    // The text's length, then the text into a buffer of that length.
    FakeEngineScriptOutNumber("TQArcGetEventTextLength", 1, 6);
    FakeEngineScriptOutText("TQArcGetEventText", 1, L"{\\rtf}");
    CComBSTR text;
    EXPECT_EQ(S_OK, event->GetText(&text));
    EXPECT_EQ(L"{\\rtf}", Text(text));
    // The text "{\rtf}" has six characters, and the size passed to the fetch is the length the
    // engine reported, not a fixed 500.
    EXPECT_EQ(6u, Args("TQArcGetEventText")[2]);

    // The plain text: a null buffer for the length, then the buffer.
    FakeEngineScriptOutText("TQArcGetEventClearText", 1, L"hello there");
    CComBSTR plain;
    EXPECT_EQ(S_OK, event->GetPlainText(&plain));
    EXPECT_EQ(L"hello there", Text(plain));
    // The same export serves both steps: the null buffer of the first call asks for the size, and
    // the second call brings a real buffer.
    EXPECT_EQ(0u, Args("TQArcGetEventClearText", 0)[1]);
    EXPECT_NE(0u, Args("TQArcGetEventClearText", 1)[1]);

    // An empty text is an empty answer; failures give none.
    FakeEngineScriptOutText("TQArcGetEventClearText", 1, L"");
    // The string from the previous call is freed first, since GetPlainText writes over the pointer
    // and it would be lost.
    plain.Empty();
    EXPECT_EQ(S_OK, event->GetPlainText(&plain));
    // An empty string and not "(null)": the caller can tell a text without characters from a
    // getter that gave nothing.
    EXPECT_EQ(L"", Text(plain));
    // Both steps are tried, as a failing length and a failing fetch must look the same to the
    // caller: E_FAIL, no string and the recorded error.
    for (const char *failing : {"TQArcGetEventTextLength", "TQArcGetEventText"}) {
        FakeEngineScriptResult(failing, 0xD10E);
        text.Empty();
        EXPECT_EQ(E_FAIL, event->GetText(&text)) << failing;
        EXPECT_FALSE(text);
        EXPECT_EQ(TQErrAttrNotFound, tqErrorLastCode());
        // Set back to success, or the second round would fail at the length query again and never
        // reach the fetch it is meant to test.
        FakeEngineScriptResult(failing, 0);
    }
}

TEST_F(ArchiveObjects, ALengthNoBufferCanHoldIsOutOfMemoryWithoutAFetch)
{
    CComPtr<ITQArcSessionEvent> event = Make<CTQArcSessionEvent, ITQArcSessionEvent>("arcevent");
    // The largest 32-bit length: adding one to it in 32 bits gives 0, and a buffer sized that way
    // would be far too small for the text.
    FakeEngineScriptOutNumber("TQArcGetEventTextLength", 1, 0xFFFFFFFF);
    CComBSTR text;
    // Reported as lack of memory and not as E_FAIL, because the engine's own call succeeded.
    EXPECT_EQ(E_OUTOFMEMORY, event->GetText(&text));
    EXPECT_FALSE(text);
    // The fetch must not be tried at all, since there is no buffer that matches the size it would
    // be told.
    EXPECT_EQ(0u, FakeEngineCallCount("TQArcGetEventText"));
}

} // namespace
