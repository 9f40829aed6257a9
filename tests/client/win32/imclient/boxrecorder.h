// Answers the message boxes of the test's thread and records each one:
// caption, text, the flags and owner it was created with, and the window
// that was in the foreground when it opened. Dialogs other than message
// boxes are left alone.
#ifndef BOXRECORDER_H
#define BOXRECORDER_H

#include <windows.h>

#include <string>
#include <vector>

struct RecordedBox {
    std::wstring caption;
    std::wstring text;
    UINT flags = 0;
    HWND owner = nullptr;
    HWND foreground = nullptr;
};

class BoxRecorder {
public:
    explicit BoxRecorder(int answer = IDOK);
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    void SetAnswer(int answer) { answer_ = answer; }
    const std::vector<RecordedBox> &boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

private:
    static LRESULT CALLBACK Cbt(int code, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK CallWnd(int code, WPARAM wp, LPARAM lp);
    HHOOK cbt_ = nullptr, callWnd_ = nullptr;
    int answer_;
    std::vector<RecordedBox> boxes_;
    RecordedBox pending_;
    HWND pendingWindow_ = nullptr;
    HWND answered_ = nullptr; // activated again while it closes
};

#endif
