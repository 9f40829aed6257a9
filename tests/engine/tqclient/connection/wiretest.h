// Helpers of the wire codec's tests: field lists built in a line, binary
// reply and event bytes put together by hand, and a dump of decoded lists.
#ifndef WIRETEST_H
#define WIRETEST_H

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "base/fields/fbase.h"
#include "tqmemstream.h"

namespace wiretest {

// An owned field list, built field by field.
struct List {
    RKF_FIELD *p = nullptr;
    List() = default;
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    List(List &&o) noexcept : p(o.p) { o.p = nullptr; }
    ~List() { tqFieldListFree(&p); }

    List &num(uint16_t tag, uintptr_t value, uint8_t type = RKF_TYPE_LONG, uint8_t method = 0)
    {
        tqFieldAdd(&p, tag, 0, method, 0, value, type);
        return *this;
    }
    List &text(uint16_t tag, const char *text, uint8_t method = 0, uint8_t type = RKF_TYPE_TEXT)
    {
        char *c = nullptr;
        if (text) tqStrDup(&c, text, 0);
        tqFieldAdd(&p, tag, text ? (uint32_t)strlen(text) + 1 : 0, method, 0, reinterpret_cast<uintptr_t>(c), type);
        return *this;
    }
    List &list(uint16_t tag, List &&nested, uint8_t method = 0, uint8_t type = RKF_TYPE_LIST)
    {
        uint32_t n = tqFieldCount(nested.p);
        tqFieldAdd(&p, tag, n, method, 0, reinterpret_cast<uintptr_t>(nested.p), type);
        nested.p = nullptr;
        return *this;
    }
};

// The bytes of a reply or an event, little-endian.
struct Bin {
    std::string b;
    Bin &u8(uint32_t v)
    {
        b += (char)(v & 0xFF);
        return *this;
    }
    Bin &u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bin &u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bin &raw(const std::string &s)
    {
        b += s;
        return *this;
    }
    // Reply field head: type, method, tag. Event field head: tag, method, type.
    Bin &rf(uint8_t type, uint16_t tag, uint8_t method = 0) { return u8(type).u8(method).u16(tag); }
    Bin &ef(uint16_t tag, uint8_t type, uint8_t method = 0) { return u16(tag).u8(method).u8(type); }
    Bin &text(const std::string &s) { return u32((uint32_t)s.size() + 1).raw(s).u8(0); }
};

// A one-line text form of a decoded list: tag/method:type=value, nested
// lists in brackets, null texts as ~.
inline std::string dump(const RKF_FIELD *list)
{
    std::string out;
    for (const RKF_FIELD *f = list; f && f->tag; f++) {
        char head[48];
        snprintf(head, sizeof head, "%s%u/%u:%u", out.empty() ? "" : " ", f->tag, f->method, f->type);
        out += head;
        if (f->type == RKF_TYPE_TEXT || f->type == RKF_TYPE_DN) {
            const char *t = reinterpret_cast<const char *>(f->value);
            out += t ? "=" + std::string(t) : std::string("~");
        } else if (f->type == RKF_TYPE_LIST || f->type == RKF_TYPE_MULTI) {
            const RKF_FIELD *n = reinterpret_cast<const RKF_FIELD *>(f->value);
            out += n ? "[" + dump(n) + "]" : std::string("[~]");
        } else {
            out += "#" + std::to_string((unsigned long)f->value);
        }
    }
    return out;
}

} // namespace wiretest

#endif
