// The provider against the fake engine in its folder: the copy of the
// provider library there, created through its class object, binds its
// engine imports to the fake; and a handle wrapper gives the fake's handle
// back exactly once, read through the fake's ledger.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IMProvider.h"
#include "fakeengine.h"
#include "providertest.h"
#include "tqatl.h"
#include "tqatltestsink.h"
#include "tqdevice.h"
#include "tqwrapper.h"

namespace {

::testing::Environment *const g_apartment = ::testing::AddGlobalTestEnvironment(new TestApartment);

// The folder of this program, with its trailing separator.
std::wstring OwnFolder()
{
    const std::wstring path = ModulePath(nullptr);
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// The file of the module that holds `address`.
std::wstring ModuleOf(const void *address)
{
    HMODULE m = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &m))
        return L"";
    return ModulePath(m);
}

// The bound addresses of every function `module` imports from `dll`.
std::vector<const void *> BoundImports(HMODULE module, const char *dll)
{
    std::vector<const void *> out;
    auto base = reinterpret_cast<const BYTE *>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
    for (; dir.VirtualAddress && desc->Name; ++desc) {
        if (_stricmp(reinterpret_cast<const char *>(base + desc->Name), dll) != 0)
            continue;
        for (auto thunk = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + desc->FirstThunk);
             thunk->u1.Function; ++thunk)
            out.push_back(reinterpret_cast<const void *>(thunk->u1.Function));
    }
    return out;
}

bool SameFile(const std::wstring &a, const std::wstring &b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

TEST(ProviderFakeEngine, CopyBesideTheFakeIsCreatedThroughItsClassObjectAndBindsTheFake)
{
    FakeEngineReset();
    const std::wstring copy = OwnFolder() + L"TQCP32.dll";
    HMODULE dll = LoadLibraryW(copy.c_str());
    ASSERT_TRUE(dll) << GetLastError();
    EXPECT_TRUE(SameFile(copy, ModulePath(dll)));

    // Every engine function the copy imports is bound into this folder's
    // tqenv2.dll, the fake, and not the real engine one folder up.
    const std::vector<const void *> bound = BoundImports(dll, "tqenv2.dll");
    EXPECT_FALSE(bound.empty());
    for (const void *fn : bound)
        EXPECT_TRUE(SameFile(OwnFolder() + L"tqenv2.dll", ModuleOf(fn)));

    using GetClassObject = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);
    auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void *>(GetProcAddress(dll, "DllGetClassObject")));
    ASSERT_TRUE(getClassObject);
    {
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, getClassObject(CLSID_TQIMProvider, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
        CComPtr<ITQIMProvider> provider;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITQIMProvider, reinterpret_cast<void **>(&provider)));
        CComBSTR name;
        ASSERT_EQ(S_OK, provider->GetName(&name));
        EXPECT_STREQ(L"Ostrel Quillet", name);
    }
    // The provider starts the engine when it is made (its client key is
    // then made while the person types) and stops it at its final release:
    // nothing else reached the fake.
    EXPECT_EQ(1u, FakeEngineCallCount("TQInitialize"));
    EXPECT_EQ(1u, FakeEngineCallCount("TQSetTextEncoding"));
    EXPECT_EQ(1u, FakeEngineCallCount("TQDeInitialize"));
    EXPECT_EQ(3u, FakeEngineCallCount(nullptr));

    using CanUnloadNow = HRESULT(STDAPICALLTYPE *)();
    auto canUnload = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void *>(GetProcAddress(dll, "DllCanUnloadNow")));
    ASSERT_TRUE(canUnload);
    EXPECT_EQ(S_OK, canUnload());
    FreeLibrary(dll);
}

// A wrapper over a handle the fake handed out gives it back once, at its
// final release; a wrapper over handle 0 calls no release at all.
TEST(ProviderFakeEngine, WrapperGivesTheFakesHandleBackOnceAtItsFinalRelease)
{
    CComModule module;
    for (RKMM_HANDLE scripted : {(RKMM_HANDLE)0x4001, (RKMM_HANDLE)0}) {
        FakeEngineReset();
        FakeEngineScriptOutHandle("TQGetDevice", 2, scripted);
        RKMM_HANDLE handle = 7;
        ASSERT_EQ(0, TQGetDevice(0x5001, 0, &handle));
        ASSERT_EQ(scripted, handle);
        EXPECT_EQ(scripted ? 1u : 0u, FakeEngineLedgerOpen("device"));

        ITQDevice *device = nullptr;
        ASSERT_EQ(S_OK, (tqWrapperCreate<CTQDevice>(handle, &device, nullptr)));
        device->AddRef();
        EXPECT_EQ(1u, device->Release());
        EXPECT_EQ(0u, FakeEngineCallCount("TQReleaseDevice"));
        EXPECT_EQ(0u, device->Release());

        EXPECT_EQ(scripted ? 1u : 0u, FakeEngineCallCount("TQReleaseDevice")) << scripted;
        EXPECT_EQ(0u, FakeEngineLedgerOpen("device"));
        char text[2048];
        EXPECT_EQ(0u, FakeEngineLedgerFaults(text, sizeof text)) << text;
    }
    FakeEngineReset();
}

} // namespace
