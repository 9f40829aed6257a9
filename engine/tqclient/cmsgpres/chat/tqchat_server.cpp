// Chat rooms on the server: creating one from its pending changes,
// deleting it, its password, the user's own rights in it.
#include <string.h>

#include "toolkit/rkprotect.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqchat.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

namespace {

// The longest password, in UTF-8 bytes without the terminator.
const size_t kPasswordMax = 767;

} // namespace

void tqChatFreeRequest(RKF_FIELD **req)
{
    // Protected passwords do not stay behind in freed memory.
    tqFieldListWipe(*req, TQ_TAG_CHAT_OLD_PASSWORD);
    tqFieldListWipe(*req, TQ_TAG_CHAT_NEW_PASSWORD);
    tqFieldListFree(req);
}

TQRESULT tqChatSend(RKMM_HANDLE user, const char *command, RKF_FIELD **req, RKF_FIELD **reply)
{
    TQRESULT r = tqTcpRequest(user, command, *req, reply, TQ_REPLY_NEEDED);
    tqChatFreeRequest(req);
    return r;
}

// A plain password as UTF-8, checked for length and protected with the
// chat key into `tag`; the plain copy is wiped on every path.
TQRESULT tqChatAddPassword(RKF_FIELD **req, uint16_t tag, const void *password)
{
    char *plain = nullptr;
    TQRESULT r = tqApiTextDup(password, &plain);
    if (r) return r;
    size_t n = plain ? strlen(plain) : 0;
    char *protectedText = nullptr;
    if (n > kPasswordMax) r = TQ_ERR_TOO_LONG;
    if (!r) r = tqTextProtect(TQ_KEY_CHAT, plain, &protectedText);
    if (plain) tqMemWipe(plain, n);
    tqMemFree(&plain);
    if (!r) r = tqFieldAdd(req, tag, (uint32_t)strlen(protectedText) + 1, 0, 0, (uintptr_t)protectedText, RKF_TYPE_TEXT);
    if (r) tqMemFree(&protectedText);
    return r;
}

extern "C" int TQAPI TQRegisterChat(RKMM_HANDLE chat)
{
    RKMM_HANDLE user = 0;
    TQRESULT r = tqChatUser(chat, &user);
    if (r) return r;
    // Rights and the DN come from the user, whose lock comes first.
    uint32_t may = 0;
    r = TQCanCreateChat(user, &may);
    if (r) return r;
    if (!may) return TQ_ERR_CHAT_NO_CREATE;
    // The pending list gains the name before the request: not where the
    // answer cannot be read.
    r = tqTcpMayWait(user);
    if (r) return r;
    char *dn = tqChatUserDn(user);

    TQ_CHAT *c = nullptr;
    r = tqChatLock(chat, &c);
    if (r) {
        tqMemFree(&dn);
        return r;
    }
    RKF_FIELD *name = tqFieldFind(TQ_TAG_CHAT_NAME, c->pending);
    while (name && (name->method == RKF_METHOD_OMIT || name->method == TQ_CHAT_M_DELETE || !tqChatText(name))) {
        tqFieldListDrop(&c->pending, name);
        name = tqFieldFind(TQ_TAG_CHAT_NAME, c->pending);
    }
    if (!name) r = tqFieldAddText(&c->pending, TQ_TAG_CHAT_NAME, c->name);
    // A copy travels: the pending changes stay until the server takes them.
    RKF_FIELD *sent = nullptr, *req = nullptr;
    if (!r) r = tqChatPendingRequest(c, &sent, &req);
    char *roomName = nullptr;
    if (!r) r = tqStrDup(&roomName, tqChatText(tqFieldFind(TQ_TAG_CHAT_NAME, sent)), 0);
    tqChatUnlock(chat);
    if (!r) r = tqChatSend(user, "chatcreate", &req, nullptr);
    tqFieldListFree(&req);
    if (!r) r = tqChatLock(chat, &c);
    if (!r) {
        tqChatDropDelivered(c, sent);
        tqFieldListFree(&c->properties);
        c->properties = sent;
        sent = nullptr;
        // The room is now named as it was created.
        if (strcmp(c->name, roomName) != 0) {
            char *n = nullptr;
            if (tqStrDup(&n, roomName, 0) == 0) {
                tqMemFree(&c->name);
                c->name = n;
            }
        }
        RKF_FIELD *owner = tqFieldFind(TQ_TAG_CHAT_OWNER, c->properties);
        if (owner && owner->value && owner->method != RKF_METHOD_OMIT && owner->method != TQ_CHAT_M_DELETE) {
            owner->method = 0;
            c->ownRights = tqChatRightsFromProperties(dn, c->properties);
        } else {
            if (dn) r = tqChatPropertyPutText(&c->properties, TQ_TAG_CHAT_OWNER, dn);
            else tqChatPropertyDrop(&c->properties, TQ_TAG_CHAT_OWNER);
            c->ownRights = TQ_CHAT_ALL_RIGHTS;
        }
        tqChatUnlock(chat);
        if (!r) r = tqChatTableInsert(user, roomName, TQ_CHAT_LISTED, chat);
    }
    tqFieldListFree(&sent);
    tqMemFree(&roomName);
    tqMemFree(&dn);
    return r;
}

extern "C" int TQAPI TQUnregisterChat(RKMM_HANDLE chat)
{
    RKMM_HANDLE user = 0;
    RKF_FIELD *req = nullptr;
    TQRESULT r = tqChatNameRequest(chat, &user, &req, TQ_CHAT_RIGHT_OWNER);
    if (!r) r = tqChatSend(user, "chatdelete", &req, nullptr);
    TQ_CHAT *c = nullptr;
    if (!r) r = tqChatLock(chat, &c);
    if (r) return r;
    tqFieldListFree(&c->properties);
    tqChatUnlock(chat);
    tqChatTableRemove(user, chat);
    return 0;
}

extern "C" int TQAPI TQSetChatPassword(RKMM_HANDLE chat, const void *oldPassword, const void *newPassword)
{
    if (!chat) return TQ_ERR_ARG;
    bool hasOld = !tqApiTextEmpty(oldPassword), hasNew = !tqApiTextEmpty(newPassword);
    if (!hasOld && !hasNew) return TQ_ERR_ARG;
    RKMM_HANDLE user = 0;
    RKF_FIELD *req = nullptr;
    TQRESULT r = tqChatNameRequest(chat, &user, &req, 0);
    if (!r && hasOld) r = tqChatAddPassword(&req, TQ_TAG_CHAT_OLD_PASSWORD, oldPassword);
    if (!r && hasNew) r = tqChatAddPassword(&req, TQ_TAG_CHAT_NEW_PASSWORD, newPassword);
    // The request goes out without the chat lock.
    if (!r) r = tqChatSend(user, "chatpassword", &req, nullptr);
    tqChatFreeRequest(&req);
    TQ_CHAT *c = nullptr;
    if (!r) r = tqChatLock(chat, &c);
    if (r) return r;
    if (c->detailsLoaded) {
        if (hasNew) r = tqChatPropertyPut(&c->properties, TQ_TAG_CHAT_PASSWORD_REQUIRED, 1, 0, TQ_CHAT_TYPE_NUMBER);
        else if (tqChatNumber(tqFieldFind(TQ_TAG_CHAT_PASSWORD_REQUIRED, c->properties)))
            tqChatPropertyDrop(&c->properties, TQ_TAG_CHAT_PASSWORD_REQUIRED);
    }
    tqChatUnlock(chat);
    return r;
}

extern "C" int TQAPI TQGetChatRights(RKMM_HANDLE chat, uint32_t *rights)
{
    if (!rights) return TQ_ERR_ARG;
    *rights = 0;
    TQ_CHAT *c = nullptr;
    TQRESULT r = tqChatLock(chat, &c);
    if (r) return r;
    bool loaded = c->detailsLoaded;
    if (loaded) *rights = c->ownRights;
    tqChatUnlock(chat);
    if (loaded) return 0;
    r = tqChatFetchDetails(chat);
    if (r && r != TQ_ERR_CHAT_UNKNOWN) return r;
    if (tqChatLock(chat, &c)) return r;
    if (r) c->ownRights = TQ_CHAT_ALL_RIGHTS;
    *rights = c->ownRights;
    tqChatUnlock(chat);
    return r;
}
