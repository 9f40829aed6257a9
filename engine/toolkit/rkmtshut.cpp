// The memory test's shutdown report: every block still in the slot table,
// either grouped by allocation path (the default) or one report per block,
// then the blocks are freed.
#include <algorithm>
#include <vector>

#include "rkmt.h"
#include "../platform/tqos.h"

namespace {
// Walks the slot table once under the state lock, copies what the report needs out of each live
// block's header, and prints it at shutdown. collect builds the list of Leak records.
// consolidatedReport sorts it so that equal allocation paths lie side by side and folds each run
// into one Path, while perBlockReport prints an entry per record. The same list then drives the
// freeing, so a block that collect leaves out is neither listed nor freed here. Both reports print
// only at level 1 or higher, but the freeing does not depend on the level.
struct Leak {
    unsigned char *block;
    uint32_t alloc;
    uint32_t size; // data size
    const char *file;
    uint32_t line;
    void *const *stack;
};

// Stands for one run of neighbouring records in the sorted list. The minimum fields start at the
// largest 32-bit value, so the first block counted replaces them.
struct Path {
    size_t first; // index of its first block in the sorted list
    uint32_t count = 0;
    uint64_t total = 0;
    uint32_t minSize = 0xFFFFFFFFu, maxSize = 0;
    uint32_t firstAlloc = 0xFFFFFFFFu;
    bool elevens = true; // every size above 11 and a multiple of 11
    int rank = 0;
};

// Orders by allocation path: the call stack when stacks are captured, else
// the allocating file (identity of its text) and line.
int comparePath(const Leak &a, const Leak &b, bool stacks)
{
    if (stacks) {
        // A null stack reads as an immediate end marker, so the loop stops at the first difference
        // or at a shared zero. A stack that is the beginning of a longer one sorts before it. With
        // stacks on, all blocks without a stack fall into one path, whatever their file and line.
        for (size_t i = 0;; i++) {
            uintptr_t x = a.stack ? reinterpret_cast<uintptr_t>(a.stack[i]) : 0;
            uintptr_t y = b.stack ? reinterpret_cast<uintptr_t>(b.stack[i]) : 0;
            if (x != y) return x < y ? -1 : 1;
            if (!x) return 0;
        }
    }
    // Only the pointers are compared, so the same file name held at two addresses makes two paths.
    uintptr_t fa = reinterpret_cast<uintptr_t>(a.file), fb = reinterpret_cast<uintptr_t>(b.file);
    if (fa != fb) return fa < fb ? -1 : 1;
    if (a.line != b.line) return a.line < b.line ? -1 : 1;
    return 0;
}

std::string stackText(void *const *stack)
{
    if (!stack) return std::string();
    int n = 0;
    while (n < kRkmtStackDepth && stack[n]) n++;
    // The buffer has to start as an empty string because rkmtStackFormat appends after the text it
    // finds there.
    std::vector<char> text(kRkmtStackText, '\0');
    rkmtStackFormat(stack, n, text.data(), text.size());
    return std::string(text.data());
}

const char *fileText(const char *file) { return file ? file : "Unknown"; }

// Collects the blocks; damaged ones are reported, and those with a damaged
// header are left out (and never freed).
std::vector<Leak> collect(bool consolidated)
{
    std::vector<Leak> leaks;
    uint32_t capacity = rkmtSlotCapacity();
    // The capacity counts free entries too; those come back as 0 and are skipped.
    for (uint32_t s = 0; s < capacity; s++) {
        RKMM_HANDLE h = rkmtSlotGet(s);
        if (!h) continue;
        unsigned char *b = reinterpret_cast<unsigned char *>(h);
        int problem = rkmtFullCheck(b, false);
        // In the per-block mode any problem, a damaged trailer included, takes the block out of
        // the list and so out of the freeing.
        if (problem && !consolidated) {
            RKMT_BLOCK_INFO info;
            info.handle = h;
            rkmtReport(RKMT_P_CLOSE_CORRUPT, 1, "RkmmClose", &info, nullptr, 0);
            continue;
        } else if (problem == RKMT_P_HEADER || problem == RKMT_P_CHECK) {
            if (1 <= g_rkmt.level.load()) {
                std::string text = rkmtFormat(problem == RKMT_P_HEADER ? "Corrupt Header! handle: %p\r\n"
                                                                       : "Bad CheckSum! handle: %p\r\n",
                                              static_cast<void *>(b));
                rkmtDump(text, b, 32);
                rkmtEmit(text, false);
            }
            continue;
        } else if (problem == RKMT_P_TRAILER) {
            if (1 <= g_rkmt.level.load()) {
                std::string text = rkmtFormat("Corrupt Trailer! handle: %p\r\n", static_cast<void *>(b));
                // The size field spans the whole block, so the trailer is its last kRkmtTrailer
                // bytes. There is no continue in this branch: the block is still listed and freed.
                rkmtDump(text, b + rkmtGet32(b, kRkmtOffSize) - kRkmtTrailer, kRkmtTrailer);
                rkmtEmit(text, false);
            }
        }
        Leak l;
        l.block = b;
        l.alloc = rkmtGet32(b, kRkmtOffAlloc);
        l.size = rkmtFullDataSize(b);
        l.file = rkmtFileOf(b, kRkmtOffFile);
        l.line = rkmtGet32(b, kRkmtOffLine);
        l.stack = reinterpret_cast<void *const *>(rkmtGetPtr(b, kRkmtOffStack));
        leaks.push_back(l);
    }
    return leaks;
}

void consolidatedReport(std::vector<Leak> &leaks, const char *file, uint32_t line)
{
    bool stacks = g_rkmt.stack.load() != 0;
    // The allocation number breaks ties, so the first record of each run is the path's earliest
    // allocation, which the report prints as "(First) Alloc".
    std::sort(leaks.begin(), leaks.end(), [stacks](const Leak &a, const Leak &b) {
        int c = comparePath(a, b, stacks);
        return c != 0 ? c < 0 : a.alloc < b.alloc;
    });
    std::vector<Path> paths;
    uint64_t bytes = 0;
    for (size_t i = 0; i < leaks.size(); i++) {
        const Leak &l = leaks[i];
        // Comparing with the first block of the latest path is enough, because the sort has put
        // equal paths next to each other.
        if (paths.empty() || comparePath(leaks[paths.back().first], l, stacks) != 0) {
            paths.push_back(Path());
            paths.back().first = i;
        }
        Path &p = paths.back();
        p.count++;
        p.total += l.size;
        p.minSize = std::min(p.minSize, l.size);
        p.maxSize = std::max(p.maxSize, l.size);
        p.firstAlloc = std::min(p.firstAlloc, l.alloc);
        // One size that does not fit clears the flag for good: 22 and 33 keep it, 11 or 24 clears
        // it.
        if (l.size <= 11 || l.size % 11 != 0) p.elevens = false;
        bytes += l.size;
    }
    // Rank by total size, largest first; ties: the later first allocation first.
    std::vector<size_t> order(paths.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Sorts indexes and leaves paths in place. Totals 100, 300, 100 with first allocations 5, 9, 8
    // give the order 1, 2, 0, hence ranks 3, 1, 2.
    std::stable_sort(order.begin(), order.end(), [&paths](size_t a, size_t b) {
        if (paths[a].total != paths[b].total) return paths[a].total > paths[b].total;
        return paths[a].firstAlloc > paths[b].firstAlloc;
    });
    // Ranks are fixed before the optional reordering below, so they tell the place by size in
    // whatever order the paths are printed. Sorting the plain indexes for RKMT_SORT_SITE brings
    // back the comparePath order.
    for (size_t r = 0; r < order.size(); r++) paths[order[r]].rank = (int)r + 1;
    if (g_rkmt.sort == RKMT_SORT_ALLOC)
        std::stable_sort(order.begin(), order.end(),
                         [&paths](size_t a, size_t b) { return paths[a].firstAlloc < paths[b].firstAlloc; });
    else if (g_rkmt.sort == RKMT_SORT_SITE)
        std::sort(order.begin(), order.end());

    if (1 > g_rkmt.level.load()) return;
    // With no leaks the summary appears only when g_rkmt.zero is set.
    if (!leaks.empty() || g_rkmt.zero) {
        std::string text = rkmtFormat("Blocks Not Freed: %d  Using %d bytes (%dK)\r\n", (int)leaks.size(), (int)bytes,
                                      (int)(bytes / 1024));
        text += rkmtFormat("Leaks occurred from %d unique allocation paths.\r\n", (int)paths.size());
        text += rkmtFormat("Total blocks allocated in session: %d\r\n", (int)g_rkmt.allocs.load());
        text += "Shutdown/Cleanup called from\r\n";
        text += rkmtFormat("File: %s  Line: %d\r\n", fileText(file), (int)line);
        rkmtEmit(text, false);
    }
    for (size_t i : order) {
        const Path &p = paths[i];
        const Leak &l = leaks[p.first];
        std::string text = rkmtFormat("Unfreed memory!  %d bytes (%dK) in %d blocks; (rank %d). %s\r\n", (int)p.total,
                                      (int)(p.total / 1024), (int)p.count, p.rank,
                                      p.elevens ? "Possible RKF_FIELD list!" : "");
        if (p.count > 1)
            text += rkmtFormat("Min block size: %d   Max block size: %d\r\n", (int)p.minSize, (int)p.maxSize);
        const unsigned char *data = rkmtFullData(l.block);
        text += rkmtFormat("(First) Alloc #: %d, Address: %p\n\r", (int)l.alloc, static_cast<const void *>(data));
        // Dumps at most 16 bytes and never more than the block's data size.
        rkmtDump(text, data, l.size < 16 ? l.size : 16);
        text += rkmtFormat("File: %s  Line: %d\r\n", fileText(l.file), (int)l.line);
        text += stackText(l.stack);
        rkmtEmit(text, false);
    }
}

// Prints the records in slot order, which need not be the order of allocation.
void perBlockReport(const std::vector<Leak> &leaks)
{
    if (1 > g_rkmt.level.load()) return;
    for (const Leak &l : leaks) {
        std::string text = rkmtFormat("Malloc#: %d, ", (int)l.alloc);
        text += rkmtFormat("Handle: %p, ", static_cast<void *>(l.block));
        text += rkmtFormat("Size: %lld bytes\r\n", (long long)l.size);
        rkmtDump(text, rkmtFullData(l.block), l.size < 16 ? l.size : 16);
        text += rkmtFormat("Function: %s, ", "RkmmClose");
        text += rkmtFormat("Problem: %s\r\n", rkmtProblemText(RKMT_P_ALLOCATED_AT));
        text += rkmtFormat("Source -->  File: %s\t\tLine: %d\r\n", fileText(l.file), (int)l.line);
        text += stackText(l.stack);
        rkmtEmit(text, false);
    }
}
} // namespace

void rkmtFullShutdown(const char *file, uint32_t line)
{
    tqOsSleep(500); // let other threads finish their last operations
    rkmtLockState();
    bool consolidated = g_rkmt.consolidate != 0;
    if (!consolidated && g_rkmt.allocs.load() != g_rkmt.frees.load())
        rkmtReportMallocs((int)(g_rkmt.allocs.load() - g_rkmt.frees.load()), "RkmmClose");
    std::vector<Leak> leaks = collect(consolidated);
    if (consolidated) consolidatedReport(leaks, file, line);
    else perBlockReport(leaks);
    // Freeing has to follow the reports, which still read the data and the captured stacks through
    // the records.
    for (const Leak &l : leaks) {
        // The stack pointer and the slot number both lie in the block's header, so they are read
        // before the block goes back to the heap.
        rkmtStackFree(rkmtGetPtr(l.block, kRkmtOffStack));
        rkmtSlotRelease(rkmtGet32(l.block, kRkmtOffSlot));
        tqOsHeapFree(l.block);
    }
    rkmtReportFinish();
    rkmtUnlockState();
}
