// Texts from outside shown where the user must be able to read them as
// they are (the questions of "tqim:" commands): every character that would
// not show as itself is spelled out as "<U+XXXX>". That covers controls,
// format characters (direction marks, joiners, the soft hyphen, tag
// characters), characters that draw nothing (fillers, variation
// selectors, the object replacement character), spaces other than the
// plain one, noncharacters and unpaired surrogates. "<" and ">" never
// stand in a file name, so a path cannot imitate a spelled-out character.
#ifndef SPELLOUT_H
#define SPELLOUT_H

#include <string>

// Whether the character (a code point, or one unpaired surrogate) is shown
// spelled out.
bool IsSpelledOutCharacter(unsigned long codePoint);

// The text with each such character spelled out; a surrogate pair is read
// as its one code point.
std::wstring SpellOutHiddenCharacters(const std::wstring &text);

#endif
