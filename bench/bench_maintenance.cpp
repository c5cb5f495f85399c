// The deformer's surface maintenance, each on one core and on all the cores the process may use
// (the last argument, 0 for all), against a floor on as many, split into tasks as the pass is.
//
// resample_pass_1M, resample_pass_1M_mt, resample_pass_10M_mt: a resampling pass that splits
// nothing, over 1M and 10M surfels, against reading what it must read: each record's surfel
// pointer, then both tangent axes of that surfel (what telling whether it is stretched needs), in
// blocks as large as the pass's, with the same scalar loads.
// fairing_vs_candidate_reads_100k, _mt: one fairing iteration over 100K surfels with 8
// neighbours, against the least it must do: for each particle, read its position and the 9
// points its search returns (itself and 8 others, found before timing, read from a packed array of
// the positions in collection order and in ascending order), compute their squared distances, and
// write the particle's position. Whatever search and force a fairing runs, it reads at least those
// points and writes every particle.
// interpolation_vs_candidate_reads_100k, _mt: colour interpolation of 100K surfels from their 8
// nearest originals, against reading each surfel's position, the positions and colours of those 8
// originals (found before timing), and writing the surfel's colour.
// The raw nanoflann searches of the same points (BM_*RawSearch) are shown for comparison only.
#include "Cores.h"

#include "DeformerConfigurationWidget.h"
#include "DeformerTool.h"
#include "Object.h"
#include "Scene.h"
#include "SurfelCollection.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>

#include "NearestRows.h"
#include "RatioReporter.h"
#include "RawNanoflann.h"

#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <bit>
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
    // Leaves the new sheet as the only object, and frees the scene of the previous benchmark's
    // surfels before up to ten million more are made.
    Scene::getInstance()->removeAllObjects();
    auto object = std::make_unique<Object>("sheet");
    SurfelCollection* collection = object->getSurfelCollection();
    collection->reserve(std::size_t(side) * side);
    // The fixed seed gives the same sheet for the same side, so a pass and its floor work on equal
    // data.
    std::mt19937 random(7);
    // Grid points are 1 apart, so with jitter up to 0.3 at either end neighbours along a row stay
    // between 0.4 and 1.6 apart in their grid direction.
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    for (unsigned int i = 0; i < side; ++i)
        for (unsigned int j = 0; j < side; ++j) {
            const float x = float(i) + jitter(random), y = float(j) + jitter(random);
            // Axes of 0.7 let two splats reach 1.4 together, more than the mean spacing of 1 and
            // just short of the grid's diagonal of 1.41. The normal stays upright although the
            // height varies by up to 3 either way.
            const SurfelInterface s(Vector3D(x, y, 3.0f * std::sin(0.05f * x) * std::cos(0.05f * y)),
                                    Vector3D(0, 0, 1), Vector3D(0.7f, 0, 0), Vector3D(0, 0.7f, 0),
                                    qRgb(i % 256, j % 256, (i + j) % 256));
            collection->addSurfel(s, false);
        }
    // Ownership moves to the scene but the object stays where it is, so the collection pointer
    // returned below remains usable until the scene is next emptied.
    Scene::getInstance()->addObject(std::move(object));
    return collection;
}

// Builds a tree over points and finds the k nearest of every point, in tasks of 1024 points: what
// fairing and interpolation ask of their searches.
double rawSearch(const std::vector<Vector3D>& points, unsigned int k)
{
    // The adaptor only points at the caller's array and the tree refers to the adaptor, so both
    // must outlive the searches.
    RawPointAdaptor adaptor{points.data(), points.size()};
    // Made anew on each call, so the tree's cost is part of the measured time, unlike in a
    // benchmark of queries alone.
    const RawTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    std::atomic<double> checksum{0};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 1024), [&](const tbb::blocked_range<std::size_t>& range) {
        // Each task has its own buffers: threads never write to the same results, and the
        // allocation is shared by all queries of the range.
        std::vector<std::uint32_t> indices(k);
        std::vector<float> distances(k);
        double sum = 0;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            // The result set owns no memory and remembers the worst distance so far, so every
            // query needs a fresh one tied to the buffers by init.
            nanoflann::KNNResultSet<float, std::uint32_t> results(k);
            results.init(indices.data(), distances.data());
            // The address of x is read as three consecutive floats, which relies on y and z
            // following it directly.
            tree.findNeighbors(results, &points[i].x, nanoflann::SearchParams());
            // Results are sorted by distance, so the last slot is the farthest of the k. This
            // expects at least k points; adding it to the sum keeps the search from being
            // optimised away.
            sum += distances[k - 1] + indices[k - 1];
        }
        // Relaxed order is enough, as parallel_for waits for all tasks before the sum is loaded.
        // The order of additions can vary, so the last digits may too.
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

// All benchmarks share this one tool, so each sets the state it depends on. It is built on first
// use, when main has already created the QApplication that widgets need.
Tools& tools()
{
    static Tools instance;
    return instance;
}

// Sides of the sheets: about 1M and 10M surfels.
unsigned int sideOf(long nOfSurfels)
{
    // Rounds to the nearest side: 1000000 gives 1000 exactly, while 10000000 gives 3162 and so
    // 9998244 surfels.
    return unsigned(std::lround(std::sqrt(double(nOfSurfels))));
}

void BM_ResamplePass(benchmark::State& state)
{
    DeformerTool& tool = tools().tool;
    SurfelCollection* collection = addSheet(sideOf(state.range(0)));
    DeformerToolTestAccess::buildRecords(tool, collection);
    // The sheet and records are made before this, outside the timed loop; only the passes run
    // under the core limit.
    onCores(state.range(1), [&] {
        for (auto _ : state)
            DeformerToolTestAccess::resample(tool);
    });
    // Uses the collection's real count, since the benchmark's argument is only approximate for
    // 10M.
    state.SetItemsProcessed(state.iterations() * collection->getNofSurfels());
}

// Reads each record's surfel and both its axes, in blocks as large as the pass's.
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
                                  std::uint32_t seen = 0;
                                  for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                      const float* axes = records[i].surfel->getGeometry() + 6;
                                      for (int a = 0; a < 6; ++a)
                                          seen |= std::bit_cast<std::uint32_t>(axes[a]);
                                  }
                                  benchmark::DoNotOptimize(seen);
                              });
    });
    state.SetItemsProcessed(state.iterations() * collection->getNofSurfels());
}

void BM_Fairing(benchmark::State& state)
{
    DeformerTool& tool = tools().tool;
    // 316 x 316 is 99856 surfels, the 100K of the ratio names. The sheet is not rebuilt between
    // iterations, so each run starts from what the last one left.
    addSheet(316);
    DeformerConfigurationWidget* form = static_cast<DeformerConfigurationWidget*>(tool.getToolConfigurationWidget());
    form->fairingneighborsSpinBox->setValue(8);
    // One iteration per call, to be set against one raw search over all points.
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
        // Nine, because every point finds itself at distance 0, which leaves the eight others that
        // BM_Fairing asks for.
        for (auto _ : state)
            benchmark::DoNotOptimize(rawSearch(points, 9));
    });
}

// For each particle: its position and the positions of its row read, their squared distances
// computed, its position written; in tasks of 1024 particles, as fairing takes them.
void BM_FairingCandidateReads(benchmark::State& state)
{
    SurfelCollection* collection = addSheet(316);
    const std::vector<Vector3D> points = positionsOf(collection);
    std::vector<SurfelInterface*> particles;
    for (SurfelInterface* s = collection->getFirstSurfel(); s; s = collection->getNextSurfel())
        particles.push_back(s);
    const NearestRows rows(points.data(), points.size(), points.data(), points.size(), 9);
    onCores(state.range(0), [&] {
        for (auto _ : state)
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, particles.size(), 1024),
                              [&](const tbb::blocked_range<std::size_t>& range) {
                                  for (std::size_t v = range.begin(); v != range.end(); ++v) {
                                      Vector3D p = particles[v]->getPosition();
                                      const std::uint32_t* row = rows.row(v);
                                      std::uint32_t seen = 0;
                                      for (unsigned int j = 0; j < 9; ++j)
                                          seen |= std::bit_cast<std::uint32_t>((points[row[j]] - p).getSquaredLength());
                                      benchmark::DoNotOptimize(seen);
                                      benchmark::DoNotOptimize(p);
                                      particles[v]->setPosition(p);
                                  }
                              });
    });
}

void BM_Interpolation(benchmark::State& state)
{
    DeformerTool& tool = tools().tool;
    // The argument is evaluated first, so the new sheet is in the scene before the old records are
    // replaced.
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
        // Eight as in the interpolation's spin box; here the point itself is one of them.
        for (auto _ : state)
            benchmark::DoNotOptimize(rawSearch(points, 8));
    });
}

// For each surfel: its position read, the positions and colours of its 8 nearest originals read
// and weighed, its colour written; in tasks of 1024 surfels, as interpolation takes them.
void BM_InterpolationCandidateReads(benchmark::State& state)
{
    SurfelCollection* collection = addSheet(316);
    const std::vector<Vector3D> originals = positionsOf(collection);
    std::vector<QRgb> colors;
    std::vector<SurfelInterface*> surfels;
    for (SurfelInterface* s = collection->getFirstSurfel(); s; s = collection->getNextSurfel()) {
        surfels.push_back(s);
        colors.push_back(s->getDiffuseColor());
    }
    const NearestRows rows(originals.data(), originals.size(), originals.data(), originals.size(), 8);
    onCores(state.range(0), [&] {
        for (auto _ : state)
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, surfels.size(), 1024),
                              [&](const tbb::blocked_range<std::size_t>& range) {
                                  for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                      const Vector3D p = surfels[i]->getPosition();
                                      const std::uint32_t* row = rows.row(i);
                                      std::uint32_t seen = 0, color = 0;
                                      for (unsigned int j = 0; j < 8; ++j) {
                                          seen |= std::bit_cast<std::uint32_t>((originals[row[j]] - p).getSquaredLength());
                                          color |= colors[row[j]];
                                      }
                                      benchmark::DoNotOptimize(seen);
                                      surfels[i]->setDiffuseColor(color);
                                  }
                              });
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
BENCHMARK(BM_FairingCandidateReads)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_InterpolationCandidateReads)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("resample_pass_1M", "BM_ResamplePass/1000000/1", "BM_ResampleMemoryFloor/1000000/1");
    reporter.printRatio("fairing_vs_candidate_reads_100k", "BM_Fairing/1", "BM_FairingCandidateReads/1");
    reporter.printRatio("interpolation_vs_candidate_reads_100k", "BM_Interpolation/1", "BM_InterpolationCandidateReads/1");
    reporter.printRatio("resample_pass_10M_mt", "BM_ResamplePass/10000000/0", "BM_ResampleMemoryFloor/10000000/0");
    reporter.printRatio("resample_pass_1M_mt", "BM_ResamplePass/1000000/0", "BM_ResampleMemoryFloor/1000000/0");
    reporter.printRatio("fairing_vs_candidate_reads_100k_mt", "BM_Fairing/0", "BM_FairingCandidateReads/0");
    reporter.printRatio("interpolation_vs_candidate_reads_100k_mt", "BM_Interpolation/0", "BM_InterpolationCandidateReads/0");
    Scene::getInstance()->removeAllObjects();
    return 0;
}
