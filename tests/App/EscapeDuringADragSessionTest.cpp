// Esc during a drag takes it back in every tool: the model and the view are as they were at the
// press, nothing enters the edit history, and the tool goes on working with the next drag.
#include "EditorRun.h"
#include "KittenSession.h"
#include "ModelArchive.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A hover at (x, y), then a left drag from there by (dx, dy) in four moves, with Esc after the third when cancelled.
QStringList leftDrag(int x, int y, int dx, int dy, bool cancelled)
{
    QStringList lines = {QString("mouse move %1 %2").arg(x).arg(y), QString("mouse press left %1 %2").arg(x).arg(y)};
    for (int i = 1; i <= 4; ++i) {
        lines << QString("mouse move %1 %2 left").arg(x + dx * i / 4).arg(y + dy * i / 4);
        if (cancelled && i == 3)
            lines << "key Escape" << "status";
    }
    lines << QString("mouse release left %1 %2").arg(x + dx).arg(y + dy);
    return lines;
}

struct Case
{
    const char* name;
    QStringList tool;
    int x, y, dx, dy;
    // The step a drag makes; none when it only turns the view.
    const char* step;
    bool viewOnly;
};

TEST(EscapeDuringADragSessionTest, TheModelAndTheViewAreAsAtThePressAndTheHistoryHasNoStep)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(extractModel("data/points_3/kitten.off", folder.path()).isEmpty())
        << "the libcgal-demo data archive is missing";
    // The deformer drags the head up with resampling on, so that the drag splits surfels; the brush
    // paints selection 3 over the body; navigation turns the view.
    const Case cases[] = {
        {"deformer", {"tool DeformerTool", "set dynamicResamplingCheckBox on"}, 330, 125, 20, -200, "Deformation", false},
        {"brush", {"tool SelectionBrushTool", "set selection3RadioButton on"}, 300, 250, 60, 20, "Brush Stroke", false},
        {"navigation", {"tool NavigationTool"}, 320, 240, 150, 80, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList start = QStringList{"viewport 640 480", "open data/points_3/kitten.off",
                                              "select 1 add box -10 -10 -10 10 -0.25 10",
                                              "select 2 add box -10 0.3 -10 10 10 10"}
                                  + c.tool + QStringList{"render", "screenshot before.png", "save before.ply"};
        const QStringList lines = start + leftDrag(c.x, c.y, c.dx, c.dy, true)
                                  + QStringList{"render", "screenshot cancelled.png", "save cancelled.ply", "info"}
                                  + leftDrag(c.x, c.y, c.dx, c.dy, false)
                                  + QStringList{"render", "screenshot dragged.png", "save dragged.ply", "undo", "status", "undo", "status"};
        const EditorRun run = runEditorScript(folder.path(), "escape.script", lines);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString path = folder.path() + "/";
        EXPECT_TRUE(run.out.contains("status Drag cancelled")) << run.out.toStdString();
        EXPECT_EQ(bytesOf(path + "cancelled.ply"), bytesOf(path + "before.ply"));
        // The brush leaves its outline where the mouse is; the view is the rest of the frame.
        if (c.viewOnly) {
            EXPECT_EQ(bytesOf(path + "cancelled.png"), bytesOf(path + "before.png")) << "the view is back";
        }
        // The history holds the selection, then only the drag that was not cancelled.
        const QString undos = c.viewOnly ? "status Undid Selection\nstatus Undid Selection\n"
                                         : QString("status Undid %1\nstatus Undid Selection\n").arg(c.step);
        EXPECT_TRUE(run.out.contains(undos)) << run.out.toStdString();
        // The same drag without Esc changes what the cancelled one took back.
        const bool modelChanged = bytesOf(path + "dragged.ply") != bytesOf(path + "before.ply");
        const bool viewChanged = bytesOf(path + "dragged.png") != bytesOf(path + "before.png");
        EXPECT_TRUE(viewChanged);
        EXPECT_EQ(modelChanged, !c.viewOnly);
    }
}

} // namespace
