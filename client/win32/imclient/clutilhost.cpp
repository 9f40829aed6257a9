/*
 * Holds the one host that the client's utility functions query, starting with a built-in default
 * that gives fixed answers.
 */
#include "clutilhost.h"

namespace {

UtilityHost g_defaultHost;
// Never null, so GetUtilityHost can dereference it unchecked.
UtilityHost *g_host = &g_defaultHost;

} // namespace

UtilityHost &GetUtilityHost() { return *g_host; }

// Put the defaults back before destroying an installed host, or g_host would dangle.
void SetUtilityHost(UtilityHost *host) { g_host = host ? host : &g_defaultHost; }

bool UtilityHost::IsSignedIn() { return false; }

long UtilityHost::OwnAvailability() { return 0; }

bool UtilityHost::DoesHashMatch(const _bstr_t &, const _bstr_t &) { return false; }

bool UtilityHost::QuietUnlessAvailable() { return false; }

COLORREF UtilityHost::FrameColor() { return 0xEF7800; }

COLORREF UtilityHost::FrameTextColor() { return 0xFFFFFF; }

COLORREF UtilityHost::ContactsBkColor() { return 0xFFFFFF; }

bool UtilityHost::UseBackgroundImage() { return true; }
