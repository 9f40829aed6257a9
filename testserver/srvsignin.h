// The sign-in family of the test server: "login" against the user fixture,
// "logout", the device commands "isolate" and "discdevice", "setstatus",
// "setlocation", "getcontacts" and "ping".
#ifndef TQSRV_SRVSIGNIN_H
#define TQSRV_SRVSIGNIN_H

#include "srvcore.h"

namespace tqsrv {

// Result codes of the sign-in handlers.
enum : uint32_t {
    kResultUserNotFound = 0xD105,    // the credentials name no user
    kResultBadPassword = 0xD10C,     // the password is not the user's
    kResultBadCredentials = 0xD149,  // no credentials, or none that can be read
    kResultNoDevice = 0xD116,        // "discdevice" names no other device of the user
    kResultNotSignedIn = 0xD1F3,     // the session has not logged in
};

// What a login request's credentials (tag 218: "id:middle:password"
// protected under key 1) said, without the password.
struct Credentials {
    bool readable = false;
    std::string id;
    std::string middle;   // the DN of a login, the second id of an archive login
};

// Checks a login request's credentials against the server's users and the
// passwords they have now: 0 and the user, or kResultBadCredentials,
// kResultUserNotFound or kResultBadPassword.
uint32_t signInCheckCredentials(Server &server, const Request &req, Credentials &seen, const User *&user);

// Registers the handlers on the server, and unbinds a session that closes
// without a logout. The login reply of each fixture user is built once and
// reused; only the device list is made per login. A login of a user with no
// other session signed in makes its presence the fixture's "presence"
// (default: online); a login beside another session keeps the presence the
// user has. A logout, or a session that closes, takes the user offline when
// it was its last session.
void registerSignIn(Server &server);

// The login reply's fields of a fixture user, without the device list
// (exposed for the tests).
std::vector<Field> signInReplyFields(const User &user);

// The fixture user a session logged in as; false when none.
bool signInUserOf(Server &server, int session, std::string &userId);
// The fixture user a session logged in as, or null.
const User *signInUser(Server &server, int session);
// The DN of the user a session logged in as ("" when none).
std::string signInDnOf(Server &server, int session);
// The open sessions logged in as the user.
std::vector<int> signInSessionsOf(Server &server, const std::string &userId);
// The open sessions logged in as the user with that DN (case-blind).
std::vector<int> signInSessionsOfDn(Server &server, const std::string &dn);
// The password later logins of the user must give (a changed password).
void signInSetPassword(Server &server, const std::string &userId, const std::string &password);
// The password the user has now.
std::string signInPassword(Server &server, const User &user);

}  // namespace tqsrv

#endif
