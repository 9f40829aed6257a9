// The interface's text encoding and the way texts cross the interface: in
// UTF-8 mode texts are bytes, in UTF-16 mode 16-bit units; inside, every
// text is UTF-8.
#include <string.h>

#include <atomic>

#include "toolkit/rktext.h"
#include "tqapi.h"

namespace {
// One setting for the whole process, not one per user: a switch changes how later calls of all
// callers read and write their buffers. The reads are relaxed because no other data is published
// through it.
std::atomic<uint16_t> g_encoding{TQ_TEXT_UTF8};

bool wide() { return g_encoding.load(std::memory_order_relaxed) == TQ_TEXT_UTF16; }
} // namespace

uint16_t tqStartCount = 0;
RKMM_HANDLE tqSessionList = 0;
SV_SEMAPHORE tqSessionListLock = {nullptr};

uint16_t tqApiEncoding(void) { return g_encoding.load(std::memory_order_relaxed); }

int TQAPI TQSetTextEncoding(uint16_t encoding)
{
    // Both 1 and 2 select UTF-16; 0 and any unknown number select UTF-8 rather than fail.
    g_encoding.store(encoding == 1 || encoding == 2 ? TQ_TEXT_UTF16 : TQ_TEXT_UTF8);
    return 0;
}

int TQAPI TQGetTextEncoding(uint16_t *encoding)
{
    if (!encoding) return TQ_ERR_ARG;
    *encoding = tqApiEncoding();
    return 0;
}

bool tqApiTextEmpty(const void *text)
{
    if (!text) return true;
    return wide() ? !*static_cast<const TQWCHAR *>(text) : !*static_cast<const char *>(text);
}

uint32_t tqApiTextSize(const char *text) { return wide() ? UTF8CharCount(text) : (uint32_t)strlen(text) + 1; }

TQRESULT tqApiTextToBuffer(const void *text, char *buffer, uint32_t size)
{
    if (!buffer) return TQ_ERR_ARG;
    if (wide()) {
        const TQWCHAR *t = static_cast<const TQWCHAR *>(text);
        if (UnicodeUTF8Size(t) > size) return TQ_ERR_TOO_LONG;
        UnicodeToUTF8(t, buffer);
        return 0;
    }
    // In UTF-8 mode a null text counts as an empty one and needs one byte of room.
    const char *t = text ? static_cast<const char *>(text) : "";
    size_t n = strlen(t);
    // The terminator must fit too: a text of 3 bytes needs a size of 4, and with size 3 the buffer
    // is left untouched.
    if (n >= size) return TQ_ERR_TOO_LONG;
    memcpy(buffer, t, n + 1);
    return 0;
}

TQRESULT tqApiTextDup(const void *text, char **copy)
{
    if (!copy) return TQ_ERR_ARG;
    *copy = nullptr;
    // Null stays null with result 0, so the caller can tell a text not given from an empty one,
    // which gets a block of its own. The caller frees the copy with tqMemFree.
    if (!text) return 0;
    if (wide()) {
        const TQWCHAR *t = static_cast<const TQWCHAR *>(text);
        char *c = static_cast<char *>(tqMemAlloc(UnicodeUTF8Size(t) + 1));
        if (!c) return TQ_ERR_NOMEM;
        UnicodeToUTF8(t, c);
        *copy = c;
        return 0;
    }
    const char *t = static_cast<const char *>(text);
    size_t n = strlen(t);
    char *c = static_cast<char *>(tqMemAlloc(n + 1));
    if (!c) return TQ_ERR_NOMEM;
    memcpy(c, t, n + 1);
    *copy = c;
    return 0;
}

TQRESULT tqApiTextGet(const char *stored, void *buffer, uint32_t size)
{
    if (!buffer) return TQ_ERR_ARG;
    bool w = wide();
    // An empty string first, where there is room for its terminator.
    if (size) {
        // Clearing first means that a stored null, or a text found too long below, leaves a
        // readable empty string and not old buffer contents.
        if (w) static_cast<TQWCHAR *>(buffer)[0] = 0;
        else static_cast<char *>(buffer)[0] = 0;
    }
    if (!stored) return 0;
    return tqApiTextPut(stored, buffer, size);
}

TQRESULT tqApiTextPut(const char *text, void *buffer, uint32_t size)
{
    if (!buffer) return TQ_ERR_ARG;
    if (wide()) {
        if (size < UTF8CharCount(text)) return TQ_ERR_TOO_LONG;
        UTF8ToUnicode(text, static_cast<TQWCHAR *>(buffer));
        return 0;
    }
    size_t n = strlen(text);
    if (n >= size) return TQ_ERR_TOO_LONG;
    memcpy(buffer, text, n + 1);
    return 0;
}
