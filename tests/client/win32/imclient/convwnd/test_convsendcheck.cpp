// Sending follows who is still in the conference. This runs after every
// other live conversation case of the program (its suite is registered
// last): the conference it leaves with Alice alone stays on the server, and
// her next sign-in would open a window for it.
#include "convlive.h"

namespace {

class ConvLiveLast : public convlive::ConvLive {
};

// Whether a text may go follows who is still in the conference: the
// server's count rules once the last partner has left, even though the
// window keeps writing to them.
TEST_F(ConvLiveLast, SendingFollowsWhoIsStillInTheConference)
{
    Peer &jill = SignInPeer(L"jill", L"jill-pw");
    Peer &kate = SignInPeer(L"kate", L"kate-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    size_t jillSeen = jill.window.got.size(), kateSeen = kate.window.got.size();
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(jill, L"Kate joins us", conference);
    ASSERT_TRUE(window);
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(conference, L"kate"));
    const EventWindow::Received *invitation = Next(kate, WM_PROV_INVITATION, kateSeen);
    ASSERT_TRUE(invitation && invitation->record->conference);
    CComPtr<ITQConference> kateConference = invitation->record->conference;
    ASSERT_EQ(S_OK, ProvConferenceJoin(kateConference));
    ASSERT_TRUE(PumpUntil([&] { return window->GetActiveParticipantCount() == 3; }));

    const struct {
        const char *name;
        ITQConference *leaving;
        Peer *reader; // null: refused with message 458
    } rows[] = {
        {"all three there", nullptr, &jill},
        {"Kate left, Jill reads on", kateConference, &jill},
        {"Jill left too, Alice is alone", conference, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.leaving) {
            const long before = ProvConferenceGetParticipantCount(window->GetConference());
            ASSERT_EQ(S_OK, ProvConferenceLeave(row.leaving, 0));
            ASSERT_TRUE(PumpUntil([&] { return ProvConferenceGetParticipantCount(window->GetConference()) < before; }));
            wb::Pump();
        }
        wb::ClearBoxes();
        const std::wstring text = std::wstring(L"still there? ") + std::wstring(row.name, row.name + 3);
        window->Compose().SetText(text.c_str());
        EXPECT_EQ(row.reader != nullptr, window->SendNow());
        if (row.reader) {
            EXPECT_EQ(text, NextText(*row.reader, jillSeen));
            EXPECT_TRUE(wb::Boxes().empty());
        } else {
            ASSERT_EQ(1u, wb::Boxes().size());
            EXPECT_EQ(Res(IDS_PARTNER_LEFT), wb::Boxes()[0].text);
            EXPECT_EQ((int)text.size(), window->Compose().GetTextLength()) << "the text stays";
        }
    }
}

} // namespace
