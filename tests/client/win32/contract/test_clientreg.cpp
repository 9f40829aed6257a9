// The client's two registry scripts run through the registrar, as the
// registration run applies them, with HKCR and HKLM redirected to scratch
// keys that already hold keys of other programs: every key and value
// written, a second registration changing nothing, stale keys below the
// replaced ones gone, and unregistration taking away the product's keys
// only. Then the type library's registration, through which COM marshals
// the interfaces between the client and the programs that drive it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "TQClient.h"
#include "contract_typelib.h"
#include "providertest.h"
#include "tqatlreg.h"
#include "tqatltestreg.h"

namespace {

const wchar_t kScratch[] = L"Software\\TqClientRegScratch";
// A path with blanks, where an unquoted command line would be ambiguous.
const wchar_t kModule[] = L"C:\\Program Files\\Ostrel Quillet\\TQCL32.exe";
const wchar_t kButton[] = L"{685AAF7B-664B-4E57-928E-0A3A76A96CA7}";
const UINT kMachineScript = 200, kClassesScript = 201;
const wchar_t kExtensions[] = L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";

class ClientRegistration : public testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        m_hkcr = Plant(HKEY_CURRENT_USER, std::wstring(kScratch) + L"\\hkcr");
        m_hklm = Plant(HKEY_CURRENT_USER, std::wstring(kScratch) + L"\\hklm");
        ASSERT_TRUE(m_hkcr && m_hklm);
        // Other programs' keys beside the client's.
        Plant(m_hkcr, L"AppID\\{00000000-1111-2222-3333-444444444444}", L"Other");
        Plant(m_hkcr, L"CLSID\\{00000000-1111-2222-3333-444444444444}\\LocalServer32", L"other.exe");
        Plant(m_hkcr, L"Other.Program", L"Other");
        Plant(m_hkcr, L"Interface\\{00000000-1111-2222-3333-666666666666}", L"IOther");
        Plant(m_hkcr, L"TypeLib\\{00000000-1111-2222-3333-777777777777}", L"");
        Plant(m_hklm, L"SOFTWARE\\Clients\\IM", L"Other Messenger");
        Plant(m_hklm, L"SOFTWARE\\Clients\\IM\\Other Messenger", L"Other Messenger");
        Plant(m_hklm, std::wstring(kExtensions) + L"\\{00000000-1111-2222-3333-555555555555}", L"");
        m_others = Snapshot();
        // What an older installation left inside the keys that registration
        // replaces.
        for (const std::wstring &k : StaleKeys())
            Plant(k[0] == L'S' ? m_hklm : m_hkcr, k, L"stale");
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, m_hkcr));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_hklm));
    }
    void TearDown() override
    {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(m_hkcr);
        RegCloseKey(m_hklm);
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    }

    static std::vector<std::wstring> StaleKeys()
    {
        return {L"CLSID\\" + GuidText(CLSID_TQClient) + L"\\InprocServer32",
                L"CLSID\\" + GuidText(DIID__ITQClientEvents) + L"\\Old",
                L"Ostrel.QuilletClient\\Old",
                L"Ostrel.QuilletClient.1\\Old",
                L"SOFTWARE\\Clients\\IM\\Ostrel Quillet\\Old",
                L"SOFTWARE\\Clients\\IM\\Ostrel Quillet\\InstallInfo\\Old",
                std::wstring(kExtensions) + L"\\" + kButton + L"\\Old"};
    }

    // Creates a key with a default text value; the key stays open only
    // when it is a root of the redirection.
    static HKEY Plant(HKEY root, const std::wstring &path, const wchar_t *value = nullptr)
    {
        HKEY h = nullptr;
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        if (h && value) {
            RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                           (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
            RegCloseKey(h);
            return nullptr;
        }
        return h;
    }

    // A key's value lines in name order: the registry keeps no order.
    static std::wstring SortedLines(const std::wstring &values)
    {
        std::vector<std::wstring> lines;
        for (size_t at = 0, end; at < values.size(); at = end + 1) {
            end = values.find(L'\n', at);
            lines.push_back(values.substr(at, end - at + 1));
        }
        std::sort(lines.begin(), lines.end());
        std::wstring out;
        for (const std::wstring &line : lines)
            out += line;
        return out;
    }

    // Both hives in one map, their keys prefixed with HKCR\ and HKLM\.
    std::map<std::wstring, std::wstring> Snapshot() const
    {
        std::map<std::wstring, std::wstring> out;
        for (const auto &k : Tree(m_hkcr))
            out[L"HKCR\\" + k.first] = SortedLines(k.second);
        for (const auto &k : Tree(m_hklm))
            out[L"HKLM\\" + k.first] = SortedLines(k.second);
        return out;
    }

    static HRESULT Run(BOOL doRegister)
    {
        CComRegistrar reg;
        reg.AddReplacement(L"MODULE", kModule);
        HRESULT hr = reg.RunResource(GetModuleHandleW(nullptr), kMachineScript, doRegister);
        return SUCCEEDED(hr) ? reg.RunResource(GetModuleHandleW(nullptr), kClassesScript, doRegister) : hr;
    }

    HKEY m_hkcr = nullptr, m_hklm = nullptr;
    std::map<std::wstring, std::wstring> m_others;
};

TEST_F(ClientRegistration, WritesItsKeysAfreshAndRemovesOnlyThem)
{
    ASSERT_EQ(S_OK, Run(TRUE));

    const std::wstring sz = L"=1:", module = kModule, quoted = L"\"" + module + L"\"";
    const std::wstring appId = GuidText(DIID__ITQClientEvents), clsid = GuidText(CLSID_TQClient);
    const std::wstring name = sz + L"Ostrel Quillet Client\n", withAppId = name + L"AppID=1:" + appId + L"\n";
    const std::wstring cls = L"HKCR\\CLSID\\" + clsid, appCls = L"HKCR\\CLSID\\" + appId;
    const std::wstring im = L"HKLM\\SOFTWARE\\Clients\\IM", product = im + L"\\Ostrel Quillet";
    const std::wstring regServer = quoted + L" /RegServer\n";
    const std::map<std::wstring, std::wstring> written = {
        {L"HKCR\\AppID\\" + appId, name},
        {L"HKCR\\AppID\\TQCL32.EXE", withAppId},
        {appCls, withAppId},
        {appCls + L"\\LocalServer", sz + quoted + L"\n"},
        {appCls + L"\\LocalServer32", sz + quoted + L"\n"},
        {cls, withAppId},
        {cls + L"\\ProgID", sz + L"Ostrel.QuilletClient.1\n"},
        {cls + L"\\VersionIndependentProgID", sz + L"Ostrel.QuilletClient\n"},
        {cls + L"\\Programmable", L""},
        {cls + L"\\LocalServer", sz + quoted + L"\n"},
        {cls + L"\\LocalServer32", sz + quoted + L"\n"},
        {cls + L"\\InprocHandler32", sz + L"ole32.dll\n"},
        {cls + L"\\TypeLib", sz + GuidText(LIBID_OstrelQuilletClientLib) + L"\n"},
        {L"HKCR\\Ostrel.QuilletClient", name},
        {L"HKCR\\Ostrel.QuilletClient\\CLSID", sz + clsid + L"\n"},
        {L"HKCR\\Ostrel.QuilletClient\\CurVer", sz + L"Ostrel.QuilletClient.1\n"},
        {L"HKCR\\Ostrel.QuilletClient.1", name},
        {L"HKCR\\Ostrel.QuilletClient.1\\CLSID", sz + clsid + L"\n"},
        {im, sz + L"Ostrel Quillet\n"},
        {product, sz + L"Ostrel Quillet\nDefaultIcon=1:" + module + L",0\n"},
        {product + L"\\InstallInfo", L"IconsVisible=4:1\nReinstallCommand=1:" + regServer +
                                         L"HideIconsCommand=1:" + regServer + L"ShowIconsCommand=1:" + regServer},
        {L"HKLM\\" + std::wstring(kExtensions) + L"\\" + kButton,
         L"ButtonText=1:Ostrel Quillet\nMenuText=1:Ostrel Quillet\n"
         L"clsid=1:{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}\nDefault Visible=1:YES\nExec=1:" +
             module + L"\nIcon=1:" + module + L",51\nHotIcon=1:" + module + L",50\n"},
    };
    // Exactly the others' keys and the client's: the stale keys are gone.
    auto expected = m_others;
    for (const auto &k : written)
        expected[k.first] = SortedLines(k.second);
    const auto registered = Snapshot();
    EXPECT_EQ(expected, registered);

    ASSERT_EQ(S_OK, Run(TRUE));
    EXPECT_EQ(registered, Snapshot());

    // Unregistration leaves the keys that others share (Clients\IM with the
    // default it was given, AppID, CLSID, SOFTWARE, Microsoft, Internet
    // Explorer, Extensions) and everything of the other programs.
    ASSERT_EQ(S_OK, Run(FALSE));
    expected = m_others;
    expected[im] = sz + L"Ostrel Quillet\n";
    EXPECT_EQ(expected, Snapshot());
    // Unregistering what is gone is no error.
    EXPECT_EQ(S_OK, Run(FALSE));
}

// Registering the library gives every interface the automation marshaler
// (dual interfaces and the events alike) under the library's version 2.0.
TEST_F(ClientRegistration, TypeLibraryMarshalsEveryInterface)
{
    const std::wstring oleAutomation = L"{00020424-0000-0000-C000-000000000046}";
    const std::wstring dispatchOnly = L"{00020420-0000-0000-C000-000000000046}";
    const struct {
        const IID *iid;
        const wchar_t *marshaler;
    } interfaces[] = {
        {&IID_ITQClient, oleAutomation.c_str()},        {&IID_ITQClient2, oleAutomation.c_str()},
        {&IID_ITQCContact, oleAutomation.c_str()},      {&IID_ITQCContact2, oleAutomation.c_str()},
        {&IID_ITQCConversation, oleAutomation.c_str()}, {&IID_ITQCConversation2, oleAutomation.c_str()},
        {&IID_ITQCFolder, oleAutomation.c_str()},       {&IID_ITQCInstantMessage, oleAutomation.c_str()},
        {&DIID__ITQClientEvents, dispatchOnly.c_str()},
    };
    Ref<ITypeLib> lib;
    ASSERT_HRESULT_SUCCEEDED(LoadLibraryBeside(L"TQClient.tlb", lib));
    std::wstring file = FileBeside(L"TQClient.tlb");
    const auto before = Snapshot();
    ASSERT_HRESULT_SUCCEEDED(RegisterTypeLib(lib.get(), &file[0], nullptr));

    const std::wstring libid = GuidText(LIBID_OstrelQuilletClientLib);
    EXPECT_EQ(L"Ostrel Quillet Client 2.0 Type Library", ValueText(m_hkcr, L"TypeLib\\" + libid + L"\\2.0"));
    for (const auto &itf : interfaces) {
        const std::wstring key = L"Interface\\" + GuidText(*itf.iid);
        SCOPED_TRACE(key.c_str());
        EXPECT_EQ(itf.marshaler, ValueText(m_hkcr, key + L"\\ProxyStubClsid32"));
        EXPECT_EQ(libid, ValueText(m_hkcr, key + L"\\TypeLib"));
        EXPECT_EQ(L"2.0", ValueText(m_hkcr, key + L"\\TypeLib", L"Version"));
    }

    TLIBATTR *attr;
    ASSERT_HRESULT_SUCCEEDED(lib->GetLibAttr(&attr));
    EXPECT_HRESULT_SUCCEEDED(UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                                               attr->syskind));
    lib->ReleaseTLibAttr(attr);
    EXPECT_EQ(before, Snapshot());
}

} // namespace
