// The deformer and the editor's undo together, on a real model: a session that takes detours
// through Edit > Undo and Redo saves the very bytes of one that goes straight, and the deformer's
// own Ctrl+Z, colour interpolation and zombies still work from the set-up's surface.
#include "EditorRun.h"
#include "KittenFolderTest.h"
#include "KittenSession.h"
#include "ModelArchive.h"
#include "SurfelFileReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString drag(int dy)
{
    return QString("drag-from %1 left 0 %2 20").arg(kittenHead).arg(dy);
}

// The zombies the last `info` line counts.
int zombiesIn(const QString& out)
{
    const QRegularExpression info(QStringLiteral("flag16 (\\d+)\\n"));
    int zombies = -1;
    for (auto it = info.globalMatch(out); it.hasNext();)
        zombies = it.next().captured(1).toInt();
    return zombies;
}

class DeformerHistorySessionTest : public KittenFolderTest
{
protected:
    // The kitten with resampling on; split halves coloured red, so that colours interpolated from the
    // wrong samples show.
    QStringList start() const
    {
        return kittenDeformerSession()
            + QStringList{"set ColorSplitSurfelsCheckBox on", "set interpolationNeighborsSpinBox 4", "save setup.ply"};
    }

    EditorRun run(const QString& name, const QStringList& lines) const
    {
        return runEditorScript(folder.path(), name + ".script", start() + lines);
    }

    QByteArray saved(const QString& name) const { return bytesOf(QDir(folder.path()).filePath(name)); }
};

// Undoing and redoing drags with the deformer current leaves it as if the detour had not been taken:
// Ctrl+Z goes back to the set-up's shape, interpolation recolours from the set-up's samples, the
// zombies are those samples, and the next drag deforms the same records.
TEST_F(DeformerHistorySessionTest, DetoursThroughUndoAndRedoEndWhereTheStraightSessionDoes)
{
    const QStringList ending = {"save moved.ply", "key i", "save coloured.ply", "key z ctrl", "save restored.ply",
                                "set showZombiesCheckBox on", "info", "set showZombiesCheckBox off",
                                drag(-60), "save again.ply", "key i", "save recoloured.ply"};
    const EditorRun straight = run("straight", QStringList{drag(-150)} + ending);
    ASSERT_EQ(straight.exitCode, 0) << straight.err.toStdString();
    const QStringList names = {"moved.ply", "coloured.ply", "restored.ply", "again.ply", "recoloured.ply"};
    std::map<QString, QByteArray> expected;
    for (const QString& name : names)
        expected[name] = saved(name);
    EXPECT_EQ(saved("restored.ply").size(), saved("setup.ply").size() + (saved("moved.ply").size() - saved("setup.ply").size()))
        << "splits stay after Ctrl+Z";

    const struct
    {
        const char* name;
        QStringList detour;
    } detours[] = {
        {"a drag undone", {drag(-150), drag(-90), "undo"}},
        {"a drag undone and redone, then undone", {drag(-150), drag(-90), "undo", "redo", "undo"}},
        {"the whole drag undone and redone", {drag(-150), "undo", "redo"}},
        {"fairing and interpolation undone", {drag(-150), "key f", "key i", "undo", "undo"}},
        {"Ctrl+Z undone", {drag(-150), "key z ctrl", "undo"}},
        {"zombies shown across an undo", {drag(-150), "set showZombiesCheckBox on", drag(-90), "undo",
                                          "set showZombiesCheckBox off"}},
    };
    for (const auto& detour : detours) {
        SCOPED_TRACE(detour.name);
        const EditorRun taken = run("detour", detour.detour + ending);
        ASSERT_EQ(taken.exitCode, 0) << taken.err.toStdString();
        for (const QString& name : names)
            EXPECT_TRUE(saved(name) == expected[name]) << name.toStdString() << " differs";
        EXPECT_EQ(zombiesIn(taken.out), zombiesIn(straight.out)) << "zombies show the set-up's samples";
    }
    EXPECT_EQ(zombiesIn(straight.out), 5210 - 1305) << "one zombie per deformable surfel of the set-up";
}

// An undo that crosses the set-up (a selection made before the tool was picked) sets the tool up
// again on what it brought back: a band that the undone selection had fixed deforms with the next
// drag.
TEST_F(DeformerHistorySessionTest, AnUndoThatCrossesTheSetUpSetsTheToolUpAgain)
{
    const EditorRun taken = runEditorScript(folder.path(), "crossing.script",
                                            kittenDeformerSession() + QStringList{
                                                "tool NavigationTool",
                                                "select 1 add box -10 0 -10 10 0.1 10",
                                                "tool DeformerTool",
                                                drag(-150),
                                                "undo",
                                                "undo",
                                                "status",
                                                "save crossed.ply",
                                                drag(-150),
                                                "save dragged.ply",
                                            });
    ASSERT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    EXPECT_TRUE(taken.out.contains("status Undid Selection")) << taken.out.toStdString();
    const SurfelFileReadResult crossed = SurfelFileReader::read(QDir(folder.path()).filePath("crossed.ply"));
    const SurfelFileReadResult dragged = SurfelFileReader::read(QDir(folder.path()).filePath("dragged.ply"));
    ASSERT_TRUE(crossed.object && dragged.object);
    auto before = crossed.object->getSurfelCollection()->begin();
    int inBand = 0, movedInBand = 0;
    for (const SurfelInterface& after : *dragged.object->getSurfelCollection()) {
        if (before == crossed.object->getSurfelCollection()->end())
            break;
        const float y = before->getPosition().y;
        if (y > 0.0f && y < 0.1f && !before->isFlagOn(1)) {
            ++inBand;
            movedInBand += after.getPosition() != before->getPosition();
        }
        ++before;
    }
    EXPECT_GT(inBand, 100);
    EXPECT_GT(movedInBand, inBand / 2) << "the band is deformable again";
}

} // namespace
