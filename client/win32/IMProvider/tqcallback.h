// The engine event callback: every event of a session (and of an archive
// session, which uses its main user's) arrives here with the user object
// given at sign-in, is wrapped into provider objects and fired as the
// matching method of _ITQIMProviderEvents through the user's provider.
#ifndef TQCALLBACK_H
#define TQCALLBACK_H

#include "tqenv2.h"

// The callback registered with TQLogin and TQArcLogin; `data` is the
// user's CTQEventContext (tquser.h). Its answer goes back to the engine: 0, -1 to cancel (the
// connection question and the certificate question), 0xD107 for a history
// file the client did not write, or the engine code of a step that failed
// while the event's objects were made.
int TQCALLBACK ProviderEventCallback(RKMM_HANDLE event, uint32_t code, uintptr_t data);

// Whether the calling thread is inside the engine's callback (a user
// object's final release there finishes on another thread).
bool tqInEngineCallback();

#endif
