// Nearest-neighbour queries through NeighbourHood against the same queries straight on nanoflann.
#include "NeighbourHood.h"

#include "RatioReporter.h"
#include "RawNanoflann.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned nOfPoints = 1000000;
constexpr unsigned nOfQueries = 100000;

// One set of points and queries for both contenders, so that their times differ by the search code
// and not by the data.
struct Data
{
    std::vector<Vector3D> points;
    std::vector<Vector3D> queries;

    Data()
    {
        // The fixed seed repeats the data from run to run. Points and queries come from one
        // sequence, so the queries are new positions in the same unit cube and not copies of
        // points.
        std::mt19937 random(42);
        std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
        points.resize(nOfPoints);
        for (Vector3D& p : points)
            p = Vector3D(coordinate(random), coordinate(random), coordinate(random));
        queries.resize(nOfQueries);
        for (Vector3D& q : queries)
            q = Vector3D(coordinate(random), coordinate(random), coordinate(random));
    }
};

const Data& data()
{
    static const Data instance;
    return instance;
}

void BM_NeighbourHood(benchmark::State& state)
{
    const unsigned k = unsigned(state.range(0));
    const Data& d = data();
    // Built outside the timed loop, as the raw tree is below, so only queries are measured. The 10
    // matches the leaf size given to the raw tree.
    NeighbourHood neighbourHood(d.points.data(), nOfPoints, 10);
    neighbourHood.setNofNeighbours(k);
    double checksum = 0;
    for (auto _ : state) {
        for (const Vector3D& q : d.queries) {
            neighbourHood.setSourcePoint(q);
            // Asks for the last neighbour, so at least one must have been found; reading a result
            // for every query also keeps the work from being dropped.
            checksum += neighbourHood.getSquaredDistance(neighbourHood.getNofNeighbours() - 1);
        }
    }
    benchmark::DoNotOptimize(checksum);
    // Items are queries, so the reported rate is queries per second: 100000 for each iteration.
    state.SetItemsProcessed(state.iterations() * nOfQueries);
}

void BM_RawNanoflann(benchmark::State& state)
{
    const unsigned k = unsigned(state.range(0));
    const Data& d = data();
    RawPointAdaptor adaptor{d.points.data(), nOfPoints};
    RawTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    // Allocated once and overwritten by each query, so the loop below does no allocation of its
    // own for results.
    std::vector<std::uint32_t> indices(k);
    std::vector<float> distances(k);
    double checksum = 0;
    for (auto _ : state) {
        for (const Vector3D& q : d.queries) {
            // Starts each query with an empty set; a reused one would still hold the previous
            // query's worst distance and reject valid points.
            nanoflann::KNNResultSet<float, std::uint32_t> results(k);
            results.init(indices.data(), distances.data());
            tree.findNeighbors(results, &q.x, nanoflann::SearchParams());
            checksum += distances[k - 1];
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * nOfQueries);
}

// Both benchmarks must take the same neighbour counts, since main pairs them by names ending in /8
// and /50.
BENCHMARK(BM_NeighbourHood)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawNanoflann)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

// Collects each run's real time per iteration so that the ratios can be printed last.

} // namespace

int main(int argc, char** argv)
{
    // Generates the data up front, before any benchmark is started.
    data();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("neighbourhood_k8", "BM_NeighbourHood/8", "BM_RawNanoflann/8");
    reporter.printRatio("neighbourhood_k50", "BM_NeighbourHood/50", "BM_RawNanoflann/50");
    return 0;
}
