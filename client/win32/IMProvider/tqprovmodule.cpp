// The provider library: its module object, its one class and the four
// in-process server entry points.
#include <windows.h>

#include "tqatl.h"
#include "tqprovider.h"

namespace {

CComModule g_module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TQIMProvider, CTQIMProvider)
END_OBJECT_MAP()

} // namespace

TQ_INPROC_SERVER_ENTRY_POINTS(g_module, ObjectMap, &LIBID_QuilletProviderLib)
