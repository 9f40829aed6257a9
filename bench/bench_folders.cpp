// Reading a whole contact list through the engine's exports, as a client
// fills its tree: every contact of a folder by its index, with its DN,
// display name and position, at 500 and 5,000 contacts (in five folders),
// beside one plain pass over the stored list reading the same parts of
// every record. Counters: per_contact_us, and x_pass, the reading's time
// over the pass's in the same run. The reading is linear in the list's
// size when x_pass stays flat from one size to the next; it grows with the
// size when each read walks the list.
//
// Building the list's objects: the first build of a login and the rebuild
// of a second login, then the release of the user object with them, each at
// 2,500 and 5,000 contacts in the same run. Counters: the time per contact
// of each (the best of the rounds), and x_2500, the time per contact at
// 5,000 over that at 2,500: about 1 while a step is linear, about 2 when
// each item costs in proportion to the others.
//
// Meeting new DNs as a directory search's results do: the object of each
// of 2,500 and 5,000 DNs the user has not met, found or made, then the
// same DNs found again. Counters as for the build (new_, found_).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/contacts/tqfolder.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/session/tqsession.h"

namespace {

const int kFolders = 5;

void addRecord(RKF_FIELD **list, uint16_t tag, const std::string &id, const char *parent,
               const std::string &name, int position)
{
    RKF_FIELD *parts = nullptr;
    tqFieldAddText(&parts, 146, id.c_str());
    tqFieldAddText(&parts, 147, parent);
    tqFieldAddText(&parts, 149, std::to_string(position).c_str());
    if (tag == 127) tqFieldAddText(&parts, 153, ("cn=" + name + ",o=example").c_str());
    tqFieldAddText(&parts, 154, name.c_str());
    tqFieldAdd(list, tag, tqFieldCount(parts), 0, 0, (uintptr_t)parts, RKF_TYPE_LIST);
}

// A user whose stored list holds the folders, then the contacts spread
// over them in turn, before any build.
RKMM_HANDLE makeStoredUser(int contacts)
{
    RKMM_HANDLE user = 0;
    if (tqUserCreate(&user, true)) return 0;
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u)) return 0;
    RKF_FIELD *records = nullptr;
    for (int f = 0; f < kFolders; f++)
        addRecord(&records, 126, "f" + std::to_string(f), "0", "Folder " + std::to_string(f), f);
    for (int i = 0; i < contacts; i++) {
        std::string parent = "f" + std::to_string(i % kFolders);
        addRecord(&records, 127, "c" + std::to_string(i), parent.c_str(), "user" + std::to_string(i), i);
    }
    tqFieldAdd(&u->stored, 132, tqFieldCount(records), 0, 0, (uintptr_t)records, RKF_TYPE_LIST);
    tqStrDup(&u->ownDn, "cn=me,o=example", 0);
    tqUserUnlock(user);
    return user;
}

// The same list as the first login builds it.
RKMM_HANDLE makeUser(int contacts)
{
    RKMM_HANDLE user = makeStoredUser(contacts);
    if (user && tqContactListBuild(user)) TQReleaseUser(&user);
    return user;
}

// Every contact of every folder with what a row shows; the number read.
int readAll(RKMM_HANDLE user)
{
    int read = 0;
    RKMM_HANDLE root = 0;
    if (TQGetRootFolder(user, &root)) return 0;
    uint32_t folders = 0;
    TQGetSubFolderCount(root, &folders);
    for (uint32_t f = 0; f < folders; f++) {
        RKMM_HANDLE folder = 0;
        if (TQGetSubFolder(root, f, &folder)) continue;
        uint32_t n = 0;
        TQGetFolderContactsCount(folder, 0, &n);
        for (uint32_t i = 0; i < n; i++) {
            RKMM_HANDLE c = 0;
            if (TQGetFolderContact(folder, i, &c)) continue;
            char dn[256], name[256];
            int32_t position = 0;
            if (!TQGetContactDN(c, dn, sizeof dn) && !TQGetContactDisplayName(c, name, sizeof name) &&
                !TQGetContactSequence(c, &position))
                read++;
            TQReleaseContact(&c);
        }
        TQReleaseFolder(&folder);
    }
    TQReleaseFolder(&root);
    return read;
}

// One pass over the stored records reading the parts a row needs. It takes
// the user lock as a change would, so each reading after it starts without
// what an earlier one may have kept.
int pass(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u)) return 0;
    int seen = 0;
    for (RKF_FIELD *f = tqListRecords(u); f && f->tag; f++) {
        const char *parts[] = {tqListPart(f, 146), tqListPart(f, 147), tqListPart(f, 153), tqListPart(f, 154),
                               tqListPart(f, 149)};
        benchmark::DoNotOptimize(parts);
        seen += f->tag == 127;
    }
    tqUserUnlock(user);
    return seen;
}

double nsOf(int (*fn)(RKMM_HANDLE), RKMM_HANDLE user, int *result)
{
    auto t0 = std::chrono::steady_clock::now();
    *result = fn(user);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ReadWholeList(benchmark::State &state)
{
    int contacts = (int)state.range(0);
    RKMM_HANDLE user = makeUser(contacts);
    if (!user) {
        state.SkipWithError("no user");
        return;
    }
    double readNs = 0, passNs = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        int read = 0, seen = 0;
        readNs += nsOf(readAll, user, &read);
        passNs += nsOf(pass, user, &seen);
        if (read != contacts || seen != contacts) {
            state.SkipWithError("not every contact was read");
            break;
        }
        rounds++;
    }
    if (rounds) {
        state.counters["per_contact_us"] = readNs / rounds / contacts / 1000;
        state.counters["x_pass"] = readNs / passNs;
    }
    TQReleaseUser(&user);
}
BENCHMARK(BM_ReadWholeList)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

double secondsOf(TQRESULT (*build)(RKMM_HANDLE), RKMM_HANDLE user, TQRESULT *result)
{
    auto t0 = std::chrono::steady_clock::now();
    *result = build(user);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The best microseconds per item at 2,500 and 5,000 as name_us_2500,
// name_us_5000, and the one over the other as name_x_2500.
void sizeCounters(benchmark::State &state, const std::string &name, const double best[2])
{
    state.counters[name + "_us_2500"] = best[0];
    state.counters[name + "_us_5000"] = best[1];
    state.counters[name + "_x_2500"] = best[1] / best[0];
}

void BM_BuildList(benchmark::State &state)
{
    const int sizes[2] = {2500, 5000};
    // Best microseconds per contact of the first build and the rebuild.
    double first[2] = {1e300, 1e300}, again[2] = {1e300, 1e300}, release[2] = {1e300, 1e300};
    for (auto _ : state) {
        for (int k = 0; k < 2; k++) {
            state.PauseTiming();
            RKMM_HANDLE user = makeStoredUser(sizes[k]);
            state.ResumeTiming();
            if (!user) {
                state.SkipWithError("no user");
                return;
            }
            TQRESULT r1 = 0, r2 = 0;
            double s1 = secondsOf(tqContactListBuild, user, &r1);
            double s2 = secondsOf(tqContactListRebuild, user, &r2);
            auto t0 = std::chrono::steady_clock::now();
            TQReleaseUser(&user);
            double s3 = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (r1 || r2) {
                state.SkipWithError("a build failed");
                return;
            }
            first[k] = std::min(first[k], s1 * 1e6 / sizes[k]);
            again[k] = std::min(again[k], s2 * 1e6 / sizes[k]);
            release[k] = std::min(release[k], s3 * 1e6 / sizes[k]);
        }
    }
    sizeCounters(state, "first", first);
    sizeCounters(state, "again", again);
    sizeCounters(state, "release", release);
}
BENCHMARK(BM_BuildList)->Unit(benchmark::kMillisecond);

// Microseconds per DN of getting the object of each DN, one by one.
double usPerDn(RKMM_HANDLE user, const std::vector<std::string> &dns, std::vector<RKMM_HANDLE> &out, bool *ok)
{
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < dns.size(); i++) *ok = tqContactGetForDN(user, dns[i].c_str(), &out[i]) == 0 && *ok;
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / dns.size();
}

void BM_NewDns(benchmark::State &state)
{
    const int sizes[2] = {2500, 5000};
    double made[2] = {1e300, 1e300}, found[2] = {1e300, 1e300};
    for (auto _ : state) {
        for (int k = 0; k < 2; k++) {
            state.PauseTiming();
            RKMM_HANDLE user = 0;
            bool ok = tqUserCreate(&user, true) == 0;
            std::vector<std::string> dns;
            for (int i = 0; i < sizes[k]; i++) dns.push_back("cn=found" + std::to_string(i) + ",o=example");
            std::vector<RKMM_HANDLE> first(dns.size()), again(dns.size());
            state.ResumeTiming();
            if (ok) made[k] = std::min(made[k], usPerDn(user, dns, first, &ok));
            if (ok) found[k] = std::min(found[k], usPerDn(user, dns, again, &ok));
            tqContactReleaseMany(first.data(), first.size());
            tqContactReleaseMany(again.data(), again.size());
            TQReleaseUser(&user);
            if (!ok) {
                state.SkipWithError("a DN had no object");
                return;
            }
        }
    }
    sizeCounters(state, "new", made);
    sizeCounters(state, "found", found);
}
BENCHMARK(BM_NewDns)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
