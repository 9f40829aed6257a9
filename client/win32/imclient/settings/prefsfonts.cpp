// The settings store's two cached fonts: the compose font and the
// contact-list font, each read once from its local settings and resolved to
// the face, character set and pitch that GDI actually gives.
#include "prefsstore.h"

#include "util/clutilcolors.h"
#include "util/clutilfonts.h"

// Hands out font settings from two records that are filled on first use. Each getter goes through
// ComposeFont or ContactsFont, which loads its record while the loaded flag is 0. Loading reads
// the stored values, fills in a missing face or height, and lets ResolveFontFace replace the
// request with the font that GDI matched. After that, getters answer from memory until the flag is
// cleared.
FontRecord &PrefsStore::ComposeFont()
{
    if (!m_composeFont.loaded)
        LoadComposeFont();
    return m_composeFont;
}

FontRecord &PrefsStore::ContactsFont()
{
    if (!m_contactsFont.loaded)
        LoadContactsFont();
    return m_contactsFont;
}

_bstr_t PrefsStore::GetComposeFontName() { return ComposeFont().face; }
int PrefsStore::GetComposeFontHeight() { return ComposeFont().height; }
int PrefsStore::GetComposeFontBold() { return ComposeFont().bold; }
int PrefsStore::GetComposeFontItalic() { return ComposeFont().italic; }
int PrefsStore::GetComposeFontUnderline() { return ComposeFont().underline; }
int PrefsStore::GetComposeFontCharset() { return ComposeFont().charset; }
int PrefsStore::GetComposeFontPitchAndFamily() { return ComposeFont().pitchAndFamily; }
_bstr_t PrefsStore::GetContactsFontName() { return ContactsFont().face; }
int PrefsStore::GetContactsFontHeight() { return ContactsFont().height; }
int PrefsStore::GetContactsFontCharset() { return ContactsFont().charset; }
int PrefsStore::GetContactsFontPitchAndFamily() { return ContactsFont().pitchAndFamily; }

COLORREF PrefsStore::GetComposeFontColor()
{
    // The record is loaded even when the system colour is returned instead of its own.
    FontRecord &font = ComposeFont();
    return WindowsColorsMode ? GetSysColor(COLOR_WINDOWTEXT) : font.color;
}

namespace {

// Face and height as both records read them: the interface font's face
// when none is stored, an 11-point height for 0.
void LoadFaceAndHeight(PrefsStore &store, FontRecord &font, const wchar_t *faceName, const wchar_t *heightName)
{
    font.face = store.ReadLocalString(faceName, L"");
    if (!font.face.length())
        GetDefaultLogFont(font.face);
    // A stored text without digits also parses to 0 and so gets the default height.
    font.height = store.ReadLocalInt(heightName, 0);
    if (!font.height)
        font.height = FontHeightOrDefault(0);
}

} // namespace

void PrefsStore::LoadComposeFont()
{
    FontRecord &font = m_composeFont;
    LoadFaceAndHeight(*this, font, L"ComposeFontName", L"ComposeFontHeight");
    // The colour is kept as a decimal COLORREF: "255" becomes 0x0000FF, which is red because the
    // low byte holds red. A missing value gives 0, black.
    font.color = static_cast<COLORREF>(DecimalValue(ReadLocalString(L"ComposeFontColor", L"")));
    font.underline = ReadLocalBool(L"ComposeFontUnderline", 0);
    font.bold = ReadLocalBool(L"ComposeFontBold", 0);
    font.italic = ReadLocalBool(L"ComposeFontItalic", 0);
    font.pitchAndFamily = ReadLocalInt(L"ComposeFontPitchAndFamily", 0x22);
    font.charset = ReadLocalInt(L"ComposeFontCharset", 1);
    // Must follow the reads, since the probe is built from the face, height, character set and
    // pitch.
    ResolveFontFace(font);
    // Set even if the probe failed, so a font that can't be made isn't probed again at each
    // getter.
    font.loaded = 1;
}

void PrefsStore::LoadContactsFont()
{
    FontRecord &font = m_contactsFont;
    LoadFaceAndHeight(*this, font, L"ContactsFontName", L"ContactsFontHeight");
    font.pitchAndFamily = ReadLocalInt(L"ContactsFontPitchAndFamily", 0x22);
    font.charset = ReadLocalInt(L"ContactsFontCharset", 1);
    ResolveFontFace(font);
    font.loaded = 1;
}

void PrefsStore::ResolveFontFace(FontRecord &record)
{
    // Weight, italic and underline stay 0 in the request, so the compose font's style flags have
    // no part in the match.
    LOGFONTW request = {};
    request.lfHeight = record.height;
    request.lfCharSet = static_cast<BYTE>(record.charset);
    request.lfPitchAndFamily = static_cast<BYTE>(record.pitchAndFamily);
    // Copies at most LF_FACESIZE - 1 = 31 characters and a terminator; a longer face name is cut.
    lstrcpynW(request.lfFaceName, record.face.length() ? static_cast<const wchar_t *>(record.face) : L"",
              LF_FACESIZE);
    _bstr_t face;
    TEXTMETRICW metrics;
    // A font that cannot be made keeps what was read.
    if (!ProbeFont(request, face, &metrics))
        return;
    // Only the record changes. The stored settings keep the requested face, and the height stays
    // as requested.
    record.face = face;
    record.pitchAndFamily = metrics.tmPitchAndFamily;
    record.charset = metrics.tmCharSet;
}
