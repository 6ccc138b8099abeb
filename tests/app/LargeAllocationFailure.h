// LargeAllocationFailure.h: lets a window test act at the next large allocation of the
// program: make it fail, as it does when a file's table does not fit in memory (without
// depending on the machine's free memory), or run a hook there, at a point a load passes
// between reading a file and filling its table. Test binaries that include this get replaced
// nothrow and throwing operator new and new[]; smaller allocations, and every allocation while
// disarmed, go through as usual.
#pragma once

#include <atomic>
#include <cstddef>

// 0: disarmed. n > 0: the next allocation of at least n bytes, on any thread, disarms this and
// then runs largeAllocationHook if one is set (the allocation then goes through), or fails
// (nothrow forms return null, throwing forms throw std::bad_alloc).
extern std::atomic<std::size_t> failAllocationOfAtLeast;
extern void (*largeAllocationHook)();
