// The main window's side of the invitation dialogs: showing an invitation
// (the look-ups and ShowConversationInvitation, ShowMeetingInvitation of
// core/eventwindows.h are answered here) and carrying out the person's
// answer. Nothing is joined, accepted or rejected without that answer,
// apart from the person's own standing choice "AlwaysAccept".
#ifndef INVITEWIRING_H
#define INVITEWIRING_H

#include <windows.h>

#include "tqcontract.h"

// The answer posted by an invitation dialog (WM_MAIN_ACCEPT_INVITE,
// WM_MAIN_DECLINE_INVITE with a conference, WM_MAIN_ACCEPT_CHAT,
// WM_MAIN_DECLINE_CHAT with a meeting notification); the object's
// reference is taken over. The dialog is destroyed, removed and deleted.
void AnswerInvitation(HWND mainWindow, UINT message, IUnknown *object);

#endif
