// A results page of the archive made into its hit list (tqArcResultsCreate)
// at 500, 2,000 and 5,863 hits (as many as a page holds), short hits and
// long ones: the time per byte and per hit (benchmeasure.h) stays flat from
// one size to the next when the page is read in one pass.
#include <benchmark/benchmark.h>

#include <string>

#include "benchmeasure.h"
#include "tqclient/cmsgpres/archive/tqarc.h"

namespace {

std::string page(int hits, size_t summary)
{
    std::string x = "<results>";
    for (int i = 1; i <= hits; i++) {
        std::string hit = "<conv time=\"5f5e1000\" type=\"1\" cid=\"{00000001-0002-0003-0004-000500060007}\">" +
                          std::string(summary, 'w') + "</conv><part><usr oid=\"cn=u" + std::to_string(i) +
                          "\"/></part><aid>" + std::to_string(i) + "</aid>";
        x += "<hit number=\"" + std::to_string(i) + "\"><iteminfo len=\"" + std::to_string(hit.size()) + "\">" + hit +
             "</iteminfo></hit>";
    }
    return x + "</results>";
}

void BM_ResultsPage(benchmark::State &state)
{
    const int hits = (int)state.range(0);
    const std::string xml = page(hits, (size_t)state.range(1));
    RKMM_HANDLE results = 0;
    measure(
        state, xml.size(), (size_t)hits, [] {},
        [&] {
            if (tqArcResultsCreate(1, (uint32_t)hits, xml.c_str(), &results)) state.SkipWithError("no page");
        },
        [&] { TQArcReleaseResults(&results); });
}
BENCHMARK(BM_ResultsPage)->ArgsProduct({{500, 2000, 5863}, {16, 400}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
