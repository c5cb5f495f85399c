// Loading and estimation against their floors: reading the file into memory, a plain strtof loop
// over the same text, and the raw nanoflann queries that the estimation needs.
#include <tbb/parallel_for.h> // before Qt, which defines "emit"

#include "FileBuffer.h"
#include "SurfelEstimation.h"
#include "SurfelFileReader.h"
#include "SurfelFileWriter.h"
#include "XyzReader.h"

#include <QTemporaryDir>

#include "RatioReporter.h"
#include "RawNanoflann.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t nOfPoints = 1000000;

// Random points on a unit sphere, in random order, with their normals.
void spherePoints(std::vector<Vector3D>& positions, std::vector<Vector3D>& normals)
{
    std::mt19937 random(42);
    std::normal_distribution<float> gauss;
    positions.resize(nOfPoints);
    normals.resize(nOfPoints);
    for (std::size_t i = 0; i < nOfPoints; ++i) {
        Vector3D n(gauss(random), gauss(random), gauss(random));
        n.normalize();
        normals[i] = n;
        positions[i] = n;
    }
}

struct Files
{
    QTemporaryDir folder;
    QString ply;
    QString xyz;
    std::vector<Vector3D> positions;

    Files()
    {
        std::vector<Vector3D> normals;
        spherePoints(positions, normals);
        Object object("sphere");
        for (std::size_t i = 0; i < nOfPoints; ++i) {
            Vector3D one, two;
            SurfelEstimation::tangentBasis(normals[i], one, two);
            object.getSurfelCollection()->addSurfel(SurfelInterface(positions[i], normals[i], one * 0.003f, two * 0.003f,
                                                                    qRgb(int(i % 256), 128, 64), std::uint32_t(i % 3)), false);
        }
        ply = folder.filePath("sphere.ply");
        QString error;
        if (!SurfelFileWriter::write(object, ply, false, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));

        xyz = folder.filePath("sphere.xyz");
        std::FILE* file = std::fopen(QFile::encodeName(xyz).constData(), "w");
        for (std::size_t i = 0; i < nOfPoints; ++i)
            std::fprintf(file, "%.6f %.6f %.6f %.6f %.6f %.6f\n", positions[i].x, positions[i].y, positions[i].z,
                         normals[i].x, normals[i].y, normals[i].z);
        std::fclose(file);
    }
};

const Files& files()
{
    static const Files instance;
    return instance;
}

std::vector<char> readAll(const QString& path)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    std::fseek(file, 0, SEEK_END);
    std::vector<char> bytes(std::size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(n);
    return bytes;
}

void BM_PlyReadIntoMemory(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<char> bytes = readAll(files().ply);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_PlyBinaryLoad(benchmark::State& state)
{
    for (auto _ : state) {
        SurfelFileReadResult result = SurfelFileReader::read(files().ply);
        if (!result.object || result.object->getSurfelCollection()->getNofSurfels() != nOfPoints)
            state.SkipWithError("the file did not load");
        state.PauseTiming();
        result.object.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

void BM_XyzStrtof(benchmark::State& state)
{
    const std::vector<char> bytes = [] {
        std::vector<char> b = readAll(files().xyz);
        b.push_back('\0');
        return b;
    }();
    for (auto _ : state) {
        const char* p = bytes.data();
        const char* end = p + bytes.size() - 1;
        double sum = 0;
        char* stop;
        while (p < end) {
            const float v = std::strtof(p, &stop);
            if (stop == p)
                break;
            sum += v;
            p = stop;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_XyzAsciiParse(benchmark::State& state)
{
    for (auto _ : state) {
        FileBuffer buffer;
        QString error;
        buffer.load(files().xyz, &error);
        const PointCloud cloud = XyzReader::read(buffer.begin(), buffer.size());
        if (cloud.getNofPoints() != nOfPoints || cloud.normals.size() != nOfPoints)
            state.SkipWithError("the file did not parse");
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// Everything the editor does with the file: parsing, tangent axes from the neighbours, surfels.
void BM_XyzFullLoad(benchmark::State& state)
{
    for (auto _ : state) {
        SurfelFileReadResult result = SurfelFileReader::read(files().xyz);
        if (!result.object)
            state.SkipWithError("the file did not load");
        state.PauseTiming();
        result.object.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

void BM_Estimation(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PointCloud cloud;
        cloud.positions = files().positions;
        state.ResumeTiming();
        SurfelEstimation::complete(cloud);
        benchmark::DoNotOptimize(cloud.axisOne.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// The same count of points, at few places: a million copies of one point, or ten copies of each
// of 100,000. Copies used to tie in every search among them (quadratic); against BM_Estimation
// they should cost no more than distinct points.
void BM_EstimationOfCopies(benchmark::State& state)
{
    const std::size_t nOfPlaces = state.range(0) == 0 ? 1 : nOfPoints / 10;
    std::vector<Vector3D> positions(nOfPoints);
    for (std::size_t i = 0; i < nOfPoints; ++i)
        positions[i] = files().positions[i % nOfPlaces];
    for (auto _ : state) {
        state.PauseTiming();
        PointCloud cloud;
        cloud.positions = positions;
        state.ResumeTiming();
        SurfelEstimation::complete(cloud);
        benchmark::DoNotOptimize(cloud.axisOne.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// The same queries straight on nanoflann, tree build included, with the same parallel loop: the
// floor for estimation. The points come along the estimation's own order, as the estimation
// searches them (in the file's random order the queries alone take about four times as long).
void BM_RawQueries(benchmark::State& state)
{
    static const std::vector<Vector3D> points = [] {
        std::vector<Vector3D> result;
        for (std::uint32_t i : SurfelEstimation::spatialOrder(files().positions))
            result.push_back(files().positions[i]);
        return result;
    }();
    const unsigned int k = SurfelEstimation::nOfNeighbours;
    std::vector<std::uint32_t> neighbours(points.size() * k);
    for (auto _ : state) {
        RawPointAdaptor adaptor{points.data(), points.size()};
        RawTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 2048), [&](const tbb::blocked_range<std::size_t>& r) {
            std::vector<float> distances(k);
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                nanoflann::KNNResultSet<float, std::uint32_t> results(k);
                results.init(neighbours.data() + i * k, distances.data());
                tree.findNeighbors(results, &points[i].x, nanoflann::SearchParams());
            }
        });
        benchmark::DoNotOptimize(neighbours.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(points.size()));
}

BENCHMARK(BM_PlyReadIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlyBinaryLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_XyzStrtof)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_XyzAsciiParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_XyzFullLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RawQueries)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Estimation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EstimationOfCopies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Collects each run's real time per iteration so that the ratios can be printed last.

} // namespace

int main(int argc, char** argv)
{
    files();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.time("BM_Estimation") > 0)
        std::printf("estimation_1M %.0f points per second\n", double(nOfPoints) / (reporter.time("BM_Estimation") * 1e-3));
    reporter.printRatio("ply_binary_load_1M", "BM_PlyBinaryLoad", "BM_PlyReadIntoMemory");
    reporter.printRatio("xyz_ascii_load_1M", "BM_XyzAsciiParse", "BM_XyzStrtof");
    reporter.printRatio("estimation_1M", "BM_Estimation", "BM_RawQueries");
    reporter.printRatio("estimation_copies_of_one_point_1M", "BM_EstimationOfCopies/0", "BM_Estimation");
    reporter.printRatio("estimation_tenfold_copies_1M", "BM_EstimationOfCopies/1", "BM_Estimation");
    return 0;
}
