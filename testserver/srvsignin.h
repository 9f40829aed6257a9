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

// The fixture user a session has signed in as, or null.
const User *signedInUser(Server &server, int session);

}  // namespace tqsrv

#endif
