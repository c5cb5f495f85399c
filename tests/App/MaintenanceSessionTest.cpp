// The deformer's surface maintenance in the editor, driven by a script on a real model.
#include "EditorRun.h"
#include "KittenSession.h"
#include "ModelArchive.h"
#include "SurfelCollection.h"
#include "SurfelFileReader.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct InfoLine
{
    unsigned int surfels = 0;
    unsigned int flag16 = 0;
};

// The `info` lines of the session, in order.
std::vector<InfoLine> infoLines(const QString& out)
{
    std::vector<InfoLine> lines;
    const QRegularExpression info(QStringLiteral("^object 0 \\S+ surfels (\\d+) flag1 \\d+ flag2 \\d+ flag4 \\d+ flag16 (\\d+)$"),
                                  QRegularExpression::MultilineOption);
    for (auto it = info.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        lines.push_back({m.captured(1).toUInt(), m.captured(2).toUInt()});
    }
    return lines;
}

unsigned int savedSurfels(const QString& path, unsigned int flag)
{
    SurfelFileReadResult result = SurfelFileReader::read(path);
    if (!result.object)
        return 0;
    unsigned int n = 0;
    for (const SurfelInterface& s : *result.object->getSurfelCollection())
        n += flag == 0 || s.isFlagOn(flag);
    return n;
}

TEST(MaintenanceSessionTest, SplitsGrowTheKittenZombiesAddOnePerOriginalAndHidingRemovesThem)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(extractModel("data/points_3/kitten.off", folder.path()).isEmpty())
        << "the libcgal-demo data archive is missing";
    const QStringList script = {
        "viewport 640 480",
        "open data/points_3/kitten.off",
        // Feet fixed, ears and head the handle.
        "select 1 add box -1 -1 -1 1 -0.2 1",
        "select 2 add box -1 0.3 -1 1 1 1",
        "tool DeformerTool",
        "set dynamicResamplingCheckBox on",
        "info",
        "drag-from 0.047117 0.357531 0.163566 left 0 -150 30",
        "info",
        "save dragged.ply",
        "set showZombiesCheckBox on",
        "info",
        "save zombies.ply",
        "set showZombiesCheckBox off",
        "info",
        "key Z ctrl",
        "info",
    };
    const EditorRun run = runEditorScript(folder.path(), "session.script", script);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString& out = run.out;

    const std::vector<InfoLine> info = infoLines(out);
    ASSERT_EQ(info.size(), 5u) << out.toStdString();
    const unsigned int original = info[0].surfels;
    const unsigned int dragged = info[1].surfels;
    EXPECT_EQ(original, 5210u);
    EXPECT_GT(dragged, original) << "the drag split no surfel";
    // One zombie per original: one per surfel outside the fixed feet at activation.
    const unsigned int nOfOriginals = info[2].surfels - dragged;
    EXPECT_GT(nOfOriginals, 0u);
    EXPECT_LT(nOfOriginals, original);
    EXPECT_EQ(info[2].flag16, nOfOriginals);
    EXPECT_EQ(info[3].surfels, dragged);
    EXPECT_EQ(info[3].flag16, 0u);
    EXPECT_EQ(info[4].surfels, dragged);

    const QDir dir(folder.path());
    EXPECT_EQ(savedSurfels(dir.filePath("dragged.ply"), 0), dragged);
    // Saved while zombies were shown: the model without them, as if they never were.
    QFile draggedFile(dir.filePath("dragged.ply")), zombiesFile(dir.filePath("zombies.ply"));
    ASSERT_TRUE(draggedFile.open(QIODevice::ReadOnly) && zombiesFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(draggedFile.readAll() == zombiesFile.readAll());
}

// The same session with and without zombies shown at every turn: zombies are a display, so the
// saved model is the same bit for bit, and no surfel is left over once another object is opened.
TEST(MaintenanceSessionTest, ShowingZombiesAtEveryTurnLeavesTheModelAsIfTheyNeverWere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(extractModel("data/points_3/kitten.off", folder.path()).isEmpty());
    ASSERT_FALSE(extractModel("data/points_3/sphere_1k.xyz", folder.path()).isEmpty());
    // Lines marked "zombies" run only in the first session.
    const QStringList lines = kittenDeformerSession() + QStringList{
        "zombies set showZombiesCheckBox on",
        "drag-from 0.047117 0.357531 0.163566 left 0 -80 16",
        "zombies key Z",
        "key F",
        "zombies info",
        "key R",
        "key R",
        "zombies set showZombiesCheckBox on",
        "key Z ctrl",
        // The footprint lies on what is shown, zombies included: drags start with them hidden.
        "zombies set showZombiesCheckBox off",
        "drag-from 0.047117 0.357531 0.163566 left 0 -60 12",
        "tool NavigationTool",
        "tool DeformerTool",
        "zombies set showZombiesCheckBox on",
        "zombies set showZombiesCheckBox off",
        "drag-from 0.047117 0.357531 0.163566 left 0 -40 8",
        "key I",
        "zombies key Z",
        "save kitten.ply",
        "open data/points_3/sphere_1k.xyz",
        "info",
    };
    QStringList withZombies, without;
    for (const QString& line : lines) {
        if (line.startsWith("zombies "))
            withZombies << line.mid(8);
        else
            withZombies << line, without << line;
    }
    const EditorRun shown = runEditorScript(folder.path(), "shown.script", withZombies);
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    QFile shownFile(QDir(folder.path()).filePath("kitten.ply"));
    ASSERT_TRUE(shownFile.open(QIODevice::ReadOnly));
    const QByteArray shownBytes = shownFile.readAll();
    shownFile.close();
    const EditorRun plain = runEditorScript(folder.path(), "plain.script", without);
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    QFile plainFile(QDir(folder.path()).filePath("kitten.ply"));
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(plainFile.readAll() == shownBytes) << "the zombies changed the saved model";

    const std::vector<InfoLine> shownInfo = infoLines(shown.out);
    const std::vector<InfoLine> plainInfo = infoLines(plain.out);
    ASSERT_EQ(shownInfo.size(), 2u) << shown.out.toStdString();
    ASSERT_EQ(plainInfo.size(), 1u) << plain.out.toStdString();
    EXPECT_GT(shownInfo[0].flag16, 1000u) << "the zombies were shown";
    EXPECT_EQ(shownInfo[1].surfels, plainInfo[0].surfels);
    EXPECT_EQ(shownInfo[1].flag16, 0u);
}

// Three drags of 3,000 pixels with resampling on: splitting stops at eight times the model, with a
// message, the drags go on and the saved model is whole.
TEST(MaintenanceSessionTest, HugeDragsStopSplittingAtEightTimesTheModelAndKeepItWhole)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(extractModel("data/points_3/kitten.off", folder.path()).isEmpty());
    const QStringList script = kittenDeformerSession() + QStringList{
        // Up from the head, then down and up again from a foot, which stays where it is.
        QString("drag-from %1 left 0 -3000 100").arg(kittenHead),
        "drag-from 0.055668 -0.300959 0.157097 left 0 3000 100",
        "drag-from 0.055668 -0.300959 0.157097 left 0 -3000 100",
        "info",
        "status",
        // A new set-up counts from the size the kitten was opened with, not from its size now.
        "tool NavigationTool",
        "tool DeformerTool",
        QString("drag-from %1 left 0 -3000 100").arg(kittenHead),
        "info",
        "save huge.ply",
    };
    const EditorRun run = runEditorScript(folder.path(), "huge.script", script);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::vector<InfoLine> info = infoLines(run.out);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].surfels, 8u * 5210u);
    EXPECT_EQ(info[1].surfels, 8u * 5210u) << "the limit holds across set-ups";
    EXPECT_TRUE(run.out.contains("status Dynamic resampling stopped: the model has grown to 8 times its size"))
        << run.out.toStdString();

    const SurfelFileReadResult saved = SurfelFileReader::read(QDir(folder.path()).filePath("huge.ply"));
    ASSERT_TRUE(saved.object);
    for (const SurfelInterface& s : *saved.object->getSurfelCollection())
        for (const Vector3D* v : {&s.getPosition(), &s.getTangentAxisOne(), &s.getTangentAxisTwo()})
            ASSERT_TRUE(std::isfinite((*v)[0]) && std::isfinite((*v)[1]) && std::isfinite((*v)[2]));
}

// Whatever a tool does when memory runs out, the editor refuses that action, says so and goes on.
TEST(MaintenanceSessionTest, AnActionThatRunsOutOfMemoryIsRefusedAndTheSessionGoesOn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qputenv("SURFEL_STUDIO_PLUGIN_PATH", TEST_PLUGIN_DIR);
    const EditorRun run = runEditorScript(folder.path(), "memory.script",
                                          {"tool RecordingTool", "key M", "status", "info"});
    qunsetenv("SURFEL_STUDIO_PLUGIN_PATH");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("status Not enough memory: the last action was refused")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\nactive ")) << "the session went on";
}

} // namespace
