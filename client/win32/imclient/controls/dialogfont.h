// The interface font of the client's dialogs: its face is string 161 of the
// language library, so that each language can choose a face that has its
// script. A dialog applies it at WM_INITDIALOG to itself and its child
// windows; when the face is not installed the dialog keeps its template's
// font. The dialog object keeps the font and deletes it when it goes.
#ifndef DIALOGFONT_H
#define DIALOGFONT_H

#include <windows.h>

class DialogFont {
public:
    DialogFont() : m_font(nullptr) {}
    ~DialogFont();
    DialogFont(const DialogFont &) = delete;
    DialogFont &operator=(const DialogFont &) = delete;

    // Makes the font and gives it to the dialog and every child window (a
    // font held before is deleted); EnumChildWindows' answer. 0 and no
    // change when the font cannot be made.
    BOOL Apply(HWND dialog);
    HFONT GetFont() const { return m_font; }

private:
    HFONT m_font;
};

// The font of string 161's face, 8 points for the screen; null when the
// system would substitute another face (or the string is empty).
HFONT CreateDialogFont(HWND hwnd);
// Gives one child window the font; 1 so that the enumeration goes on.
BOOL CALLBACK SetFontProc(HWND child, LPARAM font);

#endif
