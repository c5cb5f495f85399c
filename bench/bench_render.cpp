// Frame times of the two renderers at 1280 x 720 on a wavy sphere of a hundred thousand, a million
// and ten million overlapping splats, in perspective and in orthographic projection, against floors
// measured in the same run on the same threads (all cores this process may use: run it under
// `taskset -c 0,1` for two).
//
// A floor is the memory traffic its frame cannot avoid, moved as fast as the machine moves it, with
// the renderers' vector width (16-byte loads and stores): one parallel pass over the chunks that
// reads, at the level of detail the renderer chooses for that view (DetailLevels, the same slots),
// the live flag and the four 16-byte rows of every surfel it draws, then one parallel pass over the
// rows that writes the frame and its depth once. A frame must read those surfels to draw them and
// write every pixel and depth to show them, so no frame of that view can take less; the floor does
// no projection, no binning and no blending, and it is not charged for the splats' copies that a
// frame writes and reads again in the cache. The splat floor uses the splat renderer's levels
// (BM_SplatFloor), the preview floor the preview's (BM_PreviewFloor).
//
// splat_render_every_surfel_1M is the frame of every surfel, as still frames were before they had
// levels of detail, over the floor of reading them all.
//
// splat_render_10M_over_1M divides a splat frame of ten million surfels by one of a million of the
// same surface: what the levels of detail save. splat_fixed_share_100k divides a frame of an empty
// scene (clearing, tiles, resolving) by one of a hundred thousand surfels.

// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "Configuration.h"
#include "DetailLevels.h"
#include "FloatLanes.h"
#include "PointRenderer.h"
#include "RenderCamera.h"
#include "RenderView.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "SplatRenderer.h"
#include "Transformer.h"

#include <QApplication>
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int width = 1280;
constexpr int height = 720;

// A sphere with bumps, sampled on a Fibonacci spiral; axes as long as the sample spacing, so
// neighbouring splats overlap about threefold. Its bounding box spans the editor's 400 units.
void addWavySphere(unsigned nOfSurfels)
{
    auto object = std::make_unique<Object>("wavy sphere");
    SurfelCollection* surfels = object->getSurfelCollection();
    surfels->reserve(nOfSurfels);
    const float radius = 200.0f / std::sqrt(3.0f);
    const float spacing = std::sqrt(4.0f * 3.14159265f * radius * radius / float(nOfSurfels));
    const float golden = 3.14159265f * (3.0f - std::sqrt(5.0f));
    for (unsigned i = 0; i < nOfSurfels; ++i) {
        const float z = 1.0f - 2.0f * (float(i) + 0.5f) / float(nOfSurfels);
        const float ring = std::sqrt(1.0f - z * z);
        const float phi = golden * float(i);
        const Vector3D n(ring * std::cos(phi), ring * std::sin(phi), z);
        const float bump = 1.0f + 0.05f * std::sin(7.0f * phi) * std::sin(9.0f * z);
        Vector3D t1 = Vector3D::crossProduct(n, std::fabs(n.z) < 0.9f ? Vector3D(0, 0, 1) : Vector3D(1, 0, 0));
        t1.normalize();
        const Vector3D t2 = Vector3D::crossProduct(n, t1);
        const QRgb color = qRgb(120 + int(100 * ring), 140, 200 - int(80 * ring));
        const std::uint32_t flags = std::fabs(z - 0.3f) < 0.05f ? SurfelInterface::SELECTED2 : 0u;
        surfels->addSurfel(SurfelInterface(n * (radius * bump), n, t1 * spacing, t2 * spacing, color, flags), false);
    }
    Scene::getInstance()->addObject(std::move(object));
}

struct Setup
{
    RenderView view;
    SplatRenderer splat{&view};
    PointRenderer point{&view};
    QImage frame{width, height, QImage::Format_RGB32};
    std::vector<float> depth = std::vector<float>(std::size_t(width) * height);

    unsigned nOfSurfels = 0;

    Setup()
    {
        view.resize(width, height);
        Configuration::getInstance()->setViewPortSize(QSize(width, height));
    }

    // The wavy sphere of n surfels, alone in the scene, fitted into the view; none for 0.
    void useModel(unsigned n)
    {
        if (n == nOfSurfels && built)
            return;
        Scene::getInstance()->removeAllObjects();
        if (n > 0)
            addWavySphere(n);
        SceneNavigator::resetView();
        nOfSurfels = n;
        built = true;
    }

    bool built = false;
};

Setup* setup = nullptr;

// Reads the live flag and the four 16-byte rows of every surfel drawn at the levels of detail that
// surfelsPerPixel gives in the current view, in parallel over the chunks: every stride-th slot for
// the preview, the scattered slots (DetailLevels::scatteredSlot) for splat frames.
FloatLanes::Floats readDrawnSurfels(const SurfelCollection& surfels, const RenderCamera& camera, float surfelsPerPixel,
                                    bool scattered)
{
    using FloatLanes::Floats;
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, surfels.getNofChunks()), Floats{},
        [&](const tbb::blocked_range<std::size_t>& r, Floats sum) {
            for (std::size_t c = r.begin(); c < r.end(); ++c) {
                const SurfelCollection::Chunk chunk = surfels.getChunk(c);
                const std::uint32_t stride = DetailLevels::strideOf(
                    camera, chunk, surfelsPerPixel, scattered ? DetailLevels::smallestSplatStride : 1u);
                const bool atScatteredPlaces = scattered && stride > 1;
                const std::uint32_t nOfKept = atScatteredPlaces ? DetailLevels::nOfScatteredKept(c, stride, chunk.size)
                                                                : (chunk.size + stride - 1) / stride;
                for (std::uint32_t k = 0; k < nOfKept; ++k) {
                    const std::uint32_t i = atScatteredPlaces ? DetailLevels::scatteredSlot(c, stride, k) : k * stride;
                    if (!chunk.live[i])
                        continue;
                    const float* s = &chunk.surfels[i].getPosition().x;
                    sum += FloatLanes::load(s) + FloatLanes::load(s + 4) + FloatLanes::load(s + 8) +
                           FloatLanes::load(s + 11);
                }
            }
            return sum;
        },
        [](Floats a, Floats b) { return a + b; });
}

// Writes every pixel of the frame and its depth once, in parallel over the rows.
void writeFrameAndDepth(float seed)
{
    using FloatLanes::Floats;
    QImage& frame = setup->frame;
    uchar* bits = frame.bits();
    const qsizetype bytesPerLine = frame.bytesPerLine();
    float* depth = setup->depth.data();
    const FloatLanes::Ints pixel = FloatLanes::Ints{} + int(qRgb(40, 40, 44) + QRgb(seed > 0));
    const Floats far = FloatLanes::splat(1.0f);
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y) {
            uchar* line = bits + bytesPerLine * y;
            float* depthLine = depth + std::ptrdiff_t(y) * width;
            for (int x = 0; x < width; x += int(FloatLanes::lanes)) {
                FloatLanes::store(reinterpret_cast<QRgb*>(line) + x, pixel);
                FloatLanes::store(depthLine + x, far);
            }
        }
    });
}

// The floor of a frame in the view of the current model: range(1) 1 for orthographic.
void floorOfFrame(benchmark::State& state, float surfelsPerPixel, bool scattered)
{
    setup->useModel(unsigned(state.range(0)));
    SceneNavigator::setOrthographic(state.range(1) != 0);
    const Object* object = Scene::getInstance()->getActiveObject();
    RenderCamera camera(Transformer::getSceneTransformer()->getCamera(QSize(width, height)));
    camera.setObject(object);
    for (auto _ : state) {
        const FloatLanes::Floats sum = readDrawnSurfels(*object->getSurfelCollection(), camera, surfelsPerPixel, scattered);
        benchmark::DoNotOptimize(sum);
        writeFrameAndDepth(sum[0]);
        benchmark::ClobberMemory();
    }
    SceneNavigator::setOrthographic(false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SplatFloor(benchmark::State& state)
{
    floorOfFrame(state, setup->splat.getSurfelsPerPixel(), true);
}

void BM_SplatFloorEverySurfel(benchmark::State& state)
{
    floorOfFrame(state, DetailLevels::everySurfel, true);
}

void BM_PreviewFloor(benchmark::State& state)
{
    floorOfFrame(state, setup->point.getSurfelsPerPixel(), false);
}

void BM_PreviewRender(benchmark::State& state)
{
    setup->useModel(unsigned(state.range(0)));
    for (auto _ : state)
        setup->point.renderFrame(setup->frame);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SplatRender(benchmark::State& state)
{
    setup->useModel(unsigned(state.range(0)));
    for (auto _ : state)
        setup->splat.renderFrame(setup->frame);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A splat frame of every surfel, as still frames were drawn before they had levels of detail: what
// blending costs, splat by splat.
void BM_SplatRenderEverySurfel(benchmark::State& state)
{
    setup->useModel(unsigned(state.range(0)));
    setup->splat.setSurfelsPerPixel(DetailLevels::everySurfel);
    for (auto _ : state)
        setup->splat.renderFrame(setup->frame);
    setup->splat.setSurfelsPerPixel(DetailLevels::stillSurfelsPerPixel);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same frames in an orthographic view, at the scale the perspective one has at the model's
// centre.
void BM_PreviewRenderOrthographic(benchmark::State& state)
{
    setup->useModel(unsigned(state.range(0)));
    SceneNavigator::setOrthographic(true);
    for (auto _ : state)
        setup->point.renderFrame(setup->frame);
    SceneNavigator::setOrthographic(false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SplatRenderOrthographic(benchmark::State& state)
{
    setup->useModel(unsigned(state.range(0)));
    SceneNavigator::setOrthographic(true);
    for (auto _ : state)
        setup->splat.renderFrame(setup->frame);
    SceneNavigator::setOrthographic(false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Medians of several runs, so that a busy moment of the machine does not decide the ratio.
void medians(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
}

// Each model is built once: the million first, then ten million, a hundred thousand and none.
BENCHMARK(BM_SplatFloor)->Args({1000000, 0})->Args({1000000, 1})->Apply(medians);
BENCHMARK(BM_SplatFloorEverySurfel)->Args({1000000, 0})->Apply(medians);
BENCHMARK(BM_PreviewFloor)->Args({1000000, 0})->Args({1000000, 1})->Apply(medians);
BENCHMARK(BM_PreviewRender)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_SplatRender)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_SplatRenderEverySurfel)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_PreviewRenderOrthographic)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_SplatRenderOrthographic)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_SplatFloor)->Args({10000000, 0})->Apply(medians);
BENCHMARK(BM_PreviewFloor)->Args({10000000, 0})->Apply(medians);
BENCHMARK(BM_PreviewRender)->Arg(10000000)->Apply(medians);
BENCHMARK(BM_SplatRender)->Arg(10000000)->Apply(medians);
BENCHMARK(BM_SplatFloor)->Args({100000, 0})->Args({100000, 1})->Apply(medians);
BENCHMARK(BM_SplatRender)->Arg(100000)->Apply(medians);
BENCHMARK(BM_SplatRenderOrthographic)->Arg(100000)->Apply(medians);
BENCHMARK(BM_SplatRender)->Arg(0)->Apply(medians);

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
    for (const unsigned n : {1000000u, 10000000u}) {
        instance.useModel(n);
        instance.splat.renderFrame(instance.frame);
        instance.point.renderFrame(instance.frame);
        std::printf("slots_read %u splat %zu preview %zu\n", n, instance.splat.getNofSlotsRead(),
                    instance.point.getNofSlotsRead());
    }
    const double preview = reporter.time("BM_PreviewRender/1000000");
    const double splat = reporter.time("BM_SplatRender/1000000");
    // Times are in the benchmarks' unit, milliseconds.
    if (preview > 0)
        std::printf("surfels_per_second preview %.3g\n", 1e6 / (preview * 1e-3));
    if (splat > 0)
        std::printf("surfels_per_second splat %.3g\n", 1e6 / (splat * 1e-3));
    reporter.printRatio("preview_render_1M", "BM_PreviewRender/1000000", "BM_PreviewFloor/1000000/0");
    reporter.printRatio("splat_render_1M", "BM_SplatRender/1000000", "BM_SplatFloor/1000000/0");
    reporter.printRatio("splat_render_every_surfel_1M", "BM_SplatRenderEverySurfel/1000000",
                        "BM_SplatFloorEverySurfel/1000000/0");
    reporter.printRatio("splat_render_100k", "BM_SplatRender/100000", "BM_SplatFloor/100000/0");
    reporter.printRatio("preview_render_10M", "BM_PreviewRender/10000000", "BM_PreviewFloor/10000000/0");
    reporter.printRatio("splat_render_10M", "BM_SplatRender/10000000", "BM_SplatFloor/10000000/0");
    reporter.printRatio("splat_render_10M_over_1M", "BM_SplatRender/10000000", "BM_SplatRender/1000000");
    reporter.printRatio("preview_render_10M_over_1M", "BM_PreviewRender/10000000", "BM_PreviewRender/1000000");
    reporter.printRatio("splat_fixed_share_100k", "BM_SplatRender/0", "BM_SplatRender/100000");
    reporter.printRatio("preview_render_1M_orthographic", "BM_PreviewRenderOrthographic/1000000",
                        "BM_PreviewFloor/1000000/1");
    reporter.printRatio("splat_render_1M_orthographic", "BM_SplatRenderOrthographic/1000000", "BM_SplatFloor/1000000/1");
    reporter.printRatio("splat_render_100k_orthographic", "BM_SplatRenderOrthographic/100000",
                        "BM_SplatFloor/100000/1");
    Scene::getInstance()->removeAllObjects();
    return 0;
}
