// Small helpers shared by the test programs of both builds.
#ifndef TQTEST_H
#define TQTEST_H

#include <stdlib.h>

#include <string>

// Sets (or with null, removes) an environment variable for this process.
inline void tqTestSetEnv(const char *name, const char *value)
{
#ifdef _WIN32
    std::string s = std::string(name) + "=" + (value ? value : "");
    _putenv(s.c_str());
#else
    if (value) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

#endif
