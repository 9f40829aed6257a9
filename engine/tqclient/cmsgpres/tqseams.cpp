// Session steps owned by modules that are not here yet: each does nothing.
#include "tqseams.h"

TQRESULT tqChatTableInit(RKMM_HANDLE) { return 0; }
void tqChatTableFree(RKMM_HANDLE) {}
