// The chat-room family of the test server: rooms from a JSON fixture or
// created by clients, their properties and changes, passwords (read back
// with the chat key), joins, and the room search in batches.
#ifndef TQSRV_SRVCHAT_H
#define TQSRV_SRVCHAT_H

#include <string>

#include "srvcore.h"

namespace tqsrv {

// Result codes of the chat handlers.
enum : uint32_t {
    kResultRoomExists = 0xD151,
    kResultRoomUnknown = 0xD152,
    kResultNotRoomOwner = 0xD155,
    kResultTableCurrent = 0xD158,
    kResultRoomPassword = 0xD10C,   // a join or change with a wrong or missing password (as a login's)
    kResultNoChatSearch = 0xD15C,       // no such running search
};

// Rooms of the fixture:
//   {"rooms": [{"name": "Alpha", "owner": "cn=x,o=q", "description": "..",
//               "password": "..", "participants": 4,
//               "access": [{"dn": "*", "rights": "3"}]}],
//    "generate": {"prefix": "Room ", "count": 25, "owner": "cn=x,o=q"}}
// "generate" adds rooms named prefix + 01, 02, ...
bool loadRooms(const std::string &file, std::string &error);

// "chatproperties", "chatupdate", "chatcreate", "chatdelete",
// "chatpassword", "joinchat", "chatsearch", "getchatsearchresults" and
// "stopchatsearch". Rooms of the fixture loaded before are the server's
// first rooms.
void registerChat(Server &server);

// The room record (143: its name, properties and the DN's own rights) of
// the room whose conference has this GUID; false when no room has it.
bool srvChatRoomOf(const std::string &guid, const std::string &dn, Field &record);

// A session left the room whose conference has this GUID: it is no longer
// among the room's members (joins, counts and room events).
void srvChatLeave(const std::string &guid, int session);

}  // namespace tqsrv

#endif
