// The pass behind the deformer's long record loops: every record once, one report per hundredth in
// order and only once all of it ran, and no further work once a report says stop.
#include <tbb/task_arena.h>

#include "HundredthsPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

struct Visits
{
    explicit Visits(unsigned int n) : counts(new std::atomic<int>[n]), n(n)
    {
        for (unsigned int i = 0; i < n; ++i)
            counts[i] = 0;
    }

    void add(const tbb::blocked_range<unsigned int>& range)
    {
        for (unsigned int i = range.begin(); i != range.end(); ++i)
            counts[i].fetch_add(1);
    }

    std::unique_ptr<std::atomic<int>[]> counts;
    unsigned int n;
};

TEST(HundredthsPassTest, EveryRecordOnceAndEachHundredthReportedInOrderAfterItRan)
{
    const struct
    {
        unsigned int n, blockSize, step;
    } cases[] = {{1000, 3, 10}, {1000, 1024, 10}, {150, 7, 1}, {40, 1, 1}, {100003, 64, 1000}, {1, 1, 1}};
    for (int threads : {1, 4})
        for (const auto& c : cases) {
            Visits visits(c.n);
            std::vector<unsigned int> reported;
            bool allRan = true;
            const bool completed = tbb::task_arena(threads).execute([&] {
                return HundredthsPass(c.n, c.blockSize)
                    .run([&](const tbb::blocked_range<unsigned int>& range) { visits.add(range); },
                         [&](unsigned int begin) {
                             for (unsigned int i = begin; i < std::min(begin + c.step, c.n); ++i)
                                 allRan = allRan && visits.counts[i] == 1;
                             reported.push_back(begin);
                             return true;
                         });
            });
            EXPECT_TRUE(completed);
            EXPECT_TRUE(allRan) << c.n << " on " << threads;
            ASSERT_EQ(reported.size(), (c.n + c.step - 1) / c.step) << c.n << " on " << threads;
            for (std::size_t r = 0; r < reported.size(); ++r)
                ASSERT_EQ(reported[r], r * c.step) << c.n << " on " << threads;
            for (unsigned int i = 0; i < c.n; ++i)
                ASSERT_EQ(visits.counts[i], 1) << "record " << i << " of " << c.n << " on " << threads;
        }
}

TEST(HundredthsPassTest, AReportThatSaysStopEndsThePass)
{
    // On one thread the blocks run in order, so the records after the stopping hundredth never run.
    Visits visits(1000);
    int reports = 0;
    const bool completed = tbb::task_arena(1).execute([&] {
        return HundredthsPass(1000, 4).run([&](const tbb::blocked_range<unsigned int>& range) { visits.add(range); },
                                           [&](unsigned int) { return ++reports < 4; });
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(reports, 4);
    for (unsigned int i = 0; i < 1000; ++i)
        ASSERT_EQ(visits.counts[i], i < 40 ? 1 : 0) << i;

    // On several threads, some later blocks may have run, none twice, and no report follows.
    Visits many(100000);
    reports = 0;
    EXPECT_FALSE(tbb::task_arena(4).execute([&] {
        return HundredthsPass(100000, 16).run([&](const tbb::blocked_range<unsigned int>& range) { many.add(range); },
                                              [&](unsigned int) { return ++reports < 2; });
    }));
    EXPECT_EQ(reports, 2);
    for (unsigned int i = 0; i < 100000; ++i)
        ASSERT_LE(many.counts[i], 1) << i;
}

} // namespace
