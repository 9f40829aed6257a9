// The files offered in one transcript, as the provider's file events (or the
// history written from them) gave them. A file-offer link in the transcript
// carries only the number of its offer in this table, as a hidden key at
// the link's start; what a click downloads comes from here, never from text
// a peer wrote. Names are made safe before they are shown or used.
#ifndef FILEOFFERS_H
#define FILEOFFERS_H

#include <windows.h>
#include <comdef.h>

#include <vector>

struct FileOffer {
    _bstr_t fileId;
    _bstr_t fileSize; // decimal, as the provider gives it
    _bstr_t fileHash;
    _bstr_t fileName; // made safe (SafeOfferFileName)
};

// An offered name as the client shows it and saves it: its last path
// element, without \ / : * ? " < > | and control characters, without
// trailing dots and spaces; a device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, CONIN$, CONOUT$, with or without an extension) or an empty
// result gives the fixed name "file".
_bstr_t SafeOfferFileName(const wchar_t *name);

// Where an offered file goes in a download folder: the folder, a
// backslash and the name, made unique when that file exists (an earlier
// file is never overwritten).
_bstr_t DownloadTargetIn(const wchar_t *folder, const wchar_t *name);
// The save dialog of an offered file (all files, `name` proposed): false
// when it is cancelled or gives no name.
bool AskSaveOfferedFile(HWND owner, const wchar_t *name, _bstr_t &path);

class CFileOffers {
public:
    // Records an offer; its number in the table (numbers count from 0 and
    // are never reused).
    int Add(const wchar_t *fileId, const wchar_t *fileSize, const wchar_t *fileHash, const wchar_t *fileName);
    // Null for a number the table does not hold.
    const FileOffer *Get(long number) const;
    size_t GetCount() const { return m_offers.size(); }

    // The hidden key of offer `number`: "[" number "]".
    static _bstr_t Key(int number);
    // The offer number of a key at the very start of `text` (decimal digits
    // only, at most nine), -1 when none stands there; *keyLength gets the
    // key's length.
    static long ParseKey(const wchar_t *text, int *keyLength);

private:
    std::vector<FileOffer> m_offers;
};

#endif
