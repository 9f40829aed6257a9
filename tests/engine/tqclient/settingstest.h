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
#include "tqclient/cmsgpres/tqsession.h"
#include "tqclient/cmsgpres/tqtcpconn.h"
#include "tqtestsock.h"
#include "tqtestsrv.h"

// One logged request: its JSON as the control channel shows it (keys
// sorted: a field reads {"items":[..],"method":..,"tag":..,"type":..} or
// {"method":..,"tag":..,"text":..,"type":..}).
struct SettLogged {
    int session = 0;
    std::string body;
    bool has(const std::string &part) const { return body.find(part) != std::string::npos; }
    int count(const std::string &part) const
    {
        int n = 0;
        for (size_t at = body.find(part); at != std::string::npos; at = body.find(part, at + 1)) n++;
        return n;
    }
};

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

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQ_TESTSRV_ATTACH(ports_, control_);
        control("clear");
        tqTcpSetCaFile((ports_.dir + "ca.pem").c_str());
        TQSetTextEncoding(0);
        ASSERT_EQ(0, TQInitialize());
        started_ = true;
        mark_ = nextSeq();
    }
    void TearDown() override
    {
        if (started_) {
            TQSetTextEncoding(0);
            for (RKMM_HANDLE *h : {&user_, &other_})
                if (*h) EXPECT_EQ(0, TQReleaseUser(h));
            // No request of these exports waited holding an object lock.
            EXPECT_EQ(0u, tqTcpWaitsUnderLock.load());
            TQDeInitialize();
        }
    }

    std::string control(const std::string &line) { return tqTestSrvControl(control_, line); }
    // The seq the server's next logged request gets. Only the entries
    // since the last look are fetched: the log grows with every test.
    size_t nextSeq()
    {
        static size_t next = 0;
        std::string all = control("log " + std::to_string(next));
        for (size_t at = all.find("\"seq\":"); at != std::string::npos; at = all.find("\"seq\":", at + 1)) {
            size_t seq = strtoul(all.c_str() + at + 6, nullptr, 10);
            if (seq + 1 > next) next = seq + 1;
        }
        return next;
    }
    // Requests of a command since the test began (or since mark()).
    std::vector<SettLogged> requests(const std::string &command)
    {
        std::string answer = control("log " + std::to_string(mark_));
        std::vector<SettLogged> out;
        std::string key = "\"request\":{\"command\":\"" + command + "\"";
        for (size_t at = answer.find(key); at != std::string::npos; at = answer.find(key, at + 1)) {
            size_t seq = answer.find("\"seq\":", at);
            SettLogged l;
            l.body = answer.substr(at, seq - at);
            size_t s = answer.find("\"session\":", seq);
            if (s != std::string::npos) l.session = atoi(answer.c_str() + s + 10);
            out.push_back(l);
        }
        return out;
    }
    void mark() { mark_ = nextSeq(); }
    // The next request of the command is answered with the result.
    void refuseNext(const std::string &command, unsigned result)
    {
        control("set {\"command\":\"" + command + "\",\"times\":1,\"result\":" + std::to_string(result) + "}");
    }

    int login(const char *id, RKMM_HANDLE *h, SettEvents *events = nullptr, const char *password = nullptr)
    {
        return TQLogin(id, password ? password : id, nullptr, nullptr, "localhost", (uint16_t)ports_.tls,
                       settOnEvent, reinterpret_cast<uintptr_t>(events ? events : &events_), h);
    }
    uint32_t storedCount() { return tqFieldCount(settRecord(user_)->stored); }

    TqTestSrvPorts ports_;
    TqTestSocket control_;
    bool started_ = false;
    size_t mark_ = 0;
    RKMM_HANDLE user_ = 0, other_ = 0;
    SettEvents events_;
};

#endif
