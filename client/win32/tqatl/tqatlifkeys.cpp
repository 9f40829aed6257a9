// Interface keys of other type libraries, read before and written back
// after this module's type library is (un)registered.
#include "tqatlifkeys.h"

#include <new>

namespace {

std::wstring GuidText(REFGUID g)
{
    wchar_t buf[40];
    StringFromGUID2(g, buf, 40);
    return buf;
}

bool ReadKey(HKEY parent, const std::wstring &name, CInterfaceKeysOfOthers::Key &out)
{
    HKEY key;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    out.name = name;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD nameLen = 256, type = 0, size = 0;
        if (RegEnumValueW(key, i, valueName, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        CInterfaceKeysOfOthers::Value v{valueName, type, std::vector<BYTE>(size)};
        nameLen = 256;
        if (RegEnumValueW(key, i, valueName, &nameLen, nullptr, &type, v.data.data(), &size) == ERROR_SUCCESS)
            out.values.push_back(std::move(v));
    }
    for (DWORD i = 0;; ++i) {
        wchar_t subName[256];
        DWORD nameLen = 256;
        if (RegEnumKeyExW(key, i, subName, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        CInterfaceKeysOfOthers::Key sub;
        if (ReadKey(key, subName, sub))
            out.keys.push_back(std::move(sub));
    }
    RegCloseKey(key);
    return true;
}

void WriteKey(HKEY parent, const CInterfaceKeysOfOthers::Key &k)
{
    HKEY key;
    if (RegCreateKeyExW(parent, k.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    for (const CInterfaceKeysOfOthers::Value &v : k.values)
        RegSetValueExW(key, v.name.empty() ? nullptr : v.name.c_str(), 0, v.type, v.data.data(),
                       (DWORD)v.data.size());
    for (const CInterfaceKeysOfOthers::Key &sub : k.keys)
        WriteKey(key, sub);
    RegCloseKey(key);
}

} // namespace

CInterfaceKeysOfOthers::CInterfaceKeysOfOthers(ITypeLib *lib)
{
    TLIBATTR *libAttr = nullptr;
    if (!lib || FAILED(lib->GetLibAttr(&libAttr)))
        return;
    const std::wstring own = GuidText(libAttr->guid);
    lib->ReleaseTLibAttr(libAttr);
    try {
        for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
            ITypeInfo *info = nullptr;
            TYPEATTR *attr = nullptr;
            if (FAILED(lib->GetTypeInfo(i, &info)))
                continue;
            if (SUCCEEDED(info->GetTypeAttr(&attr))) {
                if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE) {
                    const std::wstring path = L"Interface\\" + GuidText(attr->guid);
                    wchar_t registered[40] = {};
                    LONG size = sizeof(registered);
                    Key key;
                    if (RegQueryValueW(HKEY_CLASSES_ROOT, (path + L"\\TypeLib").c_str(), registered, &size) ==
                            ERROR_SUCCESS &&
                        _wcsicmp(registered, own.c_str()) != 0 && ReadKey(HKEY_CLASSES_ROOT, path, key))
                        m_keys.push_back(std::move(key));
                }
                info->ReleaseTypeAttr(attr);
            }
            info->Release();
        }
    } catch (const std::bad_alloc &) {
        // Out of memory: nothing is kept, so nothing is put back.
        m_keys.clear();
    }
}

void CInterfaceKeysOfOthers::Restore()
{
    for (const Key &k : m_keys) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, k.name.c_str());
        WriteKey(HKEY_CLASSES_ROOT, k);
    }
}
