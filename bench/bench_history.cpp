// What the edit history costs a deformer step on a million surfels: recording what the step
// changes (every surfel, as a step of the whole model does) and undoing it, against a pass that
// reads and writes the same surfels once.
//
// Two ways to count the recording: every chunk saved up front, the step's own writes timed out
// (history_step_1M); and what a step takes longer with the history than without, where the step
// tells the history before it writes to a chunk, as the deformer's does, and the chunk is saved
// while the step is about to read it anyway (history_in_step_1M).

// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "EditHistory.h"
#include "Scene.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <vector>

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

// The floor: every surfel read and written once, as a deformation step does, without the history.
void BM_ReadWritePass(benchmark::State& state)
{
    SurfelCollection* collection = setup->object->getSurfelCollection();
    for (auto _ : state) {
        changeEverySurfel(collection, false);
        benchmark::ClobberMemory();
    }
}

// The same step recorded, and its undo, which exchanges the saved chunks with the present ones.
void BM_RecordedStepAndUndo(benchmark::State& state)
{
    EditHistory* history = EditHistory::getInstance();
    SurfelCollection* collection = setup->object->getSurfelCollection();
    for (auto _ : state) {
        history->beginStep("Deformation");
        changeEverySurfel(collection, true);
        history->endStep();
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
        history->beginStep("Deformation");
        // What the step's first write to each chunk sets off.
        collection->willChangeAll();
        state.PauseTiming();
        for (SurfelInterface* s : setup->surfels)
            s->setPosition(s->getPosition() + Vector3D(0, 0, 0.001f));
        state.ResumeTiming();
        history->endStep();
        history->undo();
        state.PauseTiming();
        history->clear();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ReadWritePass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordedStepAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Setup instance;
    setup = &instance;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("history_step_1M", "BM_RecordAndUndo", "BM_ReadWritePass");
    // The history's share of a recorded step and its undo, in floors.
    const double floor = reporter.time("BM_ReadWritePass");
    const double recorded = reporter.time("BM_RecordedStepAndUndo");
    if (floor > 0.0 && recorded > 0.0)
        std::printf("ratio history_in_step_1M %.3f\n", (recorded - floor) / floor);
    Scene::getInstance()->removeAllObjects();
    return 0;
}
