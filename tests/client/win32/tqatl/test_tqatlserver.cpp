// The layer's test server through COM, registered by the CTest fixture with
// Wine's regsvr32. The tests run on an STA thread (from an MTA, the custom
// interfaces would need a proxy the server does not have); events come from
// the server's worker threads while other threads advise and unadvise.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "tqatl.h"
#include "tqatltest.h"
#include "tqatltestsink.h"

namespace {

::testing::Environment *const g_apartment = ::testing::AddGlobalTestEnvironment(new TestApartment);

// Finds the server already loaded in this process and calls its exported DllCanUnloadNow directly.
// GetModuleHandleW adds no reference, so asking does not itself keep the library loaded. S_OK
// means nothing holds the server and S_FALSE means something does. E_UNEXPECTED stands for a
// library that is not loaded or lacks the export, so a test that expects S_OK also requires the
// library to be still in the process.
HRESULT ServerCanUnloadNow()
{
    HMODULE dll = GetModuleHandleW(L"tqatltest.dll");
    if (!dll)
        return E_UNEXPECTED;
    // The cast has to name STDAPICALLTYPE: on 32-bit x86 that is stdcall, and a call made with
    // another convention would unbalance the stack.
    auto fn = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
        reinterpret_cast<void *>(GetProcAddress(dll, "DllCanUnloadNow")));
    return fn ? fn() : E_UNEXPECTED;
}

// Returns the object's connection point for DIID__ITqEvents, holding its own reference. The result
// is null when the object has no container interface or the container does not know the event
// interface, so callers assert on it before use.
CComPtr<IConnectionPoint> EventPoint(IUnknown *obj)
{
    CComPtr<IConnectionPointContainer> cpc;
    CComPtr<IConnectionPoint> cp;
    if (SUCCEEDED(obj->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&cpc))))
        cpc->FindConnectionPoint(DIID__ITqEvents, &cp);
    return cp;
}

// Reads the default value of a key under HKEY_CLASSES_ROOT. A missing key, a value that is not a
// string and one too long for the 256-character buffer all come back as "<missing>", so a
// comparison fails with readable text instead of an error code.
std::wstring ClassesValue(const wchar_t *key)
{
    wchar_t buf[256] = {};
    DWORD size = sizeof(buf);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return buf;
}

// Resolves the class three ways, by its class id, by the ProgID named in CurVer and by the
// version-independent ProgID, and expects one and the same CLSID. It depends on the server having
// been registered before the test program runs.
TEST(TqAtlServer, CreatesByClassIdAndByProgIdThroughCurVer)
{
    CComPtr<ITqDerived> byClsid;
    ASSERT_EQ(S_OK, byClsid.CoCreateInstance(CLSID_TqAtlTest, nullptr, CLSCTX_INPROC_SERVER));

    EXPECT_EQ(L"Ostrel.TqAtlTest.1", ClassesValue(L"Ostrel.TqAtlTest\\CurVer"));
    CLSID viaCurVer, viaIndependent;
    // The value of CurVer is itself a ProgID, here Ostrel.TqAtlTest.1, so it is looked up a second
    // time to reach the class id.
    ASSERT_EQ(S_OK, CLSIDFromProgID(ClassesValue(L"Ostrel.TqAtlTest\\CurVer").c_str(), &viaCurVer));
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"Ostrel.TqAtlTest", &viaIndependent));
    EXPECT_TRUE(IsEqualCLSID(CLSID_TqAtlTest, viaCurVer));
    EXPECT_TRUE(IsEqualCLSID(CLSID_TqAtlTest, viaIndependent));
    LPOLESTR progId = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_TqAtlTest, &progId));
    EXPECT_STREQ(L"Ostrel.TqAtlTest.1", progId);
    // ProgIDFromCLSID allocates the string with COM's task allocator and leaves it to the caller
    // to free.
    CoTaskMemFree(progId);

    CComPtr<ITqBase> byProgId;
    ASSERT_EQ(S_OK, byProgId.CoCreateInstance(viaCurVer, nullptr, CLSCTX_INPROC_SERVER));
    // Two objects, two states.
    ASSERT_EQ(S_OK, byClsid->SetValue(7));
    // Written after the 7 on purpose: if the two objects shared their state, the read through
    // byClsid below would give 9.
    ASSERT_EQ(S_OK, byProgId->SetValue(9));
    LONG v = 0;
    EXPECT_EQ(S_OK, byClsid->GetValue(&v));
    EXPECT_EQ(7, v);
}

// Checks COM's identity rules: each listed interface can be reached from each other one, IUnknown
// is the same pointer by whatever route, and the references taken on the way are all given back.
TEST(TqAtlServer, QueryInterfaceKeepsIdentityAndCounts)
{
    CComPtr<IUnknown> obj;
    ASSERT_EQ(S_OK, obj.CoCreateInstance(CLSID_TqAtlTest, nullptr, CLSCTX_INPROC_SERVER));
    // Taken while obj is the test's one pointer to the object, so the same count must come back at
    // the end once derived and base are released.
    const ULONG before = RefCount(obj);

    const IID *answered[] = {&IID_IUnknown, &IID_ITqBase, &IID_ITqDerived, &IID_ITqDual, &IID_IDispatch,
                             &IID_IConnectionPointContainer};
    // Six interfaces tried against six make 36 pairs. The pointers are kept as IUnknown whatever
    // interface they came from, which works because the three IUnknown methods head the table of
    // every COM interface, and no others are called through them.
    for (const IID *from : answered) {
        CComPtr<IUnknown> a;
        ASSERT_EQ(S_OK, obj->QueryInterface(*from, reinterpret_cast<void **>(&a)));
        for (const IID *to : answered) {
            // Every interface reaches every other, and IUnknown is one pointer.
            CComPtr<IUnknown> b, unk;
            ASSERT_EQ(S_OK, a->QueryInterface(*to, reinterpret_cast<void **>(&b)));
            ASSERT_EQ(S_OK, b->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk)));
            EXPECT_EQ(obj.p, unk.p);
        }
    }
    const IID *refused[] = {&IID_IConnectionPoint, &DIID__ITqEvents, &IID_IClassFactory, &IID_IPersist};
    for (const IID *iid : refused) {
        // Starts out non-null so the check below shows that a refused query clears the output, as
        // COM requires.
        void *p = reinterpret_cast<void *>(1);
        EXPECT_EQ(E_NOINTERFACE, obj->QueryInterface(*iid, &p));
        EXPECT_EQ(nullptr, p);
    }
    EXPECT_EQ(E_POINTER, obj->QueryInterface(IID_ITqBase, nullptr));

    // The derived interface's pointer serves the base interface's members.
    CComPtr<ITqDerived> derived;
    CComPtr<ITqBase> base;
    ASSERT_EQ(S_OK, obj.QueryInterface(&derived));
    ASSERT_EQ(S_OK, obj.QueryInterface(&base));
    // Written through the base interface and read through the derived one, which shows that both
    // pointers lead to the same state.
    ASSERT_EQ(S_OK, base->SetValue(41));
    LONG v = 0;
    EXPECT_EQ(S_OK, derived->GetValue(&v));
    EXPECT_EQ(41, v);
    // Both pointers are still in scope here, so they must be released by hand before the count is
    // compared.
    derived.Release();
    base.Release();
    EXPECT_EQ(before, RefCount(obj));
}

// Follows the reference counts of an outer object that aggregates the server's object. The inner
// object's ordinary interfaces count on the outer one, while the inner IUnknown keeps a count and
// an identity of its own.
TEST(TqAtlServer, AggregatesUnderAnOuterObject)
{
    TestOuter outer;
    // An aggregated object may be created only by asking for IUnknown, since the outer object
    // needs the inner one's own IUnknown. Asking for ITqDerived must fail, clear p and leave no
    // reference behind on the outer object.
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_TqAtlTest, &outer, CLSCTX_INPROC_SERVER, IID_ITqDerived, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(1, outer.refs);

    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TqAtlTest, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void **>(&outer.inner)));
    // The inner object must not hold a reference on its outer object. The outer one owns the
    // inner, so the two would keep each other alive.
    EXPECT_EQ(1, outer.refs);
    {
        // Through the outer object: the inner interfaces count on the outer
        // object and answer its identity.
        CComPtr<ITqDerived> derived;
        ASSERT_EQ(S_OK, outer.QueryInterface(IID_ITqDerived, reinterpret_cast<void **>(&derived)));
        EXPECT_EQ(2, outer.refs);
        CComPtr<IUnknown> identity;
        ASSERT_EQ(S_OK, derived->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)));
        EXPECT_EQ(static_cast<IUnknown *>(&outer), identity.p);
        CComPtr<ITqDual> dual;
        ASSERT_EQ(S_OK, derived->QueryInterface(IID_ITqDual, reinterpret_cast<void **>(&dual)));
        // One for the outer object itself and one each for derived, identity and dual: 1 + 3 = 4.
        EXPECT_EQ(4, outer.refs);
        LONG sum = 0;
        EXPECT_EQ(S_OK, dual->Add(40, 2, &sum));
        EXPECT_EQ(42, sum);
        // The inner IUnknown answers for itself.
        CComPtr<IUnknown> innerUnk;
        ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&innerUnk)));
        EXPECT_EQ(outer.inner, innerUnk.p);
    }
    // The end of the block released derived, identity and dual, 4 - 3 = 1. innerUnk counted on the
    // inner object and so does not show here.
    EXPECT_EQ(1, outer.refs);
    EXPECT_EQ(S_FALSE, ServerCanUnloadNow());
    // Drops the last reference, upon which the outer object lets go of the inner one. outer is a
    // local variable, so its members can still be read afterwards.
    outer.Release();
    EXPECT_EQ(nullptr, outer.inner);
    EXPECT_EQ(S_OK, ServerCanUnloadNow());
}

// Walks the server through the things that keep it loaded: a held class object, a live object and
// LockServer. S_OK is expected only once the last of them is gone.
TEST(TqAtlServer, ModuleLockFollowsObjectsAndLockServer)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TqAtlTest, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void **>(&factory)));
    // Holding the class object keeps the server: COM may not unload the
    // library under it, and it still makes objects afterwards.
    EXPECT_EQ(S_FALSE, ServerCanUnloadNow());
    // Asks COM to unload every in-process server that reports S_OK from DllCanUnloadNow. The
    // server's S_FALSE has to prevent that, or the factory pointer would lead into unmapped code.
    CoFreeUnusedLibraries();
    ASSERT_TRUE(GetModuleHandleW(L"tqatltest.dll"));
    TestOuter outer;
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_ITqBase, &p));
    EXPECT_EQ(nullptr, p);

    CComPtr<ITqBase> obj;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITqBase, reinterpret_cast<void **>(&obj)));
    // The lock is taken before the factory and the object are released, so at no moment is the
    // server without a holder.
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Release();
    obj.Release();
    // The server lock alone keeps it too.
    EXPECT_EQ(S_FALSE, ServerCanUnloadNow());
    // LockServer is a method of the class object, so a new one is needed to undo the lock after
    // the first was released.
    CComPtr<IClassFactory> again;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TqAtlTest, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void **>(&again)));
    ASSERT_EQ(S_OK, again->LockServer(FALSE));
    // The lock is undone, but the pointer in again still holds the class object.
    EXPECT_EQ(S_FALSE, ServerCanUnloadNow());
    again.Release();
    EXPECT_EQ(S_OK, ServerCanUnloadNow());
}

// Takes one object's connection point through its whole contract: lookup, identity, advising and
// unadvising, the order of firing, both enumerators and the references they hand out.
TEST(TqAtlServer, ConnectionPointTableAndEnumerators)
{
    CComPtr<ITqDerived> obj;
    ASSERT_EQ(S_OK, obj.CoCreateInstance(CLSID_TqAtlTest, nullptr, CLSCTX_INPROC_SERVER));
    CComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(S_OK, obj.QueryInterface(&cpc));
    CComPtr<IConnectionPoint> cp, none;
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID__ITqEvents, &cp));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cpc->FindConnectionPoint(IID_ITqBase, &none));
    EXPECT_EQ(nullptr, none.p);

    // The connection point is an object of its own that leads back to the
    // container.
    IID iid;
    ASSERT_EQ(S_OK, cp->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualIID(DIID__ITqEvents, iid));
    CComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(S_OK, cp->GetConnectionPointContainer(&back));
    EXPECT_EQ(cpc.p, back.p);
    CComPtr<IUnknown> cpUnk;
    ASSERT_EQ(S_OK, cp->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&cpUnk)));
    // The connection point answers IUnknown with its own pointer and refuses the container's
    // interface. It is thus a separate COM identity, reached through FindConnectionPoint and not
    // through QueryInterface.
    EXPECT_EQ(static_cast<IUnknown *>(cp.p), cpUnk.p);
    void *p = nullptr;
    EXPECT_EQ(E_NOINTERFACE, cp->QueryInterface(IID_IConnectionPointContainer, &p));

    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, cpc->EnumConnectionPoints(&points));
    // There is room for two, so S_FALSE with n = 1 shows that the table holds exactly one
    // connection point. The returned pointer carries a reference that the caller has to release.
    IConnectionPoint *got[2] = {};
    ULONG n = 0;
    EXPECT_EQ(S_FALSE, points->Next(2, got, &n));
    ASSERT_EQ(1u, n);
    EXPECT_EQ(cp.p, got[0]);
    got[0]->Release();

    TestSink a, b, c, d, plain(false);
    // Starts at 99 to show that a refused Advise sets the cookie to 0, a value Unadvise does not
    // accept either.
    DWORD cookie = 99;
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, cp->Advise(&plain, &cookie));
    EXPECT_EQ(0u, cookie);
    DWORD ca, cb, cc, cd;
    ASSERT_EQ(S_OK, cp->Advise(&a, &ca));
    ASSERT_EQ(S_OK, cp->Advise(&b, &cb));
    ASSERT_EQ(S_OK, cp->Advise(&c, &cc));
    ASSERT_EQ(S_OK, cp->Unadvise(cb));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(cb));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(0));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(77));
    // The new sink takes the first free slot.
    ASSERT_EQ(S_OK, cp->Advise(&d, &cd));
    // A cookie goes with its slot: b's cookie comes back as d's. A cookie kept after Unadvise can
    // therefore come to name a different sink.
    EXPECT_EQ(cb, cd);

    // Firing goes in slot order: a, d, c.
    std::vector<char> order;
    // The lock lets note be called from whichever thread delivers the event.
    std::mutex m;
    auto note = [&](char who) {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(who);
    };
    a.onInvoke = [&] { note('a'); };
    c.onInvoke = [&] { note('c'); };
    d.onInvoke = [&] { note('d'); };
    ASSERT_EQ(S_OK, obj->Fire(1));
    EXPECT_EQ((std::vector<char>{'a', 'd', 'c'}), order);
    EXPECT_TRUE(b.received().empty());

    CComPtr<IEnumConnections> conns;
    ASSERT_EQ(S_OK, cp->EnumConnections(&conns));
    ASSERT_EQ(S_OK, conns->Skip(1));
    CComPtr<IEnumConnections> clone;
    // Cloned after Skip(1) and before Reset, so the clone stands at the second connection while
    // its source goes back to the first.
    ASSERT_EQ(S_OK, conns->Clone(&clone));
    ASSERT_EQ(S_OK, conns->Reset());
    CONNECTDATA cd3[4] = {};
    // Asking for four when three are connected gives S_FALSE and n = 3. Each entry's pUnk carries
    // a reference, which the loop below releases.
    ASSERT_EQ(S_FALSE, conns->Next(4, cd3, &n));
    ASSERT_EQ(3u, n);
    const std::pair<IUnknown *, DWORD> want[] = {{&a, ca}, {&d, cd}, {&c, cc}};
    for (ULONG i = 0; i < n; ++i) {
        EXPECT_EQ(want[i].first, cd3[i].pUnk);
        EXPECT_EQ(want[i].second, cd3[i].dwCookie);
        cd3[i].pUnk->Release();
    }
    // The clone goes on from where its source stood.
    CONNECTDATA next = {};
    ASSERT_EQ(S_OK, clone->Next(1, &next, nullptr));
    EXPECT_EQ(cd, next.dwCookie);
    next.pUnk->Release();
    // Both enumerators go before the reference checks, since a live one may hold references on the
    // sinks.
    conns.Release();
    clone.Release();

    // Once each cookie is unadvised, every sink must be back at the one reference it started with.
    for (DWORD k : {ca, cc, cd})
        ASSERT_EQ(S_OK, cp->Unadvise(k));
    for (TestSink *s : {&a, &b, &c, &d, &plain})
        EXPECT_EQ(1, s->refs());
}

TEST(TqAtlServer, SinksAreCalledOutsideTheTableLock)
{
    CComPtr<ITqDerived> obj;
    ASSERT_EQ(S_OK, obj.CoCreateInstance(CLSID_TqAtlTest, nullptr, CLSCTX_INPROC_SERVER));
    CComPtr<IConnectionPoint> cp = EventPoint(obj);
    ASSERT_TRUE(cp);
    // While it is being called, a sink has another thread advise a new sink
    // and waits for it: with the table still locked that would never end.
    // The advising thread's state outlives the test should it stay blocked.
    struct Late {
        TestSink sink;
        DWORD cookie = 0;
        HRESULT result = E_FAIL;
        // Set after result and cookie are written, so whoever sees true also sees both of them.
        std::atomic<bool> advised{false};
    };
    auto late = std::make_shared<Late>();
    TestSink caller;
    bool finished = false;
    // A raw pointer with a reference of its own for the advising thread. It is released only after
    // that thread is known to have finished. If the thread is stuck, the ASSERT leaves the test
    // first and the connection point stays valid for it.
    IConnectionPoint *rawCp = cp;
    rawCp->AddRef();
    caller.onInvoke = [&] {
        std::thread t([late, rawCp] {
            late->result = rawCp->Advise(&late->sink, &late->cookie);
            late->advised = true;
        });
        // Wait for the advising thread, bounded generously.
        DWORD start = GetTickCount();
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        while (!late->advised && GetTickCount() - start < 20000)
            SwitchToThread();
        // A std::thread destroyed while still joinable ends the process, so a thread that has not
        // finished is detached instead of joined.
        finished = late->advised;
        if (finished)
            t.join();
        else
            t.detach();
    };
    DWORD cookie;
    ASSERT_EQ(S_OK, cp->Advise(&caller, &cookie));
    ASSERT_EQ(S_OK, obj->Fire(1));
    ASSERT_TRUE(finished);
    rawCp->Release();
    EXPECT_EQ(S_OK, late->result);
    caller.onInvoke = nullptr;
    EXPECT_EQ(S_OK, cp->Unadvise(cookie));
    EXPECT_EQ(S_OK, cp->Unadvise(late->cookie));
}

// Fires from several server threads while others keep advising, enumerating and unadvising on the
// same connection point. It then checks for lost or doubled events, calls after a sink's last
// release, and leaked references.
TEST(TqAtlServer, EventsFromWorkerThreadsWhileOthersAdviseAndUnadvise)
{
    const LONG kThreads = 4, kPerThread = 1500, kChurners = 3;
    {
        CComPtr<ITqDerived> obj;
        ASSERT_EQ(S_OK, obj.CoCreateInstance(CLSID_TqAtlTest, nullptr, CLSCTX_INPROC_SERVER));
        CComPtr<IConnectionPoint> cp = EventPoint(obj);
        ASSERT_TRUE(cp);
        // Taken with cp already held, as it still is at the end, so the two counts can be compared
        // directly.
        const ULONG objRefs = RefCount(obj);
        TestSink steady;
        DWORD steadyCookie;
        ASSERT_EQ(S_OK, cp->Advise(&steady, &steadyCookie));

        // Each churner advises a fresh sink, hands the connection point its
        // only reference, then unadvises it: a sink called after that final
        // release would count it.
        std::vector<std::vector<std::unique_ptr<TestSink>>> pools(kChurners);
        std::atomic<bool> stop{false};
        std::atomic<int> cycles{0};
        std::atomic<int> failures{0};
        IConnectionPoint *rawCp = cp;
        std::vector<std::thread> churners;
        for (int i = 0; i < kChurners; ++i)
            churners.emplace_back([&, i] {
                // Bounded, so a slow firing run does not pile up sinks.
                for (int n = 0; !stop && n < 20000; ++n) {
                    pools[i].push_back(std::make_unique<TestSink>());
                    TestSink *s = pools[i].back().get();
                    DWORD c;
                    if (rawCp->Advise(s, &c) != S_OK)
                        ++failures;
                    // Gives up the sink's first reference. From here on the connection point keeps
                    // it alive, and Unadvise may bring its end while an event is on its way.
                    s->Release();
                    IEnumConnections *e = nullptr;
                    if (rawCp->EnumConnections(&e) == S_OK) {
                        CONNECTDATA cd;
                        while (e->Next(1, &cd, nullptr) == S_OK)
                            cd.pUnk->Release();
                        e->Release();
                    }
                    // The connection point counts on its container.
                    IConnectionPointContainer *cpc = nullptr;
                    if (rawCp->GetConnectionPointContainer(&cpc) == S_OK)
                        cpc->Release();
                    if (rawCp->Unadvise(c) != S_OK)
                        ++failures;
                    ++cycles;
                }
            });
        // Fire only once every churner is at work.
        DWORD start = GetTickCount();
        while (cycles < 3 * kChurners && GetTickCount() - start < 20000)
            SwitchToThread();
        // 4 threads with 1500 events each, 6000 in all. The checks below depend on this call
        // returning after the last of them was delivered.
        ASSERT_EQ(S_OK, obj->FireFromThreads(kThreads, kPerThread));
        stop = true;
        for (std::thread &t : churners)
            t.join();
        EXPECT_EQ(0, failures.load());

        // The steady sink got every event once.
        std::vector<std::pair<LONG, LONG>> got = steady.received();
        std::set<std::pair<LONG, LONG>> unique(got.begin(), got.end());
        EXPECT_EQ((size_t)(kThreads * kPerThread), got.size());
        EXPECT_EQ(got.size(), unique.size());
        for (LONG t = 1; t <= kThreads; ++t)
            EXPECT_TRUE(unique.count({t, 0}) && unique.count({t, kPerThread - 1}));
        EXPECT_EQ(0, steady.malformed());

        // Churned sinks: no event twice, none after their end, every
        // reference given back.
        size_t churned = 0;
        for (auto &pool : pools)
            for (auto &s : pool) {
                ++churned;
                std::vector<std::pair<LONG, LONG>> r = s->received();
                // How many events a churned sink gets depends on timing and may be none, so only
                // repeats are checked.
                EXPECT_EQ(r.size(), (std::set<std::pair<LONG, LONG>>(r.begin(), r.end()).size()));
                EXPECT_EQ(0, s->afterDeath());
                EXPECT_EQ(0, s->refs());
            }
        EXPECT_GT(churned, 0u);
        ASSERT_EQ(S_OK, cp->Unadvise(steadyCookie));
        EXPECT_EQ(1, steady.refs());
        EXPECT_EQ(objRefs, RefCount(obj));
    }
    // Comes after the block so that the object, the connection point and the sinks have been let
    // go.
    EXPECT_EQ(S_OK, ServerCanUnloadNow());
}

} // namespace
