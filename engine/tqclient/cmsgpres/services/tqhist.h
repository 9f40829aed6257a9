// Personal history records: per signed-in user a history object that knows
// the history folder, and per open history file a record with the file's
// full name, kind, recipients, conference id and the one message waiting to
// be written. The file work is the client's: adding a message, closing and
// loading a file reach it as events 125 to 127, raised on the caller's
// thread, and its answer is the call's result.
#ifndef TQHIST_H
#define TQHIST_H

#include <atomic>

#include "base/fields/fbase.h"
#include "svrtk/multi/svthread.h"
#include "tqenv2.h"

#define TQ_HISTORY_KIND 3
#define TQ_HISTORY_FILE_KIND 4

// History file types.
enum {
    TQ_HISTORY_CONVERSATION = 1,
    TQ_HISTORY_CHAT = 2,
    TQ_HISTORY_BROADCASTS_SENT = 3,
    TQ_HISTORY_BROADCASTS_RECEIVED = 4,
};

// The longest name a file is made for, in UTF-8 bytes with the terminator.
#define TQ_HISTORY_NAME_SIZE 1024

#define TQ_ERR_NO_RECIPIENT 0xD116 // no recipient at that index
#define TQ_ERR_NO_MESSAGE 0xD118   // no message is pending

typedef struct TQ_HISTORY {
    uint16_t kind;     // TQ_HISTORY_KIND
    RKMM_HANDLE user;
    char *folder;      // UTF-8: folder and subfolder joined
    RKF_FIELD *files;  // tag 6005: the file records made through it, no references
    SV_SEMAPHORE mutex;
} TQ_HISTORY;

// The pending message: copies of what the client handed in, passed back to
// it unread. Texts are UTF-16, absent ones empty.
typedef struct TQ_HISTORY_MESSAGE {
    TQWCHAR *name;
    TQWCHAR *text;
    uint32_t type;
    double time;
    TQWCHAR *fileName;
    TQWCHAR *fileId;
    TQWCHAR *fileSize;
    TQWCHAR *fileHash;
} TQ_HISTORY_MESSAGE;

// The record behind a history file handle, zero-filled when made. The mutex
// guards every field; it is never held across the event callback.
typedef struct TQ_HISTORY_FILE {
    uint16_t kind;                    // TQ_HISTORY_FILE_KIND
    RKMM_HANDLE user;
    uint16_t type;
    char *fileName;                   // UTF-8, the full path
    uint8_t reserved[12];
    RKMM_HANDLE pending;              // TQ_HISTORY_MESSAGE block, or 0
    RKF_FIELD *recipients;            // tag 6006: contacts, one reference each
    SV_SEMAPHORE mutex;
    std::atomic<uint16_t> references; // the caller's and each event's
    uint32_t unwritten;               // a message went to the client and is not written yet
    uint32_t systemBroadcast;
    char *conferenceId;               // UTF-8, or null
} TQ_HISTORY_FILE;

// The file name for folder, name N, identifier I (both API texts) and type
// T: prefix, name or "Sent", for conversations and received broadcasts "_"
// and the hash of I, ".hst", inside the folder. Characters a file name
// cannot hold become "_". A new UTF-8 text (tqMemFree).
TQRESULT tqHistMakeFileName(const char *folder, const void *name, const void *identifier, uint16_t type,
                            char **path);
// The hash of an identifier that names a partner's files: over its UTF-16
// units in UTF-16 mode, else over its bytes; the top bit cleared.
uint32_t tqHistHash(const void *identifier);
// Joins two UTF-8 path parts with a backslash, as the path functions do;
// 0xD11D when the result would not fit a path.
TQRESULT tqHistJoin(const char *folder, const char *part, char **out);

// Locks a history file's handle and takes its mutex; 0xD101 for a null
// handle or another kind of record.
TQRESULT tqHistFileLock(RKMM_HANDLE file, TQ_HISTORY_FILE **f);
void tqHistFileUnlock(RKMM_HANDLE file, TQ_HISTORY_FILE *f);
// Runs `use` on the locked record; the lock's failure, else 0.
template <typename Use> TQRESULT tqHistFileWith(RKMM_HANDLE file, Use use)
{
    TQ_HISTORY_FILE *f = nullptr;
    TQRESULT r = tqHistFileLock(file, &f);
    if (r) return r;
    use(f);
    tqHistFileUnlock(file, f);
    return 0;
}
// One reference fewer; the last one frees the record. Clears the handle.
TQRESULT tqHistFileRelease(RKMM_HANDLE *file);
// Frees a pending message block and its texts; clears the handle.
void tqHistMessageFree(RKMM_HANDLE *message);

#endif
