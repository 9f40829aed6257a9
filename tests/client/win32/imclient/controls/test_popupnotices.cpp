// The pop-up's notices about provider objects (fake provider): titles from
// the sender and contact, nothing without the object, and the clicks that
// bring a conversation or the broadcasts forward.
#include <gtest/gtest.h>

#include <string>

#include "fakeprovider.h"
#include "controls/notification.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

// What the hook reports as the conversation's window; null stands for one that has been closed.
HWND g_conversation;
// Kept for comparison only and without a reference, so it does not disturb the counts the tests
// read.
ITQConference *g_askedFor;
HWND FindConversation(ITQConference *conference)
{
    g_askedFor = conference;
    return g_conversation;
}
int g_broadcastShown;
void ShowBroadcasts()
{
    ++g_broadcastShown;
}
int BottomEdge()
{
    return 3;
}

// Joins a real pop-up with scripted provider objects. The script answers the questions a notice
// asks about its sender, and the hooks stand in for the windows a click would bring forward, so a
// test sees the title going in and the click coming out.
class PopupNotices : public ::testing::Test {
protected:
    void SetUp() override
    {
        wb::InstallClientSeams();
        g_conversation = nullptr;
        g_askedFor = nullptr;
        g_broadcastShown = 0;
        g_notifyTaskbarEdge = BottomEdge;
        g_notifyFindConferenceWindow = FindConversation;
        g_notifyShowBroadcasts = ShowBroadcasts;
        conference = script.Make<ITQConference>(L"conf");
        message = script.Make<ITQReceiveInstantMessage>(L"msg");
        file = script.Make<ITQFileTransfer>(L"file");
        bob = script.Make<ITQContact>(L"bob");
        // The two kinds of sender differ: a message leads to a contact object that is asked for
        // its name, while a file transfer gives the name directly.
        script.Always(L"bob", "GetDisplayName", FakeReply().Out(0, L"Bob"));
        script.Always(L"bob", "GetAvailability", FakeReply().Out(0, (long)TQPrsBusy));
        // The second argument makes the variant add its own reference to bob, which it releases
        // again when it is destroyed.
        script.Always(L"msg", "GetSender", FakeReply().Out(0, _variant_t((IUnknown *)bob.p, true)));
        script.Always(L"file", "GetSenderName", FakeReply().Out(0, L"Carol"));
        ASSERT_TRUE(popup.Create());
    }
    void TearDown() override
    {
        popup.Destroy();
        g_notifyTaskbarEdge = nullptr;
        g_notifyFindConferenceWindow = nullptr;
        g_notifyShowBroadcasts = nullptr;
        wb::RestoreClientSeams();
    }

    bool Shown() { return popup.IsWindowVisible() != FALSE; }
    bool WaitShown() { return wb::PumpUntil([this] { return Shown(); }); }
    // The point lies between header and footer, and the message is sent, so the click is finished
    // on return.
    void ClickBody() { SendMessageW(popup.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 60)); }
    ULONG Refs(IUnknown *object)
    {
        // COM has no call for reading a count, but Release returns it. Other holders are included,
        // so tests compare with an earlier reading.
        object->AddRef();
        return object->Release();
    }
    // Takes the label from the resources, as the title does, so the expected text follows the
    // loaded strings.
    std::wstring From(const wchar_t *name) { return std::wstring(LoadResString(IDS_FROM_LABEL)) + name; }

    FakeScript script;
    CComPtr<ITQConference> conference;
    CComPtr<ITQReceiveInstantMessage> message;
    CComPtr<ITQFileTransfer> file;
    CComPtr<ITQContact> bob;
    CNotification popup;
};

TEST_F(PopupNotices, TitlesAndTexts)
{
    popup.NotifyMessage(conference, message, L"hello there");
    ASSERT_TRUE(WaitShown());
    EXPECT_EQ(From(L"Bob"), popup.GetTitle());
    EXPECT_EQ(L"hello there", popup.GetText());

    popup.NotifyFileReceived(conference, file, L"report.pdf");
    // The pop-up is visible from the first notice, so waiting for it to show would return at once;
    // pumping delivers the new content.
    wb::Pump();
    EXPECT_EQ(From(L"Carol"), popup.GetTitle());
    EXPECT_EQ(L"report.pdf", popup.GetText());

    popup.NotifyPresenceClose(bob);
    wb::Pump();
    EXPECT_EQ(L"Bob", popup.GetTitle());
    EXPECT_EQ(std::wstring(LoadResString(IDS_NOTIFY_OFFLINE)), popup.GetText());
    // A contact going offline leaves nothing to open.
    EXPECT_FALSE(popup.HasAction());
}

TEST_F(PopupNotices, NothingWithoutItsObject)
{
    popup.NotifyMessage(nullptr, message, L"a");
    popup.NotifyMessage(conference, nullptr, L"b");
    popup.NotifyFileReceived(conference, nullptr, L"c");
    popup.NotifyBroadcast(nullptr, L"d");
    popup.NotifyPresenceOpen(nullptr);
    wb::Pump();
    EXPECT_FALSE(Shown());
    // The empty title shows that these calls were turned away before any content was taken over,
    // not merely left hidden.
    EXPECT_TRUE(popup.GetTitle().empty());
}

TEST_F(PopupNotices, ConversationClick)
{
    const ULONG before = Refs(conference);
    popup.NotifyMessage(conference, message, L"hello");
    ASSERT_TRUE(WaitShown());
    // The notice holds one reference to the conference, needed for as long as a click may ask for
    // its window.
    EXPECT_EQ(before + 1, Refs(conference));

    // Its window was closed: nothing happens and the notice stays.
    ClickBody();
    // The hook was asked for the right conference but returned null, as SetUp left it.
    EXPECT_EQ(conference.p, g_askedFor);
    EXPECT_TRUE(Shown());

    // Open: brought forward, the pop-up hides and lets the conference go.
    wb::Host conversation(300, 200, L"conversation");
    g_conversation = conversation.hwnd();
    ClickBody();
    EXPECT_FALSE(Shown());
    // Hiding gives back exactly the reference the notice took.
    EXPECT_EQ(before, Refs(conference));
}

TEST_F(PopupNotices, BroadcastClick)
{
    popup.NotifyBroadcast(message, L"all hands at noon");
    ASSERT_TRUE(WaitShown());
    // A broadcast takes its title from the message's sender in the same way as an ordinary
    // message.
    EXPECT_EQ(From(L"Bob"), popup.GetTitle());
    ClickBody();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(1, g_broadcastShown);
}

} // namespace
