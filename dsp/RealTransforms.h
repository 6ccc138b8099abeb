// RealTransforms.h: real-input FFTs (FFTW, single precision) of the few sizes met last, each a
// plan with its arrays. A collection's blocks vary by a frame or two around the period's length,
// so a handful of sizes serves a whole run, and a plan is made once per size instead of once per
// block. FFTW's planner serves one thread at a time: an owner and its transforms stay on one
// thread.
#pragma once

#include <memory>
#include <vector>

struct fftwf_plan_s; // FFTW's plan, whose header stays with the transforms

class RealTransforms
{
public:
    // size samples in, size / 2 + 1 complex bins out.
    class Transform
    {
    public:
        ~Transform();
        Transform(const Transform&) = delete;
        Transform& operator=(const Transform&) = delete;

        int Size() const { return size; }
        // The size samples that Execute transforms: every one written before each Execute.
        float* In() { return in; }
        void Execute();
        // After Execute, bin k (0 to Size() / 2) at 2 k (real part) and 2 k + 1 (imaginary).
        const float* Bins() const { return out; }

    private:
        friend class RealTransforms;
        explicit Transform(int n);
        int size = 0;
        float* in = nullptr;
        float* out = nullptr; // FFTW's complex array, as pairs of floats
        fftwf_plan_s* plan = nullptr;
    };

    // Holds at most kept transforms, the least recently asked for going first.
    explicit RealTransforms(int kept);
    ~RealTransforms();
    RealTransforms(const RealTransforms&) = delete;
    RealTransforms& operator=(const RealTransforms&) = delete;

    // The transform of that size, made when none is held; nullptr when there is no memory for
    // it (the caller then has no spectrum, as for a block too short to have one).
    Transform* For(int size);
    int Count() const { return static_cast<int>(held.size()); }
    bool Holds(int size) const;

private:
    int kept;
    std::vector<std::unique_ptr<Transform>> held; // the most recently asked for last
};
