// The recent chat rooms: one text of room names joined by "~~", the most
// recent first, at most four names, no two equal without regard to case.
// Names hold at most 64 characters; a longer one (from a stored setting or
// a room joined from the room list) is cut to 64.
#ifndef RECENTROOMS_H
#define RECENTROOMS_H

#include <comdef.h>

#include <string>
#include <vector>

enum { RECENT_ROOMS_MAX = 4, RECENT_ROOM_NAME_MAX = 64 };

// The names of a list from the left; an empty text gives none.
std::vector<std::wstring> SplitRecentRooms(const wchar_t *list);

// `name` first, then up to three of `others` in their order, leaving out
// those equal to `name` without regard to case.
std::wstring JoinRecentRooms(const std::wstring &name, const std::vector<std::wstring> &others);

// Puts `name` first in `list`; true when the list was rewritten. A list
// that is exactly the name (without regard to case) stays as it is.
bool AddRecentChatRoom(const _bstr_t &name, _bstr_t &list);

#endif
