// The test server's file service: HTTP/1.1 over TLS on a port of its own,
// with the TLS port's certificate. POST /files/upload takes the part "file"
// of a multipart body for an offered file; GET /files/download serves a
// stored file. Both check the file id and the transfer token headers.
#ifndef TQSRV_SRVHTTP_H
#define TQSRV_SRVHTTP_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "srvjson.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace tqsrv {

// A file the service knows: offered (awaiting its upload) or stored.
struct StoredFile {
    std::string id;
    std::string name;
    uint64_t size = 0;
    std::string sha512;      // Base64, as the engine writes it
    bool stored = false;     // the bytes are here (uploaded, or from the fixture)
    std::string bytes;       // the content, unless generated
    bool generated = false;  // content made from the id on the fly (large fixture files)
    std::vector<std::string> uploadTokens;
    std::vector<std::string> downloadTokens;
    std::vector<std::string> offeredTo;   // DNs that may ask for it
    bool toAnyone = false;                // a fixture file without "to"
};

class FileService {
public:
    FileService();
    ~FileService();
    FileService(const FileService &) = delete;
    FileService &operator=(const FileService &) = delete;

    // Listens on 127.0.0.1 (port 0 picks one) with the given TLS context.
    bool start(SSL_CTX *tls, int port, std::string &error);
    void stop();
    int port() const;

    // Fixture files: {"files":[{"id":..,"name":..,"text":..} or {"id":..,"name":..,"size":N}]},
    // each with "to": [DNs offered it]; without "to" any user may ask for it.
    bool loadFixture(const std::string &file, std::string &error);

    // An offer of "sendfile" to the DNs: returns the new file id and its
    // upload token.
    void offer(const std::string &name, uint64_t size, const std::string &sha512, const std::vector<std::string> &to,
               std::string &id, std::string &token);
    // Whether the file was offered to the DN (case-blind); known tells
    // whether there is a file of that id at all.
    bool offeredTo(const std::string &id, const std::string &dn, bool &known);
    // Details for "getfile": a new download token, the digest and the size;
    // false when no stored file has that id.
    bool details(const std::string &id, std::string &token, std::string &sha512, uint64_t &size);

    // The control command "files": log [FROM], set SWITCH-JSON, clear, get ID.
    Json control(const std::string &rest);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The service's port once started (0 before), for the login reply's URL.
int fileServicePort();

}  // namespace tqsrv

#endif
