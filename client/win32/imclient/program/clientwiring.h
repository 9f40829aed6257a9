// The one place where the client is put together: every hook, link and
// host through which a lower room reaches the windows above it is set
// here. The main routine wires the whole client before it makes the main
// window and takes the wiring back after the message loop; the tests build
// their windows after WireWindows, the part that the windows use.
#ifndef CLIENTWIRING_H
#define CLIENTWIRING_H

// The colours, the control host, the message boxes' owner, the contact
// lists' organise actions, plug-in items and sort question, the chat-room
// list's links, the participant picker, the notification pop-up's clicks
// and the automation events the conversation and broadcast windows fire.
void WireWindows();
// What the program adds for a running client: the URL commands and the
// sign-in through the controller, the sign-in's dialogs, update check and
// exit, and the web-meeting credentials question.
void WireProgram();
// Both of the above.
void WireClient();
// The contact lists' presence announcements alone (WireWindows sets them
// too).
void WirePresenceAlerts();
// Every hook and link back to empty, the control host gone.
void UnwireClient();

#endif
