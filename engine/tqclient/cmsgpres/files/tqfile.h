// File objects: one file passed between the participants of a conference,
// its status, the requests that offer and fetch it, and the transfer module
// that moves its bytes over HTTPS.
#ifndef TQFILE_H
#define TQFILE_H

#include <atomic>

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tqclient/cmsgpres/core/tqobjlock.h"

// Result codes of the file module.
#define TQ_ERR_FILE_NOT_FOUND 0xD104 // the local file does not exist
#define TQ_ERR_NO_SENDER 0xD118      // no sender DN, or no participant with it
#define TQ_ERR_NO_RIGHT 0xD11C       // the user may not transfer files
#define TQ_ERR_TOO_LARGE 0xD12A      // larger than the user's limit, or 4 GiB or more
#define TQ_ERR_NO_CONF 0xD12B        // the file has no conference
#define TQ_ERR_FILE_STATUS 0xD16C    // wrong status, or a reply without its fields
#define TQ_ERR_HASH 0xD16D           // the local file's digest differs, or there is none
#define TQ_ERR_UPLOAD 0xD16E         // upload: no final status 200
#define TQ_ERR_DOWNLOAD 0xD16F       // download: no final status 200
#define TQ_ERR_QUEUE_FULL 0xD170     // too many transfers of that direction queued
#define TQ_ERR_CANCELLED 0xD172      // the callback answered a file event with non-zero
#define TQ_ERR_NO_ACCESS 0xD174      // the local file cannot be opened for reading
#define TQ_ERR_CURL 0xB400           // plus the transfer library's own code

// Status values.
enum {
    TQ_FILE_NEW = 0,
    TQ_FILE_NAMED = 1,
    TQ_FILE_OFFERED = 2,
    TQ_FILE_UPLOADING = 3,
    TQ_FILE_UPLOADED = 4,
    TQ_FILE_UPLOAD_FAILED = 5,
    TQ_FILE_TO_GET = 6,
    TQ_FILE_READY = 7,
    TQ_FILE_DOWNLOADING = 8,
    TQ_FILE_DOWNLOADED = 9,
    TQ_FILE_DOWNLOAD_FAILED = 10
};

#define TQ_FILE_PATH_SIZE 1024

// The record behind a file handle, zero-filled when made. Status and the
// transferred count are read by the monitor and the workers without the
// object lock, so they are atomic; everything else is changed under it.
typedef struct TQ_FILE {
    RKMM_HANDLE conference;            // one reference; its owner is the file's user
    char path[TQ_FILE_PATH_SIZE];      // local file, UTF-8 (after the wide-path marker in UTF-16 mode)
    char *name;                        // offered name, as received or taken from the path
    uint32_t size;
    std::atomic<uint32_t> transferred;
    std::atomic<uint16_t> status;
    uint32_t offerTime;
    char *senderDn;
    char *historyId;
    std::atomic<uint16_t> references;  // 1 when made
    char *token;                       // wiped when freed
    char *hash;
    char *fileId;
    uint32_t openAfterDownload;
    std::atomic<uint64_t> lastProgress; // tick count of the last event 138
    SV_LOCK lock;
    uint32_t number;
} TQ_FILE;

#define TQ_FILE_LOCK_OFFSET offsetof(TQ_FILE, lock)

// ---- objects (tqfile.cpp)

// A new file object: one reference, its lock, the next file number. On
// success the handle is locked in memory and *record points at it.
TQRESULT tqFileNew(RKMM_HANDLE *handle, TQ_FILE **record);
// The recursive object lock; 0xD137 while the object is being destroyed.
TQRESULT tqFileLock(RKMM_HANDLE file, TQ_FILE **record);
void tqFileUnlock(RKMM_HANDLE file);
// One more reference; false when the object is gone.
bool tqFileAddRef(RKMM_HANDLE file);
// Replaces an owned text by a copy (null clears it).
TQRESULT tqFileSetText(char **slot, const char *text);
// Replaces the transfer token the same way, wiping the old one first.
TQRESULT tqFileSetToken(TQ_FILE *f, const char *token);
// The user a file belongs to (no reference): its conference's owner, 0
// when none.
RKMM_HANDLE tqFileUser(RKMM_HANDLE file);
// The same for a file record the caller holds locked.
RKMM_HANDLE tqFileRecordUser(const TQ_FILE *f);

// ---- names and paths (tqfile_name.cpp)

// The name as a safe leaf for a local file: folders and drive dropped,
// characters no file name may hold made "_", trailing dots and spaces
// dropped, device names prefixed "_", nothing left "file". `out` holds at
// least strlen(name) + 6 bytes.
void tqFileSafeLeaf(const char *name, char *out, size_t size);
// An interface path into a local-path buffer: with UTF-16 at the interface
// the wide-path marker and the UTF-8 text (at most 1018 bytes), else the
// text (at most 1023). 0xD11D when too long, 0xD101 empty.
TQRESULT tqFilePathFromApi(const void *path, char out[TQ_FILE_PATH_SIZE]);
// The temporary file beside a download's target: the target's folder and a
// name of the file's number. 0xD11D when it does not fit.
TQRESULT tqFileTempPath(const char *target, uint32_t number, char out[TQ_FILE_PATH_SIZE]);

// ---- requests (tqfile_req.cpp)

// "getfile" for the file; with a path, the download is queued to it.
TQRESULT tqFileRequestGet(RKMM_HANDLE file, const void *path);
// Takes a "getfile" reply (its tag-134 details) into the locked record: the
// token, the hash and the size (decimal, no larger than a size offered),
// then status 7 (ready). 0xD16C when a field is missing or bad; the token
// and hash may have been replaced when a later field fails.
TQRESULT tqFileReadGetReply(RKF_FIELD *reply, TQ_FILE *f);
// "sendfile" of a file in status 1 to the conference of the GUID text and
// the participants' DNs, then the upload queued. The conference step of
// TQSendFile supplies the GUID and the DNs.
TQRESULT tqFileRequestSend(RKMM_HANDLE file, const char *conferenceGuid, const char *const *participants,
                           uint32_t count);
// The conference's owner, its handle locked for the memory test's count
// (the caller unlocks it with RKMM_UNLOCK), when its server carries files:
// protocol above 11, or 11 revision 2 and up; 0xD10A otherwise or when the
// conference has no owner.
TQRESULT tqFileConferenceOwner(RKMM_HANDLE conference, RKMM_HANDLE *user);

// ---- the transfer module (tqfile_xfer.cpp)

// Queues the transfer of a file in status 2 or 7; a file queued already
// keeps its one entry, whose running transfer the monitor then replaces.
TQRESULT tqFileQueueTransfer(RKMM_HANDLE file);
// Makes a file event and hands it to the user's callback; 0xD172 when the
// callback answered the progress event (138) with non-zero, which cancels
// the running transfer. The answers to other events change nothing.
TQRESULT tqFileRaiseEvent(RKMM_HANDLE file, uint32_t code);

// Seams through which tests shorten the time-outs and time the requests;
// the product leaves them as they are.
typedef struct TQ_FILE_SEAMS {
    std::atomic<uint32_t> connectTimeoutMs{20000};
    // A transfer fails when no byte has gone either way for this long; a
    // slow one that keeps moving runs as long as it needs. Whole seconds.
    std::atomic<uint32_t> stallSeconds{30};
    // Called by a worker right before and right after its HTTPS request (a
    // download's digest check comes after).
    std::atomic<void (*)(RKMM_HANDLE file, int begin)> request{nullptr};
} TQ_FILE_SEAMS;
extern TQ_FILE_SEAMS tqFileSeams;

// ---- the HTTPS request (tqfile_curl.cpp)

// What one transfer needs, copied out of the file and the user.
typedef struct TQ_XFER_JOB {
    RKMM_HANDLE file;
    RKMM_HANDLE worker;          // the worker's thread object
    int upload;
    char url[1100];
    char path[TQ_FILE_PATH_SIZE];
    char tempPath[TQ_FILE_PATH_SIZE]; // downloads are written here first
    char *name;                  // upload: the part's file name
    char *fileId;
    char *token;
    char *hash;
    uint64_t size;
    char caFile[1024];           // empty: the system's store
    char pinnedKey[64];          // "sha256//..." when the session pinned the server's key
} TQ_XFER_JOB;

// The transfer library's global start and the share handle; stop frees them.
TQRESULT tqXferStart(void);
void tqXferStop(void);
// Runs the request: 0, or the transfer's failure code.
TQRESULT tqXferPerform(TQ_XFER_JOB *job);

#endif
