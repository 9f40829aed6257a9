// Interface keys of other type libraries, read before and written back
// after this module's type library is (un)registered; this library's own
// keys handed over to another registered library that declares the same
// interface.
#include "tqatlifkeys.h"

#include <new>

namespace {

std::wstring GuidText(REFGUID g)
{
    // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
    wchar_t buf[40];
    StringFromGUID2(g, buf, 40);
    return buf;
}

// Reads a key with its values and, by recursion, its subkeys into memory. It returns false only
// when the key itself cannot be opened; a subkey that cannot be opened is left out of the copy.
bool ReadKey(HKEY parent, const std::wstring &name, CInterfaceKeysOfOthers::Key &out)
{
    HKEY key;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    out.name = name;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD nameLen = 256, type = 0, size = 0;
        // This first call asks only for the name and the data size; the second, below, fetches the
        // data into a buffer of that size.
        if (RegEnumValueW(key, i, valueName, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        CInterfaceKeysOfOthers::Value v{valueName, type, std::vector<BYTE>(size)};
        // The first call replaced the buffer size with the length of the name, so it is set again.
        // A value whose second read fails is skipped.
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
    // An existing key is opened as it is, and values not in `k` would stay in it. That is why both
    // Restore methods delete the tree first. If the key cannot be made, its whole subtree is
    // skipped.
    if (RegCreateKeyExW(parent, k.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The default value was read with an empty name and is written back with a null one.
    for (const CInterfaceKeysOfOthers::Value &v : k.values)
        RegSetValueExW(key, v.name.empty() ? nullptr : v.name.c_str(), 0, v.type, v.data.data(),
                       (DWORD)v.data.size());
    for (const CInterfaceKeysOfOthers::Key &sub : k.keys)
        WriteKey(key, sub);
    RegCloseKey(key);
}

// Calls `take(iid, key)` with the Interface key of each interface of `lib`
// whose TypeLib value names `lib` (`own` true) or another library (false).
template <class Take> void ForEachInterfaceKey(ITypeLib *lib, bool own, Take take)
{
    TLIBATTR *libAttr = nullptr;
    if (!lib || FAILED(lib->GetLibAttr(&libAttr)))
        return;
    // The GUID is copied as text before the attributes are released, since libAttr is not valid
    // afterwards.
    const std::wstring libid = GuidText(libAttr->guid);
    lib->ReleaseTLibAttr(libAttr);
    for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
        ITypeInfo *info = nullptr;
        TYPEATTR *attr = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info)))
            continue;
        if (SUCCEEDED(info->GetTypeAttr(&attr))) {
            if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE) {
                // This path also becomes the name of the key that is read, so WriteKey can
                // recreate it directly under HKEY_CLASSES_ROOT.
                const std::wstring path = L"Interface\\" + GuidText(attr->guid);
                wchar_t registered[40] = {};
                // The size is in bytes: 80 for the 40 characters.
                LONG size = sizeof(registered);
                CInterfaceKeysOfOthers::Key key;
                // Reads the default value of the TypeLib subkey. If it names this library the
                // comparison is true, so the key is taken only with `own` true; with another
                // library's GUID only with `own` false. An interface without a readable TypeLib
                // value is taken in neither case.
                if (RegQueryValueW(HKEY_CLASSES_ROOT, (path + L"\\TypeLib").c_str(), registered, &size) ==
                        ERROR_SUCCESS &&
                    (_wcsicmp(registered, libid.c_str()) == 0) == own && ReadKey(HKEY_CLASSES_ROOT, path, key))
                    take(attr->guid, std::move(key));
            }
            info->ReleaseTypeAttr(attr);
        }
        info->Release();
    }
}

} // namespace

CInterfaceKeysOfOthers::CInterfaceKeysOfOthers(ITypeLib *lib)
{
    try {
        // Only keys that name another library are kept, because this library's own need no putting
        // back.
        ForEachInterfaceKey(lib, false, [this](REFGUID, Key &&key) { m_keys.push_back(std::move(key)); });
    } catch (const std::bad_alloc &) {
        // Out of memory: nothing is kept, so nothing is put back.
        m_keys.clear();
    }
}

void CInterfaceKeysOfOthers::Restore()
{
    for (const Key &k : m_keys) {
        // Clearing the tree first removes values and subkeys written since the constructor ran, so
        // the key ends up holding just what was saved.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, k.name.c_str());
        WriteKey(HKEY_CLASSES_ROOT, k);
    }
}

namespace {

// A key that cannot be opened gives an empty list, so callers simply loop over nothing. The names
// are gathered and the key closed before the caller goes deeper.
std::vector<std::wstring> SubkeyNames(HKEY parent, const std::wstring &path)
{
    std::vector<std::wstring> names;
    HKEY key;
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

// The files of one registered library version: the paths under its
// locale subkeys, for either word size.
std::vector<std::wstring> LibraryFiles(const std::wstring &version)
{
    std::vector<std::wstring> files;
    for (const std::wstring &lcid : SubkeyNames(HKEY_CLASSES_ROOT, version)) {
        // Locale subkeys are hexadecimal numbers such as "0" or "409"; siblings such as "FLAGS"
        // and "HELPDIR" contain other letters and are passed over.
        if (lcid.empty() || lcid.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos)
            continue;
        for (const wchar_t *word : {L"win32", L"win64"}) {
            wchar_t path[MAX_PATH + 1] = {};
            // The size held back by one character, together with the zeroed buffer, keeps the path
            // terminated.
            LONG size = sizeof(path) - sizeof(wchar_t);
            if (RegQueryValueW(HKEY_CLASSES_ROOT, (version + L"\\" + lcid + L"\\" + word).c_str(), path, &size) ==
                    ERROR_SUCCESS &&
                path[0])
                files.push_back(path);
        }
    }
    return files;
}

// The TypeLib value of an Interface key, as read by ReadKey.
CInterfaceKeysOfOthers::Key *TypeLibSubkey(CInterfaceKeysOfOthers::Key &key)
{
    // Registry names ignore case, and so does this search. The pointer leads into key.keys and
    // holds only while that vector is unchanged.
    for (CInterfaceKeysOfOthers::Key &sub : key.keys)
        if (_wcsicmp(sub.name.c_str(), L"TypeLib") == 0)
            return &sub;
    return nullptr;
}

void SetText(CInterfaceKeysOfOthers::Key &key, const wchar_t *name, const std::wstring &text)
{
    const BYTE *bytes = reinterpret_cast<const BYTE *>(text.c_str());
    // The stored bytes include the terminator, as REG_SZ expects: "1.0" becomes four characters, 8
    // bytes.
    std::vector<BYTE> data(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    // An existing value is replaced in place, type included, so the key never gets two values of
    // one name. An empty name means the default value.
    for (CInterfaceKeysOfOthers::Value &v : key.values)
        if (_wcsicmp(v.name.c_str(), name) == 0) {
            v.type = REG_SZ;
            v.data = data;
            return;
        }
    key.values.push_back(CInterfaceKeysOfOthers::Value{name, REG_SZ, data});
}

} // namespace

CInterfaceKeysToHandOver::CInterfaceKeysToHandOver(ITypeLib *lib)
{
    TLIBATTR *libAttr = nullptr;
    if (!lib || FAILED(lib->GetLibAttr(&libAttr)))
        return;
    const std::wstring own = GuidText(libAttr->guid);
    lib->ReleaseTLibAttr(libAttr);
    try {
        // This library's own keys.
        std::vector<std::pair<GUID, CInterfaceKeysOfOthers::Key>> owned;
        ForEachInterfaceKey(lib, true, [&owned](REFGUID iid, CInterfaceKeysOfOthers::Key &&key) {
            owned.emplace_back(iid, std::move(key));
        });
        // The first other registered library that declares each of them.
        for (const std::wstring &libid : SubkeyNames(HKEY_CLASSES_ROOT, L"TypeLib")) {
            // Loading type libraries is costly, so the search ends as soon as each key has a new
            // owner.
            if (owned.empty())
                break;
            if (_wcsicmp(libid.c_str(), own.c_str()) == 0)
                continue;
            for (const std::wstring &version : SubkeyNames(HKEY_CLASSES_ROOT, L"TypeLib\\" + libid)) {
                for (const std::wstring &file : LibraryFiles(L"TypeLib\\" + libid + L"\\" + version)) {
                    ITypeLib *other = nullptr;
                    // REGKIND_NONE loads the library without registering it, so the search changes
                    // nothing in the registry. A file that does not load gives way to the next one
                    // listed for the version.
                    if (FAILED(LoadTypeLibEx(file.c_str(), REGKIND_NONE, &other)))
                        continue;
                    for (auto it = owned.begin(); it != owned.end();) {
                        ITypeInfo *info = nullptr;
                        // The lookup serves only as a test of whether the library declares the
                        // interface, so the result is released at once.
                        if (SUCCEEDED(other->GetTypeInfoOfGuid(it->first, &info))) {
                            info->Release();
                            m_keys.push_back(HandOver{std::move(it->second), libid, version});
                            // A key that found its library leaves the list, so a later library or
                            // version cannot claim it again. erase returns the next element, which
                            // is why only the other branch advances.
                            it = owned.erase(it);
                        } else {
                            ++it;
                        }
                    }
                    other->Release();
                    break; // one file per version is enough
                }
            }
        }
    } catch (const std::bad_alloc &) {
        // Out of memory: nothing is handed over; the keys go as before.
        m_keys.clear();
    }
}

void CInterfaceKeysToHandOver::Restore()
{
    for (HandOver &h : m_keys) {
        CInterfaceKeysOfOthers::Key *typeLib = TypeLibSubkey(h.key);
        if (!typeLib)
            continue;
        // The saved copy is redirected in memory before the registry is touched: the default value
        // takes the other library's GUID and "Version" the name of its version subkey, for example
        // "1.0". Everything else in the key goes back as it was read.
        SetText(*typeLib, L"", h.libid);
        SetText(*typeLib, L"Version", h.version);
        // The old tree goes first, so nothing outside the edited copy remains under the interface.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, h.key.name.c_str());
        WriteKey(HKEY_CLASSES_ROOT, h.key);
    }
}
