// Reading a history document (see historyxmlmgr.h for its layout) into
// entries: its sessions, their recipients and messages, and the positions
// of the most recent messages. Written over XmlNodeView with plain strings
// and no Windows names, so that it also builds natively for fuzzing; the
// history document reads its DOM through it.
#ifndef HISTORYREAD_H
#define HISTORYREAD_H

#include "util/xmlview.h"

#include <memory>
#include <string>
#include <vector>

// The transcript entry kind of a file transfer; only it carries file values.
const int kHistoryFileEntry = 9;

// One message as it is read; the time as stored.
struct HistoryReadEntry {
    std::wstring sender, time, text;
    int kind = 0;
    std::wstring fileName, fileId, fileSize, fileHash;
};

// The text of an element as it was stored: its text and CDATA children
// joined, with the white space at either end that the DOM's own text would
// trim.
std::wstring HistoryStoredText(const XmlNodeView &element);

class HistoryReader {
public:
    // The children of the "history" element (none when null) become the
    // current session list; their number.
    long SelectSessions(std::unique_ptr<XmlNodeView> history);
    // True once a session list was selected from a "history" element.
    bool HasSessions() const { return m_history != nullptr; }
    // Session n of the current list: its "messages" (or "recipients") child
    // becomes current; the number of its children, 0 when it has none.
    long FindMessages(long n);
    long FindRecipients(long n);
    // The text of child i of the current "recipients" when it is a "user";
    // empty otherwise.
    std::wstring GetRecipient(long i) const;
    // Child i of the current "messages": true when it is a "message" with
    // "sender", "time" and "text" children. The file values are read for
    // kind 9 only. `entry` is empty when false.
    bool ReadEntry(long i, HistoryReadEntry &entry) const;
    // The positions of the last `limit` messages: sessions from the last
    // (of the first `sessionCount` of the current list) back, each visited
    // one into `sessions`, and within them message positions from the last
    // back into `indexes`. Answers the number collected; `sessionCount`
    // becomes the number of sessions visited. The last session visited
    // stays current.
    long CollectRecent(long limit, std::vector<long> &sessions, std::vector<long> &indexes, long &sessionCount);

private:
    long SelectChild(long n, const wchar_t *name, std::unique_ptr<XmlNodeView> &current);

    std::unique_ptr<XmlNodeView> m_history, m_messages, m_recipients;
};

#endif
