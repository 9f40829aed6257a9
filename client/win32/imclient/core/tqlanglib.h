// The language library (the client's resource module) and the optional
// branding library, chosen at start-up, held until shut-down and loaded as
// data from the program's folder; the process's right-to-left layout; the
// "CurrentLanguage" value that tells the date controls the language.
#ifndef TQLANGLIB_H
#define TQLANGLIB_H

#include <windows.h>

// The language library, once loaded, is the window layer's resource module
// (tqatl::ResourceInstance): every string, dialog, menu, accelerator table
// and picture of the client comes from it.

// Language and region code of the loaded library, two characters each and
// empty when none ("ZH" "TW", "EN" ""). The command line may preset them.
extern wchar_t g_languageCode[3];
extern wchar_t g_regionCode[3];
// TQCB32.DLL, null when absent; it is never freed.
extern HMODULE g_brandingLibrary;
// The interface reads right to left (set only where the system can mirror).
extern BOOL g_rightToLeft;
// The user's default language identifier (GetUserDefaultLangID); tests pin it.
extern LANGID(WINAPI *g_userLanguageSeam)(void);

// Chooses, loads and keeps the language library (command-line codes, the
// "Language" setting, the user's default language, English, then any library
// found), makes it the resource module, sets the right-to-left layout and
// writes "CurrentLanguage". Answers 1, or 0 after telling the user that no
// library was found.
int LoadLanguageLibrary(void);
// Loads "<prefix><language>[<region>].DLL" from the program's folder as data;
// null when it is missing or not a resource library.
HMODULE TryLoadLanguageLibrary(const wchar_t *prefix, const wchar_t *language, const wchar_t *region);
// The library codes of a language identifier; both empty for a language the
// client has no codes for.
void LanguageCodeFromLangId(LANGID id, wchar_t language[3], wchar_t region[3]);
// Sets the codes from the first "<prefix>*.DLL" in the program's folder;
// 0 when there is none.
int FindAnyLanguageLibrary(const wchar_t *prefix);
// Loads TQCB32.DLL as data when it is there; always 1.
int LoadBrandingLibrary(void);
// Deletes "CurrentLanguage" from the settings key (every exit of the program).
void RemoveCurrentLanguage(void);

#endif
