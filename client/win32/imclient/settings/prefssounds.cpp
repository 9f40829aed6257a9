// The settings store's sound events: the file each event plays, from its
// server-kept play flag and the sound scheme's ".current" value, and the
// default files beside the program.
#include "prefsstore.h"

#include <string>

#include "util/clutilfiles.h"
#include "prefsreg.h"
#include "provcalls.h"

namespace {

std::wstring CurrentKey(const wchar_t *event)
{
    return std::wstring(L"AppEvents\\Schemes\\Apps\\Tarnwick Quillet\\") + event + L"\\.current";
}

_bstr_t ProgramFile(const wchar_t *file)
{
    _bstr_t path;
    MakeProgramFilePath(file, path);
    return path;
}

} // namespace

_bstr_t PrefsStore::ReadEventSound(const wchar_t *flag, const wchar_t *event, const wchar_t *file)
{
    // The server's play flag decides when it holds one; it has no local copy.
    _bstr_t serverFlag;
    if (CComPtr<ITQUserSettings> settings = UserSettings())
        serverFlag = ProvUserSettingsGetClientSetting(settings, flag);
    _bstr_t current;
    bool haveCurrent = ReadRegistryText(HKEY_CURRENT_USER, CurrentKey(event).c_str(), nullptr, current);
    // Without it the scheme decides: an emptied ".current" value is off.
    bool play = serverFlag.length() ? DecimalValue(serverFlag) != 0 : !(haveCurrent && !current.length());
    if (!play)
        return _bstr_t(L"");
    return current.length() ? current : ProgramFile(file);
}

HRESULT PrefsStore::SetEventSound(const wchar_t *flag, const wchar_t *event, _bstr_t path)
{
    if (!path.length())
        return WriteServerBool(flag, 0);
    HRESULT hr = WriteServerBool(flag, 1);
    WriteEventSound(event, path);
    return hr;
}

void PrefsStore::WriteEventSound(const wchar_t *event, _bstr_t path)
{
    WriteRegistryText(HKEY_CURRENT_USER, CurrentKey(event).c_str(), nullptr, static_cast<const wchar_t *>(path));
}

#define TQ_SOUND_DEFINE(acc, flag, event, file)                                                              \
    _bstr_t PrefsStore::Get##acc() { return ReadEventSound(flag, event, file); }                              \
    HRESULT PrefsStore::Set##acc(_bstr_t path) { return SetEventSound(flag, event, path); }                   \
    _bstr_t PrefsStore::GetDefault##acc() { return ProgramFile(file); }
TQ_PREF_SOUNDS(TQ_SOUND_DEFINE)
