// The registry key wrapper.
#include "tqregistry.h"

CRegistry::CRegistry() : m_key(nullptr), m_lastError(ERROR_SUCCESS) {}

// The delegated constructor makes m_key null first, because Open begins with Close, which reads
// it. The answer of Open is dropped here; after a failed open GetKey gives null.
CRegistry::CRegistry(HKEY root, const wchar_t *subKey) : CRegistry()
{
    Open(root, subKey);
}

CRegistry::~CRegistry()
{
    Close();
}

void CRegistry::Close()
{
    if (m_key && m_key != HKEY_CLASSES_ROOT)
        RegCloseKey(m_key);
    m_key = nullptr;
}

bool CRegistry::Result(LONG rc)
{
    // Methods that test m_key first do not get here without a key, so m_lastError then still tells
    // of an earlier call.
    m_lastError = rc;
    return rc == ERROR_SUCCESS;
}

bool CRegistry::Open(HKEY root, const wchar_t *subKey)
{
    Close();
    // The root is held as it was given, without a registry call, so m_lastError does not change.
    if (!subKey || !*subKey) {
        m_key = root;
        return true;
    }
    // A key the user may only read still opens, for reading.
    HKEY key = nullptr;
    // The second attempt overwrites the code of the first, so after a failure GetLastError tells
    // why opening for reading failed.
    if (Result(RegOpenKeyExW(root, subKey, 0, KEY_ALL_ACCESS, &key)) ||
        Result(RegOpenKeyExW(root, subKey, 0, KEY_READ, &key))) {
        m_key = key;
        return true;
    }
    return false;
}

bool CRegistry::CreateKey(HKEY parent, const wchar_t *subKey)
{
    HKEY key = nullptr;
    bool ok = Result(RegCreateKeyExW(parent ? parent : m_key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The parent may be the held key: close it only after the call.
    Close();
    // After a failed call the former key is closed as well and the object holds none.
    if (ok)
        m_key = key;
    return ok;
}

bool CRegistry::QueryValue(const wchar_t *name, DWORD *type, BYTE *data, DWORD *size)
{
    return m_key && Result(RegQueryValueExW(m_key, name, nullptr, type, data, size));
}

bool CRegistry::SetValue(const wchar_t *name, DWORD type, const BYTE *data, DWORD size)
{
    return m_key && Result(RegSetValueExW(m_key, name, 0, type, data, size));
}

bool CRegistry::DeleteValue(const wchar_t *name)
{
    return m_key && Result(RegDeleteValueW(m_key, name));
}

bool CRegistry::DeleteKey(const wchar_t *subKey)
{
    return m_key && Result(RegDeleteKeyW(m_key, subKey));
}

bool CRegistry::EnumKey(DWORD index, wchar_t *name, DWORD chars)
{
    // Indexes count from 0; the call past the last subkey fails with ERROR_NO_MORE_ITEMS, which
    // GetLastError tells apart from a real error.
    return m_key && Result(RegEnumKeyW(m_key, index, name, chars));
}

bool CRegistry::EnumValue(DWORD index, wchar_t *name, DWORD *nameChars, DWORD *type, BYTE *data, DWORD *size)
{
    // Windows overwrites both *nameChars and *size with the lengths it found, so a loop must set
    // them to the buffer sizes again before each call.
    return m_key && Result(RegEnumValueW(m_key, index, name, nameChars, nullptr, type, data, size));
}
