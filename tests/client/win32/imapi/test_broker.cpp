// The broker library loaded into this process: its exports and resources,
// its registration beside the provider's into scratch keys that stand in
// for the classes root and the local machine, the provider enumeration over
// registry fixtures with providers of the test's own, and the passing on of
// their events.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IMProvider.h"
#include "brokertest.h"
#include "fakeprovider.h"
#include "providertest.h"
#include "tqatltestreg.h"
#include "tqatltestsink.h"

namespace {

::testing::Environment *const g_apartment = ::testing::AddGlobalTestEnvironment(new TestApartment);

// Everything the fixtures write to the registry lies below this key of the current user. Both
// fixtures delete it before and after each test, so two runs under one user at the same time would
// disturb each other.
const wchar_t kScratch[] = L"Software\\TqBrokerScratch";
const wchar_t kProviders[] = L"SOFTWARE\\Ostrel\\Quillet";

// Creates the key with any missing parents and answers an open handle that the caller must close,
// or null if creation failed. A value is written only when a name is given, and then the value
// must not be null.
HKEY Plant(HKEY root, const std::wstring &path, const wchar_t *name = nullptr, const wchar_t *value = nullptr)
{
    HKEY h = nullptr;
    RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    // The byte count includes the terminating null: "IM" is written as (2 + 1) * 2 = 6 bytes.
    if (h && name)
        RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                       (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
    return h;
}

// Loads the library afresh for each test and drops that reference afterwards. Derived fixtures put
// their registry overrides in place before they call this SetUp, so the library is loaded with
// them already in force.
class BrokerLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dll = LoadLibraryW(L"TQCA32.dll");
        ASSERT_TRUE(m_dll);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed an assertion, so the handle may still be
        // null here.
        if (m_dll)
            FreeLibrary(m_dll);
    }
    HMODULE m_dll = nullptr;
};

TEST_F(BrokerLibrary, ExportsTheFourEntryPointsAndCarriesItsScriptAndTypeLibrary)
{
    const char *names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
    // The array's order is the expected ordinal order: ordinal 1 must be the same address as
    // names[0], and ordinal 4 the same as names[3].
    for (WORD ordinal = 1; ordinal <= 4; ++ordinal) {
        FARPROC byName = GetProcAddress(m_dll, names[ordinal - 1]);
        ASSERT_TRUE(byName) << names[ordinal - 1];
        EXPECT_EQ(byName, GetProcAddress(m_dll, MAKEINTRESOURCEA(ordinal))) << names[ordinal - 1];
    }
    HRSRC script = FindResourceW(m_dll, MAKEINTRESOURCEW(109), L"REGISTRY");
    ASSERT_TRUE(script);
    // A resource has no terminating null, so the string is built from the pointer and the
    // resource's size.
    std::string text(static_cast<const char *>(LockResource(LoadResource(m_dll, script))),
                     SizeofResource(m_dll, script));
    EXPECT_NE(std::string::npos, text.find("Tarnwick Quillet API"));

    CComPtr<ITypeLib> lib;
    // REGKIND_NONE reads the type library without registering it; this fixture has no scratch keys
    // to catch such a write.
    ASSERT_EQ(S_OK, LoadTypeLibEx(ModulePath(m_dll).c_str(), REGKIND_NONE, &lib));
    TLIBATTR *attr = nullptr;
    ASSERT_EQ(S_OK, lib->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(LIBID_QuilletAPILib, attr->guid));
    lib->ReleaseTLibAttr(attr);

    // Other class ids are refused; a session locks the library while it lives.
    auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **)>(
        reinterpret_cast<void *>(GetProcAddress(m_dll, "DllGetClassObject")));
    // The pointer starts as a non-null marker, so the null check below proves that the refusal
    // cleared it.
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(CLSID_TQIMProvider, IID_IClassFactory, &p));
    EXPECT_EQ(nullptr, p);
    {
        // The session lives only in this block. It must be released before the last check, which
        // expects the library to be ready to unload.
        CComPtr<ITQSession> session = NewSession(m_dll);
        ASSERT_TRUE(session);
        EXPECT_EQ(S_FALSE, CallEntryOf(m_dll, "DllCanUnloadNow"));
    }
    EXPECT_EQ(S_OK, CallEntryOf(m_dll, "DllCanUnloadNow"));
}

// Both libraries register into scratch keys, among keys of others that must
// survive.
class BrokerRegistration : public BrokerLibrary {
protected:
    void SetUp() override
    {
        // An aborted run may have left keys behind, and they would spoil the trees taken as the
        // starting state.
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        m_hkcr = Plant(HKEY_CURRENT_USER, std::wstring(kScratch) + L"\\hkcr");
        m_hklm = Plant(HKEY_CURRENT_USER, std::wstring(kScratch) + L"\\hklm");
        ASSERT_TRUE(m_hkcr && m_hklm);
        // These keys belong to the state before registration. The empty TypeLib and Interface
        // parents are planted as well, so an unregistration that removed them along with its own
        // subkeys would fail the tree comparison.
        for (const wchar_t *k : {L"CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32", L"TypeLib",
                                 L"Interface", L"Ostrel.Other"})
            RegCloseKey(Plant(m_hkcr, k));
        RegCloseKey(Plant(m_hklm, L"SOFTWARE\\Ostrel\\Other"));
        // This value sits below the very key that both libraries write to, so it shows whether
        // they leave a neighbour's data alone.
        RegCloseKey(Plant(m_hklm, std::wstring(kProviders) + L"\\Login", L"UserID", L"ann"));
        // From here on, this process's use of the two predefined keys lands in the scratch keys.
        // The planting above goes through the current user's key and needs no override.
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, m_hkcr));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_hklm));
        BrokerLibrary::SetUp();
        m_provider = LoadLibraryW(L"TQCP32.dll");
        ASSERT_TRUE(m_provider);
    }
    void TearDown() override
    {
        // The overrides are lifted first, so nothing is still redirected into the scratch keys
        // when their handles are closed and the tree is deleted.
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        if (m_provider)
            FreeLibrary(m_provider);
        BrokerLibrary::TearDown();
        RegCloseKey(m_hkcr);
        RegCloseKey(m_hklm);
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    }

    using Keys = std::map<std::wstring, std::wstring>;
    // Keys of `after` that are new or changed against `before`.
    static Keys Added(const Keys &before, const Keys &after)
    {
        // Only additions and changes are found. A key that is in `before` but missing from `after`
        // goes unnoticed here; the whole-tree comparisons after unregistration catch such a loss.
        Keys out;
        for (const auto &k : after) {
            auto b = before.find(k.first);
            if (b == before.end() || b->second != k.second)
                out.insert(k);
        }
        return out;
    }
    // Splits off the type library's own keys (TypeLib\{id}, Interface\{id}).
    static Keys TypeLibraryKeys(Keys &keys)
    {
        // The keys are moved, not copied: what is answered is also erased from the argument, which
        // leaves the class keys for an exact comparison. The trailing backslash in each prefix
        // keeps the bare TypeLib and Interface parents out of the result.
        Keys out;
        for (auto it = keys.begin(); it != keys.end();) {
            if (it->first.rfind(L"TypeLib\\", 0) == 0 || it->first.rfind(L"Interface\\", 0) == 0) {
                out.insert(*it);
                // Erasing invalidates this iterator, so the loop goes on from the one that erase
                // answers.
                it = keys.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

    HKEY m_hkcr = nullptr, m_hklm = nullptr;
    HMODULE m_provider = nullptr;
};

// Trees are taken before any registration, after the provider's and after the broker's. The broker
// is then judged against the provider's tree, and unregistration runs in reverse order, so each
// step must lead back to the tree before it, apart from the providers' key's text.
TEST_F(BrokerRegistration, EachWritesExactlyItsKeysAndUnregistrationRemovesOnlyThose)
{
    const Keys classesBefore = Tree(m_hkcr), machineBefore = Tree(m_hklm);
    ASSERT_EQ(S_OK, CallEntryOf(m_provider, "DllRegisterServer"));
    const Keys classesProvider = Tree(m_hkcr), machineProvider = Tree(m_hklm);
    ASSERT_EQ(S_OK, CallEntryOf(m_dll, "DllRegisterServer"));

    const std::wstring clsid = GuidText(CLSID_TQSession), libid = GuidText(LIBID_QuilletAPILib);
    // The trees spell each value as name=type:data with a line end. A default value has no name,
    // so its text opens with "=1:", where 1 is REG_SZ.
    const std::wstring cls = L"CLSID\\" + clsid, sz = L"=1:";
    // The list is complete: a key too many fails the comparison just as a missing one does.
    // Programmable and NotInsertable are bare keys without values, hence the empty text.
    const Keys classes = {
        {L"Ostrel.QuilletAPI.1", sz + L"Tarnwick Quillet API\n"},
        {L"Ostrel.QuilletAPI.1\\CLSID", sz + clsid + L"\n"},
        {L"Ostrel.QuilletAPI", sz + L"Tarnwick Quillet API\n"},
        {L"Ostrel.QuilletAPI\\CLSID", sz + clsid + L"\n"},
        {L"Ostrel.QuilletAPI\\CurVer", sz + L"Ostrel.QuilletAPI.1\n"},
        {cls, sz + L"Tarnwick Quillet API\n"},
        {cls + L"\\ProgID", sz + L"Ostrel.QuilletAPI.1\n"},
        {cls + L"\\VersionIndependentProgID", sz + L"Ostrel.QuilletAPI\n"},
        {cls + L"\\Programmable", L""},
        {cls + L"\\NotInsertable", L""},
        {cls + L"\\InprocServer32", sz + ModulePath(m_dll) + L"\nThreadingModel=1:Apartment\n"},
        {cls + L"\\TypeLib", sz + libid + L"\n"},
    };
    Keys added = Added(classesProvider, Tree(m_hkcr));
    // This call also shortens `added`, so it has to come before the comparison with `classes`.
    Keys library = TypeLibraryKeys(added);
    EXPECT_EQ(classes, added);
    // Its type library, under the loaded word size, and the session
    // interface; the provider's event interface stays the provider's, though
    // the broker's library carries it too.
    const std::wstring version = L"TypeLib\\" + libid + L"\\1.0";
    // The path is registered under the platform of the running process: with 8-byte pointers the
    // key ends in win64, otherwise in win32.
    EXPECT_EQ(ModulePath(m_dll), ValueText(m_hkcr, version + L"\\0\\" + (sizeof(void *) == 8 ? L"win64" : L"win32")));
    const std::wstring session = L"Interface\\" + GuidText(IID_ITQSession);
    EXPECT_EQ(libid, ValueText(m_hkcr, session + L"\\TypeLib"));
    // Each type library key that is new or changed must belong to the broker's library or to the
    // session interface. Had the broker rewritten the shared event interface, that key would turn
    // up here and fail.
    for (const auto &k : library)
        EXPECT_TRUE(k.first.rfind(L"TypeLib\\" + libid, 0) == 0 || k.first.rfind(session, 0) == 0) << k.first.c_str();
    EXPECT_EQ(GuidText(LIBID_QuilletProviderLib),
              ValueText(m_hkcr, L"Interface\\" + GuidText(DIID__ITQIMProviderEvents) + L"\\TypeLib"));

    // In the machine hive only the providers' key's value changes: the
    // broker's text, as it registered last.
    Keys machine = machineProvider;
    machine[kProviders] = sz + L"Tarnwick Quillet Providers\n";
    EXPECT_EQ(machine, Tree(m_hklm));

    // The broker leaves exactly what the provider wrote, the provider what
    // was there before; the providers' key keeps the last text written.
    ASSERT_EQ(S_OK, CallEntryOf(m_dll, "DllUnregisterServer"));
    // The broker's class keys must be gone and the provider's untouched, including the event
    // interface that both type libraries declare.
    EXPECT_EQ(classesProvider, Tree(m_hkcr));
    EXPECT_EQ(machine, Tree(m_hklm));

    ASSERT_EQ(S_OK, CallEntryOf(m_provider, "DllUnregisterServer"));
    Keys classesAfter = Tree(m_hkcr);
    EXPECT_EQ(classesBefore, classesAfter);
    // The expectation starts from the original tree with one value replaced, so any other trace
    // left in the machine hive fails.
    Keys machineAfter = machineBefore;
    machineAfter[kProviders] = sz + L"Tarnwick Quillet Providers\n";
    EXPECT_EQ(machineAfter, Tree(m_hklm));
    EXPECT_EQ(L"ann", ValueText(m_hklm, std::wstring(kProviders) + L"\\Login", L"UserID"));
}

// The interfaces (and dispinterfaces) a type library declares.
std::vector<GUID> InterfacesOf(const std::wstring &path)
{
    // Answers an empty list when the library cannot be loaded. The caller must therefore check
    // that the list it builds holds what it expects, or its loops would pass without testing
    // anything.
    std::vector<GUID> out;
    CComPtr<ITypeLib> lib;
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib)))
        return out;
    for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
        CComPtr<ITypeInfo> info;
        TYPEATTR *attr = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info)) || FAILED(info->GetTypeAttr(&attr)))
            continue;
        // A dual interface is reported as TKIND_DISPATCH, so both kinds are needed to collect
        // every interface.
        if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE)
            out.push_back(attr->guid);
        // Each successful GetTypeAttr needs its own release through the same type info.
        info->ReleaseTypeAttr(attr);
    }
    return out;
}

TEST_F(BrokerRegistration, TheInterfacesBothLibrariesDeclareStayRegisteredUntilTheLastOneGoes)
{
    // Every order of registration and unregistration: the registered
    // interfaces both libraries declare (the provider's events among them)
    // keep their keys, naming the library still registered, until both are
    // gone.
    const std::wstring providerLib = GuidText(LIBID_QuilletProviderLib), brokerLib = GuidText(LIBID_QuilletAPILib);
    const Keys before = Tree(m_hkcr);
    // The provider is registered once just to learn which shared interfaces really get a key,
    // since a type library may declare interfaces that registration leaves out. It is then
    // unregistered, so the combinations below start from the original tree.
    ASSERT_EQ(S_OK, CallEntryOf(m_provider, "DllRegisterServer"));
    std::vector<GUID> shared;
    const std::vector<GUID> brokerOnes = InterfacesOf(ModulePath(m_dll));
    for (const GUID &iid : InterfacesOf(ModulePath(m_provider)))
        if (std::find(brokerOnes.begin(), brokerOnes.end(), iid) != brokerOnes.end() &&
            KeyExists(m_hkcr, L"Interface\\" + GuidText(iid)))
            shared.push_back(iid);
    ASSERT_EQ(S_OK, CallEntryOf(m_provider, "DllUnregisterServer"));
    ASSERT_EQ(before, Tree(m_hkcr));
    // Without this check an empty list would let all the loops below pass.
    ASSERT_NE(shared.end(), std::find(shared.begin(), shared.end(), DIID__ITQIMProviderEvents));
    // The two flags give four runs. With both true, the provider registers first and owns the
    // keys, then leaves first; the keys must now name the broker's library, and they vanish once
    // the broker goes too.
    for (bool providerFirst : {true, false})
        for (bool providerGoesFirst : {true, false}) {
            SCOPED_TRACE(std::string(providerFirst ? "provider registered first" : "broker registered first") +
                         (providerGoesFirst ? ", provider unregistered first" : ", broker unregistered first"));
            HMODULE first = providerFirst ? m_provider : m_dll, second = providerFirst ? m_dll : m_provider;
            ASSERT_EQ(S_OK, CallEntryOf(first, "DllRegisterServer"));
            // The second registration must succeed although the shared interface keys already
            // exist and name the other library.
            ASSERT_EQ(S_OK, CallEntryOf(second, "DllRegisterServer"));
            // The library registered first keeps the keys.
            const std::wstring owner = providerFirst ? providerLib : brokerLib;
            for (const GUID &iid : shared)
                EXPECT_EQ(owner, ValueText(m_hkcr, L"Interface\\" + GuidText(iid) + L"\\TypeLib"))
                    << GuidText(iid).c_str();

            ASSERT_EQ(S_OK, CallEntryOf(providerGoesFirst ? m_provider : m_dll, "DllUnregisterServer"));
            const std::wstring left = providerGoesFirst ? brokerLib : providerLib;
            // When the owner leaves, the keys must pass to the library that remains. When the
            // other one leaves, they must stay as they were. Both cases are checked by the same
            // expectation.
            for (const GUID &iid : shared) {
                const std::wstring key = L"Interface\\" + GuidText(iid);
                EXPECT_EQ(left, ValueText(m_hkcr, key + L"\\TypeLib")) << GuidText(iid).c_str();
                EXPECT_EQ(L"1.0", ValueText(m_hkcr, key + L"\\TypeLib", L"Version")) << GuidText(iid).c_str();
                EXPECT_NE(L"<missing>", ValueText(m_hkcr, key + L"\\ProxyStubClsid32")) << GuidText(iid).c_str();
            }
            ASSERT_EQ(S_OK, CallEntryOf(providerGoesFirst ? m_dll : m_provider, "DllUnregisterServer"));
            // Besides proving the cleanup, this gives the next combination the same starting
            // point.
            EXPECT_EQ(before, Tree(m_hkcr));
        }
}

// Class ids of the fixture providers, in registry order.
const CLSID kFirst = {0x10000000, 0xb0b0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
const CLSID kSecond = {0x20000000, 0xb0b0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
const CLSID kThird = {0x30000000, 0xb0b0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};
// No class object is registered for this id, so it cannot be created. Its leading group sorts it
// after kFirst and before kSecond, which lets a fixture put the failure ahead of a working
// provider.
const CLSID kNobody = {0x15000000, 0xb0b0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 9}};
// This one has a class object, but that object refuses to create anything: a failure in the
// factory rather than in the lookup.
const CLSID kFailing = {0x18000000, 0xb0b0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 8}};
const CLSID kDeaf = {0x19000000, 0xb0b0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 7}};

// The session over a registry fixture in a scratch machine hive, with the
// fixture providers' classes registered with COM.
class Enumeration : public BrokerLibrary {
protected:
    // The local machine key alone is redirected. The classes are registered with COM in memory, so
    // they need no keys under the classes root.
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        m_hklm = Plant(HKEY_CURRENT_USER, std::wstring(kScratch) + L"\\hklm");
        ASSERT_TRUE(m_hklm);
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_hklm));
        for (auto *c : {&m_first, &m_second, &m_third, &m_failing, &m_deaf})
            ASSERT_EQ(S_OK, c->Register());
        BrokerLibrary::SetUp();
    }
    void TearDown() override
    {
        // Only the machine override and the scratch keys are undone here. The class objects are
        // revoked by their own destructors, when the fixture itself is destroyed.
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(m_hklm);
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        BrokerLibrary::TearDown();
    }

    // A provider entry: "-" as the type writes no "Type" value.
    void Entry(const std::wstring &name, const wchar_t *type)
    {
        // An empty name addresses the providers' key itself, which is how a case gets that key
        // without any subkeys.
        std::wstring path = name.empty() ? kProviders : std::wstring(kProviders) + L"\\" + name;
        if (wcscmp(type, L"-") == 0)
            RegCloseKey(Plant(m_hklm, path));
        else
            RegCloseKey(Plant(m_hklm, path, L"Type", type));
    }

    static std::wstring NameOf(ITQIMProvider *p)
    {
        CComBSTR name;
        if (!p || FAILED(p->GetName(&name)))
            return L"<none>";
        return name.m_str ? name.m_str : L"";
    }

    // COM holds these objects while they are registered, yet their AddRef and Release do not
    // count. They must therefore live as fixture members that outlast each registration.
    FakeProviderClass m_first{kFirst, L"first"}, m_second{kSecond, L"second"}, m_third{kThird, L"third"};
    // The two flags are `deaf` and then `fails`: m_failing passes false, true and m_deaf only
    // true.
    FakeProviderClass m_failing{kFailing, L"failing", false, true}, m_deaf{kDeaf, L"deaf", true};
    HKEY m_hklm = nullptr;
};

TEST_F(Enumeration, AnswersTheFirstInstantMessagingProviderOfTheFixture)
{
    const std::wstring first = GuidText(kFirst), second = GuidText(kSecond), third = GuidText(kThird);
    // A class id in text form has 38 characters, so a name of 120 is far beyond what can be one.
    const std::wstring longName(120, L'x');
    struct Case {
        const char *name;
        std::vector<std::pair<std::wstring, const wchar_t *>> entries;  // in registry order
        HRESULT hr;
        const wchar_t *answered;
        // This counts live objects and not attempts. In "two IM providers" the first one is
        // answered, yet 3 are expected, because the rest are made and kept as well. A class that
        // refuses adds nothing.
        int created;  // fixture providers made and kept
    } cases[] = {
        {"voice before IM", {{first, L"VOICE"}, {second, L"IM"}}, S_OK, L"second", 2},
        {"voice in lower case", {{first, L"voice"}, {second, L"IM"}}, S_OK, L"first", 2},
        {"type other than VOICE", {{first, L"VOICE "}, {second, L"IM"}}, S_OK, L"first", 2},
        {"no type value", {{first, L"-"}}, S_OK, L"first", 1},
        {"type too long to read", {{first, L"VOICEVOICEVOICEVOICEVOICEVOICEVOICEVOICEVOICEVOICEVOICE"}}, S_OK,
         L"first", 1},
        {"two IM providers", {{first, L"IM"}, {second, L"IM"}, {third, L"VOICE"}}, S_OK, L"first", 3},
        {"subkeys that are no class id",
         {{L"Login", L"IM"}, {L"Ostrel.QuilletProvider", L"IM"}, {L"{not-a-class-id}", L"IM"}, {second, L"IM"}},
         S_OK, L"second", 1},
        {"a name too long for a class id", {{longName, L"IM"}, {first, L"IM"}}, S_OK, L"first", 1},
        {"classes that cannot be created",
         {{GuidText(kNobody), L"IM"}, {GuidText(kFailing), L"IM"}, {second, L"IM"}}, S_OK, L"second", 1},
        {"a provider without events", {{GuidText(kDeaf), L"IM"}, {second, L"IM"}}, S_OK, L"deaf", 2},
        {"only voice", {{first, L"VOICE"}, {third, L"VOICE"}}, E_FAIL, L"<none>", 2},
        {"nothing to create", {{GuidText(kNobody), L"IM"}, {L"Login", L"-"}}, E_FAIL, L"<none>", 0},
        {"an empty providers key", {{L"", L"-"}}, E_FAIL, L"<none>", 0},
        {"no providers key", {}, E_FAIL, L"<none>", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This removes the providers' key with everything below it, so a case without entries
        // really runs with no key at all.
        RegDeleteTreeW(m_hklm, L"SOFTWARE");
        for (const auto &e : c.entries)
            Entry(e.first, e.second);
        // Counts are compared with this starting value, so the expectations do not depend on the
        // counter being zero.
        const int liveBefore = CFakeProvider::s_live;
        {
            // Declared before `provider`, the session is destroyed after it, and both are gone at
            // the end of the block, where the live count must be back at its start.
            CComPtr<ITQSession> session = NewSession(m_dll);
            ASSERT_TRUE(session);
            // The marker tells an untouched out parameter from one set to null. It is replaced by
            // null after the failure is recorded, because the smart pointer below would call
            // AddRef through it.
            ITQIMProvider *raw = reinterpret_cast<ITQIMProvider *>(1);
            EXPECT_EQ(c.hr, session->GetIMProvider(&raw));
            if (raw == reinterpret_cast<ITQIMProvider *>(1)) {
                ADD_FAILURE() << "the out parameter was not set";
                raw = nullptr;
            }
            // The smart pointer adds a reference of its own, so the one handed out by
            // GetIMProvider is released right after. One reference is left, and the smart pointer
            // drops it.
            CComPtr<ITQIMProvider> provider(raw);
            if (raw)
                raw->Release();
            EXPECT_EQ(c.answered, NameOf(provider));
            EXPECT_EQ(liveBefore + c.created, CFakeProvider::s_live);
        }
        // The session's end released every provider it made.
        EXPECT_EQ(liveBefore, CFakeProvider::s_live);
    }
    EXPECT_EQ(S_OK, CallEntryOf(m_dll, "DllCanUnloadNow"));
}

TEST_F(Enumeration, ASecondCallAnswersTheSameProviderWithoutReadingTheRegistryAgain)
{
    Entry(GuidText(kFirst), L"IM");
    CComPtr<ITQSession> session = NewSession(m_dll);
    ASSERT_TRUE(session);
    CComPtr<ITQIMProvider> once, twice;
    ASSERT_EQ(S_OK, session->GetIMProvider(&once));
    // Taken while one caller holds the provider, this is the baseline for the second call, which
    // must add exactly one reference.
    const ULONG refs = RefCount(once);
    EXPECT_EQ(1, m_first.created);

    // The fixture changes: the session does not look.
    RegDeleteTreeW(m_hklm, L"SOFTWARE");
    // A session that read the registry again would now find the second provider and raise its
    // creation count.
    Entry(GuidText(kSecond), L"IM");
    ASSERT_EQ(S_OK, session->GetIMProvider(&twice));
    EXPECT_EQ(once.p, twice.p);
    EXPECT_EQ(refs + 1, RefCount(once));
    EXPECT_EQ(1, m_first.created);
    EXPECT_EQ(0, m_second.created);

    // Nothing found is final as well.
    RegDeleteTreeW(m_hklm, L"SOFTWARE");
    // A new session is needed here, since the first already has its answer.
    CComPtr<ITQSession> empty = NewSession(m_dll);
    CComPtr<ITQIMProvider> none;
    EXPECT_EQ(E_FAIL, empty->GetIMProvider(&none));
    // A usable provider now exists, but the failure is remembered: the second call fails too, and
    // the third class is never asked to create anything.
    Entry(GuidText(kThird), L"IM");
    EXPECT_EQ(E_FAIL, empty->GetIMProvider(&none));
    EXPECT_EQ(0, m_third.created);
    EXPECT_EQ(E_POINTER, empty->GetIMProvider(nullptr));
}

// The session's sinks receive each provider event with the very arguments
// and result the provider passed, in connection order; the broker's own sink
// is the provider's first.
class Forwarding : public Enumeration {
protected:
    void SetUp() override
    {
        Enumeration::SetUp();
        // A failed assertion in the base SetUp returns from that function only, so this one has to
        // stop by itself.
        if (HasFatalFailure())
            return;
        // The voice entry comes first in the registry, so m_first makes the voice provider and
        // m_second the one that the session answers.
        Entry(GuidText(kFirst), L"VOICE");
        Entry(GuidText(kSecond), L"IM");
        m_session = NewSession(m_dll);
        ASSERT_TRUE(m_session);
    }
    void TearDown() override
    {
        // The session's code lies in the library, so it has to be released before the base
        // TearDown frees that library.
        m_provider.Release();
        m_session.Release();
        Enumeration::TearDown();
    }

    void Connect()
    {
        // The session creates its providers and advises on them in this call, not at its own
        // creation. Sinks advised on the session earlier still receive the events, as the tests
        // show.
        ASSERT_EQ(S_OK, m_session->GetIMProvider(&m_provider));
        m_im = m_second.last;
        m_voice = m_first.last;
        ASSERT_TRUE(m_im && m_voice);
    }

    CComPtr<ITQSession> m_session;
    CComPtr<ITQIMProvider> m_provider;
    // Plain pointers that hold no reference: each is valid only while the session or someone else
    // keeps that provider alive.
    CFakeProvider *m_im = nullptr, *m_voice = nullptr;
    EventLog m_log;
};

TEST_F(Forwarding, PassesEveryEventOnInConnectionOrderWithItsOwnArguments)
{
    RecordingSink a(m_log, "a"), gone(m_log, "gone"), failing(m_log, "failing"), b(m_log, "b");
    DWORD ca = 0, cg = 0, cf = 0, cb = 0;
    ASSERT_EQ(S_OK, AdviseOn(m_session, &a, &ca));
    ASSERT_EQ(S_OK, AdviseOn(m_session, &gone, &cg));
    ASSERT_EQ(S_OK, AdviseOn(m_session, &failing, &cf));
    ASSERT_EQ(S_OK, AdviseOn(m_session, &b, &cb));
    // The sink leaves from the middle of the list, so the order checked below also shows that the
    // sinks around it keep their places.
    ASSERT_EQ(S_OK, UnadviseOn(m_session, cg));
    // Its failure must not end the round: `b` comes after it and still has to receive both events.
    failing.hr = E_FAIL;
    Connect();
    // The broker advised on both providers, the voice one too.
    EXPECT_EQ(1u, m_im->SinkCount());
    EXPECT_EQ(1u, m_voice->SinkCount());

    CComBSTR oldName(L"Old room");
    VARIANT args[3];
    for (VARIANT &v : args)
        VariantInit(&v);
    V_VT(&args[0]) = VT_BSTR;
    // The variant borrows the string and is never cleared; `oldName` frees it.
    V_BSTR(&args[0]) = oldName;
    V_VT(&args[1]) = VT_UNKNOWN;
    V_UNKNOWN(&args[1]) = nullptr;
    V_VT(&args[2]) = VT_I4;
    V_I4(&args[2]) = 7;
    DISPPARAMS params = {args, nullptr, 3, 0};
    VARIANT result;
    VariantInit(&result);
    // The provider sees one sink, the broker's, although three are advised on the session. That is
    // why Fire answers 1 while the log gains three entries.
    EXPECT_EQ(1, m_im->Fire(28, &params, &result));
    EXPECT_EQ(1, m_voice->Fire(3, &params, &result));

    std::vector<SeenEvent> seen = m_log.Snapshot();
    ASSERT_EQ(6u, seen.size());
    const char *order[] = {"a", "failing", "b", "a", "failing", "b"};
    // The first three entries come from the IM provider's event 28, the next three from the voice
    // provider's event 3.
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(order[i], seen[i].sink) << i;
        EXPECT_EQ(i < 3 ? 28 : 3, seen[i].id) << i;
        // Addresses are compared, not contents: the sinks must get the provider's own structures,
        // not copies made on the way.
        EXPECT_EQ(&params, seen[i].params) << i;
        EXPECT_EQ(&result, seen[i].result) << i;
    }
    ASSERT_EQ(3u, seen[0].args.size());
    EXPECT_STREQ(L"Old room", V_BSTR(&seen[0].args[0]));
    EXPECT_EQ(7, V_I4(&seen[0].args[2]));
    // An ordinary event's result is left as the sinks left it.
    EXPECT_EQ(VT_EMPTY, V_VT(&result));
    // The session keeps no reference to a sink after the call.
    EXPECT_EQ(2, a.Refs());
    // A sink's count starts at one for the test itself, so one means that the session has let go
    // of it.
    EXPECT_EQ(1, gone.Refs());
    // The sinks live on the stack: the session goes first.
    m_provider.Release();
    m_session.Release();
    EXPECT_EQ(1, a.Refs());
}

TEST_F(Forwarding, ServerConnectedAnswersGoOnWithoutSinksAndTheLastSinksAnswerWithThem)
{
    Connect();
    struct {
        DISPID id;
        VARTYPE vt;
        LONG value;
    } alone[] = {{15, VT_I4, 1}, {2, VT_EMPTY, 0}, {32, VT_EMPTY, 0}};
    // With no sink ever advised on the session, event 15 must come back as the number 1, while the
    // results of events 2 and 32 stay empty.
    for (const auto &c : alone) {
        VARIANT result;
        VariantInit(&result);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        EXPECT_EQ(1, m_im->Fire(c.id, &none, &result));
        EXPECT_EQ(c.vt, V_VT(&result)) << c.id;
        if (c.vt == VT_I4) {
            EXPECT_EQ(c.value, V_I4(&result)) << c.id;
        }
    }

    // With sinks each writes into the one result; the last answer stands.
    RecordingSink first(m_log, "first"), second(m_log, "second");
    // The two sinks answer differently, so the result shows whose answer stands: 0 is written
    // first and then replaced by 5.
    first.onInvoke = [](DISPID, VARIANT *r) {
        V_VT(r) = VT_I4;
        V_I4(r) = 0;
    };
    second.onInvoke = [](DISPID, VARIANT *r) {
        V_VT(r) = VT_I4;
        V_I4(r) = 5;
    };
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(S_OK, AdviseOn(m_session, &first, &c1));
    ASSERT_EQ(S_OK, AdviseOn(m_session, &second, &c2));
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    m_im->Fire(15, &none, &result);
    EXPECT_EQ(VT_I4, V_VT(&result));
    EXPECT_EQ(5, V_I4(&result));

    // A session whose sinks have all gone still has their slots: the answer
    // is left to the provider, which starts it at "go on".
    ASSERT_EQ(S_OK, UnadviseOn(m_session, c1));
    ASSERT_EQ(S_OK, UnadviseOn(m_session, c2));
    V_VT(&result) = VT_I4;
    V_I4(&result) = 1;
    m_im->Fire(15, &none, &result);
    EXPECT_EQ(1, V_I4(&result));
    // Both entries come from the one round fired while the sinks were advised; the last event
    // reached neither.
    EXPECT_EQ(2u, m_log.Size());
}

TEST_F(Forwarding, TheSessionsEndUnadvisesFromEveryProviderAndReleasesThem)
{
    Connect();
    RecordingSink client(m_log, "client");
    DWORD cookie = 0;
    // A client advising on the provider itself comes after the broker.
    ASSERT_EQ(S_OK, AdviseOn(m_provider, &client, &cookie));
    EXPECT_EQ(2u, m_im->SinkCount());
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The provider calls two sinks, but only one entry is logged: the broker's sink has nobody on
    // the session to pass the event to.
    EXPECT_EQ(2, m_im->Fire(4, &none, &result));
    ASSERT_EQ(1u, m_log.Size());

    // Counted while both providers live. The session's end takes one away, and the release of
    // m_provider the other.
    const int live = CFakeProvider::s_live;
    m_session.Release();
    // The voice provider went with the session; the client's provider lives
    // on with the client's own sink alone.
    EXPECT_EQ(live - 1, CFakeProvider::s_live);
    // m_im may still be used here because m_provider holds that provider. m_voice may not, as its
    // object has gone with the session.
    EXPECT_EQ(1u, m_im->SinkCount());
    EXPECT_EQ(1, m_im->Fire(4, &none, &result));
    EXPECT_EQ(S_OK, UnadviseOn(m_provider, cookie));
    m_provider.Release();
    EXPECT_EQ(live - 2, CFakeProvider::s_live);
    EXPECT_EQ(S_OK, CallEntryOf(m_dll, "DllCanUnloadNow"));
}

TEST_F(Forwarding, ASessionReleasedWhileAnEventIsPassedOnLetsThatEventFinish)
{
    Connect();
    // A slow sink on the session holds the voice provider's event (which
    // only the broker's record of it receives) until the session has gone.
    HANDLE inSink = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE goOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RecordingSink slow(m_log, "slow");
    slow.onInvoke = [&](DISPID, VARIANT *) {
        SetEvent(inSink);
        // The limit keeps a failed test from hanging for good. The sink runs on the firing thread,
        // so the test's own thread is free to release the session meanwhile.
        WaitForSingleObject(goOn, 10000);
    };
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, AdviseOn(m_session, &slow, &cookie));
    // The thread gets its own copy of the pointer, without a reference; only the broker's side
    // keeps the voice provider alive during the event.
    CFakeProvider *voice = m_voice;
    std::thread fire([voice] {
        VARIANT result;
        VariantInit(&result);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        voice->Fire(3, &none, &result);
    });
    // The session may be released only once the event is known to be inside the sink; otherwise
    // the test would not exercise the overlap.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(inSink, 10000));
    const int live = CFakeProvider::s_live;
    m_provider.Release();
    m_session.Release();
    // The instant-messaging provider went with the session; the record the
    // event is in, and the voice provider it holds, stay for that event.
    EXPECT_EQ(live - 1, CFakeProvider::s_live);
    SetEvent(goOn);
    // The voice provider's last reference may be dropped on the firing thread, so the count is
    // read only after that thread has ended.
    fire.join();
    EXPECT_EQ(live - 2, CFakeProvider::s_live);
    EXPECT_EQ(1u, m_log.Size());
    CloseHandle(inSink);
    CloseHandle(goOn);
    EXPECT_EQ(S_OK, CallEntryOf(m_dll, "DllCanUnloadNow"));
}

// The session's dual interface through IDispatch, with the library's own
// type information.
TEST_F(Forwarding, GetIMProviderThroughDispatchIdTwo)
{
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, m_session->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)));
    // GetIDsOfNames takes non-const strings, hence the cast on the literal.
    LPOLESTR name = const_cast<LPOLESTR>(L"GetIMProvider");
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(2, id);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr,
                                     nullptr));
    ASSERT_EQ(VT_UNKNOWN, V_VT(&result));
    // The dispatch call has already made the session enumerate. This second call must answer the
    // same provider, which gives the result something to be compared with.
    Connect();
    // COM promises a stable address only for IUnknown, so both pointers are asked for it before
    // they are compared.
    CComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, m_provider->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)));
    CComPtr<IUnknown> got;
    ASSERT_EQ(S_OK, V_UNKNOWN(&result)->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&got)));
    EXPECT_EQ(identity.p, got.p);
    // The result owns a reference to the provider, which is given back here.
    VariantClear(&result);

    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, m_session->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)));
    CComPtr<IConnectionPoint> point;
    // The session has a container, but it must refuse a connection point for any interface it does
    // not fire, here the property notifications.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IPropertyNotifySink, &point));
}

} // namespace
