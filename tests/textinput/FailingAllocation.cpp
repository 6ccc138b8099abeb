// FailingAllocation.cpp: nothrow allocation with an injectable failure. Storage still comes
// from the ordinary operator new, so every delete (and the sanitizer's pairing checks) match.
#include "FailingAllocation.h"

#include <new>

int failNothrowAllocation = -1;

namespace
{

bool FailNow()
{
    if (failNothrowAllocation < 0)
        return false;
    return failNothrowAllocation-- == 0;
}

} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (FailNow())
        return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (FailNow())
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
