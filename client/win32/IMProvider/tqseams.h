// The provider's seams for its tests. This file's functions are compiled
// twice: with TQ_TEST_SEAMS for the test programs and the provider copy
// they load (tqprovider_seams), and without it for the deliverable
// (tqprovider_noseams), where each answers as if no test were running and
// neither the variables below nor the program's table are ever looked at.
#ifndef TQSEAMS_H
#define TQSEAMS_H

#include "tqiphelper.h"

// With the environment variable TQ_IPHELPER set to "program", the table the
// running program exports as "TqTestIpHelper" (a function without
// arguments that returns a pointer to an IpHelperApi whose five functions
// are all set). Nothing is loaded for it: the table is code the process
// already has. Null otherwise.
const IpHelperApi *tqIpHelperTestTable();

// The old password form's key constant as the environment variable
// TQ_PASSWORDKEY gives it: its text (at most `capacity` characters with
// the terminator) and length; false when it is not set.
bool tqPasswordKeyTestSetting(wchar_t *value, DWORD capacity, DWORD *length);

// Whether the provider's own threads may not be made (a test of what the
// provider does when the system refuses one).
bool tqThreadsRefusedForTest();
// Test builds only: makes the provider's thread creation fail from now on,
// or work again.
void tqTestRefuseThreads(bool refuse);

#endif
