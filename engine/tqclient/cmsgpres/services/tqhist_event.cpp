// The client's history work as events raised on the caller's thread: a
// message to add (125), a file to write (126) or to load (127). The
// client's answer is the call's result.
#include <string.h>

#include <initializer_list>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqhist.h"

namespace {

// A copy of a UTF-16 text; an absent one copies as empty.
TQRESULT copyWide(const TQWCHAR *text, TQWCHAR **out)
{
    static const TQWCHAR empty[1] = {0};
    if (!text) text = empty;
    size_t bytes = ((size_t)UnicodeLength(text) + 1) * sizeof(TQWCHAR);
    *out = static_cast<TQWCHAR *>(tqMemAlloc(bytes));
    if (!*out) return TQ_ERR_NOMEM;
    memcpy(*out, text, bytes);
    return 0;
}

// Hands the file to the user's callback in an event of the code; the event
// holds its own reference on the file while it lives.
TQRESULT raise(RKMM_HANDLE file, uint32_t code, int *answer)
{
    *answer = 0;
    RKMM_HANDLE user = 0;
    TQRESULT r = tqHistFileWith(file, [&](TQ_HISTORY_FILE *f) { user = f->user; });
    if (r) return r;
    RKMM_HANDLE event = 0;
    TQ_EVENT *e = nullptr;
    r = tqEventCreate(code, 1, &event, &e);
    if (r) return r;
    r = tqEventSetObject(e, TQ_EVOBJ_HISTORY_FILE, file);
    RKMM_UNLOCK(event);
    if (r) {
        TQReleaseEvent(&event);
        return r;
    }
    // The file's lock is not held here: the callback reads the file.
    *answer = tqEventRaise(user, &event);
    return 0;
}

// Sets or clears the unwritten flag.
void setUnwritten(RKMM_HANDLE file, uint32_t value)
{
    tqHistFileWith(file, [&](TQ_HISTORY_FILE *f) { f->unwritten = value; });
}

} // namespace

void tqHistMessageFree(RKMM_HANDLE *message)
{
    if (!*message) return;
    TQ_HISTORY_MESSAGE *m = nullptr;
    if (RKMEM_LOCK(*message, &m) == 0 && m) {
        for (TQWCHAR **t : {&m->name, &m->text, &m->fileName, &m->fileId, &m->fileSize, &m->fileHash}) tqMemFree(t);
        RKMM_UNLOCK(*message);
    }
    RKMEM_FREE(message);
}

extern "C" int TQAPI TQHistoryFileAddMessage(RKMM_HANDLE file, const TQWCHAR *name, const TQWCHAR *text,
                                             uint32_t type, double time, const TQWCHAR *fileName,
                                             const TQWCHAR *fileId, const TQWCHAR *fileSize,
                                             const TQWCHAR *fileHash)
{
    if (!file || !name || !text) return TQ_ERR_ARG;
    // The new message is made whole before it replaces the pending one.
    RKMM_HANDLE message = 0;
    TQ_HISTORY_MESSAGE *m = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_HISTORY_MESSAGE), &message, &m);
    if (r) return r;
    m->type = type;
    m->time = time;
    const struct {
        const TQWCHAR *from;
        TQWCHAR **to;
    } texts[] = {{name, &m->name},         {text, &m->text},         {fileName, &m->fileName},
                 {fileId, &m->fileId},     {fileSize, &m->fileSize}, {fileHash, &m->fileHash}};
    for (const auto &t : texts)
        if (!r) r = copyWide(t.from, t.to);
    RKMM_UNLOCK(message);
    TQ_HISTORY_FILE *f = nullptr;
    if (!r) r = tqHistFileLock(file, &f);
    if (r) {
        tqHistMessageFree(&message);
        return r;
    }
    RKMM_HANDLE old = f->pending;
    f->pending = message;
    tqHistFileUnlock(file, f);
    tqHistMessageFree(&old);

    int answer = 0;
    r = raise(file, TQ_EVT_HISTORY_ADD, &answer);
    if (r) return r;
    if (answer == 0) setUnwritten(file, 1);
    return answer;
}

extern "C" int TQAPI TQHistoryFileGetMessageData(RKMM_HANDLE file, const TQWCHAR **name, const TQWCHAR **text,
                                                 uint32_t *type, double *time, const TQWCHAR **fileName,
                                                 const TQWCHAR **fileId, const TQWCHAR **fileSize,
                                                 const TQWCHAR **fileHash)
{
    TQ_HISTORY_FILE *f = nullptr;
    TQRESULT r = tqHistFileLock(file, &f);
    if (r) return r;
    TQ_HISTORY_MESSAGE *m = nullptr;
    if (!f->pending || RKMEM_LOCK(f->pending, &m) || !m) {
        tqHistFileUnlock(file, f);
        return TQ_ERR_NO_MESSAGE;
    }
    // Pointers into the record: valid until the next message or the
    // file's release.
    if (name) *name = m->name;
    if (text) *text = m->text;
    if (type) *type = m->type;
    if (time) *time = m->time;
    if (fileName) *fileName = m->fileName;
    if (fileId) *fileId = m->fileId;
    if (fileSize) *fileSize = m->fileSize;
    if (fileHash) *fileHash = m->fileHash;
    RKMM_UNLOCK(f->pending);
    tqHistFileUnlock(file, f);
    return 0;
}

extern "C" int TQAPI TQHistoryFileClose(RKMM_HANDLE file)
{
    bool unwritten = false;
    TQRESULT r = tqHistFileWith(file, [&](TQ_HISTORY_FILE *f) { unwritten = f->unwritten != 0; });
    if (r || !unwritten) return r;
    int answer = 0;
    r = raise(file, TQ_EVT_HISTORY_WRITE, &answer);
    if (r) return r;
    if (answer == 0) setUnwritten(file, 0);
    return answer;
}

extern "C" int TQAPI TQHistoryFileLoad(RKMM_HANDLE file)
{
    int answer = 0;
    TQRESULT r = raise(file, TQ_EVT_HISTORY_LOAD, &answer);
    return r ? r : answer;
}
