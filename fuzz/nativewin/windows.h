// The few Windows types and calls that the client's portable text readers
// name (the update check's versions and dates, the "tqim:" command
// reader, the command line and the small text functions it uses), defined
// here so that those readers build natively for fuzzing. Only what they
// use; strings are the host's wide characters, and there are no windows:
// a message sent answers 0.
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
typedef int BOOL;
typedef WORD LANGID;
typedef long HRESULT;
typedef wchar_t *BSTR;
typedef void *HMODULE;
typedef void *HWND;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
#define WINAPI
#define S_OK ((HRESULT)0)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1

inline int _wcsicmp(const wchar_t *a, const wchar_t *b) { return wcscasecmp(a, b); }
inline int _wcsnicmp(const wchar_t *a, const wchar_t *b, size_t n) { return wcsncasecmp(a, b, n); }

inline void SecureZeroMemory(void *p, size_t n)
{
    volatile unsigned char *c = static_cast<volatile unsigned char *>(p);
    while (n--) *c++ = 0;
}

inline LRESULT SendMessageW(HWND, UINT, WPARAM, LPARAM) { return 0; }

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
inline UINT SysStringLen(BSTR s) { return s ? (UINT)wcslen(s) : 0; }

#endif
