// Text conversions on arbitrary bytes: the buffers sized by the counting
// functions always hold what the converters write.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "toolkit/rktext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    uint32_t units = UTF8CharCount(text.data());
    std::vector<TQWCHAR> wide(units);
    uint32_t written = UTF8ToUnicode(text.data(), wide.data());
    if (written + 1 != units) __builtin_trap();

    uint32_t bytes = UnicodeUTF8Size(wide.data());
    std::vector<char> back(bytes);
    if (UnicodeToUTF8(wide.data(), back.data()) + 1 != bytes) __builtin_trap();

    // The comparison is antisymmetric and reflexive.
    size_t half = size / 2;
    std::vector<char> a(data, data + half), b(data + half, data + size);
    a.push_back(0);
    b.push_back(0);
    if (UTF8CompareNoCase(a.data(), b.data(), 0) != -UTF8CompareNoCase(b.data(), a.data(), 0)) __builtin_trap();
    if (UTF8CompareNoCase(a.data(), a.data(), 0) != 0) __builtin_trap();
    return 0;
}
