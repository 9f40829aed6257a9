// The test server's TLS port for test programs that reach it only through
// the provider: read from the ready line of the server's fixture, the file
// TQ_TESTSRV_READY names.
#ifndef TQTESTREADY_H
#define TQTESTREADY_H

#include <stdio.h>
#include <stdlib.h>

// 0 without a ready file.
inline int TqTestSrvTlsPort()
{
    const char *file = getenv("TQ_TESTSRV_READY");
    FILE *f = file ? fopen(file, "r") : nullptr;
    if (!f)
        return 0;
    int plain = 0, tls = 0, control = 0;
    int got = fscanf(f, "ready plain=%d tls=%d control=%d", &plain, &tls, &control);
    fclose(f);
    return got == 3 ? tls : 0;
}

#endif
