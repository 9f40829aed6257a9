// The few Windows types and calls that the client's portable text readers
// name (the update check's versions and dates, the "tqim:" command
// reader), defined here so that those readers build natively for fuzzing.
// Only what they use; strings are the host's wide characters.
#ifndef FUZZ_NATIVEWIN_WINDOWS_H
#define FUZZ_NATIVEWIN_WINDOWS_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

typedef uint32_t DWORD;
typedef uint16_t WORD;
#define LOWORD(v) ((WORD)((DWORD)(v) & 0xFFFF))
#define HIWORD(v) ((WORD)(((DWORD)(v) >> 16) & 0xFFFF))
typedef unsigned int UINT;
typedef long HRESULT;
typedef wchar_t *BSTR;
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)

inline int _wcsicmp(const wchar_t *a, const wchar_t *b) { return wcscasecmp(a, b); }

inline BSTR SysAllocStringLen(const wchar_t *text, UINT length)
{
    BSTR s = static_cast<BSTR>(malloc((length + 1) * sizeof(wchar_t)));
    if (!s) return nullptr;
    if (text) memcpy(s, text, length * sizeof(wchar_t));
    else memset(s, 0, length * sizeof(wchar_t));
    s[length] = 0;
    return s;
}
inline void SysFreeString(BSTR s) { free(s); }

#endif
