// The deformer through the real editor: a scripted session on a real model, checked from the
// files it saved.
#include "EditorRun.h"
#include "KittenFolderTest.h"
#include "ModelArchive.h"
#include "SurfelFileReader.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Plays a scripted deformer session on the kitten model and judges it by the PLY files and
// screenshots it leaves in a temporary folder. The fixture unpacks the model, a script selects
// region 1 as the fixed part and region 2 as the handle, and the saved surfels are then compared
// pair by pair. Pairing goes by index, so both files must list the surfels in the same order. A
// second session leaves out region 1 and checks that the script still runs to its end.
EditorRun runEditor(const QString& folder, const QStringList& lines)
{
    return runEditorScript(folder, "deform.script", lines);
}

// A failed read is recorded without stopping here, so the result can be null and the caller has to
// check it before use.
std::unique_ptr<Object> load(const QString& folder, const char* name)
{
    SurfelFileReadResult result = SurfelFileReader::read(QDir(folder).filePath(name));
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    return std::move(result.object);
}

// The pointers lead into the object's own collection, so the object must outlive the returned
// list.
std::vector<const SurfelInterface*> surfelsOf(const Object& object)
{
    std::vector<const SurfelInterface*> surfels;
    for (const SurfelInterface& s : *object.getSurfelCollection())
        surfels.push_back(&s);
    return surfels;
}

class DeformerSessionTest : public KittenFolderTest
{
};

// The kitten's feet stay, its head (where the drag starts) is pulled along the surface normal.
TEST_F(DeformerSessionTest, DraggingTheHandleBendsTheModelAndLeavesTheFixedPartWhereItWas)
{
    const EditorRun run = runEditor(folder.path(), {
        "viewport 640 480",
        "open data/points_3/kitten.off",
        "select 1 add box -1 -1 -1 1 -0.25 1",
        "select 2 add box -1 0.3 -1 1 1 1",
        "save before.ply",
        "tool DeformerTool",
        "status",
        "drag-from 0.047117 0.357531 0.163566 left 0 -40 10",
        "save after.ply",
        // Rotation mode: a middle press places the axes, drawn over the view.
        "menu 1",
        "render",
        "screenshot without-axes.png",
        "drag-from 0.047117 0.357531 0.163566 middle 0 0 1",
        "screenshot with-axes.png",
    });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("status \n")) << "the set-up succeeded and cleared its message\n"
                                               << run.out.toStdString();

    const std::unique_ptr<Object> before = load(folder.path(), "before.ply");
    const std::unique_ptr<Object> after = load(folder.path(), "after.ply");
    ASSERT_TRUE(before && after);
    const std::vector<const SurfelInterface*> a = surfelsOf(*before), b = surfelsOf(*after);
    ASSERT_EQ(a.size(), b.size());

    Vector3D handleDirection;
    float smallestHandleMove = 1e30f, largestHandleMove = 0.0f, largestFreeMove = 0.0f;
    int fixed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The selection must survive the drag, which also lets the flags from before sort the
        // surfels of both files.
        ASSERT_EQ(a[i]->getFlags(), b[i]->getFlags());
        const Vector3D moved = b[i]->getPosition() - a[i]->getPosition();
        // Fixed surfels are compared exactly, with no tolerance: the drag may not touch them even
        // by a rounding error.
        if (a[i]->isFlagOn(1)) {
            ASSERT_EQ(moved, Vector3D(0, 0, 0)) << "fixed surfel " << i;
            ASSERT_EQ(b[i]->getNormal(), a[i]->getNormal()) << "fixed surfel " << i;
            ++fixed;
        } else if (a[i]->isFlagOn(2)) {
            // The default value means that no direction is set yet; the first handle surfel
            // supplies it as a unit vector. The cross product's length is the movement times the
            // sine of the angle between them, so the bound below allows about 0.001 radians
            // however far the handle went.
            if (handleDirection == Vector3D())
                handleDirection = moved / moved.getLength();
            // Translation only: every handle surfel moves the same way, by nearly the same amount.
            EXPECT_NEAR(Vector3D::crossProduct(moved, handleDirection).getLength(), 0.0f, 1e-3f * moved.getLength());
            smallestHandleMove = std::min(smallestHandleMove, moved.getLength());
            largestHandleMove = std::max(largestHandleMove, moved.getLength());
        } else {
            largestFreeMove = std::max(largestFreeMove, moved.getLength());
            EXPECT_TRUE(b[i]->getNormal().isFinite());
        }
    }
    // Guards against a box that selects too little, which would let the exact checks above pass on
    // hardly any surfels.
    EXPECT_GT(fixed, 1000);
    // The model is about one unit tall; 40 pixels of a view 480 high moves the head visibly.
    EXPECT_GT(smallestHandleMove, 0.03f);
    // If the smallest move is 0.10, the largest must stay below 0.13.
    EXPECT_LT(largestHandleMove, 1.3f * smallestHandleMove);
    EXPECT_GT(largestFreeMove, 0.0f);
    EXPECT_LE(largestFreeMove, largestHandleMove * 1.01f) << "the part between follows by less";

    const QImage without(QDir(folder.path()).filePath("without-axes.png"));
    const QImage with(QDir(folder.path()).filePath("with-axes.png"));
    // A screenshot that can't be loaded gives a null image. Equal sizes then keep the pixel loop
    // within both images.
    ASSERT_FALSE(without.isNull());
    ASSERT_EQ(with.size(), without.size());
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            changed += with.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(changed, 200) << "the axes, their label and the sector show";
}

// Two kittens side by side, the deformer set up on the right one (the active object): a drag that
// starts on the left one deforms nothing; one on the right one deforms it.
TEST_F(DeformerSessionTest, ADragOnAnotherObjectDeformsNothing)
{
    const EditorRun run = runEditor(folder.path(), {
        "viewport 640 480",
        "open data/points_3/kitten.off",
        "open data/points_3/kitten.off",
        "select 1 add box -1 -1 -1 1 -0.25 1",
        "select 2 add box -1 0.3 -1 1 1 1",
        "tool DeformerTool",
        "save before.ply",
        // The left kitten's head, as the view shows it after the second opened beside it.
        "mouse move 80 170",
        "drag left 80 170 80 110 10",
        "save on-the-other.ply",
        "drag-from 0.047117 0.357531 0.163566 left 0 -60 10",
        "save on-the-active.ply",
        "info",
    });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(run.out.contains("active 1")) << run.out.toStdString();
    const auto bytesOf = [&](const char* name) {
        QFile file(QDir(folder.path()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_FALSE(bytesOf("before.ply").isEmpty());
    EXPECT_TRUE(bytesOf("on-the-other.ply") == bytesOf("before.ply"));
    EXPECT_TRUE(bytesOf("on-the-active.ply") != bytesOf("before.ply"));
}

TEST_F(DeformerSessionTest, AMissingRegionIsReportedAndTheEditorCarriesOn)
{
    const EditorRun run = runEditor(folder.path(), {
        "open data/points_3/kitten.off",
        "select 2 add box -1 0.3 -1 1 1 1",
        "tool DeformerTool",
        "status",
        "drag-from 0.047117 0.357531 0.163566 left 0 -40 4",
        "save after.ply",
        "info",
    });
    // A tool that can't be set up is a status message and not a script error, so the exit code
    // stays 0 and the later lines still run.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("status No zero region! Could not initialize the deformation tool!"))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("object 0 kitten surfels 5210 ")) << run.out.toStdString();
}

} // namespace
