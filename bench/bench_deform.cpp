// The deformer's set-up, one deformation step and one continuous-drag event on a sampled surface
// with 100K, 1M and 10M deformable surfels (the fixed part and the handle 10% of that each,
// k = 50), each against a floor measured in the same run on the same cores. The last argument of
// each is the number of cores, 0 for all that the process may use. The ratios and their floors:
//
// - setup_*: the tool's set-up against the two parts of it that nothing can spare or overlap: the
//   seeded neighbour searches of the field (the engine's own searches, over exactly the nodes it
//   samples, each row seeded by its last node as the field does: the grid is as fine as the
//   field's, which does not grow past a fixed resolution with the model), then a pass that writes
//   every record from its surfel, which grows with the model (the record's weights come from the
//   field, so that pass follows the searches). The builds of the two trees and the walk that lists
//   the deformable surfels are left out, so the floor is below the set-up's work.
// - step_translate_*, step_rotate_*: a step against one pass over the records that reads what a
//   step must read (each record's surfel and weights, the surfel's position and axes) and writes
//   what it must write (position, normal, axes), eight surfels at a time with AVX2 where the step
//   uses it, in the step's tasks, with no arithmetic to speak of: the bytes the step moves. It runs
//   in two orders of the loads and stores, and the faster one is the floor.
// - drag_event_*_mt: one event of a continuous drag with dynamic resampling (the step with its
//   stretch test, the splits, and the preview frame at 800x600 of the editor's point renderer)
//   against that same read-write pass over the deformable surfels. BM_DragEvent's last argument
//   times the whole event (0), the step with its splits alone (1) or the frame alone (2), for the
//   shares printed before the ratios.
// - undo_drag_10M_mt: Edit > Undo of a 30-step drag on the 10M model with the deformer current
//   (what the history and the tool do) against one pass that reads and writes every surfel.
// - rss_bytes_per_surfel_10M: the peak resident memory per surfel of the 10M model set up, taken
//   before the drag events, whose first split doubles the records.
#include "Cores.h"

#include "BlendingField.h"
#include "Configuration.h"
#include "DeformerConfigurationWidget.h"
#include "DeformerTool.h"
#include "EditHistory.h"
#include "FloatLanes.h"
#include "HeadlessRenderer.h"
#include "NeighbourHood.h"
#include "Neighbours.h"
#include "PointRenderer.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "ToolManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QToolBar>

#include "RatioReporter.h"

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
    static unsigned int nOfRecords(const DeformerTool& t) { return t.engine.nOfDeformableSurfels; }
    // Dynamic resampling on or off, as the check box sets it in the window; continuous drags.
    static void setResampling(DeformerTool& t, bool on)
    {
        t.configurationWidget->deformationContinuousRadioButton->setChecked(true);
        t.configurationWidget->dynamicResamplingCheckBox->setChecked(on);
        t.handleDynamicResamplingToggled(on);
    }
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

// The field's searches as the set-up makes them: the engine's neighbour search on each region,
// every node of the field's grid, a row along z seeded by its last node; a task takes rows.
void BM_SeededFieldSearches(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    const BlendingField& field = Access::field(surface.tool());
    NeighbourHood zeroSearch(surface.zero.data(), unsigned(surface.zero.size()), 10);
    NeighbourHood oneSearch(surface.one.data(), unsigned(surface.one.size()), 10);
    const unsigned int neighbours = std::min<std::size_t>({k, surface.zero.size(), surface.one.size()});
    zeroSearch.setNofNeighbours(neighbours);
    oneSearch.setNofNeighbours(neighbours);
    const std::uint32_t nz = field.getNofZSamples(), ny = field.getNofYSamples();
    const auto searchRows = [&](const tbb::blocked_range<std::uint32_t>& rows) {
        Neighbours zero[2], one[2];
        float checksum = 0;
        for (std::uint32_t row = rows.begin(); row != rows.end(); ++row)
            for (std::uint32_t l = 0; l < nz; ++l) {
                const Vector3D node(field.getXMin() + float(row / ny) * field.getXSpacing(),
                                    field.getYMin() + float(row % ny) * field.getYSpacing(),
                                    field.getZMin() + float(l) * field.getZSpacing());
                if (l == 0) {
                    zeroSearch.findNeighbours(node, zero[0]);
                    oneSearch.findNeighbours(node, one[0]);
                } else {
                    zeroSearch.findNeighboursNear(node, zero[~l & 1], zero[l & 1]);
                    oneSearch.findNeighboursNear(node, one[~l & 1], one[l & 1]);
                }
                checksum += zero[l & 1].getSquaredDistance(0) + one[l & 1].getSquaredDistance(0);
            }
        benchmark::DoNotOptimize(checksum);
    };
    onCores(state.range(1), [&] {
        for (auto _ : state)
            tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, field.getNofXSamples() * ny), searchRows);
    });
    state.counters["queries"] = 2.0 * field.getNofSamples();
}

// Every record written once from its surfel (the pointer, set-up geometry, field and blend values),
// in parallel; the set-up writes no less.
void BM_RecordWritePass(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    std::vector<DeformableSurfel>& records = Access::records(surface.tool());
    const std::size_t n = Access::nOfRecords(surface.tool());
    const auto pass = [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            DeformableSurfel& r = records[i];
            const SurfelInterface* s = r.surfel;
            r.position = s->getPosition();
            r.axisOne = s->getTangentAxisOne();
            r.axisTwo = s->getTangentAxisTwo();
            for (int j = 0; j < 3; ++j)
                r.fieldValues[j] = r.blendValues[j] = r.position.x * 0.0f;
        }
    };
    onCores(state.range(1), [&] {
        for (auto _ : state) {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), pass);
            benchmark::ClobberMemory();
        }
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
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

// Reads what a step reads (the record's surfel and weights, the surfel's position, normal and axes)
// and writes what it writes back, eight records at a time, with one addition of zero in between:
// the weights as the step loads them, the geometry in rows of four floats, either surfel by surfel
// (byColumns false) or, as the step does, each row of all the batch's surfels in turn and
// transposed to lanes and back. Which order moves the bytes sooner depends on the cores and the
// caches, so the floor is the faster of the two. Lanes of the width the step uses; the records in
// the step's tasks.
template <class V, bool byColumns>
FLOAT_LANES_INLINE inline void touchRecords(const DeformableSurfel* records, std::size_t begin, std::size_t end)
{
    constexpr std::size_t lanes = FloatLanes::nOfLanes<V>;
    for (std::size_t i = begin; i < end; i += lanes) {
        const std::size_t n = std::min(lanes, end - i);
        const float* weights[lanes];
        float* geometry[lanes];
        for (std::size_t j = 0; j < lanes; ++j) {
            const DeformableSurfel& r = records[i + (j < n ? j : n - 1)];
            weights[j] = r.blendValues;
            geometry[j] = r.surfel->getGeometry();
        }
        V w, unused0, unused1, unused2;
        FloatLanes::loadColumns(weights, 0, w, unused0, unused1, unused2);
        if constexpr (byColumns) {
            V c[12];
            for (std::uint32_t k = 0; k < 12; k += 4)
                FloatLanes::loadColumns(geometry, k, c[k], c[k + 1], c[k + 2], c[k + 3]);
            const V zero = w * 0.0f;
            for (V& v : c)
                v = v + zero;
            for (int k = 0; k < 12; k += 4)
                FloatLanes::transpose(c[k], c[k + 1], c[k + 2], c[k + 3]);
            for (std::size_t j = 0; j < n; ++j)
                for (int k = 0; k < 12; k += 4)
                    FloatLanes::store(geometry[j] + k, FloatLanes::rowOf(c[k], c[k + 1], c[k + 2], c[k + 3], std::uint32_t(j)));
        } else {
            const FloatLanes::Floats zero = FloatLanes::rowOf(w, w, w, w, 0) * 0.0f;
            // Every load of the batch before its first store, as the step orders them.
            FloatLanes::Floats rows[lanes][3];
            for (std::size_t j = 0; j < lanes; ++j)
                for (int row = 0; row < 3; ++row)
                    rows[j][row] = FloatLanes::load(geometry[j] + 4 * row);
            for (std::size_t j = 0; j < n; ++j)
                for (int row = 0; row < 3; ++row)
                    FloatLanes::store(geometry[j] + 4 * row, rows[j][row] + zero);
        }
    }
}

#if FLOAT_LANES_HAVE_AVX2_BUILD
template <bool byColumns>
__attribute__((target("avx2"))) void touchRecordsEightAtATime(const DeformableSurfel* records, std::size_t begin,
                                                              std::size_t end)
{
    touchRecords<FloatLanes::Floats8, byColumns>(records, begin, end);
}
#endif

template <bool byColumns>
void touchRecordBlocks(const DeformableSurfel* records, std::size_t n, const tbb::blocked_range<std::size_t>& blocks)
{
    constexpr std::size_t recordsPerTask = 2048;
    for (std::size_t b = blocks.begin(); b != blocks.end(); ++b) {
        const std::size_t begin = b * recordsPerTask, end = std::min(n, begin + recordsPerTask);
#if FLOAT_LANES_HAVE_AVX2_BUILD
        if (DeformerEngine::eightLaneSteps && FloatLanes::haveEightLanes()) {
            touchRecordsEightAtATime<byColumns>(records, begin, end);
            continue;
        }
#endif
        touchRecords<FloatLanes::Floats, byColumns>(records, begin, end);
    }
}

// The last argument: 0 surfel by surfel, 1 by columns.
void BM_StepMemoryFloor(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    const DeformableSurfel* records = Access::records(surface.tool()).data();
    const std::size_t n = Access::nOfRecords(surface.tool());
    const bool byColumns = state.range(2) != 0;
    const auto pass = [&](const tbb::blocked_range<std::size_t>& blocks) {
        if (byColumns)
            touchRecordBlocks<true>(records, n, blocks);
        else
            touchRecordBlocks<false>(records, n, blocks);
    };
    onCores(state.range(1), [&] {
        for (auto _ : state) {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (n + 2047) / 2048), pass);
            benchmark::ClobberMemory();
        }
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The preview of a drag: the editor's point renderer over an 800 x 600 view of the model.
struct PreviewView
{
    PreviewView()
    {
        view.resize(800, 600);
        Configuration::getInstance()->setViewPortSize(QSize(800, 600));
        SceneNavigator::resetView();
    }

    RenderView view;
    PointRenderer renderer{&view};
    QImage frame{800, 600, QImage::Format_RGB32};

    void render() { renderer.renderFrame(frame); }
};

// A drag of tiny steps, as a slow mouse gives: a few surfels stretch past the limit now and then.
HandleTransformation dragStepOf(int event)
{
    HandleTransformation step{};
    step.translationEnabled = true;
    step.translation = Vector3D(0, 0, event % 2 == 0 ? 2e-4f : -1e-4f);
    return step;
}

// One event of a continuous drag with dynamic resampling (the originals saved when it was switched
// on): the tool's step with its stretch test and splits, then, unless parts say otherwise, the
// preview frame. parts: 0 all of it, 1 the step alone, 2 the frame alone.
void BM_DragEvent(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    const long parts = state.range(2);
    DeformerTool& tool = surface.tool();
    Access::setResampling(tool, true);
    PreviewView preview;
    int event = 0;
    onCores(state.range(1), [&] {
        for (auto _ : state) {
            if (parts != 2)
                Access::apply(tool, dragStepOf(event++));
            if (parts != 1)
                preview.render();
        }
    });
    Access::setResampling(tool, false);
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

// The peak resident memory with the model set up, taken before the drags' first split doubles the
// records, and the model's size then.
std::size_t peakBytesBeforeDrags = 0;
std::size_t nOfModelSurfels = 0;

void BM_PeakBeforeDrags(benchmark::State& state)
{
    surfaceOf(unsigned(state.range(0)));
    for (auto _ : state) {
        peakBytesBeforeDrags = peakResidentBytes();
        nOfModelSurfels = Scene::getInstance()->getActiveObject()->getSurfelCollection()->getNofSurfels();
    }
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
        benchmark::RegisterBenchmark("BM_SeededFieldSearches", BM_SeededFieldSearches)->Args({n, c})
            ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark("BM_RecordWritePass", BM_RecordWritePass)->Args({n, c})->Unit(benchmark::kMillisecond)
            ->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
    }
    for (long rotate : {0L, 1L})
        for (long c : cores)
            benchmark::RegisterBenchmark("BM_Step", BM_Step)->Args({n, rotate, c})->Unit(benchmark::kMillisecond)
                ->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
    for (long c : cores)
        for (long byColumns : {0L, 1L})
            benchmark::RegisterBenchmark("BM_StepMemoryFloor", BM_StepMemoryFloor)->Args({n, c, byColumns})
                ->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
    if (large) {
        benchmark::RegisterBenchmark("BM_UndoDrag", BM_UndoDrag)->Args({n, allCores})->Unit(benchmark::kMillisecond)
            ->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark("BM_SurfelPassFloor", BM_SurfelPassFloor)->Args({n, allCores})
            ->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark("BM_PeakBeforeDrags", BM_PeakBeforeDrags)->Args({n})->Iterations(1);
    }
    if (n >= 1000000)
        for (long parts : {0L, 1L, 2L})
            benchmark::RegisterBenchmark("BM_DragEvent", BM_DragEvent)->Args({n, allCores, parts})
                ->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
}

// The step's floor on these arguments ("SIZE/CORES"): the faster of its two orders, 0 when none ran.
double stepFloor(const RatioReporter& reporter, const std::string& arguments)
{
    const double byRows = reporter.time("BM_StepMemoryFloor/" + arguments + "/0");
    const double byColumns = reporter.time("BM_StepMemoryFloor/" + arguments + "/1");
    return byRows > 0 && byColumns > 0 ? std::min(byRows, byColumns) : std::max(byRows, byColumns);
}

void printOverStepFloor(const RatioReporter& reporter, const std::string& label, const std::string& measured,
                        const std::string& floorArguments)
{
    const double time = reporter.time(measured), floor = stepFloor(reporter, floorArguments);
    if (time > 0 && floor > 0)
        std::printf("ratio %s %.3f\n", label.c_str(), time / floor);
}

// The set-up against its searches and its record writes, which follow each other.
void printSetUpRatio(const RatioReporter& reporter, const std::string& label, const std::string& arguments)
{
    const double setUp = reporter.time("BM_SetUp/" + arguments);
    const double floor = reporter.time("BM_SeededFieldSearches/" + arguments) + reporter.time("BM_RecordWritePass/" + arguments);
    if (setUp > 0 && floor > 0)
        std::printf("ratio %s %.3f\n", label.c_str(), setUp / floor);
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
    for (const auto& [label, n] : {std::pair{"1M", "1000000"}, std::pair{"10M", "10000000"}}) {
        const std::string size = n;
        const double event = reporter.time("BM_DragEvent/" + size + "/0/0");
        if (event > 0)
            std::printf("drag_event_%s_ms %.2f step_and_splits_share %.2f preview_frame_share %.2f\n", label, event,
                        reporter.time("BM_DragEvent/" + size + "/0/1") / event,
                        reporter.time("BM_DragEvent/" + size + "/0/2") / event);
    }
    if (nOfModelSurfels > 0)
        std::printf("peak_resident_bytes %zu model_surfels %zu\n", peakBytesBeforeDrags, nOfModelSurfels);
    for (const auto& [label, n] : {std::pair{"100K", "100000"}, std::pair{"1M", "1000000"}}) {
        const std::string size = n;
        printSetUpRatio(reporter, "setup_" + std::string(label), size + "/1");
        printOverStepFloor(reporter, "step_translate_" + std::string(label), "BM_Step/" + size + "/0/1", size + "/1");
        printOverStepFloor(reporter, "step_rotate_" + std::string(label), "BM_Step/" + size + "/1/1", size + "/1");
    }
    for (const auto& [label, n] : {std::pair{"100K", "100000"}, std::pair{"1M", "1000000"}, std::pair{"10M", "10000000"}}) {
        const std::string size = n;
        printSetUpRatio(reporter, "setup_" + std::string(label) + "_mt", size + "/0");
        printOverStepFloor(reporter, "step_translate_" + std::string(label) + "_mt", "BM_Step/" + size + "/0/0", size + "/0");
        printOverStepFloor(reporter, "step_rotate_" + std::string(label) + "_mt", "BM_Step/" + size + "/1/0", size + "/0");
    }
    for (const auto& [label, n] : {std::pair{"1M", "1000000"}, std::pair{"10M", "10000000"}})
        printOverStepFloor(reporter, "drag_event_" + std::string(label) + "_mt", "BM_DragEvent/" + std::string(n) + "/0/0",
                           std::string(n) + "/0");
    reporter.printRatio("undo_drag_10M_mt", "BM_UndoDrag/10000000/0", "BM_SurfelPassFloor/10000000/0");
    if (nOfModelSurfels > 0)
        std::printf("ratio rss_bytes_per_surfel_10M %.1f\n", double(peakBytesBeforeDrags) / double(nOfModelSurfels));
    return 0;
}
