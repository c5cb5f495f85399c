// select ... rect and select ... lasso in scripted sessions on the kitten: the deformer takes
// figures' selections as its fixed part and handle, and bad figures stop the script.
#include "EditorRun.h"
#include "KittenFolderTest.h"
#include "KittenSession.h"
#include "ModelArchive.h"
#include "SurfelFileReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the figure commands in a real editor process and judges them from outside. The good session
// saves the model before and after a drag, and both files are read back and compared surfel by
// surfel. The bad ones are judged by exit code, error text and the output that must be absent.
// Every session works in the fixture's folder, where the saved files are found again.
class RegionSelectionSessionTest : public KittenFolderTest
{
protected:
    std::unique_ptr<Object> load(const char* name) const
    {
        // A failed read is recorded with its reason but does not stop the test, so callers check
        // the returned pointer before using it.
        SurfelFileReadResult result = SurfelFileReader::read(QDir(folder.path()).filePath(name));
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        return std::move(result.object);
    }
};

// The feet fixed by a rectangle past the view's bottom edge, the head the handle by a lasso around
// it, both through the model; dragging the head moves the handle and not the feet.
TEST_F(RegionSelectionSessionTest, TheDeformerTakesFiguresSelectionsAsItsFixedPartAndHandle)
{
    // In a view 480 high the rectangle takes everything below y = 330 and the lasso everything
    // above y = 170, so the band between them belongs to neither and is free to bend.
    const EditorRun run = runEditorScript(folder.path(), "deform.script", {
        "viewport 640 480",
        "open data/points_3/kitten.off",
        "select 1 add rect -100 330 740 2000 through",
        "select 2 add lasso -50 -50 700 -50 700 170 -50 170 through",
        "info",
        "save before.ply",
        "tool DeformerTool",
        QString("drag-from %1 left 0 -40 10").arg(kittenHead),
        "save after.ply",
    });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::unique_ptr<Object> before = load("before.ply"), after = load("after.ply");
    ASSERT_TRUE(before && after);
    // Surfels are paired by their place in the files, which relies on both saves writing them in
    // the same order.
    std::vector<const SurfelInterface*> a, b;
    for (const SurfelInterface& s : *before->getSurfelCollection())
        a.push_back(&s);
    for (const SurfelInterface& s : *after->getSurfelCollection())
        b.push_back(&s);
    ASSERT_EQ(a.size(), b.size());
    int fixed = 0, handle = 0;
    float smallestHandleMove = 1e30f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float moved = (b[i]->getPosition() - a[i]->getPosition()).getLength();
        // Flags 1 and 2 are selections 1 and 2. Fixed surfels must keep exactly the same position,
        // with no tolerance.
        if (a[i]->isFlagOn(1)) {
            ASSERT_EQ(moved, 0.0f) << "fixed surfel " << i;
            ++fixed;
        } else if (a[i]->isFlagOn(2)) {
            smallestHandleMove = std::min(smallestHandleMove, moved);
            ++handle;
        }
    }
    // The counts keep the loop from passing on empty selections. With no handle at all,
    // smallestHandleMove would stay at 1e30 and pass its own check.
    EXPECT_GT(fixed, 500);
    EXPECT_GT(handle, 500);
    EXPECT_GT(smallestHandleMove, 0.03f);
}

TEST_F(RegionSelectionSessionTest, BadFiguresStopTheScriptWithTheLineAndTheReason)
{
    struct Case
    {
        const char* line;
        const char* reason;
    };
    // The cases cover no width, no height, three or five numbers for two corners, an unknown last
    // word, a value past the limit and one that is not finite. The lassos have two distinct
    // points, three points on a line, or an odd count of numbers.
    const Case cases[] = {
        {"select 1 add rect 10 10 10 200", "select: the rectangle has no area"},
        {"select 1 add rect 10 10 300 10 through", "select: the rectangle has no area"},
        {"select 1 add rect 10 10 300", "select: a rect takes two corners"},
        {"select 1 add rect 10 10 300 200 300", "select: a rect takes two corners"},
        {"select 1 add rect 10 10 300 200 across", "select: a rect takes two corners"},
        {"select 1 add rect 10 10 2e6 200", "lies beyond +-1000000"},
        {"select 1 add rect 10 nan 300 200", "finite"},
        {"select 2 remove lasso 10 10 200 200", "select: the lasso has fewer than three distinct points"},
        {"select 2 add lasso 10 10 200 200 10 10 200 200", "select: the lasso has fewer than three distinct points"},
        {"select 2 add lasso 10 10 100 100 200 200 through", "select: the lasso has no area"},
        {"select 2 add lasso 10 10 100 100 200", "select: a lasso takes points X Y"},
        {"select 2 add lasso through", "select: a lasso takes points X Y"},
        {"select 2 add circle 10 10 100", "is not all, box, sphere, rect or lasso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const EditorRun run = runEditorScript(folder.path(), "bad.script",
                                              {"viewport 640 480", "open data/points_3/kitten.off", c.line, "info"});
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        // The bad command is the third line of the script, after viewport and open.
        EXPECT_TRUE(run.err.contains("bad.script:3: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("object 0")) << "the script stopped at the line";
    }
}

} // namespace
