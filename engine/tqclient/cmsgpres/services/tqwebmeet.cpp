// Web-meeting sessions and the texts made from them: room names, meeting
// and attendee addresses, attendee keys.
#include "tqwebmeet.h"

#include <openssl/rand.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"

namespace {

const char kKeyLetters[] = "abcdefghijklmnopqrstuvwxyz";

// A new UTF-8 text made by the format from the texts that follow it; null
// for no memory.
char *formatText(const char *format, ...)
{
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char *text = n < 0 ? nullptr : static_cast<char *>(tqMemAlloc((size_t)n + 1));
    if (text) vsnprintf(text, (size_t)n + 1, format, again);
    va_end(again);
    return text;
}

// Replaces *stored with a UTF-8 copy of the interface text.
TQRESULT replaceText(char **stored, const void *text)
{
    char *copy = nullptr;
    TQRESULT r = tqApiTextDup(text, &copy);
    if (r) return r;
    tqMemFree(stored);
    *stored = copy;
    return 0;
}

void freeTexts(TQ_WEBMEETING *m)
{
    tqMemFree(&m->baseAddress);
    tqMemFree(&m->accountName);
    tqMemFree(&m->groupName);
    tqMemFree(&m->displayName);
}

TQRESULT lockSession(RKMM_HANDLE session, TQ_WEBMEETING **m)
{
    *m = nullptr;
    TQRESULT r = RKMEM_LOCK(session, m);
    if (!r && !*m) {
        RKMM_UNLOCK(session);
        r = TQ_ERR_MEET_ARG;
    }
    return r;
}

} // namespace

bool tqWebmeetMakeKey(char *key)
{
    // 234 is the largest multiple of 26 a byte holds: bytes from it up are
    // drawn again so that every letter is equally likely.
    const unsigned limit = 256 - 256 % 26;
    size_t have = 0;
    while (have < TQ_WEBMEET_KEY_LEN) {
        unsigned char raw[16];
        if (RAND_bytes(raw, sizeof raw) != 1) return false;
        for (size_t i = 0; i < sizeof raw && have < TQ_WEBMEET_KEY_LEN; i++)
            if (raw[i] < limit) key[have++] = kKeyLetters[raw[i] % 26];
    }
    key[TQ_WEBMEET_KEY_LEN] = 0;
    return true;
}

char *tqWebmeetRoomName(const char *account, const char *key)
{
    return formatText("%s_%s", account ? account : "", key);
}

char *tqWebmeetMeetingAddress(const char *base, const char *name, const char *room)
{
    // The name and the room may come from an invitation's sender: space,
    // control characters and those that end or split a part of an address
    // go percent-encoded, so they stay within their part.
    auto part = [](const char *text) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; p++) {
            if (*p > ' ' && *p != 0x7F && !strchr("\"#%/<>?\\^`{|}", *p)) {
                out += (char)*p;
                continue;
            }
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        }
        return out;
    };
    return formatText("%s/#/call/%s/%s/", base ? base : "", part(name).c_str(), part(room).c_str());
}

bool tqWebmeetAddressUsable(const char *address)
{
    if (!address) return false;
    const char *host = nullptr;
    if (!strncmp(address, "http://", 7)) host = address + 7;
    else if (!strncmp(address, "https://", 8)) host = address + 8;
    else return false;
    if (!*host || *host == '/' || *host == '?' || *host == '#' || *host == ':') return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(address); *p; p++)
        if (*p <= ' ' || *p == 0x7F) return false;
    return true;
}

extern "C" int TQAPI DimdimInitialize(const void *address, RKMM_HANDLE *session)
{
    if (session) *session = 0;
    if (!address || !session) return TQ_ERR_MEET_ARG;
    TQ_WEBMEETING *m = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_WEBMEETING), session, &m);
    if (r) return r;
    r = tqApiTextDup(address, &m->baseAddress);
    if (!r) {
        size_t n = strlen(m->baseAddress);
        if (n && m->baseAddress[n - 1] == '/') m->baseAddress[n - 1] = 0;
    }
    RKMM_UNLOCK(*session);
    return r;
}

extern "C" int TQAPI DimdimDeinitialize(RKMM_HANDLE *session)
{
    if (!session || !*session) return 0;
    TQ_WEBMEETING *m = nullptr;
    TQRESULT r = lockSession(*session, &m);
    if (r) return r;
    freeTexts(m);
    RKMM_UNLOCK(*session);
    return RKMEM_FREE(session);
}

extern "C" int TQAPI DimdimLogin(RKMM_HANDLE session, const void *account, const void *password,
                                 const void *group)
{
    (void)password; // the meeting service is never contacted
    if (!session || !account || !password) return TQ_ERR_MEET_ARG;
    TQ_WEBMEETING *m = nullptr;
    TQRESULT r = lockSession(session, &m);
    if (r) return r;
    r = replaceText(&m->accountName, account);
    if (!r && group && !tqApiTextEmpty(group)) r = replaceText(&m->groupName, group);
    RKMM_UNLOCK(session);
    return r;
}

extern "C" int TQAPI DimdimLogout(RKMM_HANDLE session)
{
    if (!session) return TQ_ERR_MEET_ARG;
    TQ_WEBMEETING *m = nullptr;
    TQRESULT r = lockSession(session, &m);
    if (r) return r;
    tqMemFree(&m->accountName);
    tqMemFree(&m->groupName);
    RKMM_UNLOCK(session);
    return 0;
}

extern "C" int TQAPI DimdimCheckMeeting(RKMM_HANDLE session, uint32_t *running)
{
    if (!session || !running) return TQ_ERR_MEET_ARG;
    *running = 0;
    return 0;
}

extern "C" int TQAPI DimdimSetDisplayName(RKMM_HANDLE session, const void *name)
{
    if (!session || !name) return TQ_ERR_MEET_ARG;
    TQ_WEBMEETING *m = nullptr;
    TQRESULT r = lockSession(session, &m);
    if (r) return r;
    r = replaceText(&m->displayName, name);
    RKMM_UNLOCK(session);
    return r;
}

extern "C" int TQAPI DimdimGetAttendeeURL(RKMM_HANDLE session, void *buffer, uint32_t size)
{
    if (!session) return TQ_ERR_MEET_ARG;
    TQ_WEBMEETING *m = nullptr;
    TQRESULT r = lockSession(session, &m);
    if (r) return r;
    if (m->baseAddress && m->accountName && buffer) {
        char *address = formatText("%s/%s", m->baseAddress, m->accountName);
        r = address ? tqApiTextPut(address, buffer, size & 0xFFFF) : TQ_ERR_NOMEM;
        tqMemFree(&address);
    }
    RKMM_UNLOCK(session);
    return r;
}

extern "C" int TQAPI DimdimStartMeeting(RKMM_HANDLE session, const void *attendeeKey, void *buffer, uint32_t size,
                                        RKMM_HANDLE notification)
{
    if (!session) return TQ_ERR_MEET_ARG;
    TQ_WEBMEETING *m = nullptr;
    TQRESULT r = RKMEM_LOCK(session, &m);
    if (r) return r;
    if (!m) {
        RKMM_UNLOCK(session);
        return TQ_ERR_MEET_ARG;
    }
    char *key = nullptr, *room = nullptr, *address = nullptr;
    if (attendeeKey) {
        if (tqApiTextDup(attendeeKey, &key)) key = nullptr;
    } else if ((key = static_cast<char *>(tqMemAlloc(TQ_WEBMEET_KEY_LEN + 1))) && !tqWebmeetMakeKey(key)) {
        tqMemFree(&key);
    }
    if (!key) r = TQ_ERR_MEET_KEY;
    if (!r && !(room = tqWebmeetRoomName(m->accountName, key))) r = TQ_ERR_NOMEM;
    if (!r && buffer) {
        address = tqWebmeetMeetingAddress(m->baseAddress, m->accountName, room);
        r = address ? tqApiTextPut(address, buffer, size & 0xFFFF) : TQ_ERR_NOMEM;
    }
    if (!r && notification) r = tqWebmeetInvite(notification, m, room, key);
    RKMM_UNLOCK(session);
    tqMemFree(&key);
    tqMemFree(&room);
    tqMemFree(&address);
    return r;
}

// The body of the exports that are kept for callers but do nothing: it
// ignores whatever arguments it is called with (the exports are cdecl, so
// the caller clears them) and returns 0.
extern "C" int TQAPI tqApiNothing(void) { return 0; }

// The exports' own declarations differ from the routine's on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wattribute-alias"
#endif
#define TQ_EXPORT_NOTHING __attribute__((alias("tqApiNothing")))
extern "C" int TQAPI DimdimEndMeeting(RKMM_HANDLE) TQ_EXPORT_NOTHING;
extern "C" int TQAPI TQCloseConference(RKMM_HANDLE *) TQ_EXPORT_NOTHING;
extern "C" int TQAPI TQGetMessageStatus(void) TQ_EXPORT_NOTHING;
extern "C" int TQAPI TQReceiveMessage(void) TQ_EXPORT_NOTHING;
extern "C" int TQAPI TQSendSingleFile(void) TQ_EXPORT_NOTHING;
