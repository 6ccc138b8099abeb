// LargeAllocationFailure.h: lets a window test make the next large allocation of the program
// fail, as it does when a file's table does not fit in memory, without depending on the
// machine's free memory. Test binaries that include this get replaced nothrow and throwing
// operator new and new[]; smaller allocations, and every allocation while disarmed, go
// through as usual.
#pragma once

#include <atomic>
#include <cstddef>

// 0: disarmed. n > 0: the next allocation of at least n bytes, on any thread, fails once
// (nothrow forms return null, throwing forms throw std::bad_alloc) and disarms it.
extern std::atomic<std::size_t> failAllocationOfAtLeast;
