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
    return host.QuietUnlessAvailable() && host.OwnAvailability() != kAvailable;
}

bool PlaySoundFile(const wchar_t *path)
{
    if (g_quietMode || !path || !*path || IsSoundSuppressed())
        return false;
    return PostSoundFile(path);
}
