// Stands in for the language module's texts and message boxes (langapi.h)
// in the provider tests: texts come from a table the test fills (a missing
// id reads "text <id>"), and every box is a plain MessageBoxW with the
// caption "Quillet" that the bench's hook answers. A provider error shows
// "provider error <code>, value <raw value>"; codes 0 and 64 show nothing.
#ifndef LANGAPI_STANDIN_H
#define LANGAPI_STANDIN_H

#include <windows.h>

void SetResString(UINT id, const wchar_t *text);
void ClearResStrings();

#endif
