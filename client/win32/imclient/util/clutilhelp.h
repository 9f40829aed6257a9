// The client's help page in the language of the interface.
#ifndef CLUTILHELP_H
#define CLUTILHELP_H

#include <windows.h>
#include <comdef.h>

// The help page's language tag for the loaded language library ("de-de",
// "zh-tw"); "en-us" for every language without its own page.
_bstr_t GetHelpLanguageCode();
// Opens the help page in the user's browser.
void OpenHelpPage();

#endif
