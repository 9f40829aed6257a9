// The conversation record, its participants over fake contacts, the
// chat-room record, the queue of held events and the available files.
#include <gtest/gtest.h>

#include <string>

#include "conversation/availfiles.h"
#include "conversation/convchat.h"
#include "conversation/convmodel.h"
#include "conversation/msgqueue.h"
#include "conversation/participants.h"
#include "convtest.h"
#include "core/clientseams.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "support/provtest.h"
#include "wbclient.h"

namespace {

using conv::kNoon;
using conv::Str;

// Entries go in through AddEntry and come out twice, as stored fields and as the text GetText
// builds. The order matters: the empty record is read first, and recording is stopped only after
// the transcript has been compared.
TEST(ConversationRecord, EntriesTimesAndThePlainTextTranscript)
{
    // The entry with time 0 and the expected time further down both read the clock through these
    // seams, so they stay installed until the last AddEntry is done.
    wb::InstallClientSeams();
    CConversation conversation;
    _bstr_t out = L"kept ";
    conversation.GetText(out);
    EXPECT_EQ(L"kept ", Str(out)) << "no entries: not even the header";

    // A recipient list is a heap array ended by -1. AddEntry takes it over: the entry keeps this
    // very pointer, as checked below, so the test must not delete it.
    int *recipients = new int[2]{1, -1};
    conversation.AddEntry(kNoon, L"hi :)", L"Ann", 0, recipients, L"", L"", L"", L"");
    conversation.AddEntry(kNoon, L"", L"Bob", 9, nullptr, L"a.txt", L"fid", L"12", L"hash");
    conversation.AddEntry(0, L"now", L"Ann", 0, nullptr);
    ASSERT_EQ(3, conversation.m_entries.GetCount());
    CConvElements *first = conversation.m_entries.GetAt(0);
    EXPECT_EQ(kConvTimeValid, first->m_time.status);
    EXPECT_EQ(kNoon, first->m_time.date);
    EXPECT_EQ(kNoon, conversation.m_entries.GetAt(1)->m_time.date) << "the same explicit time";
    EXPECT_EQ(recipients, first->m_recipients);
    EXPECT_EQ(L"", Str(first->m_fileName));
    EXPECT_EQ(L"fid", Str(conversation.m_entries.GetAt(1)->m_fileId));
    // Time 0 is now, from the client's clock, in whole seconds.
    SYSTEMTIME clock = {};
    // The stored time has no fraction of a second, so the expected one must lose its milliseconds
    // before the conversion.
    g_clientSeams.getLocalTime(&clock);
    clock.wMilliseconds = 0;
    DATE now = 0;
    SystemTimeToVariantTime(&clock, &now);
    EXPECT_DOUBLE_EQ(now, conversation.m_entries.GetAt(2)->m_time.date);
    // The text has five characters, but the form with the space before it counts as one position:
    // h, i and the picture make 3.
    EXPECT_EQ(3, first->GetDisplayLength());

    _bstr_t text;
    conversation.GetText(text);
    const std::wstring noon = Str(FormatConvTime(ConvTime::Valid(kNoon), false));
    // The header carries the first entry's time. Each entry is name and time, a line break, the
    // text and an empty line; Bob's entry has a file but no text, so his text line is empty.
    EXPECT_EQ(Str(LoadResString(IDS_TRANSCRIPT_START)) + L"(" + noon + L")\r\n\r\nAnn (" + noon + L")\r\nhi :)\r\n\r\n" +
                  L"Bob (" + noon + L")\r\n\r\n\r\nAnn (" + Str(FormatConvTime(ConvTime::Valid(now), false)) +
                  L")\r\nnow\r\n\r\n",
              Str(text));

    // While recording is stopped nothing is added and the recipients go.
    conversation.m_recordingStopped = 1;
    conversation.AddEntry(kNoon, L"x", L"Ann", 0, new int[1]{-1});
    EXPECT_EQ(3, conversation.m_entries.GetCount());
    wb::RestoreClientSeams();

    CConvElements invalid;
    // The two statuses without a date differ in print: an invalid time leaves a visible mark, a
    // null time leaves nothing, not even the leading space.
    invalid.m_time.status = kConvTimeInvalid;
    EXPECT_EQ(L" (?)", Str(FormatConvTime(invalid.m_time, true, true, true)));
    invalid.m_time.status = kConvTimeNull;
    EXPECT_EQ(L"", Str(FormatConvTime(invalid.m_time, true, true, true)));
}

// Participants over fake contacts whose DNs and names the test gives.
class Participants : public ::testing::Test {
protected:
    // The full, first and last names are scripted empty, so a participant's name can come only
    // from the display name or, when that is empty too, from the user id.
    CComPtr<ITQContact> Contact(const wchar_t *tag, const wchar_t *dn, const wchar_t *name, const wchar_t *userId = L"")
    {
        CComPtr<ITQContact> c = script.Make<ITQContact>(tag);
        script.Always(tag, "GetDN", FakeReply().Out(0, dn));
        script.Always(tag, "GetDisplayName", FakeReply().Out(0, name));
        script.Always(tag, "GetFullName", FakeReply().Out(0, L""));
        script.Always(tag, "GetFirstName", FakeReply().Out(0, L""));
        script.Always(tag, "GetLastName", FakeReply().Out(0, L""));
        script.Always(tag, "GetDisplayUserID", FakeReply().Out(0, userId));
        return c;
    }
    // A reference of its own for the list to take over.
    CParticipant *Add(CParticipants &list, const CComPtr<ITQContact> &c, const wchar_t *own)
    {
        ITQContact *ref = c;
        // Without this the participant and the caller's CComPtr would both release the same
        // reference.
        ref->AddRef();
        return list.AddFromChat(ref, own);
    }
    // The array from GetRecipients ends with -1 and belongs to the caller, so it is copied up to
    // that mark and freed with delete[].
    std::vector<int> Recipients(CParticipants &list, const wchar_t *id)
    {
        int *r = list.GetRecipients(id);
        std::vector<int> out;
        for (int i = 0; r[i] != -1; i++)
            out.push_back(r[i]);
        delete[] r;
        return out;
    }
    // Deleting a list does not delete its participants, as the history test shows, so they are
    // deleted here, while the script behind the contacts still exists.
    void TearDown() override { list.DeleteAll(); }

    FakeScript script;
    CParticipants list;
    const wchar_t *own = L"cn=ann,o=q";
};

TEST_F(Participants, SenderNumbersStatesAndLookups)
{
    CComPtr<ITQContact> bob = Contact(L"bob", L"cn=bob,o=q", L"Bob"), ann = Contact(L"ann", own, L"Ann"),
                        cy = Contact(L"cy", L"cn=cy,o=q", L"", L"cy-id");
    // Counted before the contact is added, so that the difference shows what the participant
    // itself holds.
    const ULONG bobRefs = Refs(bob);
    CParticipant *b = Add(list, bob, own);
    CParticipant *a = Add(list, ann, own);
    CParticipant *c = Add(list, cy, own);
    EXPECT_EQ(1, b->m_senderNumber) << "the first other participant is 1, even after the own user";
    EXPECT_EQ(0, a->m_senderNumber);
    EXPECT_EQ(2, c->m_senderNumber);
    EXPECT_EQ(L"cy-id", Str(c->m_displayName)) << "the display user id stands in for an empty name";
    EXPECT_EQ(bobRefs + 1, Refs(bob)) << "the participant holds one reference";
    // The own id compares exactly for the sender number.
    CParticipants other;
    CParticipant *upper = Add(other, ann, L"CN=ANN,O=Q");
    EXPECT_EQ(1, upper->m_senderNumber);
    other.DeleteAll();

    c->m_invited = true;
    // An invitee still counts as active, although GetRecipients and Contains leave him out.
    EXPECT_EQ(3, list.GetActiveCount());
    EXPECT_EQ(std::vector<int>{0}, Recipients(list, own)) << "the partner, not the invitee or the own user";
    // The results are positions in the list, not sender numbers. Seen from Bob, only Ann at
    // position 1 is left, since Cy is merely invited; Ann's sender number is 0.
    EXPECT_EQ((std::vector<int>{1}), Recipients(list, L"cn=bob,o=q"));
    EXPECT_EQ(L"cy-id", Str(list.GetNameAt(2)));
    EXPECT_EQ(L"", Str(list.GetNameAt(-1)));
    EXPECT_EQ(L"", Str(list.GetNameAt(3)));

    // Lookups ignore case; one that left is still found by index, not as
    // taking part.
    EXPECT_TRUE(list.MarkGoneByUserId(L"CN=BOB,O=Q"));
    EXPECT_EQ(0, list.IndexOfContact(bob));
    EXPECT_FALSE(list.Contains(bob));
    EXPECT_FALSE(list.FindByUserId(L"cn=bob,o=q"));
    EXPECT_TRUE(list.FindByUserId(L"CN=CY,O=Q"));
    EXPECT_FALSE(list.Contains(cy)) << "invited";
    // Bob has left; Ann and the invited Cy remain.
    EXPECT_EQ(2, list.GetActiveCount());
    EXPECT_FALSE(list.MarkGoneByUserId(L"cn=nobody"));

    // Back again with the same number; an invitee is not made active.
    list.ReactivateContact(bob);
    EXPECT_TRUE(list.Contains(bob));
    EXPECT_EQ(1, b->m_senderNumber);
    // Cy is now both invited and gone, the one state in which ReactivateContact must change
    // nothing.
    c->m_gone = true;
    list.ReactivateContact(cy);
    EXPECT_TRUE(c->m_gone) << "still invited";
    list.MarkGone(2, false);
    EXPECT_TRUE(list.Contains(cy)) << "joining clears the invited flag";
    // The list holds three, so index 7 names nobody. There is no result to check; the call must
    // return and leave the list usable.
    list.MarkGone(7, true);
    list.UpdateContact(L"CN=BOB,o=q", L"Robert");
    EXPECT_EQ(L"Robert", Str(list.GetNameAt(0)));
    EXPECT_EQ(-1, list.IndexOfContact(nullptr));
    EXPECT_EQ(-1, list.IndexOfContact(Contact(L"dee", L"cn=dee,o=q", L"Dee")));
}

// The picker lambda captures nothing, so its answer and its count of runs pass through these
// globals.
CParticipants *g_pickerResult = nullptr;
int g_pickerRuns = 0;

TEST_F(Participants, HistoryChoiceWithoutADialogUpToTwoActive)
{
    CComPtr<ITQContact> bob = Contact(L"bob", L"cn=bob,o=q", L"Bob"), ann = Contact(L"ann", own, L"Ann"),
                        cy = Contact(L"cy", L"cn=cy,o=q", L"Cy");
    Add(list, ann, own);
    CParticipant *b = Add(list, bob, own);
    SetParticipantPicker([](CParticipants &, const wchar_t *) -> CParticipants * {
        g_pickerRuns++;
        return g_pickerResult;
    });
    // The own id is given in capitals and Ann is still left out: this comparison ignores case,
    // unlike the one that gives sender numbers.
    CParticipants *chosen = list.SelectForConversation(L"CN=ANN,O=Q");
    ASSERT_TRUE(chosen);
    ASSERT_EQ(1, chosen->GetCount());
    EXPECT_EQ(b, chosen->GetAt(0)) << "the conversation's own record";
    // The returned list is the caller's to delete, while the participant in it stays with the
    // conversation's list.
    delete chosen;
    EXPECT_EQ(L"Bob", Str(b->m_displayName)) << "deleting the choice deletes no participant";
    EXPECT_EQ(0, g_pickerRuns);

    // Three active: the picker decides; cancelling gives null.
    Add(list, cy, own);
    // g_pickerResult is still null here, which plays the cancelled dialog.
    EXPECT_EQ(nullptr, list.SelectForConversation(own));
    EXPECT_EQ(1, g_pickerRuns);
    CParticipants picked;
    g_pickerResult = &picked;
    // The picker's list comes back as it is, not copied. This one lives on the stack, so it must
    // not be deleted like the list above.
    EXPECT_EQ(&picked, list.SelectForConversation(own));
    g_pickerResult = nullptr;
    SetParticipantPicker(nullptr);
    EXPECT_EQ(nullptr, list.SelectForConversation(own)) << "no picker to show";
}

// A chat record over a fake room; the window's title shows the room.
TEST_F(Participants, ChatRecordCachesTheRoomAndHoldsOneReference)
{
    wb::Host window;
    CComPtr<ITQChat> room = script.Make<ITQChat>(L"room");
    script.Always(L"room", "GetRoomName", FakeReply().Out(0, L"Lobby"));
    script.Always(L"room", "GetRights", FakeReply().Out(0, 2L | 8L));
    script.Always(L"room", "GetMaxParticipants", FakeReply().Out(0, 25L));
    script.Always(L"room", "GetDisclaimer", FakeReply().Out(0, L"Be nice"));
    const ULONG before = Refs(room);
    {
        CConvChat chat(window.hwnd());
        EXPECT_EQ(0, chat.GetRights()) << "no room yet";
        chat.SetChat(room);
        // Setting the same room again must not take a second reference.
        chat.SetChat(room);
        EXPECT_EQ(before + 1, Refs(room));
        EXPECT_TRUE(chat.MatchesRoomName(L"LOBBY"));
        EXPECT_FALSE(chat.MatchesRoomName(L"Lobby2"));
        EXPECT_EQ(1u, script.CountCalls(L"room", "GetRoomName")) << "the name is cached";
        EXPECT_TRUE(chat.MatchesChat(room));
        EXPECT_TRUE(chat.CanSend());
        EXPECT_TRUE(chat.CanModerate());
        EXPECT_EQ(25, chat.GetMaxParticipants());
        EXPECT_EQ(L"Be nice", Str(chat.GetDisclaimer()));
        chat.SetTopic(L"Plans");
        wchar_t title[128];
        GetWindowTextW(window.hwnd(), title, 128);
        std::wstring caption = Str(LoadResString(IDS_ROOM_CAPTION));
        // The window's title has the room's name in place of %s and no topic, while
        // GetTitleWithTopic below leaves %s as it stands and only appends the topic.
        EXPECT_EQ(caption.replace(caption.find(L"%s"), 2, L"Lobby"), title);
        EXPECT_EQ(Str(LoadResString(IDS_ROOM_CAPTION)) + L" - Plans", Str(chat.GetTitleWithTopic(IDS_ROOM_CAPTION)));
        EXPECT_TRUE(chat.IsStillMember());
        chat.m_removed = 1;
        EXPECT_FALSE(chat.IsStillMember());
        // The new name is seen only after Refresh, because the record answers from its cached
        // copy.
        script.Always(L"room", "GetRoomName", FakeReply().Out(0, L"Hall"));
        chat.Refresh();
        EXPECT_EQ(L"Hall", Str(chat.GetRoomName()));
        // Giving up the reference clears the member, also while others hold
        // the room: the destructor releases nothing twice.
        chat.ReleaseChat();
        EXPECT_EQ(before, Refs(room));
        EXPECT_FALSE(chat.GetChat());
        // With no room left this has nothing to show and must simply return.
        chat.ShowProperties(window.hwnd());
    }
    EXPECT_EQ(before, Refs(room));
}

TEST(HeldEvents, QueueKeepsOneOfEachKindAndClearReleasesEverything)
{
    FakeScript script;
    CComPtr<ITQReceiveInstantMessage> message = script.Make<ITQReceiveInstantMessage>(L"msg");
    CComPtr<ITQFileTransfer> file = script.Make<ITQFileTransfer>(L"file");
    const ULONG messageRefs = Refs(message), fileRefs = Refs(file);
    CMessageQueue queue;
    EXPECT_TRUE(queue.AddMessage(message, 1));
    EXPECT_TRUE(queue.AddFile(file, kNoon));
    EXPECT_TRUE(queue.AddNotice(L"Be nice"));
    const char rtf[] = "{\\rtf1 mine}";
    // Only 8 of the bytes are handed over, up to and including the m, so the queue cannot count on
    // a closing zero in its input.
    EXPECT_TRUE(queue.AddOwnText(rtf, 8, kNoon));
    // An empty notice and a null message are refused and take no place, so the count below stays
    // at 4.
    EXPECT_FALSE(queue.AddNotice(L""));
    EXPECT_FALSE(queue.AddMessage(nullptr, 0));
    ASSERT_EQ(4, queue.GetCount());
    const MessageQueueEntry::Kind kinds[] = {MessageQueueEntry::kMessage, MessageQueueEntry::kFile,
                                             MessageQueueEntry::kNotice, MessageQueueEntry::kOwnText};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(kinds[i], queue.GetAt(i)->GetKind());
    EXPECT_EQ(1u, queue.GetAt(0)->value);
    EXPECT_STREQ("{\\rtf1 m", queue.GetAt(3)->rtf) << "a copy of the given bytes with a zero added";
    EXPECT_EQ(8, queue.GetAt(3)->rtfLength);
    EXPECT_EQ(messageRefs + 1, Refs(message));
    // The result is not the number of entries dropped: four go, and Clear returns 1.
    EXPECT_EQ(1, queue.Clear());
    EXPECT_EQ(0, queue.GetCount());
    EXPECT_EQ(messageRefs, Refs(message));
    EXPECT_EQ(fileRefs, Refs(file));

    CAvailFiles files;
    CAvailFile *a = new CAvailFile;
    a->m_fileName = L"a.txt";
    a->m_number = 2;
    files.Add(a);
    files.Add(new CAvailFile);
    // RemoveAt hands the file over without deleting it, so the caller must. The second file has no
    // other pointer to it and is left to DeleteAll.
    CAvailFile *taken = files.RemoveAt(0);
    EXPECT_EQ(a, taken);
    delete taken;
    EXPECT_EQ(1, files.GetCount());
    files.DeleteAll();
    EXPECT_EQ(0, files.GetCount());
}

} // namespace
