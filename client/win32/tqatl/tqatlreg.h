// The registrar: runs a registry script in both directions.
//
// Script form: root keys (HKCR, HKLM, HKCU or their long names), each with a
// braced list of keys. A key is
//     [NoRemove | ForceRemove] name [= s 'text' | = d 'number'] [{ ... }]
// and its braces hold subkeys and named values (val Name = s 'text').
// Texts are quoted with ' ('' for a quote); %NAME% is replaced from the
// replacement list, %% is a percent sign.
//
// Registering creates keys and writes values; a ForceRemove key is deleted
// with everything in it and written anew. Unregistering deletes a ForceRemove
// key whole, never deletes a NoRemove key (its subkeys are still visited),
// and for a plain key deletes the values the script names and then the key
// only when nothing else is left in it. The whole script is read before
// anything is written, so a script error writes nothing.
#ifndef TQATLREG_H
#define TQATLREG_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// Registry access of the registrar; every call answers a Win32 error code.
class CComRegistryOps {
public:
    virtual ~CComRegistryOps() {}
    virtual LONG CreateKey(HKEY parent, const wchar_t *name, HKEY *out);
    virtual LONG OpenKey(HKEY parent, const wchar_t *name, HKEY *out);
    // name null: the default value.
    virtual LONG SetValue(HKEY key, const wchar_t *name, DWORD type, const BYTE *data, DWORD size);
    virtual LONG DeleteValue(HKEY key, const wchar_t *name);
    // Deletes the subkey `name` of `parent` with all it holds.
    virtual LONG DeleteTree(HKEY parent, const wchar_t *name);
    virtual LONG DeleteKey(HKEY parent, const wchar_t *name);
    // Whether the key holds no subkey and no value.
    virtual LONG IsEmpty(HKEY key, bool *empty);
    virtual void CloseKey(HKEY key);

    // The operations on the real registry.
    static CComRegistryOps &Default();
};

class CComRegistrar {
public:
    explicit CComRegistrar(CComRegistryOps *ops = nullptr) : m_ops(ops ? ops : &CComRegistryOps::Default()) {}

    void AddReplacement(const wchar_t *name, const wchar_t *value);
    // Scripts are UTF-8 (with or without a byte-order mark) or UTF-16 with one.
    HRESULT RunScript(const char *bytes, size_t size, BOOL doRegister);
    HRESULT RunScript(const wchar_t *text, BOOL doRegister);
    // The REGISTRY resource `id` of `module`.
    HRESULT RunResource(HMODULE module, UINT id, BOOL doRegister);

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_repl;
    CComRegistryOps *m_ops;
};

#endif
