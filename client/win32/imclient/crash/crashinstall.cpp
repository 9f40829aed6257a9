// The crash reporter of the program: installed before anything else of the
// program is constructed, removed after everything else is gone. Linked into
// the program itself (the tqcrashreporter object library), never into a
// library that tests share.
#include "crashreporter.h"

namespace {

CCrashReporter g_crashReporter __attribute__((init_priority(101)));

} // namespace
