// The settings store: its primitives over the registry and the server, and
// the accessors made from the settings table.
#include "prefsstore.h"

#include <stdio.h>

#include <string>

#include "core/appcontrollerlink.h"
#include "prefsreg.h"
#include "provcalls.h"
#include "core/provholder.h"

// Turns named settings into texts and back, in the registry or in the signed-in user's client
// settings. Integers pass through NumberText on the way out and DecimalValue on the way in. Server
// access starts at UserSettings, whose null result means nobody is signed in. The macros expand
// each table row into accessors that call the primitive for its storage and type, while the
// accessors with extra rules follow them. The constructor touches no storage, so the global object
// can be built before the provider exists.
PrefsStore g_prefsStore;

namespace {

// Reads a local boolean: at most four characters and the terminator.
const DWORD kBoolBytes = 10;

// Gives callers a pointer that is never null, since an empty _bstr_t may hold a null one.
const wchar_t *Str(const _bstr_t &text)
{
    return text.length() ? static_cast<const wchar_t *>(text) : L"";
}

// The server's value; while the server holds none, the local copy kept from
// before the setting moved there.
_bstr_t ServerText(ITQUserSettings *settings, const wchar_t *name)
{
    // An empty server value counts as none. If the local read fails as well, `text` stays empty
    // and the caller's default applies.
    _bstr_t text = ProvUserSettingsGetClientSetting(settings, name);
    if (!text.length())
        ReadRegistryText(HKEY_CURRENT_USER, kProductKey, name, text);
    return text;
}

_bstr_t NumberText(int value)
{
    // The longest result, "-2147483648", takes 11 characters and a terminator.
    wchar_t text[16];
    swprintf(text, 16, L"%ld", static_cast<long>(value));
    return _bstr_t(text);
}

} // namespace

CComPtr<ITQUserSettings> PrefsStore::UserSettings()
{
    // The holder may not exist yet, and it may have no user; both give null.
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    return user ? ProvUserGetUserSettings(user) : CComPtr<ITQUserSettings>();
}

int PrefsStore::DecimalValue(const wchar_t *text)
{
    if (!text)
        return 0;
    while (iswspace(*text))
        ++text;
    bool negative = *text == L'-';
    if (*text == L'-' || *text == L'+')
        ++text;
    // Wraps like the 32-bit value it is.
    unsigned value = 0;
    // Unsigned arithmetic makes overflow well defined: "4294967295" gives -1. Parsing stops at the
    // first other character, so " -12px" gives -12.
    for (; *text >= L'0' && *text <= L'9'; ++text)
        value = value * 10 + static_cast<unsigned>(*text - L'0');
    return static_cast<int>(negative ? 0u - value : value);
}

int PrefsStore::ReadLocalBool(const wchar_t *name, int def)
{
    // Room for five characters. "true" just fits with its terminator and reads as 1, whereas
    // "false" needs 12 bytes, fails the query and gives the default. An empty text reads as 1,
    // since its first character isn't '0'.
    wchar_t data[kBoolBytes / sizeof(wchar_t)] = {};
    DWORD size = kBoolBytes, type = REG_NONE;
    if (!QueryRegistryValue(HKEY_CURRENT_USER, kProductKey, name, data, &size, &type))
        return def;
    // A number (a policy may push one) is true unless it is 0.
    if (type == REG_DWORD || type == REG_QWORD) {
        // The query has set size to the bytes stored, 4 or 8 here, so one loop serves both widths.
        for (DWORD i = 0; i < size; ++i)
            if (reinterpret_cast<const BYTE *>(data)[i])
                return 1;
        return 0;
    }
    // A text: only a leading digit zero means false.
    return data[0] != L'0';
}

int PrefsStore::ReadLocalInt(const wchar_t *name, int def)
{
    _bstr_t text = ReadLocalString(name, L"");
    // The default covers a missing or empty text only; a text without digits gives 0.
    return text.length() ? DecimalValue(text) : def;
}

_bstr_t PrefsStore::ReadLocalString(const wchar_t *name, const wchar_t *def)
{
    _bstr_t text;
    // A stored empty text counts as read and is returned instead of the default.
    return ReadRegistryText(HKEY_CURRENT_USER, kProductKey, name, text) ? text : _bstr_t(def);
}

void PrefsStore::WriteLocalBool(const wchar_t *name, int value)
{
    WriteLocalString(name, value ? L"1" : L"0");
}

void PrefsStore::WriteLocalInt(const wchar_t *name, int value)
{
    WriteLocalString(name, NumberText(value));
}

void PrefsStore::WriteLocalString(const wchar_t *name, _bstr_t value)
{
    // Str is needed because WriteRegistryText measures the text with wcslen.
    WriteRegistryText(HKEY_CURRENT_USER, kProductKey, name, Str(value));
}

void PrefsStore::DeleteLocalValue(const wchar_t *name)
{
    HKEY key;
    // Opened rather than created, so deleting a value never makes the product key.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

_bstr_t PrefsStore::ReadServerString(const wchar_t *name, const wchar_t *def)
{
    CComPtr<ITQUserSettings> settings = UserSettings();
    // With nobody signed in, the local copy isn't consulted either; the default is returned.
    _bstr_t text = settings ? ServerText(settings, name) : _bstr_t();
    return text.length() ? text : _bstr_t(def);
}

int PrefsStore::ReadServerInt(const wchar_t *name, int def)
{
    CComPtr<ITQUserSettings> settings = UserSettings();
    _bstr_t text = settings ? ServerText(settings, name) : _bstr_t();
    // A number as it stands: a boolean is any value other than 0.
    return text.length() ? DecimalValue(text) : def;
}

int PrefsStore::ReadServerBool(const wchar_t *name, int def)
{
    return ReadServerInt(name, def);
}

HRESULT PrefsStore::WriteServerString(const wchar_t *name, _bstr_t value)
{
    CComPtr<ITQUserSettings> settings = UserSettings();
    if (!settings)
        return PREFS_E_NOT_SIGNED_IN;
    HRESULT hr = ProvUserSettingsSetClientSetting(settings, name, _bstr_t(Str(value)));
    // Once the server has the value, the local copy is stale. If it stayed, saving an empty text
    // would make ServerText fall back to the old one. After a failed write it is kept.
    if (SUCCEEDED(hr))
        DeleteLocalValue(name);
    return hr;
}

HRESULT PrefsStore::WriteServerInt(const wchar_t *name, int value)
{
    return WriteServerString(name, NumberText(value));
}

HRESULT PrefsStore::WriteServerBool(const wchar_t *name, int value)
{
    // The number is sent unchanged, not reduced to 0 or 1.
    return WriteServerInt(name, value);
}

// The accessors of the table.
#define TQ_PREF_DEFINE_GETTER(type, storage, acc, name, def)                                                 \
    TQ_PREF_TYPE_##type PrefsStore::Get##acc() { return Read##storage##type(name, def); }
// The storage and type tokens form the name of the primitive: Server and Int give WriteServerInt.
// For Local the result type is void, and returning a void call is valid C++.
#define TQ_PREF_DEFINE_SETTER(type, storage, acc, name)                                                      \
    TQ_PREF_RESULT_##storage PrefsStore::Set##acc(TQ_PREF_TYPE_##type value)                                 \
    {                                                                                                        \
        return Write##storage##type(name, value);                                                            \
    }
#define TQ_PREF_DEFINE_Both(type, storage, acc, name, def)                                                   \
    TQ_PREF_DEFINE_GETTER(type, storage, acc, name, def) TQ_PREF_DEFINE_SETTER(type, storage, acc, name)
#define TQ_PREF_DEFINE_Getter(type, storage, acc, name, def) TQ_PREF_DEFINE_GETTER(type, storage, acc, name, def)
#define TQ_PREF_DEFINE_Setter(type, storage, acc, name, def) TQ_PREF_DEFINE_SETTER(type, storage, acc, name)
// Such a row produces no accessor here.
#define TQ_PREF_DEFINE_Name(type, storage, acc, name, def)
// The row's last column picks which of the four macros above expands it.
#define TQ_PREF_DEFINE(type, storage, acc, name, def, made) TQ_PREF_DEFINE_##made(type, storage, acc, name, def)
TQ_PREFS_TABLE(TQ_PREF_DEFINE)

// The accessors written by hand.

_bstr_t PrefsStore::GetLanguage()
{
    _bstr_t code = ReadLocalString(L"Language", L"");
    // Cuts a longer code to its first four characters: "ENGBX" becomes "ENGB".
    return code.length() > 4 ? _bstr_t(std::wstring(Str(code), 4).c_str()) : code;
}

HRESULT PrefsStore::SetAwayMinutes(int minutes)
{
    HRESULT hr = WriteServerInt(L"AwayMinutes", minutes);
    // Restarted whether or not the write succeeded; the caller still gets the write's result.
    if (g_appControllerLink)
        g_appControllerLink->RestartIdleDetector(true);
    return hr;
}

HRESULT PrefsStore::SetSetAway(int on)
{
    HRESULT hr = WriteServerBool(L"SetAway", on);
    // Unlike SetAwayMinutes, which passes true, this hands on the new switch state.
    if (g_appControllerLink)
        g_appControllerLink->RestartIdleDetector(on != 0);
    return hr;
}

int PrefsStore::GetMsgZoom(int def)
{
    return ReadLocalInt(L"MsgZoom", def);
}

int PrefsStore::GetBroadcastZoom(int def)
{
    return ReadLocalInt(L"BroadcastZoom", def);
}

void PrefsStore::SetMsgLocalLogPath(_bstr_t path)
{
    if (path.length())
        WriteLocalString(L"MsgLocalLogPath", path);
}

int PrefsStore::GetMsgForceNoSave()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    // The user's restriction outranks the local value, which counts only when nobody is signed in
    // or the user may print and save.
    if (user && !ProvUserCanPrintSaveConversations(user))
        return 1;
    return ReadLocalBool(L"MsgForceNoSave", 0);
}

int PrefsStore::GetShowRememberPassword()
{
    // The switch wins over a stored 1; without it, a missing value means shown.
    return g_noRememberPassword ? 0 : ReadLocalBool(L"ShowRememberPassword", 1);
}
