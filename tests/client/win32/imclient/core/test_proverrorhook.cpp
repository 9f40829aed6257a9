// The error hook through the wrappers: the provider's last error becomes its
// message, read through the holder; nothing is reported while nobody is
// signed in; a suppression swallows exactly one report.
#include <gtest/gtest.h>

#include "provcalls.h"
#include "support/provtest.h"

namespace {

// A wrapper of flag 1 whose member fails.
void FailShown(HolderWorld &world)
{
    world.script.Always(kUserTag, "ChangePassword", FakeReply(E_FAIL));
    EXPECT_EQ(E_FAIL, ProvUserChangePassword(world.user, L"old", L"new"));
}

std::vector<wb::BoxRecord> TakeBoxes()
{
    std::vector<wb::BoxRecord> boxes = wb::Boxes();
    wb::ClearBoxes();
    return boxes;
}

TEST(ProviderErrorHook, ShowsTheMessageOfEachProviderError)
{
    HolderWorld world;
    std::vector<long> codes;
    for (long code = 0; code <= 80; ++code)
        codes.push_back(code);
    codes.push_back(200);
    for (long code : codes) {
        SCOPED_TRACE(testing::Message() << "error " << code);
        // The message the language module gives the code, shown directly...
        world.script.SetLastError(code, -1000 - code);
        wb::ClearBoxes();
        ShowProviderError(static_cast<int>(code));
        std::vector<wb::BoxRecord> direct = TakeBoxes();
        // ...is what a failed call shows, the code and its raw value read
        // from the provider through the holder.
        world.script.SetLastError(code, -1000 - code);
        FailShown(world);
        std::vector<wb::BoxRecord> hooked = TakeBoxes();
        ASSERT_EQ(direct.size(), hooked.size());
        EXPECT_EQ(code != 0 && code != TQErrServerCertUntrusted, hooked.size() == 1);
        for (size_t i = 0; i < hooked.size(); ++i) {
            EXPECT_EQ(direct[i].text, hooked[i].text);
            EXPECT_EQ(direct[i].caption, hooked[i].caption);
        }
    }
}

TEST(ProviderErrorHook, ShowsNothingWhileNobodyIsSignedIn)
{
    HolderWorld world(false);
    FailShown(world);
    EXPECT_FALSE(IsProviderErrorSuppressed());
    EXPECT_EQ(0u, BoxCount());

    // A suppression is used up all the same.
    SetSuppressProviderError(1);
    FailShown(world);
    EXPECT_FALSE(IsProviderErrorSuppressed());

    // And without a holder at all.
    g_providerHolder = nullptr;
    FailShown(world);
    EXPECT_EQ(0u, BoxCount());
}

TEST(ProviderErrorHook, ASuppressionSwallowsExactlyOneReport)
{
    HolderWorld world;
    SetSuppressProviderError(1);
    FailShown(world);
    EXPECT_EQ(0u, BoxCount());
    FailShown(world);
    EXPECT_EQ(1u, BoxCount());

    // Set and cleared around a call that succeeds, it leaves nothing behind.
    SetSuppressProviderError(1);
    world.script.Always(kUserTag, "ChangePassword", FakeReply(S_OK));
    EXPECT_EQ(S_OK, ProvUserChangePassword(world.user, L"old", L"new"));
    SetSuppressProviderError(0);
    FailShown(world);
    EXPECT_EQ(2u, BoxCount());
}

TEST(ProviderErrorHook, FlagZeroShowsNothing)
{
    HolderWorld world;
    world.script.Always(kUserTag, "KeepAlive", FakeReply(E_FAIL));
    EXPECT_EQ(E_FAIL, ProvUserKeepAlive(world.user));
    EXPECT_EQ(0u, BoxCount());
    EXPECT_EQ(0u, world.script.CountCalls(kProviderTag, "GetLastError"));
}

} // namespace
