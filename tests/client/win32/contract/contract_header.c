/* The generated header against the contract, at compile time and in each
 * word size: C vtable offsets, enumeration values and record sizes. C, so
 * that the header declares the vtable structures. */
#include <stddef.h>

#include "IMProvider.h"
#include "imapi.h"

#define TQ_INTERFACE(name, base)
#define TQ_SLOT(itf, slot, member) \
    _Static_assert(offsetof(itf##Vtbl, member) / sizeof(void *) == (slot), #itf "::" #member " slot");
#include "contract_slots.inc"
#undef TQ_SLOT
#undef TQ_INTERFACE

#define TQ_ENUM(type, member, value) _Static_assert((type)member == (value), #type "::" #member " value");
#include "contract_enums.inc"
#undef TQ_ENUM

_Static_assert(offsetof(ITQSessionVtbl, GetIMProvider) / sizeof(void *) == 7, "ITQSession::GetIMProvider slot");
_Static_assert(sizeof(ITQProviderVtbl) == sizeof(ITQIMProviderVtbl), "ITQProvider adds nothing");

#ifdef _WIN64
_Static_assert(sizeof(TQLoginStruct) == 48, "TQLoginStruct size");
_Static_assert(sizeof(TQSSLCertificate) == 16, "TQSSLCertificate size");
#else
_Static_assert(sizeof(TQLoginStruct) == 24, "TQLoginStruct size");
_Static_assert(sizeof(TQSSLCertificate) == 8, "TQSSLCertificate size");
#endif
