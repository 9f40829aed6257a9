// A connection to the test server on OpenSSL alone, for the benchmarks'
// bare exchanges: the TCP connect and the TLS handshake, whole writes, and
// a reader that finds where each message of the server ends (a reply's
// head and binary fields, or an event's lead-in and fields) without
// decoding anything.
#ifndef BENCHTLS_H
#define BENCHTLS_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <string>

#include "srvwire.h"

class BenchTls {
public:
    ~BenchTls() { close(); }

    // Connects to the loopback port and shakes hands with the context's
    // settings (and its client certificate, where it has one).
    bool open(SSL_CTX *ctx, int port)
    {
        close();
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons((uint16_t)port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd_ >= 0 && connect(fd_, (sockaddr *)&sa, sizeof sa) == 0 && (ssl_ = SSL_new(ctx)) != nullptr &&
               SSL_set_fd(ssl_, fd_) == 1 && SSL_set_tlsext_host_name(ssl_, "localhost") == 1 && SSL_connect(ssl_) == 1;
    }
    void close()
    {
        if (ssl_) SSL_free(ssl_);
        if (fd_ >= 0) ::close(fd_);
        ssl_ = nullptr;
        fd_ = -1;
        have_.clear();
        at_ = 0;
    }
    bool write(const std::string &bytes)
    {
        return ssl_ && SSL_write(ssl_, bytes.data(), (int)bytes.size()) == (int)bytes.size();
    }
    // Reads the next message to its end: *event tells which kind it was,
    // and *raw (when given) gets its bytes.
    bool next(bool *event, std::string *raw = nullptr)
    {
        have_.erase(0, at_);
        at_ = 0;
        if (!need(4)) return false;
        *event = have_.compare(0, 4, std::string("\x64\0\0\0", 4)) == 0;
        bool ok = *event ? eventFields() : reply();
        if (ok && raw) raw->assign(have_, 0, at_);
        return ok;
    }
    // Reads messages until one of the wanted kind, which *raw gets; the
    // others are read and dropped.
    bool nextOf(bool event, std::string *raw = nullptr)
    {
        for (int i = 0; i < 64; i++) {
            bool isEvent = false;
            if (!next(&isEvent, raw)) return false;
            if (isEvent == event) return true;
        }
        return false;
    }

private:
    bool more()
    {
        char chunk[16384];
        int n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : 0;
        if (n <= 0) return false;
        have_.append(chunk, (size_t)n);
        return true;
    }
    bool need(size_t n)
    {
        while (have_.size() - at_ < n)
            if (!more()) return false;
        return true;
    }
    bool u8(uint8_t &v)
    {
        if (!need(1)) return false;
        v = (uint8_t)have_[at_++];
        return true;
    }
    bool u16(uint16_t &v)
    {
        if (!need(2)) return false;
        const unsigned char *p = (const unsigned char *)have_.data() + at_;
        v = (uint16_t)(p[0] | p[1] << 8);
        at_ += 2;
        return true;
    }
    bool u32(uint32_t &v)
    {
        if (!need(4)) return false;
        const unsigned char *p = (const unsigned char *)have_.data() + at_;
        v = p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
        at_ += 4;
        return true;
    }
    bool skip(size_t n)
    {
        if (!need(n)) return false;
        at_ += n;
        return true;
    }
    // A reply: the head to its empty line, then fields to the closing type 0.
    bool reply()
    {
        for (size_t seen = 0;;) {
            size_t end = have_.find("\r\n\r\n", seen);
            if (end != std::string::npos) {
                at_ = end + 4;
                break;
            }
            seen = have_.size() > 3 ? have_.size() - 3 : 0;
            if (!more()) return false;
        }
        for (;;) {
            uint8_t type;
            if (!u8(type)) return false;
            if (type == 0) return true;
            if (!replyField(type, 0)) return false;
        }
    }
    // One reply field after its type byte: method, tag, then the value; a
    // nested list holds exactly its count of fields.
    bool replyField(uint8_t type, int depth)
    {
        uint32_t n;
        if (depth > 32 || !skip(3)) return false;
        if (tqsrv::isTextType(type)) return u32(n) && skip(n);
        if (tqsrv::isListType(type)) {
            if (!u32(n)) return false;
            for (uint32_t i = 0; i < n; i++) {
                uint8_t inner;
                if (!u8(inner) || !replyField(inner, depth + 1)) return false;
            }
            return true;
        }
        return skip(type == 18 || type == 19 ? 8 : 4);
    }
    // An event: the lead-in, then fields (tag, method, type, value) to tag
    // 0; a nested list that announces entries ends with its own tag 0.
    bool eventFields(int depth = 0)
    {
        if (depth == 0 && !skip(4)) return false;
        for (;;) {
            uint16_t tag;
            uint8_t method, type;
            uint32_t n;
            if (depth > 32 || !u16(tag)) return false;
            if (tag == 0) return true;
            if (!u8(method) || !u8(type) || !u32(n)) return false;
            if (tqsrv::isTextType(type) && !skip(n)) return false;
            if (tqsrv::isListType(type) && n && !eventFields(depth + 1)) return false;
        }
    }

    int fd_ = -1;
    SSL *ssl_ = nullptr;
    std::string have_;
    size_t at_ = 0;
};

#endif
