// The client's provider-event sink over the fake provider: the holder
// advises it for a window of the test's own; events fired on another thread
// reach that window on the GUI thread as their records, in order, with a
// reference on every object until the window frees the record; the connect
// and certificate questions and the history events are answered on the
// raising thread.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>

#include "core/appcontrollerlink.h"
#include "support/eventwindow.h"
#include "core/msgevents.h"
#include "support/provtest.h"

namespace {

// The objects events carry, each a fake of its interface.
struct EventObjects {
    // Each fake is made under a short name, and that name is the key for scripting its replies
    // later, as with "note" and GetType.
    explicit EventObjects(FakeScript &script)
        : conference(script.Make<ITQConference>(L"conf")), contact(script.Make<ITQContact>(L"bob")),
          message(script.Make<ITQReceiveInstantMessage>(L"msg")), file(script.Make<ITQFileTransfer>(L"file")),
          chat(script.Make<ITQChat>(L"chat")), attribute(script.Make<ITQAttribute>(L"attr")),
          notification(script.Make<ITQNotification>(L"note")), certificate(script.Make<ITQSSLCertificate>(L"cert")),
          history(script.Make<ITQHistoryFile>(L"hist"))
    {
    }
    // Returns bare pointers that add no reference, so the list can be used for counting references
    // without changing them. The user is not in it, because it belongs to the world and is counted
    // separately.
    std::vector<IUnknown *> All() const
    {
        return {conference, contact, message, file, chat, attribute, notification, certificate, history};
    }
    CComPtr<ITQConference> conference;
    CComPtr<ITQContact> contact;
    CComPtr<ITQReceiveInstantMessage> message;
    CComPtr<ITQFileTransfer> file;
    CComPtr<ITQChat> chat;
    CComPtr<ITQAttribute> attribute;
    CComPtr<ITQNotification> notification;
    CComPtr<ITQSSLCertificate> certificate;
    CComPtr<ITQHistoryFile> history;
};

class SinkTest : public ::testing::Test {
protected:
    // Works because world is declared before objects: the script has to exist when the fakes are
    // made. Destruction runs the other way, so the window goes first and the world last.
    SinkTest() : objects(world.script)
    {
        EXPECT_TRUE(world.holder->Advise(window.hwnd()));
        SetConnectCancel(false);
    }
    // The cancel flag lives outside the fixture, so it is cleared at both ends. The members still
    // exist while this body runs, which lets it remove the scripted GetType reply.
    ~SinkTest() override
    {
        world.script.Forget(L"note", "GetType");
        SetConnectCancel(false);
    }
    CFakeIMProvider &Provider() { return *world.provider; }

    HolderWorld world;
    EventObjects objects;
    EventWindow window;
};

// What a record must hold: the fields the event fills, the rest empty.
struct Want {
    // The cases fill this struct by position, so the order of the fields is part of the table:
    // adding or moving one shifts the meaning of the rows. Fields a row leaves out keep their
    // defaults, which stand for an empty record.
    UINT message = 0;
    WPARAM wParam = 0;
    bool user = false, conference = false, contact = false, message_ = false, file = false, chat = false,
         attribute = false, notification = false;
    DATE time = 0;
    const wchar_t *oldName = nullptr;
    long reason = 0, flags = 0, kind = 0, error = 0;
};

// Objects are compared by pointer, so an equal but different object would not pass. Fields the
// event should not fill are checked for being empty as well, which catches an argument stored in
// the wrong place.
void ExpectRecord(const Want &want, const EventWindow::Received &got, HolderWorld &world, const EventObjects &o)
{
    EXPECT_EQ(want.message, got.message);
    EXPECT_EQ(want.wParam, got.wParam);
    const ProviderEventRecord &r = *got.record;
    EXPECT_EQ(want.user ? world.user.p : nullptr, r.user.p);
    EXPECT_EQ(want.conference ? o.conference.p : nullptr, r.conference.p);
    EXPECT_EQ(want.contact ? o.contact.p : nullptr, r.contact.p);
    EXPECT_EQ(want.message_ ? o.message.p : nullptr, r.message.p);
    EXPECT_EQ(want.file ? o.file.p : nullptr, r.file.p);
    EXPECT_EQ(want.chat ? o.chat.p : nullptr, r.chat.p);
    EXPECT_EQ(want.attribute ? o.attribute.p : nullptr, r.attribute.p);
    EXPECT_EQ(want.notification ? o.notification.p : nullptr, r.notification.p);
    EXPECT_EQ(want.time, r.time);
    // An unset name may be a null pointer, which std::wstring cannot take, so a length of 0 is
    // read as an empty text on both sides.
    EXPECT_EQ(std::wstring(want.oldName ? want.oldName : L""),
              std::wstring(r.oldName.length() ? static_cast<const wchar_t *>(r.oldName) : L""));
    EXPECT_EQ(want.reason, r.reason);
    EXPECT_EQ(want.flags, r.flags);
    EXPECT_EQ(want.kind, r.kind);
    EXPECT_EQ(want.error, r.error);
}

TEST_F(SinkTest, EveryPostedEventReachesTheWindowAsItsRecordInOrder)
{
    ITQUser *u = world.user;
    const EventObjects &o = objects;
    const DATE t = 45000.5;
    // Pairs a call on the fake provider with the record it must produce. Where a value travels
    // differs by event: the disconnect reason is expected as 16 in wParam with the record's reason
    // left at 0, while a removal carries its reason in the record.
    struct Case {
        std::function<void(CFakeIMProvider &)> fire;
        Want want;
    };
    // user conf contact msg file chat attr note
    const Case cases[] = {
        {[&](CFakeIMProvider &p) { p.FireUserDisconnected(u, TQDiscAddrDeleted); },
         {WM_PROV_DISCONNECTED, 16, 1, 0, 0, 0, 0, 0, 0, 0}},
        {[&](CFakeIMProvider &p) { p.FireMessageReceived(u, o.conference, o.message); },
         {WM_PROV_MESSAGE, 0, 1, 1, 0, 1, 0, 0, 0, 0}},
        {[&](CFakeIMProvider &p) { p.FirePresenceChanged(u, o.contact); }, {WM_PROV_PRESENCE, 0, 1, 0, 1}},
        {[&](CFakeIMProvider &p) { p.FireContactsChanged(u); }, {WM_PROV_CONTACTS, 0, 1}},
        {[&](CFakeIMProvider &p) { p.FireConferenceClosed(u, o.conference, o.contact); },
         {WM_PROV_CONFERENCECLOSED, 0, 1, 1, 1}},
        {[&](CFakeIMProvider &p) { p.FireParticipantJoinedConference(o.conference, o.contact, t); },
         {WM_PROV_PARTICIPANTJOINED, 0, 0, 1, 1, 0, 0, 0, 0, 0, t}},
        {[&](CFakeIMProvider &p) { p.FireParticipantLeftConference(o.conference, o.contact, t); },
         {WM_PROV_PARTICIPANTLEFT, 0, 0, 1, 1, 0, 0, 0, 0, 0, t}},
        {[&](CFakeIMProvider &p) { p.FireError(u, TQErrServerBusy); },
         {WM_PROV_ERROR, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, TQErrServerBusy}},
        {[&](CFakeIMProvider &p) { p.FireStartedTyping(o.conference, o.contact); },
         {WM_PROV_STARTEDTYPING, 0, 0, 1, 1}},
        {[&](CFakeIMProvider &p) { p.FireStoppedTyping(o.conference, o.contact); },
         {WM_PROV_STOPPEDTYPING, 0, 0, 1, 1}},
        {[&](CFakeIMProvider &p) { p.FireFileReceived(u, o.conference, o.file, t); },
         {WM_PROV_FILERECEIVED, 0, 1, 1, 0, 0, 1, 0, 0, 0, t}},
        {[&](CFakeIMProvider &p) { p.FireConversationInvitation(o.conference, o.message, o.contact, t); },
         {WM_PROV_INVITATION, 0, 0, 1, 1, 1, 0, 0, 0, 0, t}},
        // An invitation without a message.
        {[&](CFakeIMProvider &p) { p.FireConversationInvitation(o.conference, nullptr, o.contact, t); },
         {WM_PROV_INVITATION, 0, 0, 1, 1, 0, 0, 0, 0, 0, t}},
        {[&](CFakeIMProvider &p) { p.FireInvitationNotify(o.conference, o.contact, t); },
         {WM_PROV_INVITATIONNOTIFY, 0, 0, 1, 1, 0, 0, 0, 0, 0, t}},
        {[&](CFakeIMProvider &p) { p.FireInvitationRejected(o.conference, o.contact, t); },
         {WM_PROV_INVITATIONREJECTED, 0, 0, 1, 1, 0, 0, 0, 0, 0, t}},
        {[&](CFakeIMProvider &p) { p.FireAutoReplyReceived(u, o.conference, o.message, t); },
         {WM_PROV_AUTOREPLY, 0, 1, 1, 0, 1, 0, 0, 0, 0, t}},
        {[&](CFakeIMProvider &p) { p.FireMessageUndeliverable(o.conference, o.contact); },
         {WM_PROV_UNDELIVERABLE, 0, 0, 1, 1}},
        {[&](CFakeIMProvider &p) { p.FireBroadcastReceived(u, o.message); }, {WM_PROV_BROADCAST, 0, 1, 0, 0, 1}},
        {[&](CFakeIMProvider &p) { p.FireSystemBroadcastReceived(u, o.message); },
         {WM_PROV_SYSBROADCAST, 0, 1, 0, 0, 1}},
        {[&](CFakeIMProvider &p) { p.FireConferenceTopic(o.conference); }, {WM_PROV_TOPIC, 0, 0, 1}},
        {[&](CFakeIMProvider &p) { p.FireConferenceRights(o.conference, o.contact); }, {WM_PROV_RIGHTS, 0, 0, 1, 1}},
        {[&](CFakeIMProvider &p) { p.FireConferenceUpdate(o.conference, o.attribute); },
         {WM_PROV_CONFERENCEUPDATE, 0, 0, 1, 0, 0, 0, 0, 1}},
        {[&](CFakeIMProvider &p) { p.FireConferenceRemoval(o.conference, o.contact, o.message, TQByModerator); },
         {WM_PROV_REMOVAL, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, nullptr, TQByModerator}},
        // The provider frees the old name as soon as the call returns.
        {[&](CFakeIMProvider &p) {
             // Because the name is freed at once, the record needs its own copy; a kept pointer
             // would dangle by the time the window reads it.
             BSTR old = SysAllocString(L"Old room");
             p.FireChatName(o.conference, o.chat, old);
             SysFreeString(old);
         },
         {WM_PROV_CHATNAME, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, L"Old room"}},
        {[&](CFakeIMProvider &p) { p.FireChatOwner(o.conference, o.chat, o.contact); },
         {WM_PROV_CHATOWNER, 0, 0, 1, 1, 0, 0, 1}},
        // A notification of any kind but a web meeting is a broadcast.
        {[&](CFakeIMProvider &p) {
             // The reply is set on the firing thread just before the event, and the next case
             // replaces it. The sink therefore has to ask for the type during the call, not when
             // the window handles the record. This kind yields the user and the message, without
             // the notification or the time.
             world.script.Always(L"note", "GetType", FakeReply().Out(0, static_cast<long>(TQNotifyMeeting)));
             p.FireNotificationReceived(u, o.notification, o.message, t);
         },
         {WM_PROV_BROADCAST, 0, 1, 0, 0, 1}},
        {[&](CFakeIMProvider &p) {
             // A web meeting yields the reverse: the notification and the time, with neither user
             // nor message.
             world.script.Always(L"note", "GetType", FakeReply().Out(0, static_cast<long>(TQNotifyWebMeeting)));
             p.FireNotificationReceived(u, o.notification, o.message, t);
         },
         {WM_PROV_NOTIFICATION, 0, 0, 0, 0, 0, 0, 0, 0, 1, t}},
        {[&](CFakeIMProvider &p) { p.FireUserSettingsChanged(u, TQTypePrivacy); },
         {WM_PROV_SETTINGSCHANGED, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, TQTypePrivacy}},
        {[&](CFakeIMProvider &p) { p.FireFileProgress(u, o.file, TQProgressDownloaded, t); },
         {WM_PROV_FILEPROGRESS, 0, 1, 0, 0, 0, 1, 0, 0, 0, t, nullptr, 0, 0, TQProgressDownloaded}},
    };
    // Counted before anything is fired, so the references held by the fixture itself are part of
    // the baseline.
    std::vector<ULONG> before;
    for (IUnknown *object : objects.All())
        before.push_back(Refs(object));
    const ULONG userBefore = Refs(world.user);

    DWORD firing = 0;
    // All cases are fired from one thread, one after another, which is what makes the order of the
    // received records predictable.
    RunOnNewThread([&] {
        firing = GetCurrentThreadId();
        for (const Case &c : cases)
            c.fire(Provider());
    });
    ASSERT_TRUE(window.WaitFor(std::size(cases)));
    // WaitFor shows that enough records arrived; this shows that there are no extra ones. It also
    // has to hold before the loop below indexes the list.
    ASSERT_EQ(std::size(cases), window.got.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "event " << i << ", message " << cases[i].want.message);
        ExpectRecord(cases[i].want, window.got[i], world, objects);
        // The record is handled on the thread running the test, although another thread raised the
        // event.
        EXPECT_EQ(GetCurrentThreadId(), window.got[i].thread);
    }
    EXPECT_NE(GetCurrentThreadId(), firing);

    // Freeing the records gives every reference back.
    window.got.clear();
    // The list is in the same order as the counts taken earlier, so index i means the same object
    // in both.
    std::vector<IUnknown *> all = objects.All();
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(before[i], Refs(all[i])) << "object " << i;
    EXPECT_EQ(userBefore, Refs(world.user));
}

TEST_F(SinkTest, ARecordHoldsItsObjectsUntilTheWindowFreesIt)
{
    const ULONG before = Refs(objects.conference);
    // Fired on the window's own thread, yet still posted: the records wait in the queue until the
    // test pumps messages.
    Provider().FireStartedTyping(objects.conference, objects.contact);
    Provider().FireStoppedTyping(objects.conference, objects.contact);
    // Posted and waiting in the queue: one reference each.
    EXPECT_EQ(before + 2, Refs(objects.conference));
    ASSERT_TRUE(window.WaitFor(2));
    // Delivery moves the records into the window's list without changing the count; clearing that
    // list is what releases them.
    EXPECT_EQ(before + 2, Refs(objects.conference));
    window.got.clear();
    EXPECT_EQ(before, Refs(objects.conference));

    // A window that is gone: the record is freed by the sink.
    CMsgEvents orphan(window.hwnd());
    DestroyWindow(window.hwnd());
    DISPPARAMS none = {};
    _variant_t conference(static_cast<IUnknown *>(objects.conference.p));
    // Counted after the variant was made, because the variant holds a reference of its own.
    const ULONG held = Refs(objects.conference);
    DISPPARAMS one = {&conference, nullptr, 1, 0};
    // The event still reports success to the caller even though no window can take the record. The
    // unchanged count below shows that the record and its reference were released and not leaked.
    EXPECT_EQ(S_OK, orphan.Invoke(23, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr));
    EXPECT_EQ(held, Refs(objects.conference));
    // The same with no arguments at all, so there is no object to hold.
    EXPECT_EQ(S_OK, orphan.Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
}

TEST_F(SinkTest, TheConnectQuestionIsAnsweredByTheCancelFlag)
{
    // Going back to false at the end shows that the flag is read anew for each question and that a
    // cancel does not stick.
    for (bool cancel : {false, true, false}) {
        SetConnectCancel(cancel);
        // Neither of the two valid answers, so an event that was never answered cannot pass for
        // one.
        long answer = -1;
        RunOnNewThread([&] { answer = Provider().FireServerConnected(); });
        // The answer is the flag turned round: 1 lets the connection go on, 0 cancels it.
        EXPECT_EQ(cancel ? 0 : 1, answer) << "cancel " << cancel;
    }
    // The question is settled inside the call; no record is posted for it.
    EXPECT_TRUE(window.got.empty());
}

TEST_F(SinkTest, TheCertificateQuestionWaitsForTheWindowsAnswer)
{
    // Only CERT_ANSWER_TRUSTED counts as acceptance. Any other window result shown here, including
    // the nonzero 35100 and -1, has to become 0, so the sink must compare with that one value and
    // not just test for nonzero.
    const struct {
        LRESULT answer;
        long accepted;
    } cases[] = {{CERT_ANSWER_TRUSTED, 1}, {0, 0}, {35100, 0}, {-1, 0}};
    for (const auto &c : cases) {
        window.certificates.clear();
        window.questionThreads.clear();
        // Set before the event is raised, because the window replies with it while the raising
        // thread is still waiting.
        window.certificateAnswer = c.answer;
        long accepted = -1;
        DWORD raising = 0;
        // The question is handled by the window on this thread, so this thread has to keep
        // processing messages until the other one is done. Blocking here without doing so would
        // leave both threads waiting for each other.
        RunOnNewThread([&] {
            raising = GetCurrentThreadId();
            accepted = Provider().FireVerifyServerCertificate(objects.certificate);
        });
        EXPECT_EQ(c.accepted, accepted) << "answer " << c.answer;
        // Asked on the GUI thread while the raising thread waited.
        ASSERT_EQ(1u, window.questionThreads.size());
        EXPECT_EQ(GetCurrentThreadId(), window.questionThreads[0]);
        EXPECT_NE(raising, window.questionThreads[0]);
        EXPECT_EQ(objects.certificate.p, window.certificates[0]);
    }
    EXPECT_TRUE(window.got.empty());

    // A window that is gone refuses.
    CMsgEvents orphan(window.hwnd());
    DestroyWindow(window.hwnd());
    _variant_t certificate(static_cast<IUnknown *>(objects.certificate.p));
    DISPPARAMS one = {&certificate, nullptr, 1, 0};
    // Starts as an empty variant, so finding VT_I4 afterwards proves that the sink wrote an
    // answer, in this case the refusal 0.
    _variant_t result;
    EXPECT_EQ(S_OK, orphan.Invoke(32, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr));
    EXPECT_EQ(VT_I4, V_VT(&result));
    EXPECT_EQ(0, V_I4(&result));
}

// The controller's side of the history events.
class HistoryController : public AppControllerLink {
public:
    void OnHistoryAddString(ITQHistoryFile *file) override { Note("add", file); }
    // Its result is the one that matters to the provider, so the test chooses it through written.
    // The other two events return nothing from here.
    long OnHistoryWriteFile(ITQHistoryFile *file) override
    {
        Note("write", file);
        return written;
    }
    void OnHistoryLoadFile(ITQHistoryFile *file) override { Note("load", file); }
    void RestartIdleDetector(bool) override {}

    // Adds to all three lists together, so the same index describes one call in each of them. The
    // file pointer is kept without a reference and is used just for comparing, while the fixture
    // still owns the object.
    void Note(const char *what, ITQHistoryFile *file)
    {
        calls.push_back(what);
        files.push_back(file);
        threads.push_back(GetCurrentThreadId());
    }
    long written = 0;
    std::vector<std::string> calls;
    std::vector<ITQHistoryFile *> files;
    std::vector<DWORD> threads;
};

TEST_F(SinkTest, HistoryEventsGoToTheControllerOnTheRaisingThread)
{
    HistoryController controller;
    // The global points at a local object. It is set back to null at the end of the test, before
    // the controller goes out of scope, so no later event can reach a destroyed controller.
    g_appControllerLink = &controller;
    // Differs both from the -1 the results start with and from the 0 the other events give, so it
    // can only have come from the controller.
    controller.written = -3;
    long add = -1, write = -1, load = -1;
    DWORD raising = 0;
    RunOnNewThread([&] {
        raising = GetCurrentThreadId();
        add = Provider().FireHistoryAddString(objects.history);
        write = Provider().FireHistoryWriteFile(objects.history);
        load = Provider().FireHistoryLoadFile(objects.history);
    });
    EXPECT_EQ((std::vector<std::string>{"add", "write", "load"}), controller.calls);
    for (size_t i = 0; i < controller.calls.size(); ++i) {
        EXPECT_EQ(objects.history.p, controller.files[i]);
        // Unlike the posted events, these are handled on the provider's thread, so a controller
        // must expect to be called away from the GUI thread.
        EXPECT_EQ(raising, controller.threads[i]);
    }
    EXPECT_EQ(-3, write) << "the controller's answer goes back to the provider";
    // The add and load events answer 0 whatever the controller does, since its methods for them
    // return nothing.
    EXPECT_EQ(0, add);
    EXPECT_EQ(0, load);

    // Without a target window the controller is not asked, and the file
    // counts as not written.
    CMsgEvents headless(nullptr);
    _variant_t file(static_cast<IUnknown *>(objects.history.p));
    DISPPARAMS one = {&file, nullptr, 1, 0};
    _variant_t result;
    EXPECT_EQ(S_OK, headless.Invoke(21, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr));
    EXPECT_EQ(0, V_I4(&result));
    // Still the three calls from before, so the 0 above is the sink's own answer. The controller
    // would have given -3.
    EXPECT_EQ(3u, controller.calls.size());
    g_appControllerLink = nullptr;
    EXPECT_TRUE(window.got.empty());
}

TEST_F(SinkTest, OddEventsAreRefusedOrReadAsEmpty)
{
    CMsgEvents sink(window.hwnd());
    DISPPARAMS none = {};
    // Numbers the sink does not handle, among them 0 and a negative one, are refused with an error
    // instead of being quietly accepted, and they post nothing: just the three records below
    // arrive.
    for (DISPID id : {26, 40, 0, -1, 34})
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND, sink.Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr))
            << id;

    // Arguments missing or of other types than the event's: an empty record,
    // never a pointer the sink did not ask for.
    _variant_t number(12345L), text(L"not an object");
    // These are plain bitwise copies without a destructor. The two _variant_t objects above still
    // own the text, so it is freed once, and they must outlive the call.
    VARIANT swapped[2] = {number, text};
    DISPPARAMS wrong = {swapped, nullptr, 2, 0};
    EXPECT_EQ(S_OK, sink.Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &wrong, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, sink.Invoke(28, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    // Even a null parameter block counts as an event without arguments.
    EXPECT_EQ(S_OK, sink.Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window.WaitFor(3));
    // Each of the three odd calls still posts its message, in call order. A malformed event is
    // thus delivered with an empty record and not dropped, so a window must cope with null
    // objects.
    EXPECT_EQ((std::vector<UINT>{WM_PROV_MESSAGE, WM_PROV_CHATNAME, WM_PROV_DISCONNECTED}), window.Messages());
    for (const EventWindow::Received &r : window.got) {
        EXPECT_EQ(nullptr, r.record->user.p);
        EXPECT_EQ(nullptr, r.record->conference.p);
        EXPECT_EQ(0u, r.record->oldName.length());
    }
}

TEST_F(SinkTest, WithoutATargetWindowPostedEventsAreDropped)
{
    CMsgEvents headless(nullptr);
    _variant_t contact(static_cast<IUnknown *>(objects.contact.p)), conference(static_cast<IUnknown *>(objects.conference.p));
    // DISPPARAMS lists arguments last to first, so this array stands for a call with the
    // conference first and the contact second.
    VARIANT args[2] = {contact, conference};
    DISPPARAMS two = {args, nullptr, 2, 0};
    // Taken once the variant holds its reference, so any change afterwards would come from the
    // sink.
    const ULONG before = Refs(objects.contact);
    EXPECT_EQ(S_OK, headless.Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr));
    EXPECT_EQ(before, Refs(objects.contact));
    _variant_t result;
    DISPPARAMS none = {};
    // This event needs no window: it still succeeds and puts 1 in the result.
    EXPECT_EQ(S_OK, headless.Invoke(15, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
    EXPECT_EQ(1, V_I4(&result));
    // Delivers whatever is waiting, so the empty list below means that nothing was posted, not
    // that it had yet to arrive.
    wb::Pump();
    EXPECT_TRUE(window.got.empty());
}

} // namespace
