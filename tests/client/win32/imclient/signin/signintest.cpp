// The test program's set-up: unmanaged windows, OLE for the browser
// control, a user hive of its own for the whole run (the certificate tests
// install a test root before any certificate chain is built, and the system
// reads the root store once), and the English language library as the
// resource module.
#include <gtest/gtest.h>
#include <ole2.h>

#include "tqatlwinbase.h"
#include "testcerts.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

class SigninEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        wb::Prepare();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_TRUE(wb::OverrideCurrentUser(L"signin"));
        ASSERT_TRUE(tc::InstallTestRoot());
        ASSERT_NE(nullptr, wb::UseResourceLibrary(L"..\\TQCLEN.DLL"));
    }
    void TearDown() override
    {
        wb::DropResourceLibrary();
        tc::RemoveTestRoot();
        wb::RestoreCurrentUser();
        OleUninitialize();
    }
};

::testing::Environment *const g_environment = ::testing::AddGlobalTestEnvironment(new SigninEnvironment);

} // namespace
