// The test server's ports for test programs that reach it only through the
// provider: read from the ready line of the server's fixture, the file
// TQ_TESTSRV_READY names.
#ifndef TQTESTREADY_H
#define TQTESTREADY_H

#include <stdio.h>
#include <stdlib.h>

// The TLS and control ports; false without a ready file.
inline bool TqTestSrvPorts(int *tls, int *control)
{
    const char *file = getenv("TQ_TESTSRV_READY");
    FILE *f = file ? fopen(file, "r") : nullptr;
    if (!f)
        return false;
    int plain = 0;
    int got = fscanf(f, "ready plain=%d tls=%d control=%d", &plain, tls, control);
    fclose(f);
    return got == 3;
}

// 0 without a ready file.
inline int TqTestSrvTlsPort()
{
    int tls = 0, control = 0;
    return TqTestSrvPorts(&tls, &control) ? tls : 0;
}

#endif
