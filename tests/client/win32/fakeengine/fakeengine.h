// Control exports of the fake engine, a tqenv2.dll for tests: every engine
// export the provider calls (tqenv2_exports.h) answers from a script, is
// written to a call log and keeps a ledger of the handles it hands out.
//
// Scripts are kept per export. Each script call appends one entry to a
// sequence; a call of the export takes the first entry, and the last one
// stays for every later call until the next script call replaces it. Unscripted, an export answers 0, writes 0 to
// its number outs and an empty text to its text outs, and gives a new handle
// for each new-handle out; with a non-zero result it leaves its outs alone.
// Scripted outs are written whatever the result. A scripted text longer
// than the caller's capacity is written cut, without its terminator, so the
// caller's own bound is what a test sees. Texts are UTF-16 units.
//
// Ledger: every new handle the fake gives (and FakeEngineNewHandle) holds
// one reference of its kind; only the release export of that kind may give
// it back. A release of a handle without a live reference of that kind, and
// a handle passed in after its last release, are recorded as faults.
#ifndef FAKEENGINE_H
#define FAKEENGINE_H

#include "tqenv2.h"

#ifdef __cplusplus
extern "C" {
#endif

// Forgets every script, the call log, the ledger and the callbacks.
void TQAPI FakeEngineReset(void);

// The next result of the export (for TQCopyContact, the handle it returns).
// All script calls return 0, or 0xD101 for an unknown export or an argument
// index that does not fit the export's parameter.
int TQAPI FakeEngineScriptResult(const char *exportName, int64_t result);
// Outs by the index of the export's parameter (0 is the first).
int TQAPI FakeEngineScriptOutNumber(const char *exportName, uint32_t arg, int64_t value);
int TQAPI FakeEngineScriptOutDate(const char *exportName, uint32_t arg, double date);
// A handle out; a non-zero new handle enters the ledger when it is given.
int TQAPI FakeEngineScriptOutHandle(const char *exportName, uint32_t arg, RKMM_HANDLE handle);
// A text out (null writes an empty text): a buffer with its capacity, a
// buffer with an in/out length (set to the text's length with terminator),
// or a pointer to a text the fake keeps until it gives that out again.
int TQAPI FakeEngineScriptOutText(const char *exportName, uint32_t arg, const TQWCHAR *text);
// Bytes for the byte buffer after its in/out length: a null buffer or one
// too small (0xD11D unless a result is scripted) only gets the length.
int TQAPI FakeEngineScriptOutBytes(const char *exportName, uint32_t arg, const uint8_t *bytes,
                                   uint32_t count);
// Replacements for an in/out array of handles, applied when the call
// succeeds: entry i becomes handles[i] unless that is 0 or the entry is
// past the array's terminating 0; the entry's old reference goes back to
// the ledger and the new one enters it.
int TQAPI FakeEngineScriptOutHandles(const char *exportName, uint32_t arg, const RKMM_HANDLE *handles,
                                     uint32_t count);

// A new handle of that kind with one reference in the ledger.
RKMM_HANDLE TQAPI FakeEngineNewHandle(const char *kind);

// Calls logged so far, of one export or (null) of all.
uint32_t TQAPI FakeEngineCallCount(const char *exportName);
// The log index of the nth call (from 0) of one export or (null) of all; -1 when none.
int TQAPI FakeEngineFindCall(const char *exportName, uint32_t nth);
// One logged call: its export, calling thread and arguments as given (a
// pointer as its address, a double as its bits). 0xD101 for a bad index.
int TQAPI FakeEngineGetCall(uint32_t index, char *exportName, uint32_t nameSize,
                            uint32_t *threadId, uint64_t *args, uint32_t maxArgs,
                            uint32_t *argCount);
// A text argument of a logged call as it was at the call: 0 copied, 1 the
// pointer was null, 0xD101 no such call or text argument, 0xD11D too small.
int TQAPI FakeEngineGetCallText(uint32_t index, uint32_t arg, TQWCHAR *buffer, uint32_t size);
// An in/out array of handles of a logged call as it was at the call, with
// its terminating 0, into the buffer (at most `size` entries); *count gets
// its length. 1 when the pointer was null, 0xD101 no such call or array.
int TQAPI FakeEngineGetCallHandles(uint32_t index, uint32_t arg, RKMM_HANDLE *buffer, uint32_t size,
                                   uint32_t *count);

// References still held, of one kind or (null) of all.
uint32_t TQAPI FakeEngineLedgerOpen(const char *kind);
// Number of ledger faults; their descriptions, one a line, into the buffer.
uint32_t TQAPI FakeEngineLedgerFaults(char *text, uint32_t size);

// Calls the callback registered by the last call of the login export
// (TQLogin or TQArcLogin) on the calling thread, with the event handle (0:
// a new one), the code and the registered data; the callback's answer goes
// to *answer. 0xD101 when that export registered no callback.
int TQAPI FakeEngineRaiseEvent(const char *loginExport, RKMM_HANDLE event, uint32_t code,
                               int *answer);
// An event the export raises during its next call, as the engine does while
// it connects or works on a history file: after the call's outs are written
// and before it returns, on the calling thread, through the callback of the
// login export (the one the call itself registers, for TQLogin), with a new
// event handle. Events scripted for one call are raised in order.
int TQAPI FakeEngineScriptEvent(const char *exportName, const char *loginExport, uint32_t code);
// The callback's answer to the nth event raised during calls (from 0);
// 0xD101 when there is none.
int TQAPI FakeEngineEventAnswer(uint32_t nth, int *answer);

#ifdef __cplusplus
}
#endif

#endif
