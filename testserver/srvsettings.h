// The settings family of the test server: client settings, auto-update
// settings and passwords, saved custom states and privacy lists, kept per
// fixture user from the login reply's fields (72-80, 133, 139) on (each
// later login reply carries them as they stand for a user whose fixture
// entry says "keep_settings"), and the change notice (event 137) to the
// user's other sessions.
#ifndef TQSRV_SRVSETTINGS_H
#define TQSRV_SRVSETTINGS_H

#include "srvcore.h"

namespace tqsrv {

// Bits of the change notice (tag 6027 of event 137).
enum : uint32_t {
    kSettingsChangedChat = 1,
    kSettingsChangedPrivacy = 2,
    kSettingsChangedClient = 3,
    kSettingsChangedSaved = 4,
};

// Pushes event 137 with the flags to every other open session of the user
// the session logged in as.
void srvPushSettingsChanged(Server &server, int session, uint32_t flags);

// The user's settings as they stand (the fields of tags 72-80, 133 and 139),
// for the login reply; srvIsSettingsTag says which tags they replace.
std::vector<Field> srvSettingsAtLogin(Server &server, const User &user);
bool srvIsSettingsTag(uint16_t tag);

// Whether the recipient's privacy lists keep the sender's messages from it:
// the sender on the denied list (75 or 76), or the default to deny (72 "1")
// and the sender not on the allowed list (73 or 74).
bool srvPrivacyRefuses(Server &server, const User &recipient, const std::string &senderDn);

// "getcustomstatus" -> 139; "updateattribs" {139 or 133: changes};
// "getprivacy" -> 72-80; "createblock" {159 or 160} -> the update (73 or
// 75, method 5); "updateblocks" {72 method 6, or 73-76 method 2};
// "getclientsettings" -> 133; "updatesettings" {6024 entries, method 6 set,
// 2 remove}; "getausettings" -> 142 from the fixture user's "ausettings"
// (fields in the control channel's JSON form, left out of the login
// reply), or from the control command "ausettings USER {...}" (members
// description, version, date, grace, available_date, available_version
// and mode, the texts of tags 15 to 21; null goes back to the fixture's);
// "updateparams" {218 DN, 219 password[, 220 new password]}, each
// protected with key 1: checks the password (kResultBadPassword of
// srvsignin.h when it is not the user's) and keeps the new one for the
// next login; "getdetails" {153...} -> one 134 per DN.
void registerSettings(Server &server);

}  // namespace tqsrv

#endif
