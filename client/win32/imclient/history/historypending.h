// History written session by session, and the sessions kept while they
// cannot be written. A closing conversation window, chat room or broadcast
// window and a received broadcast each give one session per history file.
// A session whose file cannot be written now (nobody is signed in, or
// another program holds the file) is kept, and written when its file can
// be: before the next session is written, after the next sign-in of its
// user, and once more when the program ends, which names what still could
// not be written. GUI thread only.
#ifndef HISTORYPENDING_H
#define HISTORYPENDING_H

#include <windows.h>
#include <comdef.h>

#include "tqatlptr.h"
#include "tqcontract.h"

#include <memory>
#include <string>
#include <vector>

// One message as the history file object takes it; `time` is a local date.
struct HistoryMessage {
    _bstr_t sender, text;
    int kind = 0;
    DATE time = 0;
    _bstr_t fileName, fileId, fileSize, fileHash;
};

// One session of one history file: what the personal history object is
// asked for (name, id in lower case, type) and what the session holds.
struct HistorySession {
    TQHistoryType type = TQHistoryConversation;
    _bstr_t name, id;
    _bstr_t conferenceId;
    // Sent broadcasts: the recipients, or the system mark when none.
    std::vector<CComPtr<ITQContact>> recipients;
    bool systemBroadcast = false;
    std::vector<HistoryMessage> messages;
    // Whose history it is (the user's distinguished name): it is written
    // only while that user is signed in.
    _bstr_t user;
    // The window it came from while that window stays open (its record is
    // saved again when it closes); null for a received broadcast.
    HWND owner = nullptr;
    // The file, once the personal history object named it.
    std::wstring path;

    // Opens the file through the signed-in user's personal history object,
    // adds the messages and closes it, which saves it. S_OK when written;
    // an error, with the file as it was, otherwise.
    HRESULT Write();
    // Whether both are meant for the same file of the same user.
    bool SameFile(const HistorySession &other) const;
    // The file for the user: its path, or the name it is asked by.
    std::wstring Describe() const;
};

// A session for the file of a contact (a conversation partner, or the
// sender of received broadcasts), named as OpenHistoryFileForContact names
// it.
std::unique_ptr<HistorySession> HistorySessionForContact(ITQContact *contact, TQHistoryType type);

class CHistoryPending {
public:
    CHistoryPending() {}
    ~CHistoryPending();
    CHistoryPending(const CHistoryPending &) = delete;
    CHistoryPending &operator=(const CHistoryPending &) = delete;

    // Writes the session, or keeps it when it cannot be written now or an
    // earlier session of its file is still kept (the file's sessions stay
    // in order). True when written; `wasKept` tells whether the file
    // already had a session kept.
    bool WriteOrKeep(std::unique_ptr<HistorySession> session, bool *wasKept = nullptr);
    // Writes the kept sessions of the signed-in user, oldest first, except
    // those of windows still open; a session that fails again stays, and so
    // do the later ones of its file.
    void WriteKept();
    // Forgets the kept sessions of a window that stays open after all.
    void Withdraw(HWND owner);
    // The files of the sessions still kept, each once.
    std::vector<std::wstring> KeptFiles() const;
    size_t Count() const { return m_kept.size(); }
    // Forgets every kept session.
    void Clear();

private:
    bool KeptFor(const HistorySession &session) const;

    std::vector<std::unique_ptr<HistorySession>> m_kept;
    bool m_writing = false;
};

extern CHistoryPending g_historyPending;

// The distinguished name of the signed-in user; empty when nobody is.
_bstr_t HistorySignedInUser();

// After a sign-in that did not make the personal history object (a
// reconnect): with sessions kept, the object is made and they are written.
void WriteKeptHistoryAfterSignIn();

// When the program ends: the kept sessions are written once more, and the
// user is told which files still could not be written. Nothing is kept
// afterwards.
void WriteKeptHistoryAtExit();

#endif
