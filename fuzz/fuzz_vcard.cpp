// Arbitrary bytes as dropped vCard text through the contact lists' card
// reader: split into cards, each card's values and its user id and name.
// Every value stays within its card and within the reader's limit, and no
// value holds a line break.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "vcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The drop target hands over the text up to its first zero byte.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    char *card = text.data();
    char *rest = nullptr;
    while (NextVCardBlock(card, &rest)) {
        if (rest <= card || rest > text.data() + text.size()) __builtin_trap();
        const size_t length = strlen(card);
        std::string userId, name;
        if (ParseVCard(card, &userId, &name)) {
            if (userId.size() > kMaxVCardValue || name.size() > kMaxVCardValue) __builtin_trap();
            if (userId.size() > length || name.size() > length) __builtin_trap();
            if (userId.find_first_of("\r\n") != std::string::npos || name.find_first_of("\r\n") != std::string::npos)
                __builtin_trap();
        }
        std::string value;
        GetVCardValue(card, "ORG", &value);
        card = rest;
    }
    return 0;
}
