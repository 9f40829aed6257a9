// The wire codec on a large realistic message: a contact list of 500, 5,000
// and 50,000 entries with nested details (at most 5,000 to a list, as a
// list holds at most 5,863 fields), encoded as a request and decoded as a
// reply and as an event. Each codec benchmark reports its bytes per second,
// its time per byte and per contact (benchmeasure.h: linear where these stay
// flat across the sizes), and beside them a memcpy of the same bytes in the
// same run (memcpy_ns_per_byte, x_memcpy).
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

std::vector<Field> contactList(int n)
{
    std::vector<Field> fields = {Field::textField(193, "42"), Field::textField(194, "0")};
    for (int start = 0; start < n; start += 5000) {
        std::vector<Field> items;
        for (int i = start; i < n && i < start + 5000; i++) items.push_back(benchContact(i));
        fields.push_back(Field::list(6016, items, 17));
    }
    return fields;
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
    const size_t contacts = (size_t)state.range(0);
    RKF_FIELD *list = engineList(contactList((int)contacts));
    TqMemStream m;
    tqTcpWriteRequest(&m.stream, "setcontacts", nullptr, 0, list);
    size_t bytes = m.sent.size();
    m.sent.reserve(bytes);
    measure(state, bytes, contacts, [] {}, [&] {
        m.sent.clear();
        if (tqTcpWriteRequest(&m.stream, "setcontacts", nullptr, 0, list)) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(m.sent.data());
    }, [] {});
    reportMemcpy(state, bytes);
    tqFieldListFree(&list);
}

void BM_ReplyDecode(benchmark::State &state)
{
    const size_t contacts = (size_t)state.range(0);
    std::string reply = tqsrv::writeReply(contactList((int)contacts));
    RKF_FIELD *list = nullptr;
    measure(state, reply.size(), contacts, [] {}, [&] {
        TqMemStream m;
        m.setInput(reply);
        TQ_REPLY_HEAD head;
        if (tqTcpReadReply(&m.stream, nullptr, 0, &head, &list)) state.SkipWithError("read failed");
    }, [&] { tqFieldListFree(&list); });
    reportMemcpy(state, reply.size());
}

void BM_EventDecode(benchmark::State &state)
{
    const size_t contacts = (size_t)state.range(0);
    std::string event = tqsrv::writeEvent(contactList((int)contacts)).substr(4);
    RKF_FIELD *list = nullptr;
    measure(state, event.size(), contacts, [] {}, [&] {
        TqMemStream m;
        m.setInput(event);
        if (tqTcpReadEventFields(&m.stream, &list)) state.SkipWithError("read failed");
    }, [&] { tqFieldListFree(&list); });
    reportMemcpy(state, event.size());
}

void sizes(benchmark::internal::Benchmark *b) { b->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond); }

} // namespace

BENCHMARK(BM_RequestEncode)->Apply(sizes);
BENCHMARK(BM_ReplyDecode)->Apply(sizes);
BENCHMARK(BM_EventDecode)->Apply(sizes);
BENCHMARK_MAIN();
