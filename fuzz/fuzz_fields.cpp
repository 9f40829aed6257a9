// Arbitrary field lists through the stored-list code: the bytes describe a
// stored list and a reply (texts, numbers, nested lists, any method), which
// are merged, applied as an update, packed, expanded, searched and freed.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "base/fields/fbasestore.h"
#include "toolkit/tqmem.h"

namespace {
// Tags the stored-list code looks at, and a few it does not.
const uint16_t kTags[] = {89,  132, 126, 127, 6016, 146, 147, 149, 150, 151, 153, 154, 161, 69, 133, 6024,
                          6022, 6023, 92, 139, 140, 156, 73, 74, 75, 76, 5030, 194, 300, 5010, 5003, 7000};
const int kMaxDepth = 6;

struct Reader {
    const uint8_t *p, *end;
    bool more() const { return p < end; }
    uint8_t byte() { return p < end ? *p++ : 0; }
};

RKF_FIELD *readList(Reader &in, int depth)
{
    RKF_FIELD *list = nullptr;
    while (in.more()) {
        uint8_t op = in.byte();
        uint8_t kind = op & 7;
        if (kind == 7) break; // end of this list
        uint16_t tag = kTags[in.byte() % (sizeof kTags / sizeof kTags[0])];
        uint8_t method = (op >> 3) & 7;
        uint8_t flags = op >> 6;
        uintptr_t value = 0;
        uint32_t length = 0;
        uint8_t type = RKF_TYPE_TEXT;
        switch (kind) {
        case 0:
        case 1: { // text, from an alphabet rich in separators
            static const char kChars[] = "0123;:\"a1;2";
            uint8_t n = in.byte() % 24;
            char *text = static_cast<char *>(tqMemAlloc(n + 1));
            if (!text) return list;
            for (uint8_t i = 0; i < n; i++) {
                uint8_t b = in.byte();
                text[i] = b < 0x80 ? kChars[b % (sizeof kChars - 1)] : (char)b;
            }
            text[n] = 0;
            value = reinterpret_cast<uintptr_t>(text);
            length = n + 1;
            break;
        }
        case 2: type = RKF_TYPE_TEXT; break; // null text
        case 3: type = in.byte() & 1 ? 8 : 6; value = in.byte(); break;
        case 4:
        case 5:
            if (depth >= kMaxDepth) continue;
            type = kind == 4 ? RKF_TYPE_LIST : RKF_TYPE_MULTI;
            value = reinterpret_cast<uintptr_t>(readList(in, depth + 1));
            length = in.byte() % 4;
            break;
        case 6: type = RKF_TYPE_DEFAULT; break; // only client tags have a default
        }
        RKF_FIELD field;
        memset(&field, 0, sizeof field);
        field.type = type;
        field.value = value;
        if (tqFieldAdd(&list, tag, length, method, flags, value, type) != 0) {
            field.tag = 1;
            tqFieldClear(&field);
        }
    }
    return list;
}

// Walks every record so that a damaged list shows up under the sanitizers.
size_t walk(RKF_FIELD *list)
{
    size_t n = 0;
    for (RKF_FIELD *f = list; f && f->tag; f++) {
        n++;
        if ((f->type == RKF_TYPE_LIST || f->type == RKF_TYPE_MULTI) && f->value)
            n += walk(reinterpret_cast<RKF_FIELD *>(f->value));
        else if ((f->type == RKF_TYPE_TEXT || f->type == RKF_TYPE_DN) && f->value)
            n += strlen(reinterpret_cast<const char *>(f->value));
    }
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in = {data, data + size};
    RKF_FIELD *stored = readList(in, 0);
    RKF_FIELD *reply = readList(in, 0);

    RKF_FIELD *update = nullptr, *target = nullptr;
    tqFieldListCopy(&update, reply);
    tqFieldListCopy(&target, stored, 0);
    tqFieldListApplyUpdate(&target, update);
    walk(target);

    tqFieldListMergeReply(&stored, &reply);
    walk(stored);
    walk(reply);
    tqPrivacyFindEntry(stored, "0;1", 1);
    tqPrivacyFindEntry(stored, "a", 0);
    tqFieldListFindText(89, "1;0;1;1;a;;;", stored);

    // The conversions on their own, both ways.
    tqPackEntryTexts(&target);
    tqPackSettingTexts(&target);
    tqPackStatusTexts(&target);
    tqExpandEntryTexts(&target);
    tqExpandSettingTexts(&target);
    tqExpandStatusTexts(&target);
    walk(target);

    tqFieldListFree(&stored);
    tqFieldListFree(&reply);
    tqFieldListFree(&update);
    tqFieldListFree(&target);
    return 0;
}
