#pragma once

// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

// A pass over the records [0, n) on all threads at once that reports once per hundredth of the
// records (one record at a time below a hundred), in order. The hundredths are cut into blocks,
// which the threads take in order; the calling thread takes blocks too, and reports each hundredth
// as soon as all its blocks ran, so that no thread waits for the others between two hundredths.
// Only the calling thread reports.
class HundredthsPass
{
public:
    HundredthsPass(unsigned int nOfRecords, unsigned int blockSize)
        : n(nOfRecords), step(std::max(n / 100u, 1u)), nOfHundredths((n + step - 1) / step),
          blockSize(std::max(blockSize, 1u)), blocksPerHundredth((step + this->blockSize - 1) / this->blockSize),
          nOfBlocks(nOfHundredths * blocksPerHundredth), unfinished(new std::atomic<unsigned int>[nOfHundredths])
    {
        for (unsigned int h = 0; h < nOfHundredths; ++h)
            unfinished[h].store(sizeOf(h), std::memory_order_relaxed);
    }

    // body(range) over every record, and report(first record of the hundredth) once per hundredth,
    // after it ran. False once a report returned false: no block starts after that one, and the
    // records of hundredths not reported may not have been through body.
    template <class Body, class Report>
    bool run(const Body& body, const Report& report)
    {
        tbb::task_group helpers;
        for (int i = 1; i < tbb::this_task_arena::max_concurrency(); ++i)
            helpers.run([this, &body] {
                while (runNextBlock(body)) {
                }
            });
        bool completed = false;
        try {
            completed = reportInOrder(body, report);
        } catch (...) {
            stopped.store(true, std::memory_order_relaxed);
            helpers.wait();
            throw;
        }
        stopped.store(true, std::memory_order_relaxed);
        helpers.wait();
        return completed;
    }

private:
    unsigned int sizeOf(unsigned int hundredth) const { return std::min(step, n - hundredth * step); }

    // False when there is no block left to run, or the pass stopped.
    template <class Body>
    bool runNextBlock(const Body& body)
    {
        if (stopped.load(std::memory_order_relaxed))
            return false;
        const unsigned int block = nextBlock.fetch_add(1, std::memory_order_relaxed);
        if (block >= nOfBlocks)
            return false;
        const unsigned int hundredth = block / blocksPerHundredth;
        const unsigned int first = hundredth * step;
        const unsigned int begin = first + (block % blocksPerHundredth) * blockSize;
        const unsigned int end = std::min(first + sizeOf(hundredth), begin + blockSize);
        if (begin < end) {
            body(tbb::blocked_range<unsigned int>(begin, end));
            unfinished[hundredth].fetch_sub(end - begin, std::memory_order_release);
        }
        return true;
    }

    template <class Body, class Report>
    bool reportInOrder(const Body& body, const Report& report)
    {
        for (unsigned int h = 0; h < nOfHundredths; ++h) {
            while (unfinished[h].load(std::memory_order_acquire) != 0)
                if (!runNextBlock(body))
                    std::this_thread::yield();
            if (!report(h * step))
                return false;
        }
        return true;
    }

    const unsigned int n;
    const unsigned int step;
    const unsigned int nOfHundredths;
    const unsigned int blockSize;
    const unsigned int blocksPerHundredth;
    const unsigned int nOfBlocks;
    // The records of each hundredth that have not been through body yet.
    const std::unique_ptr<std::atomic<unsigned int>[]> unfinished;
    std::atomic<unsigned int> nextBlock{0};
    std::atomic<bool> stopped{false};
};
