// What the engine tests that log in to the test server share: the engine
// started against the server's CA, the server's request log since the test
// began, and logins over TLS to "localhost".
#ifndef TQTESTLOGIN_H
#define TQTESTLOGIN_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqenv2.h"
#include "tqtestsock.h"
#include "tqtestsrv.h"

// One logged request: its JSON from the "request" key to the entry's seq
// (keys sorted: {"command":..,"fields":[..]}; a field reads
// {"items":[..],"method":..,"tag":..,"type":..} or
// {"method":..,"tag":..,"text":..,"type":..}), and the session it came on.
struct TqTestLogged {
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

// The requests of a command in a "log" answer, in log order.
inline std::vector<TqTestLogged> tqTestSrvRequests(const std::string &log, const std::string &command)
{
    std::vector<TqTestLogged> out;
    std::string key = "\"request\":{\"command\":\"" + command + "\"";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        size_t seq = log.find("\"seq\":", at);
        TqTestLogged l;
        l.body = log.substr(at, seq - at);
        size_t s = log.find("\"session\":", seq);
        if (s != std::string::npos) l.session = atoi(log.c_str() + s + 10);
        out.push_back(l);
    }
    return out;
}

// The seq after the highest one in a log answer, or `from` when it has none.
inline size_t tqTestSrvSeqAfter(const std::string &log, size_t from = 0)
{
    for (size_t at = log.find("\"seq\":"); at != std::string::npos; at = log.find("\"seq\":", at + 1))
        from = std::max(from, (size_t)strtoul(log.c_str() + at + 6, nullptr, 10) + 1);
    return from;
}

// A user of a test with several users: its handle, its session on the
// server and the recorder its callback fills.
template <typename Recorder> struct TqTestClient {
    RKMM_HANDLE user = 0;
    int session = 0;
    std::unique_ptr<Recorder> events{new Recorder};
};

// A fixture with the engine started against the attached test server:
// SetUp clears the server's switches, sets its CA file and marks the log;
// TearDown stops the engine. A derived SetUp calls this one first and
// returns when it skipped or failed.
class TqTestSrvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQ_TESTSRV_ATTACH(ports_, control_);
        control("clear");
        tqTcpSetCaFile((ports_.dir + "ca.pem").c_str());
        TQSetTextEncoding(0);
        ASSERT_EQ(0, TQInitialize());
        started_ = true;
        mark();
    }
    void TearDown() override
    {
        if (started_) TQDeInitialize();
        started_ = false;
    }
    // Whether a derived SetUp should go on.
    bool attached() { return started_ && !IsSkipped() && !HasFatalFailure(); }

    std::string control(const std::string &line) { return tqTestSrvControl(control_, line); }
    // The seq the server's next logged request gets. Only the entries
    // since the last look are fetched: the log grows with every test.
    size_t nextSeq()
    {
        static size_t next = 0;
        next = tqTestSrvSeqAfter(control("log " + std::to_string(next)), next);
        return next;
    }
    // Later requests only.
    void mark() { from_ = nextSeq(); }
    // The log since the test began (or since mark()).
    std::string logSinceMark() { return control("log " + std::to_string(from_)); }
    // Requests of a command since the test began (or since mark()).
    std::vector<TqTestLogged> logged(const std::string &command)
    {
        return tqTestSrvRequests(logSinceMark(), command);
    }
    // The same, each as its JSON.
    std::vector<std::string> loggedBodies(const std::string &command)
    {
        std::vector<std::string> out;
        for (TqTestLogged &l : logged(command)) out.push_back(l.body);
        return out;
    }
    // The newest session the server has: the last login's.
    int newestSession()
    {
        std::string s = control("sessions");
        int newest = 0;
        for (size_t at = s.find("\"id\":"); at != std::string::npos; at = s.find("\"id\":", at + 1))
            newest = std::max(newest, atoi(s.c_str() + at + 5));
        return newest;
    }
    // A login over TLS to the server.
    int logIn(const char *id, const char *password, TQ_EVENT_CALLBACK callback, void *data, RKMM_HANDLE *h,
              const char *dn = nullptr, const char *token = nullptr, const char *host = "localhost")
    {
        return TQLogin(id, password, dn, token, host, (uint16_t)ports_.tls, callback,
                       reinterpret_cast<uintptr_t>(data), h);
    }

    // A login of the client with its id as password; its session is the
    // server's newest then.
    template <typename Recorder> void logIn(TqTestClient<Recorder> &c, const char *id, TQ_EVENT_CALLBACK callback)
    {
        EXPECT_EQ(0, logIn(id, id, callback, c.events.get(), &c.user));
        c.session = std::max(c.session, newestSession());
    }

    TqTestSrvPorts ports_;
    TqTestSocket control_;
    bool started_ = false;
    size_t from_ = 0;
};

#endif
