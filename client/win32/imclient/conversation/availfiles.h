// The files recorded as available in a conversation, shown by the
// available-files dialog. The conversation window owns the list; the
// dialog removes and deletes the entries the user confirms.
#ifndef AVAILFILES_H
#define AVAILFILES_H

#include <windows.h>
#include <comdef.h>

#include "util/tqalist.h"

class CAvailFile {
public:
    CAvailFile() {}
    virtual ~CAvailFile() {}

    _bstr_t m_fileName;
    _bstr_t m_thirdText; // the dialog's third column
    int m_number = 0;    // the dialog's second column, in decimal
};

class CAvailFiles {
public:
    CAvailFiles() {}
    // Empties the list only.
    virtual ~CAvailFiles() {}
    CAvailFiles(const CAvailFiles &) = delete;
    CAvailFiles &operator=(const CAvailFiles &) = delete;

    // Removes every entry from the head and deletes it.
    void DeleteAll();
    int GetCount() const { return m_list.GetCount(); }
    CAvailFile *GetAt(int index) { return (CAvailFile *)m_list.GetAt(index); }
    bool Add(CAvailFile *file) { return m_list.AddTail(file) >= 0; }
    // Takes the entry out (not deleted); null for a missing index.
    CAvailFile *RemoveAt(int index) { return (CAvailFile *)m_list.RemoveAt(index); }

private:
    CAList m_list;
};

#endif
