#include "MemoryInfo.h"

#include <gtest/gtest.h>

// The machine's memory is known, in bytes, and what is left of it is never more.
TEST(MemoryInfoTest, TheTotalIsKnownAndBoundsWhatIsAvailable)
{
#if defined(__linux__)
    const std::size_t total = MemoryInfo::getTotalBytes();
    EXPECT_GT(total, std::size_t(256) << 20);
    EXPECT_LE(MemoryInfo::getAvailableBytes(), total);
#else
    GTEST_SKIP() << "the system's memory is read on Linux only";
#endif
}
