// The client's command line as whatever starts the program writes it (a
// browser's "tqim:" link, a shortcut, a script), through its parser built
// natively from its sources. The bytes are read as wide characters, two
// bytes each as the client's are. A "tqim:" line sets no start option and
// no sign-in value; a keep-alive taken lies in its range; the line left
// behind holds no password: parsed again it gives none.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzzwide.h"
#include "program/cmdline.h"

wchar_t g_languageCode[3];
wchar_t g_regionCode[3];

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

// Clears what a parse leaves in the process-wide values.
CommandLineSignIn takeHeld()
{
    CommandLineSignIn held = {};
    TakeCommandLineSignIn(&held);
    g_keepAliveOverride = -1;
    g_languageCode[0] = g_regionCode[0] = 0;
    return held;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::wstring line = FuzzWideText(data, size);
    const bool url = IsUrlCommandArgument(line.c_str()) != 0;
    StartOptions options;
    ParseCommandLine(&line, &options);
    check(g_keepAliveOverride >= -1 && g_keepAliveOverride <= 63999);
    check(!g_languageCode[2] && !g_regionCode[2]);
    CommandLineSignIn held = takeHeld();
    if (url) {
        check(options.urlCommand == 1 && !options.registerServer && !options.unregisterServer && !options.clean &&
              !options.multi && !options.background && !options.forceSignInDialog && !options.lab &&
              !options.embedding && !options.noRemember && !options.initialStatus && !options.debugTrace);
        check(held.userId.empty() && held.password.empty() && held.server.empty() && !held.port);
        check(g_keepAliveOverride == -1 && !g_languageCode[0]);
    }

    StartOptions again;
    ParseCommandLine(&line, &again);
    check(takeHeld().password.empty());
    return 0;
}
