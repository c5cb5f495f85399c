// Nearest-neighbour queries through NeighbourHood over a million random points, one query after the
// other on one core as a caller's loop runs them, against the least any exact search must do.
//
// neighbourhood_vs_candidate_reads_k8, _k50: the floor (BM_CandidateReads) reads, for each query,
// the k points the search returns and computes their squared distances, writing one distance per
// point; that is all an exact search could get away with, since it must at least look at every
// point it returns. To be the cheapest such reading it has every advantage: the k points, found
// before timing, come from a copy of the points sorted along a Morton curve, each query's in
// ascending order, so that they share cache lines as far as they can; it reads their indices
// where a search must find them and write them. It runs the same scalar code a search runs on each
// point. The raw nanoflann search (BM_RawNanoflann) is shown as well, for comparison only: it is
// not a floor.
#include "NeighbourHood.h"

#include "NearestRows.h"
#include "RatioReporter.h"
#include "RawNanoflann.h"

#include <algorithm>
#include <numeric>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned nOfPoints = 1000000;
constexpr unsigned nOfQueries = 100000;

// Interleaves the low ten bits of x, y and z: a cell's place along a Morton curve.
std::uint32_t mortonOf(const Vector3D& p)
{
    const auto spread = [](float c) {
        std::uint32_t v = std::uint32_t(std::clamp(c, 0.0f, 1.0f) * 1023.0f);
        v = (v | (v << 16)) & 0x030000ffu;
        v = (v | (v << 8)) & 0x0300f00fu;
        v = (v | (v << 4)) & 0x030c30c3u;
        v = (v | (v << 2)) & 0x09249249u;
        return v;
    };
    return spread(p.x) | (spread(p.y) << 1) | (spread(p.z) << 2);
}

// The k nearest of every query, as rows into the points in Morton order.
struct SortedRows
{
    std::vector<Vector3D> sortedPoints;
    NearestRows rows;

    SortedRows(const std::vector<Vector3D>& points, const std::vector<Vector3D>& queries, unsigned int k)
        : rows(points.data(), points.size(), queries.data(), queries.size(), k)
    {
        std::vector<std::uint32_t> order(points.size());
        std::iota(order.begin(), order.end(), 0u);
        std::vector<std::uint32_t> codes(points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            codes[i] = mortonOf(points[i]);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return codes[a] < codes[b]; });
        std::vector<std::uint32_t> newIndex(points.size());
        sortedPoints.resize(points.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            newIndex[order[i]] = i;
            sortedPoints[i] = points[order[i]];
        }
        rows.renumber(newIndex);
    }
};

struct Data
{
    std::vector<Vector3D> points;
    std::vector<Vector3D> queries;
    std::unique_ptr<SortedRows> rows8, rows50;

    const SortedRows& rowsFor(unsigned int k) const { return k == 8 ? *rows8 : *rows50; }

    Data()
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
        points.resize(nOfPoints);
        for (Vector3D& p : points)
            p = Vector3D(coordinate(random), coordinate(random), coordinate(random));
        queries.resize(nOfQueries);
        for (Vector3D& q : queries)
            q = Vector3D(coordinate(random), coordinate(random), coordinate(random));
        rows8 = std::make_unique<SortedRows>(points, queries, 8);
        rows50 = std::make_unique<SortedRows>(points, queries, 50);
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

void BM_CandidateReads(benchmark::State& state)
{
    const unsigned k = unsigned(state.range(0));
    const Data& d = data();
    const SortedRows& sorted = d.rowsFor(k);
    const Vector3D* points = sorted.sortedPoints.data();
    std::vector<float> distances(k);
    double checksum = 0;
    for (auto _ : state) {
        for (std::size_t q = 0; q < nOfQueries; ++q) {
            const Vector3D query = d.queries[q];
            const std::uint32_t* row = sorted.rows.row(q);
            for (unsigned j = 0; j < k; ++j) {
                const Vector3D& p = points[row[j]];
                const float dx = p.x - query.x, dy = p.y - query.y, dz = p.z - query.z;
                distances[j] = dx * dx + dy * dy + dz * dz;
            }
            benchmark::DoNotOptimize(distances.data());
            checksum += distances[k - 1];
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * nOfQueries);
}

BENCHMARK(BM_NeighbourHood)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawNanoflann)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CandidateReads)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    data();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("neighbourhood_vs_candidate_reads_k8", "BM_NeighbourHood/8", "BM_CandidateReads/8");
    reporter.printRatio("neighbourhood_vs_candidate_reads_k50", "BM_NeighbourHood/50", "BM_CandidateReads/50");
    return 0;
}
