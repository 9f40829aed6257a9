// Launch and access rights of the automation server (see apisecurity.h).
#include "apisecurity.h"

#include <objbase.h>
#include <sddl.h>

#include <string>

#include "TQClient.h"

// COM rights: execute (1), execute on this machine (2), activate on this
// machine (8); nothing from other machines.
const wchar_t kApiLaunchPermission[] = L"O:BAG:BAD:(A;;0xb;;;IU)";
const wchar_t kApiAccessPermission[] = L"O:BAG:BAD:(A;;0x3;;;IU)(A;;0x3;;;SY)";

namespace {

// A self-relative descriptor made from its text; freed with LocalFree.
struct Descriptor {
    explicit Descriptor(const wchar_t *text)
    {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &sd, &size))
            sd = nullptr;
    }
    ~Descriptor() { LocalFree(sd); }
    PSECURITY_DESCRIPTOR sd = nullptr;
    ULONG size = 0;
};

bool WriteDescriptor(HKEY key, const wchar_t *name, const wchar_t *text)
{
    Descriptor d(text);
    return d.sd && RegSetValueExW(key, name, 0, REG_BINARY, static_cast<const BYTE *>(d.sd), d.size) == ERROR_SUCCESS;
}

} // namespace

// The AppID is the events interface's identifier.
static std::wstring AppIdKey()
{
    wchar_t guid[40] = L"";
    StringFromGUID2(DIID__ITQClientEvents, guid, 40);
    return std::wstring(L"AppID\\") + guid;
}

bool WriteApiPermissions()
{
    std::wstring path = AppIdKey();
    HKEY key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = WriteDescriptor(key, L"LaunchPermission", kApiLaunchPermission) &&
              WriteDescriptor(key, L"AccessPermission", kApiAccessPermission);
    RegCloseKey(key);
    return ok;
}

void RemoveApiPermissions()
{
    std::wstring path = AppIdKey();
    RegDeleteKeyValueW(HKEY_CLASSES_ROOT, path.c_str(), L"LaunchPermission");
    RegDeleteKeyValueW(HKEY_CLASSES_ROOT, path.c_str(), L"AccessPermission");
}

HRESULT InitApiSecurity()
{
    Descriptor d(kApiAccessPermission);
    if (!d.sd)
        return HRESULT_FROM_WIN32(GetLastError());
    return CoInitializeSecurity(d.sd, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IDENTIFY,
                                nullptr, EOAC_NONE, nullptr);
}
