// Session steps owned by modules that are not here yet: each does nothing.
#include "tqseams.h"

TQRESULT tqUserOwnStatusGet(RKMM_HANDLE) { return 0; }
TQRESULT tqUserOwnStatusStore(RKMM_HANDLE) { return 0; }
void tqUserOwnStatusRelease(RKMM_HANDLE) {}

TQRESULT tqFileModuleStart(void) { return 0; }
void tqFileModuleStop(void) {}
