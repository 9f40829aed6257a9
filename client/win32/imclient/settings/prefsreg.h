// The settings store's registry reads and writes: texts of at most 1000
// bytes read from keys opened for reading (never created by a read), texts
// written as REG_SZ with their terminator into keys made as needed.
#ifndef PREFSREG_H
#define PREFSREG_H

#include <windows.h>
#include <comdef.h>

// The product key under HKEY_CURRENT_USER.
extern const wchar_t kProductKey[];

// The value's data into `data` (at most *size bytes, zero-filled first);
// false when the key or value is missing or the value is larger. Its type
// is not checked; `type` receives it when given.
bool QueryRegistryValue(HKEY root, const wchar_t *path, const wchar_t *name, void *data, DWORD *size,
                        DWORD *type = nullptr);
// The value (null name: the default value) as text, up to its first NUL;
// false, with `text` unchanged, when it cannot be read or exceeds 1000
// bytes.
bool ReadRegistryText(HKEY root, const wchar_t *path, const wchar_t *name, _bstr_t &text);
// Makes the key when missing and writes the text; false when either fails.
bool WriteRegistryText(HKEY root, const wchar_t *path, const wchar_t *name, const wchar_t *text);

#endif
