// The layer in-process: the object creator and module lock, the holders,
// and the test server's own registration and dispatch with the classes root
// and the local machine redirected to scratch keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "failingnew.h"
#include "tqatl.h"
#include "tqatltest.h"
#include "tqatltestreg.h"
#include "tqatltestsink.h"
#include "tqatltestres.h"

namespace {

::testing::Environment *const g_apartment = ::testing::AddGlobalTestEnvironment(new TestApartment);

// This program's own module: the test server's script and type library are
// among its resources too.
CComModule g_module;

// The template argument is the result of FinalConstruct, so one body gives both a class that can
// be created and one that refuses. Each instantiation has its own s_live, which lets the tests
// count the two kinds apart.
template <HRESULT kConstruct> class CCounted : public CComObjectRootEx<CComSingleThreadModel>,
                                               public CComCoClass<CCounted<kConstruct>, &CLSID_TqAtlTest>,
                                               public ITqBase {
public:
    BEGIN_COM_MAP(CCounted)
    COM_INTERFACE_ENTRY(ITqBase)
    END_COM_MAP()

    static LONG s_live;
    // Constructor and destructor keep s_live equal to the number of existing objects, so an object
    // left behind by a failed creation shows as a count above 0.
    CCounted() { ++s_live; }
    ~CCounted() { --s_live; }
    HRESULT FinalConstruct()
    {
        // A reference handed around while constructing must not end the object.
        AddRef();
        Release();
        return kConstruct;
    }
    STDMETHOD(GetValue)(LONG *v) override
    {
        *v = 0;
        return S_OK;
    }
    STDMETHOD(SetValue)(LONG) override { return S_OK; }
};
template <HRESULT k> LONG CCounted<k>::s_live = 0;
// Inherits the counter of CCounted<S_OK> and adds the registration script that the module needs
// for the class in its object map.
class CGood : public CCounted<S_OK> {
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_TQATLTEST)
};
typedef CCounted<E_ACCESSDENIED> CRefusing;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TqAtlTest, CGood)
END_OBJECT_MAP()

struct ModuleInit {
    // Runs during static initialization, before the first test. g_module is defined further up in
    // the same source file and is therefore constructed already.
    ModuleInit() { g_module.Init(ObjectMap, GetModuleHandleW(nullptr), &LIBID_TqAtlTestLib); }
} g_moduleInit;

TEST(TqAtlObject, CreatorHandsOutOneReferenceAndLocksTheModule)
{
    // The module is shared by the tests of this program, so each must give back its locks. A leak
    // in an earlier test would show here.
    ASSERT_EQ(0, g_module.GetLockCount());
    CComObject<CGood> *obj = nullptr;
    ASSERT_EQ(S_OK, CComObject<CGood>::CreateInstance(&obj));
    EXPECT_EQ(1u, RefCount(obj));
    EXPECT_EQ(1, CGood::s_live);
    EXPECT_EQ(1, g_module.GetLockCount());
    // S_FALSE is a success code, so the tests compare with the exact value; SUCCEEDED would not
    // tell "stay loaded" from "may unload".
    EXPECT_EQ(S_FALSE, g_module.DllCanUnloadNow());
    EXPECT_EQ(0u, obj->Release());
    EXPECT_EQ(0, CGood::s_live);
    EXPECT_EQ(S_OK, g_module.DllCanUnloadNow());

    // A failing FinalConstruct ends the object and reports its result.
    CComObject<CRefusing> *refused = reinterpret_cast<CComObject<CRefusing> *>(1);
    // The out pointer starts as 1 and must come back null, so a caller that ignores the result
    // cannot use a dead object. The same holds for the class creator below.
    EXPECT_EQ(E_ACCESSDENIED, CComObject<CRefusing>::CreateInstance(&refused));
    EXPECT_EQ(nullptr, refused);
    EXPECT_EQ(0, CRefusing::s_live);
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(E_ACCESSDENIED, CRefusing::_CreatorClass::CreateInstance(nullptr, IID_ITqBase, &p));
    EXPECT_EQ(nullptr, p);
    // Asking the creator for an interface the class lacks ends the object too.
    EXPECT_EQ(E_NOINTERFACE, CGood::_CreatorClass::CreateInstance(nullptr, IID_IDispatch, &p));
    // Here FinalConstruct succeeded and the interface query failed, so the creator itself has to
    // drop the finished object. Both counts at 0 show that neither the object nor its module lock
    // stayed.
    EXPECT_EQ(0, CGood::s_live);
    EXPECT_EQ(0, g_module.GetLockCount());
}

// An object whose FinalRelease hands a reference on itself around, as an
// object does that raises an event carrying itself while it goes; and whose
// member lets a C++ exception out of its body.
class CSelfTouching : public CComObjectRootEx<CComMultiThreadModel>, public ITqBase {
public:
    BEGIN_COM_MAP(CSelfTouching)
    COM_INTERFACE_ENTRY(ITqBase)
    END_COM_MAP()

    static int s_destroyed;
    static bool s_revived;
    ~CSelfTouching() { ++s_destroyed; }
    // Runs once the last reference is gone. InternalTryAddRef must refuse to bring the object
    // back, while a plain AddRef and Release pair must be allowed without its Release starting a
    // second destruction.
    void FinalRelease()
    {
        s_revived = InternalTryAddRef();
        GetUnknown()->AddRef();
        GetUnknown()->Release();
    }
    // The macro opens a try block around the whole body, closed by TQ_COM_CATCH. The reservation
    // throws before *v is assigned, so the caller's value stays as it was.
    STDMETHOD(GetValue)(LONG *v) override TQ_COM_TRY
    {
        std::vector<wchar_t> huge;
        huge.reserve(huge.max_size() + 1); // std::length_error
        *v = 1;
        return S_OK;
    }
    // Turns the exception into the method's result. Both std::length_error here and the _com_error
    // thrown by SetValue reach the caller as E_OUTOFMEMORY.
    TQ_COM_CATCH
    STDMETHOD(SetValue)(LONG) override TQ_COM_TRY { throw _com_error(E_OUTOFMEMORY); }
    TQ_COM_CATCH
};
int CSelfTouching::s_destroyed = 0;
// Starts as true so that the false expected by the test must have been written by FinalRelease.
bool CSelfTouching::s_revived = true;

TEST(TqAtlObject, FinalReleaseMayTouchItsOwnCountAndExceptionsStopAtTheBoundary)
{
    CComObject<CSelfTouching> *obj = nullptr;
    ASSERT_EQ(S_OK, CComObject<CSelfTouching>::CreateInstance(&obj));
    // On a live object the same call succeeds and takes the count to 2; the Release after it
    // returns 1. This is the counterpart to the refusal in FinalRelease.
    EXPECT_TRUE(obj->InternalTryAddRef());
    EXPECT_EQ(1u, obj->Release());

    LONG v = 0;
    EXPECT_EQ(E_OUTOFMEMORY, obj->GetValue(&v));
    EXPECT_EQ(0, v);
    EXPECT_EQ(E_OUTOFMEMORY, obj->SetValue(1));

    // The last reference goes and FinalRelease plays with the count. Exactly one destruction and a
    // lock count of 0 show that the extra pair did not end the object twice.
    EXPECT_EQ(0u, obj->Release());
    EXPECT_EQ(1, CSelfTouching::s_destroyed);
    EXPECT_FALSE(CSelfTouching::s_revived);
    EXPECT_EQ(0, g_module.GetLockCount());
}

TEST(TqAtlObject, AHeldClassObjectLocksTheModule)
{
    {
        // The holder has its own block so that the factory is released before the final question
        // to the module.
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, g_module.DllGetClassObject(CLSID_TqAtlTest, IID_IClassFactory,
                                                   reinterpret_cast<void **>(&factory)));
        EXPECT_EQ(S_FALSE, g_module.DllCanUnloadNow());
        // A balanced LockServer pair must leave the lock of the held factory in place, so the
        // module still answers S_FALSE afterwards.
        ASSERT_EQ(S_OK, factory->LockServer(TRUE));
        ASSERT_EQ(S_OK, factory->LockServer(FALSE));
        EXPECT_EQ(S_FALSE, g_module.DllCanUnloadNow());
    }
    EXPECT_EQ(S_OK, g_module.DllCanUnloadNow());
}

TEST(TqAtlObject, ClassObjectsOfTheObjectMap)
{
    CComPtr<IClassFactory> factory;
    // An interface id serves as a class id that is not in the object map. The lookup fails and the
    // factory holder stays empty for the next call.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              g_module.DllGetClassObject(IID_ITqBase, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    ASSERT_EQ(S_OK,
              g_module.DllGetClassObject(CLSID_TqAtlTest, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    CComPtr<ITqBase> obj;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITqBase, reinterpret_cast<void **>(&obj)));
    EXPECT_EQ(1, CGood::s_live);
    // The object and the factory are separate locks on the module, and both have to go before the
    // count is 0. They are released by hand because the holders would otherwise live to the end of
    // the test.
    obj.Release();
    factory.Release();
    EXPECT_EQ(0, g_module.GetLockCount());
}

TEST(TqAtlObject, RegistrationFailuresComeBackFromTheModule)
{
    // Takes the place of the registry calls and makes the write of the named key fail, so the test
    // reaches the failure path without changing the machine.
    RecordingOps ops;
    ops.failName = L"Ostrel.TqAtlTest.1";
    g_module.m_regOps = &ops;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), g_module.DllRegisterServer());
    // One write means that registration stopped at the first failure and did not go on with the
    // rest of the script.
    EXPECT_EQ(1, ops.writes);
    // The first key both ways, so the real registry is not touched.
    ops.failWith = ERROR_WRITE_FAULT;
    // A different error code than before shows that the result belongs to this call. Win32 code 29
    // becomes the HRESULT 0x8007001D.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), g_module.DllUnregisterServer());
    // ops is a local variable and g_module outlives it, so the pointer must be cleared before the
    // test returns.
    g_module.m_regOps = nullptr;
}

// Counts its own references, for the holders.
class Counter : public IUnknown {
public:
    // Knows IUnknown and nothing else, and sets the out pointer to null on refusal as COM
    // requires.
    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        *ppv = IsEqualIID(iid, IID_IUnknown) ? this : nullptr;
        if (*ppv)
            AddRef();
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The count is a plain member, and reaching 0 deletes nothing, so the object can live on the
    // stack and be read after the holders are gone. The initial 1 stands for the test's own
    // reference.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    ULONG refs = 1;
};

TEST(TqAtlObject, TypeInformationRunsOutOfMemoryAsAnAnswer)
{
    // Every allocation of the path failing in turn, with nothing kept yet:
    // the answer is the information or E_OUTOFMEMORY, never an exception.
    bool answered = false;
    // Round 1 fails the first allocation, round 2 the second, and so on. The loop ends with the
    // first round whose countdown was not used up, since the path then ran with every allocation
    // granted. The limit of 50 keeps a path that fails each time from looping forever.
    for (int nth = 1; !answered && nth < 50; ++nth) {
        SCOPED_TRACE(nth);
        // Drops the type information kept by an earlier round or test. With it in place the lookup
        // could answer early and skip the allocations to be tested.
        g_module.Term();
        CComPtr<ITypeInfo> info;
        HRESULT hr = E_UNEXPECTED;
        // Armed as late as possible, after SCOPED_TRACE, because allocations of the test itself on
        // this thread would count too.
        FailAllocation(nth);
        try {
            hr = g_module.GetTypeInfo(IID_ITqDual, &info);
        } catch (...) {
            ADD_FAILURE() << "an exception left GetTypeInfo";
        }
        // Must be read before the next line, which clears the flag along with the countdown. The
        // countdown in turn has to be off before the test macros allocate.
        answered = !AllocationFailed();
        FailAllocation(0);
        // Running out of memory is a full answer for this round, provided that no half-made
        // pointer came with it. A success despite a failed allocation is allowed as well and goes
        // on to the checks below.
        if (hr == E_OUTOFMEMORY) {
            EXPECT_FALSE(info);
            continue;
        }
        // hr started as E_UNEXPECTED, so a call that left by an exception fails here too.
        ASSERT_EQ(S_OK, hr);
        ASSERT_TRUE(info);
        TYPEATTR *attr = nullptr;
        ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
        EXPECT_TRUE(IsEqualIID(IID_ITqDual, attr->guid));
        info->ReleaseTypeAttr(attr);
        // What could not be kept is looked up again.
        CComPtr<ITypeInfo> again;
        EXPECT_EQ(S_OK, g_module.GetTypeInfo(IID_ITqDual, &again));
    }
    // False would mean that 49 rounds were not enough to get through the path once without a
    // failure.
    EXPECT_TRUE(answered);
    g_module.Term();
}

TEST(TqAtlHolders, PointerAndVariantKeepReferencesBalanced)
{
    Counter c;
    {
        // The count is 1 for the test itself, 2 with a and 3 with the copy b.
        CComPtr<IUnknown> a(&c);
        CComPtr<IUnknown> b = a;
        EXPECT_EQ(3u, c.refs);
        b = nullptr;
        EXPECT_EQ(2u, c.refs);
        // Detach gives up a's reference without releasing it and Attach takes it without adding
        // one, so the count stays at 2 while the pointer moves.
        b.Attach(a.Detach());
        EXPECT_EQ(2u, c.refs);
        IUnknown *out = nullptr;
        // CopyTo adds a reference for the caller, which the raw pointer cannot give back by
        // itself; hence the explicit Release.
        ASSERT_EQ(S_OK, b.CopyTo(&out));
        EXPECT_EQ(3u, c.refs);
        out->Release();
        // The move leaves b empty and the count at 2. A copy would have made it 3.
        CComPtr<IUnknown> moved(std::move(b));
        EXPECT_EQ(2u, c.refs);
        CComPtr<IUnknown> viaQi;
        ASSERT_EQ(S_OK, moved.QueryInterface(&viaQi.p));
        EXPECT_EQ(3u, c.refs);
        // Used as an out parameter, the holder gives up what it had.
        ASSERT_EQ(S_OK, c.QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&viaQi)));
        // The old reference went before the new one was written: 3 - 1 + 1 = 3. Without that
        // release the count would be 4 and would not return to 1 after the block.
        EXPECT_EQ(3u, c.refs);
    }
    EXPECT_EQ(1u, c.refs);
    {
        // The variant takes its own reference, 2, and its copy another, 3.
        CComVariant v(static_cast<IUnknown *>(&c));
        CComVariant copy(v);
        EXPECT_EQ(3u, c.refs);
        VARIANT raw;
        VariantInit(&raw);
        // Moves the reference into the plain VARIANT, which has no destructor. Until Attach takes
        // it back below, nothing would release it automatically.
        ASSERT_EQ(S_OK, copy.Detach(&raw));
        EXPECT_EQ(VT_EMPTY, copy.vt);
        EXPECT_EQ(3u, c.refs);
        ASSERT_EQ(S_OK, copy.Attach(&raw));
        EXPECT_EQ(VT_EMPTY, raw.vt);
        v.Clear();
        EXPECT_EQ(2u, c.refs);
        // Assigning a number must first release the interface held, which takes the count from 2
        // to 1.
        copy = CComVariant(7);
        EXPECT_EQ(1u, c.refs);
        EXPECT_EQ(VT_I4, copy.vt);
    }
    EXPECT_EQ(1u, c.refs);
}

TEST(TqAtlHolders, TextsOwnTheirCopies)
{
    CComBSTR none;
    // A null string counts as an empty text for length and comparison, but copying it gives null
    // again and not an allocated empty string.
    EXPECT_EQ(0u, none.Length());
    EXPECT_TRUE(none == L"");
    EXPECT_EQ(nullptr, none.Copy());

    CComBSTR a(L"abc");
    CComBSTR b(a);
    EXPECT_NE(a.m_str, b.m_str);
    // Appending gives b a longer string of its own; a still has to read "abc".
    ASSERT_EQ(S_OK, b.Append(L"de"));
    EXPECT_TRUE(a == L"abc");
    EXPECT_TRUE(b == L"abcde");
    EXPECT_EQ(5u, b.Length());
    // Embedded nul characters count.
    CComBSTR nul(3, L"x\0y");
    EXPECT_EQ(3u, nul.Length());
    BSTR out = nullptr;
    ASSERT_EQ(S_OK, nul.CopyTo(&out));
    EXPECT_EQ(3u, SysStringLen(out));
    SysFreeString(out);

    // Ownership passes to raw and back. In between a is null, so its destructor would not free the
    // string that raw points to.
    BSTR raw = a.Detach();
    EXPECT_EQ(nullptr, a.m_str);
    a.Attach(raw);
    EXPECT_TRUE(a == L"abc");

    CComVariant text(L"t\u00e9xt");
    CComVariant copy(text);
    EXPECT_EQ(VT_BSTR, copy.vt);
    EXPECT_NE(text.bstrVal, copy.bstrVal);
    EXPECT_STREQ(L"t\u00e9xt", copy.bstrVal);
    CComVariant number(42);
    // Converts in place: the variant gives up its number and owns the new text.
    ASSERT_EQ(S_OK, number.ChangeType(VT_BSTR));
    EXPECT_STREQ(L"42", number.bstrVal);
}

// The test server's DLL, loaded into this process, registered into scratch
// keys that stand in for the classes root and the local machine.
class ServerInProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an aborted earlier run may have left, since the tests compare whole key
        // trees and stale keys would count as differences.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TqAtlScratch");
        m_hkcr = Scratch(L"Software\\TqAtlScratch\\hkcr");
        m_hklm = Scratch(L"Software\\TqAtlScratch\\hklm");
        ASSERT_TRUE(m_hkcr && m_hklm);
        // Keys of others that must survive, and the keys every classes root has.
        for (const wchar_t *k :
             {L"CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32", L"TypeLib", L"Interface"})
            CloseKey(Sub(m_hkcr, k));
        for (const wchar_t *k : {L"SOFTWARE\\Ostrel\\QuilletTest\\{00000000-1111-2222-3333-444444444444}",
                                 L"SOFTWARE\\Ostrel\\QuilletTest\\Login", L"SOFTWARE\\Ostrel\\Other"})
            CloseKey(Sub(m_hklm, k));
        // From here on this process finds the scratch keys under the two predefined roots, and so
        // does the DLL loaded into it. The redirection comes before the load, so code of the DLL
        // cannot reach the real keys.
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, m_hkcr));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_hklm));
        m_dll = LoadLibraryW(L"tqatltest.dll");
        ASSERT_TRUE(m_dll);
    }
    void TearDown() override
    {
        // A null key ends the redirection. It affects the whole process, so it must not outlast
        // the test, and it is lifted before the scratch keys are closed and deleted.
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        // Also runs when an assertion in SetUp failed, in which case the library may not have been
        // loaded.
        if (m_dll)
            FreeLibrary(m_dll);
        RegCloseKey(m_hkcr);
        RegCloseKey(m_hklm);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TqAtlScratch");
    }

    static HKEY Scratch(const wchar_t *path) { return Sub(HKEY_CURRENT_USER, path); }
    // Creates the key with any missing parents, or opens it if it is there. The result is null on
    // failure, which CloseKey accepts. The caller must close the key.
    static HKEY Sub(HKEY root, const wchar_t *path)
    {
        HKEY h = nullptr;
        RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        return h;
    }
    static void CloseKey(HKEY h)
    {
        if (h)
            RegCloseKey(h);
    }
    // Calls an exported entry point without arguments. An export that is not found becomes
    // E_UNEXPECTED, so the test reports a wrong result instead of jumping through a null pointer.
    HRESULT Call(const char *entry)
    {
        auto fn = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
            reinterpret_cast<void *>(GetProcAddress(m_dll, entry)));
        return fn ? fn() : E_UNEXPECTED;
    }
    // The path is asked from the loaded module, because that is what the server has to write about
    // itself wherever the tests were built.
    std::wstring DllPath()
    {
        wchar_t buf[MAX_PATH];
        DWORD n = GetModuleFileNameW(m_dll, buf, MAX_PATH);
        return std::wstring(buf, n);
    }

    HKEY m_hkcr = nullptr, m_hklm = nullptr;
    HMODULE m_dll = nullptr;
};

std::wstring GuidText(REFGUID g)
{
    // The text form has 38 characters with its braces, 39 with the terminator.
    wchar_t buf[40];
    StringFromGUID2(g, buf, 40);
    return buf;
}

TEST_F(ServerInProcess, RegistrationWritesTheScriptAndTypeLibraryAndUnregistrationUndoesIt)
{
    // Snapshots of both roots, with the keys of others made in SetUp. Unregistration is later
    // measured against them, so it may neither leave keys behind nor take foreign ones along.
    const auto classesBefore = Tree(m_hkcr), machineBefore = Tree(m_hklm);
    ASSERT_EQ(S_OK, Call("DllRegisterServer"));

    const std::wstring clsid = GuidText(CLSID_TqAtlTest), libid = GuidText(LIBID_TqAtlTestLib);
    const std::wstring cls = L"CLSID\\" + clsid;
    // A null name stands for the default value of the key.
    struct Expect {
        HKEY root;
        std::wstring key;
        const wchar_t *name;
        std::wstring value;
    } expected[] = {
        {m_hkcr, L"Ostrel.TqAtlTest.1", nullptr, L"Quillet Layer Test"},
        {m_hkcr, L"Ostrel.TqAtlTest.1\\CLSID", nullptr, clsid},
        {m_hkcr, L"Ostrel.TqAtlTest", nullptr, L"Quillet Layer Test"},
        {m_hkcr, L"Ostrel.TqAtlTest\\CLSID", nullptr, clsid},
        {m_hkcr, L"Ostrel.TqAtlTest\\CurVer", nullptr, L"Ostrel.TqAtlTest.1"},
        {m_hkcr, cls, nullptr, L"Quillet Layer Test"},
        {m_hkcr, cls + L"\\ProgID", nullptr, L"Ostrel.TqAtlTest.1"},
        {m_hkcr, cls + L"\\VersionIndependentProgID", nullptr, L"Ostrel.TqAtlTest"},
        {m_hkcr, cls + L"\\InprocServer32", nullptr, DllPath()},
        {m_hkcr, cls + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {m_hkcr, cls + L"\\TypeLib", nullptr, libid},
        {m_hklm, L"SOFTWARE\\Ostrel\\QuilletTest", nullptr, L"Quillet Test Servers"},
        {m_hklm, L"SOFTWARE\\Ostrel\\QuilletTest\\" + clsid, nullptr, L"Quillet Layer Test"},
        {m_hklm, L"SOFTWARE\\Ostrel\\QuilletTest\\" + clsid, L"Type", L"TEST"},
        // The type library, under the word size of the loaded library.
        {m_hkcr, L"TypeLib\\" + libid + L"\\1.0\\0\\" + (sizeof(void *) == 8 ? L"win64" : L"win32"), nullptr,
         DllPath()},
    };
    for (const Expect &e : expected)
        EXPECT_EQ(e.value, ValueText(e.root, e.key, e.name)) << e.key;
    // These keys carry no text to compare, so their existence is all that can be checked.
    EXPECT_TRUE(KeyExists(m_hkcr, cls + L"\\Programmable"));
    EXPECT_TRUE(KeyExists(m_hkcr, cls + L"\\NotInsertable"));
    EXPECT_TRUE(KeyExists(m_hkcr, L"Interface\\" + GuidText(IID_ITqDual)));

    // A stale key under the class goes at the next registration: the class
    // key is deleted and written anew.
    const auto classesRegistered = Tree(m_hkcr), machineRegistered = Tree(m_hklm);
    // Plants a key that the script does not write. Comparing the whole trees afterwards shows both
    // that it is gone and that registering twice gives the same result as once.
    CloseKey(Sub(m_hkcr, (cls + L"\\LocalServer32").c_str()));
    ASSERT_EQ(S_OK, Call("DllRegisterServer"));
    EXPECT_EQ(classesRegistered, Tree(m_hkcr));
    EXPECT_EQ(machineRegistered, Tree(m_hklm));

    ASSERT_EQ(S_OK, Call("DllUnregisterServer"));
    EXPECT_EQ(classesBefore, Tree(m_hkcr));
    // The product key is never removed, nor its value.
    auto machineAfter = machineBefore;
    // The machine tree is therefore not expected to match the first snapshot exactly: the key of
    // the class is gone, the foreign keys are still there, and the product key keeps the default
    // value that registration gave it.
    machineAfter[L"SOFTWARE\\Ostrel\\QuilletTest"] = L"=1:Quillet Test Servers\n";
    EXPECT_EQ(machineAfter, Tree(m_hklm));
    // Once more with nothing registered.
    EXPECT_EQ(S_OK, Call("DllUnregisterServer"));
    EXPECT_EQ(classesBefore, Tree(m_hkcr));
}

TEST_F(ServerInProcess, DispatchWorksFromTheModulesOwnTypeLibrary)
{
    // Nothing is registered in the redirected classes root.
    auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **)>(
        reinterpret_cast<void *>(GetProcAddress(m_dll, "DllGetClassObject")));
    // Without the export the call below would go through a null pointer, so the test stops here.
    ASSERT_TRUE(getClassObject);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject(CLSID_TqAtlTest, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    CComPtr<IDispatch> disp;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void **>(&disp)));

    UINT count = 0;
    EXPECT_EQ(S_OK, disp->GetTypeInfoCount(&count));
    // One type information means that 0 is the only valid index; asking for index 1 below is
    // answered with DISP_E_BADINDEX.
    EXPECT_EQ(1u, count);
    CComPtr<ITypeInfo> info, none;
    ASSERT_EQ(S_OK, disp->GetTypeInfo(0, 0, &info));
    TYPEATTR *attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    EXPECT_TRUE(IsEqualIID(IID_ITqDual, attr->guid));
    info->ReleaseTypeAttr(attr);
    EXPECT_EQ(DISP_E_BADINDEX, disp->GetTypeInfo(1, 0, &none));

    // The names are out of the order of their ids, so an id cannot be right by position. The last
    // one repeats "Add" in lower case and must give the same id 2, as dispatch names ignore case.
    const wchar_t *names[] = {L"Add", L"Echo", L"Name", L"add"};
    const DISPID ids[] = {2, 1, 3, 2};
    for (size_t i = 0; i < 4; ++i) {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(names[i]);
        EXPECT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &n, 1, 0, &id)) << names[i];
        EXPECT_EQ(ids[i], id) << names[i];
    }
    DISPID id = 0;
    LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMember");
    // An unknown name must be reported as such, since script clients depend on this code to tell a
    // missing member from a failed call.
    EXPECT_EQ(DISP_E_UNKNOWNNAME, disp->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id));

    // [out, retval] results come back as the call's result.
    CComVariant args[2] = {CComVariant(2), CComVariant(40)};
    // Arguments lie in reverse order in a DISPPARAMS, the last parameter first. For an addition
    // this makes no difference: 40 + 2 is 42 either way.
    DISPPARAMS params = {args, nullptr, 2, 0};
    CComVariant result;
    ASSERT_EQ(S_OK, disp->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(42, result.lVal);

    CComVariant text(L"h\u00e9llo");
    DISPPARAMS one = {&text, nullptr, 1, 0};
    result.Clear();
    ASSERT_EQ(S_OK, disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr));
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_STREQ(L"h\u00e9llo", result.bstrVal);

    DISPPARAMS noArgs = {nullptr, nullptr, 0, 0};
    // Frees the text of the call before, so the check below cannot pass on an old result.
    result.Clear();
    // Id 3 is a property, so it is read with the property flag and without arguments.
    ASSERT_EQ(S_OK, disp->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, &noArgs, &result, nullptr, nullptr));
    EXPECT_STREQ(L"TqAtlTest", result.bstrVal);

    // The interface argument of Invoke is reserved and has to be IID_NULL. Here the member and its
    // arguments are valid, so the refusal can come from that id alone.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
              disp->Invoke(2, IID_ITqDual, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, disp->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                                  nullptr));
    // The array still has two values, but the count says 1. The count decides, and a member with
    // two parameters refuses the call.
    DISPPARAMS tooFew = {args, nullptr, 1, 0};
    EXPECT_EQ(DISP_E_BADPARAMCOUNT,
              disp->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &tooFew, &result, nullptr, nullptr));
}

} // namespace
