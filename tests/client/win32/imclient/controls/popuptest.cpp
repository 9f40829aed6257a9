// The test program's set-up for the notification pop-up and the idle
// detector: unmanaged windows, a user hive of its own, and the English
// language library as the resource module.
#include <gtest/gtest.h>
#include <ole2.h>

#include "wbclient.h"
#include "winbench.h"

namespace {

class PopupEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        wb::Prepare();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_TRUE(wb::OverrideCurrentUser(L"popup"));
        ASSERT_NE(nullptr, wb::UseResourceLibrary(L"..\\TQCLEN.DLL"));
    }
    void TearDown() override
    {
        wb::DropResourceLibrary();
        wb::RestoreCurrentUser();
        OleUninitialize();
    }
};

::testing::Environment *const g_environment = ::testing::AddGlobalTestEnvironment(new PopupEnvironment);

} // namespace
