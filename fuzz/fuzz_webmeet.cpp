// A received web-meeting invitation: arbitrary attribute lists (names and
// values from the invitation's own words, addresses or raw bytes) and name
// texts, joined as the receiver joins them. An address handed out is a
// plain web address: "http://" or "https://", a host, and no space or
// control character.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzzfields.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/conferences/tqmsg.h"
#include "tqclient/cmsgpres/conferences/tqnotify.h"

namespace {

const uint16_t kTags[] = {6024, 6022, 6023, 0};
const char *const kTexts[] = {"url", "groupName", "accountName", "roomName", "attendeeKey", "https://meet.example/",
                              "http://h", "javascript:alert(1)", "https:///x", "file:///c:/x", "all", "alice_K",
                              "K", "", "https://a b/", "https://x/\r\n"};
const FuzzFields kFields = {kTags, sizeof kTags / sizeof *kTags - 1, kTexts, sizeof kTexts / sizeof *kTexts};

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

struct Engine {
    Engine()
    {
        if (TQInitialize()) __builtin_trap();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Engine engine;
    FuzzInput in{data, size};
    uint8_t lead = in.byte();
    RKF_FIELD *attributes = kFields.list(in, 0);
    char *name = lead & 1 ? kFields.text(in) : nullptr;
    RKMM_HANDLE message = 0, n = 0;
    if (tqMsgCreate(0, nullptr, nullptr, 0, -1, &message)) __builtin_trap();
    TQRESULT r = tqNotifyCreateReceived(message, 1, attributes, nullptr, name, &n);
    TQReleaseMessage(&message);
    if (r) {
        tqFieldListFree(&attributes);
        tqMemFree(&name);
        return 0;
    }
    char address[512];
    memset(address, '#', sizeof address);
    const uint32_t room = 1 + lead % 255;
    if (DimdimJoinMeeting(n, "Bob", address, room) == 0) {
        check(memchr(address, 0, room) != nullptr);
        const char *host = !strncmp(address, "https://", 8) ? address + 8 : !strncmp(address, "http://", 7) ? address + 7 : nullptr;
        check(host && *host && *host != '/');
        for (const unsigned char *p = (const unsigned char *)address; *p; p++) check(*p > ' ' && *p != 0x7F);
    }
    check(address[room] == '#' || room >= sizeof address);
    DimdimJoinMeeting(n, "Bob", nullptr, 0);
    TQReleaseNotification(&n);
    return 0;
}
