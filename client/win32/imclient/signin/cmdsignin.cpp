// The command line's sign-in values (see cmdsignin.h).
#include "cmdsignin.h"

#include "util/tqstrutil.h"

// Keeps one process-wide set of sign-in values that the first take empties, so a later take gets
// blank strings and port 0.
CommandLineSignIn &HeldCommandLineSignIn()
{
    static CommandLineSignIn held = {};
    return held;
}

void TakeCommandLineSignIn(CommandLineSignIn *out)
{
    CommandLineSignIn &held = HeldCommandLineSignIn();
    WipeText(out->password);
    out->userId = held.userId;
    out->password = held.password;
    out->server = held.server;
    out->port = held.port;
    held.userId.clear();
    // Wiped after the copy above, since wiping sooner would lose the password.
    WipeText(held.password);
    held.server.clear();
    held.port = 0;
}
