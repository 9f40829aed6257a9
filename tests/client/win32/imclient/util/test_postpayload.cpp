// The table of what private messages carry: ids, never pointers.
#include <gtest/gtest.h>

#include <windows.h>

#include "util/postpayload.h"

namespace {

int g_freed = 0;
void FreeCounted(void *payload)
{
    ++g_freed;
    delete static_cast<int *>(payload);
}

HWND NewWindow() { return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }

// An id gives its payload back once, and only as the kind it was filed as;
// values nobody filed (another program's) give nothing, and a lent payload
// is named only while it is lent, and only to a borrower.
TEST(PostedPayloads, AnIdNamesItsPayloadOnceAndOnlyAsItsKind)
{
    HWND window = NewWindow();
    ASSERT_NE(nullptr, window);
    int *payload = new int(7);
    const WPARAM id = FilePayload(window, PostedTranscriptEntry, payload, FreeCounted);
    ASSERT_NE(0u, id);
    for (WPARAM foreign : {(WPARAM)0, (WPARAM)0x10, (WPARAM)1, (WPARAM)0x7FFE0000, (WPARAM)0xFFFFFFFF})
        if (foreign != id) {
            EXPECT_EQ(nullptr, TakePostedPayload(PostedTranscriptEntry, foreign)) << foreign;
        }
    EXPECT_EQ(nullptr, TakePostedPayload(PostedComposeText, id));
    EXPECT_EQ(nullptr, BorrowPayload(PostedTranscriptEntry, id)) << "an owned payload is not lent";
    EXPECT_EQ(payload, TakePostedPayload(PostedTranscriptEntry, id));
    EXPECT_EQ(nullptr, TakePostedPayload(PostedTranscriptEntry, id)) << "taken already";
    delete payload;

    const wchar_t text[] = L"lent";
    WPARAM lentId = 0;
    {
        LentPayload lent(PostedStatusText, text);
        lentId = lent.Id();
        EXPECT_EQ(text, BorrowPayload(PostedStatusText, lentId));
        EXPECT_EQ(nullptr, BorrowPayload(PostedFilePath, lentId));
        EXPECT_EQ(nullptr, TakePostedPayload(PostedStatusText, lentId)) << "a lent payload is not taken";
        EXPECT_EQ(0u, LentPayload(PostedStatusText, nullptr).Id());
    }
    EXPECT_EQ(nullptr, BorrowPayload(PostedStatusText, lentId)) << "the lender has it back";
    DestroyWindow(window);
}

// A payload has one owner on every path: a post that fails frees it at
// once, and one whose window went before the message was handled is freed
// when the next payload is filed.
TEST(PostedPayloads, APayloadNobodyTakesIsFreed)
{
    g_freed = 0;
    EXPECT_FALSE(PostPayload(nullptr, WM_USER + 1, PostedTranscriptEntry, new int(1), FreeCounted));
    EXPECT_EQ(1, g_freed) << "no window";

    HWND window = NewWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(PostPayload(window, WM_USER + 1, PostedTranscriptEntry, new int(2), FreeCounted, InWParam, 5));
    MSG msg = {};
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
    EXPECT_EQ(5, msg.lParam);
    const WPARAM queued = msg.wParam;
    const WPARAM kept = FilePayload(window, PostedHighlight, new int(3), FreeCounted);
    HWND other = NewWindow();
    const WPARAM elsewhere = FilePayload(other, PostedHighlight, new int(4), FreeCounted);
    DestroyWindow(window);
    EXPECT_EQ(1, g_freed) << "freed when the next is filed, not before";
    const WPARAM next = FilePayload(other, PostedHighlight, new int(5), FreeCounted);
    EXPECT_EQ(3, g_freed) << "both payloads of the window that went";
    EXPECT_EQ(nullptr, TakePostedPayload(PostedTranscriptEntry, queued));
    EXPECT_EQ(nullptr, PeekPostedPayload(PostedHighlight, kept));
    ASSERT_NE(nullptr, PeekPostedPayload(PostedHighlight, elsewhere)) << "a live window's payload stays";
    DropPayload(elsewhere);
    DropPayload(next);
    DropPayload(next);
    EXPECT_EQ(5, g_freed) << "dropped once each";
    DestroyWindow(other);
}

} // namespace
