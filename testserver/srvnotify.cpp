// Event 134 for a message sent in a notification carrier.
#include "srvnotify.h"

namespace tqsrv {

// A null body still gives an event, with an empty 6025 list. A body without a 156 gives no 157,
// and the copied tags go out in the order 161, 233, 234 whatever their order in the body.
std::vector<Field> notificationEvent(const std::string &source, const Field *body)
{
    std::vector<Field> notification;
    if (body) {
        if (const Field *text = findField(body->items, 156)) notification.push_back(Field::textField(157, text->text));
        for (uint16_t tag : {161, 233, 234})
            if (const Field *f = findField(body->items, tag)) notification.push_back(*f);
    }
    return {Field::number(6012, kTypeU32, 134), Field::textField(6021, source), Field::list(6025, notification)};
}

}  // namespace tqsrv
