// What reading the selections from the flags and selecting inside a figure cost over a million
// surfels, each against the memory traffic the pass cannot avoid, moved by one parallel pass over
// the same chunks on the same cores with the same scalar loads the pass makes. A surfel is 60
// bytes with its position at the start and its flags near the end, so reading either of them of
// every surfel brings in every cache line of the chunks: the whole surfel, not 16 bytes of it.
// The live mask of each chunk is read too, as every pass over the slots must.
//
// selection_list_vs_flag_reads_1M: the floor reads every live slot's flags and writes a pointer
// to each surfel in the selection, at its place in the list (known before timing): the least a
// list in collection order needs. The lists are rebuilt on every call, so that flags a plug-in
// sets on a surfel are always seen.
// selection_size_vs_flag_reads_1M: the floor reads every live slot's flags, as a count must.
// rectangle_selection_vs_traffic_1M, lasso200_selection_vs_traffic_1M: a rectangle and a
// 200-point lasso (through the model, so that the pass is the selection itself; through, so that
// no depth is read) against a floor that reads every live slot's position and flags and writes
// the flags of exactly the surfels the figure changes (found before timing): every cache line read,
// the changed ones written back, no projection, no test.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Configuration.h"
#include "CoreTools.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "SelectionTool.h"
#include "SplatRenderer.h"
#include "ViewRegion.h"
#include "ViewSelection.h"

#include <QApplication>
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int side = 1000;
constexpr int width = 1280;
constexpr int height = 720;

// A 1000 x 1000 grid facing the viewer; every seventh surfel in the first selection.
void addGrid()
{
    auto object = std::make_unique<Object>("grid");
    SurfelCollection* surfels = object->getSurfelCollection();
    surfels->reserve(std::size_t(side) * side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const std::uint32_t flags = (i * side + j) % 7 == 0 ? SurfelInterface::SELECTED1 : 0u;
            surfels->addSurfel(SurfelInterface(Vector3D(float(i) * 0.4f - 200.0f, float(j) * 0.4f - 200.0f, 0),
                                               Vector3D(0, 0, 1), Vector3D(0.4f, 0, 0), Vector3D(0, 0.4f, 0),
                                               qRgb(180, 180, 180), flags),
                               false);
        }
    Scene::getInstance()->addObject(std::move(object));
}

struct Setup
{
    RenderView view;
    SplatRenderer splat{&view};

    Setup()
    {
        addGrid();
        view.resize(width, height);
        Configuration::getInstance()->setViewPortSize(QSize(width, height));
        SceneNavigator::resetView();
        RendererManager::getInstance()->setMainRenderer(&splat);
    }

    ~Setup() { RendererManager::getInstance()->setMainRenderer(nullptr); }
};

Setup* setup = nullptr;

void BM_SelectionList(benchmark::State& state)
{
    SelectionTool* selection = CoreTools::getInstance()->getSelectionTool();
    for (auto _ : state)
        benchmark::DoNotOptimize(selection->getSelection(SurfelInterface::SELECTED1)->size());
}

void BM_SelectionSize(benchmark::State& state)
{
    SelectionTool* selection = CoreTools::getInstance()->getSelectionTool();
    for (auto _ : state)
        benchmark::DoNotOptimize(selection->getSelectionSize(SurfelInterface::SELECTED1));
}

// Each run adds and the next one removes, so that every run writes the flags of the figure's inside.
void selectAlternately(benchmark::State& state, const ViewRegion& region)
{
    // From a cleared selection, whatever an earlier run left.
    Scene::getInstance()->setAllSurfelFlagsOn(SurfelInterface::SELECTED2, false, false);
    bool on = true;
    std::size_t changed = 0;
    for (auto _ : state) {
        changed = ViewSelection::setInRegion(region, SurfelInterface::SELECTED2, on, true);
        on = !on;
    }
    if (changed < 100000)
        state.SkipWithError("the figure selects too little of the grid to measure the pass");
    state.counters["changed"] = double(changed);
}

SurfelCollection* gridSurfels()
{
    return Scene::getInstance()->getActiveObject()->getSurfelCollection();
}

// Calls body(chunk index, chunk, its surfels) for every chunk, in parallel, split as the passes
// split them.
template <class Body>
void forAllChunks(const Body& body)
{
    SurfelCollection* surfels = gridSurfels();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, surfels->getNofChunks()), [&](const auto& chunks) {
        for (std::size_t c = chunks.begin(); c < chunks.end(); ++c) {
            const SurfelCollection::Chunk chunk = surfels->getChunk(c);
            body(c, chunk, const_cast<SurfelInterface*>(chunk.surfels));
        }
    });
}

// Every live slot's flags read.
void BM_FlagReadsFloor(benchmark::State& state)
{
    for (auto _ : state)
        forAllChunks([](std::size_t, const SurfelCollection::Chunk& chunk, const SurfelInterface* surfels) {
            std::uint32_t seen = 0;
            for (std::uint32_t i = 0; i < chunk.size; ++i)
                if (chunk.live[i])
                    seen |= surfels[i].getFlags();
            benchmark::DoNotOptimize(seen);
        });
}

// Every live slot's flags read, and a pointer to each selected surfel written at its place.
void BM_ListFloor(benchmark::State& state)
{
    SurfelCollection* surfels = gridSurfels();
    std::vector<std::size_t> starts(surfels->getNofChunks() + 1, 0);
    for (std::size_t c = 0; c < surfels->getNofChunks(); ++c) {
        const SurfelCollection::Chunk chunk = surfels->getChunk(c);
        std::size_t n = 0;
        for (std::uint32_t i = 0; i < chunk.size; ++i)
            n += chunk.live[i] && chunk.surfels[i].isFlagOn(SurfelInterface::SELECTED1) ? 1 : 0;
        starts[c + 1] = starts[c] + n;
    }
    std::vector<SurfelInterface*> list(starts.back());
    for (auto _ : state) {
        forAllChunks([&](std::size_t c, const SurfelCollection::Chunk& chunk, SurfelInterface* chunkSurfels) {
            SurfelInterface** next = list.data() + starts[c];
            for (std::uint32_t i = 0; i < chunk.size; ++i)
                if (chunk.live[i] && chunkSurfels[i].isFlagOn(SurfelInterface::SELECTED1))
                    *next++ = &chunkSurfels[i];
        });
        benchmark::ClobberMemory();
    }
}

// The slots [begin, end) of one chunk.
struct Run
{
    std::uint32_t begin, end;
};

// Per chunk, the runs of slots whose flag the figure changes, from what one pass changed.
std::vector<std::vector<Run>> changedRuns(const ViewRegion& region)
{
    Scene::getInstance()->setAllSurfelFlagsOn(SurfelInterface::SELECTED2, false, false);
    ViewSelection::setInRegion(region, SurfelInterface::SELECTED2, true, true);
    SurfelCollection* surfels = gridSurfels();
    std::vector<std::vector<Run>> runs(surfels->getNofChunks());
    for (std::size_t c = 0; c < runs.size(); ++c) {
        const SurfelCollection::Chunk chunk = surfels->getChunk(c);
        for (std::uint32_t i = 0; i < chunk.size; ++i) {
            if (!chunk.live[i] || !chunk.surfels[i].isFlagOn(SurfelInterface::SELECTED2))
                continue;
            if (!runs[c].empty() && runs[c].back().end == i)
                ++runs[c].back().end;
            else
                runs[c].push_back(Run{i, i + 1});
        }
    }
    Scene::getInstance()->setAllSurfelFlagsOn(SurfelInterface::SELECTED2, false, false);
    return runs;
}

// Every live slot's position and flags read, and the third selection of the surfels the figure
// changes flipped: the same lines read and written back as the selection's.
void regionTrafficFloor(benchmark::State& state, const ViewRegion& region)
{
    const std::vector<std::vector<Run>> runs = changedRuns(region);
    for (auto _ : state) {
        forAllChunks([&](std::size_t c, const SurfelCollection::Chunk& chunk, SurfelInterface* surfels) {
            std::uint32_t seen = 0;
            const auto read = [&](std::uint32_t i) {
                const Vector3D& p = surfels[i].getPosition();
                seen |= std::bit_cast<std::uint32_t>(p.x) | std::bit_cast<std::uint32_t>(p.y)
                        | std::bit_cast<std::uint32_t>(p.z);
            };
            std::uint32_t i = 0;
            for (const Run& run : runs[c]) {
                for (; i < run.begin; ++i)
                    if (chunk.live[i]) {
                        read(i);
                        seen |= surfels[i].getFlags();
                    }
                for (; i < run.end; ++i)
                    if (chunk.live[i]) {
                        read(i);
                        surfels[i].setFlags(surfels[i].getFlags() ^ SurfelInterface::SELECTED3);
                    }
            }
            for (; i < chunk.size; ++i)
                if (chunk.live[i]) {
                    read(i);
                    seen |= surfels[i].getFlags();
                }
            benchmark::DoNotOptimize(seen);
        });
        benchmark::ClobberMemory();
    }
}

ViewRegion rectangle()
{
    return ViewRegion::rectangle(QPointF(width * 0.2, height * 0.1), QPointF(width * 0.8, height * 0.9));
}

// A circle of 200 points over the middle of the view.
ViewRegion lasso()
{
    std::vector<QPointF> circle;
    for (int i = 0; i < 200; ++i)
        circle.emplace_back(width / 2 + 0.4 * height * std::cos(i * M_PI / 100), height / 2 + 0.4 * height * std::sin(i * M_PI / 100));
    return ViewRegion::lasso(circle);
}

void BM_RectangleSelection(benchmark::State& state)
{
    selectAlternately(state, rectangle());
}

void BM_LassoSelection(benchmark::State& state)
{
    selectAlternately(state, lasso());
}

void BM_RectangleTrafficFloor(benchmark::State& state)
{
    regionTrafficFloor(state, rectangle());
}

void BM_LassoTrafficFloor(benchmark::State& state)
{
    regionTrafficFloor(state, lasso());
}

BENCHMARK(BM_SelectionList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SelectionSize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FlagReadsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ListFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RectangleTrafficFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_LassoTrafficFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RectangleSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_LassoSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Setup instance;
    setup = &instance;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("selection_list_vs_flag_reads_1M", "BM_SelectionList", "BM_ListFloor");
    reporter.printRatio("selection_size_vs_flag_reads_1M", "BM_SelectionSize", "BM_FlagReadsFloor");
    reporter.printRatio("rectangle_selection_vs_traffic_1M", "BM_RectangleSelection", "BM_RectangleTrafficFloor");
    reporter.printRatio("lasso200_selection_vs_traffic_1M", "BM_LassoSelection", "BM_LassoTrafficFloor");
    Scene::getInstance()->removeAllObjects();
    return 0;
}
