// The provider end to end, as a client uses it: TQCP32 registered by
// regsvr32 (a fixture), its objects made by the class object of its copy
// with the tests' seams live (beside this program) for the class id of its
// ProgID, with sinks advised, against
// the test server over TLS (a fixture, e2e-users.json) and the real engine.
// The steps run in order and share what they made: sign-in and its
// failures, the remembered login, the contact list, presence, a conference
// each way, a notification, a file, a chat room, history, the archive, a
// directory search, settings, a dropped connection and an address change,
// single sign-on, and the end: logout, every object released in a shuffled
// order, the engine's memory test clean and the library free to unload.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#define FAKEIPHELPER_EXPORT
#include "IMProvider.h"
#include "fakeiphelper.h"
#include "providersink.h"
#include "providertest.h"
#include "tqatl.h"
#include "tqpwcipher.h"
#include "tqtestline.h"
#include "winbench.h"

namespace {

// SetUp maps HKEY_CURRENT_USER of this process onto this key, so a path such as kLoginKey is then
// looked up beneath it, and the steps' registry writes stay off the user's own remembered login.
const wchar_t kScratch[] = L"Software\\TqE2EScratch";
const wchar_t kLoginKey[] = L"SOFTWARE\\Ostrel\\Quillet\\Login";

// The running test server: its ports from the fixture's ready line and a
// control channel of one line each way.
struct Server {
    int tls = 0, control = 0;
    std::string dir;
    SOCKET socket = INVALID_SOCKET;
    TqTestLines lines;

    // Reads the ready line, then connects the control channel. On failure it puts the reason in
    // *why and returns false. EndToEnd::SetUp keeps that text, and each step then skips or fails
    // with it.
    bool Attach(std::string *why)
    {
        const char *ready = getenv("TQ_TESTSRV_READY");
        if (!ready || !*ready) {
            *why = "TQ_TESTSRV_READY is not set: no test server for this build (the Windows tree needs "
                   "TQ_NATIVE_BUILD_DIR, which scripts/test.sh sets)";
            return false;
        }
        std::ifstream in(ready);
        std::string line;
        int plain = 0;
        // All three numbers have to parse. A line "ready plain=4001 tls=4002 control=4003" gives
        // tls 4002 and control 4003; plain is read only to get past it, since the steps sign in
        // over TLS.
        if (!std::getline(in, line) ||
            sscanf(line.c_str(), "ready plain=%d tls=%d control=%d", &plain, &tls, &control) != 3) {
            *why = std::string("no ready line in ") + ready;
            return false;
        }
        dir = ready;
        // Leaves the directory with its trailing separator: "C:/srv/ready.txt" becomes "C:/srv/".
        // Without a separator npos + 1 wraps to 0 and the whole string goes, so dir is empty and
        // names the current directory. SetUp appends ca.pem to it directly.
        dir.erase(dir.find_last_of("/\\") + 1);
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons((u_short)control);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Milliseconds. A server that stops answering makes recv fail after ten seconds instead of
        // hanging the whole run.
        DWORD timeout = 10000;
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
        if (connect(socket, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            *why = "the control channel does not answer";
            return false;
        }
        return true;
    }
    // One command out, one line back. The exchange is strictly in turn, so a command must have its
    // answer read before the next is sent, which this method sees to.
    std::string Control(const std::string &command)
    {
        std::string line = command + "\n", answer;
        send(socket, line.data(), (int)line.size(), 0);
        lines.readLine([this](char *buffer, int size) { return recv(socket, buffer, size, 0); }, answer);
        return answer;
    }
    // The newest open session: the last sign-in's.
    int NewestSession()
    {
        const std::string s = Control("sessions");
        int newest = 0;
        // With [{"id":3,"closed":true},{"id":7,"closed":false}] the first match is cut out as its
        // own object and passed over as closed; the second is open, and the text five characters
        // on, just past "id":, reads as 7.
        for (size_t at = s.find("\"id\":"); at != std::string::npos; at = s.find("\"id\":", at + 1)) {
            // The session's own object, whatever the order of its keys.
            const size_t begin = s.rfind('{', at), end = s.find('}', at);
            const std::string entry = s.substr(begin, end - begin);
            if (entry.find("\"closed\":false") != std::string::npos)
                newest = std::max(newest, atoi(s.c_str() + at + 5));
        }
        return newest;
    }
};

// What the steps share.
struct Shared {
    Server server;
    std::wstring folder; // this program's folder (bin/e2e)
    HMODULE providerLibrary = nullptr; // the copy with the seams, kept loaded
    CComPtr<ITQIMProvider> provider, second;
    ProviderSink sink, secondSink;
    CComPtr<ITQUser> ann, bob, archive;
    // The server's id for Bob's current session, which the "drop" command needs. It goes stale at
    // every new sign-in, so it is read again after a reconnect that a later step depends on.
    int bobSession = 0;
    CComPtr<ITQConference> annConference, bobConference;
    // Everything handed out, released in a shuffled order at the end.
    std::vector<CComPtr<IUnknown>> objects;
    HKEY scratch = nullptr;

    // Adds a reference of its own, so the object outlives the step's local pointer and is still
    // there for the release test. It returns the same pointer without a further reference.
    template <class T> T *Keep(T *object)
    {
        objects.push_back(CComPtr<IUnknown>(object));
        return object;
    }
};
// Null until EndToEnd::SetUp runs. The steps reach it through E2E::R().
Shared *g_run;

// Turns each char into one wide character with no code page, which suits ASCII text; it is used
// here for the test server's directory.
std::wstring Wide(const std::string &s)
{
    return std::wstring(s.begin(), s.end());
}

// A null BSTR becomes "(null)", so a string that was never set can be told from an empty one in a
// comparison. The stored length is used, so embedded nulls survive.
std::wstring Text(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : L"(null)";
}

// Reads a value of any type under the login key as text. The password value is also written as
// REG_BINARY, which carries no promise of a terminator, so the buffer starts zeroed and one
// character is held back from the size. A missing value, or one too long for the buffer, gives
// "(missing)".
std::wstring RegText(const wchar_t *name)
{
    wchar_t buffer[4200] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, kLoginKey, name, RRF_RT_ANY, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"(missing)";
    return buffer;
}

std::wstring WindowsUser()
{
    wchar_t name[100] = {};
    DWORD size = 100;
    GetUserNameW(name, &size);
    return name;
}

// Sets up once, before the first step, what all steps share. A missing server does not fail here:
// SetUp records the reason and returns early, and E2E::SetUp decides between skipping and failing.
class EndToEnd : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        g_run = new Shared;
        std::string why;
        if (!g_run->server.Attach(&why)) {
            m_why = why;
            return;
        }
        g_run->folder = TqModulePath(nullptr);
        // Keeps the trailing separator, so file names and ".." are appended directly:
        // "C:\bin\e2e\test.exe" leaves "C:\bin\e2e\".
        g_run->folder.erase(g_run->folder.find_last_of(L"\\/") + 1);
        // The provider copy binds the engine in bin/, beside the
        // deliverable.
        SetDllDirectoryW((g_run->folder + L"..").c_str());
        // The DLL directory has to be set before this call, because the library's imports are
        // resolved while it loads.
        g_run->providerLibrary = LoadLibraryW((g_run->folder + L"TQCP32.dll").c_str());
        ASSERT_TRUE(g_run->providerLibrary);
        // The engine trusts the fixture's CA, runs its memory test, and the
        // address monitors take this program's IP Helper; the credential
        // store keeps this program's credentials apart.
        SetEnvironmentVariableW(L"TQ_CAFILE", (Wide(g_run->server.dir) + L"ca.pem").c_str());
        SetEnvironmentVariableW(L"MEMORYTEST", L"on");
        SetEnvironmentVariableW(L"TQ_IPHELPER", L"program");
        SetEnvironmentVariableW(L"MIVALT_SCOPE", L"e2e");
        // The loopback address counts as present from the start, because the sign-ins go to
        // localhost. AnAddressChangeIsReportedAndReconnected later takes this same entry away and
        // puts it back.
        FakeIpSetAddresses({{L"127.0.0.1", 1}});
        // The remembered login goes to a scratch key of the current user.
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &g_run->scratch,
                        nullptr);
        // From here until TearDown, HKEY_CURRENT_USER in this process means the scratch key, for
        // the provider's calls as well as for RegText.
        RegOverridePredefKey(HKEY_CURRENT_USER, g_run->scratch);
        // The engine's memory-test boxes on this thread are answered and
        // recorded.
        wb::AnswerBoxes(IDIGNORE);
    }
    void TearDown() override
    {
        wb::StopAnsweringBoxes();
        // The mapping has to end before the scratch key is deleted; otherwise kScratch would be
        // looked up inside the scratch key itself and the real one would stay behind.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (g_run->scratch)
            RegCloseKey(g_run->scratch);
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        // Any COM pointers still held, for instance after a failed step, are released here, which
        // has to happen before CoUninitialize.
        delete g_run;
        CoUninitialize();
    }
    // Empty means the server was attached; otherwise the reason it was not.
    static std::string m_why;
};
std::string EndToEnd::m_why;
::testing::Environment *const g_environment = ::testing::AddGlobalTestEnvironment(new EndToEnd);

class E2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EndToEnd::m_why.empty()) {
            // With the variable set, a server was promised and not reached, which is a failure.
            // Without it, this build simply has no server and the step is skipped.
            if (getenv("TQ_TESTSRV_READY"))
                FAIL() << EndToEnd::m_why;
            GTEST_SKIP() << EndToEnd::m_why;
        }
        // Every step but the first needs the shared provider, so a later step picked alone by a
        // filter is skipped too. The first step is recognised by its name: rename the test without
        // changing this string and it would skip itself, and all others after it. The std::string
        // makes this a comparison of text, not of pointers.
        if (!g_run->provider && ::testing::UnitTest::GetInstance()->current_test_info()->name() !=
                                    std::string("SignInOfferTheCertificateAndReportFailures"))
            GTEST_SKIP() << "the sign-in step failed";
    }
    static Shared &R() { return *g_run; }
    // Signs in over the test server's TLS port unless another port is given; 0 stands for that
    // default. With save at 1 the login is also remembered in the registry, so steps that must
    // leave the remembered login alone pass 0.
    static HRESULT Login(ITQIMProvider *provider, const wchar_t *id, const wchar_t *password, ITQUser **user,
                         LONG save = 1, int port = 0, const wchar_t *server = L"localhost")
    {
        TQLoginStruct login = {SysAllocString(server), port ? port : R().server.tls, SysAllocString(id), nullptr, save,
                               nullptr};
        return provider->Login(&login, CComBSTR(password), user);
    }
    // Reads the provider's error code and, if asked, the raw value behind it. Call it straight
    // after the call in question, as the provider holds just the latest outcome.
    static TQErrorCode LastError(ITQIMProvider *provider, LONG *raw = nullptr)
    {
        TQErrorCode code = TQErrNone;
        provider->GetLastError(&code);
        if (raw)
            provider->GetLastErrorValue(raw);
        return code;
    }
    // The class object of the provider copy for the registered ProgID's
    // class id.
    static CComPtr<IClassFactory> ProviderClass()
    {
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(S_OK, CLSIDFromProgID(L"Ostrel.QuilletProvider", &clsid));
        auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **)>(
            reinterpret_cast<void *>(GetProcAddress(R().providerLibrary, "DllGetClassObject")));
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(S_OK, getClassObject ? getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory))
                                       : E_UNEXPECTED);
        return factory;
    }
    // Makes a provider with its sink already advised and set to accept the certificate, since that
    // question is put to the sink in the middle of Login. It returns null if creation failed.
    static CComPtr<ITQIMProvider> NewProvider(ProviderSink &sink)
    {
        CComPtr<IClassFactory> factory = ProviderClass();
        CComPtr<ITQIMProvider> provider;
        if (factory) {
            EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITQIMProvider, reinterpret_cast<void **>(&provider)));
        }
        if (provider) {
            provider->SetClientName(CComBSTR(L"QuilletTest/1.0"));
            EXPECT_NE(0u, sink.AdviseOn(provider));
            sink.Answer(32, 1); // the server's certificate is accepted
        }
        return provider;
    }
    // Polls until `sink` has a file-progress event of `kind` (or a failure).
    static bool WaitForProgress(ProviderSink &sink, TQFileProgressType kind)
    {
        for (int i = 0; i < 2000; ++i) {
            for (const ProviderEvent &e : sink.Events(33)) {
                if (e.Number(2) == kind)
                    return true;
                if (e.Number(2) == TQProgressFailed)
                    return false;
            }
            Sleep(10);
        }
        return false;
    }
    // The plain text of a message.
    static std::wstring Plain(ITQReceiveInstantMessage *message)
    {
        CComBSTR text;
        message->GetText(TQFmtPlain, &text);
        return Text(text);
    }
};

TEST_F(E2E, SignInOfferTheCertificateAndReportFailures)
{
    R().provider = NewProvider(R().sink);
    ASSERT_TRUE(R().provider);
    ITQIMProvider *provider = R().provider;

    // A sink that refuses the certificate stops the sign-in.
    R().sink.Answer(32, 0);
    CComPtr<ITQUser> user;
    EXPECT_EQ(E_FAIL, Login(provider, L"ann", L"ann pw", &user.p));
    LONG raw = 0;
    EXPECT_EQ(TQErrServerCertUntrusted, LastError(provider, &raw));
    EXPECT_EQ(0xD164, raw);
    ASSERT_LE(1u, R().sink.Events(32).size());
    CComPtr<ITQSSLCertificate> certificate;
    R().sink.Events(32)[0].Object(0)->QueryInterface(IID_ITQSSLCertificate, reinterpret_cast<void **>(&certificate));
    ASSERT_TRUE(certificate);
    LONG size = 0;
    certificate->GetSize(&size);
    EXPECT_LT(100, size); // the server's DER certificate
    certificate.Release();
    R().sink.Clear();

    // The server's refusals and an unreachable server, by their codes.
    R().sink.Answer(32, 1);
    // Port 0 means the server's own TLS port. The last row has the right id and password but port
    // 1, where nothing is expected to listen, so the refusal comes from the connection and not
    // from the server.
    const struct {
        const wchar_t *id, *password;
        int port;
        TQErrorCode error;
        LONG raw;
    } failures[] = {
        {L"ann", L"wrong", 0, TQErrPasswordInvalid, 0xD10C},
        {L"nobody", L"x", 0, TQErrUserNotFound, 0xD105},
        {L"ann", L"ann pw", 1, TQErrConnectionRefused, 0x8925},
    };
    for (const auto &f : failures) {
        EXPECT_EQ(E_FAIL, Login(provider, f.id, f.password, &user.p, 1, f.port)) << f.id;
        // A failed sign-in must leave the out pointer null. This also keeps the next round sound,
        // because &user.p hands out the raw pointer and nothing releases an earlier value.
        EXPECT_FALSE(user);
        EXPECT_EQ(f.error, LastError(provider, &raw)) << f.id;
        EXPECT_EQ(f.raw, raw) << f.id;
    }
    // A password that expired signs in, and says so.
    ASSERT_EQ(S_OK, Login(provider, L"old", L"old pw", &user.p, 0));
    EXPECT_EQ(TQInfoPasswordExpired, LastError(provider));
    user->Logout();
    user.Release();

    ASSERT_EQ(S_OK, Login(provider, L"ann", L"ann pw", &R().ann.p));
    EXPECT_EQ(TQErrNone, LastError(provider));
    TQLoginStruct cached = {};
    ASSERT_EQ(S_OK, provider->GetCachedLogin(&cached));
    EXPECT_EQ(L"localhost", Text(cached.strServerAddress));
    EXPECT_EQ(L"ann", Text(cached.strUserID));
    // Login was given no DN, so the one remembered was found during the sign-in.
    EXPECT_EQ(L"cn=ann,o=quillet", Text(cached.strUserDN));
    EXPECT_EQ(R().server.tls, cached.lServerPort);
    EXPECT_EQ(1, cached.bSavePassword);
    // The strings in the struct belong to the caller, who has to free them.
    for (BSTR s : {cached.strServerAddress, cached.strUserID, cached.strUserDN})
        SysFreeString(s);
    // The value named Size holds the saved password. A find result of 0 means the text begins with
    // "DP1:", the prefix of the current form; "(missing)" would give npos and fail.
    EXPECT_EQ(0u, RegText(L"Size").find(L"DP1:"));
}

TEST_F(E2E, AutoLoginInAFreshProviderAndTheOldFormRewritten)
{
    // Bob's login remembered (his list is short), then signed in by a
    // provider that knows nothing else.
    ProviderSink sink;
    CComPtr<ITQIMProvider> fresh = NewProvider(sink);
    TQLoginStruct login = {SysAllocString(L"localhost"), R().server.tls, SysAllocString(L"bob"), nullptr, 1, nullptr};
    // Stores the login without signing in, replacing Ann's remembered one. The provider is then
    // released and a new one made, so AutoLogin can only work from what was stored.
    ASSERT_EQ(S_OK, fresh->UpdateCachedLogin(&login, CComBSTR(L"bob pw")));
    fresh.Release();
    fresh = NewProvider(sink);
    CComPtr<ITQUser> user;
    ASSERT_EQ(S_OK, fresh->AutoLogin(&user.p));
    CComBSTR dn;
    user->GetDN(&dn);
    EXPECT_EQ(L"cn=bob,o=quillet", Text(dn));
    EXPECT_EQ(0u, RegText(L"Size").find(L"DP1:"));
    user->Logout();
    user.Release();

    // A value of the old form, as saved before, is read and then rewritten.
    PasswordCipher old(WindowsUser().c_str());
    const std::wstring saved = old.EncryptOldForm(L"bob pw");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kLoginKey, 0, KEY_ALL_ACCESS, &key));
    // The byte count includes the terminator: a text of n characters is stored as (n + 1) * 2
    // bytes.
    RegSetValueExW(key, L"Size", 0, REG_BINARY, reinterpret_cast<const BYTE *>(saved.c_str()),
                   (DWORD)((saved.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    ASSERT_EQ(S_OK, fresh->AutoLogin(&user.p));
    // Signing in only reads the old form; the value is still unchanged at this point. The rewrite
    // comes with CachePassword below.
    EXPECT_TRUE(PasswordCipher::IsOldForm(RegText(L"Size").c_str()));
    ASSERT_EQ(S_OK, fresh->CachePassword(1));
    const std::wstring rewritten = RegText(L"Size");
    EXPECT_EQ(0u, rewritten.find(L"DP1:"));
    // One cipher object reads both forms, so the password can be checked after the rewrite with
    // the cipher that wrote the old value.
    EXPECT_EQ(L"bob pw", old.Decrypt(rewritten.c_str()));
    user->Logout();
    user.Release();
    sink.Unadvise();
}

TEST_F(E2E, TheContactListAndTheOwnStatus)
{
    ITQUser *ann = R().ann;
    CComPtr<ITQFolder> root;
    ASSERT_EQ(S_OK, ann->GetRootFolder(&root.p));
    R().Keep(root.p);
    long folders = 0;
    ASSERT_EQ(S_OK, root->GetFolderCount(&folders));
    ASSERT_EQ(2, folders);
    CComPtr<ITQFolder> folder;
    ASSERT_EQ(S_OK, root->GetFolder(0, &folder.p));
    R().Keep(folder.p);
    CComBSTR name;
    folder->GetName(&name);
    EXPECT_EQ(L"Contacts", Text(name));
    long count = 0;
    ASSERT_EQ(S_OK, folder->GetContactCount(&count));
    EXPECT_EQ(500, count);
    CComPtr<ITQContact> last;
    // Indexes start at 0, so the last of 500 contacts is number 499 and is named "Contact 500".
    ASSERT_EQ(S_OK, folder->GetContact(499, &last.p));
    R().Keep(last.p);
    CComBSTR display;
    last->GetDisplayName(&display);
    EXPECT_EQ(L"Contact 500", Text(display));
    CComPtr<ITQContact> byName;
    ASSERT_EQ(S_OK, ann->FindContactByDisplayName(CComBSTR(L"Contact 17"), &byName.p));
    ASSERT_TRUE(byName);
    R().Keep(byName.p);
    CComBSTR dn;
    byName->GetDN(&dn);
    EXPECT_EQ(L"cn=contact17,o=quillet", Text(dn));
    CComPtr<ITQContact> bob;
    ASSERT_EQ(S_OK, ann->LookupUser(CComBSTR(L"bob"), &bob.p));
    R().Keep(bob.p);
    // The string from the earlier GetDN is freed first, since the next call writes a new pointer
    // over the variable.
    dn.Empty();
    bob->GetDN(&dn);
    EXPECT_EQ(L"cn=bob,o=quillet", Text(dn));

    ASSERT_EQ(S_OK, ann->SetAvailability(TQPrsBusy, CComBSTR(L"heads down"), CComBSTR(L"later")));
    TQPresenceState state = TQPrsInvalid;
    CComBSTR text;
    ASSERT_EQ(S_OK, ann->GetAvailability(&state));
    ASSERT_EQ(S_OK, ann->GetAvailabilityText(&text));
    EXPECT_EQ(TQPrsBusy, state);
    EXPECT_EQ(L"heads down", Text(text));
}

TEST_F(E2E, ASecondUsersPresenceArrivesAsEvents)
{
    // Bob is in Ann's list.
    R().second = NewProvider(R().secondSink);
    ASSERT_TRUE(R().second);
    ASSERT_EQ(S_OK, Login(R().second, L"bob", L"bob pw", &R().bob.p, 0));
    // Read straight after Bob's sign-in, while his session is the newest one.
    R().bobSession = R().server.NewestSession();
    R().sink.Clear();
    ASSERT_EQ(S_OK, R().bob->SetAvailability(TQPrsAway, CComBSTR(L"at lunch"), CComBSTR(L"")));
    ASSERT_TRUE(R().sink.WaitFor(3));
    const ProviderEvent changed = R().sink.Events(3)[0];
    // The event names the very user object that Ann's Login returned, not a second object for the
    // same person.
    EXPECT_EQ(static_cast<IUnknown *>(R().ann.p), changed.Object(0));
    CComPtr<ITQContact> contact;
    changed.Object(1)->QueryInterface(IID_ITQContact, reinterpret_cast<void **>(&contact));
    ASSERT_TRUE(contact);
    CComBSTR dn;
    contact->GetDN(&dn);
    EXPECT_EQ(L"cn=bob,o=quillet", Text(dn));
    TQPresenceState state = TQPrsInvalid;
    contact->GetAvailability(&state);
    EXPECT_EQ(TQPrsAway, state);
}

TEST_F(E2E, AConferenceCarriesAMessageEachWay)
{
    ASSERT_EQ(S_OK, R().ann->CreateConference(&R().annConference.p));
    ASSERT_EQ(S_OK, R().annConference->AddParticipant(CComBSTR(L"bob")));
    CComPtr<ITQSendInstantMessage> hello;
    ASSERT_EQ(S_OK, R().annConference->CreateMessage(&hello.p));
    R().Keep(hello.p);
    ASSERT_EQ(S_OK, hello->SetText(TQFmtRTF, CComBSTR(L"{\\rtf1\\ansi hello {\\b bob}\\par}")));
    // Cleared just before sending, so the wait below cannot be met by an event from an earlier
    // step. The other steps that wait for an event do the same.
    R().secondSink.Clear();
    ASSERT_EQ(S_OK, hello->Send());

    // Bob hears of the conversation, and gets the message.
    ASSERT_TRUE(R().secondSink.WaitFor(2));
    std::vector<ProviderEvent> got = R().secondSink.Events(2);
    CComPtr<ITQReceiveInstantMessage> first;
    // The receiving side never creates a conference; it takes the one that comes with the message.
    // It is kept because the two reconnect steps send through it again.
    got[0].Object(1)->QueryInterface(IID_ITQConference, reinterpret_cast<void **>(&R().bobConference));
    got[0].Object(2)->QueryInterface(IID_ITQReceiveInstantMessage, reinterpret_cast<void **>(&first));
    ASSERT_TRUE(R().bobConference && first);
    // The bold group loses its markup, giving "hello bob", and the paragraph end shows as the
    // tenth character, a space. Only those ten characters are compared; what follows them is left
    // open.
    EXPECT_EQ(L"hello bob ", Plain(first).substr(0, 10));
    ASSERT_EQ(S_OK, R().bobConference->Join());

    // And answers in plain text; Ann reads it in either form.
    CComPtr<ITQSendInstantMessage> answer;
    ASSERT_EQ(S_OK, R().bobConference->CreateMessage(&answer.p));
    R().Keep(answer.p);
    ASSERT_EQ(S_OK, answer->SetText(TQFmtPlain, CComBSTR(L"hi ann")));
    R().sink.Clear();
    ASSERT_EQ(S_OK, answer->Send());
    ASSERT_TRUE(R().sink.WaitFor(2));
    CComPtr<ITQReceiveInstantMessage> reply;
    R().sink.Events(2)[0].Object(2)->QueryInterface(IID_ITQReceiveInstantMessage, reinterpret_cast<void **>(&reply));
    ASSERT_TRUE(reply);
    EXPECT_EQ(L"hi ann", Plain(reply).substr(0, 6));
    CComBSTR rtf;
    // The message was sent as plain text, so asking for RTF checks the conversion on the reading
    // side.
    ASSERT_EQ(S_OK, reply->GetText(TQFmtRTF, &rtf));
    EXPECT_EQ(0u, Text(rtf).find(L"{\\rtf"));
    CComBSTR sender;
    reply->GetSenderDN(&sender);
    EXPECT_EQ(L"cn=bob,o=quillet", Text(sender));
}

TEST_F(E2E, ANotificationReachesItsContact)
{
    CComPtr<ITQNotification> notification;
    ASSERT_EQ(S_OK, R().ann->CreateNotification(&notification.p));
    R().Keep(notification.p);
    CComPtr<ITQContact> bob;
    ASSERT_EQ(S_OK, R().ann->LookupUser(CComBSTR(L"bob"), &bob.p));
    ASSERT_EQ(S_OK, notification->AddContact(bob));
    ASSERT_EQ(S_OK, notification->SetType(TQNotifyMeeting));
    ASSERT_EQ(S_OK, notification->SetAltText(TQFmtPlain, CComBSTR(L"meet at three")));
    R().secondSink.Clear();
    ASSERT_EQ(S_OK, notification->Send());
    ASSERT_TRUE(R().secondSink.WaitFor(30));
    CComPtr<ITQNotification> received;
    R().secondSink.Events(30)[0].Object(1)->QueryInterface(IID_ITQNotification, reinterpret_cast<void **>(&received));
    ASSERT_TRUE(received);
    CComBSTR text;
    received->GetAltText(TQFmtPlain, &text);
    EXPECT_EQ(L"meet at three", Text(text).substr(0, 13));
}

TEST_F(E2E, AFileIsSentAndReceivedWithItsProgressAndDigest)
{
    const std::wstring source = R().folder + L"e2e-send.bin", target = R().folder + L"e2e-received.bin";
    {
        std::ofstream out(source.c_str(), std::ios::binary);
        // Each byte is the low eight bits of i * 7: index 36 gives 252 and index 37 gives 259,
        // stored as 3. The pattern takes every byte value, including zeros and line ends, which
        // would show up any text handling. The inner block closes the file before it is sent.
        for (int i = 0; i < 70000; ++i)
            out.put((char)(i * 7));
    }
    DeleteFileW(target.c_str());
    CComPtr<ITQFileTransfer> sent;
    ASSERT_EQ(S_OK, R().annConference->CreateFileObject(&sent.p));
    R().Keep(sent.p);
    ASSERT_EQ(S_OK, sent->SetName(CComBSTR(source.c_str())));
    R().sink.Clear();
    R().secondSink.Clear();
    ASSERT_EQ(S_OK, sent->Send());
    ASSERT_TRUE(R().secondSink.WaitFor(11));
    CComPtr<ITQFileTransfer> offered;
    R().secondSink.Events(11)[0].Object(2)->QueryInterface(IID_ITQFileTransfer, reinterpret_cast<void **>(&offered));
    ASSERT_TRUE(offered);
    // The sender sees its upload progress and finish.
    ASSERT_TRUE(WaitForProgress(R().sink, TQProgressUploaded));
    ASSERT_EQ(S_OK, offered->GetFile(CComBSTR(target.c_str())));
    ASSERT_TRUE(WaitForProgress(R().secondSink, TQProgressDownloaded));
    EXPECT_EQ(TQProgressDownloaded, R().secondSink.Events(33).back().Number(2));
    CComBSTR hash;
    ASSERT_EQ(S_OK, offered->GetFileHash(&hash));
    long match = 0;
    ASSERT_EQ(S_OK, R().bob->DoesHashMatch(CComBSTR(target.c_str()), hash, &match));
    EXPECT_EQ(1, match);
    // A digest that does not match is an answer, not an error: the call still returns S_OK, with
    // match at 0.
    ASSERT_EQ(S_OK, R().bob->DoesHashMatch(CComBSTR(source.c_str()), CComBSTR(L"00"), &match));
    EXPECT_EQ(0, match);
    DeleteFileW(source.c_str());
    DeleteFileW(target.c_str());
}

TEST_F(E2E, AChatRoomIsJoinedAndLeft)
{
    CComPtr<ITQConference> room;
    ASSERT_EQ(S_OK, R().ann->JoinChat(CComBSTR(L"Lobby"), nullptr, &room.p));
    long chat = 0;
    ASSERT_EQ(S_OK, room->IsChat(&chat));
    EXPECT_NE(0, chat);
    CComPtr<ITQChat> properties;
    ASSERT_EQ(S_OK, room->GetChat(&properties.p));
    // The room's properties are kept but the room is not, so they outlive this step's own pointer
    // to the room, which the release test then covers.
    R().Keep(properties.p);
    CComBSTR name;
    properties->GetRoomName(&name);
    EXPECT_EQ(L"Lobby", Text(name));
    EXPECT_EQ(S_OK, room->Leave(0));
}

TEST_F(E2E, HistoryIsWrittenAndReadThroughItsEvents)
{
    const std::wstring folder = R().folder + L"e2e-history";
    CreateDirectoryW(folder.c_str(), nullptr);
    CComPtr<ITQHistory> history;
    ASSERT_EQ(S_OK, R().ann->CreatePersonalHistory(CComBSTR(folder.c_str()), CComBSTR(L"ann"), &history.p));
    R().Keep(history.p);
    CComPtr<ITQHistoryFile> file;
    ASSERT_EQ(S_OK, history->GetHistoryFile(CComBSTR(L"bob"), CComBSTR(L"cn=bob,o=quillet"), TQHistoryConversation,
                                            &file.p));
    ASSERT_TRUE(file);
    R().Keep(file.p);
    R().sink.Clear();
    // A DATE counts days, with the time of day as the fraction, so the .5 is noon.
    ASSERT_EQ(S_OK, file->AddMessage(CComBSTR(L"Ann"), CComBSTR(L"kept for later"), 1, 45000.5, nullptr, nullptr,
                                      nullptr, nullptr));
    ASSERT_EQ(1u, R().sink.Events(20).size()); // on this thread, at once
    CComBSTR who, text, fileName, fileId, fileSize, fileHash;
    INT type = 0;
    DATE when = 0;
    ASSERT_EQ(S_OK, file->GetMessageData(&who, &text, &type, &when, &fileName, &fileId, &fileSize, &fileHash));
    EXPECT_EQ(L"kept for later", Text(text));
    // Sets the sink's reply to event 21, which Close raises, so the reply has to be in place
    // before the call.
    R().sink.Answer(21, 0);
    EXPECT_EQ(S_OK, file->Close());
    EXPECT_EQ(1u, R().sink.Events(21).size());
    EXPECT_EQ(S_OK, file->Load());
    EXPECT_EQ(1u, R().sink.Events(22).size());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(E2E, TheArchiveIsSearched)
{
    CComBSTR host;
    long port = 0;
    ASSERT_EQ(S_OK, R().ann->GetArchiveServer(&host, &port));
    // The archive has a user object of its own, apart from Ann's, and is ended through
    // ArchiveLogout on the provider in the last step.
    ASSERT_EQ(S_OK, R().provider->ArchiveLogin(R().ann, host, port, &R().archive.p));
    CComPtr<ITQArchiveSearch> search;
    ASSERT_EQ(S_OK, R().archive->CreateArchiveSearch(&search.p));
    R().Keep(search.p);
    ASSERT_EQ(S_OK, search->InitSearch(CComBSTR(L"ann"), CComBSTR(L"lunch"), 0, 0));
    ASSERT_EQ(S_OK, search->Search(1));
    CComPtr<ITQArchivedResult> result;
    // The search runs on after Search returns. Until it is done GetResult gives S_OK with a null
    // result, so the pointer and not the return code ends the loop, which allows about five
    // seconds (500 times 10 ms).
    for (int i = 0; i < 500 && !result; ++i) {
        ASSERT_EQ(S_OK, search->GetResult(&result.p));
        if (!result)
            Sleep(10);
    }
    ASSERT_TRUE(result);
    R().Keep(result.p);
    long sessions = 0;
    ASSERT_EQ(S_OK, result->GetSessionCount(&sessions));
    EXPECT_LE(1, sessions);
}

TEST_F(E2E, TheDirectoryIsSearched)
{
    CComPtr<ITQUserSearch> search;
    ASSERT_EQ(S_OK, R().ann->CreateUserSearch(&search.p));
    R().Keep(search.p);
    long count = 0;
    ASSERT_EQ(S_OK, search->BasicSearch(CComBSTR(L"Bob"), &count));
    ASSERT_LE(1, count);
    CComPtr<ITQContact> found;
    ASSERT_EQ(S_OK, search->GetResult(0, &found.p));
    R().Keep(found.p);
    CComBSTR dn;
    found->GetDN(&dn);
    EXPECT_EQ(L"cn=bob,o=quillet", Text(dn));
}

TEST_F(E2E, ClientSettingsAndCustomStatesAreSavedAndReadBack)
{
    CComPtr<ITQUserSettings> settings;
    ASSERT_EQ(S_OK, R().bob->GetUserSettings(&settings.p));
    R().Keep(settings.p);
    ASSERT_EQ(S_OK, settings->SetClientSetting(CComBSTR(L"Ostrel.Colour"), CComBSTR(L"teal")));
    // Fetches the settings again before reading, so that the check covers what was saved and not
    // just the value set a moment ago on this object.
    ASSERT_EQ(S_OK, settings->RefreshClientSettings());
    CComBSTR value;
    ASSERT_EQ(S_OK, settings->GetClientSetting(CComBSTR(L"Ostrel.Colour"), &value));
    EXPECT_EQ(L"teal", Text(value));

    long before = 0, after = 0;
    ASSERT_EQ(S_OK, settings->GetSavedStatusCount(&before));
    ASSERT_EQ(S_OK, settings->CreateSavedStatus(TQPrsBusy, CComBSTR(L"Focus"), CComBSTR(L"Back at four")));
    ASSERT_EQ(S_OK, settings->RefreshCustomStatus());
    ASSERT_EQ(S_OK, settings->GetSavedStatusCount(&after));
    // Counted against the number found at the start, so states already saved for Bob do not
    // matter. The new one is the last: from 0 to 1 saved states, it is read at index 0.
    ASSERT_EQ(before + 1, after);
    TQPresenceState state = TQPrsInvalid;
    CComBSTR title, reply;
    ASSERT_EQ(S_OK, settings->GetSavedStatus(after - 1, &state, &title, &reply));
    EXPECT_EQ(TQPrsBusy, state);
    EXPECT_EQ(L"Focus", Text(title));
    EXPECT_EQ(L"Back at four", Text(reply));
}

TEST_F(E2E, AnAddressChangeIsReportedAndReconnected)
{
    // Bob's connection (the newest watched) loses its address, then gets
    // one back.
    R().secondSink.Clear();
    // The address list is changed before each notification, so that whoever looks at the list on
    // being notified already finds the new state.
    FakeIpSetAddresses({});
    FakeIpNotifyNewest(MibDeleteInstance, L"127.0.0.1", 1);
    // Checked without a wait, because the event is raised on this thread inside the notification
    // call.
    ASSERT_EQ(1u, R().secondSink.Events(1).size());
    EXPECT_EQ(TQDiscAddrDeleted, R().secondSink.Events(1)[0].Number(1));
    FakeIpSetAddresses({{L"127.0.0.1", 1}});
    FakeIpNotifyNewest(MibAddInstance, L"127.0.0.1", 1);
    FakeIpNotifyNewest(MibParameterNotification, L"127.0.0.1", 1);
    // Two notifications came in for the returning address, but they add only one event: the total
    // goes from 1 to 2.
    ASSERT_EQ(2u, R().secondSink.Events(1).size());
    EXPECT_EQ(TQDiscAddrAdded, R().secondSink.Events(1)[1].Number(1));
    CComPtr<ITQUser> again;
    ASSERT_EQ(S_OK, R().second->Reconnect(&again.p));
    // Reconnect gives back the same user object, so pointers a client already holds stay valid.
    EXPECT_EQ(R().bob.p, again.p);
    // Reconnecting opened a new session on the server. The next step drops the session by this id,
    // so the old one would miss.
    R().bobSession = R().server.NewestSession();
    // The conference made before still works.
    CComPtr<ITQSendInstantMessage> message;
    ASSERT_EQ(S_OK, R().bobConference->CreateMessage(&message.p));
    R().Keep(message.p);
}

TEST_F(E2E, ADroppedConnectionIsReportedAndReconnected)
{
    // Bob's again: his list is short, so signing in again is quick under
    // the memory test.
    R().secondSink.Clear();
    R().server.Control("drop " + std::to_string(R().bobSession));
    // Unlike the address change, this news comes over the network, so it has to be waited for.
    ASSERT_TRUE(R().secondSink.WaitFor(1));
    EXPECT_EQ(TQDiscUnknown, R().secondSink.Events(1)[0].Number(1));
    CComPtr<ITQUser> again;
    ASSERT_EQ(S_OK, R().second->Reconnect(&again.p));
    EXPECT_EQ(R().bob.p, again.p);
    // The objects made before still work, over the new connection.
    CComPtr<ITQSendInstantMessage> message;
    ASSERT_EQ(S_OK, R().bobConference->CreateMessage(&message.p));
    R().Keep(message.p);
    ASSERT_EQ(S_OK, message->SetText(TQFmtPlain, CComBSTR(L"back again")));
    R().sink.Clear();
    ASSERT_EQ(S_OK, message->Send());
    ASSERT_TRUE(R().sink.WaitFor(2));
    CComPtr<ITQReceiveInstantMessage> received;
    R().sink.Events(2)[0].Object(2)->QueryInterface(IID_ITQReceiveInstantMessage,
                                                    reinterpret_cast<void **>(&received));
    ASSERT_TRUE(received);
    EXPECT_EQ(L"back again", Plain(received).substr(0, 10));
}

TEST_F(E2E, SingleSignOnThroughTheCredentialStore)
{
    // The stand-in store beside this program, and then none.
    const std::wstring store = R().folder + L"mivalt.DLL";
    // The store is copied in from the folder above for this step and deleted again below, so both
    // cases, with and without a store, are met in one run.
    ASSERT_TRUE(CopyFileW((R().folder + L"..\\mivalt.DLL").c_str(), store.c_str(), FALSE));
    LONG installed = -1;
    ASSERT_EQ(S_OK, R().provider->IsSSOInstalled(&installed));
    EXPECT_EQ(1, installed);
    ASSERT_EQ(S_OK, R().provider->SetSSOCredentials(CComBSTR(L"ann"), CComBSTR(L"sso pw")));
    CComBSTR id, password;
    ASSERT_EQ(S_OK, R().provider->GetSSOCredentials(&id, &password));
    EXPECT_EQ(L"ann", Text(id));
    EXPECT_EQ(L"sso pw", Text(password));
    // 200 characters are more than the provider takes; it refuses them by argument error, not by
    // cutting the password short.
    EXPECT_EQ(E_INVALIDARG, R().provider->SetSSOPassword(CComBSTR(std::wstring(200, L'p').c_str())));
    // After this call with 0 the credentials can no longer be read, though the store itself is
    // still installed.
    ASSERT_EQ(S_OK, R().provider->StoreSSOCredentials(0));
    id.Empty();
    password.Empty();
    EXPECT_EQ(E_FAIL, R().provider->GetSSOCredentials(&id, &password));
    // Windows does not delete a DLL that is still loaded, so success here also shows that the
    // provider let go of the store after its calls.
    ASSERT_TRUE(DeleteFileW(store.c_str()));
    ASSERT_EQ(S_OK, R().provider->IsSSOInstalled(&installed));
    // The presence of the store is looked up anew on each call. The copy in the folder above still
    // exists at this point, yet it does not count as installed.
    EXPECT_EQ(0, installed);
    EXPECT_EQ(E_FAIL, R().provider->GetSSOCredentials(&id, &password));
}

TEST_F(E2E, LogoutAndEveryObjectReleasedInAnyOrderLeaveNothing)
{
    HRESULT(STDAPICALLTYPE * canUnload)() = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
        reinterpret_cast<void *>(GetProcAddress(R().providerLibrary, "DllCanUnloadNow")));
    ASSERT_TRUE(canUnload);
    EXPECT_EQ(S_OK, R().provider->ArchiveLogout(R().archive));
    EXPECT_EQ(S_OK, R().ann->Logout());
    EXPECT_EQ(S_OK, R().bob->Logout());

    // Every object and both providers, in a shuffled order; the library
    // stays while any of them lives.
    R().sink.Clear();
    R().secondSink.Clear();
    R().sink.Unadvise();
    R().secondSink.Unadvise();
    std::vector<CComPtr<IUnknown>> all = std::move(R().objects);
    // A step that failed may have left some of these null, and those are passed over.
    for (IUnknown *o : std::initializer_list<IUnknown *>{R().provider, R().second, R().ann, R().bob, R().archive,
                                                          R().annConference, R().bobConference})
        if (o)
            all.emplace_back(o);
    // With the shared pointers let go, the references in the list are the ones that hold the
    // objects, so each pop below can be an object's last release.
    R().provider.Release();
    R().second.Release();
    R().ann.Release();
    R().bob.Release();
    R().archive.Release();
    R().annConference.Release();
    R().bobConference.Release();
    // The seed is fixed, so the order is the same on each run with the same standard library and a
    // failure can be repeated.
    std::mt19937 shuffle(20261214);
    std::shuffle(all.begin(), all.end(), shuffle);
    while (!all.empty()) {
        // Asked before each release, including the one before the last: a single object left must
        // be enough to keep the library loaded.
        EXPECT_EQ(S_FALSE, canUnload());
        all.pop_back();
    }
    // A user's last release may finish on a thread of its own.
    HRESULT unload = S_FALSE;
    // Allows about ten seconds, 1000 rounds of 10 ms, and stops at the first S_OK.
    for (int i = 0; i < 1000 && (unload = canUnload()) != S_OK; ++i)
        Sleep(10);
    EXPECT_EQ(S_OK, unload);
    // A held class factory keeps the library.
    CComPtr<IClassFactory> factory = ProviderClass();
    ASSERT_TRUE(factory);
    EXPECT_EQ(S_FALSE, canUnload());
    factory.Release();
    EXPECT_EQ(S_OK, canUnload());
    // The engine stopped with the last provider; its memory test found
    // nothing left, or it would have shown a box on this thread.
    for (const wb::BoxRecord &box : wb::Boxes())
        ADD_FAILURE() << "memory test: " << std::string(box.text.begin(), box.text.end());
}

} // namespace
