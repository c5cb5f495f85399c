// The deformer's set-up and one deformation step on a sampled surface with 100K, 1M and 10M
// deformable surfels (the fixed part and the handle 10% of that each, k = 50), each against a floor
// measured in the same run on as many cores: the set-up against the raw nanoflann queries its field
// needs (two per grid node), a step against one pass that reads and writes the same bytes. The last
// argument of each is the number of cores, 0 for all that the process may use. Also the peak
// resident memory per surfel of the 10M model with the deformer set up, and Edit > Undo of a
// 30-step drag on the 10M model with the deformer current (what the history and the tool do)
// against one pass that reads and writes every surfel.
#include "Cores.h"

#include "BlendingField.h"
#include "DeformerConfigurationWidget.h"
#include "DeformerTool.h"
#include "EditHistory.h"
#include "HeadlessRenderer.h"
#include "RendererManager.h"
#include "Scene.h"
#include "ToolManager.h"

#include <QApplication>
#include <QRadioButton>
#include <QToolBar>

#include "RatioReporter.h"
#include "RawNanoflann.h"

#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DeformerToolTestAccess
{
public:
    static bool initialize(DeformerTool& t) { return t.initializeDeformation(); }
    static void apply(DeformerTool& t, const HandleTransformation& step) { t.applyDeformation(step); }
    static const BlendingField& field(const DeformerTool& t) { return *t.engine.blendingField; }
    static std::vector<DeformableSurfel>& records(DeformerTool& t) { return *t.engine.deformableSurfels; }
};

namespace {

using Access = DeformerToolTestAccess;
using Clock = std::chrono::steady_clock;

// A wavy strip 4 : 1, sampled on a regular grid; the first eleventh fixed, the last the handle, so
// that both are a tenth of the deformable part. The deformer is the editor's current tool, set up
// on it.
struct Surface
{
    explicit Surface(unsigned int nOfDeformable)
    {
        const unsigned int total = nOfDeformable + nOfDeformable / 10;
        const unsigned int nx = unsigned(std::sqrt(4.0 * total));
        const unsigned int ny = (total + nx - 1) / nx;
        const float h = 10.0f / float(nx);
        auto object = std::make_unique<Object>("strip");
        object->getSurfelCollection()->reserve(std::size_t(nx) * ny);
        for (unsigned int i = 0; i < nx; ++i)
            for (unsigned int j = 0; j < ny; ++j) {
                const float x = float(i) * h, y = float(j) * h;
                const std::uint32_t flags = i < nx / 11 ? 1u : (i >= nx - nx / 11 ? 2u : 0u);
                const SurfelInterface s(Vector3D(x, y, 0.2f * std::sin(x) * std::cos(2.0f * y)), Vector3D(0, 0, 1),
                                        Vector3D(0.6f * h, 0, 0), Vector3D(0, 0.6f * h, 0), 0xff808080u, flags);
                object->getSurfelCollection()->addSurfel(s, false);
            }
        Scene::getInstance()->removeAllObjects();
        Scene::getInstance()->addObject(std::move(object));
        RendererManager::getInstance()->setMainRenderer(&renderer);
        ToolManager* tools = ToolManager::getInstance();
        tools->setToolBar(&toolBar);
        tools->addTool(new DeformerTool(), "DeformerTool");
        tools->activateTool("DeformerTool");
        collectRegions();
    }

    ~Surface()
    {
        ToolManager::getInstance()->removeAllTools();
        EditHistory::getInstance()->clear();
    }

    void collectRegions()
    {
        for (const SurfelInterface& s : *Scene::getInstance()->getActiveObject()->getSurfelCollection()) {
            if (s.isFlagOn(1))
                zero.push_back(s.getPosition());
            else if (s.isFlagOn(2))
                one.push_back(s.getPosition());
        }
    }

    // The tool can be made current without a view, as the editor makes it current.
    HeadlessRenderer renderer;
    QToolBar toolBar;
    DeformerTool& tool() { return *static_cast<DeformerTool*>(ToolManager::getInstance()->getTool("DeformerTool")); }
    std::vector<Vector3D> zero, one;
};

std::map<unsigned int, std::unique_ptr<Surface>>& surfaces()
{
    static std::map<unsigned int, std::unique_ptr<Surface>> instances;
    return instances;
}

Surface& surfaceOf(unsigned int nOfDeformable)
{
    // One surface at a time: the scene holds only one.
    auto found = surfaces().find(nOfDeformable);
    if (found != surfaces().end())
        return *found->second;
    surfaces().clear();
    return *(surfaces()[nOfDeformable] = std::make_unique<Surface>(nOfDeformable));
}

constexpr unsigned int k = 50;

void BM_SetUp(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    onCores(state.range(1), [&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(Access::initialize(surface.tool()));
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The k-nearest queries of the field's grid, one on each region, straight on nanoflann; a task
// takes a slab of nodes of one x.
void BM_RawFieldQueries(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    const BlendingField& field = Access::field(surface.tool());
    RawPointAdaptor zeroAdaptor{surface.zero.data(), surface.zero.size()}, oneAdaptor{surface.one.data(), surface.one.size()};
    const RawTree zeroTree(3, zeroAdaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    const RawTree oneTree(3, oneAdaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    const auto querySlab = [&](std::uint32_t i) {
        std::uint32_t indices[k];
        float distances[k];
        float checksum = 0;
        for (std::uint32_t j = 0; j < field.getNofYSamples(); ++j)
            for (std::uint32_t l = 0; l < field.getNofZSamples(); ++l) {
                const Vector3D node(field.getXMin() + float(i) * field.getXSpacing(),
                                    field.getYMin() + float(j) * field.getYSpacing(),
                                    field.getZMin() + float(l) * field.getZSpacing());
                for (const RawTree* tree : {&zeroTree, &oneTree}) {
                    nanoflann::KNNResultSet<float, std::uint32_t> results(k);
                    results.init(indices, distances);
                    tree->findNeighbors(results, &node.x, nanoflann::SearchParams());
                    checksum += distances[k - 1];
                }
            }
        benchmark::DoNotOptimize(checksum);
    };
    onCores(state.range(1), [&] {
        for (auto _ : state)
            tbb::parallel_for(std::uint32_t(0), field.getNofXSamples(), querySlab);
    });
    state.counters["queries"] = 2.0 * field.getNofSamples();
}

HandleTransformation stepOf(bool rotate)
{
    HandleTransformation step{};
    step.translationEnabled = true;
    step.translation = Vector3D(0, 0, 1e-4f);
    step.rotationEnabled = rotate;
    step.rotationCentre = Vector3D(5, 1, 0);
    step.rotationAxis = Vector3D(0, 1, 0);
    step.rotationPlaneU = Vector3D(0, 0, 1);
    step.rotationPlaneV = Vector3D(1, 0, 0);
    step.angle = 1e-4f;
    return step;
}

void BM_Step(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    const HandleTransformation step = stepOf(state.range(1) != 0);
    onCores(state.range(2), [&] {
        Access::apply(surface.tool(), step);
        for (auto _ : state)
            Access::apply(surface.tool(), step);
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reads what a step reads (the record's surfel and weights, the surfel's position and axes) and
// writes what it writes (position, normal, axes), once, with no arithmetic to speak of; in tasks of
// as many records as the step's.
void BM_StepMemoryFloor(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    const std::vector<DeformableSurfel>& records = Access::records(surface.tool());
    const auto pass = [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const DeformableSurfel& r = records[i];
            SurfelInterface* s = r.surfel;
            const Vector3D p = s->getPosition(), a1 = s->getTangentAxisOne(), a2 = s->getTangentAxisTwo();
            const float w = r.blendValues[0] + r.blendValues[1] + r.blendValues[2];
            s->setPosition(Vector3D(p.x, p.y, p.z + w * 0.0f));
            s->setNormalTangentAxesSystem(Vector3D(a1.z, a2.z, 1.0f), a1, a2);
        }
    };
    onCores(state.range(1), [&] {
        for (auto _ : state) {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, records.size(), 2048), pass);
            benchmark::ClobberMemory();
        }
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Edit > Undo of a 30-step drag with the deformer current: the history puts the chunks back and the
// tool follows the step's change (it is not set up again).
void BM_UndoDrag(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    EditHistory* history = EditHistory::getInstance();
    const HandleTransformation step = stepOf(false);
    onCores(state.range(1), [&] {
        for (auto _ : state) {
            state.PauseTiming();
            history->beginStep("Deformation");
            for (int i = 0; i < 30; ++i)
                Access::apply(surface.tool(), step);
            history->endStep();
            state.ResumeTiming();
            if (!history->undo())
                state.SkipWithError("nothing to undo");
            state.PauseTiming();
            history->clear();
            state.ResumeTiming();
        }
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every surfel of the model read and written once, chunk by chunk on the given cores.
void BM_SurfelPassFloor(benchmark::State& state)
{
    surfaceOf(unsigned(state.range(0)));
    SurfelCollection* collection = Scene::getInstance()->getActiveObject()->getSurfelCollection();
    onCores(state.range(1), [&] {
        for (auto _ : state) {
            tbb::parallel_for(std::size_t(0), collection->getNofChunks(), [&](std::size_t c) {
                const SurfelCollection::Chunk chunk = collection->getChunk(c);
                auto* surfels = const_cast<SurfelInterface*>(chunk.surfels);
                for (std::uint32_t i = 0; i < chunk.size; ++i) {
                    SurfelInterface& s = surfels[i];
                    const Vector3D p = s.getPosition(), a1 = s.getTangentAxisOne(), a2 = s.getTangentAxisTwo();
                    s.setPosition(p);
                    s.setNormalTangentAxesSystem(s.getNormal(), a1, a2);
                    s.setDiffuseColor(s.getDiffuseColor());
                }
            });
            benchmark::ClobberMemory();
        }
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each size once, all benchmarks of it together: the scene holds one surface at a time.
void registerSize(long n)
{
    const bool large = n >= 10000000;
    // One core is not measured at 10M: it only repeats the 1M figures, ten times slower.
    const std::vector<long> cores = large ? std::vector<long>{allCores} : std::vector<long>{1, allCores};
    for (long c : cores) {
        benchmark::RegisterBenchmark("BM_SetUp", BM_SetUp)->Args({n, c})->Unit(benchmark::kMillisecond)
            ->Iterations(large ? 1 : 3)->Repetitions(3)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark("BM_RawFieldQueries", BM_RawFieldQueries)->Args({n, c})->Unit(benchmark::kMillisecond)
            ->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
    }
    for (long rotate : {0L, 1L})
        for (long c : cores)
            benchmark::RegisterBenchmark("BM_Step", BM_Step)->Args({n, rotate, c})->Unit(benchmark::kMillisecond)
                ->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
    for (long c : cores)
        benchmark::RegisterBenchmark("BM_StepMemoryFloor", BM_StepMemoryFloor)->Args({n, c})->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
    if (!large)
        return;
    benchmark::RegisterBenchmark("BM_UndoDrag", BM_UndoDrag)->Args({n, allCores})->Unit(benchmark::kMillisecond)
        ->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_SurfelPassFloor", BM_SurfelPassFloor)->Args({n, allCores})->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (long n : {100000L, 1000000L, 10000000L})
        registerSize(n);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Taken before the surfaces go: the largest one set up last is what the peak is made of.
    const std::size_t peakBytes = peakResidentBytes();
    const auto found = surfaces().find(10000000u);
    const std::size_t nOfModelSurfels =
        found == surfaces().end() ? 0 : Scene::getInstance()->getActiveObject()->getSurfelCollection()->getNofSurfels();
    surfaces().clear();
    Scene::getInstance()->removeAllObjects();

    for (const char* n : {"100000", "1000000", "10000000"}) {
        const std::string step = std::string("BM_Step/") + n;
        const double translate = reporter.time(step + "/0/0");
        const double rotate = reporter.time(step + "/1/0");
        if (translate > 0 && rotate > 0)
            std::printf("surfels_per_second_all_cores step_translate_%s %.3g step_rotate_%s %.3g\n", n,
                        std::atof(n) / (translate * 1e-3), n, std::atof(n) / (rotate * 1e-3));
    }
    if (nOfModelSurfels > 0)
        std::printf("peak_resident_bytes %zu model_surfels %zu\n", peakBytes, nOfModelSurfels);
    for (const auto& [label, n] : {std::pair{"100K", "100000"}, std::pair{"1M", "1000000"}}) {
        const std::string size = n;
        reporter.printRatio(("setup_" + std::string(label)).c_str(), "BM_SetUp/" + size + "/1", "BM_RawFieldQueries/" + size + "/1");
        reporter.printRatio(("step_translate_" + std::string(label)).c_str(), "BM_Step/" + size + "/0/1", "BM_StepMemoryFloor/" + size + "/1");
        reporter.printRatio(("step_rotate_" + std::string(label)).c_str(), "BM_Step/" + size + "/1/1", "BM_StepMemoryFloor/" + size + "/1");
    }
    for (const auto& [label, n] : {std::pair{"100K", "100000"}, std::pair{"1M", "1000000"}, std::pair{"10M", "10000000"}}) {
        const std::string size = n;
        reporter.printRatio(("setup_" + std::string(label) + "_mt").c_str(), "BM_SetUp/" + size + "/0", "BM_RawFieldQueries/" + size + "/0");
        reporter.printRatio(("step_translate_" + std::string(label) + "_mt").c_str(), "BM_Step/" + size + "/0/0", "BM_StepMemoryFloor/" + size + "/0");
        reporter.printRatio(("step_rotate_" + std::string(label) + "_mt").c_str(), "BM_Step/" + size + "/1/0", "BM_StepMemoryFloor/" + size + "/0");
    }
    reporter.printRatio("undo_drag_10M_mt", "BM_UndoDrag/10000000/0", "BM_SurfelPassFloor/10000000/0");
    if (nOfModelSurfels > 0)
        std::printf("ratio rss_bytes_per_surfel_10M %.1f\n", double(peakBytes) / double(nOfModelSurfels));
    return 0;
}
