#include "RenderFixture.h"

#include <cmath>

namespace {

using Shading = SplatRenderer::Shading;

const char* nameOf(Shading shading)
{
    return shading == Shading::smooth ? "smooth" : "flat";
}

int luminance(QRgb c)
{
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}

} // namespace

// What smooth shading adds to the splats: one surface from the splats of the front, lit per pixel,
// with soft edges; flat shading keeps the nearest splat at each pixel.
class BlendedSplattingTest : public RenderFixture
{
protected:
    void renderWith(Shading shading)
    {
        splat->setShading(shading);
        render(splat.get());
    }
    QRgb centre() const { return view->getFrame().pixel(viewWidth / 2, viewHeight / 2); }
};

TEST_F(BlendedSplattingTest, SplatsOfTheFrontSurfaceBlendAndThoseBehindItHide)
{
    struct Case
    {
        float behind; // how far the blue plane lies behind the red one
        Shading shading;
        bool mixed;
    };
    // Axes of 1 and spacing 1: a splat reaches 1.4, and blends 1.06 deep.
    const Case cases[] = {
        {0.0f, Shading::smooth, true},
        {0.5f, Shading::smooth, true},
        {4.0f, Shading::smooth, false},
        {0.0f, Shading::flat, false},
        {0.5f, Shading::flat, false},
    };
    for (const Case& c : cases) {
        Scene::getInstance()->removeAllObjects();
        addPlane(40, 1.0f, 1.0f, qRgb(220, 30, 30));
        Object* back = addPlane(40, 1.0f, 1.0f, qRgb(30, 30, 220));
        MyDataTypes::TransformationMatrix16f m;
        MtrCreateTranslation4x4f(0.0f, 0.0f, -c.behind, m);
        back->setObjectTransformation(m);
        lookFromDistance(100.0f);
        renderWith(c.shading);
        const QRgb pixel = centre();
        const bool mixed = qRed(pixel) > 110 && qBlue(pixel) > 110;
        EXPECT_EQ(mixed, c.mixed) << c.behind << " " << nameOf(c.shading) << " " << qRed(pixel) << " " << qBlue(pixel);
        if (!c.mixed && c.behind > 0.0f) {
            EXPECT_GT(qRed(pixel), qBlue(pixel)) << "the front plane shows";
        }
    }
}

TEST_F(BlendedSplattingTest, SelectionTintsBlendLikeColours)
{
    // Every other surfel in selection 1, with axes of twice the spacing as files get them: half the
    // tint spreads evenly.
    auto tintOfCheckerboard = [&](Shading shading, std::uint32_t oddFlags, int& lowest, int& highest) {
        Scene::getInstance()->removeAllObjects();
        auto object = std::make_unique<Object>("checkerboard");
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j)
                object->getSurfelCollection()->addSurfel(
                    SurfelInterface(Vector3D(float(i) - 19.5f, float(j) - 19.5f, 0), Vector3D(0, 0, 1),
                                    Vector3D(2, 0, 0), Vector3D(0, 2, 0), qRgb(180, 180, 180),
                                    (i + j) % 2 ? oddFlags : SurfelInterface::SELECTED1),
                    false);
        Scene::getInstance()->addObject(std::move(object));
        lookFromDistance(60.0f);
        renderWith(shading);
        lowest = 255, highest = -255;
        for (int y = viewHeight / 2 - 30; y < viewHeight / 2 + 30; ++y)
            for (int x = viewWidth / 2 - 30; x < viewWidth / 2 + 30; ++x) {
                const QRgb pixel = view->getFrame().pixel(x, y);
                lowest = std::min(lowest, qBlue(pixel) - qRed(pixel));
                highest = std::max(highest, qBlue(pixel) - qRed(pixel));
            }
    };
    int fullLowest, fullHighest, halfLowest, halfHighest;
    tintOfCheckerboard(Shading::smooth, SurfelInterface::SELECTED1, fullLowest, fullHighest);
    tintOfCheckerboard(Shading::smooth, 0, halfLowest, halfHighest);
    EXPECT_GT(fullLowest, 100);
    EXPECT_NEAR(halfLowest, fullLowest / 2, 15);
    EXPECT_NEAR(halfHighest, fullLowest / 2, 15);
}

TEST_F(BlendedSplattingTest, EdgesAreSoftOnlyWhenBlended)
{
    // Along the border of a plane facing the camera, blended pixels lie between the surface and the
    // background; flat splats are all or nothing.
    addPlane(60, 1.0f, 0.8f, qRgb(220, 220, 220));
    lookFromDistance(150.0f);
    for (const Shading shading : {Shading::smooth, Shading::flat}) {
        renderWith(shading);
        const QImage& frame = view->getFrame();
        const int surface = luminance(centre());
        int between = 0;
        for (int y = 0; y < viewHeight; ++y)
            for (int x = 0; x < viewWidth; ++x) {
                const int l = luminance(frame.pixel(x, y));
                const int background = luminance(FrameBuffer::getBackgroundColor(y, viewHeight));
                between += l > background + 15 && l < surface - 15;
            }
        if (shading == Shading::smooth)
            EXPECT_GT(between, 200) << "the border is some 4 x 150 pixels long";
        else
            EXPECT_EQ(between, 0);
    }
}

TEST_F(BlendedSplattingTest, TheLightFollowsTheCamera)
{
    // A uniform sphere looks the same from any side when the light sits at the viewer.
    addSphere(40000, 100.0f, 1.5f);
    SceneNavigator::resetView();
    renderWith(Shading::smooth);
    const QImage front = view->getFrame().copy();
    SceneNavigator::rotateAboutAxis(Vector3D(0, 1, 0), 90.0f);
    render(splat.get());
    const QImage side = view->getFrame();
    double squares = 0.0;
    for (int y = 0; y < viewHeight; ++y)
        for (int x = 0; x < viewWidth; ++x) {
            const int d = luminance(front.pixel(x, y)) - luminance(side.pixel(x, y));
            squares += double(d) * d;
        }
    EXPECT_LT(std::sqrt(squares / (viewWidth * viewHeight)), 3.0);
    EXPECT_GT(luminance(front.pixel(viewWidth / 2, viewHeight / 2)),
              luminance(front.pixel(viewWidth / 2, viewHeight / 2 + 50)) + 20)
        << "lit most where the surface faces the viewer";
}
