// The sign-in values the command line gives (U-, @U-, P-, IPA-, IPP-),
// held from the parse of the command line until the first sign-in takes
// them.
#ifndef CMDSIGNIN_H
#define CMDSIGNIN_H

#include <string>

struct CommandLineSignIn {
    std::wstring userId;
    std::wstring password;
    std::wstring server;
    int port; // 0 unless IPP- gave one
};

// The held values, which the command line's parse fills in.
CommandLineSignIn &HeldCommandLineSignIn();

// Moves the held values to `out` and clears them; the held password is
// overwritten before it is let go. The caller wipes its copy with WipeText
// (util/tqstrutil.h) once it has used it.
void TakeCommandLineSignIn(CommandLineSignIn *out);

#endif
