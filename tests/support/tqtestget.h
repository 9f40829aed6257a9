// Checks of the engine's getters of 32-bit values, as a table per object.
#ifndef TQTESTGET_H
#define TQTESTGET_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <initializer_list>

#include "tqenv2.h"

// A getter of a 32-bit value and the value it must give.
struct TqTestGet32 {
    const char *what;
    int(TQAPI *get)(RKMM_HANDLE, uint32_t *);
    uint32_t value;
};

// Each getter answers 0 for the object and writes its value.
inline void tqTestExpectGets(RKMM_HANDLE object, std::initializer_list<TqTestGet32> gets)
{
    for (const TqTestGet32 &g : gets) {
        uint32_t n = 0xDEADBEEF;
        EXPECT_EQ(0, g.get(object, &n)) << g.what;
        EXPECT_EQ(g.value, n) << g.what;
    }
}

#endif
