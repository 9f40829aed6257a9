// A client of the test server for its own tests: plain or TLS, IPv4 or
// IPv6, that writes requests and reads replies and events in the server's
// wire forms with its own reader.
#ifndef TQSRV_SRVTESTCLIENT_H
#define TQSRV_SRVTESTCLIENT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "srvwire.h"

namespace tqsrvtest {

using tqsrv::Field;
using tqsrv::findField;
using tqsrv::isListType;
using tqsrv::isTextType;

// In milliseconds. It bounds each single wait in fill, not the whole call: a peer that keeps
// sending a little restarts it each time.
inline const int kWaitMs = 10000;

// A client of the server: plain or TLS, IPv4 or IPv6, with blocking reads
// bounded by a generous time-out.
class Client {
public:
    // The SSL object goes before its context, and the socket is closed separately, because
    // SSL_set_fd leaves the descriptor with the caller.
    ~Client()
    {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        if (fd_ >= 0) close(fd_);
    }

    bool connectTo(int port, bool v6 = false)
    {
        fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (v6) {
            sockaddr_in6 sa = {};
            sa.sin6_family = AF_INET6;
            sa.sin6_port = htons((uint16_t)port);
            sa.sin6_addr = in6addr_loopback;
            return connect(fd_, (sockaddr *)&sa, sizeof sa) == 0;
        }
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons((uint16_t)port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(fd_, (sockaddr *)&sa, sizeof sa) == 0;
    }

    // TLS with the given highest version and, when key and cert are given,
    // a client certificate.
    bool startTls(int version, EVP_PKEY *key = nullptr, X509 *cert = nullptr, const char *ciphers = nullptr)
    {
        ctx_ = SSL_CTX_new(TLS_client_method());
        // Level 0 lets this side present a certificate signed with MD5.
        SSL_CTX_set_security_level(ctx_, 0);
        // This list governs TLS 1.2 and below; the TLS 1.3 suites are configured separately and
        // stay at their defaults.
        if (ciphers) SSL_CTX_set_cipher_list(ctx_, ciphers);
        // Floor and ceiling are the same version, so the handshake either yields exactly that
        // version or fails.
        SSL_CTX_set_min_proto_version(ctx_, version);
        SSL_CTX_set_max_proto_version(ctx_, version);
        if (cert) {
            // OpenSSL takes its own references here, so key and cert still belong to the caller.
            SSL_CTX_use_certificate(ctx_, cert);
            SSL_CTX_use_PrivateKey(ctx_, key);
        }
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        return SSL_connect(ssl_) == 1;
    }

    std::string tlsVersion() const { return SSL_get_version(ssl_); }

    bool send(const std::string &bytes)
    {
        if (ssl_) return SSL_write(ssl_, bytes.data(), (int)bytes.size()) == (int)bytes.size();
        // MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a
        // SIGPIPE that would end the test program.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
    }

    // Reads until n bytes are buffered; false on end of stream or time-out.
    bool fill(size_t n)
    {
        // n is the total wanted in buf_, including what is already there; fill(buf_.size() + 1)
        // therefore means "wait for at least one more byte".
        while (buf_.size() < n) {
            // Bytes that OpenSSL has already decrypted no longer show on the socket, so polling
            // for them could wait out the full time-out.
            if (!(ssl_ && SSL_pending(ssl_) > 0)) {
                pollfd p = {fd_, POLLIN, 0};
                if (poll(&p, 1, kWaitMs) <= 0) return false;
            }
            char chunk[4096];
            int r = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : (int)recv(fd_, chunk, sizeof chunk, 0);
            if (r <= 0) return false;
            buf_.append(chunk, (size_t)r);
        }
        return true;
    }

    // Whether the server closes the connection within ms, or within the
    // generous time-out (what it sends on the way is kept).
    bool closedByPeer(int ms = kWaitMs)
    {
        // Bytes that arrive go to buf_ and start a new wait of ms, so a peer that keeps sending
        // can hold this call longer than ms.
        for (;;) {
            pollfd p = {fd_, POLLIN, 0};
            if (!(ssl_ && SSL_pending(ssl_) > 0) && poll(&p, 1, ms) <= 0) return false;
            char chunk[4096];
            int r = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : (int)recv(fd_, chunk, sizeof chunk, 0);
            if (r <= 0) return true;
            buf_.append(chunk, (size_t)r);
        }
    }

    std::string take(size_t n)
    {
        // On failure nothing is removed: the bytes that did arrive stay in buf_.
        if (!fill(n)) throw std::runtime_error("short read");
        std::string out = buf_.substr(0, n);
        buf_.erase(0, n);
        return out;
    }

    // The cast keeps bytes above 127 from being sign-extended into large values.
    uint32_t u8() { return (unsigned char)take(1)[0]; }
    uint32_t u16() { return u8() | u8() << 8; }
    uint32_t u32() { return u16() | u16() << 16; }

    // Status line and headers; returns the status line.
    std::string head(std::vector<std::string> *headers = nullptr)
    {
        std::string status;
        for (;;) {
            size_t nl;
            while ((nl = buf_.find("\r\n")) == std::string::npos)
                if (!fill(buf_.size() + 1)) throw std::runtime_error("no head");
            // Takes the line with its CRLF and returns it without: for "A: b\r\n" nl is 4 and take
            // removes 6 bytes. What follows the head stays in buf_ for replyFields.
            std::string line = take(nl + 2).substr(0, nl);
            if (line.empty()) return status;
            if (status.empty()) status = line;
            else if (headers) headers->push_back(line);
        }
    }

    // The caller has already read the type byte, since a zero there ends the field list. Method
    // and tag follow, then a value whose form depends on the type.
    Field replyField(uint32_t type)
    {
        Field f;
        f.type = (uint8_t)type;
        f.method = (uint8_t)u8();
        f.tag = (uint16_t)u16();
        if (isTextType(f.type)) {
            uint32_t len = u32();
            // The length counts the closing NUL, so "7" travels with length 2. Length 0 leaves
            // hasText false.
            if (len) {
                std::string t = take(len);
                if (t.back() != 0) throw std::runtime_error("text without NUL");
                f.hasText = true;
                f.text = t.substr(0, len - 1);
            }
        } else if (isListType(f.type)) {
            // A reply list is counted, with no end mark; each item starts with its own type byte
            // and may itself be a list.
            uint32_t count = u32();
            for (uint32_t i = 0; i < count; i++) f.items.push_back(replyField(u8()));
        } else if (f.type == 18 || f.type == 19) {
            // These two types carry eight bytes, which are consumed to keep the stream in step but
            // not stored.
            take(8);
        } else if (f.type < 20) {
            f.value = u32();
        } else {
            // The size of an unknown type's value cannot be known, so reading cannot go on past
            // it.
            throw std::runtime_error("type out of range");
        }
        return f;
    }

    std::vector<Field> replyFields()
    {
        std::vector<Field> out;
        for (uint32_t type; (type = u8()) != 0;) out.push_back(replyField(type));
        return out;
    }

    std::vector<Field> reply(std::string *status = nullptr)
    {
        std::string s = head();
        if (status) *status = s;
        return replyFields();
    }

    std::vector<Field> eventFields()
    {
        std::vector<Field> out;
        // Events order a field as tag, method, type, and end at a zero tag, where replies put the
        // type first and end at a zero type.
        for (uint32_t tag; (tag = u16()) != 0;) {
            Field f;
            f.tag = (uint16_t)tag;
            f.method = (uint8_t)u8();
            f.type = (uint8_t)u8();
            if (isTextType(f.type)) {
                uint32_t len = u32();
                f.hasText = len != 0;
                if (len) f.text = take(len).substr(0, len - 1);
            } else if (isListType(f.type)) {
                // The count is tested against zero and no more; the nested fields are read up to
                // their own zero tag.
                if (u32() > 0) f.items = eventFields();
            } else {
                f.value = u32();
            }
            out.push_back(f);
        }
        return out;
    }

    std::vector<Field> event()
    {
        if (u32() != 100) throw std::runtime_error("no event lead-in");
        return eventFields();
    }

    std::string &buffered() { return buf_; }

private:
    int fd_ = -1;
    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
    // Received bytes not yet consumed. The readers all work from here, so a reply and an event
    // that arrive together are split correctly.
    std::string buf_;
};

inline std::string request(const std::string &command, const std::string &tid, const std::string &more = "")
{
    // Nothing is escaped, so callers pass values already encoded. The transaction id in tag 193
    // comes after the extra fields and is what replies are matched by.
    return "POST /" + command + " HTTP/1.0\r\n\r\n" + more + "&ntag=193&cmd=0&val=" + tid + "&type=10\r\n";
}

inline std::string text(const std::vector<Field> &fields, uint16_t tag)
{
    const Field *f = findField(fields, tag);
    return f && f->hasText ? f->text : "<none>";
}

// Polls a condition every 10 ms for up to kWaitMs.
inline bool eventually(const std::function<bool()> &cond)
{
    for (int i = 0; i < kWaitMs / 10; i++) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, for a condition that came true during the final sleep.
    return cond();
}

}  // namespace tqsrvtest

#endif
