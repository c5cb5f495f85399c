/*
 * Checks how the deformer recolours surfels from the colours of their nearest originals. The tests
 * turn the surfels of an object into records with buildRecords, write originals straight into the
 * tool's members, run maintenanceInterpolate and read the colours back through the records. The
 * neighbour count comes from the form's spin box, so it is set before the pass wherever the result
 * depends on it. Signals, a tool without originals and a position that finds no neighbour are
 * covered too.
 */
#include "MaintenanceFixture.h"

#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Access = DeformerToolTestAccess;

// Originals are given directly; the surfels to recolour are the records.
class InterpolationTest : public MaintenanceFixture
{
protected:
    // The count and both arrays describe one set and are replaced together. The two vectors must
    // be equally long, since entry i of one belongs to entry i of the other.
    void setOriginals(const std::vector<Vector3D>& positions, const std::vector<QRgb>& colors)
    {
        members().nOfOriginals = unsigned(positions.size());
        members().originalPositions.reset(new Vector3D[positions.size()]);
        members().originalColors.reset(new QRgb[positions.size()]);
        std::copy(positions.begin(), positions.end(), members().originalPositions.get());
        std::copy(colors.begin(), colors.end(), members().originalColors.get());
    }

    // Needs the originals set beforehand. The colour is read before removeAllObjects because the
    // record only points to the surfel, and the removal lets the next case start with a single
    // object again.
    QRgb interpolatedAt(const Vector3D& position, int k)
    {
        addObject({surfelAt(position, Vector3D(0.5f, 0, 0), Vector3D(0, 0.5f, 0), 0xff000000u)});
        buildRecords();
        form->interpolationNeighborsSpinBox->setValue(k);
        Access::maintenanceInterpolate(*tool);
        const QRgb color = record(0).surfel->getDiffuseColor();
        Scene::getInstance()->removeAllObjects();
        return color;
    }

    static std::vector<Vector3D> unitAxes()
    {
        return {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    }
};

// The neighbour count may exceed the originals there are: the first case asks for 8 and has two.
// Truncation also shows in the mean of six reds, 211 / 6 = 35.17, and in the blue of the
// coincident pair, 91 / 2 = 45.5, expected as 45.
TEST_F(InterpolationTest, TheNearestWeighsOneAndTheFarthestOneHundredth)
{
    const struct
    {
        const char* name;
        std::vector<Vector3D> positions;
        std::vector<QRgb> colors;
        Vector3D query;
        int k;
        QRgb expected;
    } cases[] = {
        // (own + 0.01 * other) / 1.01: red 2.52, green 252.5, blue 10.99, truncated.
        {"on an original, the other at the farthest distance",
         {{0, 0, 0}, {3, 0, 0}}, {qRgb(0, 255, 10), qRgb(255, 0, 110)}, {0, 0, 0}, 8, qRgb(2, 252, 10)},
        // (own + 0.01 * (sum of six)) / 1.06.
        {"on an original, six others at the farthest distance",
         {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
         {qRgb(100, 0, 255), qRgb(250, 250, 0), qRgb(250, 0, 0), qRgb(250, 0, 0), qRgb(250, 0, 0),
          qRgb(250, 0, 0), qRgb(250, 0, 0)},
         {0, 0, 0}, 7, qRgb(108, 2, 240)},
        {"all at one distance: the plain mean", unitAxes(),
         {qRgb(10, 0, 0), qRgb(20, 0, 0), qRgb(30, 0, 3), qRgb(40, 0, 3), qRgb(50, 0, 3), qRgb(61, 7, 4)},
         {0, 0, 0}, 6, qRgb(35, 1, 2)},
        {"farthest at distance 0: equal weights", {{2, 2, 2}, {2, 2, 2}}, {qRgb(10, 20, 30), qRgb(20, 40, 61)},
         {2, 2, 2}, 2, qRgb(15, 30, 45)},
        {"k = 1 on an original takes its colour", {{0, 0, 0}, {0.5f, 0, 0}}, {qRgb(1, 2, 3), qRgb(200, 200, 200)},
         {0, 0, 0}, 1, qRgb(1, 2, 3)},
    };
    for (const auto& c : cases) {
        setOriginals(c.positions, c.colors);
        const QRgb color = interpolatedAt(c.query, c.k);
        EXPECT_EQ(qRed(color), qRed(c.expected)) << c.name;
        EXPECT_EQ(qGreen(color), qGreen(c.expected)) << c.name;
        EXPECT_EQ(qBlue(color), qBlue(c.expected)) << c.name;
        EXPECT_EQ(qAlpha(color), 255) << c.name;
    }
}

TEST_F(InterpolationTest, EverySurfelIsRecolouredOnceAndAgainGivesTheSame)
{
    addObject({surfelAt(Vector3D(0, 0, 0)), surfelAt(Vector3D(1, 0, 0)), surfelAt(Vector3D(0.5f, 0, 0))});
    buildRecords();
    setOriginals({{0, 0, 0}, {1, 0, 0}}, {qRgb(201, 0, 0), qRgb(0, 0, 201)});
    form->interpolationNeighborsSpinBox->setValue(2);
    SignalCount emitted;
    Access::maintenanceInterpolate(*tool);
    EXPECT_EQ(emitted.modified.count(), 1);
    EXPECT_EQ(emitted.modified.at(0).at(0).toBool(), false);
    EXPECT_EQ(emitted.frames.count(), 1);
    // At 0.5 both originals are equally far, so 201 / 2 truncates to 100. At 0 the far one weighs
    // 0.01: red is 201 / 1.01 = 199.01 and blue 2.01 / 1.01 = 1.99, hence 199 and 1.
    const QRgb middle = record(2).surfel->getDiffuseColor();
    EXPECT_EQ(qRed(middle), 100);
    EXPECT_EQ(qBlue(middle), 100);
    EXPECT_EQ(record(0).surfel->getDiffuseColor(), qRgb(199, 0, 1));

    // This pass starts from blended colours; the same result shows that it works from the
    // originals, not from what the surfels show now.
    Access::maintenanceInterpolate(*tool);
    EXPECT_EQ(record(2).surfel->getDiffuseColor(), middle);
    EXPECT_EQ(record(0).surfel->getDiffuseColor(), qRgb(199, 0, 1));
}

TEST_F(InterpolationTest, WithoutOriginalsNothingChangesAndNothingIsEmitted)
{
    addObject({surfelAt(Vector3D(0, 0, 0), Vector3D(0.5f, 0, 0), Vector3D(0, 0.5f, 0), 0xff123456u)});
    buildRecords();
    SignalCount emitted;
    Access::maintenanceInterpolate(*tool);
    EXPECT_EQ(record(0).surfel->getDiffuseColor(), 0xff123456u);
    EXPECT_EQ(emitted.modified.count(), 0);
    EXPECT_EQ(emitted.frames.count(), 0);
}

// At namespace scope because qInstallMessageHandler takes a plain function pointer, which cannot
// capture a local list.
QStringList warnings;
void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

TEST_F(InterpolationTest, AQueryWithoutResultWarnsAndKeepsTheColour)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN position finds no neighbour; the valid surfel after it shows that the pass carries
    // on past the warning.
    addObject({surfelAt(Vector3D(nan, 0, 0), Vector3D(0.5f, 0, 0), Vector3D(0, 0.5f, 0), 0xff123456u),
               surfelAt(Vector3D(0, 0, 0))});
    buildRecords();
    setOriginals({{0, 0, 0}}, {qRgb(9, 9, 9)});
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    Access::maintenanceInterpolate(*tool);
    // Put back before the checks, as a failing ASSERT_EQ leaves the test at once and
    // collectWarning would stay installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("ASSERT: \"nOfFoundNeighbors\" in ")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("DeformerToolInterpolation.cpp (")) << warnings[0].toStdString();
    EXPECT_EQ(record(0).surfel->getDiffuseColor(), 0xff123456u);
    EXPECT_EQ(record(1).surfel->getDiffuseColor(), qRgb(9, 9, 9));
}

} // namespace
