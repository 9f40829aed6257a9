/*
 * Converts between the pictures in a rich-edit control and the short text forms of their
 * emoticons. ListRichPictures supplies positions and user values, and FormOf turns a value into
 * its form. The two text getters work on a copied string, while ReplacePicturesWithForms and
 * RestorePictures edit the control itself; to undo a replacement, the pictures must be listed
 * before it.
 */
#include "richpictures.h"

#include <richedit.h>

#include <string>
#include <wchar.h>

#include "emoticons.h"

std::vector<RichPicture> ListRichPictures(IRichEditOle *ole)
{
    std::vector<RichPicture> pictures;
    if (!ole)
        return pictures;
    LONG count = ole->GetObjectCount();
    for (LONG k = 0; k < count; k++) {
        REOBJECT object = {};
        object.cbStruct = sizeof object;
        // Without interfaces requested, the call hands out no references, so nothing has to be
        // released here.
        if (SUCCEEDED(ole->GetObject(k, &object, REO_GETOBJ_NO_INTERFACES)))
            pictures.push_back({object.cp, object.dwUser});
    }
    return pictures;
}

namespace {

const wchar_t *FormOf(const RichPicture &picture)
{
    // A user value outside the emoticon range gives an empty form, so the callers drop that
    // picture from the text.
    const wchar_t *form = picture.user < (DWORD)kEmoticonCount ? EmoticonShortText((int)picture.user) : nullptr;
    return form ? form : L"";
}

} // namespace

void GetTextWithPictureForms(HWND edit, IRichEditOle *ole, _bstr_t &text)
{
    GETTEXTLENGTHEX length = {GTL_NUMCHARS, 1200};
    GetRangeWithPictureForms(edit, ole, 0, (LONG)SendMessageW(edit, EM_GETTEXTLENGTHEX, (WPARAM)&length, 0), text);
}

void GetRangeWithPictureForms(HWND edit, IRichEditOle *ole, LONG first, LONG last, _bstr_t &text)
{
    const LONG n = first >= 0 && last > first ? last - first : 0;
    // The extra character is room for the zero that EM_GETTEXTRANGE writes after the text.
    std::wstring whole((size_t)n + 1, L'\0');
    TEXTRANGEW range = {{first, last}, &whole[0]};
    LONG got = n > 0 ? (LONG)SendMessageW(edit, EM_GETTEXTRANGE, 0, (LPARAM)&range) : 0;
    whole.resize((size_t)(got > 0 ? got : 0));
    std::vector<RichPicture> pictures = ListRichPictures(ole);
    // Runs backwards because a form may be longer than the one character it replaces: with
    // pictures at 2 and 5, replacing the one at 5 first leaves position 2 valid.
    for (size_t k = pictures.size(); k-- > 0;) {
        const RichPicture &picture = pictures[k];
        if (picture.position >= first && (size_t)(picture.position - first) < whole.size())
            whole.replace((size_t)(picture.position - first), 1, FormOf(picture));
    }
    text = whole.c_str();
}

int ReplacePicturesWithForms(HWND edit, IRichEditOle *ole)
{
    std::vector<RichPicture> pictures = ListRichPictures(ole);
    for (size_t k = pictures.size(); k-- > 0;) {
        CHARRANGE range = {pictures[k].position, pictures[k].position + 1};
        SendMessageW(edit, EM_EXSETSEL, 0, (LPARAM)&range);
        SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)FormOf(pictures[k]));
    }
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_SETSEL, (WPARAM)-1, -1);
    return (int)pictures.size();
}

int RestorePictures(CMyRichEdit &edit, const std::vector<RichPicture> &pictures)
{
    int restored = 0;
    LONG gone = 0; // pictures without a form before this one
    for (const RichPicture &picture : pictures) {
        const wchar_t *form = FormOf(picture);
        const LONG length = (LONG)wcslen(form);
        if (!length) {
            gone++;
            continue;
        }
        // A restored picture takes one character again, so only dropped pictures shift later ones.
        // With a formless picture at 2 and a three-character form for the one at 5, gone is 1 and
        // the range is 4 to 7.
        CHARRANGE range = {picture.position - gone, picture.position - gone + length};
        edit.SendMessageW(EM_EXSETSEL, 0, (LPARAM)&range);
        edit.SendMessageW(EM_REPLACESEL, FALSE, (LPARAM)L"");
        if (edit.InsertEmoticon((int)picture.user))
            restored++;
        else
            edit.SendMessageW(EM_REPLACESEL, FALSE, (LPARAM)form);
    }
    return restored;
}
