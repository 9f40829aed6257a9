// Line layout of the notification pop-up's text: the first line of the text,
// at most 150 characters of it, laid out on at most three lines of a given
// width, broken at spaces where it can be and ended with "..." when it does
// not fit. The text is read only within the given length, so a text without
// terminator is safe.
#ifndef NOTIFYWRAP_H
#define NOTIFYWRAP_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

enum { NOTIFY_WRAP_MAX_CHARS = 150, NOTIFY_WRAP_MAX_LINES = 3, NOTIFY_WRAP_LINE_STEP = 15 };

// How many of the `count` characters at `text` fit the line; values outside
// 0..count are clamped.
typedef std::function<int(const wchar_t *text, int count)> NotifyFitFn;

// The lines of `text` (at most `length` characters are read; a NUL, carriage
// return or line feed ends it earlier). A line into which not even one
// character fits still takes one, so every character is laid out once.
std::vector<std::wstring> WrapNotifyText(const wchar_t *text, size_t length, const NotifyFitFn &fit);

// The same with the font selected into `dc` and lines `width` pixels wide.
std::vector<std::wstring> WrapNotifyText(HDC dc, const wchar_t *text, size_t length, int width);

#endif
