// The registration run (see regrun.h).
#include "regrun.h"

#include "soundevents.h"
#include "startwithwindows.h"
#include "tqatlmodule.h"
#include "tqclscripts.h"
#include "tqregistry.h"
#include "tqrestext.h"

namespace {

// Writes and removes the client's registry entries. RegisterClient clears old class keys first,
// then runs the COM server scripts, the user's script, the sound events and the user's settings.
// UnregisterClient takes these out again, starting with the COM server. The steps report nothing
// to each other, so a failure in one doesn't stop the next.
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
    // A null module counts as a failure, so UpdateComServer returns before it uses the pointer
    // itself.
    return module ? module->UpdateRegistryFromResource(id, doRegister) : E_UNEXPECTED;
}

// The two scripts, then the object map's classes and the type library;
// the first failure ends it.
void UpdateComServer(BOOL doRegister)
{
    CComModule *module = CComModule::Current();
    if (FAILED(RunScript(module, IDR_CLIENT_MACHINE, doRegister)) ||
        FAILED(RunScript(module, IDR_CLIENT_CLASSES, doRegister)))
        return;
    if (doRegister)
        module->DllRegisterServer(TRUE);
    else
        module->DllUnregisterServer(TRUE);
}

void RegisterSoundEvents()
{
    CRegistry apps;
    if (!apps.CreateKey(HKEY_CURRENT_USER, kSoundAppsKey))
        return;
    CRegistry app;
    if (!app.CreateKey(apps.GetKey(), kSoundAppName))
        return;
    // An empty _bstr_t can convert to a null pointer, which wcslen must not get, hence the L""
    // below. The size counts the terminator: a title of 7 characters is written as (7 + 1) * 2 =
    // 16 bytes.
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
    // An existing key means this user was registered before, so nothing is changed.
    if (settings.Open(parent.GetKey(), L"Quillet"))
        return;
    if (settings.CreateKey(parent.GetKey(), L"Quillet"))
        SetStartWithWindows(true);
}

} // namespace

void DeleteOldRegistration()
{
    // The result is ignored because a key that isn't there is the usual case.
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
    // Opened, not created: without the labels key there is nothing to remove. Only the client's
    // own events are deleted below it.
    if (labels.Open(HKEY_CURRENT_USER, kEventLabelsKey))
        for (const SoundEvent &e : kSoundEvents)
            RegDeleteTreeW(labels.GetKey(), e.name);
    // With this key gone, the next RegisterClient counts as a first registration and turns
    // starting with Windows on again.
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    SetStartWithWindows(false);
}
