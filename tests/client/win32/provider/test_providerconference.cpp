// The conference object in-process against the fake engine, read through
// its call log and handle ledger: flags and numbers with their last-error
// rule, engine answers passed on as they are, actions on the conference and
// its contacts, recipients resolved through the lookup table, the invitee
// list and its two engine arrays, the contact array added in one request,
// the file and chat objects it hands out, and the members that let the
// engine replace or give up the held handle.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakecalls.h"
#include "fakeengine.h"
#include "tqatl.h"
#include "tqattribute.h"
#include "tqconference.h"
#include "tqcontact.h"
#include "tqlookup.h"
#include "tqproverror.h"

namespace {

// The engine result scripted for failures. ExpectRecorded expects it to map to TQErrFile and to
// stay readable as the raw last value, so a different number here needs a matching code there.
const long kFailure = 0xD104;

// How a member leaves the last error after an engine success.
enum AfterSuccess { Cleared, Kept };

// Gives each test one conference around a fresh handle of the fake engine, plus helpers for
// further objects. The handle ledger therefore starts with one open conference, which the counts
// in the tests below include.
class Conferences : public ProviderFakeTest {
protected:
    void SetUp() override
    {
        ProviderFakeTest::SetUp();
        conference = NewConference();
    }
    void TearDown() override
    {
        // The final release can call the engine to give the handle back, so it comes before the
        // base class tears down. Where a test has already released the conference, the pointer is
        // null and this does nothing.
        conference.Release();
        ProviderFakeTest::TearDown();
    }

    CComPtr<ITQConference> NewConference()
    {
        CComPtr<ITQConference> out;
        // The third argument is the owner. Null is enough for members that do not resolve user
        // ids; the recipients test creates its conference with one.
        EXPECT_EQ(S_OK, tqConferenceCreate(FakeEngineNewHandle("conference"), &out.p, nullptr));
        return out;
    }
    CComPtr<ITQContact> NewContact()
    {
        CComPtr<ITQContact> contact;
        EXPECT_EQ(S_OK, tqContactCreate(FakeEngineNewHandle("contact"), &contact.p, nullptr));
        return contact;
    }

    // Runs `call` after an earlier error and checks the last error it leaves:
    // `after` for a success, the scripted failure otherwise.
    static void ExpectRecorded(const std::function<HRESULT()> &call, int result, AfterSuccess after,
                               HRESULT expected)
    {
        // Plants a known error first. Without it, a member that clears the last error and one that
        // leaves it alone would both end at TQErrNone and could not be told apart.
        MapEngineError(kEarlier);
        const TQErrorCode earlier = tqErrorLastCode();
        // The HRESULT is given separately because it does not follow from the engine result:
        // GetTopic answers S_OK after an engine failure, and CreateFileObject answers E_FAIL after
        // a success without a file.
        EXPECT_EQ(expected, call());
        if (result) {
            EXPECT_EQ(TQErrFile, tqErrorLastCode());
            EXPECT_EQ(result, tqErrorLastValue());
        } else {
            // The rule in `after` matters for a success only; a recorded failure replaces the
            // earlier error under either rule.
            EXPECT_EQ(after == Cleared ? TQErrNone : earlier, tqErrorLastCode());
        }
    }

    CComPtr<ITQConference> conference;
};

TEST_F(Conferences, FlagsAndNumbersComeFromTheEngineAndRecordOnlyFailures)
{
    // std::function can call a pointer to member with the object as its first argument, so the
    // table lists the interface members directly, without a lambda for each.
    typedef std::function<HRESULT(ITQConference *, long *)> Read;
    const struct {
        const char *exportName;
        uint32_t outArg;
        Read read;
    } cases[] = {
        {"TQIsConferenceLogged", 1, &ITQConference::IsLogged},
        {"TQGetParticipantCount", 1, &ITQConference::GetParticipantCount},
        {"TQIsConferenceSecure", 1, &ITQConference::IsSecure},
        {"TQGetInviteeCount", 1, &ITQConference::GetInviteeCount},
        {"TQGetParticipantLimit", 1, &ITQConference::GetMaxParticipants},
        {"TQIsConferenceChat", 1, &ITQConference::IsChat},
        {"TQGetConferenceRights", 1, &ITQConference::GetRights},
        {"TQIsUserInConference", 2, &ITQConference::IsUserInvitedToConference},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportName);
        ITQConference *conf = conference;
        long value = -1;
        // Two rights flags are scripted even for the yes-or-no members, since they too must hand
        // back the engine's number as it stands.
        FakeEngineScriptOutNumber(c.exportName, c.outArg, TQConfRightsSend | TQConfRightsModerator);
        ExpectRecorded([&] { return c.read(conf, &value); }, 0, Kept, S_OK);
        EXPECT_EQ(TQConfRightsSend | TQConfRightsModerator, value);
        // Arg takes the export, the index of the call among that export's calls, and the argument
        // position. This is the first call, and its first argument must be the conference's
        // handle.
        EXPECT_EQ(HandleOf(conf), Arg(c.exportName, 0, 0));

        FakeEngineScriptResult(c.exportName, kFailure);
        ExpectRecorded([&] { return c.read(conf, &value); }, kFailure, Kept, E_FAIL);
        // The value still held the rights from the successful read, so 0 here shows that the
        // failing read wrote the out parameter.
        EXPECT_EQ(0, value);
        EXPECT_EQ(E_POINTER, c.read(conf, nullptr));
    }
    EXPECT_EQ(1u, Arg("TQIsUserInConference", 0, 1)); // asks about the signed-in user
}

TEST_F(Conferences, EngineAnswersThatCannotFailArePassedOnAsTheyAre)
{
    CComPtr<ITQConference> other = NewConference();
    typedef std::function<HRESULT(long *)> Read;
    const struct {
        const char *exportName;
        Read read;
    } cases[] = {
        {"TQIsConferenceInstantiated", [&](long *v) { return conference->IsConference(v); }},
        {"TQIsConferenceInstantiated", [&](long *v) { return conference->IsInstantiated(v); }},
        {"TQIsConferenceBroadcast", [&](long *v) { return conference->IsBroadcast(v); }},
        {"TQIsConferenceSystemBroadcast", [&](long *v) { return conference->IsSystemBroadcast(v); }},
        {"TQAreConferencesEqual", [&](long *v) { return conference->ConferenceIsEqual(other, v); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportName);
        // These exports return their answer as the result, so there is no room for an error.
        // 0xD101 is a failure code elsewhere, but here it must come back as the value 0xD101 with
        // S_OK and the earlier last error untouched.
        for (int answer : {1, 0, 0xD101}) {
            FakeEngineScriptResult(c.exportName, answer);
            long value = -1;
            ExpectRecorded([&] { return c.read(&value); }, 0, Kept, S_OK);
            EXPECT_EQ(answer, value);
        }
        EXPECT_EQ(HandleOf(conference), Arg(c.exportName, 0, 0));
    }
    EXPECT_EQ(HandleOf(other), Arg("TQAreConferencesEqual", 0, 1));
    long equal = -1;
    // A missing conference to compare with is refused as an argument error and is not answered as
    // "not equal".
    EXPECT_EQ(E_INVALIDARG, conference->ConferenceIsEqual(nullptr, &equal));
}

TEST_F(Conferences, NameAndPublicStateAreLocalConstants)
{
    MapEngineError(kEarlier);
    CComBSTR name;
    EXPECT_EQ(S_OK, conference->GetName(&name));
    EXPECT_EQ(L"", Text(name));
    EXPECT_EQ(TQErrNone, tqErrorLastCode()); // cleared

    // GetName has just cleared the last error, so it is planted again: the setters and IsPublic
    // below must leave it alone.
    MapEngineError(kEarlier);
    long isPublic = -1;
    EXPECT_EQ(S_OK, conference->SetName(CComBSTR(L"x")));
    EXPECT_EQ(S_OK, conference->IsPublic(&isPublic));
    EXPECT_EQ(0, isPublic);
    EXPECT_EQ(S_OK, conference->MakePublic());
    EXPECT_EQ(S_OK, conference->MakePrivate());
    EXPECT_EQ(kEarlier, tqErrorLastValue());
    // With a null name the fake counts the calls of every export, so 0 means that neither creating
    // the conference nor these members reached the engine.
    EXPECT_EQ(0u, FakeEngineCallCount(nullptr));
}

TEST_F(Conferences, ActionsPassTheirArgumentsAndRecordByTheirRule)
{
    CComPtr<ITQContact> contact = NewContact();
    const uint64_t c = HandleOf(contact);
    CComBSTR text(L"hello");
    const struct {
        const char *exportName;
        AfterSuccess after;
        std::function<HRESULT()> call;
        uint64_t arg1;          // the second argument, a number or the contact
        const wchar_t *textArg; // the text at argument 2, or null when none
    } cases[] = {
        {"TQJoinConference", Cleared, [&] { return conference->Join(); }, 0, nullptr},
        {"TQSendTyping", Cleared, [&] { return conference->SendTyping(1); }, 1, nullptr},
        {"TQUninstantiate2WayConference", Kept, [&] { return conference->LeaveTwoWay(text); }, 0, nullptr},
        {"TQAddConferenceContact", Kept, [&] { return conference->SendInvitation(contact, text); }, c, L"hello"},
        {"TQAddConferenceContact", Cleared, [&] { return conference->AddContact(contact); }, c, L"(null)"},
        {"TQRemoveConferenceContact", Cleared, [&] { return conference->RemoveContact(contact); }, c, nullptr},
        {"TQIgnoreConferenceParticipant", Kept, [&] { return conference->Ignore(contact, 1); }, c, nullptr},
        {"TQRemoveConferenceParticipant", Cleared, [&] { return conference->RemoveParticipant(contact, text); }, c,
         L"hello"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.exportName);
        // The calls logged so far give the index of the next one. TQAddConferenceContact has two
        // rows with a success and a failure each: SendInvitation makes calls 0 and 1, so
        // AddContact starts at 2.
        const uint32_t nth = FakeEngineCallCount(k.exportName);
        ExpectRecorded(k.call, 0, k.after, S_OK);
        EXPECT_EQ(HandleOf(conference), Arg(k.exportName, nth, 0));
        EXPECT_EQ(k.arg1, Arg(k.exportName, nth, 1));
        // A null textArg skips the check, while the text "(null)" is how the log shows a null
        // text. AddContact is therefore checked to send no text at all.
        if (k.textArg) {
            EXPECT_EQ(k.textArg, TextArg(k.exportName, nth, 2));
        }
        FakeEngineScriptResult(k.exportName, kFailure);
        ExpectRecorded(k.call, kFailure, k.after, E_FAIL);
        // A scripted result stays in force until it is replaced. Left at the failure, it would
        // make the success half of the next row with the same export fail.
        FakeEngineScriptResult(k.exportName, 0);
    }

    // The topic, whose failures are recorded only.
    ExpectRecorded([&] { return conference->SetTopic(text); }, 0, Kept, S_OK);
    // The topic is argument 1, directly after the conference, so it does not fit the table above,
    // which looks for texts at argument 2.
    EXPECT_EQ(L"hello", TextArg("TQSetConferenceTopic", 0, 1));
    FakeEngineScriptResult("TQSetConferenceTopic", kFailure);
    ExpectRecorded([&] { return conference->SetTopic(text); }, kFailure, Kept, E_FAIL);
}

TEST_F(Conferences, ContactArgumentsMustBeTheProvidersOwn)
{
    CComPtr<ITQContact> foreign = Foreign();
    long value = -1;
    // The cast gives both list entries one type, which the loop over a braced list needs. The
    // first round passes no contact, the second one that the provider did not create.
    for (ITQContact *bad : {static_cast<ITQContact *>(nullptr), foreign.p}) {
        EXPECT_EQ(E_INVALIDARG, conference->SendInvitation(bad, nullptr));
        EXPECT_EQ(E_INVALIDARG, conference->AddContact(bad));
        EXPECT_EQ(E_INVALIDARG, conference->RemoveContact(bad));
        EXPECT_EQ(E_INVALIDARG, conference->Ignore(bad, 1));
        EXPECT_EQ(E_INVALIDARG, conference->IsIgnored(bad, &value));
        EXPECT_EQ(E_INVALIDARG, conference->GetContactRights(bad, &value));
        EXPECT_EQ(E_INVALIDARG, conference->RemoveParticipant(bad, nullptr));
        EXPECT_EQ(E_INVALIDARG, conference->AddContactArray(&bad, 1));
    }
    // No call at all means that the contact is checked first, before AddContactArray reads the
    // user or sets up its engine array.
    EXPECT_EQ(0u, FakeEngineCallCount(nullptr));
}

TEST_F(Conferences, ContactFlagsReadAboutTheGivenContact)
{
    CComPtr<ITQContact> contact = NewContact();
    const struct {
        const char *exportName;
        std::function<HRESULT(long *)> read;
    } cases[] = {
        {"TQIsConferenceParticipantIgnored", [&](long *v) { return conference->IsIgnored(contact, v); }},
        {"TQGetConferenceContactRights", [&](long *v) { return conference->GetContactRights(contact, v); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportName);
        long value = -1;
        // Argument 0 is the conference, 1 the contact and 2 the number that the engine writes.
        FakeEngineScriptOutNumber(c.exportName, 2, TQConfRightsOwner);
        ExpectRecorded([&] { return c.read(&value); }, 0, Kept, S_OK);
        EXPECT_EQ(TQConfRightsOwner, value);
        EXPECT_EQ(HandleOf(contact), Arg(c.exportName, 0, 1));
        FakeEngineScriptResult(c.exportName, kFailure);
        ExpectRecorded([&] { return c.read(&value); }, kFailure, Kept, E_FAIL);
        EXPECT_EQ(0, value);
    }
}

TEST_F(Conferences, GuidAndTopicTexts)
{
    CComBSTR guid;
    FakeEngineScriptOutText("TQGetConferenceGUID", 1, std::wstring(300, L'g').c_str());
    ExpectRecorded([&] { return conference->GetGuid(&guid); }, 0, Cleared, S_OK);
    // The engine offers 300 characters and 256 arrive, so a longer text is cut to the buffer's
    // bound and is not treated as an error.
    EXPECT_EQ(std::wstring(256, L'g'), Text(guid));
    // A member writes its out BSTR without freeing what was there, so the held text has to go
    // first or it would leak.
    guid.Empty();
    FakeEngineScriptResult("TQGetConferenceGUID", kFailure);
    ExpectRecorded([&] { return conference->GetGuid(&guid); }, kFailure, Cleared, E_FAIL);
    EXPECT_EQ(nullptr, guid.m_str);

    CComBSTR topic;
    FakeEngineScriptOutText("TQGetConferenceTopic", 1, std::wstring(100, L't').c_str());
    ExpectRecorded([&] { return conference->GetTopic(&topic); }, 0, Kept, S_OK);
    EXPECT_EQ(std::wstring(64, L't'), Text(topic));
    // The topic has a smaller buffer than the GUID: the engine is told 64, and 64 of the 100
    // scripted characters arrive.
    EXPECT_EQ(64u, Arg("TQGetConferenceTopic", 0, 2));
    // A failure is recorded but answers S_OK, with a null text whatever the
    // out held.
    FakeEngineScriptResult("TQGetConferenceTopic", kFailure);
    // A plain BSTR and not a CComBSTR: the marker 1 is no string, and a destructor must not try to
    // free it.
    BSTR out = reinterpret_cast<BSTR>(1);
    ExpectRecorded([&] { return conference->GetTopic(&out); }, kFailure, Kept, S_OK);
    EXPECT_EQ(nullptr, out);
}

TEST_F(Conferences, ParticipantsAreNewContactsOwningTheirHandle)
{
    CComPtr<ITQContact> contact;
    FakeEngineScriptOutHandle("TQGetParticipant", 2, 0x4440);
    ExpectRecorded([&] { return conference->GetParticipant(3, &contact); }, 0, Cleared, S_OK);
    ASSERT_TRUE(contact);
    EXPECT_EQ(0x4440u, HandleOf(contact));
    EXPECT_EQ(3u, Arg("TQGetParticipant", 0, 1));
    contact.Release();
    // The ledger counts handles that have not been given back. Reaching 0 shows that the contact
    // owned the handle scripted above and returned it on its final release.
    EXPECT_EQ(0u, FakeEngineLedgerOpen("contact"));

    FakeEngineScriptResult("TQGetParticipant", kFailure);
    ExpectRecorded([&] { return conference->GetParticipant(9, &contact); }, kFailure, Cleared, E_FAIL);
    EXPECT_EQ(nullptr, contact.p);
}

TEST_F(Conferences, RecipientsAreResolvedThroughTheLookupTable)
{
    // The table of the session that owns the conference.
    CComPtr<ITQUser> owner = NewOwner();
    // The fixture's conference has no owner and so no lookup table. It is released first because
    // the create call writes straight into the raw pointer and would lose the old reference.
    conference.Release();
    ASSERT_EQ(S_OK, tqConferenceCreate(FakeEngineNewHandle("conference"), &conference.p, owner));
    CComBSTR bob(L"bob");
    // An id is resolved in steps: TQConferenceGetUser gives the user, TQGetContact finds "bob",
    // and TQGetContactDN supplies the name scripted here. That name, not "bob", is what the
    // recipient call must receive.
    FakeEngineScriptOutText("TQGetContactDN", 1, L"cn=bob,o=q");
    ExpectRecorded([&] { return conference->AddParticipant(bob); }, 0, Cleared, S_OK);
    EXPECT_EQ(L"bob", TextArg("TQGetContact", 0, 1));
    EXPECT_EQ(HandleOf(conference), Arg("TQConferenceGetUser", 0, 0));
    EXPECT_EQ(L"cn=bob,o=q", TextArg("TQAddConferenceRecipient", 0, 1));
    EXPECT_EQ(L"(null)", TextArg("TQAddConferenceRecipient", 0, 2));

    // The table answers the second time.
    ExpectRecorded([&] { return conference->RemoveRecipient(bob); }, 0, Cleared, S_OK);
    EXPECT_EQ(1u, FakeEngineCallCount("TQGetContact"));
    EXPECT_EQ(L"cn=bob,o=q", TextArg("TQRemoveConferenceRecipient", 0, 1));

    FakeEngineScriptResult("TQAddConferenceRecipient", kFailure);
    ExpectRecorded([&] { return conference->AddParticipant(bob); }, kFailure, Cleared, E_FAIL);

    // An id that resolves to nobody sends nothing and leaves the raw 0xD10D.
    CComBSTR nobody(L"nobody");
    // This failure affects ids that are not in the table yet. "bob" is already stored, so further
    // requests for it do not reach this export.
    FakeEngineScriptResult("TQGetContact", 0xD10D);
    EXPECT_EQ(E_FAIL, conference->AddParticipant(nobody));
    EXPECT_EQ(TQErrUserNotFound, tqErrorLastCode());
    EXPECT_EQ(0xD10D, tqErrorLastValue());
    EXPECT_EQ(E_FAIL, conference->RemoveRecipient(nobody));
    EXPECT_EQ(0xD10D, tqErrorLastValue());
    // The two adds for "bob" are the successful one and the one with the scripted failure; the
    // single removal was also for "bob". The requests for "nobody" add nothing to either count.
    EXPECT_EQ(2u, FakeEngineCallCount("TQAddConferenceRecipient"));
    EXPECT_EQ(1u, FakeEngineCallCount("TQRemoveConferenceRecipient"));

    // The conference's user cannot be read.
    FakeEngineScriptResult("TQConferenceGetUser", 0xD101);
    // "bob" is in the table, yet the request fails: the conference's user is needed before the
    // stored answer can be used.
    EXPECT_EQ(E_FAIL, conference->AddParticipant(bob));
    EXPECT_EQ(TQErrParameter, tqErrorLastCode());
}

TEST_F(Conferences, InviteeListRunsOverInviteesThenParticipants)
{
    FakeEngineScriptOutHandle("TQGetConferenceContacts", 1, 0x5100); // participants
    FakeEngineScriptOutNumber("TQGetConferenceContacts", 2, 3);
    FakeEngineScriptOutHandle("TQGetConferenceContacts", 3, 0x5200); // invitees
    FakeEngineScriptOutNumber("TQGetConferenceContacts", 4, 2);
    long count = -1;
    ExpectRecorded([&] { return conference->GetInviteeList(&count); }, 0, Kept, S_OK);
    // One engine call fills both arrays, and the count is their sum: 2 invitees and 3 participants
    // make 5.
    EXPECT_EQ(5, count);

    // Indexes below the invitee count go to the invitee array; the rest go to the participant
    // array after subtracting that count. Index 4 becomes 4 - 2 = 2 in 0x5100, with the invitee
    // flag 0.
    const struct {
        long index;
        RKMM_HANDLE array;
        uint32_t entry;
        long invitee;
    } cases[] = {{0, 0x5200, 0, 1}, {1, 0x5200, 1, 1}, {2, 0x5100, 0, 0}, {4, 0x5100, 2, 0}};
    // The row number doubles as the call index, because each GetInvitee makes one
    // TQGetContactFromContactArray call. Another call to that export before or inside this loop
    // would shift the checks.
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(cases[i].index);
        CComPtr<ITQContact> contact;
        long invitee = -1;
        EXPECT_EQ(S_OK, conference->GetInvitee(cases[i].index, &contact, &invitee));
        EXPECT_TRUE(contact);
        EXPECT_EQ(cases[i].invitee, invitee);
        EXPECT_EQ(cases[i].array, Arg("TQGetContactFromContactArray", i, 0));
        EXPECT_EQ(cases[i].entry, Arg("TQGetContactFromContactArray", i, 1));
    }
    // The engine answers an index past the participants.
    CComPtr<ITQContact> contact;
    long invitee = -1;
    FakeEngineScriptResult("TQGetContactFromContactArray", kFailure);
    // Index 5 becomes entry 3 of the participants, one past the last of three. The recorded error
    // shows that the refusal came from the engine.
    ExpectRecorded([&] { return conference->GetInvitee(5, &contact, &invitee); }, kFailure, Kept, E_FAIL);
    EXPECT_EQ(nullptr, contact.p);

    // Released once, however often asked.
    EXPECT_EQ(2u, FakeEngineLedgerOpen("contactarray"));
    EXPECT_EQ(S_OK, conference->ReleaseInviteeList());
    // The second release succeeds without an engine call: the count stays at 2, one for each
    // array.
    EXPECT_EQ(S_OK, conference->ReleaseInviteeList());
    EXPECT_EQ(2u, FakeEngineCallCount("TQReleaseContactArray"));
    EXPECT_EQ(0u, FakeEngineLedgerOpen("contactarray"));
}

TEST_F(Conferences, InviteeListFailsEmptyAndNeverLeaksItsArrays)
{
    long count = -1;
    FakeEngineScriptResult("TQGetConferenceContacts", kFailure);
    ExpectRecorded([&] { return conference->GetInviteeList(&count); }, kFailure, Kept, E_FAIL);
    EXPECT_EQ(0, count);
    FakeEngineScriptResult("TQGetConferenceContacts", 0);

    // A second fetch gives back the first list; the last one goes with the
    // object when the client does not release it.
    EXPECT_EQ(S_OK, conference->GetInviteeList(&count));
    EXPECT_EQ(S_OK, conference->GetInviteeList(&count));
    // Two fetches took four arrays in total. Two open ones mean that the second fetch gave the
    // first pair back.
    EXPECT_EQ(2u, FakeEngineLedgerOpen("contactarray"));
    conference.Release();
    EXPECT_EQ(0u, FakeEngineLedgerOpen("contactarray"));
}

TEST_F(Conferences, ContactArrayIsAddedInOneRequest)
{
    CComPtr<ITQContact> a = NewContact(), b = NewContact();
    ITQContact *contacts[] = {a, b};
    FakeEngineScriptOutHandle("TQConferenceGetUser", 1, 0x7700);
    ExpectRecorded([&] { return conference->AddContactArray(contacts, 2); }, 0, Cleared, S_OK);
    // The engine array is set up for the conference's user, so the user handle scripted above is
    // expected here and not the conference's handle.
    EXPECT_EQ(0x7700u, Arg("TQInitializeAttributeArray", 0, 0));
    // The array's handle is taken from the log of the first append and then looked for in the
    // final request, which proves that the filled array is the one sent.
    const RKMM_HANDLE array = Arg("TQAddContactToArray", 0, 0);
    EXPECT_EQ(HandleOf(a), Arg("TQAddContactToArray", 0, 1));
    EXPECT_EQ(HandleOf(b), Arg("TQAddContactToArray", 1, 1));
    EXPECT_EQ(array, Arg("TQAddContactArrayToConference", 0, 1));
    EXPECT_EQ(L"(null)", TextArg("TQAddContactArrayToConference", 0, 2));
    EXPECT_EQ(0u, FakeEngineLedgerOpen("attrarray"));

    // A failed add, or a failed append, still frees the array.
    for (const char *failing : {"TQAddContactArrayToConference", "TQAddContactToArray"}) {
        SCOPED_TRACE(failing);
        FakeEngineScriptResult(failing, kFailure);
        ExpectRecorded([&] { return conference->AddContactArray(contacts, 2); }, kFailure, Cleared, E_FAIL);
        EXPECT_EQ(0u, FakeEngineLedgerOpen("attrarray"));
        // Without this reset the second round would still have a failing final request, and a
        // swallowed append error could not be told from a reported one.
        FakeEngineScriptResult(failing, 0);
    }
    EXPECT_EQ(E_INVALIDARG, conference->AddContactArray(nullptr, 1));
    EXPECT_EQ(E_INVALIDARG, conference->AddContactArray(contacts, -1));
}

TEST_F(Conferences, LeavingRejectingAndReplacingLetTheEngineChangeTheHandle)
{
    // Close keeps the conference: it goes back at the final release only.
    ExpectRecorded([&] { return conference->Close(); }, 0, Cleared, S_OK);
    EXPECT_EQ(1u, FakeEngineLedgerOpen("conference"));

    // A failed reject keeps the handle; a successful one gives it up, and
    // the object's release then makes no engine call.
    FakeEngineScriptResult("TQRejectConference", kFailure);
    // The handle must survive a failed reject, since the engine still holds the conference open
    // and the object has to return it later.
    ExpectRecorded([&] { return conference->Reject(); }, kFailure, Kept, E_FAIL);
    EXPECT_EQ(1u, FakeEngineLedgerOpen("conference"));
    FakeEngineScriptResult("TQRejectConference", 0);
    ExpectRecorded([&] { return conference->Reject(); }, 0, Kept, S_OK);
    EXPECT_EQ(0u, FakeEngineLedgerOpen("conference"));
    conference.Release();
    // The count covers the whole test so far, so neither Close nor the release after the reject
    // called TQReleaseConference. The engine had already taken the handle; returning it again
    // would release it twice.
    EXPECT_EQ(0u, FakeEngineCallCount("TQReleaseConference"));

    conference = NewConference();
    ExpectRecorded([&] { return conference->Leave(1); }, 0, Cleared, S_OK);
    // The flag given to Leave arrives as the engine's third argument.
    EXPECT_EQ(1u, Arg("TQLeaveConference", 0, 2));
    EXPECT_EQ(0u, FakeEngineLedgerOpen("conference"));

    // SetConference: this object then holds a reference to the other's.
    conference = NewConference();
    CComPtr<ITQConference> other = NewConference();
    FakeEngineScriptResult("TQReplaceConference", kFailure);
    ExpectRecorded([&] { return conference->SetConference(other); }, kFailure, Kept, E_FAIL);
    EXPECT_NE(HandleOf(other), HandleOf(conference));
    FakeEngineScriptResult("TQReplaceConference", 0);
    ExpectRecorded([&] { return conference->SetConference(other); }, 0, Kept, S_OK);
    EXPECT_EQ(HandleOf(other), HandleOf(conference));
    // The ledger counts references. Before the call there was one for each conference; afterwards
    // this object's old handle is gone and the other's handle is held twice, which again makes 2.
    EXPECT_EQ(2u, FakeEngineLedgerOpen("conference"));
    EXPECT_EQ(E_INVALIDARG, conference->SetConference(nullptr));
}

TEST_F(Conferences, FileObjectAndChatRoomAreNewObjectsOwningTheirHandle)
{
    CComPtr<ITQFileTransfer> file;
    FakeEngineScriptOutHandle("TQCreateFile", 1, 0x4450);
    ExpectRecorded([&] { return conference->CreateFileObject(&file); }, 0, Kept, S_OK);
    EXPECT_EQ(HandleOf(conference), Arg("TQCreateFile", 0, 0));
    ASSERT_TRUE(file);
    EXPECT_EQ(0x4450u, HandleOf(file));
    file.Release();

    CComPtr<ITQChat> chat;
    FakeEngineScriptOutHandle("TQGetConferenceChat", 1, 0x4460);
    ExpectRecorded([&] { return conference->GetChat(&chat); }, 0, Kept, S_OK);
    EXPECT_EQ(HandleOf(conference), Arg("TQGetConferenceChat", 0, 0));
    ASSERT_TRUE(chat);
    EXPECT_EQ(0x4460u, HandleOf(chat));
    chat.Release();
    // The counts are unsigned, so a sum of 0 means that neither a file nor a chat handle is left
    // open.
    EXPECT_EQ(0u, FakeEngineLedgerOpen("file") + FakeEngineLedgerOpen("chat"));

    // A failing engine is recorded, and a handle it left goes back.
    FakeEngineScriptOutHandle("TQCreateFile", 1, 0x4451);
    FakeEngineScriptResult("TQCreateFile", kFailure);
    ExpectRecorded([&] { return conference->CreateFileObject(&file); }, kFailure, Kept, E_FAIL);
    FakeEngineScriptOutHandle("TQGetConferenceChat", 1, 0x4461);
    FakeEngineScriptResult("TQGetConferenceChat", kFailure);
    ExpectRecorded([&] { return conference->GetChat(&chat); }, kFailure, Kept, E_FAIL);
    // Both pointers were null after the releases above and must still be: the handles 0x4451 and
    // 0x4461 written by the failing engine are returned and not wrapped.
    EXPECT_FALSE(file || chat);
    EXPECT_EQ(0u, FakeEngineLedgerOpen("file") + FakeEngineLedgerOpen("chat"));

    // A success without a file fails and clears the last error.
    FakeEngineScriptResult("TQCreateFile", 0);
    FakeEngineScriptOutHandle("TQCreateFile", 1, 0);
    // Here the two results differ: the member answers E_FAIL while the last error reads TQErrNone.
    // A client cannot take a cleared last error as proof that it received a file.
    ExpectRecorded([&] { return conference->CreateFileObject(&file); }, 0, Cleared, E_FAIL);
    EXPECT_FALSE(file);

    EXPECT_EQ(E_POINTER, conference->CreateFileObject(nullptr));
    EXPECT_EQ(E_POINTER, conference->GetChat(nullptr));
}

TEST_F(Conferences, AnswersOnlyForItsOwnInterface)
{
    CComPtr<IUnknown> other;
    EXPECT_EQ(E_NOINTERFACE, conference->QueryInterface(IID_ITQContact, reinterpret_cast<void **>(&other)));
    // The refused query left the pointer null, so it can take the second answer without losing a
    // reference.
    EXPECT_EQ(S_OK, conference->QueryInterface(IID_ITQConference, reinterpret_cast<void **>(&other)));
}

} // namespace
