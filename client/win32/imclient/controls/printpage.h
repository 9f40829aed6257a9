// Printing a document of the client's own layout: the printer the user
// picks in the print dialog (through the client's seam), the client's
// print font chosen into its context (the interface face, a seventh of an
// inch high) and the page's metrics. What it made goes with it: the
// document is ended, the font deleted and the context given back.
#ifndef PRINTPAGE_H
#define PRINTPAGE_H

#include <windows.h>

class PrintPage {
public:
    PrintPage() = default;
    PrintPage(const PrintPage &) = delete;
    PrintPage &operator=(const PrintPage &) = delete;
    ~PrintPage();

    // The print dialog owned by `owner` (whole document, no page numbers;
    // with `offerSelection` the user may pick the selection instead, see
    // selectionChosen); false when the user cancels, and nothing is
    // printed.
    bool Choose(HWND owner, bool offerSelection = false);
    // Starts the document under this name; pages follow with StartPage and
    // EndPage on Dc().
    void StartDocument(const wchar_t *name);
    HDC Dc() const { return m_dc; }

    // In the printer's pixels: the printable area, the resolution and the
    // area's offset on the sheet.
    int width = 0, height = 0, dpiX = 0, dpiY = 0, offsetX = 0, offsetY = 0;
    // A line of the print font with its leading, at least 1.
    int lineHeight = 1;
    // The margins: half an inch across and three quarters of an inch down,
    // or the printable area's offset where it is larger.
    int left = 0, top = 0;
    // The user chose to print the selection.
    bool selectionChosen = false;

private:
    HDC m_dc = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_oldFont = nullptr;
    bool m_started = false;
};

#endif
