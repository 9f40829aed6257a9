// The project's COM layer: objects, class objects, connection points,
// dispatch, registration and the pointer, BSTR and VARIANT holders.
#ifndef TQATL_H
#define TQATL_H

#include "tqatlbstr.h"
#include "tqatlcp.h"
#include "tqatldisp.h"
#include "tqatlmodule.h"
#include "tqatlobject.h"
#include "tqatlptr.h"
#include "tqatlreg.h"
#include "tqatlsync.h"
#include "tqatlvariant.h"

#endif
