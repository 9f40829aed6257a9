// Joining a chat room: "joinchat" with the room's name and, for a room
// with a password, the password protected with the chat key. The reply
// makes the room's conference and brings the room's properties.
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqchat.h"
#include "tqchat_conf.h"
#include "tqclient/cmsgpres/session/tqsession.h"

extern "C" int TQAPI TQJoinChat(RKMM_HANDLE chat, const void *password, RKMM_HANDLE *conference)
{
    if (!chat || !conference) return TQ_ERR_ARG;
    RKMM_HANDLE user = 0;
    RKF_FIELD *req = nullptr;
    TQRESULT r = tqChatNameRequest(chat, &user, &req, 0);
    *conference = 0;
    if (!r && !tqApiTextEmpty(password)) r = tqChatAddPassword(&req, TQ_TAG_CHAT_OLD_PASSWORD, password);
    RKF_FIELD *reply = nullptr;
    // The request, and with it the protected password, is wiped once sent.
    if (!r) r = tqChatSend(user, "joinchat", &req, &reply);
    tqChatFreeRequest(&req);
    RKMM_HANDLE conf = 0;
    if (!r) {
        RKF_FIELD *record = tqFieldFind(TQ_TAG_CONF, reply);
        r = tqConfFromChatJoin(user, chat, record && tqFieldIsNested(record) ? record : nullptr, &conf);
    }
    if (!r) {
        r = tqChatTakeRoom(chat, reply, false);
        if (!r) r = tqConfRegisterJoined(user, conf);
    }
    tqFieldListFree(&reply);
    if (r) tqConfReleaseJoined(&conf);
    *conference = conf;
    return r;
}
