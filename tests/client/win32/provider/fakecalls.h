// Arguments of the fake engine's logged calls, as the provider tests read
// them.
#ifndef FAKECALLS_H
#define FAKECALLS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakeengine.h"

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
    std::vector<wchar_t> text(8192);
    int rc = FakeEngineGetCallText(FakeEngineFindCall(exportName, nth), arg, text.data(), (uint32_t)text.size());
    return rc == 1 ? L"(null)" : text.data();
}

#endif
