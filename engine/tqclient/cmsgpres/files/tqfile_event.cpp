// Event 109, a file offered by another participant: a file object in
// status 0 with the offer's name, id, digest, size and sender, in the
// offer's conference (found, or made with the sender and the user), carried
// by the event to the callback unless the sender is ignored there.
#include <stdlib.h>
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/conferences/tqconf_event.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"
#include "tqfile.h"

TQRESULT tqEvtFileOffered(TQ_DISPATCH *d)
{
    TQ_GUID guid;
    TQRESULT r = tqDispatchGuid(d, &guid);
    if (r) return r;
    char *name = tqDispatchTakeText(d, TQ_TAG_FILE_NAME);
    char *id = tqDispatchTakeText(d, TQ_TAG_FILE_ID_OFFERED);
    char *hash = tqDispatchTakeText(d, TQ_TAG_FILE_HASH);
    char *size = tqDispatchTakeText(d, TQ_TAG_FILE_SIZE);
    char *onBehalf = tqDispatchTakeText(d, TQ_TAG_ON_BEHALF);
    RKMM_HANDLE file = 0, sender = 0, conference = 0;
    TQ_FILE *f = nullptr;
    r = tqFileNew(&file, &f);
    if (!r) {
        f->offerTime = d->record->time;
        f->name = name;
        f->fileId = id;
        f->hash = hash;
        name = id = hash = nullptr;
        // Sizes are decimal and below 4 GiB; anything else is no size.
        if (size && *size && strlen(size) <= 10 && strspn(size, "0123456789") == strlen(size)) {
            unsigned long long v = strtoull(size, nullptr, 10);
            f->size = v > 0xFFFFFFFFull ? 0 : (uint32_t)v;
        }
        r = tqFileSetText(&f->senderDn, d->record->sourceDn);
        RKMM_UNLOCK(file);
    }
    int ignored = 0;
    if (!r) r = tqConfEventSenderConference(d, onBehalf, &sender, &conference, &ignored);
    if (!r && (r = tqFileLock(file, &f)) == 0) {
        f->conference = conference;
        conference = 0;
        tqFileUnlock(file);
    }
    if (!r && ignored) d->suppress = 1;
    if (!r && !ignored) r = tqEventSetObject(d->record, TQ_EVOBJ_FILE, file);
    // The event holds the file from here on.
    TQReleaseFile(&file);
    TQReleaseConference(&conference);
    tqContactRelease(&sender);
    tqMemFree(&name);
    tqMemFree(&id);
    tqMemFree(&hash);
    tqMemFree(&size);
    tqMemFree(&onBehalf);
    return r;
}
