// The test server that a benchmark's CTest fixture started: its ports from
// the fixture's "ready" file, named by TQ_TESTSRV_READY, and that folder.
#ifndef BENCHSERVER_H
#define BENCHSERVER_H

#include <stdio.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "tqclient/cmsgpres/connection/tqtcpconn.h"

struct BenchServer {
    int tls = 0;
    int files = 0;   // the file service's port, 0 where it has none
    std::string dir; // the fixture's folder, with its trailing separator

    // Reads the ready file; false with the reason to skip where there is no
    // server, or none with a file service where `withFiles` asks for one.
    bool read(std::string &why, bool withFiles = false)
    {
        const char *file = getenv("TQ_TESTSRV_READY");
        std::string line;
        std::ifstream in(file ? file : "");
        int plain = 0, control = 0;
        bool ok = file && std::getline(in, line) &&
                  sscanf(line.c_str(), "ready plain=%d tls=%d control=%d", &plain, &tls, &control) == 3;
        size_t at = ok ? line.find(" files=") : std::string::npos;
        if (at != std::string::npos && sscanf(line.c_str() + at, " files=%d", &files) != 1) files = 0;
        if (!ok || (withFiles && !files)) {
            why = withFiles ? "no test server with a file service (TQ_TESTSRV_READY)"
                            : "no test server (TQ_TESTSRV_READY)";
            return false;
        }
        dir = file;
        dir.erase(dir.find_last_of("/\\") + 1);
        return true;
    }

    // Reads the ready file and has the engine trust the fixture's CA; false
    // after marking the benchmark skipped where there is no server.
    bool attach(benchmark::State &state, bool withFiles = false)
    {
        std::string why;
        if (!read(why, withFiles)) {
            state.SkipWithError(why.c_str());
            return false;
        }
        tqTcpSetCaFile((dir + "ca.pem").c_str());
        return true;
    }
};

#endif
