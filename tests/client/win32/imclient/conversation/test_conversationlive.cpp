// The conversation model on the real stack: the broker and the provider
// registered by their fixtures, the test server with conv-users.json. Alice
// signs in through the provider holder with the client's event sink aimed at
// a window of the test's own; Bob and Carol, on providers of their own, talk
// to her. What arrives is applied to her participant list, conversation
// record and transcript as a conversation window applies it: a formatted
// message with an emoticon, typing, presence changes, an invitation that
// makes the conversation one of three, a join and a leave.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "conversation/convmodel.h"
#include "conversation/participants.h"
#include "convtest.h"
#include "core/msgevents.h"
#include "provcalls.h"
#include "support/eventwindow.h"
#include "support/livepeer.h"
#include "support/livesignin.h"
#include "support/provtest.h"

namespace {

using conv::Str;

class ConversationLive : public conv::TranscriptTest, protected LiveServer, protected HolderSignIn {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_TEST_SERVER();
        ASSERT_TRUE(hive.ok);
        ASSERT_TRUE(AttachHolder(alice.hwnd()));
        wb::AnswerBoxes(IDOK);
        conv::TranscriptTest::SetUp();
    }
    void TearDown() override
    {
        conv::TranscriptTest::TearDown();
        participants.DeleteAll();
        // The events' objects go while their providers are signed in.
        alice.got.clear();
        bob.window.got.clear();
        carol.window.got.clear();
        carol.SignOut();
        bob.SignOut();
        DetachHolder();
    }
    HRESULT SignInAlice() { return SignInHolder(tls, L"alice", L"alice-pw"); }
    // The first message of this number that `window` received from
    // position `from` on, waited for.
    const EventWindow::Received *Next(EventWindow &window, UINT message, size_t &from)
    {
        const EventWindow::Received *found = nullptr;
        wb::PumpUntil(
            [&] {
                for (size_t i = from; i < window.got.size(); i++)
                    if (window.got[i].message == message) {
                        found = &window.got[i];
                        from = i + 1;
                        return true;
                    }
                return false;
            },
            20000);
        return found;
    }
    // A participant record as the window makes one: a reference of its own.
    CParticipant *Record(ITQContact *contact)
    {
        contact->AddRef();
        return participants.AddFromChat(contact, Str(ownDn).c_str());
    }
    std::vector<std::wstring> RecipientNames()
    {
        int *r = participants.GetRecipients(Str(ownDn).c_str());
        std::vector<std::wstring> names;
        for (int i = 0; r[i] != -1; i++)
            names.push_back(Str(participants.GetAt(r[i])->m_userId));
        delete[] r;
        return names;
    }

    wb::UserHive hive{L"TqConversationLive"};
    EventWindow alice;
    Peer bob, carol;
    CParticipants participants;
    CConversation conversation;
    _bstr_t ownDn;
};

TEST_F(ConversationLive, ParticipantsFollowMessagesTypingPresenceJoinsAndLeaves)
{
    ASSERT_EQ(S_OK, SignInAlice()) << "last error " << holder->GetLastError();
    CComPtr<ITQUser> me = holder->GetUser();
    ASSERT_TRUE(me);
    ownDn = ProvContactGetDN(me);
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));
    size_t seen = alice.got.size(), carolSeen = carol.window.got.size();

    // Bob writes to Alice: a formatted message with an emoticon and a link.
    CComPtr<ITQConference> bobConference;
    ASSERT_EQ(S_OK, ProvUserCreateConference(bob.user, &bobConference));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(bobConference, L"alice"));
    CComPtr<ITQSendInstantMessage> sent;
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(bobConference, &sent));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(sent, TQFmtRTF,
                                                  L"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue200;}"
                                                  L"\\f0\\fs20 Hello \\b Alice\\b0 , the plan is \\cf1\\i ready\\i0\\cf0  :) "
                                                  L"see www.example.com\\par}"));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(sent));
    const EventWindow::Received *received = Next(alice, WM_PROV_MESSAGE, seen);
    ASSERT_TRUE(received && received->record->conference && received->record->message);
    CComPtr<ITQConference> conference = received->record->conference;
    CComPtr<ITQReceiveInstantMessage> message = received->record->message;

    // The window's participants: the own user first, then the conference's.
    CParticipant *own = Record(me);
    EXPECT_EQ(0, own->m_senderNumber);
    const long count = ProvConferenceGetParticipantCount(conference);
    for (long i = 0; i < count; i++) {
        CComPtr<ITQContact> contact;
        if (SUCCEEDED(ProvConferenceGetParticipant(conference, i, &contact)) && contact &&
            participants.IndexOfContact(contact) < 0)
            Record(contact);
    }
    ASSERT_EQ(2, participants.GetCount());
    CComPtr<ITQContact> sender;
    ASSERT_EQ(S_OK, ProvReceiveInstantMessageGetSender(message, &sender));
    const int bobIndex = participants.IndexOfContact(sender);
    ASSERT_EQ(1, bobIndex);
    CParticipant *bobRecord = participants.GetAt(bobIndex);
    EXPECT_EQ(1, bobRecord->m_senderNumber);
    EXPECT_EQ(L"cn=bob,o=quillet", Str(bobRecord->m_userId));
    EXPECT_TRUE(participants.Contains(sender));
    EXPECT_EQ(std::vector<std::wstring>{L"cn=bob,o=quillet"}, RecipientNames());

    // Its record entry and its transcript lines, as the window adds them.
    _bstr_t rtf = ProvInstantMessageGetText(message, TQFmtRTF);
    // In the ANSI code page, as the window hands it on.
    std::string rtf8(WideCharToMultiByte(CP_ACP, 0, rtf, -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_ACP, 0, rtf, -1, &rtf8[0], (int)rtf8.size(), nullptr, nullptr);
    rtf8.resize(rtf8.size() - 1);
    const DATE when = ProvReceiveInstantMessageGetDateTime(message);
    _bstr_t plain = CFullTextWnd::RtfToPlainText(rtf8.c_str());
    conversation.AddEntry(when, plain, bobRecord->m_displayName, kEntryMessage,
                          participants.GetRecipients(Str(bobRecord->m_userId).c_str()));
    view().AddNoticeLine(ConvTime::Valid(when), bobRecord->m_displayName, true, bobRecord->m_senderNumber, 0);
    const long start = view().GetTextLength();
    ASSERT_TRUE(view().AddRtfMessage(rtf8));
    view().ReplaceEmoticons(start, 0);
    EXPECT_EQ(std::vector<DWORD>{0}, PictureUsers());
    EXPECT_TRUE(FormatAt(Find(L"Alice")).dwEffects & CFE_BOLD);
    EXPECT_EQ(RGB(0, 0, 200), FormatAt(Find(L"ready")).crTextColor);
    EXPECT_EQ(0u, Text().find(Str(bobRecord->m_displayName) + L" (")) << "the sender's line with its time";
    EXPECT_NE(std::wstring::npos, Str(plain).find(L"Hello Alice, the plan is ready :) see www.example.com"));

    // Bob types and stops: the notices name a participant.
    ASSERT_EQ(S_OK, ProvConferenceSendTyping(bobConference, 1));
    const EventWindow::Received *typing = Next(alice, WM_PROV_STARTEDTYPING, seen);
    ASSERT_TRUE(typing && typing->record->contact);
    EXPECT_EQ(bobIndex, participants.IndexOfContact(typing->record->contact));
    EXPECT_TRUE(participants.FindByUserId(Str(ProvContactGetDN(typing->record->contact)).c_str()));
    ASSERT_EQ(S_OK, ProvConferenceSendTyping(bobConference, 0));
    const EventWindow::Received *stopped = Next(alice, WM_PROV_STOPPEDTYPING, seen);
    ASSERT_TRUE(stopped && stopped->record->contact);
    EXPECT_EQ(bobIndex, participants.IndexOfContact(stopped->record->contact));

    // Bob's presence changes reach the participant.
    ASSERT_EQ(S_OK, ProvUserSetAvailability(bob.user, TQPrsAway, L"", L""));
    const EventWindow::Received *away = nullptr;
    wb::PumpUntil([&] {
        away = Next(alice, WM_PROV_PRESENCE, seen);
        return !away || ProvContactGetAvailability(away->record->contact) == TQPrsAway;
    }, 20000);
    ASSERT_TRUE(away && away->record->contact);
    EXPECT_EQ(bobIndex, participants.IndexOfContact(away->record->contact));
    conversation.AddEntry(0, L"", bobRecord->m_displayName, kEntryOffline, nullptr);

    // Alice invites Carol: the conversation of two becomes one of three.
    CComPtr<ITQContact> carolContact;
    ASSERT_EQ(S_OK, ProvUserLookupUser(me, L"carol", &carolContact));
    ASSERT_EQ(S_OK, ProvConferenceSendInvitation(conference, carolContact, L"join us"));
    CParticipant *carolRecord = Record(carolContact);
    carolRecord->m_invited = true;
    EXPECT_EQ(2, carolRecord->m_senderNumber);
    EXPECT_EQ(3, participants.GetActiveCount());
    EXPECT_FALSE(participants.Contains(carolContact));
    EXPECT_EQ(std::vector<std::wstring>{L"cn=bob,o=quillet"}, RecipientNames()) << "not the invitee yet";

    const EventWindow::Received *invitation = Next(carol.window, WM_PROV_INVITATION, carolSeen);
    ASSERT_TRUE(invitation && invitation->record->conference);
    ASSERT_EQ(S_OK, ProvConferenceJoin(invitation->record->conference));
    const EventWindow::Received *joined = Next(alice, WM_PROV_PARTICIPANTJOINED, seen);
    ASSERT_TRUE(joined && joined->record->contact);
    const int carolIndex = participants.IndexOfContact(joined->record->contact);
    ASSERT_EQ(2, carolIndex);
    participants.MarkGone(carolIndex, false);
    EXPECT_TRUE(participants.Contains(carolContact));
    EXPECT_EQ((std::vector<std::wstring>{L"cn=bob,o=quillet", L"cn=carol,o=quillet"}), RecipientNames());
    EXPECT_EQ(nullptr, participants.SelectForConversation(Str(ownDn).c_str())) << "three: the picker decides";
    CFullTextWndMessage join(carolRecord->m_displayName, FormatConvTime(ConvTime::Valid(joined->record->time), true, true, true),
                             L"", kEntryJoined, L"", L"", L"", L"");
    view().AddMessage(join);
    conversation.AddEntry(joined->record->time, CFullTextWnd::GetEntryText(join), carolRecord->m_displayName,
                          kEntryJoined, nullptr);

    // Bob leaves; his record stays, no longer taking part.
    ASSERT_EQ(S_OK, ProvConferenceLeave(bobConference, 0));
    const EventWindow::Received *left = Next(alice, WM_PROV_PARTICIPANTLEFT, seen);
    ASSERT_TRUE(left && left->record->contact);
    EXPECT_TRUE(participants.MarkGoneByUserId(Str(ProvContactGetDN(left->record->contact)).c_str()));
    EXPECT_EQ(bobIndex, participants.IndexOfContact(left->record->contact));
    EXPECT_FALSE(participants.Contains(left->record->contact));
    EXPECT_EQ(2, participants.GetActiveCount());
    EXPECT_EQ(std::vector<std::wstring>{L"cn=carol,o=quillet"}, RecipientNames());
    CFullTextWndMessage leave(bobRecord->m_displayName, FormatConvTime(ConvTime::Valid(left->record->time), true, true, true),
                              L"", kEntryLeft, L"", L"", L"", L"");
    view().AddMessage(leave);
    conversation.AddEntry(left->record->time, CFullTextWnd::GetEntryText(leave), bobRecord->m_displayName, kEntryLeft,
                          nullptr);

    _bstr_t text;
    conversation.GetText(text);
    EXPECT_NE(std::wstring::npos, Str(text).find(L"Hello Alice, the plan is ready :)"));
    EXPECT_NE(std::wstring::npos, Str(text).find(L"joined the conversation"));
    EXPECT_NE(std::wstring::npos, Str(text).find(L"left the conversation"));
    wb::Pump();
    wb::SavePng(wb::PrintWindows({bench.hwnd()}), wb::ScreenshotDir() + "/transcript-live.png");
}

} // namespace
