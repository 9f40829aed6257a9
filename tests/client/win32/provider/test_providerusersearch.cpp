// The directory search and the server-kept user settings in-process against
// the fake engine: the queries as the engine gets them, the polling for the
// search's end driven by scripted state sequences, Stop from another thread,
// the contacts handed out (their handles read through the fake's ledger),
// the privacy and saved-state members and the client-setting rules.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakecalls.h"
#include "fakeengine.h"
#include "tqatl.h"
#include "tqattribute.h"
#include "tqcontact.h"
#include "tqproverror.h"
#include "tqusersearch.h"
#include "tqusersettings.h"

namespace {

// The value tests script as an engine refusal; members must answer E_FAIL and leave exactly this
// number in tqErrorLastValue().
const int kNotFound = 0xD10E;
// The state that keeps a search polling. In the scripted runs, 2 and 4 end it with success, 3 and
// 5 with failure.
const int kSearching = 1;

// Lists the names of the recorded engine calls in call order, so a test can compare a whole
// sequence at once. A null name makes FakeEngineCallCount count the calls to all exports.
std::vector<std::string> Calls()
{
    std::vector<std::string> out;
    for (uint32_t i = 0, n = FakeEngineCallCount(nullptr); i < n; ++i) {
        char name[64] = {};
        FakeEngineGetCall(i, name, sizeof name, nullptr, nullptr, 0, nullptr);
        out.push_back(name);
    }
    return out;
}

// Each poll of the search gives the next state and count.
void ScriptPolls(const std::vector<std::pair<int, int>> &polls)
{
    // Positions count from 0: argument 2 of TQGetSearchResults takes the state, argument 4 the
    // count. Pairs are used up one per poll, and the Stop test relies on the last pair staying in
    // force after that.
    for (const auto &p : polls) {
        FakeEngineScriptOutNumber("TQGetSearchResults", 2, p.first);
        FakeEngineScriptOutNumber("TQGetSearchResults", 4, p.second);
    }
}

// Fixture for the search and the settings object. Each test starts with an older error planted,
// and the helpers make objects over fake handles that the ledger follows, except the two made-up
// handles behind the settings.
class UserSearchAndSettings : public ProviderFakeTest {
protected:
    void SetUp() override
    {
        ProviderFakeTest::SetUp();
        // Planted after the base set-up so that a later TQErrNone proves the member cleared the
        // last error; without it the check would pass on a member that never touches it.
        SetProviderError(TQErrDirectoryFailure, kEarlier);
    }

    // Passing &search.p hands over the raw pointer's address and frees nothing held before, so the
    // smart pointer must be empty at that moment, as it is here. The same goes for the other
    // creators.
    static CComPtr<ITQUserSearch> NewSearch()
    {
        CComPtr<ITQUserSearch> search;
        EXPECT_EQ(S_OK, tqUserSearchCreate(FakeEngineNewHandle("search"), &search.p, nullptr));
        return search;
    }
    // Settings over two handles the user object would own (made up here:
    // the settings object must neither release nor need them in the ledger).
    static CComPtr<ITQUserSettings> NewSettings(RKMM_HANDLE settings = 0x5E7, RKMM_HANDLE user = 0x05E)
    {
        // The two default handles differ on purpose: the engine's argument 0 then tells which of
        // them a member used.
        CComPtr<ITQUserSettings> obj;
        EXPECT_EQ(S_OK, tqUserSettingsCreate(settings, user, &obj.p));
        return obj;
    }
    static CComPtr<ITQContact> NewContact()
    {
        CComPtr<ITQContact> contact;
        EXPECT_EQ(S_OK, tqContactCreate(FakeEngineNewHandle("contact"), &contact.p, nullptr));
        return contact;
    }
};

// Search takes five operator and text pairs. Operators 0 and 3 reach the engine as 19, the same as
// TQSearchStartsWith, so a value without a mapping of its own still gives a usable query.
TEST_F(UserSearchAndSettings, FullSearchSendsTextsAndOperatorsThenPollsUntilFinished)
{
    const struct {
        TQSearchOperator op;
        uint64_t engineOp;
    } ops[] = {{(TQSearchOperator)0, 19}, {TQSearchStartsWith, 19}, {TQSearchContains, 17}, {TQSearchEquals, 4},
               {(TQSearchOperator)3, 19}};
    CComPtr<ITQUserSearch> search = NewSearch();
    CComBSTR first(L"Ann"), empty(L""), id(L"ann7"), dept(L"Sales");
    // States 1, 1, 2 make exactly three polls. The counts 0 and 1 given while searching are passed
    // over, and the caller gets the 3 that came with the finished state.
    ScriptPolls({{kSearching, 0}, {kSearching, 1}, {2, 3}});
    long count = -1;
    ASSERT_EQ(S_OK, search->Search(ops[0].op, first, ops[1].op, empty, ops[2].op, id, ops[3].op, nullptr, ops[4].op,
                                   dept, &count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(TQErrNone, tqErrorLastCode());
    EXPECT_EQ((std::vector<std::string>{"TQDefineFullQuery", "TQSearch", "TQGetSearchResults", "TQGetSearchResults",
                                        "TQGetSearchResults"}),
              Calls());
    // An empty string and a null BSTR both arrive as a null text, so the engine sees no difference
    // between a blank field and one left out.
    const wchar_t *texts[] = {L"Ann", L"(null)", L"ann7", L"(null)", L"Sales"};
    for (uint32_t field = 0; field < 5; ++field) {
        // The pairs start at argument 1: field 0 has its text at 1 and operator at 2, field 4 its
        // text at 9 and operator at 10.
        EXPECT_EQ(texts[field], TextArg("TQDefineFullQuery", 0, 1 + 2 * field)) << field;
        EXPECT_EQ(ops[field].engineOp, Arg("TQDefineFullQuery", 0, 2 + 2 * field)) << field;
    }
    // The polls ask for the state and count only.
    EXPECT_EQ(0xFFFFFFFFu, Arg("TQGetSearchResults", 0, 1));
    // Argument 3 is where GetResult receives a contact handle. With 0 there, a poll brings back no
    // handle that would have to be released.
    EXPECT_EQ(0u, Arg("TQGetSearchResults", 0, 3));
}

// One searching poll followed by an end state must make two polls and no third. For the failed
// states 3 and 5 the engine still reports a count of 5, but the caller must get 0.
TEST_F(UserSearchAndSettings, BasicSearchEndsOnEachFinishedAndFailedState)
{
    const struct {
        int state;
        HRESULT hr;
        long count;
    } cases[] = {{2, S_OK, 5}, {4, S_OK, 5}, {3, E_FAIL, 0}, {5, E_FAIL, 0}};
    for (const auto &c : cases) {
        // The reset makes call index 0 and the poll count of 2 belong to this case alone. The
        // search of the previous round is already gone, as it lives inside the loop body.
        FakeEngineReset();
        // Planted again for each case: after the first success the last error is TQErrNone, and
        // the next success would otherwise prove nothing.
        SetProviderError(TQErrDirectoryFailure, kEarlier);
        CComPtr<ITQUserSearch> search = NewSearch();
        ScriptPolls({{kSearching, 2}, {c.state, 5}});
        long count = -1;
        EXPECT_EQ(c.hr, search->BasicSearch(CComBSTR(L""), &count)) << c.state;
        EXPECT_EQ(c.count, count) << c.state;
        EXPECT_EQ(L"(null)", TextArg("TQDefineBasicQuery", 0, 1));
        EXPECT_EQ(2u, FakeEngineCallCount("TQGetSearchResults")) << c.state;
        if (c.hr == S_OK) {
            EXPECT_EQ(TQErrNone, tqErrorLastCode());
        } else {
            // A failed search is recorded as the engine's search failure.
            EXPECT_EQ(tqErrorFromEngine(0x8912), tqErrorLastCode());
            EXPECT_EQ(0x8912, tqErrorLastValue());
        }
    }
}

TEST_F(UserSearchAndSettings, SearchFailuresAnswerFailWithTheEngineCode)
{
    // The query refused: nothing is started.
    CComPtr<ITQUserSearch> search = NewSearch();
    // With the query refused, count must go from -1 to 0 and TQSearch must not be called; a search
    // started here would run without its criteria.
    FakeEngineScriptResult("TQDefineBasicQuery", kNotFound);
    long count = -1;
    EXPECT_EQ(E_FAIL, search->BasicSearch(CComBSTR(L"x"), &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0u, FakeEngineCallCount("TQSearch"));
    EXPECT_EQ(kNotFound, tqErrorLastValue());

    // A poll that fails ends the wait with a count of 0, even one it gave.
    search.Release();
    // The old search is released before the reset, so its handle is created and given back within
    // the same recording.
    FakeEngineReset();
    search = NewSearch();
    ScriptPolls({{kSearching, 4}});
    // Scripted results queue up like the out values: the first poll succeeds with state 1 and
    // count 4, the second fails. The 4 must not survive, hence the 0 expected below.
    FakeEngineScriptResult("TQGetSearchResults", 0);
    FakeEngineScriptResult("TQGetSearchResults", kNotFound);
    EXPECT_EQ(E_FAIL, search->Search(TQSearchEquals, nullptr, TQSearchEquals, nullptr, TQSearchEquals, nullptr,
                                     TQSearchEquals, nullptr, TQSearchEquals, nullptr, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(2u, FakeEngineCallCount("TQGetSearchResults"));
    EXPECT_EQ(tqErrorFromEngine(kNotFound), tqErrorLastCode());
    EXPECT_EQ(E_POINTER, search->BasicSearch(nullptr, nullptr));
}

// BasicSearch blocks its caller until the search ends, so it runs on a second thread while this
// one calls Stop. A stopped search counts as a success and keeps the last count polled.
TEST_F(UserSearchAndSettings, StopFromAnotherThreadEndsTheWaitAfterItsCurrentPoll)
{
    CComPtr<ITQUserSearch> search = NewSearch();
    ScriptPolls({{kSearching, 7}}); // the server never finishes
    long count = -1;
    // Starts as a value the search is not expected to return, so the S_OK checked later must have
    // been written by the waiter.
    HRESULT hr = E_UNEXPECTED;
    std::thread waiter([&] { hr = search->BasicSearch(CComBSTR(L"bo"), &count); });
    // Stop may only be called once the waiter has polled; otherwise it could come before the
    // search had begun and the test would not show a wait being ended.
    while (FakeEngineCallCount("TQGetSearchResults") == 0)
        SwitchToThread();
    EXPECT_EQ(S_OK, search->Stop());
    // Read after Stop has returned. One more poll is allowed because the waiter may already be
    // past its check for the stop when the flag changes.
    const uint32_t pollsAtStop = FakeEngineCallCount("TQGetSearchResults");
    // hr and count are written by the other thread through references, so they may be read only
    // after the join.
    waiter.join();
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(7, count);
    EXPECT_LE(FakeEngineCallCount("TQGetSearchResults"), pollsAtStop + 1);
    EXPECT_EQ(1u, FakeEngineCallCount("TQStopSearch"));
}

TEST_F(UserSearchAndSettings, ResultsAreContactsOwningTheirHandle)
{
    CComPtr<ITQUserSearch> search = NewSearch();
    CComPtr<ITQContact> contact;
    // GetResult uses the same export as the polls, but with a real index in argument 1 and null
    // pointers for state and count.
    ASSERT_EQ(S_OK, search->GetResult(2, &contact.p));
    ASSERT_TRUE(contact);
    EXPECT_EQ(2u, Arg("TQGetSearchResults", 0, 1));
    EXPECT_EQ(0u, Arg("TQGetSearchResults", 0, 2)); // no state
    EXPECT_EQ(0u, Arg("TQGetSearchResults", 0, 4)); // no count
    // The handle stays open as long as the contact lives. Dropping the last reference must close
    // it, which the next check sees as 0 open handles.
    EXPECT_EQ(1u, FakeEngineLedgerOpen("contact"));
    contact.Release();
    EXPECT_EQ(0u, FakeEngineLedgerOpen("contact"));

    // A failing getter hands out nothing and gives back any handle it gave.
    FakeEngineScriptResult("TQGetSearchResults", kNotFound);
    FakeEngineScriptOutHandle("TQGetSearchResults", 3, 0x8040);
    EXPECT_EQ(E_FAIL, search->GetResult(9, &contact.p));
    EXPECT_FALSE(contact);
    EXPECT_EQ(kNotFound, tqErrorLastValue());
    search.Release();
    EXPECT_EQ(1u, FakeEngineCallCount("TQReleaseSearch"));
}

// Runs each simple member once with success and once with a refusal. Success must clear the
// planted error, and a refusal must give E_FAIL with the raw engine value.
TEST_F(UserSearchAndSettings, SettingsMembersCallTheirExportOnTheirHandle)
{
    // std::function lets lambdas with and without captures share one table; the privacy entries
    // need to capture the contact.
    typedef std::function<HRESULT(ITQUserSettings *)> Call;
    CComPtr<ITQContact> contact = NewContact();
    CComBSTR title(L"Lunch"), reply(L"Back at two");
    const struct {
        const char *exportName;
        Call call;
        bool onUser; // the engine user handle, else the settings handle
    } cases[] = {
        {"TQRemoveSavedStatus", [](ITQUserSettings *s) { return s->RemoveSavedStatus(3); }, false},
        {"TQSetPrivacyDefaultDeny", [](ITQUserSettings *s) { return s->SetPrivacyDefaultDeny(1); }, false},
        {"TQRefreshPrivacyList", [](ITQUserSettings *s) { return s->RefreshPrivacyList(); }, false},
        {"TQRefreshClientSettings", [](ITQUserSettings *s) { return s->RefreshClientSettings(); }, false},
        {"TQRefreshCustomStatus", [](ITQUserSettings *s) { return s->RefreshCustomStatus(); }, false},
        {"TQAddPrivacyAllowedContact", [&](ITQUserSettings *s) { return s->CreatePrivacyAllowedEntry(contact); },
         false},
        {"TQRemovePrivacyAllowedContact", [&](ITQUserSettings *s) { return s->RemovePrivacyAllowedEntry(contact); },
         false},
        {"TQAddPrivacyDeniedContact", [&](ITQUserSettings *s) { return s->CreatePrivacyDeniedEntry(contact); },
         false},
        {"TQRemovePrivacyDeniedContact", [&](ITQUserSettings *s) { return s->RemovePrivacyDeniedEntry(contact); },
         false},
        {"TQSetUserClientSetting", [](ITQUserSettings *s) { return s->RemoveClientSetting(CComBSTR(L"k")); }, true},
    };
    CComPtr<ITQUserSettings> settings = NewSettings();
    for (const auto &c : cases) {
        SetProviderError(TQErrDirectoryFailure, kEarlier);
        // The count before the call doubles as the index of the call about to be made, so the
        // argument check below looks at this call and no earlier one.
        const uint32_t before = FakeEngineCallCount(c.exportName);
        EXPECT_EQ(S_OK, c.call(settings)) << c.exportName;
        EXPECT_EQ(TQErrNone, tqErrorLastCode()) << c.exportName;
        ASSERT_EQ(before + 1, FakeEngineCallCount(c.exportName)) << c.exportName;
        EXPECT_EQ(c.onUser ? 0x05Eu : 0x5E7u, Arg(c.exportName, before, 0)) << c.exportName;
        FakeEngineScriptResult(c.exportName, kNotFound);
        EXPECT_EQ(E_FAIL, c.call(settings)) << c.exportName;
        EXPECT_EQ(kNotFound, tqErrorLastValue()) << c.exportName;
        // A scripted result stays in force until replaced, so it is set back to success.
        // RemoveClientSetting is called again further down and must not fail by then.
        FakeEngineScriptResult(c.exportName, 0);
    }
    // The contact's own handle reaches the engine; a null or foreign one is refused.
    RKMM_HANDLE handle = 0;
    ASSERT_EQ(S_OK, tqHandleOf(contact, &handle));
    EXPECT_EQ(handle, Arg("TQRemovePrivacyDeniedContact", 0, 1));
    CComObject<CTQAttribute> *attr = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTQAttribute>::CreateInstance(&attr));
    CComPtr<ITQAttribute> foreign;
    foreign.Attach(attr); // the one reference CreateInstance gave
    // Counts calls to all exports, so the two refusals below must get by without asking the engine
    // anything.
    const uint32_t calls = FakeEngineCallCount(nullptr);
    EXPECT_EQ(E_INVALIDARG, settings->CreatePrivacyAllowedEntry(nullptr));
    // The cast makes the compiler accept an attribute as a contact, so the settings object has to
    // find out at run time that it is not one of its contacts.
    EXPECT_EQ(E_INVALIDARG, settings->RemovePrivacyDeniedEntry(reinterpret_cast<ITQContact *>(foreign.p)));
    EXPECT_EQ(calls, FakeEngineCallCount(nullptr));
    // The removal of a client setting sends a null value.
    EXPECT_EQ(S_OK, settings->RemoveClientSetting(CComBSTR(L"Sound")));
    // The table has already made two calls to this export, one good and one refused. This is the
    // third, so the count is 3 and its index 2.
    const uint32_t last = FakeEngineCallCount("TQSetUserClientSetting") - 1;
    EXPECT_EQ(L"Sound", TextArg("TQSetUserClientSetting", last, 1));
    EXPECT_EQ(L"(null)", TextArg("TQSetUserClientSetting", last, 2));
    // The settings object releases neither borrowed handle (the ledger
    // would record a release of a handle it never gave).
    settings.Release();
    EXPECT_EQ(0u, FakeEngineLedgerFaults(nullptr, 0));
}

// Presence values are translated in both directions: the engine's 3 reads as TQPrsBusy, TQPrsAway
// is sent as 4 and TQPrsBlocked as 0. The index, by contrast, passes through unchanged.
TEST_F(UserSearchAndSettings, SavedStatesConvertPresenceBothWays)
{
    CComPtr<ITQUserSettings> settings = NewSettings();
    FakeEngineScriptOutNumber("TQGetSavedStatus", 2, 3);
    FakeEngineScriptOutText("TQGetSavedStatus", 3, L"In a meeting");
    FakeEngineScriptOutText("TQGetSavedStatus", 5, L"");
    TQPresenceState state = TQPrsUnknown;
    CComBSTR title, reply;
    ASSERT_EQ(S_OK, settings->GetSavedStatus(4, &state, &title, &reply));
    EXPECT_EQ(TQPrsBusy, state);
    EXPECT_EQ(L"In a meeting", Text(title));
    EXPECT_EQ(L"", Text(reply));
    EXPECT_EQ(4u, Arg("TQGetSavedStatus", 0, 1));
    // Arguments 4 and 6 are the capacities that follow the title and reply buffers; both texts get
    // the same room.
    EXPECT_EQ(257u, Arg("TQGetSavedStatus", 0, 4));
    EXPECT_EQ(257u, Arg("TQGetSavedStatus", 0, 6));

    EXPECT_EQ(S_OK, settings->CreateSavedStatus(TQPrsAway, CComBSTR(L"Out"), nullptr));
    EXPECT_EQ(4u, Arg("TQCreateSavedStatus", 0, 1));
    EXPECT_EQ(L"Out", TextArg("TQCreateSavedStatus", 0, 2));
    EXPECT_EQ(L"(null)", TextArg("TQCreateSavedStatus", 0, 3));
    EXPECT_EQ(S_OK, settings->SetSavedStatus(2, TQPrsBlocked, CComBSTR(L"t"), CComBSTR(L"r")));
    EXPECT_EQ(2u, Arg("TQSetSavedStatus", 0, 1));
    EXPECT_EQ(0u, Arg("TQSetSavedStatus", 0, 2));
    EXPECT_EQ(L"r", TextArg("TQSetSavedStatus", 0, 4));

    FakeEngineScriptResult("TQGetSavedStatus", kNotFound);
    // Frees the text of the first read, since an out BSTR is overwritten without being freed.
    // After the failing call the title must be null and the state TQPrsInvalid, not the TQPrsBusy
    // from before.
    title.Empty();
    EXPECT_EQ(E_FAIL, settings->GetSavedStatus(0, &state, &title, &reply));
    EXPECT_FALSE(title);
    EXPECT_EQ(TQPrsInvalid, state);
}

TEST_F(UserSearchAndSettings, NumbersAndPermissions)
{
    CComPtr<ITQUserSettings> settings = NewSettings();
    // The calling convention is part of a COM method's type, so the member pointer must name it to
    // match the interface on 32-bit builds.
    typedef HRESULT (STDMETHODCALLTYPE ITQUserSettings::*Getter)(long *);
    const struct {
        Getter member;
        const char *exportName;
        // Counts and the deny default fall back to 0, while the two CanModify members fall back to
        // 1: if the engine cannot say, changing the list is taken as allowed.
        long untouched; // the answer when the engine writes nothing
    } cases[] = {
        {&ITQUserSettings::GetSavedStatusCount, "TQGetSavedStatusCount", 0},
        {&ITQUserSettings::GetPrivacyDefaultDeny, "TQGetPrivacyDefaultDeny", 0},
        {&ITQUserSettings::GetPrivacyAllowedCount, "TQGetPrivacyAllowedCount", 0},
        {&ITQUserSettings::GetPrivacyDeniedCount, "TQGetPrivacyDeniedCount", 0},
        {&ITQUserSettings::CanModifySavedStatusList, "TQCanModifySavedStatusList", 1},
        {&ITQUserSettings::CanModifyPrivacyList, "TQCanModifyPrivacy", 1},
    };
    for (const auto &c : cases) {
        FakeEngineReset();
        // The 6 must come back as 6 even from the yes/no members, which shows that the engine's
        // number is not turned into 0 or 1.
        FakeEngineScriptOutNumber(c.exportName, 1, 6);
        long value = -1;
        EXPECT_EQ(S_OK, (settings->*c.member)(&value)) << c.exportName;
        EXPECT_EQ(6, value) << c.exportName;
        EXPECT_EQ(0x5E7u, Arg(c.exportName, 0, 0)) << c.exportName;
        // This second reset also drops the scripted 6. The failing call then writes nothing, and
        // the value read is the one the member itself put in place of -1.
        FakeEngineReset();
        FakeEngineScriptResult(c.exportName, kNotFound);
        value = -1;
        EXPECT_EQ(E_FAIL, (settings->*c.member)(&value)) << c.exportName;
        EXPECT_EQ(c.untouched, value) << c.exportName;
        EXPECT_EQ(kNotFound, tqErrorLastValue()) << c.exportName;
    }
}

// Both lists hand out an entry the same way: the index goes in as argument 1, the lock flag comes
// back through argument 3, and the contact owns the handle it was made from.
TEST_F(UserSearchAndSettings, PrivacyEntriesHandOutContactsAndTheirLock)
{
    typedef HRESULT (STDMETHODCALLTYPE ITQUserSettings::*Getter)(long, ITQContact **, long *);
    const struct {
        Getter member;
        const char *exportName;
    } cases[] = {{&ITQUserSettings::GetPrivacyAllowedEntry, "TQGetPrivacyAllowedContact"},
                 {&ITQUserSettings::GetPrivacyDeniedEntry, "TQGetPrivacyDeniedContact"}};
    for (const auto &c : cases) {
        FakeEngineReset();
        CComPtr<ITQUserSettings> settings = NewSettings();
        FakeEngineScriptOutNumber(c.exportName, 3, 1);
        CComPtr<ITQContact> contact;
        long locked = -1;
        ASSERT_EQ(S_OK, (settings->*c.member)(5, &contact.p, &locked)) << c.exportName;
        EXPECT_TRUE(contact);
        EXPECT_EQ(1, locked);
        EXPECT_EQ(5u, Arg(c.exportName, 0, 1));
        EXPECT_EQ(1u, FakeEngineLedgerOpen("contact"));
        contact.Release();

        FakeEngineScriptResult(c.exportName, kNotFound);
        EXPECT_EQ(E_FAIL, (settings->*c.member)(0, &contact.p, &locked)) << c.exportName;
        EXPECT_FALSE(contact);

        // Without a settings handle the engine is not asked.
        CComPtr<ITQUserSettings> none = NewSettings(0, 0x05E);
        // Set through p so that no reference is counted on this bogus pointer. The member must
        // null it even when refusing, or the smart pointer would later call Release on address 1.
        contact.p = reinterpret_cast<ITQContact *>(1);
        EXPECT_EQ(E_ACCESSDENIED, (none->*c.member)(0, &contact.p, &locked)) << c.exportName;
        EXPECT_FALSE(contact);
        // The two calls are the good and the refused one above; the call without a settings handle
        // adds none.
        EXPECT_EQ(2u, FakeEngineCallCount(c.exportName));
    }
}

// The cases fit a look at the first character: empty text or a leading 0 gives 0, anything else 1.
// So "07" reads as 0 although its number is 7, and "yes" reads as 1.
TEST_F(UserSearchAndSettings, CustomCreatedFlag)
{
    CComPtr<ITQUserSettings> settings = NewSettings();
    const struct {
        const wchar_t *stored;
        int rc;
        long created;
    } cases[] = {{L"0", 0, 0}, {L"1", 0, 1}, {L"yes", 0, 1}, {L"07", 0, 0}, {L"", 0, 0}, {L"1", kNotFound, 0}};
    for (const auto &c : cases) {
        FakeEngineReset();
        // In the last case the engine fails but still supplies "1". The answer must be S_OK with
        // 0, so an unreadable setting counts as not created rather than as an error.
        FakeEngineScriptResult("TQGetUserClientSetting", c.rc);
        FakeEngineScriptOutText("TQGetUserClientSetting", 2, c.stored);
        long created = -1;
        EXPECT_EQ(S_OK, settings->GetCustomCreated(&created)) << c.rc;
        EXPECT_EQ(c.created, created);
        EXPECT_EQ(0x05Eu, Arg("TQGetUserClientSetting", 0, 0));
        EXPECT_EQ(L"CustomCreated", TextArg("TQGetUserClientSetting", 0, 1));
        EXPECT_EQ(10u, Arg("TQGetUserClientSetting", 0, 3));
    }
    FakeEngineReset();
    // Any nonzero flag is stored as "1", here from 5, so a written value reads back as 0 or 1.
    EXPECT_EQ(S_OK, settings->SetCustomCreated(5));
    EXPECT_EQ(S_OK, settings->SetCustomCreated(0));
    EXPECT_EQ(L"CustomCreated", TextArg("TQSetUserClientSetting", 0, 1));
    EXPECT_EQ(L"1", TextArg("TQSetUserClientSetting", 0, 2));
    EXPECT_EQ(L"0", TextArg("TQSetUserClientSetting", 1, 2));
}

TEST_F(UserSearchAndSettings, ClientSettingsAreSizedOnReadAndCutOnWrite)
{
    CComPtr<ITQUserSettings> settings = NewSettings();
    FakeEngineScriptOutNumber("TQGetUserClientSettingSize", 2, 5);
    FakeEngineScriptOutText("TQGetUserClientSetting", 2, L"green");
    CComBSTR value;
    ASSERT_EQ(S_OK, settings->GetClientSetting(CComBSTR(L"Colour"), &value));
    EXPECT_EQ(L"green", Text(value));
    EXPECT_EQ(L"Colour", TextArg("TQGetUserClientSettingSize", 0, 1));
    // The engine reported a size of 5 and the buffer is offered with a capacity of 7, two more
    // than the size.
    EXPECT_EQ(7u, Arg("TQGetUserClientSetting", 0, 3));

    // A failing size query reads nothing.
    FakeEngineReset();
    FakeEngineScriptResult("TQGetUserClientSettingSize", kNotFound);
    value.Empty();
    EXPECT_EQ(E_FAIL, settings->GetClientSetting(CComBSTR(L"Colour"), &value));
    EXPECT_FALSE(value);
    EXPECT_EQ(0u, FakeEngineCallCount("TQGetUserClientSetting"));
    // A size past any text the engine gives reads nothing: neither a buffer
    // whose capacity could not be counted nor one no vector can hold.
    for (uint32_t size : {0xFFFFFFFEu, 0x3FFFFFFFu, (1u << 20) + 1}) {
        FakeEngineReset();
        FakeEngineScriptOutNumber("TQGetUserClientSettingSize", 2, size);
        EXPECT_EQ(E_OUTOFMEMORY, settings->GetClientSetting(CComBSTR(L"Colour"), &value)) << size;
        EXPECT_FALSE(value);
        EXPECT_EQ(0u, FakeEngineCallCount("TQGetUserClientSetting"));
    }

    // Up to 4000 units go out whole; 4001 are cut to 3999. The third text has 3998 + 2 + 2 = 4002
    // units, and a cut at 3999 would keep only the first half of the pair, so it drops to 3998.
    // The "bb" is a separate literal because the hex escape would otherwise swallow it.
    const struct {
        std::wstring value;
        size_t sent;
    } cases[] = {
        {std::wstring(4000, L'a'), 4000},
        {std::wstring(4001, L'a'), 3999},
        // A cut never leaves half of a surrogate pair behind.
        {std::wstring(3998, L'a') + L"\xD83D\xDE00" + L"bb", 3998},
    };
    for (const auto &c : cases) {
        FakeEngineReset();
        // The length is passed explicitly, so the BSTR takes its size from the string and not from
        // a search for the terminator.
        EXPECT_EQ(S_OK, settings->SetClientSetting(CComBSTR(L"Notes"), CComBSTR((int)c.value.size(), c.value.c_str())));
        EXPECT_EQ(c.value.substr(0, c.sent), TextArg("TQSetUserClientSetting", 0, 2)) << c.value.size();
        EXPECT_EQ(0x05Eu, Arg("TQSetUserClientSetting", 0, 0));
    }
}

} // namespace
