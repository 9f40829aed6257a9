// A minimal blocking TCP client on loopback for the tests that talk to the
// test server (Winsock or POSIX sockets), with a TQ_STREAM over it for the
// wire codec. Receives wait at most 10 seconds, so a silent server fails a
// test instead of hanging it.
#ifndef TQTESTSOCK_H
#define TQTESTSOCK_H

#include <stdint.h>
#include <string.h>

#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef SOCKET TqTestSocketFd;
#define TQ_TEST_BAD_SOCKET INVALID_SOCKET
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
typedef int TqTestSocketFd;
#define TQ_TEST_BAD_SOCKET (-1)
#endif

#include "tqclient/cmsgpres/connection/tqtcp.h"
#include "tqtestline.h"

// Receive error of the test socket: closed by the peer, or timed out.
#define TQ_TESTSOCK_CLOSED 0x8910
#define TQ_TESTSOCK_FAILED 0x8911

class TqTestSocket {
public:
    TqTestSocket()
    {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        stream_.context = this;
        stream_.send = [](void *c, const void *data, uint32_t size) -> TQRESULT {
            return static_cast<TqTestSocket *>(c)->sendAll(data, size) ? 0 : TQ_TESTSOCK_FAILED;
        };
        stream_.receive = [](void *c, void *buffer, uint32_t size, uint32_t *received) -> TQRESULT {
            return static_cast<TqTestSocket *>(c)->receiveSome(buffer, size, received);
        };
        stream_.receiveExact = [](void *c, void *buffer, uint32_t size) -> TQRESULT {
            char *p = static_cast<char *>(buffer);
            while (size) {
                uint32_t got = 0;
                TQRESULT r = static_cast<TqTestSocket *>(c)->receiveSome(p, size, &got);
                if (r) return r;
                p += got;
                size -= got;
            }
            return 0;
        };
    }
    ~TqTestSocket()
    {
        close();
#ifdef _WIN32
        WSACleanup();
#endif
    }
    TqTestSocket(const TqTestSocket &) = delete;
    TqTestSocket &operator=(const TqTestSocket &) = delete;

    bool connect(uint16_t port)
    {
        close();
        fd_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (fd_ == TQ_TEST_BAD_SOCKET) return false;
        setReceiveTimeout(10000);
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    void close()
    {
        if (fd_ == TQ_TEST_BAD_SOCKET) return;
#ifdef _WIN32
        closesocket(fd_);
#else
        ::close(fd_);
#endif
        fd_ = TQ_TEST_BAD_SOCKET;
        lines_.clear();
    }

    bool sendAll(const void *data, size_t size)
    {
        const char *p = static_cast<const char *>(data);
        while (size) {
            int n = (int)::send(fd_, p, (int)size, 0);
            if (n <= 0) return false;
            p += n;
            size -= (size_t)n;
        }
        return true;
    }
    // Bytes a line read took beyond its end are handed out first.
    TQRESULT receiveSome(void *buffer, uint32_t size, uint32_t *received)
    {
        *received = (uint32_t)lines_.takeAhead(buffer, size);
        if (*received) return 0;
        int n = (int)::recv(fd_, static_cast<char *>(buffer), (int)size, 0);
        if (n == 0) return TQ_TESTSOCK_CLOSED;
        if (n < 0) return TQ_TESTSOCK_FAILED;
        *received = (uint32_t)n;
        return 0;
    }
    // How long a read waits for the peer before it fails.
    void setReceiveTimeout(unsigned ms)
    {
#ifdef _WIN32
        DWORD timeout = ms;
#else
        struct timeval timeout = {(time_t)(ms / 1000), (suseconds_t)(ms % 1000) * 1000};
#endif
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
    }

    // One line without its "\n" (control channel); false at the end.
    bool readLine(std::string &line)
    {
        return lines_.readLine([this](char *buffer, int size) { return (int)::recv(fd_, buffer, size, 0); }, line);
    }

    TQ_STREAM *stream() { return &stream_; }

private:
    TqTestSocketFd fd_ = TQ_TEST_BAD_SOCKET;
    TqTestLines lines_;
    TQ_STREAM stream_ = {};
};

#endif
