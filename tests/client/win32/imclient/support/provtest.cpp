// The fake world of the provider holder's and the call wrappers' tests.
#include "provtest.h"

// Builds a scripted provider world for tests, with a ProviderHolder on top. The fake session
// answers GetIMProvider with the fake provider, whose Login answers with the fake user, so a
// sign-in runs through the holder's own code. The test apartment is registered during static
// initialisation, so it is set up, and the default texts loaded, before the first test.
const wchar_t kSessionTag[] = L"session", kProviderTag[] = L"provider", kUserTag[] = L"user";

namespace {

::testing::Environment *const g_apartment = ::testing::AddGlobalTestEnvironment(new ProvTestApartment);

} // namespace

void UseTexts(const std::map<UINT, std::wstring> &chosen)
{
    static bool loaded;
    static std::map<UINT, std::wstring> current;
    std::map<UINT, std::wstring> texts;
    for (UINT id : {162u, 173u, 174u, 175u, 176u, 178u, 456u, 597u, 602u, 608u, 609u})
        texts[id] = L"text " + std::to_wstring(id);
    for (const auto &c : chosen)
        texts[c.first] = c.second;
    // The merged map is compared, so choosing a string equal to its default, such as "text 162"
    // for 162, counts as no change.
    if (loaded && texts == current)
        return;
    loaded = wb::UseResourceLibrary(L"TQCLEN.DLL", texts) != nullptr;
    ASSERT_TRUE(loaded) << "TQCLEN.DLL beside the test program (error " << GetLastError() << ")";
    // Reached only on success, since ASSERT_TRUE returns from the function; after a failure loaded
    // stays false and the next call tries again.
    current = texts;
}

HolderWorld::HolderWorld(bool signIn)
{
    session = script.Make<ITQSession>(kSessionTag);
    provider = CFakeIMProvider::Make(script, kProviderTag);
    user = script.Make<ITQUser>(kUserTag);
    script.Always(kSessionTag, "GetIMProvider",
                  FakeReply().Out(0, ObjectValue(static_cast<ITQIMProvider *>(provider))));
    script.Always(kProviderTag, "GetName", FakeReply().Out(0, L"Fake provider"));
    script.SetLastError(TQErrPasswordInvalid, -9);
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    holder = new ProviderHolder;
    g_providerHolder = holder;
    EXPECT_EQ(1, holder->Attach(session));
    if (signIn) {
        EXPECT_EQ(S_OK, SignIn());
    }
}

HolderWorld::~HolderWorld()
{
    // Cleared before the delete so that nothing finds a destroyed holder through the global.
    g_providerHolder = nullptr;
    delete holder;
    SetSuppressProviderError(0);
    // The replies hold references to the world's objects.
    script.Forget(kSessionTag, "GetIMProvider");
    script.Forget(kProviderTag, "Login");
    script.Forget(kProviderTag, "Reconnect");
}

HRESULT HolderWorld::SignIn()
{
    script.Once(kProviderTag, "Login", FakeReply().Out(2, ObjectValue(user)));
    LoginInfo login;
    login.serverAddress = L"im.example.org";
    login.serverPort = 443;
    login.userId = L"alice";
    CComPtr<ITQUser> signedIn;
    return holder->Login(login, L"secret", &signedIn);
}
