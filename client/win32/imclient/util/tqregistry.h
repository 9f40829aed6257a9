// CRegistry: the owner of one open registry key. Callers construct it on the
// stack for a few value reads or writes; every operation keeps the Win32
// result of its registry call and answers a plain success flag.
#ifndef TQREGISTRY_H
#define TQREGISTRY_H

#include <windows.h>

class CRegistry {
public:
    CRegistry();
    // Opens `subKey` under `root` (see Open).
    CRegistry(HKEY root, const wchar_t *subKey);
    // Closes the held key, except HKEY_CLASSES_ROOT.
    virtual ~CRegistry();
    CRegistry(const CRegistry &) = delete;
    CRegistry &operator=(const CRegistry &) = delete;

    // Holds `subKey` of `root` for full access, else for reading; an empty
    // or null path holds the root itself.
    bool Open(HKEY root, const wchar_t *subKey);
    // Creates or opens `subKey` under `parent` (null: the held key) for full
    // access and holds it instead of the key held so far.
    bool CreateKey(HKEY parent, const wchar_t *subKey);

    // These answer false without calling Windows when no key is held.
    bool QueryValue(const wchar_t *name, DWORD *type, BYTE *data, DWORD *size);
    bool SetValue(const wchar_t *name, DWORD type, const BYTE *data, DWORD size);
    bool DeleteValue(const wchar_t *name);
    bool DeleteKey(const wchar_t *subKey);
    bool EnumKey(DWORD index, wchar_t *name, DWORD chars);
    bool EnumValue(DWORD index, wchar_t *name, DWORD *nameChars, DWORD *type, BYTE *data, DWORD *size);

    HKEY GetKey() const { return m_key; }
    LONG GetLastError() const { return m_lastError; }

private:
    void Close();
    bool Result(LONG rc);

    HKEY m_key;
    LONG m_lastError;
};

#endif
