// The references an event holds on the objects it names, taken and given
// back through the functions of the module that owns each kind.
#include "tqevent.h"

namespace {
struct Refs {
    TQ_OBJECT_ADDREF addRef;
    TQ_OBJECT_RELEASE release;
};
Refs g_refs[TQ_EVOBJ_COUNT];
} // namespace

void tqEventSetObjectRefs(TQ_EVENT_OBJECT kind, TQ_OBJECT_ADDREF addRef, TQ_OBJECT_RELEASE release)
{
    if (kind < 0 || kind >= TQ_EVOBJ_COUNT) return;
    g_refs[kind].addRef = addRef;
    g_refs[kind].release = release;
}

TQRESULT tqEventObjectAddRef(TQ_EVENT_OBJECT kind, RKMM_HANDLE object)
{
    if (!object || kind < 0 || kind >= TQ_EVOBJ_COUNT || !g_refs[kind].addRef) return 0;
    return g_refs[kind].addRef(object);
}

void tqEventObjectRelease(TQ_EVENT_OBJECT kind, RKMM_HANDLE *object)
{
    if (!object || !*object) return;
    if (kind >= 0 && kind < TQ_EVOBJ_COUNT && g_refs[kind].release) g_refs[kind].release(object);
    *object = 0;
}
