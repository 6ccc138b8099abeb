// LargeAllocationFailure.cpp: the replaced allocation functions. Storage comes from malloc, so
// every form of delete (which frees with free in the default library) still matches.
#include "LargeAllocationFailure.h"

#include <cstdlib>
#include <new>

// Every operator new form goes through Allocate, which asks FailNow whether the armed limit
// catches the request; the throwing forms turn a null result into std::bad_alloc, the nothrow
// forms hand it on.
std::atomic<std::size_t> failAllocationOfAtLeast{0};
void (*largeAllocationHook)() = nullptr;

namespace
{

bool FailNow(std::size_t size)
{
    std::size_t limit = failAllocationOfAtLeast.load();
    while (limit > 0 && size >= limit) {
        // Only one thread can win this exchange, so one arming catches one allocation. A failed
        // exchange reloads limit, and the loop tests it again.
        if (failAllocationOfAtLeast.compare_exchange_weak(limit, 0))
            return true;
    }
    return false;
}

void* Allocate(std::size_t size) noexcept
{
    if (FailNow(size)) {
        if (!largeAllocationHook)
            return nullptr;
        // The limit is already 0 here, so allocations made by the hook do not re-enter it.
        largeAllocationHook();
    }
    // malloc(0) may return null, which would look like a failure.
    return std::malloc(size > 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size)
{
    void* block = Allocate(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
