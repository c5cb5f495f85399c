// The deformer's set-up and one deformation step on a sampled surface with 100K and 1M deformable
// surfels (the fixed part and the handle 10% of that each, k = 50), each against a floor measured
// in the same run: the set-up against the raw nanoflann queries its field needs (two per grid node),
// a step against one pass that reads and writes the same bytes.
#include "BlendingField.h"
#include "DeformerConfigurationWidget.h"
#include "DeformerTool.h"
#include "Scene.h"

#include <QApplication>
#include <QRadioButton>
#include <QToolBar>

#include "RatioReporter.h"
#include "RawNanoflann.h"

#include <benchmark/benchmark.h>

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
    static const BlendingField& field(const DeformerTool& t) { return *t.blendingField; }
    static std::vector<DeformableSurfel>& records(DeformerTool& t) { return *t.deformableSurfels; }
};

namespace {

using Access = DeformerToolTestAccess;
using Clock = std::chrono::steady_clock;

// A wavy strip 4 : 1, sampled on a regular grid; the first eleventh fixed, the last the handle, so
// that both are a tenth of the deformable part.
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
        tool.addButtonToToolBar(&toolBar);
        Access::initialize(tool);
        collectRegions();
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

    QToolBar toolBar;
    DeformerTool tool;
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
    for (auto _ : state)
        benchmark::DoNotOptimize(Access::initialize(surface.tool));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The k-nearest queries of the field's grid, one on each region, straight on nanoflann.
void BM_RawFieldQueries(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    const BlendingField& field = Access::field(surface.tool);
    RawPointAdaptor zeroAdaptor{surface.zero.data(), surface.zero.size()}, oneAdaptor{surface.one.data(), surface.one.size()};
    RawTree zeroTree(3, zeroAdaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    RawTree oneTree(3, oneAdaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    std::vector<std::uint32_t> indices(k);
    std::vector<float> distances(k);
    double checksum = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < field.getNofXSamples(); ++i)
            for (std::uint32_t j = 0; j < field.getNofYSamples(); ++j)
                for (std::uint32_t l = 0; l < field.getNofZSamples(); ++l) {
                    const Vector3D node(field.getXMin() + float(i) * field.getXSpacing(),
                                        field.getYMin() + float(j) * field.getYSpacing(),
                                        field.getZMin() + float(l) * field.getZSpacing());
                    for (RawTree* tree : {&zeroTree, &oneTree}) {
                        nanoflann::KNNResultSet<float, std::uint32_t> results(k);
                        results.init(indices.data(), distances.data());
                        tree->findNeighbors(results, &node.x, nanoflann::SearchParams());
                        checksum += distances[k - 1];
                    }
                }
    }
    benchmark::DoNotOptimize(checksum);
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
    Access::apply(surface.tool, step);
    for (auto _ : state)
        Access::apply(surface.tool, step);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reads what a step reads (the record's surfel and weights, the surfel's position and axes) and
// writes what it writes (position, normal, axes), once, with no arithmetic to speak of.
void BM_StepMemoryFloor(benchmark::State& state)
{
    Surface& surface = surfaceOf(unsigned(state.range(0)));
    std::vector<DeformableSurfel>& records = Access::records(surface.tool);
    for (auto _ : state) {
        for (const DeformableSurfel& r : records) {
            SurfelInterface* s = r.surfel;
            const Vector3D p = s->getPosition(), a1 = s->getTangentAxisOne(), a2 = s->getTangentAxisTwo();
            const float w = r.blendValues[0] + r.blendValues[1] + r.blendValues[2];
            s->setPosition(Vector3D(p.x, p.y, p.z + w * 0.0f));
            s->setNormalTangentAxesSystem(Vector3D(a1.z, a2.z, 1.0f), a1, a2);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SetUp)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawFieldQueries)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Step)->Args({100000, 0})->Args({100000, 1})->Args({1000000, 0})->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StepMemoryFloor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    surfaces().clear();
    Scene::getInstance()->removeAllObjects();

    for (const char* n : {"100000", "1000000"}) {
        const std::string step = std::string("BM_Step/") + n;
        const double translate = reporter.time(step + "/0");
        const double rotate = reporter.time(step + "/1");
        if (translate > 0 && rotate > 0)
            std::printf("surfels_per_second step_translate_%s %.3g step_rotate_%s %.3g\n", n,
                        std::atof(n) / (translate * 1e-3), n, std::atof(n) / (rotate * 1e-3));
    }
    reporter.printRatio("setup_100K", "BM_SetUp/100000", "BM_RawFieldQueries/100000");
    reporter.printRatio("step_translate_100K", "BM_Step/100000/0", "BM_StepMemoryFloor/100000");
    reporter.printRatio("step_rotate_100K", "BM_Step/100000/1", "BM_StepMemoryFloor/100000");
    reporter.printRatio("setup_1M", "BM_SetUp/1000000", "BM_RawFieldQueries/1000000");
    reporter.printRatio("step_translate_1M", "BM_Step/1000000/0", "BM_StepMemoryFloor/1000000");
    reporter.printRatio("step_rotate_1M", "BM_Step/1000000/1", "BM_StepMemoryFloor/1000000");
    return 0;
}
