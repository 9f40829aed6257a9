/* The client's generated automation header against the interface, at
 * compile time and in each word size: C vtable offsets and enumeration
 * values. C, so that the header declares the vtable structures. */
#include <stddef.h>

#include "TQClient.h"

#define TQC_INTERFACE(name, base)
#define TQC_METHOD(itf, slot, dispid, member, params) \
    _Static_assert(offsetof(itf##Vtbl, member) / sizeof(void *) == (slot), #itf "::" #member " slot");
#include "client_members.inc"
#undef TQC_METHOD
#undef TQC_INTERFACE

#define TQ_ENUM(type, member, value) _Static_assert((type)member == (value), #type "::" #member " value");
#include "client_enums.inc"
#undef TQ_ENUM
