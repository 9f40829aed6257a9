// The string calls of the client's BSTR holder are in windows.h beside this.
#ifndef FUZZ_NATIVEWIN_OLEAUTO_H
#define FUZZ_NATIVEWIN_OLEAUTO_H

#include "windows.h"

#endif
