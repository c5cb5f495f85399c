#include "FloatLanes.h"

#include <gtest/gtest.h>

// Either compiler builds the eight-lane paths for x86-64, and they run wherever the processor has
// AVX2: a build that quietly kept to four lanes would pass every other test, only slower.
TEST(FloatLanesTest, EightLanesRunWhereverTheProcessorHasAvx2)
{
#if defined(__x86_64__)
    EXPECT_EQ(FLOAT_LANES_HAVE_AVX2_BUILD, 1);
    EXPECT_EQ(FloatLanes::haveEightLanes(), bool(__builtin_cpu_supports("avx2")));
#else
    GTEST_SKIP() << "eight lanes are built for x86-64 only";
#endif
}
