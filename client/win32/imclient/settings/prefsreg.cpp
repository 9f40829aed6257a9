// The settings store's registry reads and writes.
#include "prefsreg.h"

#include <string.h>

// Wraps single registry reads and writes so that each call opens and closes its own key.
// ReadRegistryText builds on QueryRegistryValue and adds the terminator.
const wchar_t kProductKey[] = L"SOFTWARE\\Ostrel\\Quillet";

namespace {

const DWORD kTextBytes = 1000;

} // namespace

bool QueryRegistryValue(HKEY root, const wchar_t *path, const wchar_t *name, void *data, DWORD *size, DWORD *type)
{
    // Done before the key is opened, so a missing key leaves the buffer zeroed too. *size must
    // therefore hold the buffer's size on entry.
    memset(data, 0, *size);
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    LSTATUS rc = RegQueryValueExW(key, name, nullptr, type, static_cast<BYTE *>(data), size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool ReadRegistryText(HKEY root, const wchar_t *path, const wchar_t *name, _bstr_t &text)
{
    // One character more than the query may fill: 1000 bytes end at index 499, leaving index 500
    // for the terminator.
    wchar_t data[kTextBytes / sizeof(wchar_t) + 1];
    DWORD size = kTextBytes;
    if (!QueryRegistryValue(root, path, name, data, &size))
        return false;
    // A value without a terminator ends with its data.
    data[size / sizeof(wchar_t)] = 0;
    text = data;
    return true;
}

bool WriteRegistryText(HKEY root, const wchar_t *path, const wchar_t *name, const wchar_t *text)
{
    HKEY key;
    if (RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // `text` must not be null. The byte count includes the terminator, so "1" is written as 4
    // bytes.
    LSTATUS rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                                static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}
