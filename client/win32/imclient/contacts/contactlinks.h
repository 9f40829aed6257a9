// What the contact lists ask of windows outside them: the conversation
// window a participants list belongs to, the plug-in actions of the
// context menu, the sort/arrange question after a manual move, and the
// announcement of a contact's presence change. Those
// windows install themselves here; while nothing is installed the lists do
// without (no participants actions, no plug-in items, no question).
#ifndef CONTACTLINKS_H
#define CONTACTLINKS_H

#include <windows.h>

#include "tqcontract.h"

// The conversation or broadcast window whose participants a list in mode 4
// shows.
class ParticipantsHost {
public:
    virtual ~ParticipantsHost() {}
    virtual bool IsBroadcast() = 0;
    // The window's conference, without a reference; null before it has one.
    virtual ITQConference *Conference() = 0;
    virtual void IgnoreParticipant(ITQContact *contact, bool ignore) = 0;
    virtual void RemoveFromConference(ITQContact *contact) = 0;
    // Removes the participant; the window then removes the row through
    // CContactsCtrl::RemoveContactRow.
    virtual void RemoveParticipant(ITQContact *contact) = 0;
    virtual void AddParticipant(ITQContact *contact) = 0;
    virtual void Invite(ITQContact *contact, const wchar_t *text) = 0;
    virtual void UpdateTitle() = 0;
};

// The plug-in actions of the contact lists' context menu (command ids from
// 1565).
class ContactMenuPlugins {
public:
    virtual ~ContactMenuPlugins() {}
    // The enabled actions meant for folders (or for contacts), in order.
    virtual int CountActions(bool folders) = 0;
    // Inserts the first `count` of them as items `firstId` onward.
    virtual void AddItems(HMENU menu, bool folders, int count, UINT firstId) = 0;
    // Enables or greys each item added by its plug-in's own test.
    virtual void UpdateEnabled(HMENU menu) = 0;
    // Runs the action of item `index` (its id less 1565).
    virtual void Invoke(int index, HWND owner) = 0;
};
extern ContactMenuPlugins *g_contactMenuPlugins;

// The sort/arrange question (dialog 2011) with its value; null: not asked.
extern void (*g_sortArrangeQuestion)(int value);

// The sound and pop-up of the user's own list when a contact's presence
// changed; null: the list stays silent.
extern void (*g_presenceAnnouncer)(ITQContact *contact, TQPresenceState before, TQPresenceState after);

#endif
