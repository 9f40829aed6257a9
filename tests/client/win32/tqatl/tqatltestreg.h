// Registry helpers of the layer's tests: a whole tree as text, and a
// registry access seam that records writes and fails chosen ones.
#ifndef TQATLTESTREG_H
#define TQATLTESTREG_H

#include <windows.h>

#include <map>
#include <string>

#include "tqatlreg.h"

// Every key under `root` (path relative to it) with its values as
// "name=type:data" lines.
inline void DumpTree(HKEY root, const std::wstring &path, std::map<std::wstring, std::wstring> &out)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    std::wstring values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        BYTE data[2048];
        DWORD nameLen = 256, size = sizeof(data), type;
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        values += std::wstring(name) + L"=" + std::to_wstring(type) + L":";
        if (type == REG_SZ)
            values += reinterpret_cast<const wchar_t *>(data);
        else if (type == REG_DWORD)
            values += std::to_wstring(*reinterpret_cast<DWORD *>(data));
        values += L"\n";
    }
    out[path] = values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256;
        if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        DumpTree(root, path.empty() ? name : path + L"\\" + name, out);
    }
    RegCloseKey(key);
}

inline std::map<std::wstring, std::wstring> Tree(HKEY root, const std::wstring &path = L"")
{
    std::map<std::wstring, std::wstring> out;
    DumpTree(root, path, out);
    return out;
}

// Reads a REG_SZ or REG_DWORD value as text; "<missing>" when absent.
inline std::wstring ValueText(HKEY root, const std::wstring &key, const wchar_t *name = nullptr)
{
    BYTE data[2048] = {};
    DWORD size = sizeof(data), type = 0;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, data, &size) !=
        ERROR_SUCCESS)
        return L"<missing>";
    if (type == REG_DWORD)
        return std::to_wstring(*reinterpret_cast<DWORD *>(data));
    return reinterpret_cast<const wchar_t *>(data);
}

inline bool KeyExists(HKEY root, const std::wstring &key)
{
    HKEY h;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// Counts the writes and fails those whose key or value name is `failName`.
class RecordingOps : public CComRegistryOps {
public:
    std::wstring failName;
    LONG failWith = ERROR_ACCESS_DENIED;
    int writes = 0;

    LONG CreateKey(HKEY parent, const wchar_t *name, HKEY *out) override
    {
        ++writes;
        return Fails(name) ? failWith : CComRegistryOps::CreateKey(parent, name, out);
    }
    // Opening counts as no write, but fails like one.
    LONG OpenKey(HKEY parent, const wchar_t *name, HKEY *out) override
    {
        return Fails(name) ? failWith : CComRegistryOps::OpenKey(parent, name, out);
    }
    LONG SetValue(HKEY key, const wchar_t *name, DWORD type, const BYTE *data, DWORD size) override
    {
        ++writes;
        return Fails(name) ? failWith : CComRegistryOps::SetValue(key, name, type, data, size);
    }
    LONG DeleteValue(HKEY key, const wchar_t *name) override
    {
        ++writes;
        return Fails(name) ? failWith : CComRegistryOps::DeleteValue(key, name);
    }
    LONG DeleteTree(HKEY parent, const wchar_t *name) override
    {
        ++writes;
        return Fails(name) ? failWith : CComRegistryOps::DeleteTree(parent, name);
    }
    LONG DeleteKey(HKEY parent, const wchar_t *name) override
    {
        ++writes;
        return Fails(name) ? failWith : CComRegistryOps::DeleteKey(parent, name);
    }

private:
    bool Fails(const wchar_t *name) const { return !failName.empty() && name && failName == name; }
};

#endif
