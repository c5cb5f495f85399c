// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/task_arena.h>

#include "RenderFixture.h"

#include <limits>

namespace {

// splat and flatSplat are the same renderer with different shading; point is the preview renderer.
enum class Kind { splat, flatSplat, point };

const char* nameOf(Kind kind)
{
    return kind == Kind::splat ? "splat" : kind == Kind::flatSplat ? "flatSplat" : "point";
}

} // namespace

// Both renderers must meet the same promises.
class RendererTest : public RenderFixture, public ::testing::WithParamInterface<Kind>
{
protected:
    void SetUp() override
    {
        // The base creates splat, so it has to run before the shading can be set.
        RenderFixture::SetUp();
        const bool flat = GetParam() == Kind::flatSplat;
        splat->setShading(flat ? SplatRenderer::Shading::flat : SplatRenderer::Shading::smooth);
    }
    RasterRenderer* renderer() const
    {
        // The two pointer types have no common type of their own, so one branch is cast to the
        // base to make the conditional compile.
        return GetParam() == Kind::point ? static_cast<RasterRenderer*>(point.get()) : splat.get();
    }
    void renderIt() { render(renderer()); }
    // A depth of 1 stands for a pixel that no surfel reached; whatever is drawn lies nearer.
    bool covered(int x, int y) const { return renderer()->getDepth(x, y) < 1.0f; }
    // Inside a model the splats close up; the preview's squares, capped at a few pixels, cannot.
    void checkInsideView() const
    {
        // The splats must fill all 320 x 240 = 76800 pixels, while the squares need only exceed a
        // twentieth of them, 3840.
        if (GetParam() != Kind::point)
            EXPECT_EQ(countCovered(), viewWidth * viewHeight);
        else
            EXPECT_GT(countCovered(), viewWidth * viewHeight / 20);
    }
    int countCovered() const
    {
        int n = 0;
        for (int y = 0; y < viewHeight; ++y)
            for (int x = 0; x < viewWidth; ++x)
                n += covered(x, y);
        return n;
    }
};

TEST_P(RendererTest, ReadyOnceItHasAView)
{
    EXPECT_TRUE(renderer()->isRendererReady());
    EXPECT_EQ(renderer()->getRendererWidget(), view.get());
    // A view without area has nothing to render into, so the renderer stops being ready although
    // it still has its widget.
    view->resize(0, 0);
    EXPECT_FALSE(renderer()->isRendererReady());

    // An empty frame renders nothing and leaves no depth behind.
    addPlane(10, 1.0f, 1.0f);
    lookFromDistance(50.0f);
    QImage empty;
    // The frame goes straight to the renderer and not through render(), so that it really receives
    // a null image.
    renderer()->renderFrame(empty);
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(renderer()->getDepth(0, 0), 1.0f);
}

TEST_P(RendererTest, DensePlaneHasNoHoles)
{
    // 150 x 150 samples at spacing 1, axes 0.8 of the spacing: neighbours overlap, a few pixels each.
    addPlane(150, 1.0f, 0.8f);
    const float distance = 300.0f;
    lookFromDistance(distance);
    renderIt();
    const float focal = Transformer::getSceneTransformer()->getFocalLength(viewHeight);
    // The outermost surfel centres lie 149 / 2 = 74.5 units from the middle, and a unit at this
    // distance covers focal / distance pixels. The middle of the view falls between pixels, at
    // 159.5 and 119.5. The band from 2 pixels inside the border to 4 outside it is left unchecked,
    // since it depends on how far the border splats reach.
    const float halfSide = 74.5f * focal / distance;
    int holes = 0, inside = 0;
    for (int y = 0; y < viewHeight; ++y)
        for (int x = 0; x < viewWidth; ++x)
            if (std::fabs(x - 159.5f) < halfSide - 2 && std::fabs(y - 119.5f) < halfSide - 2) {
                ++inside;
                // Depth and colour are tested together: a pixel with depth but background colour
                // is a hole too.
                holes += !covered(x, y) || isBackground(view->getFrame(), x, y);
            } else if (std::fabs(x - 159.5f) > halfSide + 4 || std::fabs(y - 119.5f) > halfSide + 4) {
                EXPECT_FALSE(covered(x, y)) << x << " " << y;
            }
    // Without enough pixels inside, zero holes would prove nothing.
    EXPECT_GT(inside, 10000);
    EXPECT_EQ(holes, 0) << nameOf(GetParam());
}

TEST_P(RendererTest, DenseSphereHasNoHoles)
{
    const float radius = 100.0f;
    addSphere(40000, radius, 1.0f);
    SceneNavigator::resetView();
    renderIt();
    const Vector2D centre = Transformer::getSceneTransformer()->sceneToViewPort(Vector3D(0, 0, 0));
    // A point on the sphere cannot project outside its outline, so a circle of this radius, less 2
    // pixels, lies within the silhouette.
    const Vector2D rim = Transformer::getSceneTransformer()->sceneToViewPort(Vector3D(radius, 0, 0));
    const float projectedRadius = rim.x - centre.x;
    // Guards the next check, as a tiny or negative radius would leave no pixels to find holes in.
    EXPECT_GT(projectedRadius, 50.0f);
    EXPECT_EQ(countHoles(centre.x, centre.y, projectedRadius - 2.0f, [&](int x, int y) { return covered(x, y); }), 0)
        << nameOf(GetParam());
    // The background outside the silhouette stays background.
    EXPECT_TRUE(isBackground(view->getFrame(), 2, 2));
    EXPECT_FALSE(covered(2, 2));
}

TEST_P(RendererTest, DepthOfAKnownPointMatchesItsProjection)
{
    // The plane faces the camera, so every pixel it covers has the depth of any of its points.
    Object* plane = addPlane(60, 1.0f, 1.0f);
    MyDataTypes::TransformationMatrix16f placed;
    MtrCreateTranslation4x4f(5.0f, -3.0f, 20.0f, placed);
    plane->setObjectTransformation(placed);
    lookFromDistance(150.0f);
    renderIt();
    // This is the plane's own point (4, 4, 0) moved by (5, -3, 20), well inside its half side of
    // 29.5.
    const Vector3D known = Transformer::getSceneTransformer()->sceneToViewPortWithDepth(Vector3D(9.0f, 1.0f, 20.0f));
    // Rounding to a whole pixel moves the point sideways only, which leaves the depth of a plane
    // facing the camera unchanged.
    const int x = int(std::lround(known.x)), y = int(std::lround(known.y));
    EXPECT_NEAR(renderer()->getDepth(x, y), known.z, 1e-5f);
    EXPECT_NEAR(view->getDepth(x, y), known.z, 1e-5f) << "the view reports the depth of the frame it shows";
    // One point beyond each edge of the frame: it must read as background, not as a neighbouring
    // row or as memory outside the buffer.
    for (const QPoint outside : {QPoint(-1, 0), QPoint(0, -1), QPoint(viewWidth, 5), QPoint(5, viewHeight)})
        EXPECT_EQ(renderer()->getDepth(outside.x(), outside.y()), 1.0f);
}

TEST_P(RendererTest, SelectionsAreTintedAndThinSurfelsShrink)
{
    struct Case
    {
        std::uint32_t flags;
        int dominant; // 0 red, 1 green, 2 blue
    };
    // The grey of 160 has equal channels, so any lead of one channel over the others comes from
    // the tint.
    for (const Case c : {Case{SurfelInterface::SELECTED1, 2}, Case{SurfelInterface::SELECTED2, 0},
                         Case{SurfelInterface::SELECTED3, 1}}) {
        Scene::getInstance()->removeAllObjects();
        addPlane(40, 1.0f, 1.0f, qRgb(160, 160, 160), c.flags);
        lookFromDistance(150.0f);
        renderIt();
        const QRgb pixel = view->getFrame().pixel(viewWidth / 2, viewHeight / 2);
        const int channels[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
        for (int i = 0; i < 3; ++i) {
            if (i == c.dominant)
                continue;
            EXPECT_GT(channels[c.dominant], channels[i] + 40) << c.flags << " " << nameOf(GetParam());
        }
        // Takes one of the two weaker channels, for instance red when blue dominates.
        EXPECT_GT(channels[(c.dominant + 1) % 3], 20) << "the surface's own colour still shows";
    }

    // Axes of 0.75 spacing cover the plane; at a third of that they cover about a quarter.
    Scene::getInstance()->removeAllObjects();
    addPlane(40, 1.0f, 0.75f);
    lookFromDistance(150.0f);
    renderIt();
    const int full = countCovered();
    Scene::getInstance()->removeAllObjects();
    addPlane(40, 1.0f, 0.75f, qRgb(160, 160, 160), SurfelInterface::THIN);
    renderIt();
    const int thin = countCovered();
    EXPECT_GT(thin, 0);
    // About a quarter is expected; the limit of a half leaves room for squares and soft edges that
    // do not shrink exactly in proportion.
    EXPECT_LT(thin, full / 2) << nameOf(GetParam());
}

TEST_P(RendererTest, BadSurfelsAreSkipped)
{
    addPlane(30, 1.0f, 1.0f);
    lookFromDistance(60.0f);
    renderIt();
    const QImage clean = view->getFrame().copy();

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    SurfelCollection* surfels = Scene::getInstance()->getActiveObject()->getSurfelCollection();
    const Vector3D n(0, 0, 1), a1(1, 0, 0), a2(0, 1, 0), inFront(0, 0, 5);
    const SurfelInterface bad[] = {
        {inFront, n, Vector3D(0, 0, 0), Vector3D(0, 0, 0), qRgb(255, 0, 0)},
        {inFront, n, Vector3D(nan, 0, 0), a2, qRgb(255, 0, 0)},
        {inFront, n, a1 * 1e30f, a2 * 1e30f, qRgb(255, 0, 0)},
        {inFront, n, a1 * 1e6f, a2 * 1e6f, qRgb(255, 0, 0)},
        {inFront, n, a1 * inf, a2, qRgb(255, 0, 0)},
        {Vector3D(nan, 0, 5), n, a1, a2, qRgb(255, 0, 0)},
        {Vector3D(0, inf, 5), n, a1, a2, qRgb(255, 0, 0)},
    };
    for (const SurfelInterface& s : bad)
        surfels->addSurfel(s, false);
    // Axes along one line span no ellipse, though in floats their cross product is rarely zero and
    // their Gram determinant often comes out positive; the preview draws a point of them all the same.
    if (GetParam() != Kind::point)
        for (const float k : {-0.9f, -0.3f, 0.3f, 0.45f, 1.1f, 1.9f, 3.7f}) {
            const Vector3D along(0.9f, 0.7f, 0.3f);
            surfels->addSurfel({inFront, n, along, along * k, qRgb(255, 0, 0)}, false);
        }
    renderIt();
    EXPECT_EQ(view->getFrame(), clean) << nameOf(GetParam());
}

TEST_P(RendererTest, RemovedSurfelsAreNotDrawn)
{
    // The middle of a 40 x 40 plane taken out: a hole, and the free slots are never read.
    addPlane(40, 1.0f, 1.0f);
    SurfelCollection* surfels = Scene::getInstance()->getActiveObject()->getSurfelCollection();
    for (SurfelInterface* s = surfels->getFirstSurfel(); s;) {
        const Vector3D& p = s->getPosition();
        // The surfels sit at half units, so this takes out those from -7.5 to 7.5 both ways, 16 x
        // 16 of them.
        if (std::fabs(p.x) < 8.0f && std::fabs(p.y) < 8.0f) {
            surfels->removeCurrentSurfel();
            // After a removal the current surfel is the next one to test; moving on with
            // getNextSurfel here would skip it. A null pointer ends the loop.
            s = surfels->getCurrentSurfel();
        } else {
            s = surfels->getNextSurfel();
        }
    }
    lookFromDistance(100.0f);
    renderIt();
    EXPECT_FALSE(covered(viewWidth / 2, viewHeight / 2)) << nameOf(GetParam());
    EXPECT_TRUE(isBackground(view->getFrame(), viewWidth / 2, viewHeight / 2));
    // x = 15 lies between the edge of the hole at 7.5 and that of the plane at 19.5.
    const Vector2D rim = Transformer::getSceneTransformer()->sceneToViewPort(Vector3D(15.0f, 0.0f, 0.0f));
    EXPECT_TRUE(covered(int(rim.x), int(rim.y))) << "the rest of the plane shows";
}

TEST_P(RendererTest, CameraInsideTheModelStillRenders)
{
    addSphere(40000, 100.0f, 1.0f);
    // At the centre, looking at the inside of the sphere; the near plane is close by.
    lookFromDistance(0.0f);
    // This has to follow lookFromDistance, which derives both planes from the distance and would
    // leave them at 0 here, and negative for the -60 below.
    Transformer::getSceneTransformer()->setClippingPlanes(1.0f, 400.0f);
    renderIt();
    checkInsideView();

    // Halfway to the wall, most surfels are behind the camera and must be clipped, not smeared.
    lookFromDistance(-60.0f);
    Transformer::getSceneTransformer()->setClippingPlanes(1.0f, 400.0f);
    renderIt();
    checkInsideView();
}

TEST_P(RendererTest, FramesDoNotDependOnTheNumberOfThreads)
{
    // Coincident surfels of different colours: which one shows must not depend on the schedule.
    addSphere(20000, 100.0f, 1.5f);
    SurfelCollection* surfels = Scene::getInstance()->getActiveObject()->getSurfelCollection();
    // The copies are gathered first, so that the collection does not grow while it is being
    // iterated.
    std::vector<SurfelInterface> twins;
    for (const SurfelInterface& s : *surfels)
        twins.push_back(s);
    for (SurfelInterface& s : twins) {
        // The twins keep position, normal and axes and differ from the sphere in colour alone, so
        // a tie resolved differently changes the frame.
        s.setDiffuseColor(qRgb(90, 200, 90));
        surfels->addSurfel(s, false);
    }
    SceneNavigator::resetView();
    QImage oneThread(viewWidth, viewHeight, QImage::Format_RGB32);
    // An arena with a single slot keeps the renderer's parallel work on the calling thread, which
    // gives a reference with a fixed schedule.
    tbb::task_arena(1).execute([&] { renderer()->renderFrame(oneThread); });
    // The schedule differs from run to run, so one matching frame could be luck; three make a
    // dependence on it more likely to show.
    for (int i = 0; i < 3; ++i) {
        QImage parallel(viewWidth, viewHeight, QImage::Format_RGB32);
        renderer()->renderFrame(parallel);
        ASSERT_EQ(parallel, oneThread) << nameOf(GetParam());
    }
}

// The last argument names the instances after their kind, as in
// BothRenderers/RendererTest.DensePlaneHasNoHoles/splat. GoogleTest wants these names unique and
// free of spaces and punctuation, so a new kind needs its own answer in nameOf.
INSTANTIATE_TEST_SUITE_P(BothRenderers, RendererTest, ::testing::Values(Kind::splat, Kind::flatSplat, Kind::point),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(nameOf(info.param)); });
