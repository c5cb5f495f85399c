// The light's two places and the preview's point size: a fixed light turns with the scene, so a
// surface keeps its brightness however the view turns, while under the headlight it dims as it
// turns away from the viewer; a larger point size draws each small surfel as a larger square.
#include "RenderFixture.h"
#include "SceneLight.h"

#include <gtest/gtest.h>

namespace {

class LightAndPointSizeTest : public RenderFixture
{
protected:
    void TearDown() override
    {
        SceneLight::setMode(SceneLight::Mode::headlight);
        RenderFixture::TearDown();
    }

    // The grey level at the view's centre after turning the scene by degrees about the x axis.
    int brightnessTurnedBy(RasterRenderer* renderer, float degrees)
    {
        lookFromDistance(40);
        MyDataTypes::TransformationMatrix16f turn, moved;
        MtrCreateRotation4x4fc(degrees * 3.14159265f / 180.0f, 1, 0, 0, turn);
        MtrMult4x4f(Scene::getInstance()->getTransformationMatrix(), turn, moved);
        Scene::getInstance()->setTransformationMatrix(moved);
        render(renderer);
        return qGreen(view->getFrame().pixel(viewWidth / 2, viewHeight / 2));
    }
};

TEST_F(LightAndPointSizeTest, AFixedLightTurnsWithTheSceneAndTheHeadlightFollowsTheView)
{
    addPlane(60, 0.2f, 0.8f);
    struct Case
    {
        const char* name;
        RasterRenderer* renderer;
        SplatRenderer::Shading shading;
    };
    const Case cases[] = {
        {"smooth splats", splat.get(), SplatRenderer::Shading::smooth},
        {"flat splats", splat.get(), SplatRenderer::Shading::flat},
        {"preview points", point.get(), SplatRenderer::Shading::smooth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        splat->setShading(c.shading);
        SceneLight::setMode(SceneLight::Mode::headlight);
        const int headFront = brightnessTurnedBy(c.renderer, 0), headTurned = brightnessTurnedBy(c.renderer, 60);
        SceneLight::setMode(SceneLight::Mode::fixed);
        const int fixedFront = brightnessTurnedBy(c.renderer, 0), fixedTurned = brightnessTurnedBy(c.renderer, 60);
        EXPECT_GT(headFront, headTurned + 20) << "the headlight lights what faces the viewer";
        EXPECT_NEAR(fixedFront, fixedTurned, 1) << "the fixed light stays with the surface";
        EXPECT_LT(fixedFront, headFront - 10) << "the fixed light comes from the side";
    }
}

TEST_F(LightAndPointSizeTest, APointSizeDrawsSmallSurfelsAsSquaresOfThatSide)
{
    // Surfels far apart and much smaller than a pixel.
    addPlane(8, 1.0f, 0.01f);
    lookFromDistance(40);
    auto covered = [this] {
        int n = 0;
        for (int y = 0; y < viewHeight; ++y)
            for (int x = 0; x < viewWidth; ++x)
                n += isBackground(view->getFrame(), x, y) ? 0 : 1;
        return n;
    };
    std::vector<int> counts;
    for (const int size : {1, 3, 5, 7}) {
        point->setPointSize(size);
        render(point.get());
        counts.push_back(covered());
    }
    ASSERT_EQ(counts[0], 64);
    // A square of half size s covers ceil(c - s) to floor(c + s): size or size - 1 pixels a side.
    for (std::size_t i = 1; i < counts.size(); ++i) {
        const int side = 2 * int(i) + 1;
        EXPECT_GE(counts[i], 64 * (side - 1) * (side - 1));
        EXPECT_LE(counts[i], 64 * side * side);
    }
}

} // namespace
