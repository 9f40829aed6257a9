// Stands in for the conference side of the chat rooms until the
// conference module supplies it: no conference is made or found.
#include "tqchat_conf.h"

#define TQ_ERR_NO_CONFERENCE 0xD12B

TQRESULT tqConfFromChatJoin(RKMM_HANDLE, RKMM_HANDLE, RKF_FIELD *, RKMM_HANDLE *conference)
{
    *conference = 0;
    return TQ_ERR_NO_CONFERENCE;
}
TQRESULT tqConfRegisterJoined(RKMM_HANDLE, RKMM_HANDLE) { return TQ_ERR_NO_CONFERENCE; }
void tqConfReleaseJoined(RKMM_HANDLE *conference) { *conference = 0; }
TQRESULT tqConfFindChat(RKMM_HANDLE, const TQ_GUID *, RKMM_HANDLE *conference, RKMM_HANDLE *chat)
{
    *conference = 0;
    *chat = 0;
    return TQ_ERR_NO_CONFERENCE;
}
TQRESULT tqConfGetChat(RKMM_HANDLE, RKMM_HANDLE *chat)
{
    *chat = 0;
    return 0;
}
