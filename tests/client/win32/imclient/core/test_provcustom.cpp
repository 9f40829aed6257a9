// The call wrappers written by hand: the contact's display name and status
// text, the own presence with its adjusted texts, the presence look-up, the
// sender's name of a received message, and the names of the presence
// states. Texts of the language library read "text <id>" unless a test
// chooses one (UseTexts).
#include <gtest/gtest.h>

#include "provcalls.h"
#include "core/provcallsupport.h"
#include "support/provtest.h"

namespace {

const wchar_t kContact[] = L"contact";

// A text reply: a string, or a null BSTR for nullptr.
FakeReply TextReply(const wchar_t *text)
{
    // Starts as a successful reply, so both forms mean "the call worked"; they differ only in the
    // string handed back.
    FakeReply r;
    if (text) {
        r.Out(0, text);
    } else {
        // An empty string would not do here: it arrives as an allocated BSTR of length 0, and the
        // tests have to tell that from a null one.
        VARIANT null;
        VariantInit(&null);
        V_VT(&null) = VT_NULL;
        r.Out(0, _variant_t(null));
    }
    return r;
}

using provtest::Str;

class CustomWrappers : public ::testing::Test {
protected:
    // Puts the default texts back, so a text chosen by one test cannot reach the next.
    void TearDown() override { UseTexts(); }
    HolderWorld world;
};

// One contact and the name expected for it. `order` is the content of text 436, which decides
// whether the first or the last name leads.
struct NameCase {
    const wchar_t *display, *full, *first, *last, *order;
    const wchar_t *expected;
};

TEST_F(CustomWrappers, DisplayNameFallsBackThroughTheNamesToTheUserId)
{
    // The rows walk down the chain: display name, full name, first and last name, user id. A null
    // reply counts as empty, and so does a single space in the display or full name, as the last
    // two rows show.
    const NameCase cases[] = {
        {L"Shown", L"Full Name", L"Ann", L"Lee", L"0", L"Shown"},
        {L"", L"Full Name", L"Ann", L"Lee", L"0", L"Full Name"},
        {nullptr, L"", L"Ann", L"Lee", L"0", L"Ann Lee"},
        {L"", L"", L"Ann", L"Lee", L"1", L"Lee Ann"},
        // A missing last name leaves its space.
        {L"", L"", L"Ann", L"", L"0", L"Ann "},
        {L"", L"", L"Ann", L"", L"1", L" Ann"},
        {L"", L"", L"", L"Lee", L"0", L"Lee"},
        {L"", L"", L"", L"Lee", L"1", L"Lee"},
        // Only a "1" puts the last name first.
        {L"", L"", L"Ann", L"Lee", L"1 ", L"Ann Lee"},
        {L"", L"", L"", L"", L"0", L"alice.id"},
        {L" ", L"", L"", L"", L"0", L"alice.id"},
        {L"", L" ", L"", L"", L"0", L"alice.id"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "first '" << Str(c.first) << "' last '" << Str(c.last) << "' order '"
                                        << Str(c.order) << "'");
        // A new script for each row, so no reply of the row before remains.
        FakeScript script;
        CComPtr<ITQContact> contact = script.Make<ITQContact>(kContact);
        // All five members are scripted in every row, even those a row should not reach; the
        // returned name tells where the chain stopped.
        script.Always(kContact, "GetDisplayName", TextReply(c.display));
        script.Always(kContact, "GetFullName", TextReply(c.full));
        script.Always(kContact, "GetFirstName", TextReply(c.first));
        script.Always(kContact, "GetLastName", TextReply(c.last));
        script.Always(kContact, "GetDisplayUserID", TextReply(L"alice.id"));
        UseTexts({{436, c.order}});
        EXPECT_EQ(c.expected, Str(ProvContactGetDisplayName(contact)));
    }
}

TEST_F(CustomWrappers, DisplayNameReportsEachFailedCallWithoutShowingIt)
{
    FakeScript script;
    CComPtr<ITQContact> contact = script.Make<ITQContact>(kContact);
    script.Always(kContact, "GetDisplayName", FakeReply(E_FAIL));
    // With the flag set, a report is visible by its being cleared, although no box appears.
    SetSuppressProviderError(1);
    _bstr_t name = ProvContactGetDisplayName(contact);
    // A failure gives an allocated empty text, not a null one, so callers may use the pointer as a
    // string.
    EXPECT_NE(nullptr, static_cast<const wchar_t *>(name));
    EXPECT_EQ(0u, name.length());
    EXPECT_FALSE(IsProviderErrorSuppressed());
    EXPECT_EQ(1u, script.Calls(kContact).size()) << "a failed display name ends the chain";

    // A failing full name goes on to the first and last names.
    script.Always(kContact, "GetDisplayName", TextReply(L""));
    script.Always(kContact, "GetFullName", FakeReply(E_FAIL));
    script.Always(kContact, "GetFirstName", TextReply(L"Ann"));
    script.Always(kContact, "GetLastName", TextReply(L"Lee"));
    UseTexts({{436, L"0"}});
    EXPECT_EQ(L"Ann Lee", Str(ProvContactGetDisplayName(contact)));
    // The flag was used up by the first report, so nothing held a box back during the second one.
    // A count of 0 shows that the wrapper itself asks for none.
    EXPECT_EQ(0u, BoxCount());
}

TEST_F(CustomWrappers, StatusTextFallsBackToTheNameOfTheState)
{
    FakeScript script;
    CComPtr<ITQContact> contact = script.Make<ITQContact>(kContact);
    script.Always(kContact, "GetAvailabilityText", TextReply(L"In a meeting"));
    EXPECT_EQ(L"In a meeting", Str(ProvContactGetAvailabilityText(contact)));
    // A text from the provider is enough; the state is asked for only when there is none.
    EXPECT_EQ(0u, script.CountCalls(kContact, "GetAvailability"));

    script.Always(kContact, "GetAvailabilityText", TextReply(nullptr));
    script.Always(kContact, "GetAvailability", FakeReply().Out(0, static_cast<long>(TQPrsAway)));
    // The id matches the one StatesHaveTheirNames expects for state 16.
    EXPECT_EQ(L"text 173", Str(ProvContactGetAvailabilityText(contact)));

    // Either call failing gives an empty text, reported unshown.
    script.Always(kContact, "GetAvailability", FakeReply(E_FAIL));
    SetSuppressProviderError(1);
    EXPECT_EQ(L"", Str(ProvContactGetAvailabilityText(contact)));
    EXPECT_FALSE(IsProviderErrorSuppressed());
    script.Always(kContact, "GetAvailabilityText", FakeReply(E_FAIL));
    // The flag is already cleared here, so this failure could open a box if the wrapper asked for
    // one; the count below shows that it does not.
    EXPECT_EQ(L"", Str(ProvContactGetAvailabilityText(contact)));
    EXPECT_EQ(0u, BoxCount());
}

TEST_F(CustomWrappers, StatesHaveTheirNames)
{
    const struct {
        long state;
        // Several states may share a name: 2, 4 and 128 all read text 176.
        const wchar_t *name;
    } cases[] = {{0, L"text 456"},  {1, L"text 175"},  {2, L"text 176"},  {4, L"text 176"},  {8, L"text 174"},
                 {16, L"text 173"}, {32, L"text 178"}, {64, L"text 162"}, {128, L"text 176"}};
    for (const auto &c : cases) {
        _bstr_t text;
        AvailabilityStateText(static_cast<TQPresenceState>(c.state), text);
        EXPECT_EQ(c.name, Str(text)) << "state " << c.state;
    }
    // The function fills only an empty text. Busy would otherwise give text 174, but the "x"
    // already present stays.
    _bstr_t kept(L"x");
    AvailabilityStateText(TQPrsBusy, kept);
    EXPECT_EQ(L"x", Str(kept));
}

// A row of what the caller passes and what must arrive. Null and empty are different values here,
// both going in and coming out.
struct PresenceCase {
    TQPresenceState state;
    const wchar_t *status, *reply;
    // What the provider receives: nullptr for a null BSTR.
    const wchar_t *sentStatus, *sentReply;
};

TEST_F(CustomWrappers, OwnPresenceAdjustsItsTextsByState)
{
    // Text 162 is the name of the available state. A status equal to it says nothing new and is
    // sent empty, while "available" and "Availablex" go out unchanged because the comparison is
    // exact and covers the whole text.
    UseTexts({{162, L"Available"}});
    // Offline sends two empty texts, even for null ones. Available always empties the reply but
    // leaves a null status null. Busy and away pass both texts on as they are.
    const PresenceCase cases[] = {
        {TQPrsOffline, L"Gone", L"Back soon", L"", L""},
        {TQPrsOffline, nullptr, nullptr, L"", L""},
        {TQPrsAvailable, L"Available", L"Hello", L"", L""},
        {TQPrsAvailable, L"available", nullptr, L"available", L""},
        {TQPrsAvailable, L"Availablex", nullptr, L"Availablex", L""},
        {TQPrsAvailable, nullptr, L"Hello", nullptr, L""},
        {TQPrsAvailable, L"Lunch", L"Hello", L"Lunch", L""},
        {TQPrsBusy, nullptr, nullptr, nullptr, nullptr},
        {TQPrsAway, L"Out", L"Later", L"Out", L"Later"},
    };
    for (const PresenceCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " status '" << Str(c.status) << "'");
        world.script.Always(kUserTag, "SetAvailability", FakeReply());
        // Drops the calls of the row before, so that exactly one is found below.
        world.script.ClearCalls();
        EXPECT_EQ(S_OK, ProvUserSetAvailability(world.user, c.state, c.status ? _bstr_t(c.status) : _bstr_t(),
                                                c.reply ? _bstr_t(c.reply) : _bstr_t()));
        std::vector<FakeCallRecord> calls = world.script.Calls(kUserTag);
        ASSERT_EQ(1u, calls.size());
        const FakeCallRecord &call = calls[0];
        EXPECT_EQ(c.state, call.args[0].num);
        // Checked apart from the content, because a null and an empty BSTR both read as an empty
        // string in the next comparison.
        EXPECT_EQ(c.sentStatus == nullptr, call.args[1].ptr == nullptr);
        EXPECT_EQ(Str(c.sentStatus), call.args[1].text);
        EXPECT_EQ(c.sentReply == nullptr, call.args[2].ptr == nullptr);
        EXPECT_EQ(Str(c.sentReply), call.args[2].text);
    }
    world.script.Always(kUserTag, "SetAvailability", FakeReply(E_FAIL));
    EXPECT_EQ(E_FAIL, ProvUserSetAvailability(world.user, TQPrsBusy, _bstr_t(), _bstr_t()));
    EXPECT_EQ(1u, BoxCount()) << "a refused presence is shown";
}

TEST_F(CustomWrappers, PresenceLookUpNamesTheStateOfAnEmptyStatusText)
{
    // Position 0 is the name looked up; the member writes the distinguished name, the state and
    // the status text at 1, 2 and 3.
    world.script.Always(kUserTag, "LookupAvailability",
                        FakeReply().Out(1, L"cn=bob").Out(2, static_cast<long>(TQPrsBusy)).Out(3, L""));
    BSTR dn = nullptr, text = nullptr;
    TQPresenceState state = TQPrsInvalid;
    EXPECT_EQ(S_OK, ProvUserLookupAvailability(world.user, L"bob", &dn, &state, &text));
    EXPECT_EQ(TQPrsBusy, state);
    // The false attaches the BSTR without copying, so the temporary frees it. The empty text has
    // been replaced by the name of the busy state.
    EXPECT_EQ(L"text 174", Str(_bstr_t(text, false)));
    SysFreeString(dn);

    world.script.Always(kUserTag, "LookupAvailability", FakeReply().Out(2, static_cast<long>(TQPrsAway)).Out(3, L"Lunch"));
    // The BSTR was freed with the temporary above, so the old pointer must not be used again.
    text = nullptr;
    EXPECT_EQ(S_OK, ProvUserLookupAvailability(world.user, L"bob", &dn, &state, &text));
    EXPECT_EQ(L"Lunch", Str(_bstr_t(text, false)));

    world.script.Always(kUserTag, "LookupAvailability", FakeReply(E_ACCESSDENIED));
    // Starting from null lets the check below show that a failed look-up hands out no text.
    text = nullptr;
    EXPECT_EQ(E_ACCESSDENIED, ProvUserLookupAvailability(world.user, L"bob", &dn, &state, &text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(1u, BoxCount());
}

TEST_F(CustomWrappers, SenderNameIsTheSendersDisplayNameAndEmptyWithoutASender)
{
    FakeScript script;
    CComPtr<ITQReceiveInstantMessage> message = script.Make<ITQReceiveInstantMessage>(L"message");
    {
        CComPtr<ITQContact> sender = script.Make<ITQContact>(kContact);
        script.Always(kContact, "GetDisplayName", TextReply(L"Bob"));
        script.Always(L"message", "GetSender", FakeReply().Out(0, ObjectValue(sender)));
        EXPECT_EQ(L"Bob", Str(ProvReceiveInstantMessageGetSenderName(message)));
        script.Forget(L"message", "GetSender");
    }
    // The one object left is the message itself.
    EXPECT_EQ(1, script.Live()) << "the sender is released";
    // The name comes from the sender's contact object, not from the message's own member for it.
    EXPECT_EQ(0u, script.CountCalls(L"message", "GetSenderName"));

    // No sender, or a failed look-up: empty, reported unshown.
    for (HRESULT hr : {S_OK, E_FAIL}) {
        // The S_OK reply writes no sender, so a success that leaves the object null has to be
        // handled like a failure.
        script.Always(L"message", "GetSender", FakeReply(hr));
        SetSuppressProviderError(1);
        _bstr_t name = ProvReceiveInstantMessageGetSenderName(message);
        EXPECT_EQ(L"", Str(name));
        EXPECT_NE(nullptr, static_cast<const wchar_t *>(name));
        EXPECT_FALSE(IsProviderErrorSuppressed());
    }
    EXPECT_EQ(0u, BoxCount());
}

TEST_F(CustomWrappers, ATextMemberSucceedingWithoutAStringGivesANullText)
{
    FakeScript script;
    CComPtr<ITQContact> contact = script.Make<ITQContact>(kContact);
    // The call succeeds but hands back a null BSTR. Unlike after a failure, no empty text is
    // allocated in its place.
    script.Always(kContact, "GetDN", TextReply(nullptr));
    _bstr_t dn = ProvContactGetDN(contact);
    EXPECT_EQ(nullptr, static_cast<const wchar_t *>(dn));
    // length() is 0 for a null text as well, so only the pointer tells this case from an empty
    // string.
    EXPECT_EQ(0u, dn.length());
}

} // namespace
