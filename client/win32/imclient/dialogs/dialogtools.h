// Small pieces the client's dialogs share: the application icon as a
// dialog's big icon, and password fields read and wiped.
#ifndef DIALOGTOOLS_H
#define DIALOGTOOLS_H

#include <windows.h>
#include <comdef.h>

// Icon 50 of the language library as the dialog's big icon.
void SetAppBigIcon(HWND dialog);
// A control's text, at most `limit` characters; the buffer it went
// through is wiped.
_bstr_t ReadSecretField(HWND dialog, int id, int limit);
// Overwrites a text's characters in place (a secret that goes). Holders
// that share its characters (a _bstr_t copied by assignment) are wiped too:
// a secret that is kept is kept as a copy of its own (OwnCopy).
void WipeText(_bstr_t &text);
// A holder with characters of its own.
_bstr_t OwnCopy(const _bstr_t &text);

#endif
