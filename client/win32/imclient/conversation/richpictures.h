// The pictures of a rich-edit control as text: every embedded picture is
// found through the control's OLE interface (its position and its object
// user value, which holds the emoticon index of an emoticon picture) and
// stands for the short text form of its emoticon. Rich-edit controls differ
// in what they give for a picture in their text (U+FFFC on Windows, a space
// under Wine) and in whether their RTF carries the picture at all, so text
// and RTF are never read with the pictures in them: the text is built from
// the positions, and before RTF is taken out the pictures are replaced in
// the control, last to first, by their short forms. The transcript and the
// compose area both go through here.
#ifndef RICHPICTURES_H
#define RICHPICTURES_H

#include <windows.h>
#include <comdef.h>
#include <richole.h>

#include <vector>

#include "controls/myrichedit.h"

struct RichPicture {
    LONG position;
    DWORD user; // the object's user value
};

// The control's pictures in text order.
std::vector<RichPicture> ListRichPictures(IRichEditOle *ole);

// The control's whole text with each picture's character replaced by its
// short form (or removed when it has none); the control is not changed.
void GetTextWithPictureForms(HWND edit, IRichEditOle *ole, _bstr_t &text);
// The same for the characters first to last (exclusive).
void GetRangeWithPictureForms(HWND edit, IRichEditOle *ole, LONG first, LONG last, _bstr_t &text);

// Replaces every picture of the control by its short form (or nothing),
// last to first, so that earlier positions stay valid; the selection ends
// at the end of the text. Returns the number of pictures replaced.
int ReplacePicturesWithForms(HWND edit, IRichEditOle *ole);

// Undoes ReplacePicturesWithForms for the pictures it was given (as listed
// before it ran): each emoticon's form becomes its picture again, first to
// last, so that the control holds what the user wrote. A picture without a
// form cannot come back. Returns the number of pictures put back.
int RestorePictures(CMyRichEdit &edit, const std::vector<RichPicture> &pictures);

#endif
