// Reading received and stored lists by wire type: one rule for every
// module, the connection and the event dispatcher.
#include "fbase.h"

// A null value fails the test, so a caller may dereference the value of a field that passes.
bool tqFieldIsText(const RKF_FIELD *f)
{
    return f && f->method != RKF_METHOD_OMIT && (f->type == RKF_TYPE_TEXT || f->type == RKF_TYPE_DN) && f->value;
}

bool tqFieldIsNumber(const RKF_FIELD *f)
{
    if (!f || f->method == RKF_METHOD_OMIT) return false;
    // Numbers are whatever is not listed here, so a new non-numeric type must be added or its
    // value would be read as an integer.
    switch (f->type) {
    case RKF_TYPE_DEFAULT:
    case RKF_TYPE_BYTES:
    case RKF_TYPE_NAMED:
    case RKF_TYPE_TEXT:
    case RKF_TYPE_NAMED2:
    case RKF_TYPE_DN:
    case RKF_TYPE_HANDLE:
    case RKF_TYPE_LIST:
    case RKF_TYPE_OBJECT:
    case RKF_TYPE_MULTI: return false;
    default: return true;
    }
}

bool tqFieldIsNested(const RKF_FIELD *f)
{
    // The value is not tested, so a list field that passes may still hold null.
    return f && f->method != RKF_METHOD_OMIT && (f->type == RKF_TYPE_LIST || f->type == RKF_TYPE_MULTI);
}

const char *tqFieldText(RKF_FIELD *list, uint16_t tag)
{
    RKF_FIELD *f = tqFieldFind(tag, list);
    return tqFieldIsText(f) ? reinterpret_cast<const char *>(f->value) : nullptr;
}

bool tqFieldNumberOf(const RKF_FIELD *f, uint32_t *value)
{
    // On false *value keeps what it held. A short keeps only its low 16 bits: 0x12345 reads as
    // 0x2345.
    if (!tqFieldIsNumber(f)) return false;
    *value = f->type == RKF_TYPE_SHORT ? (uint16_t)f->value : (uint32_t)f->value;
    return true;
}

bool tqFieldNumber(RKF_FIELD *list, uint16_t tag, uint32_t *value)
{
    return tqFieldNumberOf(tqFieldFind(tag, list), value);
}

RKF_FIELD *tqFieldNested(RKF_FIELD *list, uint16_t tag)
{
    RKF_FIELD *f = tqFieldFind(tag, list);
    // Unlike the one-argument overload, this checks the type before casting; null means absent,
    // omitted, not a list or empty.
    return tqFieldIsNested(f) ? reinterpret_cast<RKF_FIELD *>(f->value) : nullptr;
}
