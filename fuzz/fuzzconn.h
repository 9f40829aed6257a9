// A user with a connection record and no socket: the fuzz targets hand it
// the bytes they decode, so that each message goes on through the
// listener's handling (replies handed to their callers, none waiting here,
// events raised to a callback that reads them back).
#ifndef FUZZCONN_H
#define FUZZCONN_H

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/services/tqsearch.h"
#include "tqclient/cmsgpres/session/tquser.h"
#include "tqmemstream.h"

struct FuzzConn {
    RKMM_HANDLE user = 0;
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;

    static int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t)
    {
        uint32_t type = 0, flags = 0;
        uint16_t id = 0;
        uint8_t op = 0;
        char text[64];
        if (TQGetEventType(event, &type) || type != code) __builtin_trap();
        TQGetEventFlags(event, &flags);
        TQGetEventSource(event, text, sizeof text);
        TQGetEventAttribute(event, &id, &op, text, sizeof text);
        return 0;
    }

    FuzzConn()
    {
        if (RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_USER), &user, &u) || svLockCreate(&u->lock)) __builtin_trap();
        u->self = user;
        u->callback = onEvent;
        RKMM_UNLOCK(user);
        if (tqConnCreate(user, 1) || RKMEM_LOCK(u->connection, &c)) __builtin_trap();
        RKMM_UNLOCK(u->connection);
    }

    // What a signed-in user has beside its connection: an own DN, the
    // contact list's locks, the status cache and the conference and chat
    // tables.
    void addSession(const char *ownDn, uint16_t protocolVersion)
    {
        TQ_USER *rec = nullptr;
        if (RKMEM_LOCK(user, &rec)) __builtin_trap();
        tqStrDup(&rec->ownDn, ownDn, 0);
        rec->protocolVersion = protocolVersion;
        if (svSemaphoreCreate(&rec->contactListLock) || svSemaphoreCreate(&rec->releaseLock)) __builtin_trap();
        RKMM_UNLOCK(user);
        tqStatusCacheCreate(user);
        tqConfTableInit(user);
        tqChatTableInit(user);
    }

    // A user search, with the right to search in the stored list and a
    // basic query defined.
    RKMM_HANDLE addSearch()
    {
        TQ_USER *rec = nullptr;
        if (RKMEM_LOCK(user, &rec) || tqFieldAddText(&rec->stored, TQ_TAG_MAY_SEARCH, "1", 0)) __builtin_trap();
        RKMM_UNLOCK(user);
        RKMM_HANDLE search = 0;
        if (TQCreateSearch(user, &search) || TQDefineBasicQuery(search, "bob")) __builtin_trap();
        return search;
    }

    // Handles messages from the stream until one ends the listener or the
    // bytes run out. No caller waits, so each reply is freed as it comes.
    void run(TqMemStream &m)
    {
        TQ_STREAM saved = c->stream;
        c->stream = m.stream;
        for (int i = 0; i < 32; i++) {
            uint32_t lead = 0;
            if (tqConnReadMessage(user, u, c, &lead) || lead == TQ_EVT_SERVER_DISCONNECT) break;
        }
        c->stream = saved;
    }
};

#endif
