// tqtestsrv: the test messaging server as a program.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "srvchat.h"
#include "srvarchive.h"
#include "srvconf.h"
#include "srvcontacts.h"
#include "srvcore.h"
#include "srvfiles.h"
#include "srvhttp.h"
#include "srvpeers.h"
#include "srvprotect.h"
#include "srvsearch.h"
#include "srvsettings.h"
#include "srvlistchg.h"
#include "srvpresence.h"
#include "srvsignin.h"

namespace {

// Printed to stdout by --help and to stderr after a bad argument. The port defaults it names stand
// as plain numbers in main() too, so a change has to be made in both places.
const char kUsage[] =
    "usage: tqtestsrv [options]\n"
    "\n"
    "Test messaging server on loopback (127.0.0.1 and ::1). It answers every\n"
    "command it does not know with result 0xD1F0, logs to stderr and, once it\n"
    "listens, prints one line to stdout:\n"
    "  ready plain=PORT tls=PORT control=PORT archive=PORT files=PORT\n"
    "\n"
    "options:\n"
    "  --port N          plain TCP port (default 7420; 0 picks a free one, -1 none)\n"
    "  --tls-port N      TLS 1.2/1.3 port (default 7421)\n"
    "  --control-port N  control channel port (default 7422)\n"
    "  --files-port N    HTTPS file service port, TLS port's certificate (default\n"
    "                    7424, a free one when --tls-port is 0; -1 none)\n"
    "  --cert FILE       server certificate chain, PEM (default: a self-signed\n"
    "                    certificate for localhost made at start)\n"
    "  --key FILE        private key of the certificate, PEM (default: --cert)\n"
    "  --users FILE      JSON fixture of users: {\"users\":[{\"id\":..,\"password\":..,\n"
    "                    \"name\":..,\"dn\":..}]}; further keys shape the login\n"
    "                    reply (see srvsignin.cpp); \"directory\":N adds N\n"
    "                    generated users contact1..contactN\n"
    "  --rooms FILE      JSON fixture of chat rooms (see srvchat.h)\n"
    "  --archive-port N  the archive stand-in's TLS port (default 7423, or a free\n"
    "                    one when --tls-port is 0; -1 none)\n"
    "  --archive FILE    JSON fixture of archived sessions (srvarcxml.h); users\n"
    "                    with an \"archive\" key get its address at login\n"
    "  --no-ipv6         listen on 127.0.0.1 only\n"
    "  --idle-ms N       close a session that sends nothing for N ms while no\n"
    "                    reply is owed (default 600000; 0: never)\n"
    "  --request-ms N    close a session whose request is not whole N ms after\n"
    "                    its first byte (default 30000; 0: never)\n"
    "  --log-entries N   keep at most N requests in the log (default 1000; 0\n"
    "                    keeps only the newest, for benchmarks)\n"
    "  --help            this text\n"
    "\n"
    "Protected texts use the same key setting as the engine: the variables\n"
    "TQ_TEXTKEY0 .. TQ_TEXTKEY3, built-in keys when unset.\n"
    "\n"
    "Control channel: one command per line, one JSON line back:\n"
    "  sessions                 open and the last 256 closed sessions, client\n"
    "                           certificates\n"
    "  push ID FIELDS-JSON      send an event, e.g. push 1 [{\"tag\":1,\"type\":8,\"value\":5}]\n"
    "  push ID {\"fields\":[..],\"malform\":\"nul\"}   a malformed event (type|nul|deep|huge)\n"
    "  drop ID                  close a session\n"
    "  release ID               send the replies held for a session (switch hold)\n"
    "  set SWITCH-JSON          e.g. set {\"command\":\"getinfo\",\"result\":53504,\"times\":1}\n"
    "                           keys: command session times result fields delay_ms\n"
    "                           (a result other than 0 refuses the request: its\n"
    "                           handler does not run)\n"
    "                           hold (the reply waits for a release)\n"
    "                           no_reply event trickle_ms drop_after redirect\n"
    "                           (trickle_ms: one byte at a time; nothing else\n"
    "                           goes out in the middle of the reply)\n"
    "                           malform (type|nul|no194|deep|huge)\n"
    "                           event_malform (type|nul|deep|huge): the event\n"
    "                           event_first: the event ahead of the reply\n"
    "  clear                    remove every switch\n"
    "  log [FROM]               the newest requests (up to 1000) from seq FROM on:\n"
    "                           their first 64 KiB, size, command and fields\n"
    "  users                    the users of the fixture\n"
    "  archive LINE             a control line for the archive stand-in: its\n"
    "                           own set, clear and log, and arcset, arcseen\n"
    "                           (srvarchive.h)\n"
    "  files log [FROM] | files set SWITCH-JSON | files clear | files get ID\n"
    "                           the file service: its request log; switches for\n"
    "                           the next requests (path upload|download|*, times,\n"
    "                           status, continue, continue_only, stall, drop_after,\n"
    "                           drip_ms, wrong_digest, huge_length, redirect); what\n"
    "                           it holds of a file. The user fixture may name\n"
    "                           files to download: {\"files\":[{\"id\":..,\"name\":..,\n"
    "                           \"text\":..} or {..,\"size\":N}]}, each offered\n"
    "                           to the DNs of its \"to\" (without one, to anyone)\n"
    "  flood USER GUID COUNT BYTES [SPREAD_MS]   USER sends COUNT messages of\n"
    "                           BYTES bytes into the conference (srvpeers.h)\n"
    "  joins USER GUID COUNT    COUNT people join USER's conference\n"
    "  invites USER TO COUNT [TEXT]   USER invites TO into COUNT new\n"
    "                           conferences; their GUIDs come back\n"
    "Fields that cannot be sent (tag 0; type 0, 2, 9, 12, 14, 16 or 20 and up)\n"
    "are refused with an error answer; the malform switches break replies on\n"
    "purpose.\n";

// The type a signal handler may write: volatile makes the main loop read it afresh, and
// sig_atomic_t makes the write indivisible.
volatile sig_atomic_t gStop = 0;

// Sets the flag and nothing more, since little else is allowed in a signal handler; logging and
// stopping the servers happen in main() afterwards.
void onSignal(int) { gStop = 1; }

// Takes a whole decimal number from -1 to 65535 and leaves out alone when it returns false. -1 is
// let through because it means that the port is not wanted.
bool portArg(const char *text, int &out)
{
    char *end;
    long v = strtol(text, &end, 10);
    // strtol turns an empty text into 0, hence the first test, and stops at the first odd
    // character, hence the second: "74x" leaves end at the x. A number too big for long comes back
    // as the limit of long and fails the range test.
    if (*text == 0 || *end != 0 || v < -1 || v > 65535) return false;
    out = (int)v;
    return true;
}

// Like portArg, but without negative values and with a ceiling of 24 * 3600 * 1000 = 86400000, a
// day in milliseconds. --log-entries borrows it, so the same ceiling holds for that count.
bool msArg(const char *text, int &out)
{
    char *end;
    long v = strtol(text, &end, 10);
    if (*text == 0 || *end != 0 || v < 0 || v > 86400000) return false;
    out = (int)v;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    tqsrv::ServerConfig config;
    config.plainPort = 7420;
    config.tlsPort = 7421;
    config.controlPort = 7422;
    // portArg never yields -2, so it can mark an option that was not given, as opposed to an
    // explicit -1. The default is chosen after the loop, when the TLS port is known whatever the
    // order of the options.
    int filesPort = -2; // not given
    std::string usersFile;
    int archivePort = -2; // not given
    tqsrv::Json archived = tqsrv::Json::array();
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Null for the last argument. --help and --no-ipv6 are tested ahead of the null check
        // because they take no value.
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            return 0;
        } else if (a == "--no-ipv6") {
            config.ipv6 = false;
            // Skips the i++ at the end of the loop, which would swallow the next option as a
            // value.
            continue;
        } else if (!next) {
            ok = false;
        } else if (a == "--port") {
            ok = portArg(next, config.plainPort);
        } else if (a == "--tls-port") {
            ok = portArg(next, config.tlsPort);
        } else if (a == "--control-port") {
            ok = portArg(next, config.controlPort);
        } else if (a == "--files-port") {
            ok = portArg(next, filesPort);
        } else if (a == "--archive-port") {
            ok = portArg(next, archivePort);
        } else if (a == "--archive") {
            std::string error;
            if (!tqsrv::loadArchive(next, archived, error)) {
                fprintf(stderr, "tqtestsrv: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--idle-ms") {
            ok = msArg(next, config.idleMs);
        } else if (a == "--request-ms") {
            ok = msArg(next, config.requestMs);
        } else if (a == "--log-entries") {
            int n = 0;
            ok = msArg(next, n);
            config.logEntries = (size_t)n;
        } else if (a == "--cert") {
            config.certFile = next;
        } else if (a == "--key") {
            config.keyFile = next;
        } else if (a == "--rooms") {
            std::string error;
            if (!tqsrv::loadRooms(next, error)) {
                fprintf(stderr, "tqtestsrv: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--users") {
            // Kept because the file service reads the same fixture a second time, for its files,
            // once it exists.
            usersFile = next;
            std::string error;
            if (!tqsrv::loadUsers(next, config.users, error)) {
                fprintf(stderr, "tqtestsrv: %s\n", error.c_str());
                return 2;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            fprintf(stderr, "tqtestsrv: bad argument %s\n%s", argv[i], kUsage);
            return 2;
        }
        i++;
    }

    // Done before a server listens, so that the first protected text already finds the keys.
    tqsrv::protectLoadKeys();
    // The archive stand-in first: the login replies carry its port.
    if (archivePort == -2) archivePort = config.tlsPort == 0 ? 0 : 7423;
    // Stays null when the port is -1. It is declared before server and so destroyed after it,
    // which matters because the "archive" verb's lambda holds a reference to this variable.
    std::unique_ptr<tqsrv::Server> archive;
    if (archivePort >= 0) {
        tqsrv::ServerConfig ac = config;
        ac.plainPort = -1;
        ac.tlsPort = archivePort;
        ac.controlPort = -1;
        archive.reset(new tqsrv::Server(ac));
        tqsrv::registerArchive(*archive, archived);
        std::string error;
        if (!archive->start(error)) {
            fprintf(stderr, "tqtestsrv: archive: %s\n", error.c_str());
            return 1;
        }
        // The port is read back after the start because 0 asks for a free one. The address must be
        // in config.users before the main server is built from config.
        tqsrv::addArchiveAddress(config.users, archive->tlsPort());
    }
    tqsrv::Server server(config);
    if (archive)
        server.controlVerb("archive", [&archive](const std::string &line) { return archive->control(line); });
    // The handlers are registered before start(), so the first client already finds them.
    tqsrv::registerSignIn(server);
    tqsrv::registerContacts(server);
    tqsrv::registerPresence(server);
    tqsrv::registerChat(server);
    tqsrv::registerSearch(server);
    tqsrv::registerSettings(server);
    tqsrv::registerListChanges(server);
    tqsrv::registerConferences(server);
    tqsrv::registerPeerFloods(server);
    tqsrv::FileService files;
    tqsrv::registerFiles(server, files);
    std::string error;
    if (!usersFile.empty() && !files.loadFixture(usersFile, error)) {
        fprintf(stderr, "tqtestsrv: %s\n", error.c_str());
        return 2;
    }
    if (!server.start(error)) {
        fprintf(stderr, "tqtestsrv: %s\n", error.c_str());
        return 1;
    }
    // With --tls-port 0 the file service takes a free port too, so it cannot clash on 7424; with
    // any other TLS port it stays at 7424. The archive port above follows the same rule with 7423.
    if (filesPort == -2) filesPort = config.tlsPort == 0 ? 0 : 7424;
    // The service uses the main server's TLS context, so it comes after server.start(). Without a
    // context files.start() is not called and error says nothing of the cause, so the message is a
    // fixed text.
    if (filesPort >= 0 && (!server.tlsContext() || !files.start(server.tlsContext(), filesPort, error))) {
        fprintf(stderr, "tqtestsrv: file service: %s\n", server.tlsContext() ? error.c_str() : "needs the TLS port");
        return 1;
    }
    tqsrv::srvLog("%zu users loaded", config.users.size());
    // Printed after the servers have started, with the ports they report rather than those asked
    // for, so a test that reads the line can connect at once.
    printf("ready plain=%d tls=%d control=%d", server.plainPort(), server.tlsPort(), server.controlPort());
    // A service that is off leaves its entry out, so a reader of the line should look for the
    // names and not count positions.
    if (archive) printf(" archive=%d", archive->tlsPort());
    if (files.port()) printf(" files=%d", files.port());
    printf("\n");
    // stdout is fully buffered when it is a pipe. Without the flush a parent process waiting for
    // the ready line would not see it while the server runs.
    fflush(stdout);

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    while (!gStop) pause();
    tqsrv::srvLog("stopping");
    files.stop();
    server.stop();
    if (archive) archive->stop();
    return 0;
}
