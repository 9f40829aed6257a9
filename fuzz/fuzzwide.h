// Fuzz bytes as the client's wide text: two bytes a character, low byte
// first, up to the first zero character.
#ifndef FUZZWIDE_H
#define FUZZWIDE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

inline std::wstring FuzzWideText(const uint8_t *data, size_t size)
{
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        wchar_t c = (wchar_t)(data[i] | data[i + 1] << 8);
        if (!c) break;
        text.push_back(c);
    }
    return text;
}

#endif
