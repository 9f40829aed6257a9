// The client's readers of outside text that build natively: the update
// check's version texts and build dates as the server sends them, and the
// "tqim:" command reader as a web page's link reaches it (tokens, values,
// parameters, user lists, free text, escapes). The bytes are read as wide
// characters, two bytes each as the client's are; the readers stay within
// their text and the comparisons are consistent.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzzwide.h"
#include "program/cmdparser.h"
#include "update/updateversion.h"
#include "util/tqalist.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

void versions(const std::wstring &text)
{
    size_t cut = text.find(L'|');
    std::wstring a = text.substr(0, cut), b = cut == std::wstring::npos ? L"" : text.substr(cut + 1);
    int ab = 0, ba = 0;
    if (CompareVersionText(a.c_str(), b.c_str(), &ab)) {
        check(CompareVersionText(b.c_str(), a.c_str(), &ba) && ab == -ba);
        int same = 1;
        check(CompareVersionText(a.c_str(), a.c_str(), &same) && same == 0);
    }
    BuildDate one = ParseDateText(a.c_str()), two = ParseDateText(b.c_str());
    check(CompareBuildDate(one, two) == -CompareBuildDate(two, one));
    IsNewerThanBuild(a.c_str(), b.c_str(), L"2.1.0", 0x60005CA1UL);
    IsNewerThanBuild(a.c_str(), nullptr, b.c_str(), (DWORD)text.size());
}

void command(const std::wstring &text)
{
    const wchar_t *begin = text.c_str(), *end = begin + text.size();
    auto inside = [&](const CCmdParser &p) { check(p.Cursor() >= begin && p.Cursor() <= end); };
    std::wstring value;
    CCmdParser token(begin);
    check(token.ReadToken(&value) <= text.size());
    CCmdParser first(begin);
    first.SkipWord(L"tqim:send");
    first.ReadFirstParam(L"to", &value);
    inside(first);
    first.ReadParam(L"text", &value);
    inside(first);
    CCmdParser users(begin);
    users.SkipWord(L"tqim:chat");
    CAList list;
    users.ReadUserList(L"users", &list);
    inside(users);
    FreeBstrList(&list);
    CCmdParser path(begin);
    path.ForwardSlashes();
    path.ReadParam(L"filename", &value);
    std::wstring out;
    CCmdParser::Unescape(begin, text.size(), &out);
    check(out.size() <= text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::wstring text = FuzzWideText(data, size);
    versions(text);
    command(text);
    return 0;
}
