// The deformer's surface maintenance: a resampling pass that splits nothing (1M and 10M surfels)
// against the memory floor of reading what it reads, and fairing and colour interpolation (100K)
// against the raw nanoflann searches they are built on; each on one core and on all the cores the
// process may use (the last argument, 0 for all), against a floor on as many.
#include "Cores.h"

#include "DeformerConfigurationWidget.h"
#include "DeformerTool.h"
#include "Object.h"
#include "Scene.h"
#include "SurfelCollection.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>

#include "RatioReporter.h"
#include "RawNanoflann.h"

#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

class DeformerToolTestAccess
{
public:
    static void resample(DeformerTool& t) { t.resampleDeformableSurfels(2.0f); }
    static void interpolate(DeformerTool& t) { t.handleInterpolation(); }
    static std::vector<DeformableSurfel>& records(DeformerTool& t) { return *t.engine.deformableSurfels; }

    // Records over every surfel of the active object, and originals at their positions.
    static void buildRecords(DeformerTool& t, SurfelCollection* collection)
    {
        auto records = std::make_unique<std::vector<DeformableSurfel>>();
        records->reserve(collection->getNofSurfels());
        for (SurfelInterface* s = collection->getFirstSurfel(); s; s = collection->getNextSurfel()) {
            DeformableSurfel r{};
            r.surfel = s;
            r.position = s->getPosition();
            r.axisOne = s->getTangentAxisOne();
            r.axisTwo = s->getTangentAxisTwo();
            records->push_back(r);
        }
        DeformerEngine& e = t.engine;
        e.nOfDeformableSurfels = unsigned(records->size());
        e.deformableSurfels = std::move(records);
        e.surfelCollection = collection;
        // Resampling's budget is counted from the object's size.
        e.object = Scene::getInstance()->getActiveObject();
        t.handleDynamicResamplingToggled(true);
    }
};

namespace {

// A wavy sheet sampled on a jittered grid, splats just overlapping and far from splitting.
SurfelCollection* addSheet(unsigned int side)
{
    Scene::getInstance()->removeAllObjects();
    auto object = std::make_unique<Object>("sheet");
    SurfelCollection* collection = object->getSurfelCollection();
    collection->reserve(std::size_t(side) * side);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    for (unsigned int i = 0; i < side; ++i)
        for (unsigned int j = 0; j < side; ++j) {
            const float x = float(i) + jitter(random), y = float(j) + jitter(random);
            const SurfelInterface s(Vector3D(x, y, 3.0f * std::sin(0.05f * x) * std::cos(0.05f * y)),
                                    Vector3D(0, 0, 1), Vector3D(0.7f, 0, 0), Vector3D(0, 0.7f, 0),
                                    qRgb(i % 256, j % 256, (i + j) % 256));
            collection->addSurfel(s, false);
        }
    Scene::getInstance()->addObject(std::move(object));
    return collection;
}

// Builds a tree over points and finds the k nearest of every point, in tasks of 1024 points: what
// fairing and interpolation ask of their searches.
double rawSearch(const std::vector<Vector3D>& points, unsigned int k)
{
    RawPointAdaptor adaptor{points.data(), points.size()};
    const RawTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    std::atomic<double> checksum{0};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 1024), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<std::uint32_t> indices(k);
        std::vector<float> distances(k);
        double sum = 0;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            nanoflann::KNNResultSet<float, std::uint32_t> results(k);
            results.init(indices.data(), distances.data());
            tree.findNeighbors(results, &points[i].x, nanoflann::SearchParams());
            sum += distances[k - 1] + indices[k - 1];
        }
        checksum.fetch_add(sum, std::memory_order_relaxed);
    });
    return checksum.load();
}

std::vector<Vector3D> positionsOf(SurfelCollection* collection)
{
    std::vector<Vector3D> points;
    for (const SurfelInterface& s : *collection)
        points.push_back(s.getPosition());
    return points;
}

struct Tools
{
    DeformerTool tool;
    Tools() { tool.addButtonToToolBar(nullptr); }
};

Tools& tools()
{
    static Tools instance;
    return instance;
}

// Sides of the sheets: about 1M and 10M surfels.
unsigned int sideOf(long nOfSurfels)
{
    return unsigned(std::lround(std::sqrt(double(nOfSurfels))));
}

void BM_ResamplePass(benchmark::State& state)
{
    DeformerTool& tool = tools().tool;
    SurfelCollection* collection = addSheet(sideOf(state.range(0)));
    DeformerToolTestAccess::buildRecords(tool, collection);
    onCores(state.range(1), [&] {
        for (auto _ : state)
            DeformerToolTestAccess::resample(tool);
    });
    state.SetItemsProcessed(state.iterations() * collection->getNofSurfels());
}

// Reads each record's surfel and both its axes, the least any pass over the records must do, in
// blocks as large as the pass's.
void BM_ResampleMemoryFloor(benchmark::State& state)
{
    DeformerTool& tool = tools().tool;
    SurfelCollection* collection = addSheet(sideOf(state.range(0)));
    DeformerToolTestAccess::buildRecords(tool, collection);
    const std::vector<DeformableSurfel>& records = DeformerToolTestAccess::records(tool);
    onCores(state.range(1), [&] {
        for (auto _ : state)
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, records.size(), 16384),
                              [&](const tbb::blocked_range<std::size_t>& range) {
                                  float sum = 0;
                                  for (std::size_t i = range.begin(); i != range.end(); ++i)
                                      sum += records[i].surfel->getTangentAxisOne().x + records[i].surfel->getTangentAxisTwo().y;
                                  benchmark::DoNotOptimize(sum);
                              });
    });
    state.SetItemsProcessed(state.iterations() * collection->getNofSurfels());
}

void BM_Fairing(benchmark::State& state)
{
    DeformerTool& tool = tools().tool;
    addSheet(316);
    DeformerConfigurationWidget* form = static_cast<DeformerConfigurationWidget*>(tool.getToolConfigurationWidget());
    form->fairingneighborsSpinBox->setValue(8);
    form->fairingIterationsSpinBox->setValue(1);
    form->fairingTimestepLineEdit->setText("0.1");
    onCores(state.range(0), [&] {
        for (auto _ : state)
            tool.handleFairing();
    });
}

void BM_FairingRawSearch(benchmark::State& state)
{
    const std::vector<Vector3D> points = positionsOf(addSheet(316));
    onCores(state.range(0), [&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(rawSearch(points, 9));
    });
}

void BM_Interpolation(benchmark::State& state)
{
    DeformerTool& tool = tools().tool;
    DeformerToolTestAccess::buildRecords(tool, addSheet(316));
    static_cast<DeformerConfigurationWidget*>(tool.getToolConfigurationWidget())->interpolationNeighborsSpinBox->setValue(8);
    onCores(state.range(0), [&] {
        for (auto _ : state)
            DeformerToolTestAccess::interpolate(tool);
    });
}

void BM_InterpolationRawSearch(benchmark::State& state)
{
    const std::vector<Vector3D> points = positionsOf(addSheet(316));
    onCores(state.range(0), [&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(rawSearch(points, 8));
    });
}

BENCHMARK(BM_ResamplePass)->Args({1000000, 1})->Args({1000000, allCores})->Args({10000000, allCores})
    ->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ResampleMemoryFloor)->Args({1000000, 1})->Args({1000000, allCores})->Args({10000000, allCores})
    ->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Fairing)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FairingRawSearch)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Interpolation)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_InterpolationRawSearch)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("resample_pass_1M", "BM_ResamplePass/1000000/1", "BM_ResampleMemoryFloor/1000000/1");
    reporter.printRatio("fairing_search_100k", "BM_Fairing/1", "BM_FairingRawSearch/1");
    reporter.printRatio("interpolation_100k", "BM_Interpolation/1", "BM_InterpolationRawSearch/1");
    reporter.printRatio("resample_pass_10M_mt", "BM_ResamplePass/10000000/0", "BM_ResampleMemoryFloor/10000000/0");
    reporter.printRatio("resample_pass_1M_mt", "BM_ResamplePass/1000000/0", "BM_ResampleMemoryFloor/1000000/0");
    reporter.printRatio("fairing_100k_mt", "BM_Fairing/0", "BM_FairingRawSearch/0");
    reporter.printRatio("interpolation_100k_mt", "BM_Interpolation/0", "BM_InterpolationRawSearch/0");
    Scene::getInstance()->removeAllObjects();
    return 0;
}
