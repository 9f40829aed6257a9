// The provider through COM, registered by the CTest fixture with Wine's
// regsvr32, on a single-threaded apartment.
#include <gtest/gtest.h>

#include <windows.h>

#include "IMProvider.h"
#include "providertest.h"
#include "tqatl.h"
#include "tqatltestreg.h"
#include "tqatltestsink.h"

namespace {

::testing::Environment *const g_apartment = ::testing::AddGlobalTestEnvironment(new TestApartment);

// Two routes must lead to one class: the class id given directly, and the program id followed
// through its CurVer entry.
TEST(ProviderCom, CreatesByClassIdAndByProgIdThroughCurVerFromTheRegisteredLibrary)
{
    CComPtr<ITQIMProvider> byClsid;
    ASSERT_EQ(S_OK, byClsid.CoCreateInstance(CLSID_TQIMProvider, nullptr, CLSCTX_INPROC_SERVER));

    // CurVer holds the versioned program id. Resolving the text read here, rather than a literal,
    // makes a wrong CurVer value fail even when both program ids resolve.
    const std::wstring curVer = ValueText(HKEY_CLASSES_ROOT, L"Ostrel.QuilletProvider\\CurVer");
    EXPECT_EQ(L"Ostrel.QuilletProvider.1", curVer);
    CLSID viaCurVer = GUID_NULL, viaIndependent = GUID_NULL;
    ASSERT_EQ(S_OK, CLSIDFromProgID(curVer.c_str(), &viaCurVer));
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"Ostrel.QuilletProvider", &viaIndependent));
    EXPECT_TRUE(IsEqualCLSID(CLSID_TQIMProvider, viaCurVer));
    EXPECT_TRUE(IsEqualCLSID(CLSID_TQIMProvider, viaIndependent));
    CComPtr<ITQIMProvider> byProgId;
    ASSERT_EQ(S_OK, byProgId.CoCreateInstance(viaCurVer, nullptr, CLSCTX_INPROC_SERVER));
    // Both objects are alive at this point, so an address cannot have been reused: equal pointers
    // would mean that one shared object was handed out twice.
    EXPECT_NE(byClsid.p, byProgId.p);

    // regsvr32 wrote the module the process loaded, and the provider entry
    // the broker looks for.
    const std::wstring cls = L"CLSID\\" + GuidText(CLSID_TQIMProvider) + L"\\InprocServer32";
    ASSERT_TRUE(ProviderModule());
    // Windows paths ignore case, and the loader and the registration may spell one path
    // differently, so the comparison ignores case too; 0 means equal.
    EXPECT_EQ(0, _wcsicmp(ModulePath(ProviderModule()).c_str(), ValueText(HKEY_CLASSES_ROOT, cls).c_str()));
    EXPECT_EQ(L"Apartment", ValueText(HKEY_CLASSES_ROOT, cls, L"ThreadingModel"));
    EXPECT_EQ(L"IM", ValueText(HKEY_LOCAL_MACHINE,
                               L"SOFTWARE\\Ostrel\\Quillet\\" + GuidText(CLSID_TQIMProvider), L"Type"));
}

TEST(ProviderCom, AnswersOnlyItsThreeInterfacesAndTheEventsConnectionPoint)
{
    CComPtr<IUnknown> obj;
    ASSERT_EQ(S_OK, obj.CoCreateInstance(CLSID_TQIMProvider, nullptr, CLSCTX_INPROC_SERVER));
    const IID *answered[] = {&IID_IUnknown, &IID_ITQIMProvider, &IID_IConnectionPointContainer};
    for (const IID *iid : answered) {
        // COM's identity rule: whichever interface is asked for IUnknown, the answer must be the
        // same pointer. The two smart pointers live for one pass, so their references go back
        // before the next.
        CComPtr<IUnknown> p, identity;
        ASSERT_EQ(S_OK, obj->QueryInterface(*iid, reinterpret_cast<void **>(&p))) << GuidText(*iid).c_str();
        ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)));
        EXPECT_EQ(obj.p, identity.p);
    }
    // Not even the class's default interface of the type library.
    const IID *refused[] = {&IID_ITQProvider, &IID_IDispatch, &DIID__ITQIMProviderEvents, &IID_IConnectionPoint,
                            &IID_ITQUser, &IID_IProvideClassInfo, &IID_IClassFactory};
    // The events interface is refused because clients implement it and the provider calls it. The
    // connection point is refused because it is a separate object, reached through the container
    // below.
    for (const IID *iid : refused) {
        // Starts as a non-null marker that is not dereferenced, so the null check proves that the
        // refusal wrote the out pointer.
        void *p = reinterpret_cast<void *>(1);
        EXPECT_EQ(E_NOINTERFACE, obj->QueryInterface(*iid, &p)) << GuidText(*iid).c_str();
        EXPECT_EQ(nullptr, p);
    }

    CComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(S_OK, obj.QueryInterface(&cpc));
    CComPtr<IConnectionPoint> events, none;
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID__ITQIMProviderEvents, &events));
    IID iid = GUID_NULL;
    EXPECT_EQ(S_OK, events->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualIID(DIID__ITQIMProviderEvents, iid));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cpc->FindConnectionPoint(IID_IPropertyNotifySink, &none));
    CComPtr<IEnumConnectionPoints> all;
    ASSERT_EQ(S_OK, cpc->EnumConnectionPoints(&all));
    IConnectionPoint *points[4] = {};
    ULONG got = 0;
    // Room for four although one is expected: with room for one, a second connection point would
    // go unseen. Next answers S_FALSE when it delivers fewer than asked, so the count is checked
    // instead.
    all->Next(4, points, &got);
    EXPECT_EQ(1u, got);
    // Next hands out counted references in a plain array, so they have to be released by hand.
    for (ULONG i = 0; i < got; ++i)
        points[i]->Release();
}

TEST(ProviderCom, AggregatesUnderAnOuterObject)
{
    TestOuter outer;
    void *p = reinterpret_cast<void *>(1);
    // An aggregated object has to be created through IUnknown, because the outer object needs the
    // inner one's own, non-delegating IUnknown. Another interface is refused and the out pointer
    // nulled.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_TQIMProvider, &outer, CLSCTX_INPROC_SERVER, IID_ITQIMProvider, &p));
    EXPECT_EQ(nullptr, p);

    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TQIMProvider, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void **>(&outer.inner)));
    {
        CComPtr<ITQIMProvider> provider;
        ASSERT_EQ(S_OK, outer.QueryInterface(IID_ITQIMProvider, reinterpret_cast<void **>(&provider)));
        CComPtr<IUnknown> identity;
        ASSERT_EQ(S_OK, provider->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)));
        // An interface of the aggregated provider passes IUnknown requests on to the outer object,
        // so the identity is the outer's and not the provider's.
        EXPECT_EQ(static_cast<IUnknown *>(&outer), identity.p);
        CComBSTR name;
        EXPECT_EQ(S_OK, provider->GetName(&name));
        EXPECT_TRUE(name == L"Ostrel Quillet");
        // The aggregated object locks the library too.
        EXPECT_EQ(S_FALSE, CallEntry("DllCanUnloadNow"));
    }
    outer.Release();
    EXPECT_EQ(S_OK, CallEntry("DllCanUnloadNow"));
}

TEST(ProviderCom, MembersWithoutASessionAnswer)
{
    CComPtr<ITQIMProvider> provider;
    ASSERT_EQ(S_OK, provider.CoCreateInstance(CLSID_TQIMProvider, nullptr, CLSCTX_INPROC_SERVER));
    CComBSTR name;
    ASSERT_EQ(S_OK, provider->GetName(&name));
    EXPECT_TRUE(name == L"Ostrel Quillet");
    EXPECT_EQ(E_POINTER, provider->GetName(nullptr));

    // The client's version changes nothing of the provider's own, which is
    // the library's version block.
    EXPECT_EQ(S_OK, provider->SetClientVersion(99, 98, 97));
    // A version part cannot be -1, so a number that was not written would show up.
    LONG v[3] = {-1, -1, -1};
    ASSERT_EQ(S_OK, provider->GetVersion(&v[0], &v[1], &v[2]));
    FileVersion block = VersionBlock(ModulePath(ProviderModule()));
    ASSERT_TRUE(block.found);
    EXPECT_EQ(block.file[0], v[0]);
    EXPECT_EQ(block.file[1], v[1]);
    EXPECT_EQ(block.file[2], v[2]);
    EXPECT_EQ(E_POINTER, provider->GetVersion(&v[0], nullptr, &v[2]));

    EXPECT_EQ(S_OK, provider->SetClientName(CComBSTR(L"QuilletClient (test)")));
    EXPECT_EQ(S_OK, provider->SetClientName(nullptr));
    EXPECT_EQ(S_OK, provider->SetMobile(1));
    EXPECT_EQ(S_OK, provider->SetLowBandwidth(1));

    // Nothing kept yet: empty texts.
    CComBSTR a, b, c;
    EXPECT_EQ(S_OK, provider->GetAdvancedAuthenticationData(&a, &b, &c));
    // By convention a null BSTR also stands for an empty text, so a comparison alone might not
    // tell the two apart. This asks for real strings.
    EXPECT_TRUE(a.m_str && b.m_str && c.m_str);
    EXPECT_TRUE(a == L"" && b == L"" && c == L"");
}

TEST(ProviderCom, CanUnloadOnlyWithoutLiveProvidersAndServerLocks)
{
    CComPtr<ITQIMProvider> provider;
    ASSERT_EQ(S_OK, provider.CoCreateInstance(CLSID_TQIMProvider, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_EQ(S_FALSE, CallEntry("DllCanUnloadNow"));
    provider.Release();
    EXPECT_EQ(S_OK, CallEntry("DllCanUnloadNow"));

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TQIMProvider, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void **>(&factory)));
    // A held class factory holds the library: COM does not unload it, and
    // the factory still makes providers.
    EXPECT_EQ(S_FALSE, CallEntry("DllCanUnloadNow"));
    // COM now asks its in-process servers whether they can unload and frees those that agree. If
    // the factory were not counted, the module would go while a pointer into it is still held.
    CoFreeUnusedLibraries();
    ASSERT_TRUE(ProviderModule());
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITQIMProvider, reinterpret_cast<void **>(&provider)));
    factory.Release();
    EXPECT_EQ(S_FALSE, CallEntry("DllCanUnloadNow"));
    provider.Release();
    EXPECT_EQ(S_FALSE, CallEntry("DllCanUnloadNow")); // the server lock
    // The lock belongs to the library and not to the factory that took it: the first factory is
    // gone, yet a second one can undo its lock.
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TQIMProvider, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void **>(&factory)));
    ASSERT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Release();
    EXPECT_EQ(S_OK, CallEntry("DllCanUnloadNow"));
}

} // namespace
