// The program's operator new for failingnew.h; every other form of new and
// delete of the runtime comes down to it and to free().
#include "failingnew.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

thread_local int t_countdown = 0;
thread_local bool t_failed = false;

} // namespace

void FailAllocation(int nth)
{
    t_countdown = nth;
    t_failed = false;
}

bool AllocationFailed()
{
    return t_failed;
}

void *operator new(std::size_t size)
{
    if (t_countdown > 0 && --t_countdown == 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    if (void *block = malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
    free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    operator delete(block);
}
