// A compact text form of field lists for the tests' fixtures and checks:
//   tag=text  tag~ (null text)  tag#number  tag[ ... ] (nested, type 15)
//   tag{ ... } (several values, type 17); "/m" after the tag sets the
//   method, e.g. 89/5=text. Texts end at a space, ']' or '}'.
#ifndef FIELDTEXT_H
#define FIELDTEXT_H

#include <stdlib.h>
#include <string.h>

#include <string>

#include "base/fields/fbase.h"

namespace fieldtext {

inline RKF_FIELD *parseList(const char *&p, char close);

inline uintptr_t textValue(const char *s, size_t n)
{
    char *c = nullptr;
    tqStrDup(&c, s, (uint32_t)n);
    if (!c) tqStrDup(&c, "", 0);
    return reinterpret_cast<uintptr_t>(c);
}

inline RKF_FIELD *parseList(const char *&p, char close)
{
    RKF_FIELD *list = nullptr;
    for (;;) {
        while (*p == ' ') p++;
        if (!*p || *p == close) {
            if (*p) p++;
            return list;
        }
        char *end;
        uint16_t tag = (uint16_t)strtoul(p, &end, 10);
        p = end;
        uint8_t method = 0;
        if (*p == '/') {
            method = (uint8_t)strtoul(p + 1, &end, 10);
            p = end;
        }
        char kind = *p++;
        uintptr_t value = 0;
        uint32_t length = 0;
        uint8_t type = RKF_TYPE_TEXT;
        if (kind == '=') {
            const char *s = p;
            while (*p && *p != ' ' && *p != ']' && *p != '}') p++;
            value = textValue(s, (size_t)(p - s));
            length = (uint32_t)(p - s) + 1;
        } else if (kind == '~') {
        } else if (kind == '#') {
            value = strtoul(p, &end, 10);
            p = end;
            type = 8;
        } else if (kind == '[' || kind == '{') {
            RKF_FIELD *nested = parseList(p, kind == '[' ? ']' : '}');
            value = reinterpret_cast<uintptr_t>(nested);
            length = tqFieldCount(nested);
            type = kind == '[' ? RKF_TYPE_LIST : RKF_TYPE_MULTI;
        }
        tqFieldAdd(&list, tag, length, method, 0, value, type);
    }
}

// Builds a list from its text form.
inline RKF_FIELD *build(const char *text)
{
    const char *p = text;
    return parseList(p, 0);
}

// The text form of a list; deleted records (tag 5030) are shown only when
// asked for.
inline std::string dump(const RKF_FIELD *list, bool deleted = false)
{
    std::string out;
    for (const RKF_FIELD *f = list; f && f->tag; f++) {
        if (f->tag == RKF_TAG_DELETED && !deleted) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(f->tag);
        if (f->method) out += "/" + std::to_string(f->method);
        const RKF_FIELD *nested = reinterpret_cast<const RKF_FIELD *>(f->value);
        switch (f->type) {
        case RKF_TYPE_TEXT:
        case RKF_TYPE_DN:
            if (f->value) out += "=" + std::string(reinterpret_cast<const char *>(f->value));
            else out += "~";
            break;
        case RKF_TYPE_LIST: out += "[" + dump(nested, deleted) + "]"; break;
        case RKF_TYPE_MULTI: out += "{" + dump(nested, deleted) + "}"; break;
        default: out += "#" + std::to_string(f->value); break;
        }
    }
    return out;
}

} // namespace fieldtext

#endif
