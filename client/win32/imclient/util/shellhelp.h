// Opens what the user clicks in a message or history view (a web address, a
// mail link, a file or a folder) with the shell's default verb for it, so
// that the handler registered on the system opens it.
#ifndef SHELLHELP_H
#define SHELLHELP_H

#include <windows.h>

class CShell {
public:
    CShell() {}
    virtual ~CShell() {}
    // The shell's answer; an empty target goes to the shell unchanged.
    BOOL Open(HWND owner, const wchar_t *target);
};

// Opens the folder of a file in the shell with the file selected; nothing
// for an empty path.
void ShowFileInFolder(const wchar_t *path);

#endif
