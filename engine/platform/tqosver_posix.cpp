// The version report on POSIX systems: the kernel release's first two
// numbers, as a system of neither Windows family.
#include <stdio.h>
#include <sys/utsname.h>

#include "platform/tqosver.h"

int tqOsVersionOfSystem(TQOS_VERSION *out)
{
    struct utsname u;
    unsigned major = 0, minor = 0;
    if (uname(&u) != 0 || sscanf(u.release, "%u.%u", &major, &minor) != 2) return -1;
    out->platform = 0;
    out->major = major;
    out->minor = minor;
    return 0;
}
