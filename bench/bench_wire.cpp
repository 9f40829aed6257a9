// The wire codec on a large realistic message: a contact list of 5,000
// entries with nested details, encoded as a request and decoded as a reply
// and as an event. Each codec benchmark reports its bytes per second and
// its time per byte and per contact (benchmeasure.h).
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "benchcontacts.h"
#include "benchmeasure.h"
#include "srvwire.h"
#include "tqmemstream.h"

namespace {

using tqsrv::Field;
constexpr int kContacts = 5000;

std::vector<Field> contactList()
{
    std::vector<Field> items;
    for (int i = 0; i < kContacts; i++) items.push_back(benchContact(i));
    return {Field::textField(193, "42"), Field::textField(194, "0"), Field::list(6016, items, 17)};
}

// The same contact list as an engine field list, for the request writer.
RKF_FIELD *engineList(const std::vector<Field> &fields)
{
    RKF_FIELD *list = nullptr;
    for (const Field &f : fields) {
        uintptr_t value = (uintptr_t)f.value;
        if (tqsrv::isTextType(f.type)) {
            char *t = nullptr;
            tqStrDup(&t, f.text.c_str(), 0);
            value = reinterpret_cast<uintptr_t>(t);
        } else if (tqsrv::isListType(f.type)) {
            value = reinterpret_cast<uintptr_t>(engineList(f.items));
        }
        tqFieldAdd(&list, f.tag, 0, f.method, 0, value, f.type);
    }
    return list;
}

void BM_RequestEncode(benchmark::State &state)
{
    RKF_FIELD *list = engineList(contactList());
    TqMemStream m;
    tqTcpWriteRequest(&m.stream, "setcontacts", nullptr, 0, list);
    size_t bytes = m.sent.size();
    m.sent.reserve(bytes);
    measure(state, bytes, kContacts, [] {}, [&] {
        m.sent.clear();
        if (tqTcpWriteRequest(&m.stream, "setcontacts", nullptr, 0, list)) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(m.sent.data());
    }, [] {});
    tqFieldListFree(&list);
}

void BM_ReplyDecode(benchmark::State &state)
{
    std::string reply = tqsrv::writeReply(contactList());
    RKF_FIELD *list = nullptr;
    measure(state, reply.size(), kContacts, [] {}, [&] {
        TqMemStream m;
        m.setInput(reply);
        TQ_REPLY_HEAD head;
        if (tqTcpReadReply(&m.stream, nullptr, 0, &head, &list)) state.SkipWithError("read failed");
    }, [&] { tqFieldListFree(&list); });
}

void BM_EventDecode(benchmark::State &state)
{
    std::string event = tqsrv::writeEvent(contactList()).substr(4);
    RKF_FIELD *list = nullptr;
    measure(state, event.size(), kContacts, [] {}, [&] {
        TqMemStream m;
        m.setInput(event);
        if (tqTcpReadEventFields(&m.stream, &list)) state.SkipWithError("read failed");
    }, [&] { tqFieldListFree(&list); });
}

} // namespace

BENCHMARK(BM_RequestEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
