// The registration run (see regrun.h).
#include "regrun.h"

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "soundevents.h"
#include "settings/startwithwindows.h"
#include "automation/apisecurity.h"
#include "tqatlmodule.h"
#include "tqclscripts.h"
#include "util/tqregistry.h"
#include "core/tqrestext.h"

namespace {

const wchar_t kSettingsParent[] = L"SOFTWARE\\Ostrel";
const wchar_t kSettingsKey[] = L"SOFTWARE\\Ostrel\\Quillet";

// The automation server's class key and ProgIDs of older versions.
const wchar_t *const kOldKeys[] = {
    L"CLSID\\{3C5B1A86-8E0F-4D7B-9A53-2E4F6C1D7B90}",
    L"IMClient.IMClientApi.1",
    L"IMClient.IMClientApi",
};

HRESULT RunScript(CComModule *module, UINT id, BOOL doRegister)
{
    return module ? module->UpdateRegistryFromResource(id, doRegister) : E_UNEXPECTED;
}

// The type library is registered for its own locale (English). The
// marshaler of its interfaces between processes asks for the neutral
// locale and finds nothing there, so the library is entered under the
// neutral locale as well, with the same file; `doRegister` false removes
// that entry.
void UpdateNeutralTypeLibEntry(CComModule *module, BOOL doRegister)
{
    std::wstring path = TqModulePath(module->GetModuleInstance());
    ITypeLib *library = nullptr;
    if (path.empty() || FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library)))
        return;
    TLIBATTR *attr = nullptr;
    if (SUCCEEDED(library->GetLibAttr(&attr))) {
        wchar_t guid[40] = {};
        StringFromGUID2(attr->guid, guid, 40);
        wchar_t key[128];
        _snwprintf(key, 128, L"TypeLib\\%ls\\%u.%u\\0", guid, attr->wMajorVerNum, attr->wMinorVerNum);
        key[127] = 0;
        if (!doRegister) {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
        } else if (attr->lcid != 0) {
            CRegistry entry;
            const wchar_t *kind = attr->syskind == SYS_WIN64 ? L"win64" : L"win32";
            if (entry.CreateKey(HKEY_CLASSES_ROOT, (std::wstring(key) + L"\\" + kind).c_str()))
                entry.SetValue(nullptr, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                               (DWORD)((path.size() + 1) * sizeof(wchar_t)));
        }
        library->ReleaseTLibAttr(attr);
    }
    library->Release();
}

// The two scripts, then the object map's classes and the type library;
// the first failure ends it.
void UpdateComServer(BOOL doRegister)
{
    CComModule *module = CComModule::Current();
    if (!doRegister)
        RemoveApiPermissions();
    if (FAILED(RunScript(module, IDR_CLIENT_MACHINE, doRegister)) ||
        FAILED(RunScript(module, IDR_CLIENT_CLASSES, doRegister)))
        return;
    if (doRegister) {
        WriteApiPermissions();
        if (SUCCEEDED(module->DllRegisterServer(TRUE)))
            UpdateNeutralTypeLibEntry(module, TRUE);
    } else {
        UpdateNeutralTypeLibEntry(module, FALSE);
        module->DllUnregisterServer(TRUE);
    }
}

void RegisterSoundEvents()
{
    CRegistry apps;
    if (!apps.CreateKey(HKEY_CURRENT_USER, kSoundAppsKey))
        return;
    CRegistry app;
    if (!app.CreateKey(apps.GetKey(), kSoundAppName))
        return;
    _bstr_t title = LoadAppTitle();
    const wchar_t *text = title.length() ? (const wchar_t *)title : L"";
    app.SetValue(nullptr, REG_SZ, reinterpret_cast<const BYTE *>(text), (DWORD)((wcslen(text) + 1) * sizeof(wchar_t)));
    for (const SoundEvent &e : kSoundEvents) {
        _bstr_t wave = e.registeredWithFile ? DefaultEventSound(e) : _bstr_t(L"");
        RegisterSoundEvent(app.GetKey(), e.name, e.label, wave);
    }
    CRegistry labels;
    if (labels.CreateKey(HKEY_CURRENT_USER, kEventLabelsKey))
        for (const SoundEvent &e : kSoundEvents)
            RegisterEventLabel(labels.GetKey(), e.name, e.label);
}

// The first registration for a user makes the settings key and starts the
// client with Windows; later ones leave that choice alone.
void RegisterUserSettings()
{
    CRegistry parent;
    if (!parent.CreateKey(HKEY_CURRENT_USER, kSettingsParent))
        return;
    CRegistry settings;
    if (settings.Open(parent.GetKey(), L"Quillet"))
        return;
    if (settings.CreateKey(parent.GetKey(), L"Quillet"))
        SetStartWithWindows(true);
}

} // namespace

void DeleteOldRegistration()
{
    for (const wchar_t *key : kOldKeys)
        RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
}

void RegisterClient()
{
    DeleteOldRegistration();
    UpdateComServer(TRUE);
    RunScript(CComModule::Current(), IDR_CLIENT_USER, TRUE);
    RegisterSoundEvents();
    RegisterUserSettings();
}

void UnregisterComServer()
{
    UpdateComServer(FALSE);
}

void UnregisterClient()
{
    UnregisterComServer();
    RunScript(CComModule::Current(), IDR_CLIENT_USER, FALSE);
    RegDeleteTreeW(HKEY_CURRENT_USER, kSoundAppKey);
    CRegistry labels;
    if (labels.Open(HKEY_CURRENT_USER, kEventLabelsKey))
        for (const SoundEvent &e : kSoundEvents)
            RegDeleteTreeW(labels.GetKey(), e.name);
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    SetStartWithWindows(false);
}

int ReportRegistrationWhileRunning()
{
    MessageBoxW(nullptr,
                L"Tarnwick Quillet is running, so its registration was not changed.\r\n"
                L"Exit Tarnwick Quillet, then run the registration again.",
                nullptr, MB_OK | MB_ICONERROR);
    return 1;
}
