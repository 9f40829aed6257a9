#include "clutilhost.h"

namespace {

UtilityHost g_defaultHost;
UtilityHost *g_host = &g_defaultHost;

} // namespace

UtilityHost &GetUtilityHost() { return *g_host; }

void SetUtilityHost(UtilityHost *host) { g_host = host ? host : &g_defaultHost; }

HMODULE UtilityHost::ResourceModule() { return GetModuleHandleW(nullptr); }

_bstr_t UtilityHost::ResString(UINT id)
{
    wchar_t text[256] = L"";
    LoadStringW(ResourceModule(), id, text, 256);
    return _bstr_t(text);
}

void UtilityHost::LanguageCodes(wchar_t language[3], wchar_t region[3])
{
    language[0] = 0;
    region[0] = 0;
}

bool UtilityHost::IsSignedIn() { return false; }

long UtilityHost::OwnAvailability() { return 0; }

bool UtilityHost::DoesHashMatch(const _bstr_t &, const _bstr_t &) { return false; }

bool UtilityHost::QuietUnlessAvailable() { return false; }

COLORREF UtilityHost::FrameColor() { return 0xEF7800; }

COLORREF UtilityHost::FrameTextColor() { return 0xFFFFFF; }

COLORREF UtilityHost::ContactsBkColor() { return 0xFFFFFF; }

bool UtilityHost::UseBackgroundImage() { return true; }

void UtilityHost::LoadBackgroundImage() {}
