// Allocations made to fail, for the out-of-memory paths of code linked into
// the program: its operator new throws std::bad_alloc at the nth call on
// the calling thread from now on. Programs that use it add failingnew.cpp
// to their sources.
#ifndef FAILINGNEW_H
#define FAILINGNEW_H

// 0 lets every allocation succeed again.
void FailAllocation(int nth);
// Whether the allocation set to fail has come (and failed).
bool AllocationFailed();

#endif
