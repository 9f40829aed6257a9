// The registration run against the test's own registry (its own
// HKEY_CURRENT_USER, and HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE redirected
// into it): RegServer writes the automation server, the machine's client
// entry, the "tqim:" scheme, the sound events and their labels and switches
// starting with Windows on for a new user; a second registration keeps the
// user's choices; Clean takes away the COM part only, UnregServer the rest;
// a failing COM part leaves the user's part registered. The registered
// sounds play through the client's sound seam.
#include <gtest/gtest.h>

#include <mmsystem.h>
#include <sddl.h>

#include <utility>
#include <vector>

#include <string>

#include "TQClient.h"
#include "util/clutilfiles.h"
#include "util/clutilhost.h"
#include "util/clutilsound.h"
#include "util/clutilsoundplayer.h"
#include "program/regrun.h"
#include "program/soundevents.h"
#include "tqatlmodule.h"
#include "program/tqclscripts.h"
#include "core/tqrestext.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

bool g_failClassRegistration;

// The automation class of the program's object map: its own script is the
// classes script again, as the program's class has it.
HRESULT WINAPI UpdateClientClass(BOOL doRegister)
{
    if (g_failClassRegistration)
        return E_FAIL;
    return CComModule::Current()->UpdateRegistryFromResource(IDR_CLIENT_CLASSES, doRegister);
}

HRESULT WINAPI NoInstance(void *, REFIID, void **out)
{
    *out = nullptr;
    return E_NOTIMPL;
}

const TQ_OBJMAP_ENTRY kObjectMap[] = {{&CLSID_TQClient, UpdateClientClass, NoInstance}, {nullptr, nullptr, nullptr}};

CComModule g_module;

const wchar_t kTypeLib[] = L"TypeLib\\{0885B0A3-ACCE-4081-84E5-BF0E3A7E47B2}";
const wchar_t kClientClass[] = L"CLSID\\{FD17DD59-041B-4CDA-A2CF-ED3FAFDB7D07}";
const wchar_t kImClient[] = L"SOFTWARE\\Clients\\IM\\Ostrel Quillet";
const wchar_t kScheme[] = L"Software\\Classes\\tqim";
const wchar_t kSettings[] = L"SOFTWARE\\Ostrel\\Quillet";
const wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kNone[] = L"(none)";
const wchar_t kAppId[] = L"AppID\\{9E085D4C-A437-4A03-A9B0-D93E7397D049}";

// The allowing entries of a binary security descriptor value: each SID as
// text with its access mask; one entry "(none)" when the value or its
// list is missing, or an entry of another kind is in it.
std::vector<std::pair<std::wstring, DWORD>> Allowed(const wchar_t *name)
{
    std::vector<std::pair<std::wstring, DWORD>> out;
    BYTE buf[1024];
    DWORD size = sizeof buf;
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (RegGetValueW(HKEY_CLASSES_ROOT, kAppId, name, RRF_RT_REG_BINARY, nullptr, buf, &size) != ERROR_SUCCESS ||
        !IsValidSecurityDescriptor(buf) || !GetSecurityDescriptorDacl(buf, &present, &acl, &defaulted) || !present ||
        !acl)
        return {{kNone, 0}};
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACE_HEADER *ace = nullptr;
        GetAce(acl, i, reinterpret_cast<void **>(&ace));
        if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return {{kNone, 0}};
        ACCESS_ALLOWED_ACE *allowed = reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace);
        wchar_t *sid = nullptr;
        ConvertSidToStringSidW(&allowed->SidStart, &sid);
        out.emplace_back(sid ? sid : L"?", allowed->Mask);
        LocalFree(sid);
    }
    return out;
}

// A text value, or "(none)" when the key or the value is missing.
std::wstring Value(HKEY root, const std::wstring &key, const wchar_t *name = nullptr)
{
    wchar_t buf[1024];
    DWORD size = sizeof buf;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return kNone;
    return buf;
}

bool Exists(HKEY root, const std::wstring &key)
{
    HKEY h;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

void Plant(HKEY root, const std::wstring &key, const wchar_t *name, const wchar_t *value)
{
    HKEY h;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                   (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

std::wstring EventKey(const SoundEvent &e)
{
    return std::wstring(kSoundAppKey) + L"\\" + e.name;
}

std::wstring Text(const _bstr_t &t)
{
    return t.length() ? std::wstring((const wchar_t *)t) : L"";
}

class SignedInHost : public UtilityHost {
public:
    bool IsSignedIn() override { return true; }
    long OwnAvailability() override { return 64; }
};

class Registration : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(wb::UseResourceLibrary(L"TQCLEN.DLL"));
        ASSERT_HRESULT_SUCCEEDED(g_module.Init(kObjectMap, GetModuleHandleW(nullptr), &LIBID_OstrelQuilletClientLib));
    }
    static void TearDownTestSuite()
    {
        g_module.Term();
        wb::DropResourceLibrary();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_user.ok);
        g_failClassRegistration = false;
        m_hkcr = Redirect(HKEY_CLASSES_ROOT, L"Scratch\\hkcr");
        m_hklm = Redirect(HKEY_LOCAL_MACHINE, L"Scratch\\hklm");
        ASSERT_TRUE(m_hkcr && m_hklm);
        m_quoted = L"\"" + ProgramPath() + L"\"";
    }
    void TearDown() override
    {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(m_hkcr);
        RegCloseKey(m_hklm);
    }

    // The hive `root` becomes a key of the test's own HKEY_CURRENT_USER.
    static HKEY Redirect(HKEY root, const wchar_t *path)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return nullptr;
        RegOverridePredefKey(root, key);
        return key;
    }

    wb::UserHive m_user{L"regrun"};
    HKEY m_hkcr = nullptr, m_hklm = nullptr;
    std::wstring m_quoted; // the program's path in double quotes
};

TEST_F(Registration, RegServerRegistersTheClientForTheMachineAndTheUser)
{
    // What an older version left, and another program's sound label.
    Plant(HKEY_CLASSES_ROOT, L"CLSID\\{3C5B1A86-8E0F-4D7B-9A53-2E4F6C1D7B90}\\LocalServer32", nullptr, L"old.exe");
    Plant(HKEY_CLASSES_ROOT, L"IMClient.IMClientApi\\CLSID", nullptr, L"{3C5B1A86-8E0F-4D7B-9A53-2E4F6C1D7B90}");
    Plant(HKEY_CLASSES_ROOT, L"IMClient.IMClientApi.1", nullptr, L"old");

    RegisterClient();

    // The machine's instant-messaging client and the automation server.
    EXPECT_EQ(L"Ostrel Quillet", Value(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Clients\\IM"));
    EXPECT_EQ(m_quoted + L" /RegServer",
              Value(HKEY_LOCAL_MACHINE, std::wstring(kImClient) + L"\\InstallInfo", L"ReinstallCommand"));
    EXPECT_EQ(m_quoted, Value(HKEY_CLASSES_ROOT, std::wstring(kClientClass) + L"\\LocalServer32"));
    EXPECT_EQ(L"{FD17DD59-041B-4CDA-A2CF-ED3FAFDB7D07}", Value(HKEY_CLASSES_ROOT, L"Ostrel.QuilletClient\\CLSID"));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, kTypeLib));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, L"CLSID\\{3C5B1A86-8E0F-4D7B-9A53-2E4F6C1D7B90}"));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, L"IMClient.IMClientApi"));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, L"IMClient.IMClientApi.1"));

    // Only the interactive user (S-1-5-4) may start the server, from this
    // machine (execute 1, local 2, activate locally 8); it and COM's
    // service account (S-1-5-18) may call it.
    using Entries = std::vector<std::pair<std::wstring, DWORD>>;
    EXPECT_EQ((Entries{{L"S-1-5-4", 0xB}}), Allowed(L"LaunchPermission"));
    EXPECT_EQ((Entries{{L"S-1-5-4", 0x3}, {L"S-1-5-18", 0x3}}), Allowed(L"AccessPermission"));

    // The "tqim:" scheme starts the program with the URL.
    EXPECT_EQ(L"", Value(HKEY_CURRENT_USER, kScheme, L"URL Protocol"));
    EXPECT_EQ(m_quoted + L" \"%1\"", Value(HKEY_CURRENT_USER, std::wstring(kScheme) + L"\\shell\\open\\command"));

    // Sound events: labels, the default files, empty for the presence events.
    EXPECT_EQ(Text(LoadAppTitle()), Value(HKEY_CURRENT_USER, kSoundAppKey));
    for (const SoundEvent &e : kSoundEvents) {
        std::wstring label = Text(LoadResString(e.label));
        EXPECT_FALSE(label.empty());
        EXPECT_EQ(label, Value(HKEY_CURRENT_USER, EventKey(e))) << e.name;
        EXPECT_EQ(label, Value(HKEY_CURRENT_USER, std::wstring(kEventLabelsKey) + L"\\" + e.name)) << e.name;
        std::wstring wave = e.registeredWithFile ? Text(DefaultEventSound(e)) : L"";
        EXPECT_EQ(wave, Value(HKEY_CURRENT_USER, EventKey(e) + L"\\.current")) << e.name;
    }

    // A new user's settings key, and the client starts with Windows.
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, kSettings));
    EXPECT_EQ(m_quoted, Value(HKEY_CURRENT_USER, kRun, L"Tarnwick Quillet"));
}

TEST_F(Registration, RegisteringAgainKeepsTheUsersChoices)
{
    RegisterClient();
    const SoundEvent &messageIn = kSoundEvents[3];
    Plant(HKEY_CURRENT_USER, EventKey(messageIn) + L"\\.current", nullptr, L"C:\\Media\\mine.wav");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRun, L"Tarnwick Quillet");

    RegisterClient();
    EXPECT_EQ(L"C:\\Media\\mine.wav", Value(HKEY_CURRENT_USER, EventKey(messageIn) + L"\\.current"));
    EXPECT_EQ(Text(DefaultEventSound(kSoundEvents[4])), Value(HKEY_CURRENT_USER, EventKey(kSoundEvents[4]) + L"\\.current"));
    EXPECT_EQ(kNone, Value(HKEY_CURRENT_USER, kRun, L"Tarnwick Quillet"));
}

TEST_F(Registration, CleanRemovesTheComPartAndUnregServerTheRest)
{
    Plant(HKEY_CURRENT_USER, std::wstring(kEventLabelsKey) + L"\\OtherProgramEvent", nullptr, L"Other");
    Plant(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Clients\\IM\\Other Messenger", nullptr, L"Other");
    RegisterClient();
    Plant(HKEY_CURRENT_USER, kSettings, L"Language", L"EN");

    UnregisterComServer();
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kClientClass));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kAppId));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, L"Ostrel.QuilletClient"));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kTypeLib));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, kImClient));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Clients\\IM\\Other Messenger"));
    // The user's part stays.
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, kScheme));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, EventKey(kSoundEvents[6])));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, std::wstring(kEventLabelsKey) + L"\\TQ_MessageIn"));
    EXPECT_EQ(L"EN", Value(HKEY_CURRENT_USER, kSettings, L"Language"));
    EXPECT_EQ(m_quoted, Value(HKEY_CURRENT_USER, kRun, L"Tarnwick Quillet"));

    UnregisterClient();
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, kScheme));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, kSoundAppKey));
    for (const SoundEvent &e : kSoundEvents)
        EXPECT_FALSE(Exists(HKEY_CURRENT_USER, std::wstring(kEventLabelsKey) + L"\\" + e.name)) << e.name;
    EXPECT_EQ(L"Other", Value(HKEY_CURRENT_USER, std::wstring(kEventLabelsKey) + L"\\OtherProgramEvent"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, kSettings));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel"));
    EXPECT_EQ(kNone, Value(HKEY_CURRENT_USER, kRun, L"Tarnwick Quillet"));
}

TEST_F(Registration, AFailingComPartStillRegistersTheUsersPart)
{
    g_failClassRegistration = true;
    RegisterClient();
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kTypeLib));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, kScheme));
    for (const SoundEvent &e : kSoundEvents)
        EXPECT_TRUE(Exists(HKEY_CURRENT_USER, EventKey(e) + L"\\.current")) << e.name;
    EXPECT_EQ(m_quoted, Value(HKEY_CURRENT_USER, kRun, L"Tarnwick Quillet"));
}

TEST_F(Registration, RegisteredSoundsPlayThroughTheSeam)
{
    RegisterClient();
    SignedInHost host;
    SetUtilityHost(&host);
    wb::InstallClientSeams();
    std::vector<std::wstring> expected;
    for (const SoundEvent &e : kSoundEvents) {
        std::wstring wave = Value(HKEY_CURRENT_USER, EventKey(e) + L"\\.current");
        EXPECT_EQ(e.registeredWithFile, PlaySoundFile(wave.c_str())) << e.name;
        // Played before the next is handed over, which would replace it.
        EXPECT_TRUE(WaitSoundPlayerIdle(10000));
        if (e.registeredWithFile)
            expected.push_back(Text(DefaultEventSound(e)));
    }
    std::vector<std::wstring> played;
    for (const wb::SoundRecord &s : wb::Sounds()) {
        EXPECT_FALSE(s.beep);
        EXPECT_EQ((DWORD)SND_FILENAME, s.flags);
        played.push_back(s.sound);
    }
    EXPECT_EQ(expected, played);
    wb::RestoreClientSeams();
    SetUtilityHost(nullptr);
}

} // namespace
