#include "clutilsound.h"

#include "clutilhost.h"
#include "clutilsoundplayer.h"

namespace {

int g_quietMode = 0;

const long kAvailable = 64;

} // namespace

int GetQuietMode() { return g_quietMode; }

void SetQuietMode(int quiet) { g_quietMode = quiet; }

bool IsSoundSuppressed()
{
    UtilityHost &host = GetUtilityHost();
    if (!host.IsSignedIn())
        return true;
    // The presence first: the setting is read from the settings store only
    // when it can matter, not for every sound of an available user.
    return host.OwnAvailability() != kAvailable && host.QuietUnlessAvailable();
}

bool PlaySoundFile(const wchar_t *path)
{
    if (g_quietMode || !path || !*path || IsSoundSuppressed())
        return false;
    return PostSoundFile(path);
}
