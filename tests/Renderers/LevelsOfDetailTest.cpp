// Levels of detail: where surfels are smaller than pixels the renderers draw a subset of each chunk
// (DetailLevels), and a still frame stays close to the one of every surfel.
#include "ModelArchive.h"
#include "RenderFixture.h"
#include "SurfelFileReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class LevelsOfDetail : public RenderFixture
{
protected:
    QImage renderWith(RasterRenderer* renderer)
    {
        render(renderer);
        return view->getFrame().copy();
    }

    // The peak signal to noise ratio of a against b, in dB, over the rectangle that holds every
    // pixel either shows of the model: the background around it would flatter the figure.
    static double psnrOverModel(const QImage& a, const QImage& b)
    {
        int x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (!isBackground(a, x, y) || !isBackground(b, x, y))
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        double sum = 0.0;
        std::size_t n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                    sum += double(d) * double(d);
                n += 3;
            }
        if (n == 0 || sum == 0.0)
            return std::numeric_limits<double>::infinity();
        return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
    }

    // Pixels of the background in a that b covers, away from b's rim.
    static int nOfBackgroundPixelsAmong(const QImage& a, const QImage& b)
    {
        int n = 0;
        for (int y = 1; y + 1 < a.height(); ++y)
            for (int x = 1; x + 1 < a.width(); ++x) {
                bool inside = true;
                for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                    inside = inside && !isBackground(b, x + dx, y + dy);
                n += inside && isBackground(a, x, y);
            }
        return n;
    }

    std::size_t nOfSlots() const
    {
        std::size_t n = 0;
        for (unsigned i = 0; i < Scene::getInstance()->getNofObjects(); ++i)
            n += Scene::getInstance()->getObject(i)->getSurfelCollection()->getNofSurfels();
        return n;
    }
};

// A square of 512 x 512 surfels stored row by row, as a scanner writes them, in bands of colour:
// every stride-th slot would keep whole columns and leave the rest as stripes of background.
void addRows()
{
    auto object = std::make_unique<Object>("rows");
    constexpr int n = 512;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const QRgb colour = qRgb(80 + 120 * (row / 128 % 2), 160, 80 + 120 * (column / 128 % 2));
            object->getSurfelCollection()->addSurfel(
                SurfelInterface(Vector3D(float(column) - n / 2, float(row) - n / 2, 0), Vector3D(0, 0, 1),
                                Vector3D(1, 0, 0), Vector3D(0, 1, 0), colour),
                false);
        }
    Scene::getInstance()->addObject(std::move(object));
}

struct DenseModel
{
    const char* name;
    int viewWidth, viewHeight;
    // Whether the still frame leaves some surfels out in that view.
    bool leavesSomeOut;
};

class StillFrames : public LevelsOfDetail, public ::testing::WithParamInterface<DenseModel>
{
};

TEST_P(StillFrames, StayWithin35dBOfTheFrameOfEverySurfelWhileReadingFewer)
{
    const DenseModel model = GetParam();
    QTemporaryDir folder;
    if (std::string(model.name) == "sphere") {
        addSphere(300000, 100.0f, 1.0f);
    } else {
        const QString path = extractModel(QString("data/points_3/") + model.name, folder.path());
        ASSERT_FALSE(path.isEmpty()) << "the libcgal-demo data archive is missing";
        SurfelFileReadResult read = SurfelFileReader::read(path);
        ASSERT_TRUE(read.object) << read.error.toStdString();
        Scene::getInstance()->addObject(std::move(read.object));
    }
    view->resize(model.viewWidth, model.viewHeight);
    Configuration::getInstance()->setViewPortSize(QSize(model.viewWidth, model.viewHeight));
    SceneNavigator::resetView();
    for (const SplatRenderer::Shading shading : {SplatRenderer::Shading::smooth, SplatRenderer::Shading::flat}) {
        splat->setShading(shading);
        splat->setSurfelsPerPixel(DetailLevels::everySurfel);
        const QImage full = renderWith(splat.get());
        EXPECT_EQ(splat->getNofSlotsRead(), nOfSlots());
        splat->setSurfelsPerPixel(DetailLevels::stillSurfelsPerPixel);
        const QImage still = renderWith(splat.get());
        if (model.leavesSomeOut) {
            EXPECT_LT(splat->getNofSlotsRead(), nOfSlots()) << "the levels of detail left nothing out";
        }
        EXPECT_GE(psnrOverModel(still, full), 35.0) << (shading == SplatRenderer::Shading::smooth ? "smooth" : "flat");
        EXPECT_EQ(nOfBackgroundPixelsAmong(still, full), 0) << "holes in the still frame";
        // The same view gives the same frame again, to the bit.
        EXPECT_TRUE(renderWith(splat.get()) == still);
    }
}

INSTANTIATE_TEST_SUITE_P(DenseSurfaces, StillFrames,
                         ::testing::Values(DenseModel{"sphere", 320, 240, true}, DenseModel{"sphere", 160, 120, true},
                                           DenseModel{"building.ply", 160, 120, false}),
                         [](const ::testing::TestParamInfo<DenseModel>& info) {
                             const std::string name = info.param.name;
                             const std::string size = std::to_string(info.param.viewWidth);
                             if (name == "sphere")
                                 return "GeneratedSphereIn" + size;
                             return "RealScanIn" + size;
                         });

// A still frame of a scan stored row by row, far denser than the view, keeps surfels all over it:
// every stride-th slot would keep whole columns and leave a quarter of the square as stripes of
// background. Where a place is chosen at random in each block, a pixel may still fall between the
// grown splats now and then.
TEST_F(LevelsOfDetail, AStillFrameOfAScanStoredRowByRowLeavesNoStripes)
{
    addRows();
    view->resize(160, 120);
    Configuration::getInstance()->setViewPortSize(QSize(160, 120));
    SceneNavigator::resetView();
    splat->setSurfelsPerPixel(DetailLevels::everySurfel);
    const QImage full = renderWith(splat.get());
    splat->setSurfelsPerPixel(DetailLevels::stillSurfelsPerPixel);
    const QImage still = renderWith(splat.get());
    EXPECT_LT(splat->getNofSlotsRead(), nOfSlots() / 8);
    int covered = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            covered += !isBackground(full, x, y);
    EXPECT_LE(nOfBackgroundPixelsAmong(still, full), covered / 1000);
}

// A drag's preview of a model far denser than the view draws about a point per pixel of surface
// (the sphere's near and far sides), the same points every frame, and leaves no holes.
TEST_F(LevelsOfDetail, ThePreviewOfADenseModelDrawsAboutAPointPerPixelWithoutHoles)
{
    addSphere(400000, 60.0f, 1.0f);
    lookFromDistance(300.0f);
    const QImage first = renderWith(point.get());
    EXPECT_LT(point->getNofSlotsRead(), nOfSlots() / 2);
    EXPECT_LT(point->getNofSlotsRead(), std::size_t(2 * viewWidth * viewHeight));
    EXPECT_TRUE(renderWith(point.get()) == first);
    // The sphere's disk: radius 60 at distance 300, a little inside its rim.
    const Camera camera = Transformer::getSceneTransformer()->getCamera(QSize(viewWidth, viewHeight));
    const float radius = camera.getFocalLength() * 60.0f / std::sqrt(300.0f * 300.0f - 60.0f * 60.0f);
    EXPECT_EQ(countHoles(camera.getCentreX(), camera.getCentreY(), 0.9f * radius,
                         [&](int x, int y) { return !isBackground(first, x, y); }),
              0);
}

// Surfels larger than a pixel are all drawn, by both renderers.
TEST_F(LevelsOfDetail, SurfelsLargerThanAPixelAreAllDrawn)
{
    addSphere(20000, 60.0f, 1.0f);
    lookFromDistance(150.0f);
    for (RasterRenderer* renderer : {static_cast<RasterRenderer*>(splat.get()), static_cast<RasterRenderer*>(point.get())}) {
        render(renderer);
        EXPECT_EQ(renderer->getNofSlotsRead(), nOfSlots());
    }
}

// Models that give the levels no spacing to go by, or nothing to draw, still render.
TEST_F(LevelsOfDetail, OneSurfelCoincidentSurfelsSurfelsFarApartAndAnEmptyViewRender)
{
    struct Case
    {
        const char* name;
        int nOfSurfels;
        float spread;
        bool showsSomething;
    };
    const Case cases[] = {
        {"one surfel", 1, 0.0f, true},
        {"coincident surfels", 5000, 0.0f, true},
        {"surfels far apart", 5000, 400.0f, true},
    };
    for (const Case& c : cases) {
        Scene::getInstance()->removeAllObjects();
        auto object = std::make_unique<Object>(c.name);
        for (int i = 0; i < c.nOfSurfels; ++i) {
            const float u = float(i % 71) / 71.0f - 0.5f, v = float(i % 67) / 67.0f - 0.5f;
            object->getSurfelCollection()->addSurfel(
                SurfelInterface(Vector3D(c.spread * u, c.spread * v, 0), Vector3D(0, 0, 1), Vector3D(1.5f, 0, 0),
                                Vector3D(0, 1.5f, 0), qRgb(200, 100, 50)),
                false);
        }
        Scene::getInstance()->addObject(std::move(object));
        lookFromDistance(100.0f);
        for (RasterRenderer* renderer : {static_cast<RasterRenderer*>(splat.get()), static_cast<RasterRenderer*>(point.get())}) {
            const QImage frame = renderWith(renderer);
            int shown = 0;
            for (int y = 0; y < viewHeight; ++y)
                for (int x = 0; x < viewWidth; ++x)
                    shown += !isBackground(frame, x, y);
            EXPECT_EQ(shown > 0, c.showsSomething) << c.name;
        }
    }
    // Looking away from the model: nothing shows, and every depth is the far one.
    lookFromDistance(-100.0f);
    for (RasterRenderer* renderer : {static_cast<RasterRenderer*>(splat.get()), static_cast<RasterRenderer*>(point.get())}) {
        const QImage frame = renderWith(renderer);
        for (int y = 0; y < viewHeight; y += 7)
            for (int x = 0; x < viewWidth; x += 7) {
                ASSERT_TRUE(isBackground(frame, x, y));
                ASSERT_EQ(renderer->getDepth(x, y), 1.0f);
            }
    }
}

} // namespace
