// CHistoryXmlMgr: one personal history file (".hst") as an XML document in
// the client's envelope:
//   <Ostrel><Quillet version="1.0"><history>
//     <session id="conference">           (id only when there is one)
//       <recipients><user>name</user>...</recipients>   (sent broadcasts only)
//       <messages>
//         <message><type>0</type><sender>..</sender><time>2024-03-13T12:00:00Z</time>
//           <text>..</text>[<filename/><fileid/><filesize/><filehash/>]</message>
//       </messages>
//     </session>...
//   </history></Quillet></Ostrel>
// Sessions are appended, oldest first. The file elements follow only
// file-transfer entries (kind 9), each only when it has a value. Times are
// UTC. Texts are stored as given (the DOM escapes them), except characters
// that XML cannot hold, which become U+FFFD.
//
// The history store writes documents through it, the loader and the history
// window read them. A document is used on one thread at a time.
#ifndef HISTORYXMLMGR_H
#define HISTORYXMLMGR_H

#include "history/historyappend.h"
#include "history/historyread.h"
#include "util/xmlmgr.h"

#include "tqcontract.h"

#include <string>
#include <vector>

// One message as it is written and read.
struct HistoryEntry {
    _bstr_t sender, time, text;
    int kind = 0;
    _bstr_t fileName, fileId, fileSize, fileHash;
};

class CHistoryXmlMgr : public CXmlMgr {
public:
    CHistoryXmlMgr();
    ~CHistoryXmlMgr() override;

    // Loads the file and requires "history" as the product element's first
    // child; remembers the path. False for a missing, unparsable, refused
    // or foreign file.
    bool LoadFile(const wchar_t *path);
    // Parses a history file's text (UTF-8, a byte-order mark allowed) with
    // the same checks as LoadFile; remembers no path and moves nothing.
    bool LoadText(const std::string &bytes);
    // After LoadFile, OpenForHistoryFile or LoadWhole: true when the file
    // was damaged at its end (an interrupted save) and the document holds
    // the sessions it still held whole (CutToLastSession). The store moves
    // such a file aside before it writes the document over it.
    bool Recovered() const { return m_recovered; }
    // After a failed LoadFile or OpenForHistoryFile: true when the file was
    // read and proved damaged (it does not parse, is refused, lacks the
    // envelope or, for LoadFile, "history"), false when it is missing or
    // could not be read now (locked, busy): such a file is left alone.
    bool IsDamaged() const { return m_damaged; }
    // Opens the file the history file object names for writing, with a new
    // session appended: 1 when the file loaded, -1 when it could not be read
    // (missing or unreadable: a new document, saved over it later), 0 when
    // the file is foreign ("history" not first) or an element could not be
    // made, and when the file exists but cannot be read now (locked or
    // busy); the file is then left as it is.
    int OpenForHistoryFile(ITQHistoryFile *file);
    // Opens the file for writing a new session without reading what it
    // holds when the file begins and ends as this program writes history
    // files (FindHistoryAppendPoint): the document then holds only the new
    // session, and 1 is answered. Any other file is opened as by
    // OpenForHistoryFile, with its answers.
    int OpenForAppending(ITQHistoryFile *file);
    // True while the document holds only the new session of a file opened
    // for appending.
    bool Appending() const { return m_appending; }
    // Writes the new session into the file in place, over its closing lines
    // (a second save writes it again at the same place). S_OK; S_FALSE when
    // the file is not as it was last seen or written, or cannot be written
    // now, or `path` is another file: nothing changed, and the caller
    // takes the file in (LoadWhole) and saves the whole document. An error
    // when writing failed; the file is then as it was.
    HRESULT SaveAppended(const wchar_t *path);
    // Reads the file opened for appending and puts its sessions before the
    // new one, so that the document is whole (the session this document
    // already wrote in place is not taken twice). 1 done (or 0: the file is
    // missing, the document stands alone); -1 the file is damaged (the
    // document stands alone; IsDamaged); -2 the file cannot be read now or
    // is foreign: the document is unchanged and still appending.
    int LoadWhole();
    // Saves the whole document over the file only while the file is as
    // this document last read or wrote it (or still missing): S_FALSE, and
    // nothing written, when another writer (a second instance) changed it
    // meanwhile; otherwise the save's result.
    HRESULT SaveIfUnchanged(const wchar_t *path);
    // After SaveIfUnchanged answered S_FALSE: the file's sessions as they
    // are now, read afresh, take the place of those the document read
    // before; the session it writes stays last. 1 done; 0 the file has
    // gone, -1 it is damaged (IsDamaged): the document keeps what it holds
    // and is saved in the file's place; -2 it cannot be read now or is
    // foreign: the document is unchanged.
    int TakeInChangedFile();
    // The file was moved aside (damaged): a checked save writes the
    // document in its place.
    void FileMovedAside() { m_stamp = "missing"; }
    // Appends a session for the file object (its conference id, and for
    // sent broadcasts its recipients) with an empty "messages" element; both
    // become current. False when the session could not be appended.
    bool AppendSession(ITQHistoryFile *file);
    // Appends one message to the current "messages" element; children that
    // cannot be made are left out. `time` is a local date. False without a
    // current "messages" element.
    bool WriteMessage(const wchar_t *sender, const wchar_t *text, int kind, DATE time, const wchar_t *fileName,
                      const wchar_t *fileId, const wchar_t *fileSize, const wchar_t *fileHash);

    // The sessions of "history" become the current list; their number.
    long GetSessionCount();
    // Session n of the current list: its "messages" (or "recipients") child
    // becomes current; the number of its children, 0 when it has none.
    long FindMessages(long n);
    long FindRecipients(long n);
    // The text of child i of the current "recipients" when it is a "user";
    // empty otherwise.
    _bstr_t GetRecipient(long i);
    // The "message" elements of the whole document.
    long GetTotalMessageCount();
    // Child i of the current "messages": true when it is a "message" with
    // "sender", "time" and "text" children. The time is shown in the
    // user's local format unless `rawTime`; the file values are read for
    // kind 9 only.
    bool ReadEntry(long i, bool rawTime, HistoryEntry &entry);
    // The positions of the last `limit` messages: sessions from the last
    // (of the `sessionCount` of the current list) back, each visited one
    // into `sessions`, and within them message positions from the last back
    // into `indexes`. Answers the number collected; `sessionCount` becomes
    // the number of sessions visited.
    long CollectRecent(long limit, std::vector<long> &sessions, std::vector<long> &indexes, long &sessionCount);

    // The "history" element (null when none).
    CComPtr<IXMLDOMNode> GetHistoryElement() { return m_history; }
    // Moves the sessions of another document's "history" element, in their
    // order, in front of this document's own sessions.
    bool MergeSessionsFrom(IXMLDOMNode *otherHistory);
    // Removes the messages older than `days` (messages whose time cannot be
    // read stay), then the sessions left without messages.
    void PurgeOlderThan(long days);
    void RemoveEmptySessions();

    void FormatXml(const char *input, std::string &output) override;

    const std::wstring &Path() const { return m_path; }
    // True once a session is open for writing (OpenForHistoryFile).
    bool HasOpenSession() const { return m_session && m_messages; }
    // The provider's history file object the document serves (the store's
    // registry finds documents by it); one reference held.
    void SetHistoryFile(ITQHistoryFile *file) { m_file = file; }
    ITQHistoryFile *HistoryFile() const { return m_file; }
    // The store's marks: a message of the session could not be kept (the
    // document is then never saved: its session is kept elsewhere, whole),
    // and messages written since the last save.
    void MarkLost() { m_lost = true; }
    bool Lost() const { return m_lost; }
    bool Unsaved() const { return m_unsaved; }
    void MarkSaved() { m_unsaved = false; }

private:
    bool FindHistory();
    // Load, and for a file that proves damaged the sessions it still holds
    // whole; 1 when the document holds a file's text.
    int LoadKeepingSessions(const wchar_t *path);
    // Parses UTF-8 text into the document and finds the root.
    bool LoadUtf8(const std::string &bytes);
    bool AppendText(IXMLDOMNode *parent, const wchar_t *name, const wchar_t *text);
    CComPtr<IXMLDOMNodeList> ElementsNamed(const wchar_t *name);

    // Reads the file whole into `other` and notes its stamp; LoadWhole's
    // and TakeInChangedFile's answers.
    int ReadCurrentFile(CHistoryXmlMgr &other);

    std::wstring m_path;
    // The file's size and digest when this document last read or wrote it
    // ("missing" when it did not exist): what SaveIfUnchanged checks.
    std::string m_stamp;
    bool m_damaged = false;
    bool m_appending = false;
    bool m_appended = false; // the session is in the file (saved in place)
    bool m_recovered = false;
    bool m_lost = false;
    bool m_unsaved = false;
    HistoryAppendPoint m_appendPoint;
    CComPtr<ITQHistoryFile> m_file;
    CComPtr<IXMLDOMNode> m_history;
    CComPtr<IXMLDOMNode> m_messages;
    CComPtr<IXMLDOMNode> m_recipients;
    CComPtr<IXMLDOMNode> m_session;
    // The read walk over the document (its own current session, messages
    // and recipients, apart from those being written).
    HistoryReader m_reader;
};

#endif
