// The file family of the test server: "sendfile" offers a file to the
// members of a conference (event 109 to each of their other sessions) and
// gives the sender the upload's id and token; the sender must be a member
// (srvconf.h: 0xD12B, kResultNotMember).
// "getfile" gives a stored file's download token, digest and size to a user
// it was offered to. The bytes go through the file service (srvhttp.h).
#ifndef TQSRV_SRVFILES_H
#define TQSRV_SRVFILES_H

#include "srvcore.h"
#include "srvhttp.h"

namespace tqsrv {

enum : uint32_t {
    kResultNoFile = 0xD1F4,     // "getfile" names no stored file
    kResultBadOffer = 0xD1F5,   // "sendfile" without its conference, name, size or digest
    kResultNotOffered = 0xD1F7, // "getfile" from a user the file was not offered to
};

// Registers the handlers and the control command "files" on the server.
void registerFiles(Server &server, FileService &service);

}  // namespace tqsrv

#endif
