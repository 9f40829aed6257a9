// Field lists made from fuzz bytes: tags picked from a target's table (or
// raw), value types, texts from a target's few names (so that inputs meet
// the same objects again) or raw, numbers and nested lists up to depth 3.
#ifndef FUZZFIELDS_H
#define FUZZFIELDS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/fields/fbase.h"
#include "toolkit/tqmem.h"

struct FuzzInput {
    const uint8_t *p;
    size_t n;
    uint8_t byte() { return n ? (n--, *p++) : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = v << 8 | byte();
        return v;
    }
};

struct FuzzFields {
    const uint16_t *tags; // ends with 0
    size_t tagCount;      // without the 0
    const char *const *texts;
    size_t textCount;
    bool multi = false;   // also several-values lists (type 17)

    char *text(FuzzInput &in) const
    {
        uint8_t pick = in.byte();
        std::string t;
        if (pick < 200) t = texts[pick % textCount];
        else
            for (uint8_t len = in.byte() % 64; len && in.n; len--) t += (char)in.byte();
        char *out = nullptr;
        tqStrDup(&out, t.c_str(), (uint32_t)t.size() + 1);
        return out;
    }

    RKF_FIELD *list(FuzzInput &in, int depth) const
    {
        RKF_FIELD *l = nullptr;
        for (uint8_t count = in.byte() % 12; count && in.n; count--) {
            uint8_t t = in.byte();
            uint16_t tag = t < 240 ? tags[t % tagCount] : (uint16_t)in.u32();
            if (!tag) continue;
            uint8_t kind = in.byte();
            uint8_t method = kind >> 4 & 7;
            uintptr_t value = 0;
            uint8_t type = 0;
            switch (kind % (multi ? 5 : 4)) {
            case 0: type = kind & 0x80 ? RKF_TYPE_DN : RKF_TYPE_TEXT; value = (uintptr_t)text(in); break;
            case 1: type = kind & 0x80 ? RKF_TYPE_SHORT : RKF_TYPE_LONG; value = in.u32(); break;
            case 2:
            case 4:
                if (depth >= 3) continue;
                type = kind % 5 == 4 ? RKF_TYPE_MULTI : RKF_TYPE_LIST;
                value = (uintptr_t)list(in, depth + 1);
                break;
            default: type = 4; value = in.byte(); break;
            }
            RKF_FIELD *nested = tqFieldTypeIsList(type) ? (RKF_FIELD *)value : nullptr;
            if (tqFieldAdd(&l, tag, nested ? tqFieldCount(nested) : 0, method, 0, value, type)) {
                RKF_FIELD one = {};
                one.value = value;
                one.type = type;
                tqFieldFreeValue(&one);
            }
        }
        return l;
    }
};

#endif
