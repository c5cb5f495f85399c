// Frame times of the two renderers on a million overlapping splats at 1280 x 720, and of the splat
// renderer on a hundred thousand, in perspective and in orthographic projection, against a memory
// floor on the same model: one parallel pass that reads every surfel and writes a frame and a depth
// buffer once.

// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "Configuration.h"
#include "PointRenderer.h"
#include "RenderView.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "SplatRenderer.h"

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

    // The wavy sphere of n surfels, alone in the scene, fitted into the view.
    void useModel(unsigned n)
    {
        if (n == nOfSurfels)
            return;
        Scene::getInstance()->removeAllObjects();
        addWavySphere(n);
        SceneNavigator::resetView();
        nOfSurfels = n;
    }
};

Setup* setup = nullptr;

// Reads what a renderer reads of every surfel, in parallel over the chunks, then writes the frame
// and the depth once, in parallel over the rows.
void BM_MemoryFloor(benchmark::State& state)
{
    setup->useModel(unsigned(state.range(0)));
    const SurfelCollection* surfels = Scene::getInstance()->getActiveObject()->getSurfelCollection();
    for (auto _ : state) {
        const float sum = tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, surfels->getNofChunks()), 0.0f,
            [&](const tbb::blocked_range<std::size_t>& r, float acc) {
                for (std::size_t c = r.begin(); c < r.end(); ++c) {
                    const SurfelCollection::Chunk chunk = surfels->getChunk(c);
                    for (std::uint32_t i = 0; i < chunk.size; ++i) {
                        const SurfelInterface& s = chunk.surfels[i];
                        if (chunk.live[i])
                            acc += s.getPosition().x + s.getNormal().y + s.getTangentAxisOne().z +
                                   s.getTangentAxisTwo().x + float(s.getDiffuseColor() & 1u) + float(s.getFlags());
                    }
                }
                return acc;
            },
            [](float a, float b) { return a + b; });
        benchmark::DoNotOptimize(sum);
        QImage& frame = setup->frame;
        uchar* bits = frame.bits();
        tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y < rows.end(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(bits + frame.bytesPerLine() * y);
                std::fill(line, line + width, qRgb(40, 40, 44) + QRgb(sum > 0));
                std::fill(setup->depth.begin() + std::ptrdiff_t(y) * width,
                          setup->depth.begin() + std::ptrdiff_t(y + 1) * width, 1.0f);
            }
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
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

// The million first, then the hundred thousand: the model is built once for each.
BENCHMARK(BM_MemoryFloor)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_PreviewRender)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_SplatRender)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_PreviewRenderOrthographic)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_SplatRenderOrthographic)->Arg(1000000)->Apply(medians);
BENCHMARK(BM_MemoryFloor)->Arg(100000)->Apply(medians);
BENCHMARK(BM_SplatRender)->Arg(100000)->Apply(medians);
BENCHMARK(BM_SplatRenderOrthographic)->Arg(100000)->Apply(medians);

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
    const double preview = reporter.time("BM_PreviewRender/1000000");
    const double splat = reporter.time("BM_SplatRender/1000000");
    // Times are in the benchmarks' unit, milliseconds.
    if (preview > 0)
        std::printf("surfels_per_second preview %.3g\n", 1e6 / (preview * 1e-3));
    if (splat > 0)
        std::printf("surfels_per_second splat %.3g\n", 1e6 / (splat * 1e-3));
    reporter.printRatio("preview_render_1M", "BM_PreviewRender/1000000", "BM_MemoryFloor/1000000");
    reporter.printRatio("splat_render_1M", "BM_SplatRender/1000000", "BM_MemoryFloor/1000000");
    reporter.printRatio("splat_render_100k", "BM_SplatRender/100000", "BM_MemoryFloor/100000");
    reporter.printRatio("preview_render_1M_orthographic", "BM_PreviewRenderOrthographic/1000000",
                        "BM_MemoryFloor/1000000");
    reporter.printRatio("splat_render_1M_orthographic", "BM_SplatRenderOrthographic/1000000", "BM_MemoryFloor/1000000");
    reporter.printRatio("splat_render_100k_orthographic", "BM_SplatRenderOrthographic/100000",
                        "BM_MemoryFloor/100000");
    Scene::getInstance()->removeAllObjects();
    return 0;
}
