// The file service: one thread per connection, one request per connection
// (answered with "Connection: close"), switches that break the next
// requests on purpose, and a log of what came in.
#include "srvhttp.h"

#include <poll.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include "srvcore.h"

namespace tqsrv {

namespace {

// Serves file uploads and downloads over HTTP on TLS, and keeps the offers, bytes and tokens
// behind them. acceptLoop() starts a worker per connection; serve() reads the head and passes the
// request to upload() or download(), which both ask answered() first whether id, token and
// switches let it go on. An upload needs a token from offer(), a download one from details(). One
// mutex guards files, switches and log, another the open sockets and worker threads; where both
// are held, the first is taken first. start() comes before connections, and stop() joins the
// threads.
std::atomic<int> gFilePort{0};

// A head with no blank line by about this size ends the connection with neither an answer nor a
// log entry.
const size_t kHeadLimit = 16384;
// 64 MiB, or 67108864 bytes; upload() answers 413 to a longer Content-Length before it reads on.
const uint64_t kUploadLimit = 64ull << 20;   // bodies kept in memory
// Besides being the largest read or write, this is the length of the generated block, so a change
// alters the content and digests of generated files longer than the smaller size.
const size_t kChunk = 65536;
const int kStallLimitMs = 120000;

// 16 random bytes as 32 hex digits, high half first: the byte 0xA7 becomes "a7".
std::string randomToken()
{
    unsigned char b[16];
    RAND_bytes(b, sizeof b);
    static const char hex[] = "0123456789abcdef";
    std::string t;
    for (unsigned char c : b) t += hex[c >> 4], t += hex[c & 15];
    return t;
}

std::string base64(const unsigned char *data, size_t n)
{
    // The extra byte is for the terminating NUL that EVP_EncodeBlock writes. A 64-byte digest
    // needs 4 * 22 = 88 characters, so the buffer has 89, and the returned length, which leaves
    // the NUL out, trims it to 88.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]), data, (int)n);
    out.resize((size_t)len);
    return out;
}

// The content of a generated file: a 64 KiB block made from the id, repeated.
std::string generatedBlock(const std::string &id)
{
    // The id's bytes are hashed into a seed, and a linear congruential generator then gives one
    // byte per step from its top bits. The same id gives the same block, which download() and
    // details() both rely on: the bytes sent match the digest announced.
    uint32_t seed = 2166136261u;
    for (char c : id) seed = (seed ^ (unsigned char)c) * 16777619u;
    std::string block(kChunk, '\0');
    for (size_t i = 0; i < block.size(); i++) {
        seed = seed * 1664525u + 1013904223u;
        block[i] = (char)(seed >> 24);
    }
    return block;
}

// One fault for coming requests, filled in by control("set"). takeSwitch() picks it and answered()
// acts on the fields that replace the normal answer; the others are left to upload() and
// download().
struct HttpSwitch {
    std::string path = "*";   // "upload", "download" or "*"
    // Counts down with each request that takes the switch, which is removed on reaching 0; -1
    // lasts until "clear".
    int times = -1;
    int status = 0;           // answer this final status at once
    bool continueFirst = false; // with status: "100 Continue" first
    bool continueOnly = false;  // "100 Continue", then close
    // No answer: the connection is held open by stall().
    bool stall = false;
    long dropAfter = -1;      // body bytes before the connection is closed
    int dripMs = 0;           // download: 1 KiB at a time with this pause
    bool wrongDigest = false; // download: the first byte changed
    bool hugeLength = false;  // download: a Content-Length far past the file
    std::string redirect;     // a 302 to this location
};

// Both members belong to serve(), which frees the SSL object and closes the descriptor; the
// helpers only borrow them.
struct Conn {
    int fd = -1;
    SSL *ssl = nullptr;
};

// Pieces of at most kChunk keep the length within SSL_write's int. False means the connection
// failed or timed out, perhaps with part of the data already sent.
bool sendAll(Conn &c, const char *data, size_t n)
{
    while (n) {
        int w = SSL_write(c.ssl, data, (int)(n > kChunk ? kChunk : n));
        if (w <= 0) return false;
        data += w;
        n -= (size_t)w;
    }
    return true;
}

bool sendText(Conn &c, const std::string &s) { return sendAll(c, s.data(), s.size()); }

std::string statusLine(int status)
{
    const char *reason = status == 200 ? "OK" : status == 100 ? "Continue" : status == 302 ? "Found"
                       : status == 403 ? "Forbidden" : status == 404 ? "Not Found" : "Status";
    // A status not named above, such as 413 or 422, gets the reason "Status".
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

// extra has to be whole header lines, each with its own CRLF, since the next header follows
// directly.
bool sendStatus(Conn &c, int status, const std::string &extra = "")
{
    return sendText(c, statusLine(status) + extra + "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace

struct FileService::Impl {
    // Guards files, switches, log and nextId. It isn't recursive, so code that holds it must not
    // call takeSwitch() or record().
    std::mutex lock;
    std::map<std::string, StoredFile> files;
    std::vector<HttpSwitch> switches;
    std::vector<Json> log;
    uint64_t nextId = 1;

    // Borrowed from the caller of start() and not freed here, so it must stay valid while
    // connections are accepted.
    SSL_CTX *tls = nullptr;
    int listenFd = -1;
    // Looked at between steps by acceptLoop(), stall() and download(), so that each ends soon
    // after stop() sets it.
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    // Guards openFds and workers.
    std::mutex connLock;
    std::set<int> openFds;
    // A finished thread stays here until stop() joins it.
    std::vector<std::thread> workers;

    bool takeSwitch(const std::string &kind, HttpSwitch &out)
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto it = switches.begin(); it != switches.end(); ++it) {
            // The earliest switch that fits wins, so one for "*" set before one for "upload" is
            // used first.
            if (it->path != "*" && it->path != kind) continue;
            // Copied before the count goes down, as the erase below destroys the entry.
            out = *it;
            if (it->times > 0 && --it->times == 0) switches.erase(it);
            return true;
        }
        return false;
    }

    // Expects "headers" to be an object of strings, as serve() builds it. A request refused early
    // has no part, size or digest yet; the defaults print these as empty or 0. The line is printed
    // before the lock is taken, so other requests don't wait for it.
    void record(Json entry)
    {
        std::string headers;
        for (auto &kv : entry["headers"].items()) headers += " " + kv.key() + "=" + kv.value().get<std::string>();
        srvLog("files: %s %s%s part=%s name=%s size=%s sha512=%s -> %d", entry["method"].get<std::string>().c_str(),
               entry["path"].get<std::string>().c_str(), headers.c_str(), entry.value("part", "").c_str(),
               entry.value("filename", "").c_str(), std::to_string(entry.value("size", 0ull)).c_str(),
               entry.value("sha512", "").c_str(), entry.value("status", 0));
        std::lock_guard<std::mutex> g(lock);
        entry["seq"] = log.size();
        log.push_back(std::move(entry));
        if (log.size() > 1000) log.erase(log.begin());
    }

    // Waits until the peer closes, the service stops, or the limit passes.
    void stall(Conn &c)
    {
        // 1200 rounds with a poll of up to 100 ms each, short enough to notice stopping. Incoming
        // bytes are read and thrown away, because a read is what reveals that the peer has closed.
        for (int waited = 0; waited < kStallLimitMs && !stopping; waited += 100) {
            pollfd p{c.fd, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char b[4096];
                if (SSL_read(c.ssl, b, sizeof b) <= 0) return;
            }
        }
    }

    // Looks the file up by id and token (an upload needs an offer, a download
    // stored bytes), takes the next switch of the kind, and answers at once
    // when either says so: true when the request has been answered.
    bool answered(Conn &c, Json &entry, const std::string &kind, const std::string &id, const std::string &token,
                  StoredFile &file, HttpSwitch &sw, bool &switched)
    {
        bool upload = kind == "upload";
        int status = 0;
        {
            std::lock_guard<std::mutex> g(lock);
            auto it = files.find(id);
            const std::vector<std::string> *tokens = nullptr;
            // An upload needs a file not yet stored, a download a stored one. After a successful
            // upload the same id therefore gives 404 to another upload, while a wrong token on a
            // usable file gives 403.
            if (it != files.end() && it->second.stored != upload)
                tokens = upload ? &it->second.uploadTokens : &it->second.downloadTokens;
            if (!tokens) status = 404;
            else if (std::find(tokens->begin(), tokens->end(), token) == tokens->end()) status = 403;
            else file = it->second;
        }
        // Called after the block above has released the lock, which takeSwitch() takes itself. The
        // switch is used up even when the request is already refused with 404 or 403, and the
        // refusal then stands.
        switched = takeSwitch(kind, sw);
        if (!status && switched) {
            if (sw.stall) {
                entry["status"] = 0;
                stall(c);
                return true;
            }
            if (sw.continueOnly) {
                sendText(c, statusLine(100) + "\r\n");
                entry["status"] = 100;
                return true;
            }
            // A redirect wins over a plain status. A forced status ends the request here, so even
            // a forced 200 to an upload stores nothing.
            if (!sw.redirect.empty()) status = 302;
            else if (sw.status) {
                if (sw.continueFirst) sendText(c, statusLine(100) + "\r\n");
                status = sw.status;
            }
        }
        // Not answered: the caller goes on with its copy in file, and applies what is left of sw
        // if switched is set.
        if (!status) return false;
        entry["status"] = status;
        sendStatus(c, status, status == 302 ? "Location: " + sw.redirect + "\r\n" : "");
        return true;
    }

    void serve(int fd);
    void upload(Conn &c, Json &entry, std::map<std::string, std::string> &headers, std::string &body);
    void download(Conn &c, Json &entry, std::map<std::string, std::string> &headers);
    void acceptLoop();
};

void FileService::Impl::acceptLoop()
{
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        // The timeout lets the loop see stopping within about 100 ms when nobody connects.
        if (poll(&p, 1, 100) <= 0) continue;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> g(connLock);
        // Entered before the worker starts, so the worker's own erase at its end finds it, and
        // stop() can reach the connection from the start.
        openFds.insert(fd);
        workers.emplace_back([this, fd] { serve(fd); });
    }
}

void FileService::Impl::serve(int fd)
{
    Conn c;
    c.fd = fd;
    // A blocked read or write fails after 30 seconds, which ends the request instead of holding
    // the worker on a silent peer.
    timeval tv{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    c.ssl = SSL_new(tls);
    std::string head, rest;
    // The handshake runs on the worker, so a slow client doesn't keep acceptLoop() from taking
    // others.
    bool ok = c.ssl && SSL_set_fd(c.ssl, fd) == 1 && SSL_accept(c.ssl) == 1;
    // The request head.
    while (ok && head.find("\r\n\r\n") == std::string::npos && head.size() < kHeadLimit) {
        char b[4096];
        int n = SSL_read(c.ssl, b, sizeof b);
        if (n <= 0) ok = false;
        else head.append(b, (size_t)n);
    }
    size_t end = head.find("\r\n\r\n");
    if (ok && end != std::string::npos) {
        // Body bytes that came in the same reads as the head; upload() continues from them.
        rest = head.substr(end + 4);
        head.resize(end);
        Json entry;
        std::map<std::string, std::string> headers;
        Json shown = Json::object();
        size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        // For "GET /files/download?x HTTP/1.1" sp1 is 3, so the path starts at 4; the query is cut
        // off two lines below. Without a second space the path runs to the end of the line.
        size_t sp1 = requestLine.find(' '), sp2 = requestLine.find(' ', sp1 + 1);
        std::string method = requestLine.substr(0, sp1);
        std::string path = sp1 == std::string::npos ? "" : requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        path = path.substr(0, path.find('?'));
        // at stands on the CRLF ahead of each header line, hence the + 2. The head was cut before
        // its blank line, so the last header has no CRLF after it and next becomes npos, which
        // ends the loop.
        for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
            size_t next = head.find("\r\n", at + 2);
            std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = lowerAscii(line.substr(0, colon)), value = line.substr(colon + 1);
                // A value of blanks alone becomes empty, since the search returns npos and erase
                // then removes everything.
                value.erase(0, value.find_first_not_of(" \t"));
                // Names are in lower case, as the lookups in upload() and download() expect; of a
                // repeated header the last value counts.
                headers[name] = value;
                // The transfer token is a secret: the log shows that it came, not its value.
                shown[name] = name == "x-tkq-vellumgate" ? std::string(value.empty() ? "" : "(set)") : value;
            }
            at = next;
        }
        entry["method"] = method;
        entry["path"] = path;
        entry["version"] = sp2 == std::string::npos ? "" : requestLine.substr(sp2 + 1);
        entry["headers"] = shown;
        if (method == "POST" && path == "/files/upload") {
            upload(c, entry, headers, rest);
        } else if (method == "GET" && path == "/files/download") {
            download(c, entry, headers);
        } else {
            entry["status"] = 404;
            sendStatus(c, 404);
        }
        // Recorded before the descriptor leaves openFds below: control("log") relies on this order
        // for its "open" count.
        record(entry);
    }
    if (c.ssl) {
        SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
    }
    // Held through both erase and close, so stop() can't call shutdown() on a number that is
    // already closed and perhaps reused.
    std::lock_guard<std::mutex> g(connLock);
    openFds.erase(fd);
    close(fd);
}

void FileService::Impl::upload(Conn &c, Json &entry, std::map<std::string, std::string> &headers, std::string &body)
{
    std::string id = headers["x-tkq-fid"], token = headers["x-tkq-vellumgate"];
    bool expect = lowerAscii(headers["expect"]) == "100-continue";
    entry["expect"] = expect;
    StoredFile offer;
    HttpSwitch sw;
    bool switched = false;
    // Runs before "100 Continue" goes out, so a client that waits for it can be refused without
    // sending its body.
    if (answered(c, entry, "upload", id, token, offer, sw, switched)) return;
    uint64_t length = strtoull(headers["content-length"].c_str(), nullptr, 10);
    if (length > kUploadLimit) {
        entry["status"] = 413;
        sendStatus(c, 413);
        return;
    }
    if (expect) {
        sendText(c, statusLine(100) + "\r\n");
        entry["continue_sent"] = true;
    }
    // With a drop the reading ends early, and the length check below then closes the connection
    // without an answer.
    uint64_t limit = switched && sw.dropAfter >= 0 ? (uint64_t)sw.dropAfter : length;
    while (body.size() < length && body.size() < limit) {
        char b[kChunk];
        int n = SSL_read(c.ssl, b, sizeof b);
        if (n <= 0) break;
        body.append(b, (size_t)n);
    }
    entry["body"] = body.size();
    if (body.size() < length) {
        entry["status"] = 0;   // dropped
        return;
    }
    // The part named "file" of the multipart body.
    std::string type = headers["content-type"];
    size_t b = type.find("boundary=");
    // 9 is the length of "boundary=": from "boundary=abc" comes the delimiter "--abc". Without a
    // boundary no part is looked for, and the upload ends in 422.
    std::string boundary = b == std::string::npos ? "" : "--" + type.substr(b + 9);
    size_t partAt = boundary.empty() ? std::string::npos : body.find(boundary);
    std::string content, partName, fileName;
    while (partAt != std::string::npos) {
        size_t headEnd = body.find("\r\n\r\n", partAt);
        if (headEnd == std::string::npos) break;
        std::string partHead = body.substr(partAt, headEnd - partAt);
        // The CRLF ahead of a delimiter belongs to the delimiter, not to the content. With headEnd
        // 60 and next 70 the content is the 6 bytes from 64 to 69.
        size_t next = body.find("\r\n" + boundary, headEnd + 4);
        if (next == std::string::npos) break;
        auto attr = [&](const char *key) {
            size_t k = partHead.find(key);
            if (k == std::string::npos) return std::string();
            k += strlen(key);
            return partHead.substr(k, partHead.find('"', k) - k);
        };
        if (attr("name=\"") == "file") {
            partName = "file";
            fileName = attr("filename=\"");
            content = body.substr(headEnd + 4, next - headEnd - 4);
            break;
        }
        // Skips the CRLF to stand on the next delimiter. After the closing one no further part
        // head is found, and the loop ends.
        partAt = body.find(boundary, next + 2);
    }
    unsigned char digest[64];
    unsigned int dn = 0;
    EVP_Digest(content.data(), content.size(), digest, &dn, EVP_sha512(), nullptr);
    std::string sha = base64(digest, dn);
    entry["part"] = partName;
    entry["filename"] = fileName;
    entry["size"] = (unsigned long long)content.size();
    entry["sha512"] = sha;
    // Size and digest are compared with the copy of the offer that answered() made. A 422 keeps
    // the upload token, so the sender can try again.
    int status = partName == "file" && content.size() == offer.size && sha == offer.sha512 ? 200 : 422;
    if (status == 200) {
        std::lock_guard<std::mutex> g(lock);
        StoredFile &f = files[id];
        f.bytes = std::move(content);
        f.stored = true;
        f.uploadTokens.clear();
    }
    entry["status"] = status;
    sendStatus(c, status);
}

void FileService::Impl::download(Conn &c, Json &entry, std::map<std::string, std::string> &headers)
{
    std::string id = headers["x-tkq-faid"], token = headers["x-tkq-vellumgate"];
    StoredFile file;
    HttpSwitch sw;
    bool switched = false;
    if (answered(c, entry, "download", id, token, file, sw, switched)) return;
    // The log keeps the real size. With hugeLength a 10-byte file is announced as 2^40 + 10 =
    // 1099511627786 bytes, and the connection closes after the 10.
    uint64_t length = file.size + (switched && sw.hugeLength ? (1ull << 40) : 0);
    entry["status"] = 200;
    entry["size"] = (unsigned long long)file.size;
    if (!sendText(c, statusLine(200) + "Content-Type: application/octet-stream\r\nContent-Length: " +
                         std::to_string(length) + "\r\nConnection: close\r\n\r\n"))
        return;
    std::string block = file.generated ? generatedBlock(file.id) : std::string();
    uint64_t limit = switched && sw.dropAfter >= 0 ? (uint64_t)sw.dropAfter : file.size;
    size_t step = switched && sw.dripMs ? 1024 : kChunk;
    for (uint64_t at = 0; at < limit && at < file.size && !stopping;) {
        // The smallest of step, drop limit and rest of the file: a drop after 1500 bytes with a
        // drip sends 1024 and then 476. The loop condition keeps n above 0, so piece[0] exists. A
        // generated piece also stops at the end of the block, and the next one starts again at its
        // offset 0.
        size_t n = (size_t)std::min<uint64_t>({step, limit - at, file.size - at});
        std::string piece = file.generated ? block.substr(at % kChunk, std::min(n, kChunk - (size_t)(at % kChunk)))
                                           : file.bytes.substr((size_t)at, n);
        if (at == 0 && switched && sw.wrongDigest) piece[0] = (char)(piece[0] ^ 0x5A);
        if (!sendAll(c, piece.data(), piece.size())) return;
        at += piece.size();
        if (switched && sw.dripMs) std::this_thread::sleep_for(std::chrono::milliseconds(sw.dripMs));
    }
}

FileService::FileService() : impl_(new Impl) {}

FileService::~FileService() { stop(); }

bool FileService::start(SSL_CTX *tls, int port, std::string &error)
{
    impl_->tls = tls;
    impl_->listenFd = listenLoopback(AF_INET, port, error);
    if (impl_->listenFd < 0) return false;
    // Process-wide, so fileServicePort() works without a FileService at hand; it holds the port of
    // the service started last.
    gFilePort = listenerPort(impl_->listenFd);
    impl_->acceptor = std::thread([this] { impl_->acceptLoop(); });
    return true;
}

void FileService::stop()
{
    Impl &m = *impl_;
    // The first call does the work and later ones return, so the destructor may follow an explicit
    // stop(). The acceptor is joined first: after that no new socket or worker can appear.
    if (m.stopping.exchange(true)) return;
    if (m.acceptor.joinable()) m.acceptor.join();
    {
        std::lock_guard<std::mutex> g(m.connLock);
        // Wakes workers blocked in a read or write; closing the descriptor is left to serve().
        for (int fd : m.openFds) shutdown(fd, SHUT_RDWR);
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(m.connLock);
        // Moved out so that the joins run without connLock. Each worker takes that lock at its
        // end, and joining under it would deadlock.
        workers.swap(m.workers);
    }
    for (std::thread &t : workers) t.join();
    if (m.listenFd >= 0) close(m.listenFd);
    m.listenFd = -1;
}

int FileService::port() const { return gFilePort; }

int fileServicePort() { return gFilePort; }

bool FileService::loadFixture(const std::string &file, std::string &error)
{
    try {
        std::ifstream in(file);
        Json j = Json::parse(in);
        // A fixture without "files" is valid and adds nothing.
        if (!j.contains("files")) return true;
        for (const Json &e : j["files"]) {
            StoredFile f;
            f.id = e.at("id").get<std::string>();
            f.name = e.value("name", f.id);
            // Ready for download with no upload. sha512 stays unset here, and details() fills it
            // in on first use.
            f.stored = true;
            f.toAnyone = !e.contains("to");
            if (!f.toAnyone) f.offeredTo = e["to"].get<std::vector<std::string>>();
            if (e.contains("text")) {
                f.bytes = e["text"].get<std::string>();
                f.size = f.bytes.size();
            } else {
                // A file with no text has just a size; its bytes are made from the id while it is
                // sent.
                f.size = e.at("size").get<uint64_t>();
                f.generated = true;
            }
            std::lock_guard<std::mutex> g(impl_->lock);
            // Each entry goes in as it is read, so those ahead of a bad one remain although the
            // call returns false.
            impl_->files[f.id] = f;
        }
    } catch (const std::exception &e) {
        error = file + ": " + e.what();
        return false;
    }
    return true;
}

// known tells a missing file from one offered to others, which "getfile" answers with different
// results. DNs are compared without regard to case.
bool FileService::offeredTo(const std::string &id, const std::string &dn, bool &known)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    auto it = impl_->files.find(id);
    known = it != impl_->files.end();
    if (!known) return false;
    if (it->second.toAnyone) return true;
    for (const std::string &to : it->second.offeredTo)
        if (!strcasecmp(to.c_str(), dn.c_str())) return true;
    return false;
}

// Creates the entry before any bytes exist; upload() later marks it stored if they match this size
// and digest. Ids count up as "file-1", "file-2".
void FileService::offer(const std::string &name, uint64_t size, const std::string &sha512,
                        const std::vector<std::string> &to, std::string &id, std::string &token)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    id = "file-" + std::to_string(impl_->nextId++);
    token = randomToken();
    StoredFile &f = impl_->files[id];
    f.id = id;
    f.name = name;
    f.size = size;
    f.sha512 = sha512;
    f.offeredTo = to;
    f.uploadTokens.push_back(token);
}

bool FileService::details(const std::string &id, std::string &token, std::string &sha512, uint64_t &size)
{
    StoredFile copy;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        auto it = impl_->files.find(id);
        if (it == impl_->files.end() || !it->second.stored) return false;
        // Works on a copy so that a long digest doesn't hold the lock.
        copy = it->second;
    }
    // The digest of stored bytes is made once; a generated file's block by block.
    if (copy.sha512.empty()) {
        EVP_MD_CTX *md = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md, EVP_sha512(), nullptr);
        if (copy.generated) {
            std::string block = generatedBlock(copy.id);
            // Hashes the repeated block without building the whole file: a size of 100000 takes
            // 65536 bytes and then 34464.
            for (uint64_t at = 0; at < copy.size; at += kChunk)
                EVP_DigestUpdate(md, block.data(), (size_t)std::min<uint64_t>(kChunk, copy.size - at));
        } else {
            EVP_DigestUpdate(md, copy.bytes.data(), copy.bytes.size());
        }
        unsigned char digest[64];
        unsigned int dn = 0;
        EVP_DigestFinal_ex(md, digest, &dn);
        EVP_MD_CTX_free(md);
        copy.sha512 = base64(digest, dn);
    }
    token = randomToken();
    sha512 = copy.sha512;
    size = copy.size;
    std::lock_guard<std::mutex> g(impl_->lock);
    StoredFile &f = impl_->files[id];
    f.sha512 = sha512;
    // Each call adds a token and the earlier ones stay valid, so several users can download the
    // same file.
    f.downloadTokens.push_back(token);
    return true;
}

// The result has no "ok"; registerFiles() adds it. A bad number, bad JSON, an unknown id or an
// unknown verb leaves as an exception.
Json FileService::control(const std::string &rest)
{
    std::string verb, arg;
    Server::splitControl(rest, verb, arg);
    Json answer = Json::object();
    std::lock_guard<std::mutex> g(impl_->lock);
    if (verb == "log") {
        size_t from = arg.empty() ? 0 : std::stoul(arg);
        Json list = Json::array();
        for (const Json &e : impl_->log)
            if (e.value("seq", 0ull) >= from) list.push_back(e);
        answer["log"] = list;
        // An entry is written when its request ends, after the answer: the
        // log is complete once no connection is left open.
        std::lock_guard<std::mutex> c(impl_->connLock);
        // Counted while the first lock is still held: a worker that has yet to record its entry
        // waits for that lock with its socket in openFds, so it is counted as open.
        answer["open"] = impl_->openFds.size();
    } else if (verb == "set") {
        // Missing keys take the defaults: {"status":500,"times":2} refuses the next two otherwise
        // valid requests of either kind. New switches go behind those already set.
        Json j = Json::parse(arg);
        HttpSwitch s;
        s.path = j.value("path", std::string("*"));
        s.times = j.value("times", -1);
        s.status = j.value("status", 0);
        s.continueFirst = j.value("continue", false);
        s.continueOnly = j.value("continue_only", false);
        s.stall = j.value("stall", false);
        s.dropAfter = j.value("drop_after", -1L);
        s.dripMs = j.value("drip_ms", 0);
        s.wrongDigest = j.value("wrong_digest", false);
        s.hugeLength = j.value("huge_length", false);
        s.redirect = j.value("redirect", std::string());
        impl_->switches.push_back(s);
    } else if (verb == "clear") {
        impl_->switches.clear();
    } else if (verb == "get") {
        auto it = impl_->files.find(arg);
        if (it == impl_->files.end()) throw std::runtime_error("no file " + arg);
        const StoredFile &f = it->second;
        // What the service holds: the digest of the stored bytes themselves.
        unsigned char digest[64];
        unsigned int dn = 0;
        // "held" is 0 for a generated file or an offer not yet uploaded, whatever "size" says.
        EVP_Digest(f.bytes.data(), f.bytes.size(), digest, &dn, EVP_sha512(), nullptr);
        answer["file"] = {{"id", f.id},         {"name", f.name},
                          {"size", f.size},     {"stored", f.stored},
                          {"held", (unsigned long long)f.bytes.size()},
                          {"held_sha512", base64(digest, dn)}};
    } else {
        throw std::runtime_error("files: log [FROM] | set SWITCH-JSON | clear | get ID");
    }
    return answer;
}

}  // namespace tqsrv
