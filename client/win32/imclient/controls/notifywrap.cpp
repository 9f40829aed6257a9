/*
 * Breaks a text into display lines in two stages. The first overload cuts the text at its first
 * line end, terminator or limit, then fills lines greedily, asking a callback how many characters
 * fit. The device-context overload supplies that callback from GDI text measurement, so the
 * breaking rules need no window or font.
 */
#include "notifywrap.h"

namespace {

int ClampFit(int fits, int count)
{
    if (fits < 0)
        return 0;
    return fits > count ? count : fits;
}

} // namespace

std::vector<std::wstring> WrapNotifyText(const wchar_t *text, size_t length, const NotifyFitFn &fit)
{
    std::vector<std::wstring> lines;
    if (!text)
        return lines;
    int total = 0;
    while ((size_t)total < length && total < NOTIFY_WRAP_MAX_CHARS && text[total] != L'\0' && text[total] != L'\r' &&
           text[total] != L'\n')
        ++total;

    int start = 0;
    for (int line = 0; start < total && line < NOTIFY_WRAP_MAX_LINES; ++line) {
        const wchar_t *rest = text + start;
        int count = total - start;
        int fits = ClampFit(fit(rest, count), count);
        // The whole rest fits, so no ellipsis is needed, even on the last line.
        if (fits >= count) {
            lines.emplace_back(rest, count);
            break;
        }
        if (line == NOTIFY_WRAP_MAX_LINES - 1) {
            // The last line: what fits less room for the ellipsis.
            int keep = fits > 3 ? fits - 3 : 0;
            lines.emplace_back(std::wstring(rest, keep) + L"...");
            break;
        }
        // The last space at or before the first character that does not
        // fit; one at the very start of the line does not count.
        int space = -1;
        // Starting at fits is within bounds because fits < count here. With "hello world" and fits
        // 5, rest[5] is the space: the line is "hello" and the next starts at 6, dropping that
        // space.
        for (int i = fits; i >= 1; --i)
            if (rest[i] == L' ') {
                space = i;
                break;
            }
        if (space > 0) {
            lines.emplace_back(rest, space);
            start += space + 1;
        } else {
            // Taking at least one character moves start on, even when measuring returned 0.
            int take = fits > 0 ? fits : 1;
            lines.emplace_back(rest, take);
            start += take;
        }
    }
    return lines;
}

std::vector<std::wstring> WrapNotifyText(HDC dc, const wchar_t *text, size_t length, int width)
{
    return WrapNotifyText(text, length, [dc, width](const wchar_t *part, int count) {
        int fits = 0;
        SIZE size;
        if (!GetTextExtentExPointW(dc, part, count, width, &fits, nullptr, &size))
            return 0;
        return fits;
    });
}
