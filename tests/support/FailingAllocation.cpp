// FailingAllocation.cpp: nothrow allocation with an injectable failure. Storage still comes
// from the ordinary operator new, so every delete (and the sanitizer's pairing checks) match.
#include "FailingAllocation.h"

#include <new>

int failNothrowAllocation = -1;
int failLargeNothrowAllocation = -1;
std::size_t failLargeBytes = 0;

namespace
{

bool FailNow(std::size_t size)
{
    if (failLargeNothrowAllocation >= 0 && size >= failLargeBytes &&
        failLargeNothrowAllocation-- == 0)
        return true;
    if (failNothrowAllocation < 0)
        return false;
    return failNothrowAllocation-- == 0;
}

} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (FailNow(size))
        return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (FailNow(size))
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
