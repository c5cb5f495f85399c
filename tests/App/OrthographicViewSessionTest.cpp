// The orthographic view on a real model: the frames both renderers draw against a projection
// worked out here, and a deformation through the real editor measured in scene units.
#include "EditorRun.h"
#include "KittenFolderTest.h"
#include "KittenSession.h"
#include "MatrixUtility.h"
#include "ModelArchive.h"
#include "PointRenderer.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "SplatRenderer.h"
#include "SurfelFileReader.h"
#include "TestApplication.h"
#include "Transformer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float halfFieldOfView = 15.0f * 3.14159265f / 180.0f;

std::unique_ptr<Object> load(const QString& folder, const char* name)
{
    SurfelFileReadResult result = SurfelFileReader::read(QDir(folder).filePath(name));
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    return std::move(result.object);
}

class OrthographicViewSessionTest : public KittenFolderTest
{
};

// Where a surfel's centre shows in an orthographic view, as this test works it out: eye space
// scaled by focal / (the pivot's distance), depth affine in the eye distance.
struct Projected
{
    int x, y;
    float depth;
};

Projected projectOrthographically(const float* objectToEye, const Vector3D& p, int width, int height)
{
    const Transformer* t = Transformer::getSceneTransformer();
    Vector3D eye;
    MtrMultVector3DHom(objectToEye, p, &eye);
    const float scale = float(height) / 2.0f / std::tan(halfFieldOfView) / t->getOrthographicDistance();
    const float x = float(width) / 2.0f - 0.5f + scale * eye.x, y = float(height) / 2.0f - 0.5f - scale * eye.y;
    return {int(std::lround(x)), int(std::lround(y)), (-eye.z - t->getNearPlane()) / (t->getFarPlane() - t->getNearPlane())};
}

} // namespace

// The kitten turned, seen orthographically: every pixel a renderer covers lies near a surfel
// centre's pixel, nearly every centre's pixel is covered, and the depth there is the nearest
// centre's depth, within a few splats' reach.
TEST_F(OrthographicViewSessionTest, BothRenderersDrawTheOrthographicImageOfTheSurfels)
{
    testApplication();
    constexpr int width = 480, height = 360;
    RenderView view;
    view.resize(width, height);
    SplatRenderer splats(&view);
    PointRenderer points(&view);
    RendererManager* renderers = RendererManager::getInstance();
    renderers->setMainRenderer(&splats);
    renderers->setPreviewRenderer(&points);
    Scene* scene = Scene::getInstance();
    scene->removeAllObjects();
    Object* kitten = scene->addObject(load(folder.path(), "data/points_3/kitten.off"));
    SceneNavigator::resetView();
    SceneNavigator::rotateAboutAxis(Vector3D(1, 2, 0), 35.0f);
    SceneNavigator::setOrthographic(true);

    float objectToEye[16];
    MtrMult4x4f(scene->getTransformationMatrix(), kitten->getObjectTransformation(), objectToEye);
    std::vector<float> nearestCentre(std::size_t(width * height), 2.0f);
    float largestAxis = 0.0f;
    for (const SurfelInterface& s : *kitten->getSurfelCollection()) {
        const Projected p = projectOrthographically(objectToEye, s.getPosition(), width, height);
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
            continue;
        float& nearest = nearestCentre[std::size_t(p.y * width + p.x)];
        nearest = std::min(nearest, p.depth);
        largestAxis = std::max({largestAxis, s.getTangentAxisOne().getLength(), s.getTangentAxisTwo().getLength()});
    }
    const Transformer* t = Transformer::getSceneTransformer();
    const float pixelsPerUnit = float(height) / 2.0f / std::tan(halfFieldOfView) / t->getOrthographicDistance();
    const int reach = int(std::ceil(largestAxis * pixelsPerUnit)) + 1;
    // The front blends the depths of splats up to their reach behind it, and a centre lies up to
    // half a pixel off its pixel's centre across a slanted surface.
    const float depthReach = 8.0f * largestAxis / (t->getFarPlane() - t->getNearPlane());

    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "points" : "splats");
        renderers->setPreviewRendererEnabled(preview, false);
        view.renderNow();
        const RendererInterface* renderer = preview ? static_cast<RendererInterface*>(&points) : &splats;
        int covered = 0, strays = 0, centres = 0, centresCovered = 0, depthsAgree = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float depth = renderer->getDepth(x, y);
                const float centre = nearestCentre[std::size_t(y * width + x)];
                if (centre <= 1.0f) {
                    ++centres;
                    centresCovered += depth < 1.0f;
                    depthsAgree += std::fabs(depth - centre) <= depthReach;
                }
                if (!(depth < 1.0f))
                    continue;
                ++covered;
                bool nearACentre = false;
                for (int j = std::max(0, y - reach); j <= std::min(height - 1, y + reach) && !nearACentre; ++j)
                    for (int i = std::max(0, x - reach); i <= std::min(width - 1, x + reach) && !nearACentre; ++i)
                        nearACentre = nearestCentre[std::size_t(j * width + i)] <= 1.0f;
                strays += !nearACentre;
            }
        EXPECT_GT(centres, 4000) << "of the kitten's 5210 surfels";
        EXPECT_EQ(strays, 0) << "of " << covered << " covered pixels";
        EXPECT_GT(centresCovered, centres * 99 / 100);
        EXPECT_GT(depthsAgree, centres * 90 / 100);
    }
    SceneNavigator::setOrthographic(false);
    scene->removeAllObjects();
    renderers->setMainRenderer(nullptr);
    renderers->setPreviewRenderer(nullptr);
}

// A continuous drag moves the handle by the footprint's width per hundred pixels: 40 pixels up in
// an orthographic view carry it 40 pixels' worth of scene units, the same at every depth, with
// the view framed as View > Fit to Object frames it.
TEST_F(OrthographicViewSessionTest, ADragMovesTheHandleByItsLengthInSceneUnits)
{
    QStringList lines = kittenDeformerSession();
    lines.replace(lines.indexOf("set dynamicResamplingCheckBox on"), "set dynamicResamplingCheckBox off");
    lines.insert(1, "view ortho on");
    // With one neighbour per region the handle's own surfels have the field value 1: they move
    // by the whole step. The set-up reads it as the tool is picked again.
    lines << "set numScaleNeighborsSpinBox 1" << "tool NavigationTool" << "tool DeformerTool" << "view front"
          << "save before.ply" << QString("drag-from %1 left 0 -40 10").arg(kittenHead) << "save after.ply";
    const EditorRun run = runEditorScript(folder.path(), "ortho-deform.script", lines);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const std::unique_ptr<Object> before = load(folder.path(), "before.ply");
    const std::unique_ptr<Object> after = load(folder.path(), "after.ply");
    ASSERT_TRUE(before && after);
    Vector3D low, high;
    ASSERT_TRUE(before->getBoundingBox(low, high));
    // Fitted: the bounding sphere fills the view's height, 480 pixels, with a tenth to spare.
    const float radius = 0.5f * (high - low).getLength();
    const float distance = 1.1f * radius / std::sin(halfFieldOfView);
    const float unitsPerPixel = distance / (240.0f / std::tan(halfFieldOfView));

    float smallest = 1e30f, largest = 0.0f;
    auto a = before->getSurfelCollection()->begin();
    for (const SurfelInterface& moved : *after->getSurfelCollection()) {
        if (moved.isFlagOn(2)) {
            const float length = (moved.getPosition() - a->getPosition()).getLength();
            smallest = std::min(smallest, length);
            largest = std::max(largest, length);
        }
        ++a;
    }
    EXPECT_NEAR(smallest, 40.0f * unitsPerPixel, 5e-3f * 40.0f * unitsPerPixel);
    EXPECT_NEAR(largest, 40.0f * unitsPerPixel, 5e-3f * 40.0f * unitsPerPixel);
}
