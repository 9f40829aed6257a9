// The running test server as the loopback tests see it: the ports from the
// fixture's "ready" file (named by TQ_TESTSRV_READY) and the control channel.
#ifndef TQTESTSRV_H
#define TQTESTSRV_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tqos.h"
#include "tqtestsock.h"

struct TqTestSrvPorts {
    int plain = 0, tls = 0, control = 0;
    std::string dir; // the fixture's folder, with its trailing separator
};

// The ports from the fixture's file, or a reason to skip.
inline bool tqTestSrvReadPorts(TqTestSrvPorts &p, std::string &why)
{
    const char *file = getenv("TQ_TESTSRV_READY");
    if (!file || !*file) {
        why = "TQ_TESTSRV_READY is not set: no test server for this build (the Windows tree needs "
              "TQ_NATIVE_BUILD_DIR, which scripts/test.sh sets)";
        return false;
    }
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line) ||
        sscanf(line.c_str(), "ready plain=%d tls=%d control=%d", &p.plain, &p.tls, &p.control) != 3) {
        why = std::string("no ready line in ") + file;
        return false;
    }
    p.dir = file;
    p.dir.erase(p.dir.find_last_of("/\\") + 1);
    return true;
}

// In a fixture's SetUp: the ports and a connected control channel; without
// a server the test is skipped, or fails where the fixture was meant to
// start one.
#define TQ_TESTSRV_ATTACH(ports_arg, channel_arg)                           \
    do {                                                                    \
        std::string why_;                                                   \
        if (!tqTestSrvReadPorts(ports_arg, why_)) {                         \
            if (getenv("TQ_TESTSRV_READY")) FAIL() << why_;                 \
            GTEST_SKIP() << why_;                                           \
        }                                                                   \
        ASSERT_TRUE((channel_arg).connect((uint16_t)(ports_arg).control));  \
        /* A switch with a large list takes the server a while to parse  \
           on a loaded machine. */                                        \
        (channel_arg).setReceiveTimeout(60000);                             \
    } while (0)

// One control command and its JSON answer, which must say "ok".
inline std::string tqTestSrvControl(TqTestSocket &control, const std::string &line)
{
    std::string cmd = line + "\n", answer;
    EXPECT_TRUE(control.sendAll(cmd.data(), cmd.size()));
    EXPECT_TRUE(control.readLine(answer));
    EXPECT_NE(std::string::npos, answer.find("\"ok\":true")) << line << " -> " << answer;
    return answer;
}

// The JSON text of the balanced [...] or {...} that starts at `at` in a
// control answer, or "" when it does not close.
inline std::string tqTestJsonBalanced(const std::string &s, size_t at)
{
    int depth = 0;
    bool quoted = false;
    for (size_t i = at; i < s.size(); i++) {
        char c = s[i];
        if (quoted) {
            if (c == '\\') i++;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[' || c == '{') {
            depth++;
        } else if ((c == ']' || c == '}') && --depth == 0) {
            return s.substr(at, i - at + 1);
        }
    }
    return std::string();
}

// A port the fixture's "ready" line names beyond the three (e.g. "files"),
// or 0.
inline int tqTestSrvReadyPort(const char *name)
{
    const char *file = getenv("TQ_TESTSRV_READY");
    std::ifstream in(file ? file : "");
    std::string line, key = std::string(" ") + name + "=";
    std::getline(in, line);
    size_t at = line.find(key);
    return at == std::string::npos ? 0 : atoi(line.c_str() + at + key.size());
}

// The event codes a test's callback saw, in order; the callback appends
// under the lock.
struct TqTestEventLog {
    std::mutex lock;
    std::vector<uint32_t> codes;

    int count(uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (uint32_t c : codes) n += c == code;
        return n;
    }
    // Waits up to 10 s for the code to have come `times` times.
    bool waitFor(uint32_t code, int times = 1)
    {
        for (int i = 0; i < 1000; i++) {
            if (count(code) >= times) return true;
            tqOsSleep(10);
        }
        return false;
    }
};

#endif
