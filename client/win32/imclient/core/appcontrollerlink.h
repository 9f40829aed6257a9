// What the client core asks of the controller object: the three history
// events, handled on the thread whose history call raised them, and the
// restart of the idle detector after the away settings change. The
// controller implements it and installs itself while the main routine runs;
// with nobody installed the history events go unhandled and nothing is
// restarted.
#ifndef APPCONTROLLERLINK_H
#define APPCONTROLLERLINK_H

#include "tqcontract.h"

class AppControllerLink {
public:
    virtual ~AppControllerLink() {}

    // The file is used before the call returns; no reference is kept.
    virtual void OnHistoryAddString(ITQHistoryFile *file) = 0;
    // 0 or positive when the file was written, negative when it was not.
    virtual long OnHistoryWriteFile(ITQHistoryFile *file) = 0;
    virtual void OnHistoryLoadFile(ITQHistoryFile *file) = 0;

    // Stops the idle detector and, when `restart` is set, starts it again
    // with the away settings.
    virtual void RestartIdleDetector(bool restart) = 0;
};

// The running controller; null before and after.
extern AppControllerLink *g_appControllerLink;

#endif
