// FailingAllocation.h: lets a test make the Nth non-throwing allocation of the program's code
// fail, to reach the exits taken when memory runs out. Test binaries that include this get
// replaced nothrow operator new and new[]; everything else allocates as usual.
#pragma once

// -1: never fail. n >= 0: the nth nothrow allocation from now (0 = the next one) returns null.
extern int failNothrowAllocation;

#include <cstddef>

// The same for large allocations only, for code that makes small ones (which must succeed) on
// its way to a large one: -1 never; n >= 0: of the nothrow allocations of at least
// failLargeBytes bytes from now, the nth (0 = the next) returns null.
extern int failLargeNothrowAllocation;
extern std::size_t failLargeBytes;
