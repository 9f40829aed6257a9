// Helpers of the provider tests that run against the fake engine: the
// arguments of logged calls, the handle a wrapper holds, texts handed out.
#ifndef FAKECALLS_H
#define FAKECALLS_H

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "fakeengine.h"
#include "tqwrapper.h"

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

// A text argument of the nth call of an export; "(null)" for a null one.
inline std::wstring TextArg(const char *exportName, uint32_t nth, uint32_t arg)
{
    wchar_t text[512] = {};
    int rc = FakeEngineGetCallText(FakeEngineFindCall(exportName, nth), arg, text, 512);
    return rc == 1 ? L"(null)" : text;
}

inline RKMM_HANDLE HandleOf(IUnknown *obj)
{
    RKMM_HANDLE handle = 0;
    EXPECT_EQ(S_OK, tqHandleOf(obj, &handle));
    return handle;
}

inline std::wstring Text(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : L"(null)";
}

#endif
