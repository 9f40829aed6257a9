// Helpers of the provider tests that run against the fake engine: the
// arguments of logged engine calls and the handle inside a wrapper.
#ifndef FAKECALLS_H
#define FAKECALLS_H

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fakeengine.h"
#include "tqattribute.h"
#include "tquser.h"
#include "tqwrapper.h"

// A raw last error that no member of the objects under test produces, set
// before a step so that a step leaving the last error alone shows it.
const long kEarlier = 0xD109;

// One argument of the nth call of an export.
inline uint64_t Arg(const char *exportName, uint32_t nth, uint32_t arg)
{
    uint64_t args[12] = {};
    uint32_t count = 0;
    int index = FakeEngineFindCall(exportName, nth);
    EXPECT_GE(index, 0) << exportName;
    FakeEngineGetCall(index, nullptr, 0, nullptr, args, 12, &count);
    EXPECT_LT(arg, count) << exportName;
    return args[arg];
}

// All arguments of the nth call of an export; none when there is no such call.
inline std::vector<uint64_t> Args(const char *exportName, uint32_t nth = 0)
{
    const int index = FakeEngineFindCall(exportName, nth);
    if (index < 0)
        return {};
    uint64_t args[12] = {};
    uint32_t count = 0;
    FakeEngineGetCall((uint32_t)index, nullptr, 0, nullptr, args, 12, &count);
    return std::vector<uint64_t>(args, args + count);
}

// A text argument of the nth call of an export; "(null)" for a null one.
inline std::wstring TextArg(const char *exportName, uint32_t nth, uint32_t arg)
{
    std::vector<wchar_t> text(8192);
    int rc = FakeEngineGetCallText(FakeEngineFindCall(exportName, nth), arg, text.data(), (uint32_t)text.size());
    return rc == 1 ? L"(null)" : text.data();
}

// The engine handle a provider wrapper holds.
inline RKMM_HANDLE HandleOf(IUnknown *obj)
{
    RKMM_HANDLE handle = 0;
    EXPECT_EQ(S_OK, tqHandleOf(obj, &handle));
    return handle;
}

// A BSTR as text; "(null)" for a null one.
inline std::wstring Text(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : L"(null)";
}

// A test of provider objects against the fake engine: each starts with a
// fresh fake, and ends with no ledger fault, no
// engine reference left and the module unlocked.
class ProviderFakeTest : public ::testing::Test {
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
        EXPECT_EQ(leftLocks, module.GetLockCount());
        FakeEngineReset();
        _putenv(m_zone.c_str());
        _tzset();
    }

    // A wrapper of class T over a new fake handle of `kind`.
    template <class T, class Itf> static CComPtr<Itf> Make(const char *kind)
    {
        CComPtr<Itf> obj;
        EXPECT_EQ(S_OK, (tqWrapperCreate<T>(FakeEngineNewHandle(kind), &obj.p, nullptr)));
        return obj;
    }

    // A user object without an engine user, to own wrappers made in a test:
    // its session's lookup table is theirs.
    static CComPtr<ITQUser> NewOwner()
    {
        CTQUser *made = nullptr;
        EXPECT_EQ(S_OK, CTQUser::Create(&made));
        CComPtr<ITQUser> owner;
        owner.Attach(made);
        return owner;
    }

    // An object that is none of the provider's handle wrappers, seen as `Itf`
    // (made with its one reference).
    template <class Itf = ITQContact> static CComPtr<Itf> Foreign()
    {
        CComObject<CTQAttribute> *attr = nullptr;
        EXPECT_EQ(S_OK, CComObject<CTQAttribute>::CreateInstance(&attr));
        CComPtr<Itf> out;
        out.Attach(reinterpret_cast<Itf *>(static_cast<ITQAttribute *>(attr)));
        return out;
    }

    CComModule module;
    // Module locks a test leaves on purpose (what the provider must never
    // free).
    LONG leftLocks = 0;
    std::string m_zone;
};

#endif
