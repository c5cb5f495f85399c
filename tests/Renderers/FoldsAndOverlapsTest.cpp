// Where one part of a model passes in front of another, the nearer part's soft rim lies over the
// surface behind it, not over the background: no dark seam along folds and overlaps.
#include "ModelArchive.h"
#include "RenderFixture.h"
#include "SurfelFileReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

int luminance(QRgb c)
{
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}

// The seams of a frame: pixels p between two surface pixels a and b, reach pixels to either side
// along a row or a column, whose depths differ by more than edge (two surfaces, or a surface and a
// part in front of it), where p is darker than both, by min(a, b) - p in luminance. A pixel that
// shows the background there counts too: it is a hole in the seam.
struct Seams
{
    int deepest = 0;
    // Pixels darker than both sides by more than a shading's variation across a rim.
    int nOfDark = 0;
};

Seams findSeams(const QImage& frame, const std::function<float(int, int)>& depthAt, float edge)
{
    constexpr int reach = 3, dark = 40;
    Seams seams;
    for (int y = reach; y < frame.height() - reach; ++y)
        for (int x = reach; x < frame.width() - reach; ++x) {
            int deepest = 0;
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                const int ax = x - reach * dx, ay = y - reach * dy, bx = x + reach * dx, by = y + reach * dy;
                const float da = depthAt(ax, ay), db = depthAt(bx, by);
                if (da >= 1.0f || db >= 1.0f || std::fabs(da - db) <= edge)
                    continue;
                const int around = std::min(luminance(frame.pixel(ax, ay)), luminance(frame.pixel(bx, by)));
                deepest = std::max(deepest, around - luminance(frame.pixel(x, y)));
            }
            seams.deepest = std::max(seams.deepest, deepest);
            seams.nOfDark += deepest > dark;
        }
    return seams;
}

} // namespace

class FoldsAndOverlapsTest : public RenderFixture
{
protected:
    Seams renderAndFindSeams(float edge)
    {
        splat->setShading(SplatRenderer::Shading::smooth);
        render(splat.get());
        return findSeams(view->getFrame(), [this](int x, int y) { return splat->getDepth(x, y); }, edge);
    }
};

// A sheet folded over itself: a square in front of a larger one, both facing the camera, their
// splats a little apart as a sparse scan gives them. Inside its outline the nearer square's rim
// blends into the sheet behind: the old resolve laid it over the background, over 100 darker.
TEST_F(FoldsAndOverlapsTest, TheRimOfASheetInFrontOfAnotherShowsTheSheetBehind)
{
    struct Case
    {
        const char* name;
        float tilt;       // of the front sheet about the vertical, in degrees
        float axisFactor; // of both sheets' splats, times their spacing
        int deepest;      // the old resolve: 166, 108, 138
    };
    // Splats of 0.8 times the spacing leave the sheets a little see-through between their centres.
    const Case cases[] = {{"facing", 0.0f, 1.0f, 12}, {"tilted", 35.0f, 1.0f, 30}, {"sparse", 20.0f, 0.8f, 36}};
    for (const Case& c : cases) {
        Scene::getInstance()->removeAllObjects();
        addPlane(80, 1.0f, c.axisFactor, qRgb(200, 190, 170));
        Object* front = addPlane(30, 1.0f, c.axisFactor, qRgb(200, 190, 170));
        MyDataTypes::TransformationMatrix16f turn, shift, m;
        MtrCreateRotation4x4fc(c.tilt * 3.14159265f / 180.0f, 0.0f, 1.0f, 0.0f, turn);
        MtrCreateTranslation4x4f(10.0f, 5.0f, 12.0f, shift);
        MtrMult4x4f(shift, turn, m);
        front->setObjectTransformation(m);
        lookFromDistance(120.0f);
        EXPECT_LE(renderAndFindSeams(0.004f).deepest, c.deepest) << c.name;
    }
}

// Real scans, from views where an ear, a horn or the tail passes in front of the rest. Their rims
// still darken where the scan's own splats stand edge on, but a third as often as when those rims
// lay over the background (the old resolve: 717 pixels on the kitten, 1149 on the oni).
TEST_F(FoldsAndOverlapsTest, PartsOfARealScanInFrontOfOthersShowNoDarkSeams)
{
    struct Case
    {
        const char* file;
        Vector3D axis;
        float degrees;
        int nOfDark;
    };
    const Case cases[] = {{"kitten.xyz", Vector3D(0, 1, 0), 90.0f, 240}, {"oni.ply", Vector3D(0, 1, 0), 0.0f, 380}};
    for (const Case& c : cases) {
        Scene::getInstance()->removeAllObjects();
        QTemporaryDir folder;
        const QString path = extractModel(QString("data/points_3/") + c.file, folder.path());
        ASSERT_FALSE(path.isEmpty()) << "the libcgal-demo data archive is missing";
        SurfelFileReadResult read = SurfelFileReader::read(path);
        ASSERT_TRUE(read.object) << read.error.toStdString();
        Scene::getInstance()->addObject(std::move(read.object));
        view->resize(800, 600);
        Configuration::getInstance()->setViewPortSize(QSize(800, 600));
        SceneNavigator::resetView();
        SceneNavigator::fitView();
        SceneNavigator::rotateAboutAxis(c.axis, c.degrees);
        EXPECT_LE(renderAndFindSeams(0.004f).nOfDark, c.nOfDark) << c.file;
    }
}
