// The memory test's slot table: pages of 7168 entries, each the handle of a
// live block, with a count of free entries per page. A block's own entry
// tells in constant time whether the block is live; a free entry is found
// from a rotating cursor, whole full pages skipped by their counts.
#include "rkmt.h"

#include "../platform/tqos.h"

namespace {
constexpr uint32_t kPageEntries = 7168;
constexpr uint32_t kMaxPages = 7168;

RKMM_HANDLE **g_pages = nullptr;   // page table
uint32_t *g_freeCount = nullptr;   // free entries per page
uint32_t g_pageCount = 0;
uint32_t g_cursor = 0; // next entry to look at
} // namespace

bool rkmtSlotsCreate()
{
    g_pages = static_cast<RKMM_HANDLE **>(tqOsHeapAlloc(kMaxPages * sizeof *g_pages));
    g_freeCount = static_cast<uint32_t *>(tqOsHeapAlloc(kMaxPages * sizeof *g_freeCount));
    if (!g_pages || !g_freeCount) {
        rkmtSlotsDestroy();
        return false;
    }
    memset(g_pages, 0, kMaxPages * sizeof *g_pages);
    memset(g_freeCount, 0, kMaxPages * sizeof *g_freeCount);
    g_pageCount = 0;
    g_cursor = 0;
    return true;
}

void rkmtSlotsDestroy()
{
    if (g_pages)
        for (uint32_t i = 0; i < g_pageCount; i++) tqOsHeapFree(g_pages[i]);
    tqOsHeapFree(g_pages);
    tqOsHeapFree(g_freeCount);
    g_pages = nullptr;
    g_freeCount = nullptr;
    g_pageCount = 0;
    g_cursor = 0;
}

bool rkmtSlotTake(RKMM_HANDLE handle, uint32_t *slot)
{
    uint32_t total = g_pageCount * kPageEntries;
    uint32_t pos = total ? g_cursor % total : 0;
    uint32_t looked = 0;
    while (looked < total) {
        uint32_t page = pos / kPageEntries;
        if (g_freeCount[page] == 0) {
            // Skip the rest of a full page.
            uint32_t next = (page + 1) * kPageEntries;
            looked += next - pos;
            pos = next % total;
            continue;
        }
        RKMM_HANDLE *entry = &g_pages[page][pos % kPageEntries];
        if (!*entry) {
            *entry = handle;
            g_freeCount[page]--;
            *slot = pos;
            g_cursor = pos + 1;
            return true;
        }
        looked++;
        pos = (pos + 1) % total;
    }
    if (g_pageCount >= kMaxPages) return false;
    RKMM_HANDLE *page = static_cast<RKMM_HANDLE *>(tqOsHeapAlloc(kPageEntries * sizeof *page));
    if (!page) return false;
    memset(page, 0, kPageEntries * sizeof *page);
    uint32_t index = g_pageCount++;
    g_pages[index] = page;
    g_freeCount[index] = kPageEntries - 1;
    page[0] = handle;
    *slot = index * kPageEntries;
    g_cursor = *slot + 1;
    return true;
}

RKMM_HANDLE rkmtSlotGet(uint32_t slot)
{
    uint32_t page = slot / kPageEntries;
    if (!g_pages || page >= g_pageCount) return 0;
    return g_pages[page][slot % kPageEntries];
}

void rkmtSlotSet(uint32_t slot, RKMM_HANDLE handle)
{
    uint32_t page = slot / kPageEntries;
    if (g_pages && page < g_pageCount) g_pages[page][slot % kPageEntries] = handle;
}

void rkmtSlotRelease(uint32_t slot)
{
    uint32_t page = slot / kPageEntries;
    if (!g_pages || page >= g_pageCount || !g_pages[page][slot % kPageEntries]) return;
    g_pages[page][slot % kPageEntries] = 0;
    g_freeCount[page]++;
}

uint32_t rkmtSlotCapacity() { return g_pageCount * kPageEntries; }
