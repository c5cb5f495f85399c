// What the edit history costs a deformer step on a million surfels: recording what the step
// changes (every surfel, as a step of the whole model does) and undoing it, against the traffic
// that saving every chunk and exchanging the copies back must move (BM_SaveAndUndoTraffic).
//
// Two ways to count the recording: every chunk saved up front, the step's own writes timed out
// (history_vs_traffic_1M); and what a step and its undo take longer with the history than the step
// without it, where the step tells the history before it writes to a chunk, as the deformer's does,
// and the chunk is saved while the step is about to read it anyway (history_in_step_vs_traffic_1M).
// Every timed pass starts with the caches flushed, so that neither figure runs from what the pass
// before left in them.
//
// Why the traffic bounds both: no history can keep a chunk's state with less than reading the
// chunk and writing a copy of it (streaming stores spare it reading the copy's lines first), and
// no undo that keeps the redo can do with less than reading both and writing both. The floor moves
// exactly that, with the widths the history uses (16-byte streaming stores to save, 64-byte
// blocks to exchange), on all cores as the history's passes run, into buffers aligned at least as
// well as the history's. The plain step (BM_ReadWritePass) only takes the step's own work out of
// the recorded one.

// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "EditHistory.h"
#include "Scene.h"

#include "CacheFlush.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned nOfSurfels = 1000000;

struct Setup
{
    Object* object = nullptr;
    std::vector<SurfelInterface*> surfels;

    Setup()
    {
        auto grid = std::make_unique<Object>("grid");
        SurfelCollection* collection = grid->getSurfelCollection();
        collection->reserve(nOfSurfels);
        for (unsigned i = 0; i < nOfSurfels; ++i)
            collection->addSurfel(SurfelInterface(Vector3D(float(i % 1000), float(i / 1000), 0), Vector3D(0, 0, 1),
                                                  Vector3D(0.5f, 0, 0), Vector3D(0, 0.5f, 0), 0xff808080u),
                                  false);
        object = Scene::getInstance()->addObject(std::move(grid));
        for (SurfelInterface* s = collection->getFirstSurfel(); s; s = collection->getNextSurfel())
            surfels.push_back(s);
        EditHistory::getInstance()->setMemoryBudget(std::size_t(4) << 30);
    }
};

Setup* setup = nullptr;
const CacheFlush* cacheFlush = nullptr;

// Every timed pass starts from memory: a step and its undo come seconds apart in the editor.
void flushCaches(benchmark::State& state)
{
    state.PauseTiming();
    (*cacheFlush)();
    state.ResumeTiming();
}

// A pass that changes every surfel as a deformation step does, through the pointers the
// deformer holds, on all cores. While a step records, it tells the history before its first write
// to each chunk, as the deformer's step does.
void changeEverySurfel(SurfelCollection* collection, bool recording)
{
    std::vector<SurfelInterface*>& surfels = setup->surfels;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, surfels.size(), 4096),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          std::uint32_t lastChunk = SurfelCollection::noChunk;
                          for (std::size_t i = range.begin(); i < range.end(); ++i) {
                              SurfelInterface* s = surfels[i];
                              if (recording)
                                  collection->willChange(s, lastChunk);
                              s->setNormalTangentAxesSystem(s->getNormal(), s->getTangentAxisOne() * 1.0001f,
                                                            s->getTangentAxisTwo());
                              s->setPosition(s->getPosition() + Vector3D(0, 0, 0.001f));
                          }
                      });
}

// Every surfel read and written once, as a deformation step does, without the history.
void BM_ReadWritePass(benchmark::State& state)
{
    SurfelCollection* collection = setup->object->getSurfelCollection();
    for (auto _ : state) {
        flushCaches(state);
        changeEverySurfel(collection, false);
        benchmark::ClobberMemory();
    }
}

// The traffic this design must move to save every chunk of the model and undo the step, without
// any of the history's bookkeeping: each chunk (its slots and its live flags) copied into a buffer
// of its own with 16-byte streaming stores, as the history saves it, then the copies exchanged
// with the chunks 64 bytes at a time, both sides read before either is written, as an undo does.
// On all cores, a chunk a task, as many chunks as the model's.
class TrafficFloor
{
public:
    // slotsPerChunk: the model's chunks, by the slots they use.
    explicit TrafficFloor(const std::vector<std::size_t>& slotsPerChunk)
    {
        for (std::size_t nOfSlots : slotsPerChunk) {
            chunks.emplace_back(nOfSlots);
            copies.emplace_back(nOfSlots);
        }
    }

    void save()
    {
        tbb::parallel_for(std::size_t(0), chunks.size(), [this](std::size_t c) { save(copies[c], chunks[c]); });
    }

    void exchange()
    {
        tbb::parallel_for(std::size_t(0), chunks.size(), [this](std::size_t c) { exchange(copies[c], chunks[c]); });
    }

private:
    // A chunk's slots and live flags. Each starts a page, so that a copy and its chunk lie at the
    // same place in their pages: a load never waits for an unrelated store that only looks like
    // the same address to the processor (its low twelve bits), which a copy a few bytes behind
    // its source would make of every load.
    struct Buffer
    {
        explicit Buffer(std::size_t nOfSlots)
            : cellBytes(nOfSlots * sizeof(SurfelInterface)), liveBytes(nOfSlots),
              storage(new unsigned char[cellBytes + liveBytes + page]())
        {
            const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(storage.get());
            cells = storage.get() + (page - start % page) % page;
            live = cells + cellBytes;
        }
        static constexpr std::size_t page = 4096;
        std::size_t cellBytes;
        std::size_t liveBytes;
        std::unique_ptr<unsigned char[]> storage;
        unsigned char* cells;
        unsigned char* live;
    };

    static void save(Buffer& copy, const Buffer& chunk)
    {
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= chunk.cellBytes; i += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(copy.cells + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk.cells + i)));
        _mm_sfence();
#endif
        std::memcpy(copy.cells + i, chunk.cells + i, chunk.cellBytes - i);
        std::memcpy(copy.live, chunk.live, chunk.liveBytes);
    }

    static void exchange(Buffer& copy, Buffer& chunk)
    {
        constexpr std::size_t line = 64;
        std::size_t i = 0;
        for (; i + line <= chunk.cellBytes; i += line) {
            unsigned char fromCopy[line];
            unsigned char fromChunk[line];
            std::memcpy(fromCopy, copy.cells + i, line);
            std::memcpy(fromChunk, chunk.cells + i, line);
            std::memcpy(copy.cells + i, fromChunk, line);
            std::memcpy(chunk.cells + i, fromCopy, line);
        }
        std::swap_ranges(copy.cells + i, copy.cells + chunk.cellBytes, chunk.cells + i);
    }

    std::vector<Buffer> chunks;
    std::vector<Buffer> copies;
};

TrafficFloor* traffic = nullptr;

// The floor of the history's figures: the save and the undo as pure traffic.
void BM_SaveAndUndoTraffic(benchmark::State& state)
{
    for (auto _ : state) {
        flushCaches(state);
        traffic->save();
        flushCaches(state);
        traffic->exchange();
        benchmark::ClobberMemory();
    }
}

// The same step recorded, and its undo, which exchanges the saved chunks with the present ones.
void BM_RecordedStepAndUndo(benchmark::State& state)
{
    EditHistory* history = EditHistory::getInstance();
    SurfelCollection* collection = setup->object->getSurfelCollection();
    for (auto _ : state) {
        flushCaches(state);
        history->beginStep("Deformation");
        changeEverySurfel(collection, true);
        history->endStep();
        flushCaches(state);
        history->undo();
        state.PauseTiming();
        history->clear();
        state.ResumeTiming();
    }
}

// Each chunk saved up front, with the step's own writes timed out, and the undo.
void BM_RecordAndUndo(benchmark::State& state)
{
    EditHistory* history = EditHistory::getInstance();
    SurfelCollection* collection = setup->object->getSurfelCollection();
    for (auto _ : state) {
        flushCaches(state);
        history->beginStep("Deformation");
        // What the step's first write to each chunk sets off.
        collection->willChangeAll();
        state.PauseTiming();
        for (SurfelInterface* s : setup->surfels)
            s->setPosition(s->getPosition() + Vector3D(0, 0, 0.001f));
        state.ResumeTiming();
        history->endStep();
        flushCaches(state);
        history->undo();
        state.PauseTiming();
        history->clear();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_SaveAndUndoTraffic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadWritePass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordedStepAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Setup instance;
    setup = &instance;
    SurfelCollection* collection = instance.object->getSurfelCollection();
    std::vector<std::size_t> slotsPerChunk;
    for (std::size_t c = 0; c < collection->getNofChunks(); ++c)
        slotsPerChunk.push_back(collection->getChunk(c).size);
    TrafficFloor trafficFloor(slotsPerChunk);
    traffic = &trafficFloor;
    const CacheFlush flush;
    cacheFlush = &flush;
    // The repetitions of the four run in a random order, so that a burst of load from elsewhere on
    // the machine shifts no figure against its floor; a flag given on the command line still wins.
    std::vector<char*> arguments(argv, argv + argc);
    char interleaved[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaved);
    int nOfArguments = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&nOfArguments, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("history_vs_traffic_1M", "BM_RecordAndUndo", "BM_SaveAndUndoTraffic");
    // The history's share of a recorded step and its undo, over the same floor.
    const double floor = reporter.time("BM_SaveAndUndoTraffic");
    const double plain = reporter.time("BM_ReadWritePass");
    const double recorded = reporter.time("BM_RecordedStepAndUndo");
    if (floor > 0.0 && plain > 0.0 && recorded > 0.0)
        std::printf("ratio history_in_step_vs_traffic_1M %.3f\n", (recorded - plain) / floor);
    Scene::getInstance()->removeAllObjects();
    return 0;
}
