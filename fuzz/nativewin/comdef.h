// The error call of the client's "tqim:" command reader, for its native
// build (see windows.h beside it).
#ifndef FUZZ_NATIVEWIN_COMDEF_H
#define FUZZ_NATIVEWIN_COMDEF_H

#include <new>

#include "windows.h"

[[noreturn]] inline void _com_issue_error(HRESULT) { throw std::bad_alloc(); }

#endif
