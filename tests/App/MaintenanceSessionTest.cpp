// The deformer's surface maintenance in the editor, driven by a script on a real model.
#include "EditorRun.h"
#include "ModelArchive.h"
#include "SurfelCollection.h"
#include "SurfelFileReader.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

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

} // namespace
