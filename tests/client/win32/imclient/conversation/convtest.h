// What the conversation tests share: a transcript on a real rich-edit
// control in a window of the test's own, as the viewers embed it, and small
// readers of what the control holds.
#ifndef CONVTEST_H
#define CONVTEST_H

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conversation/fulltextwnd.h"
#include "mainwnd/clienthost.h"
#include "winbench.h"

namespace conv {

std::wstring Str(const _bstr_t &text);

// The time the conversation tests give their entries: 2024-03-13 12:00:00.
const DATE kNoon = 45364.5;

// The viewer's side of a transcript: the control (id 1335) is its child and
// its messages come to map 1; link notices are recorded.
class TranscriptOwner : public CWindowImpl<TranscriptOwner> {
public:
    DECLARE_WND_CLASS(L"TQTestTranscriptOwner")

    CFullTextWnd transcript{this, 1};
    std::vector<ENLINK> links;

    BEGIN_MSG_MAP(TranscriptOwner)
    NOTIFY_CODE_HANDLER(EN_LINK, OnLink)
    ALT_MSG_MAP(1)
    END_MSG_MAP()

    LRESULT OnLink(int, LPNMHDR header, BOOL &)
    {
        links.push_back(*(const ENLINK *)header);
        return 0;
    }
};

// A visible transcript in a bench window, reset as a viewer resets it, with
// the running client's control host (pictures go in as static objects).
class TranscriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CFullTextWnd &view() { return owner->transcript; }
    // Outside a batch: pumps until the emoticon pictures still waiting are
    // in (they go in slices between messages). Text, Objects and
    // PictureUsers read the transcript after it.
    void FinishPictures();
    std::wstring Text();
    long Objects();
    // The user values of the pictures in text order.
    std::vector<DWORD> PictureUsers();
    // The character format at one position (mask and effects as the control
    // reports them for that character).
    CHARFORMAT2W FormatAt(long position);
    PARAFORMAT2 ParagraphAt(long position);
    // The position of the first occurrence of `text`, -1 when absent.
    long Find(const wchar_t *text);
    std::string RtfOut();

    ClientControlHost host;
    std::unique_ptr<TranscriptOwner> owner;
    wb::Host bench{520, 420, L"transcript"};
};

} // namespace conv

#endif
