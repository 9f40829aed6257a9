// File objects and their transfers over HTTPS, on loopback against the test
// server and its file service with the users and files of files-users.json:
// offers and uploads, downloads with their digest check, the service's
// failures, cancelling, the queue's limits, the trust of the file service,
// names made safe, and the checks of naming a local file. The Names,
// Objects and Digest cases need no server.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/tqos.h"
#include "toolkit/rkio.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/files/tqfile.h"
#include "tqclient/cmsgpres/files/tqfile_hash.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/session/tquser.h"
#include "tqtestget.h"
#include "tqtestlogin.h"
#include "tqtestsrv.h"

namespace {

const char kBobDn[] = "cn=bob,o=quillet";

// The local folder, one for each part of the program that runs beside the
// others (TQ_TEST_PART): each case empties it first.
const std::string &workDir()
{
    static const std::string dir = std::string("files-work") +
                                   (getenv("TQ_TEST_PART") ? std::string("-") + getenv("TQ_TEST_PART") : "");
    return dir;
}

std::string localPath(const std::string &leaf) { return workDir() + "/" + leaf; }

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string &path) { return RkioExists(path.c_str()) == 0; }

std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = (char)((i * 2654435761u + seed) >> 13);
    return s;
}

std::string hashOf(const std::string &path)
{
    char *h = nullptr;
    EXPECT_EQ(0, RkioHashFile(path.c_str(), &h));
    std::string out = h ? h : "";
    tqMemFree(&h);
    return out;
}

uint16_t statusOf(RKMM_HANDLE file)
{
    uint16_t s = 0xFFFF;
    EXPECT_EQ(0, TQGetFileStatus(file, &s));
    return s;
}

std::string nameOf(RKMM_HANDLE file)
{
    char b[1100];
    EXPECT_EQ(0, TQGetFilename(file, b, sizeof b));
    return b;
}

// A self-signed certificate no test server presents, as a PEM file.
void writeUnrelatedCa(const std::string &path)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, key);
    X509_sign(x, key, EVP_sha256());
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    PEM_write_X509(f, x);
    fclose(f);
    X509_free(x);
    EVP_PKEY_free(key);
}

// What the callback saw: each event's code with the file's status then, the
// file of each 109, and an answer or an action per code.
struct Seen {
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint16_t>> events;
    std::vector<RKMM_HANDLE> offered;                       // new references
    std::map<uint32_t, int> answers;                        // answered once each
    std::map<uint32_t, std::function<void(RKMM_HANDLE)>> actions; // run once each
    std::atomic<int> acceptCertificate{1};                  // accept the server's certificate (135)

    int count(uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (auto &e : events) n += e.first == code;
        return n;
    }
    bool waitFor(uint32_t code, int times = 1, int seconds = 20)
    {
        for (int i = 0; i < seconds * 100; i++) {
            if (count(code) >= times) return true;
            tqOsSleep(10);
        }
        return false;
    }
    std::vector<uint32_t> codes()
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<uint32_t> out;
        for (auto &e : events)
            if (out.empty() || out.back() != e.first) out.push_back(e.first);
        return out;
    }
    RKMM_HANDLE offeredAt(size_t i)
    {
        std::lock_guard<std::mutex> g(lock);
        return i < offered.size() ? offered[i] : 0;
    }
    void releaseOffered()
    {
        std::lock_guard<std::mutex> g(lock);
        for (RKMM_HANDLE &f : offered) TQReleaseFile(&f);
        offered.clear();
    }
    uint16_t statusAt(uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto &e : events)
            if (e.first == code) return e.second;
        return 0xFFFF;
    }
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Seen *s = reinterpret_cast<Seen *>(data);
    if (code == TQ_EVT_VERIFY_CERTIFICATE) return s->acceptCertificate.load() ? 0 : 1;
    RKMM_HANDLE file = 0;
    TQGetEventFile(event, &file);
    uint16_t status = 0xFFFF;
    if (file) TQGetFileStatus(file, &status);
    std::function<void(RKMM_HANDLE)> action;
    int answer = 0;
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->events.push_back({code, status});
        if (code == TQ_EVT_RECEIVE_FILE && file) {
            RKMM_HANDLE keep = 0;
            TQCopyFile(file, &keep);
            s->offered.push_back(keep);
        }
        auto a = s->answers.find(code);
        if (a != s->answers.end()) answer = a->second, s->answers.erase(a);
        auto act = s->actions.find(code);
        if (act != s->actions.end()) action = std::move(act->second), s->actions.erase(act);
    }
    if (action) action(file);
    TQReleaseFile(&file);
    return answer;
}

// Requests of the file service running at once for one file, at most.
std::atomic<int> g_running{0}, g_mostRunning{0};
// The control channel through which the end of a request clears the file
// service's switches (the hook runs on the transfer threads, so it has a
// channel of its own).
std::atomic<TqTestSocket *> g_clearAtEnd{nullptr};
void countRequests(RKMM_HANDLE, int begin)
{
    int now = begin ? ++g_running : --g_running;
    int most = g_mostRunning.load();
    while (now > most && !g_mostRunning.compare_exchange_weak(most, now)) {
    }
    if (TqTestSocket *control = begin ? nullptr : g_clearAtEnd.load()) tqTestSrvControl(*control, "files clear");
}

class Files : public TqTestSrvTest {
protected:
    void SetUp() override
    {
        TqTestSrvTest::SetUp();
        if (!attached()) return;
        filesPort_ = tqTestSrvReadyPort("files");
        ASSERT_NE(0, filesPort_);
        control("files clear");
        logFrom_ = tqTestSrvSeqAfter(settledFileLog(0));
        ca_ = ports_.dir + "ca.pem";
        // Each test starts with an empty folder: a download never replaces
        // a file, so one left behind would change the names.
        std::error_code ignored;
        std::filesystem::remove_all(workDir(), ignored);
        RkioCreateDirectory(workDir().c_str());
    }
    void TearDown() override
    {
        aliceSeen_.releaseOffered();
        bobSeen_.releaseOffered();
        for (RKMM_HANDLE &f : files_) TQReleaseFile(&f);
        if (liveConf_) TQReleaseConference(&liveConf_);
        if (alice_) TQReleaseUser(&alice_);
        if (bob_) TQReleaseUser(&bob_);
        TqTestSrvTest::TearDown();
        // The engine has stopped: no transfer thread calls the hook now.
        tqFileSeams.request = nullptr;
        g_clearAtEnd = nullptr;
        tqFileSeams.connectTimeoutMs = 20000;
        tqFileSeams.stallSeconds = 30;
        tqTcpSetCaFile(ca_.c_str());
    }
    // The file service's log from `from` on, once every request it took has
    // ended. An entry is written when its request ends: after the engine has
    // seen the answer, or, for a request the engine stopped, after the test
    // that made it.
    std::string settledFileLog(size_t from)
    {
        for (int i = 0; i < 2000; i++) {
            std::string text = control("files log " + std::to_string(from));
            size_t open = text.rfind("\"open\":");
            if (open != std::string::npos && atoi(text.c_str() + open + 7) == 0) return text;
            tqOsSleep(10);
        }
        ADD_FAILURE() << "the file service keeps a connection open";
        return control("files log " + std::to_string(from));
    }
    // The file service's log entries since the test began, one JSON object
    // text each.
    std::vector<std::string> fileLog()
    {
        std::string text = settledFileLog(logFrom_);
        std::vector<std::string> out;
        size_t at = text.find('[');
        while (at != std::string::npos) {
            at = text.find_first_of("{]", at + 1);
            if (at == std::string::npos || text[at] == ']') break;
            std::string entry = tqTestJsonBalanced(text, at);
            if (entry.empty()) break;
            out.push_back(entry);
            at += entry.size() - 1;
        }
        return out;
    }
    int login(const char *id, RKMM_HANDLE *user, Seen *seen)
    {
        return logIn(id, id, onEvent, seen, user);
    }
    // A new file object in a new local conference of the user, without the
    // checks of TQCreateFile.
    RKMM_HANDLE blank(RKMM_HANDLE user)
    {
        RKMM_HANDLE h = 0, conference = 0;
        TQ_GUID local = {};
        EXPECT_EQ(0, tqConfCreate(user, &local, &conference));
        TQ_FILE *f = nullptr;
        EXPECT_EQ(0, tqFileNew(&h, &f));
        if (f) f->conference = conference;
        RKMM_UNLOCK(h);
        files_.push_back(h);
        return h;
    }
    // A file object of the user for an upload of the local path (status 1).
    RKMM_HANDLE named(RKMM_HANDLE user, const std::string &path, int *result = nullptr)
    {
        RKMM_HANDLE h = blank(user);
        int r = TQSetFilename(h, path.c_str());
        if (result) *result = r;
        else EXPECT_EQ(0, r) << path;
        return h;
    }
    RKMM_HANDLE toGet(RKMM_HANDLE user, const char *id, const char *name)
    {
        RKMM_HANDLE h = 0;
        EXPECT_EQ(0, TQCreateFileToGet(user, id, name, &h));
        files_.push_back(h);
        return h;
    }
    // The GUID of a conference of alice and bob that the server knows, made
    // on first use: the server takes offers only from a member.
    std::string liveConference()
    {
        if (live_.empty()) {
            RKMM_HANDLE conf = 0;
            EXPECT_EQ(0, TQCreateConference(alice_, &conf));
            EXPECT_EQ(0, TQAddConferenceRecipient(conf, kBobDn, nullptr));
            EXPECT_EQ(0, tqConfCreateOnServer(alice_, conf));
            char guid[64] = "";
            EXPECT_EQ(0, TQGetConferenceGUID(conf, guid, sizeof guid));
            live_ = guid;
            liveConf_ = conf;
        }
        return live_;
    }
    int offer(RKMM_HANDLE file, const char *to = kBobDn)
    {
        const char *dns[] = {to};
        return tqFileRequestSend(file, liveConference().c_str(), dns, 1);
    }
    std::string field(const std::string &json, const std::string &key)
    {
        size_t at = json.find("\"" + key + "\":");
        if (at == std::string::npos) return "";
        at += key.size() + 3;
        if (json[at] == '"') return json.substr(at + 1, json.find('"', at + 1) - at - 1);
        return json.substr(at, json.find_first_of(",}", at) - at);
    }

    int filesPort_ = 0;
    size_t logFrom_ = 0;
    std::string ca_;
    RKMM_HANDLE alice_ = 0, bob_ = 0;
    std::string live_;
    RKMM_HANDLE liveConf_ = 0;
    Seen aliceSeen_, bobSeen_;
    std::vector<RKMM_HANDLE> files_;
    TqTestSocket hookControl_; // the request hook's control channel
};

} // namespace

// ---- sending and receiving

TEST_F(Files, AliceSendsBobGetsTheSameBytes)
{
    ASSERT_EQ(0, login("alice", &alice_, &aliceSeen_));
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    std::string bytes = pattern(3u << 20, 1), path = localPath("three.bin");
    writeFile(path, bytes);
    RKMM_HANDLE up = named(alice_, path);
    EXPECT_EQ(TQ_FILE_NAMED, statusOf(up));
    uint32_t size = 0;
    EXPECT_EQ(0, TQGetFileSize(up, &size));
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ("three.bin", nameOf(up));
    ASSERT_EQ(0, offer(up));
    uint16_t queued = statusOf(up);
    EXPECT_TRUE(queued >= TQ_FILE_OFFERED && queued <= TQ_FILE_UPLOADED) << queued;
    ASSERT_TRUE(aliceSeen_.waitFor(TQ_EVT_FILE_UPLOADED));
    for (int i = 0; i < 200 && statusOf(up) != TQ_FILE_UPLOADED; i++) tqOsSleep(10);
    EXPECT_EQ(TQ_FILE_UPLOADED, statusOf(up));
    // Progress while uploading, then the end.
    EXPECT_GE(aliceSeen_.count(TQ_EVT_FILE_INCREMENT), 1);
    EXPECT_EQ(TQ_FILE_UPLOADING, aliceSeen_.statusAt(TQ_EVT_FILE_INCREMENT));
    EXPECT_EQ((std::vector<uint32_t>{TQ_EVT_FILE_INCREMENT, TQ_EVT_FILE_UPLOADED}), aliceSeen_.codes());
    char id[64];
    ASSERT_EQ(0, TQGetFileID(up, id, sizeof id));
    std::string held = control(std::string("files get ") + id);
    EXPECT_EQ(std::to_string(bytes.size()), field(held, "held"));
    EXPECT_EQ(hashOf(path), field(held, "held_sha512"));
    std::vector<std::string> log = fileLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("POST", field(log[0], "method"));
    EXPECT_EQ("/files/upload", field(log[0], "path"));
    EXPECT_EQ("HTTP/1.1", field(log[0], "version"));
    EXPECT_EQ("true", field(log[0], "expect"));
    EXPECT_EQ("true", field(log[0], "continue_sent"));
    EXPECT_EQ("file", field(log[0], "part"));
    EXPECT_EQ("three.bin", field(log[0], "filename"));
    EXPECT_EQ(id, field(log[0], "x-tkq-fid"));

    // Bob was offered the file by event 109.
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_RECEIVE_FILE));
    EXPECT_EQ(TQ_FILE_NEW, bobSeen_.statusAt(TQ_EVT_RECEIVE_FILE));
    RKMM_HANDLE got = bobSeen_.offeredAt(0);
    ASSERT_NE(0u, got);
    EXPECT_EQ("three.bin", nameOf(got));
    EXPECT_EQ(0, TQGetFileSize(got, &size));
    EXPECT_EQ(bytes.size(), size);
    char text[256];
    EXPECT_EQ(0, TQGetFileHash(got, text, sizeof text));
    EXPECT_EQ(hashOf(path), text);
    EXPECT_EQ(0, TQGetFileSenderID(got, text, sizeof text));
    EXPECT_STREQ("cn=alice,o=quillet", text);
    EXPECT_EQ(0, TQGetFileID(got, text, sizeof text));
    EXPECT_STREQ(id, text);

    std::string target = localPath("received.bin");
    ASSERT_EQ(0, TQGetFile(got, target.c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_DOWNLOADED));
    for (int i = 0; i < 200 && statusOf(got) != TQ_FILE_DOWNLOADED; i++) tqOsSleep(10);
    EXPECT_EQ(TQ_FILE_DOWNLOADED, statusOf(got));
    EXPECT_EQ(TQ_FILE_DOWNLOADING, bobSeen_.statusAt(TQ_EVT_FILE_DOWNLOADED));
    EXPECT_TRUE(readFile(target) == bytes);
    EXPECT_EQ(0, TQCheckFile(got));
    EXPECT_EQ(target, nameOf(got));

    // A small upload goes without asking to continue.
    std::string small = localPath("small.bin");
    writeFile(small, pattern(1024, 2));
    logFrom_ += log.size() + 1;
    ASSERT_EQ(0, offer(named(alice_, small)));
    ASSERT_TRUE(aliceSeen_.waitFor(TQ_EVT_FILE_UPLOADED, 2));
    log = fileLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("false", field(log[0], "expect"));
    EXPECT_EQ("200", field(log[0], "status"));

    // A file at the target by the time a download ends (another download
    // of the same name, or the user's own) is never replaced: the download
    // takes the next free name, and the file object tells it.
    writeFile(target, "the user's own");
    writeFile(localPath("received(1).bin"), "an earlier download");
    remove(localPath("received(2).bin").c_str());
    ASSERT_EQ(0, TQGetFile(got, target.c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_DOWNLOADED, 2));
    for (int i = 0; i < 200 && statusOf(got) != TQ_FILE_DOWNLOADED; i++) tqOsSleep(10);
    EXPECT_EQ("the user's own", readFile(target));
    EXPECT_EQ("an earlier download", readFile(localPath("received(1).bin")));
    EXPECT_TRUE(readFile(localPath("received(2).bin")) == bytes);
    EXPECT_EQ(localPath("received(2).bin"), nameOf(got));
    EXPECT_EQ(0, TQCheckFile(got));
}

// The same through the conference exports: the offer first makes the
// conference on the server, bob's 109 finds alice among its participants,
// and an offer from a sender bob ignores there raises nothing.
TEST_F(Files, OffersGoThroughTheConference)
{
    ASSERT_EQ(0, login("alice", &alice_, &aliceSeen_));
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    RKMM_HANDLE conf = 0;
    ASSERT_EQ(0, TQCreateConference(alice_, &conf));
    ASSERT_EQ(0, TQAddConferenceRecipient(conf, kBobDn, nullptr));
    std::string bytes = pattern(5000, 3), path = localPath("conf.bin");
    writeFile(path, bytes);
    RKMM_HANDLE up = 0;
    ASSERT_EQ(0, TQCreateFile(conf, &up));
    files_.push_back(up);
    RKMM_HANDLE user = 0, held = 0;
    EXPECT_EQ(0, TQGetFileUser(up, &user));
    EXPECT_EQ(alice_, user);
    EXPECT_EQ(0, TQGetFileConference(up, &held));
    EXPECT_EQ(conf, held);
    TQReleaseConference(&held);
    EXPECT_EQ(TQ_ERR_NO_SENDER, TQGetFileSender(up, &held));
    ASSERT_EQ(0, TQSetFilename(up, path.c_str()));
    ASSERT_EQ(0, TQSendFile(up));
    ASSERT_TRUE(aliceSeen_.waitFor(TQ_EVT_FILE_UPLOADED));

    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_RECEIVE_FILE));
    EXPECT_EQ(TQ_FILE_NEW, bobSeen_.statusAt(TQ_EVT_RECEIVE_FILE));
    RKMM_HANDLE got = bobSeen_.offeredAt(0);
    ASSERT_NE(0u, got);
    EXPECT_EQ("conf.bin", nameOf(got));
    uint32_t size = 0;
    EXPECT_EQ(0, TQGetFileSize(got, &size));
    EXPECT_EQ(bytes.size(), size);
    char text[256];
    EXPECT_EQ(0, TQGetFileHash(got, text, sizeof text));
    EXPECT_EQ(hashOf(path), text);
    EXPECT_EQ(0, TQGetFileUser(got, &user));
    EXPECT_EQ(bob_, user);
    RKMM_HANDLE sender = 0, bobConf = 0;
    ASSERT_EQ(0, TQGetFileSender(got, &sender));
    EXPECT_TRUE(tqConfContactIsDn(sender, "CN=Alice,O=Quillet"));
    ASSERT_EQ(0, TQGetFileConference(got, &bobConf));
    ASSERT_NE(0u, bobConf);
    std::string target = localPath("conf-received.bin");
    ASSERT_EQ(0, TQGetFile(got, target.c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_DOWNLOADED));
    EXPECT_TRUE(readFile(target) == bytes);

    // Ignored: the next offer in that conference raises no 109; the typing
    // notice sent after it shows it has been dispatched.
    ASSERT_EQ(0, TQIgnoreConferenceParticipant(bobConf, sender, 1));
    RKMM_HANDLE again = 0;
    ASSERT_EQ(0, TQCreateFile(conf, &again));
    files_.push_back(again);
    ASSERT_EQ(0, TQSetFilename(again, path.c_str()));
    ASSERT_EQ(0, TQSendFile(again));
    ASSERT_EQ(0, TQSendTyping(conf, 1));
    ASSERT_TRUE(bobSeen_.waitFor(112));
    EXPECT_EQ(1, bobSeen_.count(TQ_EVT_RECEIVE_FILE));
    tqContactRelease(&sender);
    TQReleaseConference(&bobConf);
    TQReleaseConference(&conf);
}

// Files need a server of protocol 11.2 or later and the user's right.
TEST_F(Files, MakingAFileInAConference)
{
    const struct {
        const char *id;
        int result;
    } cases[] = {{"old111", TQ_ERR_NOT_SUPPORTED}, {"new112", 0}, {"nora", TQ_ERR_NO_RIGHT}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.id);
        RKMM_HANDLE user = 0, conf = 0, file = 0;
        Seen seen;
        ASSERT_EQ(0, login(c.id, &user, &seen));
        ASSERT_EQ(0, TQCreateConference(user, &conf));
        EXPECT_EQ(c.result, TQCreateFile(conf, &file));
        EXPECT_EQ(c.result == 0, file != 0);
        TQReleaseFile(&file);
        TQReleaseConference(&conf);
        TQReleaseUser(&user);
    }
}

// Each case breaks one request of the file service; the transfer ends in
// 141 with the direction's failed status and leaves no partial file.
static bool isTempLeaf(const std::string &leaf)
{
    return leaf.rfind("~tq", 0) == 0 && leaf.size() > 5 && leaf.compare(leaf.size() - 5, 5, ".part") == 0;
}

struct Failure {
    const char *name;
    const char *sw; // files set ...
    bool upload;
};

TEST_F(Files, ServiceFailuresEndIn141)
{
    // The folder outlives the test program: a run that was killed mid-transfer
    // may have left its temporary files, which are not this run's.
    for (const auto &entry : std::filesystem::directory_iterator(workDir()))
        if (isTempLeaf(entry.path().filename().string())) std::filesystem::remove(entry.path());
    ASSERT_EQ(0, login("alice", &alice_, &aliceSeen_));
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    tqFileSeams.connectTimeoutMs = 2000;
    tqFileSeams.stallSeconds = 1;
    const Failure cases[] = {
        {"404", R"({"path":"download","status":404,"times":1})", false},
        {"403", R"({"path":"download","status":403,"times":1})", false},
        {"100 alone", R"({"path":"download","continue_only":true,"times":1})", false},
        {"100 then 500", R"({"path":"download","continue":true,"status":500,"times":1})", false},
        {"wrong digest", R"({"path":"download","wrong_digest":true,"times":1})", false},
        {"drop mid-body", R"({"path":"download","drop_after":3000,"times":1})", false},
        {"huge length", R"({"path":"download","huge_length":true,"times":1})", false},
        {"redirect to http", R"({"path":"download","redirect":"http://localhost:1/files/download","times":1})", false},
        {"stall", R"({"path":"download","stall":true,"times":1})", false},
        {"upload 404", R"({"path":"upload","status":404,"times":1})", true},
        {"upload 100 alone", R"({"path":"upload","continue_only":true,"times":1})", true},
        {"upload drop", R"({"path":"upload","drop_after":5000,"times":1})", true},
        {"upload stall", R"({"path":"upload","stall":true,"times":1})", true},
    };
    std::string source = localPath("fail-src.bin");
    writeFile(source, pattern(200000, 3));
    int failed = 0, uploads = 0, downloads = 0;
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.name);
        control(std::string("files set ") + c.sw);
        RKMM_HANDLE f = 0;
        Seen &seen = c.upload ? aliceSeen_ : bobSeen_;
        std::string target = localPath(std::string("target-") + std::to_string(failed) + ".bin");
        writeFile(target, "kept");
        if (c.upload) {
            f = named(alice_, source);
            ASSERT_EQ(0, offer(f));
        } else {
            f = toGet(bob_, "fx-gen", "gen.bin");
            ASSERT_EQ(0, TQGetFile(f, target.c_str()));
        }
        failed++;
        ASSERT_TRUE(seen.waitFor(TQ_EVT_FILE_FAILED, c.upload ? ++uploads : ++downloads));
        uint16_t end = c.upload ? TQ_FILE_UPLOAD_FAILED : TQ_FILE_DOWNLOAD_FAILED;
        for (int i = 0; i < 200 && statusOf(f) != end; i++) tqOsSleep(10);
        EXPECT_EQ(end, statusOf(f));
        if (!c.upload) {
            // The target is as it was, and no temporary file is left.
            EXPECT_EQ("kept", readFile(target));
            EXPECT_EQ(0, seen.count(TQ_EVT_FILE_DOWNLOADED));
        }
        control("files clear");
    }
    // No temporary file is left in the folder, whatever its number.
    for (const auto &entry : std::filesystem::directory_iterator(workDir())) {
        std::string leaf = entry.path().filename().string();
        EXPECT_FALSE(isTempLeaf(leaf)) << leaf;
    }
}

TEST_F(Files, CancellingFromTheProgressEvent)
{
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    control(R"(files set {"path":"download","drip_ms":20})");
    bobSeen_.answers[TQ_EVT_FILE_INCREMENT] = 1;
    RKMM_HANDLE f = toGet(bob_, "fx-gen", "gen.bin");
    ASSERT_EQ(0, TQGetFile(f, localPath("cancelled.bin").c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_FAILED));
    // The answer set the status at once: 141 already saw it.
    EXPECT_EQ(TQ_FILE_DOWNLOAD_FAILED, bobSeen_.statusAt(TQ_EVT_FILE_FAILED));
    EXPECT_EQ(1, bobSeen_.count(TQ_EVT_FILE_INCREMENT));
    EXPECT_FALSE(exists(localPath("cancelled.bin")));
}

// A transfer is limited by its progress, not by its whole time: one that
// keeps moving runs past the stall limit, and only one that stops moving
// fails (the "stall" case of ServiceFailuresEndIn141).
TEST_F(Files, ASlowDownloadThatKeepsMovingIsNotCutOff)
{
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    tqFileSeams.stallSeconds = 1;
    // 200,000 bytes a KiB every 10 ms: about two seconds.
    control(R"(files set {"path":"download","drip_ms":10,"times":1})");
    RKMM_HANDLE f = toGet(bob_, "fx-gen", "gen.bin");
    std::string target = localPath("slow.bin");
    ASSERT_EQ(0, TQGetFile(f, target.c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_DOWNLOADED));
    EXPECT_EQ(0, bobSeen_.count(TQ_EVT_FILE_FAILED));
    EXPECT_EQ(200000u, readFile(target).size());
}

TEST_F(Files, EngineStopDuringATransferEndsIt)
{
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    control(R"(files set {"path":"download","drip_ms":50})");
    RKMM_HANDLE f = toGet(bob_, "fx-gen", "gen.bin");
    ASSERT_EQ(0, TQGetFile(f, localPath("stopped.bin").c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_INCREMENT));
    TQReleaseFile(&files_.back());
    files_.pop_back();
    TQDeInitialize();
    started_ = false;
    bob_ = 0; // released by the stop
    EXPECT_EQ(1, bobSeen_.count(TQ_EVT_FILE_FAILED));
    EXPECT_EQ(0, bobSeen_.count(TQ_EVT_FILE_DOWNLOADED));
}

TEST_F(Files, ACallbackQueuesFromInsideFileEvents)
{
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    RKMM_HANDLE second = toGet(bob_, "fx-text", "notes.txt");
    RKMM_HANDLE third = toGet(bob_, "fx-text", "notes.txt");
    std::atomic<int> r139{-1}, r141{-1};
    bobSeen_.actions[TQ_EVT_FILE_DOWNLOADED] = [&](RKMM_HANDLE) {
        r139 = TQGetFile(second, localPath("second.txt").c_str());
    };
    bobSeen_.actions[TQ_EVT_FILE_FAILED] = [&](RKMM_HANDLE) { r141 = TQGetFile(third, localPath("third.txt").c_str()); };
    control(R"(files set {"path":"download","status":404,"times":1})");
    RKMM_HANDLE first = toGet(bob_, "fx-text", "notes.txt");
    ASSERT_EQ(0, TQGetFile(first, localPath("first.txt").c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_DOWNLOADED, 2));
    EXPECT_EQ(0, r141.load());
    EXPECT_EQ(0, r139.load());
    EXPECT_EQ("five thousand bytes would be more than this", readFile(localPath("third.txt")));
}

// Asking again for a file whose transfer runs stops that transfer, which
// then stays silent, and starts one new one: one request at a time, and
// the new transfer's end is the file's. The first request of each
// direction is held by the file service (a drip, a stall) and only the
// engine's stop ends it. The progress event comes before that request
// reaches the service, so on a slow machine the stop can come first: the
// first request's end therefore clears the switches, and the new transfer
// never meets the one meant for the transfer it replaced.
TEST_F(Files, AskingAgainWhileATransferRunsStartsItAnew)
{
    ASSERT_EQ(0, login("alice", &alice_, &aliceSeen_));
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    ASSERT_TRUE(hookControl_.connect((uint16_t)ports_.control));
    g_clearAtEnd = &hookControl_;
    g_running = g_mostRunning = 0;
    tqFileSeams.request = countRequests;
    control(R"(files set {"path":"download","drip_ms":50})");
    RKMM_HANDLE down = toGet(bob_, "fx-gen", "gen.bin");
    ASSERT_EQ(0, TQGetFile(down, localPath("again.bin").c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_INCREMENT));
    ASSERT_EQ(0, TQGetFile(down, localPath("again.bin").c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_DOWNLOADED));

    std::string source = localPath("again-src.bin");
    writeFile(source, pattern(100000, 5));
    control(R"(files set {"path":"upload","stall":true})");
    RKMM_HANDLE up = named(alice_, source);
    ASSERT_EQ(0, offer(up));
    ASSERT_TRUE(aliceSeen_.waitFor(TQ_EVT_FILE_INCREMENT));
    ASSERT_EQ(0, TQSetFilename(up, source.c_str()));
    ASSERT_EQ(0, offer(up));
    ASSERT_TRUE(aliceSeen_.waitFor(TQ_EVT_FILE_UPLOADED));

    // Every request has ended, and each worker has set its final status,
    // which comes right after its last event returns.
    for (int i = 0; i < 500 && g_running.load(); i++) tqOsSleep(10);
    EXPECT_EQ(0, g_running.load());
    for (int i = 0; i < 500 && (statusOf(down) != TQ_FILE_DOWNLOADED || statusOf(up) != TQ_FILE_UPLOADED); i++)
        tqOsSleep(10);
    EXPECT_EQ(TQ_FILE_DOWNLOADED, statusOf(down));
    EXPECT_EQ(TQ_FILE_UPLOADED, statusOf(up));
    EXPECT_EQ(1, g_mostRunning.load());
    EXPECT_EQ(0, bobSeen_.count(TQ_EVT_FILE_FAILED));
    EXPECT_EQ(0, aliceSeen_.count(TQ_EVT_FILE_FAILED));
    EXPECT_EQ(1, bobSeen_.count(TQ_EVT_FILE_DOWNLOADED));
    EXPECT_EQ(1, aliceSeen_.count(TQ_EVT_FILE_UPLOADED));
}

// The end of the first request of a test is held until the test lets it
// go; the worker that made it runs on meanwhile.
struct HeldEnd {
    std::mutex lock;
    std::condition_variable changed;
    bool began = false, atEnd = false, go = false, left = false;

    template <class Ready> bool waitFor(Ready ready, std::chrono::milliseconds most = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, most, ready);
    }
    template <class Change> void set(Change change)
    {
        std::lock_guard<std::mutex> g(lock);
        change();
        changed.notify_all();
    }
} g_held;
void holdFirstEnd(RKMM_HANDLE, int begin)
{
    std::unique_lock<std::mutex> g(g_held.lock);
    if (begin) g_held.began = true;
    else if (g_held.atEnd) return;
    else g_held.atEnd = true;
    g_held.changed.notify_all();
    if (begin) return;
    g_held.changed.wait(g, [] { return g_held.go; });
    g_held.left = true;
}
// Lets a held request go when the test ends, however it ends.
struct LetGo {
    LetGo() { g_held.set([] { g_held.began = g_held.atEnd = g_held.go = g_held.left = false; }); }
    ~LetGo() { g_held.set([] { g_held.go = true; }); }
};

// Monitor passes that took entries out of the queue and finish them.
std::atomic<int> gFinishingPasses{0};
void countFinishingPasses(const char *pause, uint32_t, uint64_t)
{
    if (pause && !strcmp(pause, "finishing transfers")) gFinishingPasses++;
}

// A worker whose file was asked for again is being stopped: whoever takes
// the transfer away meanwhile (here the release of its user) waits for that
// worker to end, for after that the user is gone. The worker is stopped one
// of two ways: the monitor finds the file ready again and asks it to stop
// in its queue entry; or a pass finds the file waiting for the "getfile"
// reply of the new request, takes the entry out and finishes it, while that
// request queues the file anew in an entry of its own. Under load the second
// way also happens unasked; here the reply is held to make it certain.
TEST_F(Files, TakingTransfersAwayWaitsForAWorkerBeingReplaced)
{
    for (bool takenOut : {false, true}) {
        SCOPED_TRACE(takenOut ? "a pass took the entry out" : "the worker stopped in its entry");
        ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
        int session = newestSession();
        LetGo letGo;
        HeldEnd &held = g_held;
        tqFileSeams.stallSeconds = 600;
        tqFileSeams.request = holdFirstEnd;
        control(R"(files set {"path":"download","stall":true,"times":1})");
        RKMM_HANDLE f = toGet(bob_, "fx-gen", "gen.bin");
        ASSERT_EQ(0, TQGetFile(f, localPath("replaced.bin").c_str()));
        ASSERT_TRUE(held.waitFor([&] { return held.began; }));
        // Asked for again: the running worker is told to stop and ends its
        // request, then waits in the hook.
        gFinishingPasses = 0;
        TQOS_SLEEP_HOOK before = tqOsSetSleepHook(countFinishingPasses);
        if (takenOut) control(R"(set {"command":"getfile","times":1,"hold":true})");
        std::thread again([&] { EXPECT_EQ(0, TQGetFile(f, localPath("replaced.bin").c_str())); });
        ASSERT_TRUE(held.waitFor([&] { return held.atEnd; }));
        if (takenOut) {
            EXPECT_EQ(1, gFinishingPasses.load());
            control("release " + std::to_string(session));
        }
        again.join();
        tqOsSetSleepHook(before);

        bool returned = false, workerHadEnded = false;
        std::thread release([&] {
            tqFileStopUserTransfers(bob_);
            held.set([&] {
                workerHadEnded = held.left;
                returned = true;
            });
        });
        // Returning while the worker is held would be the fault: a short
        // look for that, then the worker goes on.
        held.waitFor([&] { return returned; }, std::chrono::milliseconds(300));
        held.set([&] { held.go = true; });
        release.join();
        EXPECT_TRUE(workerHadEnded);
        EXPECT_EQ(0, bobSeen_.count(TQ_EVT_FILE_FAILED));
        TQReleaseFile(&files_.back());
        files_.pop_back();
        EXPECT_EQ(0, TQReleaseUser(&bob_));
    }
}

TEST_F(Files, TheQueueHoldsElevenOfEachDirection)
{
    ASSERT_EQ(0, login("alice", &alice_, &aliceSeen_));
    // The stalled transfers stay running until the engine stops them.
    tqFileSeams.stallSeconds = 600;
    control(R"(files set {"path":"upload","stall":true})");
    control(R"(files set {"path":"download","stall":true})");
    std::string source = localPath("queued.bin");
    writeFile(source, pattern(100, 4));
    for (int i = 0; i < 11; i++) ASSERT_EQ(0, offer(named(alice_, source))) << i;
    EXPECT_EQ(TQ_ERR_QUEUE_FULL, offer(named(alice_, source)));
    // Downloads are counted apart.
    for (int i = 0; i < 11; i++) ASSERT_EQ(0, TQGetFile(toGet(alice_, "fx-text", "n.txt"), localPath("q.txt").c_str()));
    EXPECT_EQ(TQ_ERR_QUEUE_FULL, TQGetFile(toGet(alice_, "fx-text", "n.txt"), localPath("q.txt").c_str()));
    EXPECT_EQ(TQ_FILE_READY, statusOf(files_.back()));
}

// ---- the file service's trust and address

TEST_F(Files, TheServiceIsCheckedLikeTheSession)
{
    std::string other = localPath("unrelated-ca.pem");
    writeUnrelatedCa(other);
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    // Another CA: the request is never made.
    tqTcpSetCaFile(other.c_str());
    RKMM_HANDLE f = toGet(bob_, "fx-text", "notes.txt");
    ASSERT_EQ(0, TQGetFile(f, localPath("ca.txt").c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_FAILED));
    EXPECT_TRUE(fileLog().empty());
    tqTcpSetCaFile(ca_.c_str());

    // A name the certificate does not carry.
    RKMM_HANDLE byaddr = 0;
    Seen seen;
    ASSERT_EQ(0, login("byaddr", &byaddr, &seen));
    f = toGet(byaddr, "fx-text", "notes.txt");
    ASSERT_EQ(0, TQGetFile(f, localPath("name.txt").c_str()));
    EXPECT_TRUE(seen.waitFor(TQ_EVT_FILE_FAILED));
    EXPECT_TRUE(fileLog().empty());
    TQReleaseUser(&byaddr);
}

TEST_F(Files, AnAcceptedSessionKeyIsPinned)
{
    std::string other = localPath("unrelated-ca.pem");
    writeUnrelatedCa(other);
    tqTcpSetCaFile(other.c_str());
    bobSeen_.acceptCertificate = 1;
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    RKMM_HANDLE f = toGet(bob_, "fx-text", "notes.txt");
    ASSERT_EQ(0, TQGetFile(f, localPath("pinned.txt").c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_DOWNLOADED));
    // Another key fails.
    TQ_USER *u = nullptr;
    TQ_CONN *c = nullptr;
    ASSERT_EQ(0, tqConnGet(bob_, &u, &c));
    ASSERT_EQ(0, strncmp(c->pinnedKey, "sha256//", 8));
    c->pinnedKey[10] = c->pinnedKey[10] == 'A' ? 'B' : 'A';
    tqConnPut(bob_, c);
    f = toGet(bob_, "fx-text", "notes.txt");
    ASSERT_EQ(0, TQGetFile(f, localPath("pinned2.txt").c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_FAILED));
    EXPECT_EQ(1u, fileLog().size());
}

TEST_F(Files, OnlyAnHttpsBaseUrlIsUsed)
{
    // A name and password before the host would go to the service in the
    // clear as well.
    for (const char *id : {"plain", "local", "nohost", "nourl", "withlogin"}) {
        SCOPED_TRACE(id);
        RKMM_HANDLE user = 0;
        Seen seen;
        ASSERT_EQ(0, login(id, &user, &seen));
        RKMM_HANDLE f = toGet(user, "fx-text", "notes.txt");
        ASSERT_EQ(0, TQGetFile(f, localPath("url.txt").c_str()));
        EXPECT_TRUE(seen.waitFor(TQ_EVT_FILE_FAILED));
        for (int i = 0; i < 200 && statusOf(f) != TQ_FILE_DOWNLOAD_FAILED; i++) tqOsSleep(10);
        EXPECT_EQ(TQ_FILE_DOWNLOAD_FAILED, statusOf(f));
        TQReleaseFile(&files_.back());
        files_.pop_back();
        TQReleaseUser(&user);
    }
    EXPECT_TRUE(fileLog().empty());
    EXPECT_FALSE(exists(localPath("url.txt")));
}

// A pass of the monitor that took a failed transfer out of the queue and has
// yet to release its file: the release of the file's user waits for it
// rather than freeing the user the file's release still reaches.
std::atomic<bool> gUserReleaseWaited{false};
std::atomic<bool> gHoldFinishing{false};
void holdFinishingUntilReleaseWaits(const char *pause, uint32_t, uint64_t)
{
    if (!pause) return;
    if (!strcmp(pause, "waiting for finishing transfers")) gUserReleaseWaited = true;
    if (!strcmp(pause, "finishing transfers") && gHoldFinishing.exchange(false))
        for (int i = 0; i < 500 && !gUserReleaseWaited; i++) tqOsSleepOfSystem(10);
}

TEST_F(Files, ReleasingAUserWaitsForTheTransfersBeingFinished)
{
    RKMM_HANDLE user = 0;
    Seen seen;
    ASSERT_EQ(0, login("plain", &user, &seen));
    RKMM_HANDLE f = toGet(user, "fx-text", "notes.txt");
    gUserReleaseWaited = false;
    gHoldFinishing = true;
    TQOS_SLEEP_HOOK before = tqOsSetSleepHook(holdFinishingUntilReleaseWaits);
    ASSERT_EQ(0, TQGetFile(f, localPath("url.txt").c_str()));
    EXPECT_TRUE(seen.waitFor(TQ_EVT_FILE_FAILED));
    for (int i = 0; i < 200 && statusOf(f) != TQ_FILE_DOWNLOAD_FAILED; i++) tqOsSleep(10);
    TQReleaseFile(&files_.back());
    files_.pop_back();
    // The monitor's pass holds the entry until this release waits for it.
    for (int i = 0; i < 500 && gHoldFinishing; i++) tqOsSleep(10);
    EXPECT_FALSE(gHoldFinishing.load());
    TQReleaseUser(&user);
    tqOsSetSleepHook(before);
    EXPECT_TRUE(gUserReleaseWaited.load());
}

// ---- requests and their checks

TEST_F(Files, GetfileRepliesWithoutTheirFields)
{
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    struct Case {
        const char *fields;
        int result;
        uint16_t status;
        bool token;
    } cases[] = {
        // No size: the token and hash are kept, status 6.
        {R"([{"tag":134,"type":15,"items":[{"tag":356,"type":10,"text":"t"},{"tag":348,"type":10,"text":"h"}]}])",
         TQ_ERR_FILE_STATUS, TQ_FILE_TO_GET, true},
        {R"([{"tag":134,"type":15,"items":[{"tag":356,"type":10,"text":"t"},{"tag":348,"type":10,"text":"h"},{"tag":349,"type":10,"text":"5368709120"}]}])",
         TQ_ERR_FILE_STATUS, TQ_FILE_TO_GET, true},
        {R"([{"tag":134,"type":15,"items":[{"tag":356,"type":10,"text":"t"},{"tag":348,"type":10,"text":"h"},{"tag":349,"type":10,"text":"12x"}]}])",
         TQ_ERR_FILE_STATUS, TQ_FILE_TO_GET, true},
        {R"([{"tag":134,"type":15,"items":[{"tag":348,"type":10,"text":"h"}]}])", TQ_ERR_FILE_STATUS, TQ_FILE_TO_GET,
         false},
        {R"([{"tag":134,"type":15,"items":[{"tag":356,"type":10,"text":"t"},{"tag":348,"type":10,"text":"h"},{"tag":349,"type":10,"text":"4294967295"}]}])",
         0, TQ_FILE_READY, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        control(std::string(R"(set {"command":"getfile","times":1,"fields":)") + c.fields + "}");
        RKMM_HANDLE f = toGet(bob_, "fx-text", "notes.txt");
        EXPECT_EQ(c.result, TQCheckFileForDownload(f));
        EXPECT_EQ(c.status, statusOf(f));
        char hash[16];
        EXPECT_EQ(0, TQGetFileHash(f, hash, sizeof hash));
        EXPECT_STREQ(c.token ? "h" : "", hash);
    }
    // Ready files download on request; others are refused.
    RKMM_HANDLE f = toGet(bob_, "fx-text", "notes.txt");
    EXPECT_EQ(TQ_ERR_FILE_STATUS, TQDownloadFile(f, localPath("d.txt").c_str()));
    EXPECT_EQ(0, TQCheckFileForDownload(f));
    EXPECT_EQ(TQ_FILE_READY, statusOf(f));
    EXPECT_EQ(TQ_ERR_FILE_STATUS, TQCheckFile(f));
    EXPECT_EQ(0, TQDownloadFile(f, localPath("d.txt").c_str()));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_DOWNLOADED));
    for (int i = 0; i < 200 && statusOf(f) != TQ_FILE_DOWNLOADED; i++) tqOsSleep(10);
    EXPECT_EQ(0, TQCheckFile(f));
    // A changed file no longer matches, and stays downloaded.
    writeFile(localPath("d.txt"), "changed");
    EXPECT_EQ(TQ_ERR_HASH, TQCheckFile(f));
    EXPECT_EQ(TQ_FILE_DOWNLOADED, statusOf(f));
}

// The size an offer named bounds the download: a "getfile" reply cannot
// raise it, and nothing is fetched or written then.
TEST_F(Files, TheOfferedSizeBoundsTheDownload)
{
    ASSERT_EQ(0, login("alice", &alice_, &aliceSeen_));
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    std::string source = localPath("ten.bin");
    writeFile(source, pattern(10, 4));
    ASSERT_EQ(0, offer(named(alice_, source)));
    ASSERT_TRUE(aliceSeen_.waitFor(TQ_EVT_FILE_UPLOADED));
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_RECEIVE_FILE));
    RKMM_HANDLE got = bobSeen_.offeredAt(0);
    ASSERT_NE(0u, got);
    control(R"(set {"command":"getfile","times":1,"fields":[{"tag":134,"type":15,"items":[)"
            R"({"tag":356,"type":10,"text":"t"},{"tag":348,"type":10,"text":"h"},)"
            R"({"tag":349,"type":10,"text":"4294967295"}]}]})");
    std::string target = localPath("ten-received.bin");
    EXPECT_EQ(TQ_ERR_FILE_STATUS, TQGetFile(got, target.c_str()));
    uint32_t size = 0;
    EXPECT_EQ(0, TQGetFileSize(got, &size));
    EXPECT_EQ(10u, size);
    EXPECT_NE(TQ_FILE_DOWNLOADING, statusOf(got));
    EXPECT_EQ(0, bobSeen_.count(TQ_EVT_FILE_DOWNLOADED));
    EXPECT_FALSE(exists(target));
}

TEST_F(Files, OfferedNamesAreSafeLeavesButTravelAsReceived)
{
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));
    RKMM_HANDLE f = toGet(bob_, "fx-gen", "..\\..\\Windows\\system.ini");
    EXPECT_EQ("system.ini", nameOf(f));
    ASSERT_EQ(0, TQGetFileByID(f, "fx-text", "C:aux.txt", localPath("by-id.txt").c_str()));
    std::string log = control("log");
    EXPECT_NE(std::string::npos, log.find("C:aux.txt")) << log;
    ASSERT_TRUE(bobSeen_.waitFor(TQ_EVT_FILE_DOWNLOADED));
    EXPECT_EQ(localPath("by-id.txt"), nameOf(f));
    uint16_t open = 9;
    EXPECT_EQ(0, TQOpenFileAfterDownload(f, &open));
    EXPECT_EQ(0, open);
}

TEST_F(Files, NamingTheLocalFile)
{
    ASSERT_EQ(0, login("alice", &alice_, &aliceSeen_)); // limit 4096 KB
    ASSERT_EQ(0, login("bob", &bob_, &bobSeen_));       // no limit
    std::string exact = localPath("exact.bin"), over = localPath("over.bin");
    writeFile(exact, std::string(4096u * 1024, 'x'));
    writeFile(over, std::string(4096u * 1024 + 1, 'x'));
    int r = -1;
    named(alice_, exact, &r);
    EXPECT_EQ(0, r);
    RKMM_HANDLE f = named(alice_, over, &r);
    EXPECT_EQ(TQ_ERR_TOO_LARGE, r);
    EXPECT_EQ(TQ_FILE_NEW, statusOf(f));
    named(bob_, over, &r);
    EXPECT_EQ(0, r);

    // 4 GiB and more are refused whatever the limit.
    std::string huge = localPath("huge.bin");
    RKIO_FILE io;
    ASSERT_EQ(0, RkioOpen(huge.c_str(), RKIO_CREATE | RKIO_TRUNCATE, &io, 0));
    uint64_t at = 0;
    uint32_t wrote = 0;
    ASSERT_EQ(0u, tqOsFileSeek(io.handle, 1ll << 32, TQOS_SEEK_SET, &at));
    ASSERT_EQ(0u, tqOsFileWrite(io.handle, "x", 1, &wrote));
    RkioClose(&io);
    named(bob_, huge, &r);
    EXPECT_EQ(TQ_ERR_TOO_LARGE, r);
    RkioDelete(huge.c_str());

    // Paths up to their buffer.
    std::string path1023(1023, 'p'), path1024(1024, 'p');
    named(bob_, path1023, &r);
    EXPECT_EQ(TQ_ERR_FILE_NOT_FOUND, r);
    named(bob_, path1024, &r);
    EXPECT_EQ(TQ_ERR_TOO_LONG, r);
    named(bob_, localPath("missing.bin"), &r);
    EXPECT_EQ(TQ_ERR_FILE_NOT_FOUND, r);
    RKMM_HANDLE nora = 0;
    Seen seen;
    ASSERT_EQ(0, login("nora", &nora, &seen));
    named(nora, exact, &r);
    EXPECT_EQ(TQ_ERR_NO_RIGHT, r);
    TQReleaseUser(&nora);

    // With UTF-16 at the interface: 1018 bytes after the marker, and a
    // name that is not ASCII.
    TQSetTextEncoding(1);
    auto wide = [](const std::string &utf8) {
        std::vector<TQWCHAR> w;
        for (size_t i = 0; i < utf8.size();) {
            unsigned char c = (unsigned char)utf8[i];
            uint32_t cp = c < 0x80 ? c : c < 0xE0 ? ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F)
                                                  : ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            i += c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
            w.push_back((TQWCHAR)cp);
        }
        w.push_back(0);
        return w;
    };
    std::string marked = std::string(RKIO_WIDE_MARKER) + localPath("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC.bin");
    ASSERT_EQ(0, RkioOpen(marked.c_str(), RKIO_CREATE | RKIO_TRUNCATE, &io, 0));
    ASSERT_EQ(0u, tqOsFileWrite(io.handle, "abc", 3, &wrote));
    RkioClose(&io);
    RKMM_HANDLE w = blank(bob_);
    EXPECT_EQ(0, TQSetFilename(w, wide(localPath("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC.bin")).data()));
    uint32_t size = 0;
    EXPECT_EQ(0, TQGetFileSize(w, &size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(TQ_ERR_TOO_LONG, TQSetFilename(w, wide(std::string(1019, 'p')).data()));
    EXPECT_EQ(TQ_ERR_FILE_NOT_FOUND, TQSetFilename(w, wide(std::string(1018, 'p')).data()));
    TQSetTextEncoding(0);
    RkioDelete(marked.c_str());

    // The digest of a file against a text.
    char hash[128];
    EXPECT_EQ(0, TQGetFileHash(files_.front(), hash, sizeof hash));
    uint32_t match = 7;
    EXPECT_EQ(0, TQDoesHashMatch(exact.c_str(), hash, &match));
    EXPECT_EQ(1u, match);
    EXPECT_EQ(0, TQDoesHashMatch(exact.c_str(), nullptr, &match));
    EXPECT_EQ(0u, match);
    // Offers need a named file.
    RKMM_HANDLE fresh = blank(alice_);
    EXPECT_EQ(TQ_ERR_FILE_STATUS, offer(fresh));
    EXPECT_EQ(TQ_ERR_FILE_STATUS, TQSendFile(fresh));
}

TEST_F(Files, RightsFromTheLoginReply)
{
    ASSERT_EQ(0, login("alice", &alice_, &aliceSeen_));
    RKMM_HANDLE nora = 0;
    Seen seen;
    ASSERT_EQ(0, login("nora", &nora, &seen));
    tqTestExpectGets(alice_, {{"allowed", TQCanFileTransfer, 1}, {"limit", TQGetFileSizeLimit, 4096}});
    tqTestExpectGets(nora, {{"allowed", TQCanFileTransfer, 0}, {"limit", TQGetFileSizeLimit, 0}});
    TQReleaseUser(&nora);
}

// ---- without a server

TEST(FileNames, SafeLeaves)
{
    const std::pair<const char *, const char *> cases[] = {
        {"report.txt", "report.txt"},
        {"..\\..\\Windows\\system.ini", "system.ini"},
        {"/etc/passwd", "passwd"},
        {"C:evil.exe", "evil.exe"},
        {"C:\\dir\\x.txt", "x.txt"},
        {"ab:c*d?e\"f<g>h|i", "ab_c_d_e_f_g_h_i"},
        {"tab\there\x01", "tab_here_"},
        {"trailing. . .", "trailing"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Lpt9.tar.gz", "_Lpt9.tar.gz"},
        {"COM0", "_COM0"},
        {"lpt0.log", "_lpt0.log"},
        {"COM\xC2\xB9", "_COM\xC2\xB9"},
        {"LPT\xC2\xB3.txt", "_LPT\xC2\xB3.txt"},
        {"COM\xC2\xB4", "COM\xC2\xB4"},
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"nul .txt", "_nul .txt"},
        {"", "file"},
        {".", "file"},
        {"..", "file"},
        {"dir/", "file"},
        {"gr\xC3\xBC\xC3\x9F.txt", "gr\xC3\xBC\xC3\x9F.txt"},
    };
    for (auto &c : cases) {
        char out[64];
        tqFileSafeLeaf(c.first, out, sizeof out);
        EXPECT_STREQ(c.second, out) << c.first;
    }
}

// A name whose bytes are over-long forms of ".", "\", "/" and ":" (or a
// stray continuation byte that decodes to one) is made safe as the reader
// decodes it: in UTF-16 the export's text is a safe leaf, and in UTF-8 the
// bytes it gives decode to that same leaf.
TEST(FileNames, OverlongFormsAreMadeSafeAfterDecoding)
{
    const std::pair<const char *, const char *> cases[] = {
        {"\xC0\xAE\xC0\xAE\xC1\x9C\xC0\xAE\xC0\xAE\xC1\x9Cwin.ini", "win.ini"},     // ..\..\ as C0/C1 forms
        {"\xE0\x80\xAE\xE0\x80\xAE\xE0\x80\xAFwin.ini", "win.ini"},                 // ../ as three-byte forms
        {"C\xC0\xBA\xC1\x9C" "evil.exe", "evil.exe"},                             // C:\ with its ":" and "\"
        {"x.txt\xC0\xBAstream", "x.txt_stream"},                                   // an alternate stream
        {"\x80\xAF\x80\xAF" "etc\x80\xAFpasswd", "passwd"},                        // stray continuation bytes
        {"report\xC0\xAE", "report"},                                              // a trailing "."
        {"\xC0\xAE", "file"},
        {"CON\xC0\xAEtxt", "_CON.txt"},
        {"COM\xC2\xB2\xC0\xAElog", "_COM\xC2\xB2.log"},
        {"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt"},
    };
    ASSERT_EQ(0, TQInitialize());
    auto utf16 = [](const char *utf8) {
        std::vector<TQWCHAR> w(UTF8CharCount(utf8));
        UTF8ToUnicode(utf8, w.data());
        return std::vector<TQWCHAR>(w.begin(), w.end() - 1);
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.second);
        RKMM_HANDLE file = 0;
        TQ_FILE *f = nullptr;
        ASSERT_EQ(0, tqFileNew(&file, &f));
        ASSERT_EQ(0, tqFileSetText(&f->name, c.first));
        RKMM_UNLOCK(file);
        char bytes[128] = "";
        EXPECT_EQ(0, TQGetFilename(file, bytes, sizeof bytes));
        EXPECT_STREQ(c.second, bytes);
        EXPECT_EQ(utf16(c.second), utf16(bytes)) << "the UTF-8 text decodes to the safe leaf";
        TQSetTextEncoding(1);
        TQWCHAR wide[128] = {};
        EXPECT_EQ(0, TQGetFilename(file, wide, 128));
        TQSetTextEncoding(0);
        EXPECT_EQ(utf16(c.second), std::vector<TQWCHAR>(wide, wide + UnicodeLength(wide)));
        EXPECT_EQ(0, TQReleaseFile(&file));
    }
    // A buffer too small for the last character ends before it, so that a
    // device name with a character cut off is still seen.
    char out[8];
    tqFileSafeLeaf("CON\xC3\xA9\xC3\xA9", out, sizeof out);
    EXPECT_STREQ("CON\xC3\xA9", out);
    tqFileSafeLeaf("CON\xE2\x82\xAC", out, 6);
    EXPECT_STREQ("_CON", out);
    TQDeInitialize();
}

TEST(FileObjects, AnEventKeepsItsFile)
{
    ASSERT_EQ(0, TQInitialize());
    RKMM_HANDLE file = 0, event = 0, copy = 0;
    TQ_FILE *f = nullptr;
    ASSERT_EQ(0, tqFileNew(&file, &f));
    EXPECT_EQ(0, tqFileSetText(&f->token, "secret"));
    RKMM_UNLOCK(file);
    TQ_EVENT *e = nullptr;
    ASSERT_EQ(0, tqEventCreate(TQ_EVT_RECEIVE_FILE, 1, &event, &e));
    ASSERT_EQ(0, tqEventSetObject(e, TQ_EVOBJ_FILE, file));
    RKMM_UNLOCK(event);
    RKMM_HANDLE held = file;
    EXPECT_EQ(0, TQReleaseFile(&file));
    EXPECT_EQ(0u, file);
    uint16_t status = 9;
    EXPECT_EQ(0, TQGetFileStatus(held, &status));
    EXPECT_EQ(0, TQGetEventFile(event, &copy));
    EXPECT_EQ(held, copy);
    EXPECT_EQ(0, TQReleaseFile(&copy));
    // The event's release frees the file (the memory test sees no leak).
    EXPECT_EQ(0, TQReleaseEvent(&event));
    // Copies count; null ones are no error.
    EXPECT_EQ(TQ_ERR_ARG, TQCopyFile(held, nullptr));
    EXPECT_EQ(0, TQCopyFile(0, &copy));
    EXPECT_EQ(0u, copy);
    EXPECT_EQ(0, TQReleaseFile(nullptr));
    TQDeInitialize();
}

// The digest made beside a download is the SHA-512 of every byte added, in
// order, whatever the pieces: empty, within a block, across blocks, and more
// than the ring holds; one left without finishing ends its thread.
TEST(FileDigest, IsTheDigestOfTheBytesInOrder)
{
    const size_t sizes[] = {0, 1, TQ_HASH_BLOCK - 1, TQ_HASH_BLOCK, TQ_HASH_BLOCK + 1,
                            TQ_HASH_BLOCK * (TQ_HASH_BLOCKS + 3) + 12345};
    const size_t pieces[] = {1, 1000, 65535, TQ_HASH_BLOCK * 3};
    for (size_t size : sizes) {
        std::string bytes(size, 0);
        for (size_t i = 0; i < size; i++) bytes[i] = (char)(i * 131 + (i >> 12));
        unsigned char want[64];
        unsigned int wantSize = 0;
        EVP_Digest(bytes.data(), bytes.size(), want, &wantSize, EVP_sha512(), nullptr);
        for (size_t piece : pieces) {
            if (piece == 1 && size > TQ_HASH_BLOCK + 1) continue;
            SCOPED_TRACE("size " + std::to_string(size) + ", pieces of " + std::to_string(piece));
            TQ_FILE_HASH hash;
            ASSERT_TRUE(hash.begin());
            for (size_t at = 0; at < size; at += piece)
                ASSERT_TRUE(hash.add(bytes.data() + at, std::min(piece, size - at)));
            unsigned char got[64];
            ASSERT_TRUE(hash.finish(got));
            EXPECT_EQ(0, memcmp(want, got, sizeof got));
        }
    }
    TQ_FILE_HASH left;
    ASSERT_TRUE(left.begin());
    std::string some(TQ_HASH_BLOCK * 2 + 7, 'x');
    EXPECT_TRUE(left.add(some.data(), some.size()));
}
