// Text protection: a text encrypted with Blowfish under one of four keys
// chosen by index, then Base64-encoded. The keys are a setting read once,
// from the environment variables TQ_TEXTKEY0 to TQ_TEXTKEY3; unset ones keep
// the built-in values that the server shares.
#ifndef RKPROTECT_H
#define RKPROTECT_H

#include "tqenv2.h"

#define TQ_ERR_PROTECT_ARG 0xAB08
#define TQ_ERR_PROTECT_KEY 0xAB09

// Key indexes
enum { TQ_KEY_CHAT = 0, TQ_KEY_LOGIN = 1, TQ_KEY_ARCHIVE = 2, TQ_KEY_SPARE = 3 };

// New protected text (tqMemFree) of a zero-terminated text.
TQRESULT tqTextProtect(int keyIndex, const char *text, char **out);
// New plain text (tqMemFree) of a text protected under the archive key.
// On failure *out may hold an empty text that the caller frees.
TQRESULT tqTextUnprotect(const char *text, char **out);
// The same under any key (the test server reads what clients protect).
TQRESULT tqTextUnprotectWithKey(int keyIndex, const char *text, char **out);
// Runs the key schedule of a cipher context with the selected key.
TQRESULT tqTextSetKey(RKMM_HANDLE context, int keyIndex);
// Reads the key setting again (engine start; tests).
void tqTextKeysLoad(void);

#endif
