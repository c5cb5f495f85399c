// Loading and estimation against floors measured in the same run, each a lower bound of the same
// work on the same cores (all of them where the pass is parallel, one where it says so):
//
// - ply_binary_load_vs_traffic_1M, ply_normals_load_vs_traffic_1M: opening a binary PLY (with
//   everything a surfel needs, or positions and normals only, the splat sizes then estimated)
//   against moving the bytes any open must move: the file read into fresh memory in parallel
//   parts, then every record read once and one surfel's worth of bytes written for it, into fresh
//   memory, on all cores. No reader can do less; the estimation's search is on top of it.
// - xyz_ascii_parse_vs_from_chars_1M: the XYZ parser against std::from_chars over the same
//   numbers, each value stored, the text cut into the same kind of slices on all cores: every
//   parser must at least convert each number once, and from_chars is the fastest conversion the
//   library has (strtof, the old floor, is several times slower and bounded nothing).
// - pcd_binary_read_1M(_mt), las_read_1M(_mt): the binary point readers against a pass that
//   moves the bytes they must: every record read once and the arrays they fill written once into
//   fresh memory (no zeroing first), with the same scalar loads, on one core and on all.
// - estimation_vs_traffic_1M(_mt), spacing_vs_traffic_1M(_mt): the estimation of normals and
//   splats, and the spacing search alone (NeighbourSpacing), against the memory traffic of what
//   they must read and write: the positions read, and the normals and both tangent axes (the
//   estimation) or one spacing a point (the search) written into fresh memory. Any search reads
//   at least that; the old floor, nanoflann's own search, is slower than ours and bounded nothing.
// - estimation_copies_of_one_point_1M, estimation_tenfold_copies_1M: the estimation of a million
//   points at one place, or at 100,000, against that of a million distinct points: copies should
//   cost no more.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h> // before Qt, which defines "emit"

#include "FileBuffer.h"
#include "LargeBuffer.h"
#include "NeighbourSpacing.h"
#include "NeighbourRows.h"
#include "SpatialOrder.h"
#include "SplatAxes.h"
#include "SurfelEstimation.h"
#include "SurfelFileReader.h"
#include "SurfelFileWriter.h"
#include "LasReader.h"
#include "PcdReader.h"
#include "XyzReader.h"

#include <QTemporaryDir>

#include "Cores.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void writePositionsAndNormals(const QString& path, const std::vector<Vector3D>& positions, const std::vector<Vector3D>& normals)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    std::fprintf(file, "ply\nformat binary_little_endian 1.0\nelement vertex %zu\n"
                       "property float x\nproperty float y\nproperty float z\n"
                       "property float nx\nproperty float ny\nproperty float nz\nend_header\n",
                 positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        std::fwrite(&positions[i].x, sizeof(float), 3, file);
        std::fwrite(&normals[i].x, sizeof(float), 3, file);
    }
    std::fclose(file);
}

struct Files
{
    QTemporaryDir folder;
    QString ply;
    QString xyz;
    // Positions and normals only: opening it estimates the splat axes.
    QString plyWithNormals;
    std::vector<Vector3D> positions;

    Files()
    {
        std::vector<Vector3D> normals;
        spherePoints(positions, normals);
        Object object("sphere");
        for (std::size_t i = 0; i < nOfPoints; ++i) {
            Vector3D one, two;
            SplatAxes::tangentBasis(normals[i], one, two);
            object.getSurfelCollection()->addSurfel(SurfelInterface(positions[i], normals[i], one * 0.003f, two * 0.003f,
                                                                    qRgb(int(i % 256), 128, 64), std::uint32_t(i % 3)), false);
        }
        ply = folder.filePath("sphere.ply");
        QString error;
        if (!SurfelFileWriter::write(object, ply, false, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));

        plyWithNormals = folder.filePath("sphere-normals.ply");
        writePositionsAndNormals(plyWithNormals, positions, normals);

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

// Argument 0: the file with everything a surfel needs; 1: positions and normals only, so that the
// splat axes are estimated from the spacing.
void BM_PlyBinaryLoad(benchmark::State& state)
{
    const QString& path = state.range(0) == 0 ? files().ply : files().plyWithNormals;
    for (auto _ : state) {
        SurfelFileReadResult result = SurfelFileReader::read(path);
        if (!result.object || result.object->getSurfelCollection()->getNofSurfels() != nOfPoints)
            state.SkipWithError("the file did not load");
        state.PauseTiming();
        result.object.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// What any open of the file must move: its bytes read into fresh memory in parallel parts, then
// each record read once and a surfel's bytes written for it into fresh memory, on all cores.
// Argument as for BM_PlyBinaryLoad.
void BM_PlyTrafficFloor(benchmark::State& state)
{
    const QString& path = state.range(0) == 0 ? files().ply : files().plyWithNormals;
    const QByteArray name = QFile::encodeName(path);
    struct SurfelBytes
    {
        unsigned char bytes[sizeof(SurfelInterface)];
    };
    for (auto _ : state) {
        const int descriptor = ::open(name.constData(), O_RDONLY);
        const std::size_t size = std::size_t(::lseek(descriptor, 0, SEEK_END));
        LargeBuffer<char> bytes(size);
        constexpr std::size_t part = std::size_t(2) << 20;
        tbb::parallel_for(std::size_t(0), (size + part - 1) / part, [&](std::size_t i) {
            const std::size_t length = std::min(part, size - i * part);
            if (::pread(descriptor, bytes.data() + i * part, length, off_t(i * part)) != ssize_t(length))
                state.SkipWithError("short read");
        });
        ::close(descriptor);
        // The header is shorter than the n records by far: the rest of the division.
        const std::size_t recordSize = size / nOfPoints;
        const char* body = bytes.data() + size - recordSize * nOfPoints;
        LargeBuffer<SurfelBytes> surfels(nOfPoints);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfPoints, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i)
                std::memcpy(surfels[i].bytes, body + i * recordSize, std::min(recordSize, sizeof(SurfelInterface)));
        });
        benchmark::DoNotOptimize(surfels.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

template <class T>
void appendBytes(std::vector<char>& out, T value)
{
    const char* p = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// The sphere as a binary PCD: x y z normal_x normal_y normal_z rgb (float bits), 28 bytes a point.
const std::vector<char>& pcdBytes()
{
    static const std::vector<char> bytes = [] {
        const std::string header = "VERSION 0.7\nFIELDS x y z normal_x normal_y normal_z rgb\nSIZE 4 4 4 4 4 4 4\n"
                                   "TYPE F F F F F F F\nCOUNT 1 1 1 1 1 1 1\nWIDTH " + std::to_string(nOfPoints) +
                                   "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(nOfPoints) + "\nDATA binary\n";
        std::vector<char> b(header.begin(), header.end());
        for (std::size_t i = 0; i < nOfPoints; ++i) {
            const Vector3D& p = files().positions[i];
            for (int pass = 0; pass < 2; ++pass)
                for (int c = 0; c < 3; ++c)
                    appendBytes(b, p[c]);
            appendBytes(b, std::uint32_t(i * 2654435761u) & 0xffffffu);
        }
        return b;
    }();
    return bytes;
}

constexpr std::size_t lasHeaderSize = 227, lasRecordLength = 26;

// The sphere as LAS 1.2, point format 2 (x y z as integers at a millionth, 16-bit colours).
const std::vector<char>& lasBytes()
{
    static const std::vector<char> bytes = [] {
        std::vector<char> b(lasHeaderSize, '\0');
        std::memcpy(b.data(), "LASF", 4);
        b[24] = 1;
        b[25] = 2;
        const auto put = [&b](std::size_t at, auto value) { std::memcpy(b.data() + at, &value, sizeof value); };
        put(94, std::uint16_t(lasHeaderSize));
        put(96, std::uint32_t(lasHeaderSize));
        b[104] = 2;
        put(105, std::uint16_t(lasRecordLength));
        put(107, std::uint32_t(nOfPoints));
        for (int c = 0; c < 3; ++c)
            put(131 + 8 * std::size_t(c), 1e-6);
        for (std::size_t i = 0; i < nOfPoints; ++i) {
            const std::size_t at = b.size();
            b.resize(at + lasRecordLength, '\0');
            for (int c = 0; c < 3; ++c)
                put(at + 4 * std::size_t(c), std::int32_t(std::lround(files().positions[i][c] * 1e6)));
            for (int c = 0; c < 3; ++c)
                put(at + 20 + 2 * std::size_t(c), std::uint16_t((i * 40503u + std::size_t(c) * 7919u) & 0xffffu));
        }
        return b;
    }();
    return bytes;
}

// Arguments: the cores (0 all, 1 one).
void BM_PcdBinaryRead(benchmark::State& state)
{
    const std::vector<char>& bytes = pcdBytes();
    for (auto _ : state)
        onCores(state.range(0), [&] {
            const PointCloud cloud = PcdReader::read(bytes.data(), bytes.size());
            if (cloud.getNofPoints() != nOfPoints || cloud.colors.size() != nOfPoints)
                state.SkipWithError("the file did not parse");
        });
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// What any PCD reader must do: read each 28-byte record and fill positions, normals and colours,
// written once into fresh memory.
void BM_PcdBinaryFloor(benchmark::State& state)
{
    const std::vector<char>& bytes = pcdBytes();
    const char* body = bytes.data() + (bytes.size() - nOfPoints * 28);
    for (auto _ : state)
        onCores(state.range(0), [&] {
            LargeBuffer<Vector3D> positions(nOfPoints), normals(nOfPoints);
            LargeBuffer<std::uint32_t> colours(nOfPoints);
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfPoints, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i < r.end(); ++i) {
                    const char* record = body + i * 28;
                    std::memcpy(&positions[i].x, record, 12);
                    std::memcpy(&normals[i].x, record + 12, 12);
                    std::memcpy(&colours[i], record + 24, 4);
                    colours[i] |= 0xff000000u;
                }
            });
            benchmark::DoNotOptimize(colours.data());
        });
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

void BM_LasRead(benchmark::State& state)
{
    const std::vector<char>& bytes = lasBytes();
    for (auto _ : state)
        onCores(state.range(0), [&] {
            const PointCloud cloud = LasReader::read(bytes.data(), bytes.size());
            if (cloud.getNofPoints() != nOfPoints || cloud.colors.size() != nOfPoints)
                state.SkipWithError("the file did not parse");
        });
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// What any LAS reader must do: read each 26-byte record once, scale and offset the integers, and
// fill positions and colours, written once into fresh memory.
void BM_LasFloor(benchmark::State& state)
{
    const std::vector<char>& bytes = lasBytes();
    const char* body = bytes.data() + lasHeaderSize;
    for (auto _ : state)
        onCores(state.range(0), [&] {
            LargeBuffer<Vector3D> positions(nOfPoints);
            LargeBuffer<std::uint32_t> colours(nOfPoints);
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfPoints, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i < r.end(); ++i) {
                    const char* record = body + i * lasRecordLength;
                    std::int32_t xyz[3];
                    std::uint16_t rgb[3];
                    std::memcpy(xyz, record, 12);
                    std::memcpy(rgb, record + 20, 6);
                    for (int c = 0; c < 3; ++c)
                        positions[i][c] = float(double(xyz[c]) * 1e-6 + 0.0);
                    colours[i] = qRgb(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8);
                }
            });
            benchmark::DoNotOptimize(colours.data());
        });
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// std::from_chars over every number of the text, each value stored, on all cores as the parser
// runs: the text cut into slices at line ends, one slice a task.
void BM_XyzFromChars(benchmark::State& state)
{
    const std::vector<char> bytes = readAll(files().xyz);
    const char* end = bytes.data() + bytes.size();
    constexpr std::size_t nOfSlices = 256;
    std::vector<const char*> cuts{bytes.data()};
    for (std::size_t s = 1; s < nOfSlices; ++s) {
        const char* cut = std::max(cuts.back(), bytes.data() + s * bytes.size() / nOfSlices);
        while (cut < end && *cut != '\n')
            ++cut;
        cuts.push_back(cut);
    }
    cuts.push_back(end);
    // Six numbers a line, and each slice's lines counted beforehand, as the output's place.
    std::vector<std::size_t> firstValue(nOfSlices + 1, 0);
    for (std::size_t s = 0; s < nOfSlices; ++s)
        firstValue[s + 1] = firstValue[s] + 6 * std::size_t(std::count(cuts[s], cuts[s + 1], '\n'));
    for (auto _ : state) {
        LargeBuffer<float> values(firstValue[nOfSlices]);
        tbb::parallel_for(std::size_t(0), nOfSlices, [&](std::size_t s) {
            const char* p = cuts[s];
            float* out = values.data() + firstValue[s];
            while (p < cuts[s + 1]) {
                while (p < cuts[s + 1] && (*p == ' ' || *p == '\n'))
                    ++p;
                if (p == cuts[s + 1])
                    break;
                const auto [stop, error] = std::from_chars(p, cuts[s + 1], *out++);
                if (error != std::errc())
                    break;
                p = stop;
            }
        });
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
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

// Argument: the cores (0 all, 1 one).
void BM_Estimation(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PointSet cloud;
        cloud.positions = files().positions;
        state.ResumeTiming();
        onCores(state.range(0), [&] { SurfelEstimation::complete(cloud); });
        benchmark::DoNotOptimize(cloud.axisOne.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// The estimation's memory traffic: the positions read, and a normal and two tangent axes a point
// written into fresh memory. Argument: the cores.
void BM_EstimationTraffic(benchmark::State& state)
{
    const std::vector<Vector3D>& positions = files().positions;
    for (auto _ : state)
        onCores(state.range(0), [&] {
            LargeBuffer<Vector3D> normals(nOfPoints), one(nOfPoints), two(nOfPoints);
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfPoints, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i < r.end(); ++i) {
                    normals[i] = positions[i];
                    one[i] = Vector3D(positions[i].y, positions[i].z, positions[i].x);
                    two[i] = Vector3D(positions[i].z, positions[i].x, positions[i].y);
                }
            });
            benchmark::DoNotOptimize(two.data());
        });
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// The sphere's points in the spatial order, as the estimation hands them to the spacing search.
struct OrderedSphere
{
    SpatialOrder::Grid grid;
    std::vector<Vector3D> points;

    OrderedSphere() : grid(SpatialOrder::gridFor(files().positions))
    {
        for (std::uint32_t i : SpatialOrder::of(files().positions, grid))
            points.push_back(files().positions[i]);
    }
};

const OrderedSphere& orderedSphere()
{
    static const OrderedSphere instance;
    return instance;
}

// The spacing of every point, searched in the grid's cells. Argument: the cores.
void BM_Spacing(benchmark::State& state)
{
    const OrderedSphere& sphere = orderedSphere();
    for (auto _ : state)
        onCores(state.range(0), [&] {
            LargeBuffer<float> spacing(sphere.points.size());
            NeighbourSpacing::measure(sphere.grid, sphere.points.data(), sphere.points.size(), spacing.data());
            benchmark::DoNotOptimize(spacing.data());
        });
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

// The search's memory traffic: the positions read and a spacing a point written into fresh
// memory. Argument: the cores.
void BM_SpacingTraffic(benchmark::State& state)
{
    const OrderedSphere& sphere = orderedSphere();
    for (auto _ : state)
        onCores(state.range(0), [&] {
            LargeBuffer<float> spacing(sphere.points.size());
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, sphere.points.size(), 8192), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i < r.end(); ++i)
                    spacing[i] = sphere.points[i].x + sphere.points[i].y + sphere.points[i].z;
            });
            benchmark::DoNotOptimize(spacing.data());
        });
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
        PointSet cloud;
        cloud.positions = positions;
        state.ResumeTiming();
        SurfelEstimation::complete(cloud);
        benchmark::DoNotOptimize(cloud.axisOne.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(nOfPoints));
}

BENCHMARK(BM_PlyBinaryLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlyTrafficFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PcdBinaryRead)->Arg(allCores)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PcdBinaryFloor)->Arg(allCores)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LasRead)->Arg(allCores)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LasFloor)->Arg(allCores)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_XyzFromChars)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_XyzAsciiParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_XyzFullLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Estimation)->Arg(allCores)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EstimationTraffic)->Arg(allCores)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Spacing)->Arg(allCores)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SpacingTraffic)->Arg(allCores)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_EstimationOfCopies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    files();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.time("BM_Estimation/0") > 0)
        std::printf("estimation_1M %.0f points per second\n", double(nOfPoints) / (reporter.time("BM_Estimation/0") * 1e-3));
    reporter.printRatio("ply_binary_load_vs_traffic_1M", "BM_PlyBinaryLoad/0", "BM_PlyTrafficFloor/0");
    reporter.printRatio("ply_normals_load_vs_traffic_1M", "BM_PlyBinaryLoad/1", "BM_PlyTrafficFloor/1");
    reporter.printRatio("xyz_ascii_parse_vs_from_chars_1M", "BM_XyzAsciiParse", "BM_XyzFromChars");
    reporter.printRatio("pcd_binary_read_1M_mt", "BM_PcdBinaryRead/0", "BM_PcdBinaryFloor/0");
    reporter.printRatio("pcd_binary_read_1M", "BM_PcdBinaryRead/1", "BM_PcdBinaryFloor/1");
    reporter.printRatio("las_read_1M_mt", "BM_LasRead/0", "BM_LasFloor/0");
    reporter.printRatio("las_read_1M", "BM_LasRead/1", "BM_LasFloor/1");
    reporter.printRatio("estimation_vs_traffic_1M_mt", "BM_Estimation/0", "BM_EstimationTraffic/0");
    reporter.printRatio("estimation_vs_traffic_1M", "BM_Estimation/1", "BM_EstimationTraffic/1");
    reporter.printRatio("spacing_vs_traffic_1M_mt", "BM_Spacing/0", "BM_SpacingTraffic/0");
    reporter.printRatio("spacing_vs_traffic_1M", "BM_Spacing/1", "BM_SpacingTraffic/1");
    reporter.printRatio("estimation_copies_of_one_point_1M", "BM_EstimationOfCopies/0", "BM_Estimation/0");
    reporter.printRatio("estimation_tenfold_copies_1M", "BM_EstimationOfCopies/1", "BM_Estimation/0");
    return 0;
}
