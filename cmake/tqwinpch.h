// The system and standard headers that most of the Windows libraries'
// sources read, precompiled once per library (cmake/TqWinPch.cmake):
// reading them took about four fifths of each source's compile. Nothing
// here may depend on a macro that a source defines before its first
// include; a source that needs one is compiled without this header.
#ifndef TQWINPCH_H
#define TQWINPCH_H

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <oleauto.h>
#include <shellapi.h>
#include <comdef.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#endif
