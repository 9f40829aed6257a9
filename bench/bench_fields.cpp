// Field lists at three sizes: adds, the merge of a one-entry reply into a
// stored contact list and an update applied to it, freeing, and the decode
// of a contact-list reply from memory and through a loopback TCP socket pair
// with the engine's own socket stream. Every benchmark reports its time per
// byte and per item (benchmeasure.h): the bytes are the list's encoded size
// for the list operations and the reply's size for the decodes, the items
// the list's entries or the reply's contacts. Growth is linear when the
// time per item stays flat from one size to the next.
//
// A list holds at most 5,863 fields, so adds, merge and update stop at
// that size; the 50,000-contact reply carries its contacts in ten lists.
#include <benchmark/benchmark.h>
#include <string.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <string>
#include <thread>
#include <vector>

#include "base/fields/fbasestore.h"
#include "benchcontacts.h"
#include "benchmeasure.h"
#include "platform/tqossock.h"
#include "srvwire.h"
#include "svrtk/tcpip/sv_tcp.h"
#include "tqclient/cmsgpres/connection/tqtcpstream.h"
#include "tqmemstream.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using tqsrv::Field;

// The encoded size of a list: the bytes it stands for.
size_t encodedSize(RKF_FIELD *list)
{
    TqMemStream m;
    tqTcpWriteFields(&m.stream, list);
    return m.sent.size();
}

uintptr_t text(const std::string &s)
{
    char *t = nullptr;
    tqStrDup(&t, s.c_str(), 0);
    return reinterpret_cast<uintptr_t>(t);
}

void addText(RKF_FIELD **list, uint16_t tag, const std::string &s, uint8_t method = 0)
{
    tqFieldAdd(list, tag, 0, method, 0, text(s), RKF_TYPE_TEXT);
}

// One contact-list entry: a folder for every 50th, else a contact in one of
// the folders, positions repeating so that ties occur.
RKF_FIELD *entry(int i, int folders, uint16_t *tag)
{
    RKF_FIELD *e = nullptr;
    bool folder = i % 50 == 0;
    addText(&e, 146, std::to_string(i + 1));
    addText(&e, 147, folder ? "0" : std::to_string((i / 50) % folders * 50 + 1));
    addText(&e, 149, std::to_string((i * 7) % 97));
    addText(&e, 150, folder ? "1" : "2");
    addText(&e, 151, (folder ? "Folder " : "User Number ") + std::to_string(i));
    if (!folder) {
        addText(&e, 153, "cn=user" + std::to_string(i) + ",ou=people,o=example");
        addText(&e, 154, "user" + std::to_string(i) + "@example.net");
    }
    *tag = folder ? 126 : 127;
    return e;
}

// A stored list of n contact-list entries in the structured form, with a
// few settings beside them.
RKF_FIELD *storedList(int n)
{
    RKF_FIELD *entries = nullptr;
    int folders = n / 50 + 1;
    for (int i = 0; i < n; i++) {
        uint16_t tag = 0;
        RKF_FIELD *e = entry(i, folders, &tag);
        tqFieldAdd(&entries, tag, 1, 0, 0, reinterpret_cast<uintptr_t>(e), RKF_TYPE_LIST);
    }
    RKF_FIELD *list = nullptr;
    addText(&list, 194, "0");
    addText(&list, 69, "sound:on");
    tqFieldAdd(&list, 132, (uint32_t)n, 0, 0, reinterpret_cast<uintptr_t>(entries), RKF_TYPE_LIST);
    return list;
}

// The reply to adding one contact: one structured entry with method 5.
RKF_FIELD *addContactReply(int n)
{
    RKF_FIELD *e = nullptr;
    addText(&e, 146, std::to_string(n + 1));
    addText(&e, 147, "1");
    addText(&e, 149, "3");
    addText(&e, 150, "2");
    addText(&e, 151, "New Contact");
    RKF_FIELD *entries = nullptr;
    tqFieldAdd(&entries, 127, 1, 5, 0, reinterpret_cast<uintptr_t>(e), RKF_TYPE_LIST);
    RKF_FIELD *reply = nullptr;
    addText(&reply, 193, "12");
    addText(&reply, 194, "0");
    tqFieldAdd(&reply, 132, 1, 0, 0, reinterpret_cast<uintptr_t>(entries), RKF_TYPE_LIST);
    return reply;
}

// Sizes that fit in one list.
void listSizes(benchmark::internal::Benchmark *b)
{
    b->Arg(500)->Arg(5000)->Arg(RKF_MAX_FIELDS - 3)->Unit(benchmark::kMillisecond);
}

void BM_Adds(benchmark::State &state)
{
    int n = (int)state.range(0);
    RKF_FIELD *list = nullptr;
    for (int i = 0; i < n; i++) tqFieldAdd(&list, 300, 0, 0, 0, (uintptr_t)i, RKF_TYPE_LONG);
    size_t bytes = encodedSize(list);
    tqFieldListFree(&list);
    measure(state, bytes, (size_t)n, [] {}, [&] {
        for (int i = 0; i < n; i++) tqFieldAdd(&list, 300, 0, 0, 0, (uintptr_t)i, RKF_TYPE_LONG);
        benchmark::DoNotOptimize(list);
    }, [&] { tqFieldListFree(&list); });
}

void BM_Merge(benchmark::State &state)
{
    int n = (int)state.range(0);
    RKF_FIELD *model = storedList(n);
    size_t bytes = encodedSize(model);
    RKF_FIELD *stored = nullptr, *reply = nullptr;
    measure(state, bytes, (size_t)n, [&] {
        tqFieldListCopy(&stored, model);
        reply = addContactReply(n);
    }, [&] {
        if (tqFieldListMergeReply(&stored, &reply)) state.SkipWithError("merge failed");
    }, [&] {
        tqFieldListFree(&stored);
        tqFieldListFree(&reply);
    });
    tqFieldListFree(&model);
}

void BM_ApplyUpdate(benchmark::State &state)
{
    // The packed form the merge applies to: one text per entry; the update
    // removes the last entry by its text and adds a new one.
    int n = (int)state.range(0);
    RKF_FIELD *model = storedList(n);
    tqPackEntryTexts(&model);
    RKF_FIELD *packed = nullptr;
    tqFieldListCopy(&packed, model, 0);
    tqFieldListFree(&model);
    RKF_FIELD *texts = reinterpret_cast<RKF_FIELD *>(tqFieldFind(89, packed)->value);
    const char *last = reinterpret_cast<const char *>(texts[tqFieldCount(texts) - 1].value);
    RKF_FIELD *update = nullptr;
    addText(&update, 89, last, 2);
    addText(&update, 89, std::to_string(n + 1) + ";1;3;2;New Contact;;;", 5);
    size_t bytes = encodedSize(packed);
    RKF_FIELD *list = nullptr;
    measure(state, bytes, (size_t)n, [&] { tqFieldListCopy(&list, packed); }, [&] {
        if (tqFieldListApplyUpdate(&list, update)) state.SkipWithError("update failed");
    }, [&] { tqFieldListFree(&list); });
    tqFieldListFree(&update);
    tqFieldListFree(&packed);
}

// ---- the reply decode ------------------------------------------------------

// A reply with n contacts, at most 5,000 to a list.
std::string contactReply(int n)
{
    std::vector<Field> fields = {Field::textField(193, "42"), Field::textField(194, "0")};
    for (int start = 0; start < n; start += 5000) {
        std::vector<Field> items;
        for (int i = start; i < n && i < start + 5000; i++) items.push_back(benchContact(i));
        fields.push_back(Field::list(6016, items, 17));
    }
    return tqsrv::writeReply(fields);
}

void replySizes(benchmark::internal::Benchmark *b) { b->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond); }

void BM_ReplyDecodeMemory(benchmark::State &state)
{
    std::string reply = contactReply((int)state.range(0));
    RKF_FIELD *list = nullptr;
    measure(state, reply.size(), (size_t)state.range(0), [] {}, [&] {
        // A stream whose read-ahead holds the whole reply, as the socket
        // stream's does for a reply that has arrived.
        TQ_STREAM s = {};
        s.ahead = reinterpret_cast<const uint8_t *>(reply.data());
        s.aheadEnd = s.ahead + reply.size();
        TQ_REPLY_HEAD head;
        if (tqTcpReadReply(&s, nullptr, 0, &head, &list)) state.SkipWithError("read failed");
    }, [&] { tqFieldListFree(&list); });
}

// A connected loopback TCP pair: the engine's socket record on one end, a
// plain descriptor on the other.
struct LoopbackPair {
    RKMM_HANDLE service = 0;
    SV_TCP_SOCKET sock = {};
    TQOS_SOCKET peer = TQOS_NO_SOCKET;
    TQ_STREAM stream = {};

    bool open()
    {
        if (svTcpLoad(nullptr, nullptr, &service, 1)) return false;
        TQOS_SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener, (sockaddr *)&a, sizeof a) || listen(listener, 1) ||
            getsockname(listener, (sockaddr *)&a, &len))
            return false;
        sock.sock = TQOS_NO_SOCKET;
        if (svTcpConnect(service, "127.0.0.1", ntohs(a.sin_port), 10, 30, 0, &sock)) return false;
        peer = accept(listener, nullptr, nullptr);
        tqOsSockClose(listener);
        return peer != TQOS_NO_SOCKET && tqTcpStreamOpen(&stream, &sock) == 0;
    }
    ~LoopbackPair()
    {
        tqTcpStreamClose(&stream);
        if (sock.sock != TQOS_NO_SOCKET) svTcpClose(&sock);
        if (peer != TQOS_NO_SOCKET) tqOsSockClose(peer);
        if (service) svTcpUnload(&service);
    }
};

void BM_ReplyDecodeSocket(benchmark::State &state)
{
    std::string reply = contactReply((int)state.range(0));
    LoopbackPair pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback pair");
        return;
    }
    RKF_FIELD *list = nullptr;
    std::thread writer;
    measure(state, reply.size(), (size_t)state.range(0), [&] {
        writer = std::thread([&] {
            for (size_t done = 0; done < reply.size();) {
                intptr_t n = tqOsSockSend(pair.peer, reply.data() + done, reply.size() - done);
                if (n <= 0) break;
                done += (size_t)n;
            }
        });
    }, [&] {
        TQ_REPLY_HEAD head;
        if (tqTcpReadReply(&pair.stream, nullptr, 0, &head, &list)) state.SkipWithError("read failed");
    }, [&] {
        writer.join();
        tqFieldListFree(&list);
    });
}

void BM_FreeDecoded(benchmark::State &state)
{
    std::string reply = contactReply((int)state.range(0));
    RKF_FIELD *list = nullptr;
    measure(state, reply.size(), (size_t)state.range(0), [&] {
        TqMemStream m;
        m.setInput(reply);
        TQ_REPLY_HEAD head;
        tqTcpReadReply(&m.stream, nullptr, 0, &head, &list);
    }, [&] { tqFieldListFree(&list); }, [] {});
}

} // namespace

BENCHMARK(BM_Adds)->Apply(listSizes);
BENCHMARK(BM_Merge)->Apply(listSizes);
BENCHMARK(BM_ApplyUpdate)->Apply(listSizes);
BENCHMARK(BM_ReplyDecodeMemory)->Apply(replySizes);
BENCHMARK(BM_ReplyDecodeSocket)->Apply(replySizes);
BENCHMARK(BM_FreeDecoded)->Apply(replySizes);

int main(int argc, char **argv)
{
#if defined(__GLIBC__)
    // Each iteration frees the whole list it built. Left to itself, glibc
    // hands the freed top of the heap back to the system and takes it again
    // in the next iteration (page faults on every fresh page), which at
    // some sizes costs more than the codec; a program that keeps its lists
    // keeps its heap. The allocator keeps what it has for the whole run.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest it takes
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
