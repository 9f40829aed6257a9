// The provider library loaded into this process: its export table, its
// resources, that it carries none of the tests' seams, and its registration
// into scratch keys that stand in for the classes root and the local
// machine.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "IMProvider.h"
#include "providertest.h"
#include "tqatl.h"
#include "tqatltestreg.h"
#include "tqatltestsink.h"

namespace {

::testing::Environment *const g_apartment = ::testing::AddGlobalTestEnvironment(new TestApartment);

// Loads the library afresh for each test and frees it afterwards. COM objects made in a test body
// are locals, so they are released before TearDown unloads the code they run in.
class ProviderLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dll = LoadLibraryW(L"TQCP32.dll");
        // A failed load skips the test body, but TearDown still runs, which is why it checks the
        // handle before freeing it.
        ASSERT_TRUE(m_dll);
    }
    void TearDown() override
    {
        if (m_dll)
            FreeLibrary(m_dll);
    }

    // A provider made by the library's own class factory.
    CComPtr<ITQIMProvider> Create()
    {
        // Going through the export instead of CoCreateInstance means the class need not be
        // registered and the object surely comes from m_dll. The step through void * avoids
        // compiler warnings about casting between unrelated function types.
        auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **)>(
            reinterpret_cast<void *>(GetProcAddress(m_dll, "DllGetClassObject")));
        CComPtr<IClassFactory> factory;
        CComPtr<ITQIMProvider> provider;
        // A failure at any step leaves the pointer null, so callers assert on the result before
        // using it.
        if (getClassObject &&
            SUCCEEDED(getClassObject(CLSID_TQIMProvider, IID_IClassFactory, reinterpret_cast<void **>(&factory))))
            factory->CreateInstance(nullptr, IID_ITQIMProvider, reinterpret_cast<void **>(&provider));
        return provider;
    }

    HMODULE m_dll = nullptr;
};

TEST_F(ProviderLibrary, ExportsExactlyTheFourEntryPointsByNameAsOrdinalsOneToFour)
{
    // The order matters: the name at index i must have ordinal i + 1, so DllRegisterServer at
    // index 2 is expected as ordinal 3.
    const char *names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
    for (WORD ordinal = 1; ordinal <= 4; ++ordinal) {
        FARPROC byName = GetProcAddress(m_dll, names[ordinal - 1]);
        ASSERT_TRUE(byName) << names[ordinal - 1];
        // MAKEINTRESOURCEA puts the ordinal in the low word of the name pointer, which
        // GetProcAddress then takes as a number instead of text.
        EXPECT_EQ(byName, GetProcAddress(m_dll, MAKEINTRESOURCEA(ordinal))) << names[ordinal - 1];
    }

    // The export directory of the mapped image: four functions from ordinal
    // 1, four names, under the library's own name.
    auto base = reinterpret_cast<const BYTE *>(m_dll);
    // The module handle is the address the image is mapped at, so a relative virtual address from
    // the headers becomes a pointer by adding base, with no section lookup.
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // Zero means there is no export directory; going on would read the DOS header as if it were
    // one.
    ASSERT_NE(0u, dir.VirtualAddress);
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    EXPECT_EQ(1u, exports->Base);
    // The loop above only shows that the four exist. The two counts rule out a fifth export,
    // including one that has an ordinal but no name.
    EXPECT_EQ(4u, exports->NumberOfFunctions);
    EXPECT_EQ(4u, exports->NumberOfNames);
    EXPECT_STREQ("TQCP32.dll", reinterpret_cast<const char *>(base + exports->Name));
}

TEST_F(ProviderLibrary, CarriesItsTypeLibraryScriptNameVersionAndManifest)
{
    EXPECT_TRUE(FindResourceW(m_dll, MAKEINTRESOURCEW(1), L"TYPELIB"));
    HRSRC script = FindResourceW(m_dll, MAKEINTRESOURCEW(105), L"REGISTRY");
    ASSERT_TRUE(script);
    // Resource data carries no terminating zero, so the length has to come from SizeofResource.
    std::string scriptText(static_cast<const char *>(LockResource(LoadResource(m_dll, script))),
                           SizeofResource(m_dll, script));
    EXPECT_NE(std::string::npos, scriptText.find("Ostrel.QuilletProvider.1"));

    wchar_t name[64] = {};
    // LoadStringW returns the characters copied without the terminator: "IMProvider" has 10.
    EXPECT_EQ(10, LoadStringW(m_dll, 100, name, 64));
    EXPECT_STREQ(L"IMProvider", name);

    // A library's manifest is resource 2 of its kind.
    HRSRC manifest = FindResourceW(m_dll, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(manifest);
    std::string manifestText(static_cast<const char *>(LockResource(LoadResource(m_dll, manifest))),
                             SizeofResource(m_dll, manifest));
    EXPECT_NE(std::string::npos, manifestText.find("level=\"asInvoker\""));

    // The version block is the version the provider answers.
    CComPtr<ITQIMProvider> provider = Create();
    ASSERT_TRUE(provider);
    // The parts of the version block are 16-bit words, never negative, so a number that GetVersion
    // left unwritten would stay -1 and fail the comparison.
    LONG version[3] = {-1, -1, -1};
    ASSERT_EQ(S_OK, provider->GetVersion(&version[0], &version[1], &version[2]));
    FileVersion block = VersionBlock(ModulePath(m_dll));
    ASSERT_TRUE(block.found);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(version[i], block.file[i]) << i;
        EXPECT_EQ(version[i], block.product[i]) << i;
    }

    // The type library's class: its default source is the event interface.
    CComPtr<ITypeLib> lib;
    // REGKIND_NONE loads the type library without registering it, so the check writes nothing to
    // the registry.
    ASSERT_EQ(S_OK, LoadTypeLibEx(ModulePath(m_dll).c_str(), REGKIND_NONE, &lib));
    CComPtr<ITypeInfo> coclass;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(CLSID_TQIMProvider, &coclass));
    TYPEATTR *attr = nullptr;
    ASSERT_EQ(S_OK, coclass->GetTypeAttr(&attr));
    // Copied out because attr belongs to the type information and may not be read after
    // ReleaseTypeAttr.
    const WORD implTypes = attr->cImplTypes;
    coclass->ReleaseTypeAttr(attr);
    bool defaultSource = false;
    for (UINT i = 0; i < implTypes; ++i) {
        INT flags = 0;
        HREFTYPE ref;
        CComPtr<ITypeInfo> impl;
        ASSERT_EQ(S_OK, coclass->GetImplTypeFlags(i, &flags));
        ASSERT_EQ(S_OK, coclass->GetRefTypeOfImplType(i, &ref));
        ASSERT_EQ(S_OK, coclass->GetRefTypeInfo(ref, &impl));
        TYPEATTR *implAttr = nullptr;
        ASSERT_EQ(S_OK, impl->GetTypeAttr(&implAttr));
        // Both flags must be set: a class can have one default interface that it implements and
        // another that it calls as a source. The mask ignores any further flags.
        if ((flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) ==
            (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
            defaultSource = IsEqualIID(DIID__ITQIMProviderEvents, implAttr->guid);
        impl->ReleaseTypeAttr(implAttr);
    }
    EXPECT_TRUE(defaultSource);
}

// The bytes of a file; empty when it cannot be read.
std::string FileBytes(const std::wstring &path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[65536];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count ends the loop, not
    // the return value alone.
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

// Gives ASCII text the bytes it has as a wide literal in a little-endian binary, without a
// terminator: "TQ" becomes 54 00 51 00.
std::string Utf16Bytes(const char *text)
{
    std::string out;
    // The zero is added as a char; as the string literal "\0" it would append nothing.
    for (; *text; ++text)
        out += std::string(1, *text) + '\0';
    return out;
}

TEST_F(ProviderLibrary, TheDeliverableCarriesNoTestSeamWhileTheTestCopyDoes)
{
    // The names the seams read (tqseams.h): environment variables and the
    // program's table export. The copy the end-to-end test loads has them,
    // so that their absence here is no accident of the search.
    const std::string names[] = {Utf16Bytes("TQ_IPHELPER"), Utf16Bytes("TQ_PASSWORDKEY"), "TqTestIpHelper"};
    const std::string deliverable = FileBytes(ModulePath(m_dll));
    std::wstring folder = ModulePath(m_dll);
    // The + 1 keeps the trailing separator, so the relative path of the test copy can be appended
    // directly.
    folder.erase(folder.find_last_of(L"\\/") + 1);
    const std::string testCopy = FileBytes(folder + L"e2e\\TQCP32.dll");
    // An empty string contains none of the names, so without this check an unreadable deliverable
    // would pass the search below.
    ASSERT_FALSE(deliverable.empty());
    ASSERT_FALSE(testCopy.empty());
    for (const std::string &name : names) {
        EXPECT_EQ(std::string::npos, deliverable.find(name)) << name.c_str();
        EXPECT_NE(std::string::npos, testCopy.find(name)) << name.c_str();
    }
}

// Registration with HKCR and HKLM redirected to scratch keys, among keys of
// others that must survive.
class ProviderRegistration : public ProviderLibrary {
protected:
    void SetUp() override
    {
        // Clears what an interrupted run may have left, since the tests compare whole trees.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TqProviderScratch");
        m_hkcr = Plant(HKEY_CURRENT_USER, L"Software\\TqProviderScratch\\hkcr");
        m_hklm = Plant(HKEY_CURRENT_USER, L"Software\\TqProviderScratch\\hklm");
        ASSERT_TRUE(m_hkcr && m_hklm);
        // TypeLib and Interface are planted because Added skips only what lies below them; if
        // registration had to create the two keys themselves, they would count as new.
        for (const wchar_t *k : {L"CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32", L"TypeLib",
                                 L"Interface", L"Ostrel.Other"})
            RegCloseKey(Plant(m_hkcr, k));
        RegCloseKey(Plant(m_hklm, L"SOFTWARE\\Ostrel\\Other"));
        RegCloseKey(Plant(m_hklm, kOtherProvider, L"Type", L"IM"));
        RegCloseKey(Plant(m_hklm, L"SOFTWARE\\Ostrel\\Quillet\\Login", L"UserID", L"ann"));
        // The scratch keys are filled first and the library is loaded last, so the redirection
        // already holds when any of its code runs.
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, m_hkcr));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_hklm));
        ProviderLibrary::SetUp();
    }
    void TearDown() override
    {
        // A null key restores the default mapping. The redirection covers the whole process, so
        // later tests would otherwise still use the scratch keys.
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        ProviderLibrary::TearDown();
        RegCloseKey(m_hkcr);
        RegCloseKey(m_hklm);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TqProviderScratch");
    }

    // Creates a key, with one text value when `name` is given.
    static HKEY Plant(HKEY root, const wchar_t *path, const wchar_t *name = nullptr, const wchar_t *value = nullptr)
    {
        // RegCreateKeyExW also creates missing parent keys, so one call plants a whole path. The
        // caller closes the returned handle.
        HKEY h = nullptr;
        RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        if (h && name)
            RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                           (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
        return h;
    }
    // The keys of `after` that are new or changed against `before`, outside
    // the type library's own subtrees.
    static std::map<std::wstring, std::wstring> Added(const std::map<std::wstring, std::wstring> &before,
                                                      const std::map<std::wstring, std::wstring> &after)
    {
        // Maps a key's path to the text of its values, so an existing key that gains a value
        // counts too: SOFTWARE\Ostrel\Quillet exists as a parent of planted keys and is reported
        // once it gets its default value. Removed keys are not reported.
        std::map<std::wstring, std::wstring> out;
        for (const auto &k : after) {
            if (k.first.rfind(L"TypeLib\\", 0) == 0 || k.first.rfind(L"Interface\\", 0) == 0)
                continue;
            auto b = before.find(k.first);
            if (b == before.end() || b->second != k.second)
                out.insert(k);
        }
        return out;
    }

    // Lies beside the provider's own key under the same parent, so an unregistration that deleted
    // the parent would be noticed.
    static constexpr const wchar_t *kOtherProvider = L"SOFTWARE\\Ostrel\\Quillet\\{00000000-1111-2222-3333-555555555555}";
    HKEY m_hkcr = nullptr, m_hklm = nullptr;
};

TEST_F(ProviderRegistration, WritesExactlyItsKeysAndUnregistrationKeepsWhatOthersOwn)
{
    const auto classesBefore = Tree(m_hkcr), machineBefore = Tree(m_hklm);
    ASSERT_EQ(S_OK, CallEntry("DllRegisterServer"));

    const std::wstring clsid = GuidText(CLSID_TQIMProvider), libid = GuidText(LIBID_QuilletProviderLib);
    const std::wstring cls = L"CLSID\\" + clsid;
    // Values read as name=type:text. The default value has an empty name and type 1 is REG_SZ,
    // hence "=1:"; a key without values, such as Programmable, maps to empty text.
    const std::wstring sz = L"=1:";
    const std::map<std::wstring, std::wstring> classes = {
        {L"Ostrel.QuilletProvider.1", sz + L"Ostrel Quillet Provider\n"},
        {L"Ostrel.QuilletProvider.1\\CLSID", sz + clsid + L"\n"},
        {L"Ostrel.QuilletProvider", sz + L"Ostrel Quillet Provider\n"},
        {L"Ostrel.QuilletProvider\\CLSID", sz + clsid + L"\n"},
        {L"Ostrel.QuilletProvider\\CurVer", sz + L"Ostrel.QuilletProvider.1\n"},
        {cls, sz + L"Ostrel Quillet Provider\n"},
        {cls + L"\\ProgID", sz + L"Ostrel.QuilletProvider.1\n"},
        {cls + L"\\VersionIndependentProgID", sz + L"Ostrel.QuilletProvider\n"},
        {cls + L"\\Programmable", L""},
        {cls + L"\\NotInsertable", L""},
        {cls + L"\\InprocServer32", sz + ModulePath(m_dll) + L"\nThreadingModel=1:Apartment\n"},
        {cls + L"\\TypeLib", sz + libid + L"\n"},
    };
    EXPECT_EQ(classes, Added(classesBefore, Tree(m_hkcr)));
    const std::map<std::wstring, std::wstring> machine = {
        {L"SOFTWARE\\Ostrel\\Quillet", sz + L"Ostrel Quillet Providers\n"},
        {L"SOFTWARE\\Ostrel\\Quillet\\" + clsid, sz + L"Ostrel Quillet\nType=1:IM\n"},
    };
    EXPECT_EQ(machine, Added(machineBefore, Tree(m_hklm)));
    // The type library, under the word size of the loaded library.
    EXPECT_EQ(ModulePath(m_dll), ValueText(m_hkcr, L"TypeLib\\" + libid + L"\\1.0\\0\\" +
                                                      (sizeof(void *) == 8 ? L"win64" : L"win32")));

    ASSERT_EQ(S_OK, CallEntry("DllUnregisterServer"));
    // Compared whole, without Added, so the type library and interface keys must be gone as well.
    EXPECT_EQ(classesBefore, Tree(m_hkcr));
    // The providers' key keeps its value, the login and the other provider.
    auto machineAfter = machineBefore;
    machineAfter[L"SOFTWARE\\Ostrel\\Quillet"] = sz + L"Ostrel Quillet Providers\n";
    EXPECT_EQ(machineAfter, Tree(m_hklm));
    EXPECT_EQ(L"IM", ValueText(m_hklm, kOtherProvider, L"Type"));
}

} // namespace
