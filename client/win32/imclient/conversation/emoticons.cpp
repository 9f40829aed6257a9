/*
 * Finds emoticon text by walking backwards from the end of a text. FindEmoticonText proposes a
 * position, MatchEmoticon tests it against the table, and ScanEmoticons repeats the pair with the
 * text cut at the candidate just tested, so hits come out last first. ScanMessageEmoticons limits
 * that list for one message, and EmoticonDisplayLength works from the limited list.
 * ReplacePictureGroups goes the other way and puts short forms where an RTF text holds pictures.
 * The constant table of forms is the only shared state.
 */
#include "emoticons.h"

#include <string.h>
#include <wchar.h>

#include "rtfscan.h"

namespace {

struct EmoticonForms {
    const wchar_t *shortForm;
    const wchar_t *longForm;
    const char *shortForm8;
};

// The row number is the emoticon index used everywhere, and kSurprised and kUnsure name rows 3 and
// 5, so moving rows means changing those too.
const EmoticonForms kForms[kEmoticonCount] = {
    {L" :)", L" :-)", " :)"},     {L" :(", L" :-(", " :("},     {L" ;)", L" ;-)", " ;)"},
    {L" :O", L" :-O", " :O"},     {L" :@", L" :-@", " :@"},     {L" :/", L" :-/", " :/"},
    {L" :D", L" :-D", " :D"},     {L" :'(", L" :'(", " :'("},   {L" O:)", L" O:-)", " O:)"},
    {L" :[", L" :-[", " :["},     {L" :X", L" :-X", " :X"},     {L" :!", L" :-!", " :!"},
};

const int kSurprised = 3;
const int kUnsure = 5;

// The `count` characters from `at` equal `form`; characters before 0 and
// from `end` on do not exist.
bool Equal(const wchar_t *text, int end, int at, const wchar_t *form, int count)
{
    return at >= 0 && count >= 0 && at <= end - count && wmemcmp(text + at, form, (size_t)count) == 0;
}

// One table of forms tried at `position`: the form with its space from one
// before, or without it from the position itself; index 3 also stands one
// place earlier when the position is the 'O' of ":O" (`back` is how far the
// form's colon may lie before the position: 1 for ":O", 2 for ":-O").
int MatchForms(const wchar_t *text, int end, int position, bool longForms, int *start, int *length)
{
    for (int i = 0; i < kEmoticonCount; i++) {
        const wchar_t *form = longForms ? kForms[i].longForm : kForms[i].shortForm;
        const int n = (int)wcslen(form);
        // Both tests report the position itself as the start and the length with the space, even
        // if no space is there. In "hi :)" the colon at 3 gives start 3 and length 3, so the
        // visible characters are the two from 3.
        if (Equal(text, end, position - 1, form, n)) {
            *start = position;
            *length = n;
            return i;
        }
        if (Equal(text, end, position, form + 1, n - 1)) {
            // "://" in an address is no emoticon.
            if (!longForms && i == kUnsure && position + 2 < end && text[position + 2] == L'/')
                continue;
            *start = position;
            *length = n;
            return i;
        }
        // In ":O:)" the search stops at the second colon and steps back to the 'O' at 1. Looking
        // one place further back finds ":O" at 0, and since index 3 comes before index 8, it wins
        // over "O:)".
        if (i == kSurprised) {
            const int back = longForms ? 2 : 1;
            if (Equal(text, end, position - back - 1, form, n) || Equal(text, end, position - back, form + 1, n - 1)) {
                *start = position - back;
                *length = n;
                return i;
            }
        }
    }
    return -1;
}

} // namespace

const wchar_t *EmoticonShortText(int index)
{
    return index >= 0 && index < kEmoticonCount ? kForms[index].shortForm : nullptr;
}

const char *EmoticonShortText8(int index)
{
    return index >= 0 && index < kEmoticonCount ? kForms[index].shortForm8 : nullptr;
}

int FindEmoticonText(const wchar_t *text, int end, int before)
{
    if (!text || end <= 0)
        return -1;
    if (before < 0 || before > end)
        before = end;
    for (int i = before - 1; i >= 0; i--) {
        if (text[i] == L';')
            return i;
        // The 'O' is taken whatever stands before it: "HELLO:)" gives 4, where "O:)" then matches
        // as index 8 without its space.
        if (text[i] == L':')
            return i > 0 && text[i - 1] == L'O' ? i - 1 : i;
    }
    return -1;
}

int MatchEmoticon(const wchar_t *text, int end, int position, int *start, int *length)
{
    if (!text || position < 0 || position >= end)
        return -1;
    int s = 0, n = 0;
    // The whole table is tried in short forms before any long form. The outputs are written only
    // on a match, and either pointer may be null.
    int index = MatchForms(text, end, position, false, &s, &n);
    if (index < 0)
        index = MatchForms(text, end, position, true, &s, &n);
    if (index >= 0) {
        if (start)
            *start = s;
        if (length)
            *length = n;
    }
    return index;
}

std::vector<EmoticonHit> ScanEmoticons(const wchar_t *text, int end, int from)
{
    std::vector<EmoticonHit> hits;
    if (from < 0)
        from = 0;
    int position = FindEmoticonText(text, end, end);
    while (position >= 0 && position + 1 >= from) {
        // A candidate found through its colon at `from` may be the 'O' before it.
        if (position < from && !(text[position] == L'O' && position + 1 == from))
            break;
        EmoticonHit hit = {-1, 0, 0};
        hit.index = MatchEmoticon(text, end, position, &hit.start, &hit.length);
        if (hit.index >= 0)
            hits.push_back(hit);
        // The cut is made whether or not the candidate matched, so the position falls on every
        // round and the loop ends. In "a :) :(" the hits are index 1 at 5, then index 0 at 2 with
        // the text ending at 5.
        end = position;
        position = FindEmoticonText(text, end, end);
    }
    return hits;
}

std::vector<EmoticonHit> ScanMessageEmoticons(const wchar_t *text, int end, int from)
{
    std::vector<EmoticonHit> hits = ScanEmoticons(text, end, from);
    // The front of the list holds the forms latest in the text, so with 70 hits the six erased are
    // the last six of the message.
    if (hits.size() > (size_t)kMaxMessagePictures)
        hits.erase(hits.begin(), hits.end() - kMaxMessagePictures);
    return hits;
}

int EmoticonDisplayLength(const wchar_t *text, int length)
{
    if (!text || length <= 0)
        return 0;
    int result = length;
    for (const EmoticonHit &hit : ScanMessageEmoticons(text, length, 0))
        if (hit.length > 1)
            result -= hit.length - 1;
    return result;
}

std::string ReplacePictureGroups(const char *rtf, size_t length, const std::vector<int> &indexes)
{
    std::string out;
    if (!rtf)
        return out;
    out.reserve(length);
    RtfWriter writer(out);
    size_t k = 0;
    for (size_t i = 0; i < length;) {
        if (rtf[i] == '{' && RtfGroupStartsWith(rtf, length, i, "pict")) {
            writer.Drop();
            if (k < indexes.size()) {
                if (const char *form = EmoticonShortText8(indexes[k]))
                    writer.Append(form);
            }
            // Counts every picture group, even one that gets no text, so that later groups keep
            // their own index. With indexes 0, 99, 1 the three groups become " :)", nothing and "
            // :(".
            k++;
            i = RtfGroupEnd(rtf, length, i);
            continue;
        }
        // Both this call and RtfGroupEnd must return a position past i, or the loop would not end.
        size_t next = RtfSkipToken(rtf, length, i);
        writer.Copy(rtf, i, next);
        i = next;
    }
    return out;
}
