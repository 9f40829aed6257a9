// A history file's bytes as the client reads them before and around the
// XML parser, through their portable core: the prolog check that keeps
// declarations from the parser (on the bytes, and on the text as a wide
// string), the scan of the file's first and last bytes that decides where
// a session is added in place, the cut of a damaged file to its last whole
// session, the indentation of a saved text, and a message's stored time
// and kind; and the read walk of a parsed document (a document made from
// the same bytes) as the loader and the history window walk it: sessions,
// their recipients and messages, and the most recent messages. An addition
// point lies between the head and the end, before the closing lines; a cut
// text can be added to in place; indenting adds only tabs and line breaks;
// a time taken is a date that exists; every entry read is the stored text
// of the message's own elements, and the recent positions are the last
// messages of the last sessions.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzzwide.h"
#include "fuzzxmltree.h"
#include "history/historyread.h"
#include "history/historyscan.h"
#include "history/historytimetext.h"
#include "util/xmlprolog.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

std::string WithoutLayout(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

// The first and last bytes as the file scan reads them.
bool AppendAt(const std::string &bytes, size_t &head, unsigned long long &at)
{
    size_t edge = bytes.size() < kHistoryEdgeBytes ? bytes.size() : kHistoryEdgeBytes;
    std::string first = bytes.substr(0, edge), last = bytes.substr(bytes.size() - edge);
    if (!FindHistoryAppendAt(first, last, bytes.size(), head, at)) return false;
    const size_t closing = strlen(kHistoryClosingLines);
    check(head <= first.size() && at <= bytes.size() && at >= head && bytes.size() - at <= closing + 2);
    check(!bytes.compare(at, closing, kHistoryClosingLines));
    return true;
}

const wchar_t *const kNames[] = {L"Ostrel",   L"Quillet",  L"history",  L"session", L"recipients",
                                 L"user",     L"messages", L"message",  L"type",    L"sender",
                                 L"time",     L"text",     L"filename", L"fileid",  L"filesize",
                                 L"filehash", L"other"};
const wchar_t *const kAttributes[] = {L"id", L"version"};
const wchar_t *const kValues[] = {L"alice", L"2024-03-13T12:00:00Z", L"2024-02-30T12:00:00Z", L"9", L"0", L"",
                                  L" two words ", L"99999999999", L"0000-01-01T00:00:00Z"};
const FuzzXmlWords kWords = {kNames, sizeof kNames / sizeof *kNames, kAttributes,
                             sizeof kAttributes / sizeof *kAttributes, kValues, sizeof kValues / sizeof *kValues};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

void Times(const std::wstring &text)
{
    HistoryTimeFields t;
    if (ParseHistoryTime(text.c_str(), t) == kHistoryTimeLocal) {
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        check(t.year >= 1601 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
              t.day <= kDays[t.month - 1] + (t.month == 2 && IsLeap(t.year)) && t.hour >= 0 && t.hour <= 23 &&
              t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59);
    }
    int kind = ParseHistoryEntryKind(text.c_str());
    check(kind >= 0 && kind < 1000000000);
}

// What the reader must find, worked out on the tree itself.
const FuzzXmlNode *ChildAt(const FuzzXmlNode *node, long i)
{
    return node && i >= 0 && (size_t)i < node->children.size() ? node->children[i].get() : nullptr;
}

const FuzzXmlNode *Named(const FuzzXmlNode *node, const wchar_t *name)
{
    if (node)
        for (const auto &child : node->children)
            if (child->name == name) return child.get();
    return nullptr;
}

long Count(const FuzzXmlNode *node) { return node ? (long)node->children.size() : 0; }

std::wstring Stored(const FuzzXmlNode *node)
{
    std::wstring out;
    for (const auto &child : node->children)
        if (!child->element) out += child->value;
    return out;
}

// The first "history" element in document order.
const FuzzXmlNode *FindHistory(const FuzzXmlNode &node)
{
    for (const auto &child : node.children) {
        if (child->element && child->name == L"history") return child.get();
        if (const FuzzXmlNode *found = FindHistory(*child)) return found;
    }
    return nullptr;
}

void CheckEntry(const HistoryReader &reader, const FuzzXmlNode *messages, long i)
{
    HistoryReadEntry entry;
    bool read = reader.ReadEntry(i, entry);
    const FuzzXmlNode *message = ChildAt(messages, i);
    const FuzzXmlNode *sender = nullptr, *time = nullptr, *text = nullptr;
    if (message && message->name == L"message") {
        sender = Named(message, L"sender");
        time = Named(message, L"time");
        text = Named(message, L"text");
    }
    check(read == (sender && time && text));
    if (!read) {
        check(entry.sender.empty() && entry.time.empty() && entry.text.empty() && !entry.kind);
        check(entry.fileName.empty() && entry.fileId.empty() && entry.fileSize.empty() && entry.fileHash.empty());
        return;
    }
    check(entry.sender == Stored(sender) && entry.time == Stored(time) && entry.text == Stored(text));
    check(entry.kind >= 0);
    if (entry.kind != kHistoryFileEntry)
        check(entry.fileName.empty() && entry.fileId.empty() && entry.fileSize.empty() && entry.fileHash.empty());
    Times(entry.time);
}

void Walk(const FuzzXmlNode &document, long limit)
{
    const FuzzXmlNode *history = FindHistory(document);
    HistoryReader reader;
    check(!reader.HasSessions() && !reader.FindMessages(0) && !reader.FindRecipients(0));
    long sessions = reader.SelectSessions(history ? std::unique_ptr<XmlNodeView>(new FuzzXmlView(*history)) : nullptr);
    check(reader.HasSessions() == (history != nullptr) && sessions == Count(history));
    for (long s = -1; s <= sessions; s++) {
        const FuzzXmlNode *session = ChildAt(history, s);
        const FuzzXmlNode *recipients = Named(session, L"recipients"), *messages = Named(session, L"messages");
        long n = reader.FindRecipients(s);
        check(n == Count(recipients));
        for (long i = -1; i <= n; i++) {
            const FuzzXmlNode *user = ChildAt(recipients, i);
            check(reader.GetRecipient(i) == (user && user->name == L"user" ? Stored(user) : std::wstring()));
        }
        n = reader.FindMessages(s);
        check(n == Count(messages));
        for (long i = -1; i <= n; i++) CheckEntry(reader, messages, i);
    }

    std::vector<long> recentSessions, indexes;
    long visited = sessions;
    long collected = reader.CollectRecent(limit, recentSessions, indexes, visited);
    check(collected == (long)indexes.size() && collected <= (limit > 0 ? limit : 0));
    check(visited == (long)recentSessions.size() && visited <= sessions);
    // Sessions from the last back, each one's messages from the last back,
    // until enough are taken.
    size_t k = 0;
    for (size_t v = 0; v < recentSessions.size(); v++) {
        check(recentSessions[v] == sessions - 1 - (long)v);
        long count = Count(Named(ChildAt(history, recentSessions[v]), L"messages"));
        for (long m = count - 1; m >= 0 && (long)k < limit; m--, k++) check(k < indexes.size() && indexes[k] == m);
        if (v + 1 < recentSessions.size())
            check((long)k < limit);
        else
            check(recentSessions[v] == 0 || (long)k == limit);
    }
    check(!recentSessions.empty() || sessions == 0 || limit <= 0);
    check(k == indexes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    XmlBytesPrologIsPlain(data, size);
    std::wstring wide = FuzzWideText(data, size);
    XmlPrologIsPlain(wide.c_str(), wide.size());
    Times(wide);

    size_t head = 0;
    unsigned long long at = 0;
    AppendAt(bytes, head, at);
    std::string cut = bytes;
    if (CutToLastSession(cut)) {
        check(cut.size() <= bytes.size() + strlen(kHistoryClosingLines));
        check(AppendAt(cut, head, at));
    }

    // The DOM's saved text ends at its first zero byte.
    std::string text(bytes.c_str());
    std::string indented;
    IndentXmlText(text.c_str(), kHistoryDepths, kHistoryDepthRows, indented);
    check(WithoutLayout(indented) == WithoutLayout(text));

    std::unique_ptr<FuzzXmlNode> document = FuzzXmlDocument(data, size, kWords, 64);
    Walk(*document, size ? data[0] % 40 - 2 : 0);
    return 0;
}
