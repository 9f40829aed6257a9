// Name and id fields, and wiping secrets out of a list; the typed readers
// themselves are the field lists' own (fbase.h).
#include <string.h>

#include "toolkit/tqmem.h"
#include "tqsession.h"

TQRESULT tqFieldNameText(RKF_FIELD *field, const char **text)
{
    *text = nullptr;
    if (tqFieldIsText(field)) {
        *text = reinterpret_cast<const char *>(field->value);
        return 0;
    }
    if (!tqFieldIsNested(field)) return 0;
    RKF_FIELD *first = reinterpret_cast<RKF_FIELD *>(field->value);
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
            tqMemWipe(t, strlen(t));
        }
    }
}
