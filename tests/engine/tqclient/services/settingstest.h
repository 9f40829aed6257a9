// What the settings and privacy tests share: a logged-in session against
// the test server with the users of settings-users.json, the requests the
// server logged since the test began, and the user record.
#ifndef SETTINGSTEST_H
#define SETTINGSTEST_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqtestlogin.h"
#include "tqtestsrv.h"

// One logged request (tqtestlogin.h).
using SettLogged = TqTestLogged;

// A field as it shows in the log, for has() and count().
inline std::string settText(int method, int tag, const std::string &text)
{
    return "\"method\":" + std::to_string(method) + ",\"tag\":" + std::to_string(tag) + ",\"text\":\"" + text + "\"";
}
inline std::string settList(int method, int tag)
{
    return "\"method\":" + std::to_string(method) + ",\"tag\":" + std::to_string(tag) + ",\"type\":";
}

// The events a session's callback saw: codes and the flags of 137.
struct SettEvents : TqTestEventLog {
    std::vector<uint32_t> flags;
    // When set, the callback reads a setting of this user on each 137 (it
    // needs the user lock) and keeps the result.
    RKMM_HANDLE readUser = 0;
    std::vector<int> reads;
};

inline int TQCALLBACK settOnEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    SettEvents *e = reinterpret_cast<SettEvents *>(data);
    uint32_t flags = 0;
    int read = -1;
    if (code == 137) TQGetEventFlags(event, &flags);
    if (code == 137 && e->readUser) {
        uint32_t size = 0;
        read = TQGetUserClientSettingSize(e->readUser, "Theme", &size);
    }
    std::lock_guard<std::mutex> g(e->lock);
    if (code == 137) e->flags.push_back(flags);
    if (read != -1) e->reads.push_back(read);
    e->codes.push_back(code);
    return 0;
}

inline TQ_USER *settRecord(RKMM_HANDLE h)
{
    TQ_USER *u = nullptr;
    RKMEM_LOCK(h, &u);
    RKMM_UNLOCK(h);
    return u;
}

class SettingsTest : public TqTestSrvTest {
protected:
    void TearDown() override
    {
        if (started_) {
            TQSetTextEncoding(0);
            for (RKMM_HANDLE *h : {&user_, &other_})
                if (*h) { EXPECT_EQ(0, TQReleaseUser(h)); }
            // No request of these exports waited holding an object lock.
            EXPECT_EQ(0u, tqTcpWaitsUnderLock.load());
        }
        TqTestSrvTest::TearDown();
    }

    // Requests of a command since the test began (or since mark()).
    std::vector<SettLogged> requests(const std::string &command) { return logged(command); }
    // The next request of the command is answered with the result.
    void refuseNext(const std::string &command, unsigned result)
    {
        control("set {\"command\":\"" + command + "\",\"times\":1,\"result\":" + std::to_string(result) + "}");
    }

    int login(const char *id, RKMM_HANDLE *h, SettEvents *events = nullptr, const char *password = nullptr)
    {
        return logIn(id, password ? password : id, settOnEvent, events ? events : &events_, h);
    }
    uint32_t storedCount() { return tqFieldCount(settRecord(user_)->stored); }

    RKMM_HANDLE user_ = 0, other_ = 0;
    SettEvents events_;
};

#endif
