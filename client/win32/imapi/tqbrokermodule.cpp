// The session broker library: its module object, its one class and the
// four in-process server entry points.
#include <windows.h>

#include "tqatl.h"
#include "tqsession.h"

namespace {

CComModule g_module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TQSession, CTQSession)
END_OBJECT_MAP()

} // namespace

TQ_INPROC_SERVER_ENTRY_POINTS(g_module, ObjectMap, &LIBID_QuilletAPILib)
