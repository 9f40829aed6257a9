// The conference family of the test server: conferences in memory with
// random GUIDs, messages and the events they cause for the other members'
// sessions, and the user's live conferences in the login reply (tag 246).
#ifndef TQSRV_SRVCONF_H
#define TQSRV_SRVCONF_H

#include "srvcore.h"

namespace tqsrv {

// "createconf" (128 {146}, 191, 153...): a new conference with the DNs as
// participants (none for broadcasts and notifications); 128 {191, 146}.
// "sendmessage" (128 {146}, 130 {156, 158}, 153...): 108 to the sessions of
// each other member of the conference (for broadcasts and notifications,
// whose only member is their sender, each recipient the request names: 122,
// 123 or 134); 102 to the sender for a recipient not signed in or whose
// privacy lists refuse the sender (srvPrivacyRefuses); 121 to the
// sender when the recipient's fixture entry has "autoreply"; 0xD12B for an
// unknown GUID, kResultNotMember for a sender who is no member.
// "sendinvite", "joinconf", "rejectconf", "leaveconf", "sendtyping",
// "topic", "removepart" as their events say (117/118, 106, 119, 107,
// 112/113, 129, 132/107). Who may: "joinconf" an invitee (or a participant
// again), "rejectconf" an invitee, "leaveconf" either, every other command
// a participant; anyone else gets kResultNotMember and nothing happens.
// 118 (someone invited) goes to every member but the inviter.
// Registered after the sign-in family, whose "login" it wraps to list the
// user's live conferences.
void registerConferences(Server &server);

enum : uint32_t {
    kResultUnknownConference = 0xD12B,
    kResultNotMember = 0xD1F6,   // the session's user is no participant of the conference
    kResultNoSystemBroadcast = 0xD11C, // a system broadcast from a user without the right ("99")
};

// The participants (DNs) of a live conference that the session's user is a
// participant of; else kResultUnknownConference or kResultNotMember.
uint32_t srvConfMembers(Server &server, int session, const std::string &guid, std::vector<std::string> &members);

// A chat room's conference (the room's GUID) with the DN among its
// participants, made with the flags and topic when the first member joins,
// so that messages, topics and leaving reach the room's members.
void srvConfJoinRoom(Server &server, const std::string &guid, const std::string &dn, uint32_t flags,
                     const std::string &topic);

}  // namespace tqsrv

#endif
