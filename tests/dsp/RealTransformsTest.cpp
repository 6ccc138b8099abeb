// RealTransformsTest.cpp: a transform's bins against a tone's known spectrum, and the keeper's
// rule of which sizes it holds.
#include "RealTransforms.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

const double pi = 3.14159265358979323846;

} // namespace

// A cosine of whole cycles over an odd and an even length lies in its own bin alone, with half
// the length as its amplitude, and a constant in bin 0.
TEST(RealTransforms, ATonesBinsAreItsSpectrum)
{
    RealTransforms transforms(2);
    for (int size : {45, 64}) {
        SCOPED_TRACE(size);
        RealTransforms::Transform* t = transforms.For(size);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->Size(), size);
        for (int n = 0; n < size; ++n)
            t->In()[n] = static_cast<float>(0.5 + std::cos(2 * pi * 3 * n / size));
        t->Execute();
        const float* bins = t->Bins();
        for (int k = 0; k <= size / 2; ++k) {
            SCOPED_TRACE(k);
            const double want = k == 0 ? 0.5 * size : k == 3 ? 0.5 * size : 0.0;
            EXPECT_NEAR(bins[2 * k], want, 1e-4 * size);
            EXPECT_NEAR(bins[2 * k + 1], 0.0, 1e-4 * size);
        }
    }
}

// A size asked for again is the same transform and counts as recent; a new size beyond what
// is kept drops the one least recently asked for.
TEST(RealTransforms, TheLeastRecentlyAskedForGoesFirst)
{
    RealTransforms transforms(2);
    RealTransforms::Transform* a = transforms.For(64);
    transforms.For(128);
    EXPECT_EQ(transforms.For(64), a); // held: the same transform, now the most recent
    transforms.For(256);
    EXPECT_EQ(transforms.Count(), 2);
    EXPECT_TRUE(transforms.Holds(64));
    EXPECT_FALSE(transforms.Holds(128));
    EXPECT_TRUE(transforms.Holds(256));
    transforms.For(128);
    EXPECT_FALSE(transforms.Holds(64)); // asked for before 256
    EXPECT_TRUE(transforms.Holds(128));
}
