// What the controls' tests share: a host of the rest of the client whose
// answers each test sets, and small helpers over the bench.
#ifndef CONTROLTEST_H
#define CONTROLTEST_H

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/controlhost.h"
#include "controls/droptarget.h"
#include "winbench.h"

namespace ct {

// The rest of the client as a test wants it; SetControlHost points at the
// one instance for the whole program and each test starts from Reset.
struct FakeHost : ControlHost {
    bool signedIn = true;
    OwnUserView user;
    bool canModify = true;
    std::vector<SavedStateView> states;
    bool ask = false, connect = true;
    std::vector<std::string> writes; // "ask=1", "connect=0", in order
    int answer = IDYES;
    bool answerAskAgain = true;
    int questions = 0;
    bool windowsColors = false;
    std::vector<TabItemView> tabs;
    int active = -1;
    std::vector<int> shownTabs;
    CDropTarget *(*makeTarget)(HWND owner) = nullptr;
    std::vector<std::pair<SIZE, DWORD>> pictures; // size of the bitmap, user value

    void Reset() { *this = FakeHost(); }

    bool GetOwnUser(OwnUserView *view) override
    {
        if (signedIn)
            *view = user;
        return signedIn;
    }
    bool CanModifySavedStatusList() override { return signedIn && canModify; }
    long GetSavedStatusCount() override { return (long)states.size(); }
    bool GetSavedStatus(long index, SavedStateView *state) override
    {
        if (index < 0 || index >= (long)states.size())
            return false;
        *state = states[(size_t)index];
        return true;
    }
    bool GetMsgAskToConnectToInternet() override { return ask; }
    void SetMsgAskToConnectToInternet(bool value) override
    {
        ask = value;
        writes.push_back(value ? "ask=1" : "ask=0");
    }
    bool GetMsgConnectToInternet() override { return connect; }
    void SetMsgConnectToInternet(bool value) override
    {
        connect = value;
        writes.push_back(value ? "connect=1" : "connect=0");
    }
    bool WindowsColorsMode() override { return windowsColors; }
    int GetTabItemCount() override { return (int)tabs.size(); }
    bool GetTabItem(int index, TabItemView *item) override
    {
        if (index < 0 || index >= (int)tabs.size())
            return false;
        *item = tabs[(size_t)index];
        return true;
    }
    int GetActiveTabItem() override { return active; }
    void ShowTab(int index) override
    {
        shownTabs.push_back(index);
        active = index;
    }
    int AskConnectToInternet(HWND, bool *askAgain) override
    {
        questions++;
        *askAgain = answerAskAgain;
        return answer;
    }
    CDropTarget *NewConversationDropTarget(HWND owner) override
    {
        return makeTarget ? makeTarget(owner) : nullptr;
    }
    bool InsertPicture(IRichEditOle *, HBITMAP bitmap, DWORD userValue) override
    {
        BITMAP info = {};
        GetObjectW(bitmap, sizeof info, &info);
        pictures.push_back({{info.bmWidth, info.bmHeight}, userValue});
        return true;
    }
};
FakeHost &Host();

// Each test starts with a fresh host and fresh seams.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// A drop target that counts the live ones.
struct CountedTarget : CDropTarget {
    static int alive;
    CountedTarget() { alive++; }
    ~CountedTarget() override { alive--; }
};

// Tests that look up windows by screen position move their host window
// away from where the other test programs put theirs, above them.
void MoveApart(HWND host);

// The English language library's full path (for "library|id" sources).
std::wstring LanguageLibraryPath();
// Saves a picture of the windows under the screenshot folder.
void Screenshot(const std::vector<HWND> &windows, const char *name);
// The colour as a picture holds it (COLORREF).
inline COLORREF Rgb(int r, int g, int b) { return RGB(r, g, b); }
// How many pixels of `colour` a rectangle of the picture holds.
size_t CountIn(const wb::Image &image, const RECT &rect, COLORREF colour);

} // namespace ct

#endif
