// RealTransforms.cpp: FFTW's r2c plans of one size each, estimated (not measured) so that a new
// size costs microseconds, not a timed search, and the same size always transforms the same way.
#include "RealTransforms.h"

#include <fftw3.h>

#include <algorithm>

RealTransforms::Transform::Transform(int n) : size(n)
{
    in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* bins = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    out = bins ? bins[0] : nullptr;
    if (in && bins)
        plan = fftwf_plan_dft_r2c_1d(n, in, bins, FFTW_ESTIMATE);
}

RealTransforms::Transform::~Transform()
{
    if (plan)
        fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

void RealTransforms::Transform::Execute() { fftwf_execute(plan); }

RealTransforms::RealTransforms(int kept) : kept(kept) {}

RealTransforms::~RealTransforms() = default;

bool RealTransforms::Holds(int size) const
{
    return std::any_of(held.begin(), held.end(),
                       [size](const std::unique_ptr<Transform>& t) { return t->size == size; });
}

RealTransforms::Transform* RealTransforms::For(int size)
{
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i]->size == size) {
            std::rotate(held.begin() + static_cast<long>(i),
                        held.begin() + static_cast<long>(i) + 1, held.end());
            return held.back().get();
        }
    std::unique_ptr<Transform> made(new Transform(size));
    if (!made->plan)
        return nullptr;
    if (static_cast<int>(held.size()) >= kept)
        held.erase(held.begin());
    held.push_back(std::move(made));
    return held.back().get();
}
