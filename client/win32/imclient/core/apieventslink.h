// What the conversation and broadcast windows tell the automation
// interface's event sinks: a message received, being sent, a conversation
// closed, a broadcast being sent and one received. The windows are named by
// their handles and the messages by their provider objects; the automation
// events turn them into the ids the sinks see. The start-up links the
// automation events here; with no link nothing is told.
#ifndef APIEVENTSLINK_H
#define APIEVENTSLINK_H

#include <windows.h>

#include "tqcontract.h"

class ClientApiEventsLink {
public:
    virtual ~ClientApiEventsLink() {}

    virtual void FireMessageReceived(HWND conversation, ITQInstantMessage *message) = 0;
    virtual void FireMessageSending(HWND conversation) = 0;
    // The conversation's id names nothing afterwards.
    virtual void FireConversationClosed(HWND conversation) = 0;
    virtual void FireBroadcastSending(HWND broadcast) = 0;
    // `msgId` numbers the received broadcasts of the running client.
    virtual void FireBroadcastReceived(long msgId) = 0;
};

extern ClientApiEventsLink *g_clientApiEventsLink;

#endif
