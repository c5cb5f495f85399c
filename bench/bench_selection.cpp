// What reading the selections from the flags costs: a selection list and a selection count over a
// million surfels, against drawing the same surfels once with the main renderer at 1280 x 720.
// The lists are rebuilt on every call, so that flags a plug-in sets on a surfel are always seen.
// And what selecting inside a rectangle and a 200-point lasso costs (through the model, so that the
// pass is the selection itself), against the least such a pass must do: one parallel pass over the
// same chunks, on the same cores, that reads every surfel's position and writes its flag.

// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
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
    QImage frame{width, height, QImage::Format_RGB32};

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

void BM_SplatRender(benchmark::State& state)
{
    for (auto _ : state)
        setup->splat.renderFrame(setup->frame);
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

void BM_RectangleSelection(benchmark::State& state)
{
    selectAlternately(state, ViewRegion::rectangle(QPointF(width * 0.2, height * 0.1), QPointF(width * 0.8, height * 0.9)));
}

// A circle of 200 points over the middle of the view.
void BM_LassoSelection(benchmark::State& state)
{
    std::vector<QPointF> circle;
    for (int i = 0; i < 200; ++i)
        circle.emplace_back(width / 2 + 0.4 * height * std::cos(i * M_PI / 100), height / 2 + 0.4 * height * std::sin(i * M_PI / 100));
    selectAlternately(state, ViewRegion::lasso(circle));
}

void BM_ReadPositionWriteFlagFloor(benchmark::State& state)
{
    SurfelCollection* surfels = Scene::getInstance()->getActiveObject()->getSurfelCollection();
    float limit = 0.0f;
    for (auto _ : state) {
        tbb::parallel_for(std::size_t(0), surfels->getNofChunks(), [&](std::size_t c) {
            const SurfelCollection::Chunk chunk = surfels->getChunk(c);
            auto* chunkSurfels = const_cast<SurfelInterface*>(chunk.surfels);
            for (std::uint32_t i = 0; i < chunk.size; ++i)
                if (chunk.live[i])
                    chunkSurfels[i].setFlagOn(SurfelInterface::SELECTED3, chunkSurfels[i].getPosition().x > limit);
        });
        limit = -limit - 1.0f;
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_SelectionList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SelectionSize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SplatRender)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadPositionWriteFlagFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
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
    reporter.printRatio("selection_list_vs_render_1M", "BM_SelectionList", "BM_SplatRender");
    reporter.printRatio("selection_size_vs_render_1M", "BM_SelectionSize", "BM_SplatRender");
    reporter.printRatio("rectangle_selection_vs_one_pass_1M", "BM_RectangleSelection", "BM_ReadPositionWriteFlagFloor");
    reporter.printRatio("lasso200_selection_vs_one_pass_1M", "BM_LassoSelection", "BM_ReadPositionWriteFlagFloor");
    Scene::getInstance()->removeAllObjects();
    return 0;
}
