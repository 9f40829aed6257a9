// The sign-in family of the test server: "login" against the user fixture,
// "logout", the device commands "isolate" and "discdevice", "setstatus",
// "setlocation", "getcontacts" and "ping".
#ifndef TQSRV_SRVSIGNIN_H
#define TQSRV_SRVSIGNIN_H

#include "srvcore.h"

namespace tqsrv {

// Result codes of the sign-in handlers.
enum : uint32_t {
    kResultBadLogin = 0xD103,    // unknown user, wrong password or unreadable credentials
    kResultNoDevice = 0xD116,    // "discdevice" names no other device of the user
    kResultNotSignedIn = 0xD1F3, // the session has not logged in
};

// Registers the handlers on the server. The login reply of each fixture
// user is built once and reused; only the device list is made per login.
void registerSignIn(Server &server);

// The login reply's fields of a fixture user, without the device list
// (exposed for the tests).
std::vector<Field> signInReplyFields(const User &user);

// The fixture user a session logged in as; false when none.
bool signInUserOf(Server &server, int session, std::string &userId);
// The fixture user a session logged in as, or null.
const User *signInUser(Server &server, int session);
// The open sessions logged in as the user.
std::vector<int> signInSessionsOf(Server &server, const std::string &userId);
// The password later logins of the user must give (a changed password).
void signInSetPassword(Server &server, const std::string &userId, const std::string &password);
// The password the user has now.
std::string signInPassword(Server &server, const User &user);

}  // namespace tqsrv

#endif
