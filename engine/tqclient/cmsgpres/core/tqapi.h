// Conventions of the exported interface: result codes, the text encoding
// of the interface and the way texts cross it, and the process state.
#ifndef TQAPI_H
#define TQAPI_H

#include "toolkit/tqmem.h"
#include "svrtk/multi/svthread.h"
#include "tqenv2.h"

// Result codes of the session module that every export uses.
#define TQ_ERR_ARG 0xD101      // an argument is missing or invalid
#define TQ_ERR_TOO_LONG 0xD11D // a buffer is too small, or a text too long
#define TQ_ERR_RELEASED 0xD137 // the object is being released

// The interface's text encoding: bytes of UTF-8, or 16-bit UTF-16 units.
#define TQ_TEXT_UTF8 0
#define TQ_TEXT_UTF16 1
uint16_t tqApiEncoding(void);

// Whether an interface text is null or empty.
bool tqApiTextEmpty(const void *text);
// The units an interface buffer needs for the UTF-8 text, terminator
// included.
uint32_t tqApiTextSize(const char *text);
// Copies an interface text into a UTF-8 buffer of `size` bytes; 0xD11D
// when it does not fit (terminator included). A null text copies as empty.
TQRESULT tqApiTextToBuffer(const void *text, char *buffer, uint32_t size);
// An allocated UTF-8 copy of an interface text (freed with tqMemFree); a
// null text gives a null copy. 0xD101 null out pointer, 0xAB01 no memory.
TQRESULT tqApiTextDup(const void *text, char **copy);
// The text getters' rule: writes the stored UTF-8 text (null: absent) into
// the caller's buffer of `size` units of the interface encoding. The buffer
// holds an empty string unless the text fits. 0xD101 null buffer, 0xD11D
// too small.
TQRESULT tqApiTextGet(const char *stored, void *buffer, uint32_t size);
// The same copy without emptying the buffer first: a buffer too small is
// left as it was. `text` must not be null.
TQRESULT tqApiTextPut(const char *text, void *buffer, uint32_t size);

// Process state, created by the engine start and released by its stop.
extern uint16_t tqStartCount;
// The engine's code enters the process (its DLL is loaded): the TLS library
// is set up before any export can reach it. And it leaves (the DLL is
// freed): a stopped engine frees the library's process state.
void tqEngineLoad(void);
void tqEngineUnload(void);
// One entry per logged-in session, guarded by tqSessionListLock.
typedef struct TQ_SESSION_ENTRY {
    char *dn;         // copy of the user's DN (UTF-8), owned
    RKMM_HANDLE user; // the user object
} TQ_SESSION_ENTRY;
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(TQ_SESSION_ENTRY) == 8, "a session entry is 8 bytes");
#endif
extern RKMM_HANDLE tqSessionList;
extern SV_SEMAPHORE tqSessionListLock;

#endif
