// The wire codec against the running test server over loopback: requests
// written by the engine's codec, replies and events read by it. The server
// is started by the CTest fixture, which names its "ready" line's file in
// TQ_TESTSRV_READY.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "tqclient/cmsgpres/connection/tqtcp.h"
#include "tqtestsock.h"
#include "tqtestsrv.h"
#include "wiretest.h"

using wiretest::dump;
using wiretest::List;

namespace {

class WireServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQ_TESTSRV_ATTACH(ports_, control_);
        ASSERT_TRUE(session_.connect((uint16_t)ports_.plain));
        control("clear");
    }

    std::string control(const std::string &line) { return tqTestSrvControl(control_, line); }

    // Sends a request with the transaction id and reads its reply.
    TQRESULT roundTrip(const char *command, const char *host, RKF_FIELD *fields, const char *transaction,
                       RKF_FIELD **reply, TQ_REPLY_HEAD *head)
    {
        List copy;
        EXPECT_EQ(0, tqFieldListCopy(&copy.p, fields, 1));
        copy.text(TQ_TAG_TRANSACTION, transaction);
        EXPECT_EQ(0, tqTcpWriteRequest(session_.stream(), command, host, (uint32_t)ports_.plain, copy.p));
        return readReply(reply, head);
    }

    // Reads a reply the way the main connection does: 4 bytes first.
    TQRESULT readReply(RKF_FIELD **reply, TQ_REPLY_HEAD *head)
    {
        char lead[4];
        TQ_STREAM *s = session_.stream();
        TQRESULT r = s->receiveExact(s->context, lead, 4);
        if (r) return r;
        return tqTcpReadReply(s, lead, 4, head, reply);
    }

    // This connection's session id, from the log entry of a request whose
    // raw bytes hold the marker.
    int sessionId(const std::string &marker)
    {
        std::string log = control("log");
        size_t at = log.find(marker);
        size_t key = at == std::string::npos ? at : log.find("\"session\":", at);
        return key == std::string::npos ? -1 : atoi(log.c_str() + key + 10);
    }

    TqTestSrvPorts ports_;
    TqTestSocket control_, session_;
};

} // namespace

TEST_F(WireServer, LoginAndCatchAllCarryTransactionAndResult)
{
    List f;
    f.text(TQ_TAG_CLIENT_ADDRESS, "127.0.0.1").text(146, "a b&\xc3\xa9").num(196, 3);
    f.list(50, std::move(List().num(51, 1).num(52, 2, 8, RKF_METHOD_OMIT).text(53, "z")));
    RKF_FIELD *reply = nullptr;
    TQ_REPLY_HEAD head;
    ASSERT_EQ(0, roundTrip("login", "127.0.0.1", f.p, "wire-1", &reply, &head));
    EXPECT_EQ(200u, head.status);
    RKF_FIELD *t = tqFieldFind(TQ_TAG_TRANSACTION, reply);
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ("wire-1", reinterpret_cast<const char *>(t->value));
    TQRESULT result = 0;
    EXPECT_EQ(0, tqTcpReplyResult(reply, &result));
    // No credentials: the server's login handler refuses.
    EXPECT_EQ(0xD149, result);
    tqFieldListFree(&reply);

    // The server read what the engine meant: the escaped text, the Host
    // header and the nested list without its left-out entry.
    std::string log = control("log");
    EXPECT_NE(std::string::npos, log.find("\"text\":\"a b&\xc3\xa9\"")) << log;
    EXPECT_NE(std::string::npos, log.find("\"host\":\"127.0.0.1\"")) << log;
    EXPECT_NE(std::string::npos, log.find("{\"items\":[{\"method\":0,\"tag\":51,\"type\":8,\"value\":1},"
                                          "{\"method\":0,\"tag\":53,\"text\":\"z\",\"type\":10}],\"method\":0,"
                                          "\"tag\":50,\"type\":15,\"value\":2}"))
        << log;
}

TEST_F(WireServer, ChosenFieldsEventsRedirectAndTrickle)
{
    control("set {\"command\":\"wiretest\",\"result\":0,\"fields\":[{\"tag\":300,\"type\":10,\"text\":\"gr\xc3\xbc\xc3\x9f\"},"
            "{\"tag\":301,\"type\":17,\"items\":[{\"tag\":302,\"type\":8,\"value\":4294967295},"
            "{\"tag\":303,\"type\":15,\"items\":[{\"tag\":304,\"type\":10}]}]},"
            "{\"tag\":305,\"type\":18,\"value\":99},{\"tag\":306,\"type\":6,\"method\":4,\"value\":7}],"
            "\"event\":[{\"tag\":1,\"type\":8,\"value\":120},{\"tag\":2,\"type\":18,\"value\":5}]}");
    RKF_FIELD *reply = nullptr;
    TQ_REPLY_HEAD head;
    ASSERT_EQ(0, roundTrip("wiretest", nullptr, nullptr, "wire-2", &reply, &head));
    EXPECT_EQ("193/0:10=wire-2 194/0:10=0 300/0:10=gr\xc3\xbc\xc3\x9f 301/0:17[302/0:8#4294967295 303/0:15[304/0:10~]] "
              "306/4:6#7",
              dump(reply));
    tqFieldListFree(&reply);

    // The event that came in the same write.
    uint32_t lead = 0;
    TQ_STREAM *s = session_.stream();
    ASSERT_EQ(0, s->receiveExact(s->context, &lead, 4));
    EXPECT_EQ((uint32_t)TQ_EVENT_LEAD_IN, lead);
    RKF_FIELD *event = nullptr;
    ASSERT_EQ(0, tqTcpReadEventFields(s, &event));
    EXPECT_EQ("1/0:8#120 2/0:18#5", dump(event));
    tqFieldListFree(&event);

    // An event pushed through the control channel.
    int id = sessionId("wire-2");
    ASSERT_GT(id, 0);
    control("push " + std::to_string(id) + " [{\"tag\":7,\"type\":10,\"text\":\"pushed\"},{\"tag\":8,\"type\":15}]");
    ASSERT_EQ(0, s->receiveExact(s->context, &lead, 4));
    EXPECT_EQ((uint32_t)TQ_EVENT_LEAD_IN, lead);
    ASSERT_EQ(0, tqTcpReadEventFields(s, &event));
    EXPECT_EQ("7/0:10=pushed 8/0:15[~]", dump(event));
    tqFieldListFree(&event);

    // A reply trickled one byte at a time.
    control("set {\"command\":\"slow\",\"trickle_ms\":1,\"times\":1}");
    ASSERT_EQ(0, roundTrip("slow", nullptr, nullptr, "wire-3", &reply, &head));
    EXPECT_EQ("193/0:10=wire-3 194/0:10=53744", dump(reply));
    tqFieldListFree(&reply);

    // A redirect: 0xD136 with the target, and no fields.
    control("set {\"command\":\"moved\",\"redirect\":\"https://other.example:7521/\",\"times\":1}");
    EXPECT_EQ(0xD136, roundTrip("moved", nullptr, nullptr, "wire-4", &reply, &head));
    EXPECT_EQ(nullptr, reply);
    EXPECT_EQ(1, head.redirected);
    EXPECT_STREQ("other.example", head.host);
    EXPECT_EQ(7521u, head.port);
}

TEST_F(WireServer, MalformedRepliesAreRefused)
{
    for (const char *kind : {"type", "nul", "deep", "huge", "no194"}) {
        control(std::string("set {\"command\":\"bad\",\"times\":1,\"malform\":\"") + kind + "\"}");
        RKF_FIELD *reply = nullptr;
        TQ_REPLY_HEAD head;
        TQRESULT r = roundTrip("bad", nullptr, nullptr, "wire-5", &reply, &head);
        if (std::string(kind) == "no194") {
            ASSERT_EQ(0, r);
            TQRESULT result;
            EXPECT_EQ(0xD130, tqTcpReplyResult(reply, &result));
            tqFieldListFree(&reply);
        } else {
            EXPECT_EQ(0xD130, r) << kind;
            EXPECT_EQ(nullptr, reply);
            // The rest of the broken reply is unreadable: start over.
            ASSERT_TRUE(session_.connect((uint16_t)ports_.plain));
        }
    }
}
