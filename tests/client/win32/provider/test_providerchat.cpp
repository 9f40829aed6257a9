// The chat room, chat search and chat result objects in-process against the
// fake engine: what each member passes to the engine and hands back, which
// failures are recorded as the provider's last error, the bounded wait of
// the search, and the handles every object gives back (the fake's ledger).
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakecalls.h"
#include "tqchat.h"
#include "tqchatsearch.h"
#include "tqcontact.h"
#include "tqproverror.h"

namespace {

// The tests pair this engine result with TQChatNotFound: a failed call must record that mapped
// code, and the text getter test also checks that the raw number is kept as the last value.
const int kChatNotFound = 0xD152;
const double kEpoch = 25569; // 1 January 1970 as a DATE
// The error a test sets before a step, to see whether the step records one.
const TQErrorCode kEarlier = TQErrConnection;

// Each test works on one chat room, released before the ledger is read.
class ChatObjects : public ProviderFakeTest {
protected:
    void SetUp() override
    {
        ProviderFakeTest::SetUp();
        m_chat = Make<CTQChat, ITQChat>("chat");
    }
    void TearDown() override
    {
        // Must come before the base TearDown. As a member, the pointer would otherwise let go only
        // when the fixture is destroyed, which gtest does after TearDown, so the room would still
        // count as open.
        m_chat.Release();
        ProviderFakeTest::TearDown();
    }

    static CComPtr<ITQContact> Contact() { return Make<CTQContact, ITQContact>("contact"); }
    RKMM_HANDLE Chat() const { return HandleOf(m_chat); }
    // Starts a step with the earlier error in place. The fake is not reset
    // within a test (its ledger holds the fixture's chat): each step scripts
    // what it needs and reads the first call of its export.
    static void Fresh() { SetProviderError(kEarlier, 1); }

    CComPtr<ITQChat> m_chat;
};

// One comparison of such a list checks the number of arguments, their order and their values
// together.
typedef std::vector<uint64_t> Values;

TEST_F(ChatObjects, TextGettersReadTheirCapacityAndAnswerANullTextWhenTheEngineFails)
{
    // One row per getter, so the success and failure steps are written once. The calling
    // convention is part of the member pointer's type and has to match the COM interface. The
    // capacity is counted in characters, as the comparison with the text length below shows.
    const struct {
        HRESULT (STDMETHODCALLTYPE ITQChat::*get)(BSTR *);
        const char *exportName;
        uint32_t capacity;
    } cases[] = {
        {&ITQChat::GetRoomName, "TQGetChatName", 66},
        {&ITQChat::GetDescription, "TQGetChatDescription", 1026},
        {&ITQChat::GetDisclaimer, "TQGetChatDisclaimer", 1026},
        {&ITQChat::GetCreator, "TQGetChatCreatorName", 260},
    };
    // This first call also stays the one that Args reads for TQGetChatName in the loop below. It
    // carries the same chat handle and capacity, so the comparison there still holds.
    FakeEngineScriptOutText("TQGetChatName", 1, (const TQWCHAR *)L"lobby");
    CComBSTR name;
    EXPECT_EQ(S_OK, m_chat->GetRoomName(&name));
    EXPECT_STREQ(L"lobby", name);

    // 2000 characters exceed the largest capacity in the table, 1026, so each row has to cut the
    // text.
    const std::wstring longText(2000, L'x');
    for (const auto &c : cases) {
        // A text longer than the buffer comes back cut to the capacity.
        Fresh();
        FakeEngineScriptOutText(c.exportName, 1, (const TQWCHAR *)longText.c_str());
        CComBSTR text;
        EXPECT_EQ(S_OK, (m_chat->*c.get)(&text)) << c.exportName;
        EXPECT_EQ(c.capacity, text.Length()) << c.exportName;
        // The buffer's address can't be known here, so it is taken from the recorded call itself.
        // What the line really checks is the handle, the capacity and that there are exactly three
        // arguments.
        EXPECT_EQ((Values{Chat(), Args(c.exportName)[1], c.capacity}), Args(c.exportName));
        // A getter that recorded its success would have replaced the earlier error.
        EXPECT_EQ(kEarlier, tqErrorLastCode()) << c.exportName;

        // A failure answers S_OK with a null text, whatever the out held,
        // and is recorded.
        Fresh();
        FakeEngineScriptResult(c.exportName, kChatNotFound);
        // A non-null marker shows whether the getter really writes null on failure. It is a raw
        // BSTR because a CComBSTR would try to free the marker in its destructor.
        BSTR out = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(S_OK, (m_chat->*c.get)(&out)) << c.exportName;
        EXPECT_EQ(nullptr, out) << c.exportName;
        EXPECT_EQ(TQChatNotFound, tqErrorLastCode()) << c.exportName;
        EXPECT_EQ(kChatNotFound, tqErrorLastValue());
    }
}

// These getters differ from the text getters on failure: they answer E_FAIL with a zero value,
// where a text getter answers S_OK with a null text. Both record the error.
TEST_F(ChatObjects, NumberGettersAnswerTheEngineValueOrZeroAndRecordOnlyFailures)
{
    const struct {
        HRESULT (STDMETHODCALLTYPE ITQChat::*get)(long *);
        const char *exportName;
    } cases[] = {
        {&ITQChat::GetAlwaysArchive, "TQGetChatAlwaysArchive"},
        {&ITQChat::GetIsPublished, "TQGetChatPublished"},
        {&ITQChat::GetMaxParticipants, "TQGetChatMaxParticipants"},
        {&ITQChat::IsPasswordRequired, "TQIsChatPasswordRequired"},
        {&ITQChat::GetParticipantCount, "TQGetChatParticipantCount"},
        {&ITQChat::GetRights, "TQGetChatRights"},
        {&ITQChat::GetAccessCount, "TQGetChatAccessCount"},
        {&ITQChat::GetDefaultAccess, "TQGetChatDefaultAccess"},
    };
    for (const auto &c : cases) {
        Fresh();
        FakeEngineScriptOutNumber(c.exportName, 1, 37);
        // -1 is neither the scripted 37 nor the zero expected on failure, so an out value that was
        // never written shows up. It is set again before the failing call for the same reason.
        long value = -1;
        EXPECT_EQ(S_OK, (m_chat->*c.get)(&value)) << c.exportName;
        EXPECT_EQ(37, value) << c.exportName;
        EXPECT_EQ(Chat(), Args(c.exportName)[0]);
        EXPECT_EQ(kEarlier, tqErrorLastCode()) << c.exportName;

        Fresh();
        FakeEngineScriptResult(c.exportName, kChatNotFound);
        value = -1;
        EXPECT_EQ(E_FAIL, (m_chat->*c.get)(&value)) << c.exportName;
        EXPECT_EQ(0, value) << c.exportName;
        EXPECT_EQ(TQChatNotFound, tqErrorLastCode()) << c.exportName;
        // A null out pointer is refused with E_POINTER even while the engine is scripted to fail.
        EXPECT_EQ(E_POINTER, (m_chat->*c.get)(nullptr)) << c.exportName;
    }
}

TEST_F(ChatObjects, SettersAndCommandsPassTheirValuesAndRecordOnlyFailures)
{
    // Declared before the table because the lambdas capture it by reference; it has to outlive the
    // calls in the loop.
    CComBSTR text(L"Weekly planning");
    // Each row wraps one call, so members with different signatures share the loop. A row with
    // textArg set is checked by its text, the others by the numbers in after; an empty list there
    // means the chat handle is the only argument.
    const struct {
        std::function<HRESULT(ITQChat *)> call;
        const char *exportName;
        Values after; // the numbers after the chat handle
        const wchar_t *textArg;
    } cases[] = {
        {[&](ITQChat *c) { return c->SetRoomName(text); }, "TQSetChatName", {}, L"Weekly planning"},
        {[&](ITQChat *c) { return c->SetDescription(text); }, "TQSetChatDescription", {}, L"Weekly planning"},
        {[&](ITQChat *c) { return c->SetDisclaimer(nullptr); }, "TQSetChatDisclaimer", {}, L"(null)"},
        {[](ITQChat *c) { return c->SetAlwaysArchive(1); }, "TQSetChatAlwaysArchive", {1}, nullptr},
        {[](ITQChat *c) { return c->SetIsPublished(1); }, "TQSetChatPublished", {1}, nullptr},
        {[](ITQChat *c) { return c->SetMaxParticipants(25); }, "TQSetChatMaxParticipants", {25}, nullptr},
        {[](ITQChat *c) { return c->SetDefaultAccess(0x1F); }, "TQSetChatDefaultAccess", {0x1F}, nullptr},
        {[](ITQChat *c) { return c->CommitCreate(); }, "TQRegisterChat", {}, nullptr},
        {[](ITQChat *c) { return c->CommitUpdate(); }, "TQCommitChatChanges", {}, nullptr},
        {[](ITQChat *c) { return c->Delete(); }, "TQUnregisterChat", {}, nullptr},
        {[](ITQChat *c) { return c->SetSelfAsOwner(); }, "TQSetUserAsChatOwner", {}, nullptr},
        {[](ITQChat *c) { return c->Refresh(); }, "TQRefreshChatDetails", {}, nullptr},
    };
    for (const auto &c : cases) {
        Fresh();
        EXPECT_EQ(S_OK, c.call(m_chat)) << c.exportName;
        // A count of exactly one shows that the member reached its own export and did so once. It
        // has to be read before the failing call below, which adds to the count.
        ASSERT_EQ(1u, FakeEngineCallCount(c.exportName)) << c.exportName;
        const Values args = Args(c.exportName);
        // Stops the test before args[0] and args.begin() + 1 are used on an empty list.
        ASSERT_FALSE(args.empty()) << c.exportName;
        EXPECT_EQ(Chat(), args[0]);
        // A text argument can't be compared as a number, so these rows compare the recorded text.
        // A null BSTR is expected to reach the engine as null, which the fake reports as "(null)".
        if (c.textArg)
            EXPECT_EQ(c.textArg, TextArg(c.exportName, 0, 1));
        else
            EXPECT_EQ(c.after, Values(args.begin() + 1, args.end())) << c.exportName;
        EXPECT_EQ(kEarlier, tqErrorLastCode()) << c.exportName;

        Fresh();
        FakeEngineScriptResult(c.exportName, kChatNotFound);
        EXPECT_EQ(E_FAIL, c.call(m_chat)) << c.exportName;
        EXPECT_EQ(TQChatNotFound, tqErrorLastCode()) << c.exportName;
    }
}

TEST_F(ChatObjects, SetPasswordPassesTheOldAndTheNewPassword)
{
    CComBSTR fresh(L"s3cret");
    EXPECT_EQ(S_OK, m_chat->SetPassword(nullptr, fresh));
    EXPECT_EQ(L"(null)", TextArg("TQSetChatPassword", 0, 1));
    EXPECT_EQ(L"s3cret", TextArg("TQSetChatPassword", 0, 2));
    // Here the wrong password result gives E_FAIL, while Join answers the same result with
    // E_INVALIDARG. Both record TQErrPasswordInvalid.
    FakeEngineScriptResult("TQSetChatPassword", 0xD10C);
    EXPECT_EQ(E_FAIL, m_chat->SetPassword(fresh, fresh));
    EXPECT_EQ(TQErrPasswordInvalid, tqErrorLastCode());
}

TEST_F(ChatObjects, GetOwnerWrapsTheOwnerAndTreatsARoomWithoutOwnerAsNoFailure)
{
    const RKMM_HANDLE owner = 0x7001;
    FakeEngineScriptOutHandle("TQGetChatOwner", 1, owner);
    CComPtr<ITQContact> contact;
    ASSERT_EQ(S_OK, m_chat->GetOwner(&contact));
    ASSERT_TRUE(contact);
    EXPECT_EQ(owner, HandleOf(contact));
    // The pointer has to be empty before its address is passed again: CComPtr's operator& asserts
    // on a held pointer in debug builds, and overwriting it would leak the reference.
    contact.Release();

    // No owner: S_OK, no contact, the earlier error stays.
    Fresh();
    FakeEngineScriptOutHandle("TQGetChatOwner", 1, 0);
    // This one non-zero result means the room has no owner and is answered as success. The step
    // after it shows that another result, kChatNotFound, still fails and is recorded.
    FakeEngineScriptResult("TQGetChatOwner", 0xD10D);
    EXPECT_EQ(S_OK, m_chat->GetOwner(&contact));
    EXPECT_FALSE(contact);
    EXPECT_EQ(kEarlier, tqErrorLastCode());

    Fresh();
    FakeEngineScriptResult("TQGetChatOwner", kChatNotFound);
    EXPECT_EQ(E_FAIL, m_chat->GetOwner(&contact));
    EXPECT_FALSE(contact);
    EXPECT_EQ(TQChatNotFound, tqErrorLastCode());
}

TEST_F(ChatObjects, SetOwnerPassesTheContactHandleOrZeroForNone)
{
    CComPtr<ITQContact> contact = Contact();
    EXPECT_EQ(S_OK, m_chat->SetOwner(contact));
    EXPECT_EQ((Values{Chat(), HandleOf(contact)}), Args("TQSetChatOwner"));
    EXPECT_EQ(S_OK, m_chat->SetOwner(nullptr));
    // The second argument of Args picks the call, counted from zero, so this reads the SetOwner
    // call made with null.
    EXPECT_EQ((Values{Chat(), 0}), Args("TQSetChatOwner", 1));
}

TEST_F(ChatObjects, GetCreationTimeConvertsEngineSecondsToALocalDate)
{
    // 86400 + 43200 seconds is one and a half days, so the expected DATE is 25569 + 1.5 = 25570.5,
    // noon on 2 January 1970.
    FakeEngineScriptOutNumber("TQGetChatCreationTime", 1, 86400 + 43200);
    DATE when = 0;
    ASSERT_EQ(S_OK, m_chat->GetCreationTime(&when));
    EXPECT_DOUBLE_EQ(kEpoch + 1.5, when);

    Fresh();
    FakeEngineScriptResult("TQGetChatCreationTime", kChatNotFound);
    // A failure leaves the caller's date as it was, unlike the number getters, which set their out
    // value to zero.
    when = 7;
    EXPECT_EQ(E_FAIL, m_chat->GetCreationTime(&when));
    EXPECT_EQ(7, when);
    EXPECT_EQ(TQChatNotFound, tqErrorLastCode());
}

TEST_F(ChatObjects, AccessMembersPassTheContactHandleAndRights)
{
    CComPtr<ITQContact> contact = Contact();
    const RKMM_HANDLE who = HandleOf(contact);
    EXPECT_EQ(S_OK, m_chat->AddAccess(contact, 0x07));
    EXPECT_EQ((Values{Chat(), who, 0x07}), Args("TQAddChatAccess"));
    EXPECT_EQ(S_OK, m_chat->UpdateAccess(contact, 0x03));
    EXPECT_EQ((Values{Chat(), who, 0x03}), Args("TQSetChatAccess"));
    EXPECT_EQ(S_OK, m_chat->RemoveAccess(contact));
    EXPECT_EQ((Values{Chat(), who}), Args("TQRemoveChatAccess"));

    // The engine writes two values, the rights at argument 2 and the by-default flag at argument
    // 3. Different numbers, 5 and 1, would reveal the two being swapped.
    FakeEngineScriptOutNumber("TQGetChatAccess", 2, 0x05);
    FakeEngineScriptOutNumber("TQGetChatAccess", 3, 1);
    long rights = 0, byDefault = 0;
    EXPECT_EQ(S_OK, m_chat->GetAccessByContact(contact, &rights, &byDefault));
    EXPECT_EQ(who, Args("TQGetChatAccess")[1]);
    EXPECT_EQ(0x05, rights);
    EXPECT_EQ(1, byDefault);

    // A missing contact is refused before the engine is asked.
    Fresh();
    // The count with a null name is not tied to one export, so comparing it before and after shows
    // that none of the four refused calls reached the engine by any route.
    const uint32_t before = FakeEngineCallCount(nullptr);
    EXPECT_EQ(E_INVALIDARG, m_chat->AddAccess(nullptr, 1));
    EXPECT_EQ(E_INVALIDARG, m_chat->UpdateAccess(nullptr, 1));
    EXPECT_EQ(E_INVALIDARG, m_chat->RemoveAccess(nullptr));
    EXPECT_EQ(E_INVALIDARG, m_chat->GetAccessByContact(nullptr, &rights, &byDefault));
    EXPECT_EQ(before, FakeEngineCallCount(nullptr));

    FakeEngineScriptResult("TQGetChatAccess", kChatNotFound);
    EXPECT_EQ(E_FAIL, m_chat->GetAccessByContact(contact, &rights, &byDefault));
    EXPECT_EQ(0, rights);
    EXPECT_EQ(TQChatNotFound, tqErrorLastCode());
}

TEST_F(ChatObjects, GetAccessByIndexHandsOutTheEntrysContactAndRights)
{
    const RKMM_HANDLE entry = 0x7002;
    FakeEngineScriptOutHandle("TQGetChatAccessByIndex", 2, entry);
    FakeEngineScriptOutNumber("TQGetChatAccessByIndex", 3, 0x0B);
    CComPtr<ITQContact> contact;
    long rights = 0;
    ASSERT_EQ(S_OK, m_chat->GetAccessByIndex(4, &contact, &rights));
    // The caller's index goes to the engine unchanged, with no shift between counting from zero
    // and from one.
    EXPECT_EQ(4u, Args("TQGetChatAccessByIndex")[1]);
    EXPECT_EQ(entry, HandleOf(contact));
    EXPECT_EQ(0x0B, rights);
    contact.Release();

    Fresh();
    // Replaces the handle scripted for the good call, so the failing call has no contact to hand
    // out.
    FakeEngineScriptOutHandle("TQGetChatAccessByIndex", 2, 0);
    FakeEngineScriptResult("TQGetChatAccessByIndex", kChatNotFound);
    EXPECT_EQ(E_FAIL, m_chat->GetAccessByIndex(9, &contact, &rights));
    EXPECT_FALSE(contact);
    EXPECT_EQ(TQChatNotFound, tqErrorLastCode());
}

TEST_F(ChatObjects, JoinHandsOutTheRoomsConferenceAndTellsAWrongPasswordApart)
{
    const RKMM_HANDLE joined = 0x7004;
    Fresh();
    FakeEngineScriptOutHandle("TQJoinChat", 2, joined);
    CComPtr<ITQConference> conference;
    ASSERT_EQ(S_OK, m_chat->Join(CComBSTR(L"secret"), &conference));
    EXPECT_EQ(Chat(), Args("TQJoinChat")[0]);
    EXPECT_EQ(L"secret", TextArg("TQJoinChat", 0, 1));
    EXPECT_EQ(joined, HandleOf(conference));
    EXPECT_EQ(kEarlier, tqErrorLastCode());
    conference.Release();
    // The conference object owns the handle the engine gave it, so releasing the last reference
    // must close it in the ledger.
    EXPECT_EQ(0u, FakeEngineLedgerOpen("conference"));

    // No password passes as none.
    FakeEngineScriptOutHandle("TQJoinChat", 2, 0x7005);
    ASSERT_EQ(S_OK, m_chat->Join(nullptr, &conference));
    EXPECT_EQ(L"(null)", TextArg("TQJoinChat", 1, 1));
    conference.Release();

    // Failures: any conference the engine left goes back.
    const struct {
        // The left handle is what the engine writes to its out argument although the call fails.
        // Join must not hand it out, yet has to close it, or the ledger would still show an open
        // conference.
        int result;
        HRESULT answer;
        TQErrorCode recorded;
        RKMM_HANDLE left;
    } failures[] = {
        {0xD10C, E_INVALIDARG, TQErrPasswordInvalid, 0x7006},
        {kChatNotFound, E_FAIL, TQChatNotFound, 0x7007},
    };
    for (const auto &f : failures) {
        // Adds the engine result to any failure message, so the failing row can be told apart.
        SCOPED_TRACE(f.result);
        Fresh();
        FakeEngineScriptOutHandle("TQJoinChat", 2, f.left);
        FakeEngineScriptResult("TQJoinChat", f.result);
        EXPECT_EQ(f.answer, m_chat->Join(CComBSTR(L"wrong"), &conference));
        EXPECT_FALSE(conference);
        EXPECT_EQ(f.recorded, tqErrorLastCode());
        EXPECT_EQ(0u, FakeEngineLedgerOpen("conference"));
    }
    EXPECT_EQ(E_POINTER, m_chat->Join(nullptr, nullptr));
}

TEST_F(ChatObjects, SearchAndStopReachTheEngine)
{
    CComPtr<ITQChatSearch> search = Make<CTQChatSearch, ITQChatSearch>("chatsearch");
    EXPECT_EQ(S_OK, search->Search());
    EXPECT_EQ(S_OK, search->Stop());
    EXPECT_EQ((Values{HandleOf(search)}), Args("TQChatSearch"));
    EXPECT_EQ((Values{HandleOf(search)}), Args("TQChatStopSearch"));
    FakeEngineScriptResult("TQChatSearch", kChatNotFound);
    EXPECT_EQ(E_FAIL, search->Search());
    EXPECT_EQ(TQChatNotFound, tqErrorLastCode());
}

TEST_F(ChatObjects, GetResultPollsUntilTheEngineAnswersAndKeepsTheRoomCount)
{
    // Engine states in order, and whether a result comes of them.
    const struct {
        // States 0 and 1 keep the search polling, 2 and 9 end it with a result, and 5 ends it
        // without one. For {1, 1, 2} that makes three polls and two handles released at once, the
        // third staying with the result; for {1, 5} it makes two polls and two releases.
        std::vector<int> states;
        bool rooms;
    } cases[] = {
        {{1, 1, 2}, true},
        {{0, 9}, true},
        {{1, 5}, false},
    };
    for (const auto &c : cases) {
        CComPtr<ITQChatSearch> search = Make<CTQChatSearch, ITQChatSearch>("chatsearch");
        for (int state : c.states) {
            // One answer is queued per expected poll, in order. Argument 1 is the state and
            // argument 3 the room count, which the result must later report as 3.
            FakeEngineScriptOutNumber("TQGetChatResults", 1, state);
            FakeEngineScriptOutNumber("TQGetChatResults", 3, 3);
        }
        // The fake's counters run on through the rows, so each row measures from its own start.
        // The result of the row before was released at the end of its scope and does not disturb
        // the release count.
        const uint32_t polls = FakeEngineCallCount("TQGetChatResults");
        const uint32_t released = FakeEngineCallCount("TQReleaseChatResults");
        CComPtr<ITQChatResult> result;
        // S_OK alone does not promise a result: a search that ends without rooms also succeeds and
        // leaves the pointer null, so a caller has to check both.
        ASSERT_EQ(S_OK, search->GetResult(&result)) << c.states.size();
        EXPECT_EQ(c.states.size(), FakeEngineCallCount("TQGetChatResults") - polls);
        // Every results handle given with another state went back at once.
        EXPECT_EQ(c.states.size() - (c.rooms ? 1 : 0), FakeEngineCallCount("TQReleaseChatResults") - released);
        ASSERT_EQ(c.rooms, result != nullptr);
        if (!c.rooms)
            continue;
        long count = 0;
        EXPECT_EQ(S_OK, result->GetCount(&count));
        EXPECT_EQ(3, count);
        // Only the handle kept by the live result may be open; a second one would mean that a poll
        // or an earlier row had leaked.
        EXPECT_EQ(1u, FakeEngineLedgerOpen("chatresults"));
    }
}

// A failing poll is recorded as the provider's error, whereas running out of time, tested next, is
// not.
TEST_F(ChatObjects, GetResultReportsAFailedPollWithoutAResult)
{
    CComPtr<ITQChatSearch> search = Make<CTQChatSearch, ITQChatSearch>("chatsearch");
    FakeEngineScriptResult("TQGetChatResults", kChatNotFound);
    CComPtr<ITQChatResult> result;
    EXPECT_EQ(E_FAIL, search->GetResult(&result));
    EXPECT_FALSE(result);
    EXPECT_EQ(TQChatNotFound, tqErrorLastCode());
}

TEST_F(ChatObjects, GetResultGivesUpAfterTwoSecondsWithoutAnAnswer)
{
    CComPtr<ITQChatSearch> search = Make<CTQChatSearch, ITQChatSearch>("chatsearch");
    FakeEngineScriptOutNumber("TQGetChatResults", 1, 1); // searching, for ever
    SetProviderError(kEarlier, 1);
    CComPtr<ITQChatResult> result;
    const DWORD start = GetTickCount();
    EXPECT_EQ(RPC_E_TIMEOUT, search->GetResult(&result));
    // The wait runs in real time, so this test is slow by design. The unsigned subtraction stays
    // right even if the tick counter wraps during the wait.
    EXPECT_GE(GetTickCount() - start, kTqChatSearchWaitMs);
    EXPECT_FALSE(result);
    EXPECT_EQ(kEarlier, tqErrorLastCode());
    // Each poll hands over a results handle even while the search is still running, so after a
    // timeout there must be as many releases as polls.
    EXPECT_EQ(FakeEngineCallCount("TQGetChatResults"), FakeEngineCallCount("TQReleaseChatResults"));
}

TEST_F(ChatObjects, ResultHandsOutItsRoomsWithoutAskingForTheCount)
{
    CComPtr<ITQChatResult> result = Make<CTQChatResult, ITQChatResult>("chatresults");
    // Sets the count directly, standing in for the search that normally supplies it. The downcast
    // is valid because Make created exactly this class.
    static_cast<CTQChatResult *>(result.p)->m_count = 2;
    long count = 0;
    EXPECT_EQ(S_OK, result->GetCount(&count));
    EXPECT_EQ(2, count);
    // This is an absolute zero, not a difference, so no engine call may be added to the test above
    // this line.
    EXPECT_EQ(0u, FakeEngineCallCount(nullptr));

    const RKMM_HANDLE room = 0x7003;
    FakeEngineScriptOutHandle("TQGetChatFromSearchResults", 2, room);
    CComPtr<ITQChat> chat;
    ASSERT_EQ(S_OK, result->GetChat(1, &chat));
    EXPECT_EQ((Values{HandleOf(result), 1, Args("TQGetChatFromSearchResults")[2]}),
              Args("TQGetChatFromSearchResults"));
    EXPECT_EQ(room, HandleOf(chat));
    chat.Release();

    Fresh();
    FakeEngineScriptOutHandle("TQGetChatFromSearchResults", 2, 0);
    FakeEngineScriptResult("TQGetChatFromSearchResults", kChatNotFound);
    // Index 5 lies past the count of 2, and the error recorded is the one scripted for the engine:
    // the engine, not the stored count, decides whether an index is valid.
    EXPECT_EQ(E_FAIL, result->GetChat(5, &chat));
    EXPECT_FALSE(chat);
    EXPECT_EQ(TQChatNotFound, tqErrorLastCode());
}

} // namespace
