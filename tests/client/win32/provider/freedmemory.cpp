// The program's operator delete for freedmemory.h. The other forms of
// delete of the runtime come here too.
#include "freedmemory.h"

#include <cstddef>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<bool> g_poison{false};

// Every byte of a poisoned block: as a pointer an address no module has
// (0x11111111, or a non-canonical one on x86_64), as a count positive.
const int kPattern = 0x11;

} // namespace

void FreedMemoryPoison(bool on)
{
    g_poison = on;
}

void operator delete(void *block) noexcept
{
    if (!block)
        return;
    if (g_poison) {
        // Kept: a block handed out again would be filled by its new owner.
        memset(block, kPattern, _msize(block));
        return;
    }
    free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    operator delete(block);
}
