// Reading a history document into entries (see historyread.h).
#include "historyread.h"

#include "history/historytimetext.h"

#include <limits.h>

namespace {

// Stored history is read by walking XmlNodeView children by position. SelectSessions sets the
// history node, FindMessages and FindRecipients choose a child list of one session below it, and
// ReadEntry and GetRecipient read from the list chosen last. Those choosing calls therefore have
// to come first; until then the counts are 0 and the reads come back empty. Selecting another
// history does not reset the chosen lists, so they have to be found again after it.
typedef std::unique_ptr<XmlNodeView> Node;

long CountOf(const XmlNodeView *node)
{
    // A long has 32 bits on Windows while size_t may have 64, so the count is capped instead of
    // wrapping to a negative number.
    size_t n = node ? node->ChildCount() : 0;
    return n > (size_t)LONG_MAX ? LONG_MAX : (long)n;
}

Node ChildAt(const XmlNodeView *node, long i)
{
    // A negative position would turn into a huge one in the cast below.
    if (!node || i < 0)
        return nullptr;
    return node->Child((size_t)i);
}

// The first child of that name (of any kind, as the DOM names it).
Node ChildNamed(const XmlNodeView *node, const wchar_t *name)
{
    for (long i = 0, n = CountOf(node); i < n; i++) {
        Node child = node->Child((size_t)i);
        if (child && child->Name() == name)
            return child;
    }
    return nullptr;
}

} // namespace

std::wstring HistoryStoredText(const XmlNodeView &element)
{
    std::wstring text;
    for (long i = 0, n = CountOf(&element); i < n; i++) {
        Node child = element.Child((size_t)i);
        if (!child || child->IsElement())
            continue;
        // Comments and other node kinds add nothing: the text "ab " followed by a CDATA section
        // "c" gives "ab c".
        std::wstring name = child->Name();
        if (name == L"#text" || name == L"#cdata-section")
            text += child->Value();
    }
    return text;
}

long HistoryReader::SelectSessions(std::unique_ptr<XmlNodeView> history)
{
    m_history = std::move(history);
    return CountOf(m_history.get());
}

long HistoryReader::SelectChild(long n, const wchar_t *name, std::unique_ptr<XmlNodeView> &current)
{
    Node session = ChildAt(m_history.get(), n);
    // The current list is replaced even when nothing is found, so a missing session gives 0
    // children and not those of the session before.
    current = ChildNamed(session.get(), name);
    return CountOf(current.get());
}

long HistoryReader::FindMessages(long n) { return SelectChild(n, L"messages", m_messages); }

long HistoryReader::FindRecipients(long n) { return SelectChild(n, L"recipients", m_recipients); }

std::wstring HistoryReader::GetRecipient(long i) const
{
    Node child = ChildAt(m_recipients.get(), i);
    return child && child->Name() == L"user" ? HistoryStoredText(*child) : std::wstring();
}

bool HistoryReader::ReadEntry(long i, HistoryReadEntry &entry) const
{
    entry = HistoryReadEntry();
    Node message = ChildAt(m_messages.get(), i);
    if (!message || message->Name() != L"message")
        return false;
    Node sender = ChildNamed(message.get(), L"sender");
    Node time = ChildNamed(message.get(), L"time");
    Node text = ChildNamed(message.get(), L"text");
    // Nothing has been stored in `entry` up to here, which keeps it empty on this return.
    if (!sender || !time || !text)
        return false;
    entry.sender = HistoryStoredText(*sender);
    entry.time = HistoryStoredText(*time);
    entry.text = HistoryStoredText(*text);
    Node type = ChildNamed(message.get(), L"type");
    entry.kind = type ? ParseHistoryEntryKind(HistoryStoredText(*type).c_str()) : 0;
    if (entry.kind == kHistoryFileEntry) {
        const struct {
            const wchar_t *name;
            std::wstring *value;
        } files[] = {{L"filename", &entry.fileName},
                     {L"fileid", &entry.fileId},
                     {L"filesize", &entry.fileSize},
                     {L"filehash", &entry.fileHash}};
        for (const auto &f : files)
            if (Node node = ChildNamed(message.get(), f.name))
                *f.value = HistoryStoredText(*node);
    }
    return true;
}

long HistoryReader::CollectRecent(long limit, std::vector<long> &sessions, std::vector<long> &indexes,
                                  long &sessionCount)
{
    sessions.clear();
    indexes.clear();
    long count = CountOf(m_history.get());
    // With sessions of 4, 0 and 2 messages and a limit of 3, the walk visits 2, 1 and 0 and
    // collects the positions 1, 0 and 3. The empty session counts as visited, so sessionCount
    // becomes 3. The positions do not say which session they belong to; a caller has to work that
    // out from the message counts of the visited sessions.
    long total = sessionCount < count ? sessionCount : count;
    long visited = 0;
    for (long s = total - 1; s >= 0 && (long)indexes.size() < limit; s--) {
        sessions.push_back(s);
        visited++;
        for (long m = FindMessages(s) - 1; m >= 0 && (long)indexes.size() < limit; m--)
            indexes.push_back(m);
    }
    sessionCount = visited;
    return (long)indexes.size();
}
