// Reading the stored list and replies by wire type: a field whose type
// does not hold what the reader expects counts as absent.
#include <string.h>

#include "tqsession.h"

// Looks up a tag in a field list and hands out its value only when the wire type fits, so a number
// is not followed as a pointer. The type tests accept null, which lets the readers pass on what
// tqFieldFind gave. Texts and nested lists returned point into the caller's list and are not
// copies.
bool tqFieldIsText(const RKF_FIELD *f) { return f && (f->type == RKF_TYPE_TEXT || f->type == RKF_TYPE_DN); }
bool tqFieldIsNumber(const RKF_FIELD *f) { return f && (f->type == RKF_TYPE_SHORT || f->type == RKF_TYPE_LONG); }
bool tqFieldIsNested(const RKF_FIELD *f) { return f && (f->type == RKF_TYPE_LIST || f->type == RKF_TYPE_MULTI); }

const char *tqFieldText(RKF_FIELD *list, uint16_t tag, bool skipOmitted)
{
    RKF_FIELD *f = tqFieldFind(tag, list);
    if (!tqFieldIsText(f) || (skipOmitted && f->method == RKF_METHOD_OMIT)) return nullptr;
    return reinterpret_cast<const char *>(f->value);
}

// On false *value is left as it was. A short keeps its low 16 bits, so 0x12345 reads as 0x2345.
bool tqFieldNumber(RKF_FIELD *list, uint16_t tag, uint32_t *value)
{
    RKF_FIELD *f = tqFieldFind(tag, list);
    if (!tqFieldIsNumber(f)) return false;
    *value = f->type == RKF_TYPE_SHORT ? (uint16_t)f->value : (uint32_t)f->value;
    return true;
}

RKF_FIELD *tqFieldNested(RKF_FIELD *list, uint16_t tag, bool skipOmitted)
{
    RKF_FIELD *f = tqFieldFind(tag, list);
    if (!tqFieldIsNested(f) || (skipOmitted && f->method == RKF_METHOD_OMIT)) return nullptr;
    return reinterpret_cast<RKF_FIELD *>(f->value);
}

TQRESULT tqFieldNameText(RKF_FIELD *field, const char **text)
{
    *text = nullptr;
    if (tqFieldIsText(field)) {
        *text = reinterpret_cast<const char *>(field->value);
        return 0;
    }
    if (!tqFieldIsNested(field)) return 0;
    RKF_FIELD *first = reinterpret_cast<RKF_FIELD *>(field->value);
    // Only the first entry counts; tag 0 ends a list, so an empty one fails here.
    if (!first || !first->tag || !tqFieldIsText(first) || !first->value) return TQ_ERR_EMPTY_NESTED;
    *text = reinterpret_cast<const char *>(first->value);
    return 0;
}

void tqFieldListWipe(RKF_FIELD *list, uint16_t tag)
{
    for (RKF_FIELD *f = list; f && f->tag; f++) {
        if (tqFieldIsNested(f)) tqFieldListWipe(reinterpret_cast<RKF_FIELD *>(f->value), tag);
        else if (f->tag == tag && tqFieldIsText(f) && f->value) {
            char *t = reinterpret_cast<char *>(f->value);
            volatile char *v = t;
            // The length is taken before the first write; measured again afterwards it would be 0
            // and the rest would stay.
            for (size_t i = 0, n = strlen(t); i < n; i++) v[i] = 0;
        }
    }
}
