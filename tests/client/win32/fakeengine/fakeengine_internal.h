// The fake engine's export descriptors (generated from the table of engine
// exports) and the one routine every generated stub calls.
#ifndef FAKEENGINE_INTERNAL_H
#define FAKEENGINE_INTERNAL_H

#include <stdint.h>

// What an export does with a parameter; see tqenv2_exports.txt.
enum FakeRole {
    FP_HANDLE,   // handle in
    FP_REF,      // handle by reference, left alone
    FP_NEW,      // out: a new handle of its kind
    FP_BORROW,   // out: a handle the caller does not release
    FP_REL,      // releases the handle by reference
    FP_RELOK,    // the same, on success only
    FP_SWAP,     // in/out: may be replaced by a new handle
    FP_REPLACE,  // in/out: replaced by a new reference to the first argument
    FP_LOGIN,    // in/out user: a new user when it holds 0
    FP_HARR,     // in/out array of handles
    FP_TEXT,     // text in
    FP_BUF,      // text out, capacity next
    FP_CAP,      // capacity in units
    FP_BUFN,     // text out or null, in/out length next
    FP_LENIO,    // in/out length
    FP_WPTR,     // out: pointer to a text
    FP_BYTELEN,  // in/out byte length, bytes next
    FP_BYTES,    // bytes out or null
    FP_NUM,      // number in
    FP_NUMOUT,   // number out
    FP_DATE,     // DATE in
    FP_DATEOUT,  // DATE out
    FP_CALLBACK, // event callback
    FP_DATA,     // callback data
};

struct FakeParam {
    FakeRole role;
    int width;        // bytes of a number, a capacity or a length
    int isSigned;     // a signed number
    const char *kind; // handle kind of a new, released or replaced handle
};

enum FakeResultType { FR_INT, FR_RESULT16, FR_VOID, FR_COPY };

struct FakeExport {
    const char *name;
    FakeResultType result;
    unsigned paramCount;
    const FakeParam *params;
};

extern const FakeExport *const fakeExports[];
extern const unsigned fakeExportCount;

// Logs the call, applies the export's script and the ledger, and gives the
// result. `args` holds each argument widened to 64 bits.
int64_t fakeCall(const FakeExport *exp, const uint64_t *args);

#endif
