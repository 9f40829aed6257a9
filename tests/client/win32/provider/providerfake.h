// Helpers of the wrapper tests against the fake engine: a fixture that runs
// every test in UTC against a fresh fake and checks the fake's ledger once
// the test's objects are gone, and readers of the fake's call log.
#ifndef PROVIDERFAKE_H
#define PROVIDERFAKE_H

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fakeengine.h"
#include "tqwrapper.h"

// A test must leave no handle open and no ledger fault behind.
class FakeEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *tz = getenv("TZ");
        m_zone = std::string("TZ=") + (tz ? tz : "");
        _putenv("TZ=UTC0");
        _tzset();
        FakeEngineReset();
    }
    void TearDown() override
    {
        char text[2048];
        EXPECT_EQ(0u, FakeEngineLedgerFaults(text, sizeof text)) << text;
        EXPECT_EQ(0u, FakeEngineLedgerOpen(nullptr));
        FakeEngineReset();
        _putenv(m_zone.c_str());
        _tzset();
    }

    // A wrapper of class T over a new fake handle of `kind`.
    template <class T, class Itf> static CComPtr<Itf> Make(const char *kind)
    {
        CComPtr<Itf> obj;
        EXPECT_EQ(S_OK, (tqWrapperCreate<T>(FakeEngineNewHandle(kind), &obj.p)));
        return obj;
    }
    static RKMM_HANDLE HandleOf(IUnknown *obj)
    {
        RKMM_HANDLE h = 0;
        EXPECT_EQ(S_OK, tqHandleOf(obj, &h));
        return h;
    }

    std::string m_zone;
};

// The arguments of the nth call of one export.
inline std::vector<uint64_t> Args(const char *exportName, uint32_t nth = 0)
{
    const int index = FakeEngineFindCall(exportName, nth);
    if (index < 0)
        return {};
    char name[64];
    uint32_t thread, count = 0;
    uint64_t args[8] = {};
    FakeEngineGetCall((uint32_t)index, name, sizeof name, &thread, args, 8, &count);
    return std::vector<uint64_t>(args, args + count);
}

// A text argument of the first call of one export; "<null>" for a null one.
inline std::wstring TextArg(const char *exportName, uint32_t arg)
{
    wchar_t text[256] = {};
    const int rc = FakeEngineGetCallText((uint32_t)FakeEngineFindCall(exportName, 0), arg, text, 256);
    return rc == 1 ? L"<null>" : text;
}

#endif
