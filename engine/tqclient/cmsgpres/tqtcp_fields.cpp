// Fields the connection acts on, read by their wire type: a text where a
// text belongs and a number where a number does, so that a server that
// sends the wrong type never has a number taken for a pointer.
#include "tqtcp.h"

const char *tqTcpFieldText(RKF_FIELD *list, uint16_t tag)
{
    RKF_FIELD *f = tqFieldFind(tag, list);
    if (!f || (f->type != RKF_TYPE_TEXT && f->type != RKF_TYPE_DN)) return nullptr;
    return reinterpret_cast<const char *>(f->value);
}

bool tqTcpFieldNumber(RKF_FIELD *list, uint16_t tag, uint32_t *value)
{
    RKF_FIELD *f = tqFieldFind(tag, list);
    if (!f) return false;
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
    default: *value = (uint32_t)f->value; return true;
    }
}
