// The codec's socket stream over a loopback connection: messages read from
// the read-ahead across refills, values larger than the buffer, a message
// already read ahead behind the one decoded, a reset, a peer that stops in
// the middle of a message; and requests staged in full 16 KiB pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/tqossock.h"
#include "svrtk/tcpip/sv_tcp.h"
#include "tqclient/cmsgpres/connection/tqtcpstream.h"
#include "wiretest.h"

using wiretest::Bin;
using wiretest::dump;
using wiretest::List;

namespace {

// The engine's socket record and stream on one end, a plain socket on the
// other.
struct Pair : ::testing::Test {
    RKMM_HANDLE service = 0;
    SV_TCP_SOCKET sock = {};
    TQOS_SOCKET peer = TQOS_NO_SOCKET;
    TQ_STREAM stream = {};

    void SetUp() override
    {
        ASSERT_EQ(0, svTcpLoad(nullptr, nullptr, &service, 1));
        TQOS_SOCKADDR a;
        ASSERT_EQ(1, tqOsSockResolve("127.0.0.1", 0, 1, 0, &a, 1));
        TQOS_SOCKET listener = tqOsSockListen(&a, 1);
        ASSERT_NE(TQOS_NO_SOCKET, listener);
        ASSERT_EQ(0, tqOsSockLocalAddr(listener, &a));
        sock.sock = TQOS_NO_SOCKET;
        ASSERT_EQ(0, svTcpConnect(service, "127.0.0.1", tqOsSockAddrPort(&a), 10, 10, 0, &sock));
        peer = tqOsSockAccept(listener);
        tqOsSockClose(listener);
        ASSERT_NE(TQOS_NO_SOCKET, peer);
        ASSERT_EQ(0, tqTcpStreamOpen(&stream, &sock));
    }
    void TearDown() override
    {
        tqTcpStreamClose(&stream);
        if (sock.sock != TQOS_NO_SOCKET) svTcpClose(&sock);
        if (peer != TQOS_NO_SOCKET) tqOsSockClose(peer);
        if (service) svTcpUnload(&service);
    }
    // Sends the bytes from another thread in pieces of `piece` bytes, so that
    // reads find them arriving in parts.
    std::thread sendInPieces(std::string bytes, size_t piece)
    {
        return std::thread([this, bytes, piece] {
            for (size_t at = 0; at < bytes.size();) {
                size_t n = std::min(piece, bytes.size() - at);
                intptr_t sent = tqOsSockSend(peer, bytes.data() + at, n);
                if (sent <= 0) return;
                at += (size_t)sent;
            }
        });
    }
};

std::string replyHead() { return "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n"; }

} // namespace

TEST_F(Pair, RepliesAndEventsComeFromTheReadAhead)
{
    // A text larger than the buffer, texts that straddle its refills, and an
    // event right behind the reply in the same bytes.
    std::string big(TQ_READ_AHEAD_SIZE + 1234, 'b');
    Bin reply;
    reply.raw(replyHead()).rf(10, 193).text("7").rf(10, 194).text("0");
    for (int i = 0; i < 300; i++) reply.rf(10, 146).text(std::string(97, (char)('a' + i % 26)));
    reply.rf(10, 151).text(big).rf(8, 127).u32(42).u8(0);
    Bin event;
    event.u32(100).ef(6012, 8).u32(104).ef(6021, 10).text("cn=x").u16(0);

    for (size_t piece : {(size_t)1000, (size_t)7, (size_t)65536}) {
        std::thread t = sendInPieces(reply.b + event.b, piece);
        TQ_REPLY_HEAD head;
        RKF_FIELD *list = nullptr;
        ASSERT_EQ(0, tqTcpReadReply(&stream, nullptr, 0, &head, &list)) << piece;
        EXPECT_EQ(200u, head.status);
        ASSERT_EQ(304u, tqFieldCount(list));
        EXPECT_EQ(std::string(97, 'd'), (const char *)list[5].value);
        EXPECT_EQ(big, (const char *)list[302].value);
        EXPECT_EQ(42u, +list[303].value);
        tqFieldListFree(&list);

        // The event is read as the listener reads it: its lead-in, then its
        // fields.
        uint8_t lead[4];
        ASSERT_EQ(0, stream.receiveExact(stream.context, lead, 4));
        EXPECT_EQ(100, lead[0]);
        ASSERT_EQ(0, tqTcpReadEventFields(&stream, &list));
        EXPECT_EQ("6012/0:8#104 6021/0:10=cn=x", dump(list));
        tqFieldListFree(&list);
        EXPECT_EQ(0u, tqTcpStreamHeld(&stream));
        t.join();
    }
}

TEST_F(Pair, ReadAheadHoldsTheNextMessageUntilReset)
{
    Bin two;
    two.raw(replyHead()).rf(10, 194).text("0").u8(0);
    two.raw(replyHead()).rf(10, 194).text("5").u8(0);
    std::thread t = sendInPieces(two.b, two.b.size());
    t.join();
    TQ_REPLY_HEAD head;
    RKF_FIELD *list = nullptr;
    ASSERT_EQ(0, tqTcpReadReply(&stream, nullptr, 0, &head, &list));
    tqFieldListFree(&list);
    // Everything arrived in one receive: the second reply waits in the
    // read-ahead (the socket has nothing more to show).
    EXPECT_EQ(two.b.size() / 2, tqTcpStreamHeld(&stream));
    EXPECT_EQ(0, tqOsSockWait(sock.sock, 1, 0));
    ASSERT_EQ(0, tqTcpReadReply(&stream, nullptr, 0, &head, &list));
    EXPECT_EQ("194/0:10=5", dump(list));
    tqFieldListFree(&list);

    // Bytes of an earlier connection are dropped by a reset.
    std::thread u = sendInPieces(two.b, two.b.size());
    u.join();
    char first[8];
    ASSERT_EQ(0, stream.receiveExact(stream.context, first, sizeof first));
    EXPECT_GT(tqTcpStreamHeld(&stream), 0u);
    tqTcpStreamReset(&stream);
    EXPECT_EQ(0u, tqTcpStreamHeld(&stream));
}

TEST_F(Pair, PeerClosingInsideAMessageIsADrop)
{
    Bin cut;
    cut.raw(replyHead()).rf(10, 194).text("0").rf(10, 146).u32(5000).raw("only a part");
    std::thread t = sendInPieces(cut.b, 10);
    t.join();
    tqOsSockShutdown(peer);
    TQ_REPLY_HEAD head;
    RKF_FIELD *list = nullptr;
    EXPECT_EQ(SV_TCP_ERR_CLOSED, tqTcpReadReply(&stream, nullptr, 0, &head, &list));
    EXPECT_EQ(nullptr, list);
}

TEST(WireRequestPieces, LargeRequestsGoOutInFullPieces)
{
    // Every piece but the last fills the 16 KiB stage, the most one TLS
    // record carries; a small request is one piece.
    struct Sends {
        std::string bytes;
        std::vector<uint32_t> sizes;
    } sends;
    TQ_STREAM s = {};
    s.context = &sends;
    s.send = [](void *c, const void *data, uint32_t size) -> TQRESULT {
        Sends *x = static_cast<Sends *>(c);
        x->bytes.append(static_cast<const char *>(data), size);
        x->sizes.push_back(size);
        return 0;
    };
    List big;
    for (int i = 0; i < 2000; i++) big.text(146, "a text with spaces & escapes \xc3\xa9").num(196, (uintptr_t)i * 977);
    ASSERT_EQ(0, tqTcpWriteRequest(&s, "setcontacts", nullptr, 0, big.p));
    ASSERT_GT(sends.sizes.size(), 3u);
    for (size_t i = 0; i + 1 < sends.sizes.size(); i++) EXPECT_EQ(16384u, sends.sizes[i]) << i;
    TqMemStream m;
    ASSERT_EQ(0, tqTcpWriteRequest(m.get(), "setcontacts", nullptr, 0, big.p));
    EXPECT_EQ(m.sent, sends.bytes);
    EXPECT_NE(std::string::npos, sends.bytes.find("&ntag=196&cmd=0&val=1952046&type=8"));
    EXPECT_NE(std::string::npos, sends.bytes.find("&val=a+text+with+spaces+%26+escapes+%c3%a9&type=10"));

    sends = Sends();
    List one;
    one.text(193, "1");
    ASSERT_EQ(0, tqTcpWriteRequest(&s, "getinfo", nullptr, 0, one.p));
    EXPECT_EQ(1u, sends.sizes.size());
}
