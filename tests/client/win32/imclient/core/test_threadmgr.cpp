// The typing-notice worker over a fake conference: notices go out on the
// worker thread at below-normal priority, posts made while it is busy
// collapse into the latest, a notice posted just before Stop is still sent,
// managers share nothing, and the destructor waits for the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <tuple>

#include "support/provtest.h"
#include "core/threadmgr.h"

namespace {

// A conference whose SendTyping waits at a gate the test opens, and tells
// where it ran.
class GatedConference : public FakeITQConference {
public:
    // The gate is manual-reset and starts signalled, so sends pass straight through until a test
    // calls ResetEvent, and one SetEvent lets every later send pass too. The entered event is
    // auto-reset and starts unsignalled, so one successful wait uses up one arrival.
    GatedConference(FakeScript &script, const std::wstring &tag)
        : FakeITQConference(script, tag), gate(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
          entered(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        script.Always(tag, "IsConference", FakeReply().Out(0, 1L));
        script.Always(tag, "SendTyping", FakeReply());
    }
    ~GatedConference() override
    {
        CloseHandle(gate);
        CloseHandle(entered);
    }
    // The order matters. The priority is stored before entered is set, so a test woken by entered
    // can already read it. The base call, which makes the record Sent() reads, comes after the
    // gate, so a held notice is not listed yet. The sent flag goes up last, once the base call has
    // returned.
    STDMETHOD(SendTyping)(long typing) override
    {
        // GetCurrentThread gives a pseudo-handle that means the calling thread, so the worker's
        // priority can be read this way only from inside the call.
        priority = GetThreadPriority(GetCurrentThread());
        SetEvent(entered);
        WaitForSingleObject(gate, INFINITE);
        HRESULT hr = FakeITQConference::SendTyping(typing);
        sent = true;
        return hr;
    }
    // Attach takes over the new object's first reference without adding one. The raw pointer in
    // out holds no reference and is good only while some CComPtr keeps the object alive.
    static CComPtr<ITQConference> Make(FakeScript &script, const std::wstring &tag, GatedConference **out)
    {
        CComPtr<ITQConference> c;
        c.Attach(*out = new GatedConference(script, tag));
        return c;
    }

    HANDLE gate, entered;
    // Written on the worker and read from other threads, hence atomic.
    std::atomic<int> priority{0};
    std::atomic<bool> sent{false};
};

class TypingWorker : public ::testing::Test {
protected:
    TypingWorker() { conference = GatedConference::Make(script, L"conf", &gated); }

    // Keeps only SendTyping records, in call order, so other calls on the same tag, such as
    // IsConference, do not disturb the expected lists.
    std::vector<long> Sent(const wchar_t *tag = L"conf")
    {
        std::vector<long> values;
        for (const FakeCallRecord &c : script.Calls(tag))
            if (c.member == "SendTyping")
                values.push_back(c.args[0].num);
        return values;
    }
    // Tests read Sent() and Refs() straight after this, so they rely on IsPending staying true
    // until the worker has finished the send and released the conference.
    bool Idle(CThreadMgr &manager) { return wb::PumpUntil([&] { return !manager.IsPending(); }); }

    FakeScript script;
    GatedConference *gated = nullptr;
    CComPtr<ITQConference> conference;
};

TEST_F(TypingWorker, SendsEachNoticeOnItsWorkerAtBelowNormalPriority)
{
    const ULONG before = Refs(conference);
    CThreadMgr manager;
    ASSERT_TRUE(manager.Create());
    EXPECT_TRUE(manager.Create()) << "a second Create keeps the running worker";
    ASSERT_TRUE(manager.Post(conference, 1));
    ASSERT_TRUE(Idle(manager));
    // Posted only after the first notice is done; otherwise the 0 could replace a 1 still waiting
    // and the list would be {0}.
    ASSERT_TRUE(manager.Post(conference, 0));
    ASSERT_TRUE(Idle(manager));
    EXPECT_EQ((std::vector<long>{1, 0}), Sent());
    std::vector<FakeCallRecord> calls = script.Calls(L"conf");
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(GetCurrentThreadId(), calls.back().thread);
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, gated->priority.load());
    EXPECT_EQ(before, Refs(conference)) << "the worker let the conference go";
    EXPECT_FALSE(manager.IsStopped());
}

TEST_F(TypingWorker, PostsWhileTheWorkerIsBusyCollapseIntoTheLatest)
{
    const ULONG before = Refs(conference);
    CThreadMgr manager;
    ASSERT_TRUE(manager.Create());
    // The gate must close before the first Post, or the worker could finish that notice before the
    // others arrive.
    ResetEvent(gated->gate);
    ASSERT_TRUE(manager.Post(conference, 1));
    // Once entered fires, the worker has already taken the first notice, so later posts can
    // replace only what waits behind it.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gated->entered, 20000));
    // The first notice is on its way; three more come before it returns.
    EXPECT_TRUE(manager.Post(conference, 1));
    EXPECT_TRUE(manager.Post(conference, 0));
    EXPECT_TRUE(manager.Post(conference, 1));
    EXPECT_TRUE(manager.Post(conference, 0));
    EXPECT_TRUE(manager.IsPending());
    // Five posts were made, but each replaced notice gave its reference back: one is held by the
    // send at the gate and one by the final 0, hence before + 2. Without collapsing, Sent() would
    // end as {1, 1, 0, 1, 0} instead of {1, 0}.
    EXPECT_EQ(before + 2, Refs(conference)) << "the one on its way and the one pending";
    SetEvent(gated->gate);
    ASSERT_TRUE(Idle(manager));
    EXPECT_EQ((std::vector<long>{1, 0}), Sent());
    EXPECT_EQ(before, Refs(conference));
}

TEST_F(TypingWorker, ANoticePostedJustBeforeStopIsStillSent)
{
    const ULONG before = Refs(conference);
    CThreadMgr manager;
    ASSERT_TRUE(manager.Create());
    ASSERT_TRUE(manager.Post(conference, 1));
    // There is no Idle before this, so the notice may still be waiting when Stop is called. The
    // end of the worker is then awaited through IsStopped, not assumed when Stop returns.
    manager.Stop();
    ASSERT_TRUE(wb::PumpUntil([&] { return manager.IsStopped(); }));
    EXPECT_EQ((std::vector<long>{1}), Sent());
    EXPECT_FALSE(manager.IsPending());
    // Nothing is kept for a worker that has ended.
    EXPECT_FALSE(manager.Post(conference, 0));
    // Also shows that the refused Post kept no reference.
    EXPECT_EQ(before, Refs(conference));
}

TEST_F(TypingWorker, NoticesForNoConferenceOrOneThatIsNotAConversationAreNotSent)
{
    CThreadMgr idle;
    EXPECT_FALSE(idle.Post(conference, 1)) << "no worker runs";
    CThreadMgr manager;
    ASSERT_TRUE(manager.Create());
    EXPECT_FALSE(manager.Post(nullptr, 1));
    EXPECT_FALSE(manager.IsPending());

    const ULONG before = Refs(conference);
    script.Always(L"conf", "IsConference", FakeReply().Out(0, 0L));
    // Unlike a null conference, which Post itself refuses, this one is accepted and then dropped
    // without a SendTyping, and its reference is still released.
    ASSERT_TRUE(manager.Post(conference, 1));
    ASSERT_TRUE(Idle(manager));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(before, Refs(conference));

    // A failing send is not shown and the worker goes on.
    script.Always(L"conf", "IsConference", FakeReply().Out(0, 1L));
    script.Always(L"conf", "SendTyping", FakeReply(E_FAIL));
    ASSERT_TRUE(manager.Post(conference, 1));
    ASSERT_TRUE(Idle(manager));
    script.Always(L"conf", "SendTyping", FakeReply());
    ASSERT_TRUE(manager.Post(conference, 0));
    ASSERT_TRUE(Idle(manager));
    // The failed send is recorded as well, so the 1 comes from the E_FAIL call and the 0 from the
    // one after it.
    EXPECT_EQ((std::vector<long>{1, 0}), Sent());
    EXPECT_EQ(0u, wb::Boxes().size());
}

TEST_F(TypingWorker, ManagersShareNothingAndNameNoEvents)
{
    GatedConference *otherGated = nullptr;
    CComPtr<ITQConference> other = GatedConference::Make(script, L"other", &otherGated);
    CThreadMgr first, second;
    ASSERT_TRUE(first.Create());
    ASSERT_TRUE(second.Create());
    // Unnamed events: no other client instance can open, or be woken by, them.
    for (const wchar_t *name : {L"Typing Event0", L"Typing Event1", L"CConnecting Kill Event0"}) {
        // Checked while both managers are running, since a named event can be opened only while it
        // exists.
        HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, name);
        EXPECT_EQ(nullptr, h) << name;
        if (h)
            CloseHandle(h);
    }
    ASSERT_TRUE(first.Post(conference, 1));
    ASSERT_TRUE(Idle(first));
    EXPECT_FALSE(second.IsPending());
    ASSERT_TRUE(second.Post(other, 0));
    ASSERT_TRUE(Idle(second));
    EXPECT_EQ((std::vector<long>{1}), Sent(L"conf"));
    EXPECT_EQ((std::vector<long>{0}), Sent(L"other"));
    // Neither manager has been stopped yet, so both workers are alive and Windows cannot have
    // given them the same thread id.
    EXPECT_NE(script.Calls(L"conf").back().thread, script.Calls(L"other").back().thread);

    // Stopping one leaves the other working.
    first.Stop();
    ASSERT_TRUE(wb::PumpUntil([&] { return first.IsStopped(); }));
    ASSERT_TRUE(second.Post(other, 1));
    ASSERT_TRUE(Idle(second));
    EXPECT_EQ((std::vector<long>{0, 1}), Sent(L"other"));
}

TEST_F(TypingWorker, TheDestructorWaitsForTheWorker)
{
    const ULONG before = Refs(conference);
    CThreadMgr *manager = new CThreadMgr;
    ASSERT_TRUE(manager->Create());
    ResetEvent(gated->gate);
    ASSERT_TRUE(manager->Post(conference, 1));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gated->entered, 20000));
    // The owner frees the manager while the notice is on its way: the
    // destructor returns only after the worker is done with it.
    HANDLE deleting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> sentBeforeFreed{false};
    // The delete needs its own thread: it blocks until the gate opens, and the test thread is the
    // one that opens it. The lambda captures nothing, so that it converts to a thread procedure,
    // and gets its data through a tuple that it frees itself.
    HANDLE owner = CreateThread(
        nullptr, 0,
        [](void *p) WINAPI -> DWORD {
            auto *args = static_cast<std::tuple<CThreadMgr *, HANDLE, GatedConference *, std::atomic<bool> *> *>(p);
            // Signalled before the delete, because the delete cannot return while the gate is shut
            // and the test opens the gate only after this signal.
            SetEvent(std::get<1>(*args));
            delete std::get<0>(*args);
            // The flag is copied the moment the delete returns; read later, it could be true even
            // if the destructor had not waited. The fixture's reference keeps the conference alive
            // for this read.
            std::get<3>(*args)->store(std::get<2>(*args)->sent.load());
            delete args;
            return 0;
        },
        new std::tuple<CThreadMgr *, HANDLE, GatedConference *, std::atomic<bool> *>(manager, deleting, gated,
                                                                                   &sentBeforeFreed),
        0, nullptr);
    ASSERT_NE(nullptr, owner);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(deleting, 20000));
    SetEvent(gated->gate);
    // The owner thread writes to a local of this test, so it must end before the result is read
    // and the local goes away.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(owner, 20000));
    CloseHandle(owner);
    CloseHandle(deleting);
    EXPECT_TRUE(sentBeforeFreed.load());
    EXPECT_EQ((std::vector<long>{1}), Sent());
    EXPECT_EQ(before, Refs(conference));
}

} // namespace
