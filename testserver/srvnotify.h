// Notifications delivered by the test server: the event a recipient gets
// for a message sent in a notification carrier (conference flag 0x10).
#ifndef SRVNOTIFY_H
#define SRVNOTIFY_H

#include <string>
#include <vector>

#include "srvwire.h"

namespace tqsrv {

// Event 134 from the "sendmessage" body (tag 130): 6025 holds the text as
// 157 and the body's 161, 233 and 234 as they came.
std::vector<Field> notificationEvent(const std::string &source, const Field *body);

}  // namespace tqsrv

#endif
