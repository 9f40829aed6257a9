// What the preferences pages ask of the program above them: the new look
// and the compose font taken up by the open windows, the history object,
// and whether the privacy lists changed on the server meanwhile. The
// program's start-up fills them in; while one is empty the pages do
// without it (nothing refreshed, no history to move, no change noticed).
#ifndef PREFSLINKS_H
#define PREFSLINKS_H

#include "tqcontract.h"

struct PrefsLinks {
    // The main window and its contact list repaint with the stored colours
    // and font.
    void (*refreshAppearance)() = nullptr;
    // The open conversation windows take the stored compose font.
    void (*applyComposeFont)() = nullptr;
    // The client's history object, the history settings applied first when
    // there is none yet; null without one.
    ITQHistory *(*history)() = nullptr;
    // The server's privacy lists changed since they were last read, and
    // that mark cleared.
    bool (*privacyListChanged)() = nullptr;
    void (*clearPrivacyListChanged)() = nullptr;
};
extern PrefsLinks g_prefsLinks;

#endif
