// The utilities' view of the client: by default the provider holder and the
// settings store themselves.
#include "clutilhost.h"

#include "settings/prefsstore.h"
#include "provcalls.h"
#include "core/provholder.h"

namespace {

UtilityHost g_defaultHost;
// Never null: SetUtilityHost turns null into the default host, so GetUtilityHost can dereference
// it unchecked.
UtilityHost *g_host = &g_defaultHost;

} // namespace

UtilityHost &GetUtilityHost() { return *g_host; }

// The host is only pointed to, so it must outlive its installation.
void SetUtilityHost(UtilityHost *host) { g_host = host ? host : &g_defaultHost; }

bool UtilityHost::IsSignedIn() { return SignedInUser() != nullptr; }

long UtilityHost::OwnAvailability()
{
    CComPtr<ITQUser> user = SignedInUser();
    // Nobody signed in gives 0 without a provider call.
    return user ? ProvContactGetAvailability(user) : 0;
}

bool UtilityHost::DoesHashMatch(const _bstr_t &hash, const _bstr_t &path)
{
    CComPtr<ITQUser> user = SignedInUser();
    // The provider call takes the path before the hash, the reverse of this method's order;
    // without a user nothing is confirmed.
    return user && ProvUserDoesHashMatch(user, path, hash);
}

bool UtilityHost::QuietUnlessAvailable() { return g_prefsStore.GetQuietUnlessAvailable() != 0; }

COLORREF UtilityHost::FrameColor() { return static_cast<COLORREF>(g_prefsStore.GetFrameColor()); }

COLORREF UtilityHost::FrameTextColor() { return static_cast<COLORREF>(g_prefsStore.GetFrameTextColor()); }

COLORREF UtilityHost::ContactsBkColor() { return static_cast<COLORREF>(g_prefsStore.GetContactsBkColor()); }

bool UtilityHost::UseBackgroundImage() { return g_prefsStore.GetUseBackgroundImage() != 0; }
