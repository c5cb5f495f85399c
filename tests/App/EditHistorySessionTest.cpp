// The edit history through the editor: each kind of action undone and redone, the saved files
// compared bit for bit with the ones saved before and after it, and the step named as the Edit
// menu names it.
#include "CoreTools.h"
#include "EditHistory.h"
#include "EditorRun.h"
#include "MainWindow.h"
#include "ModelArchive.h"
#include "ObjectPlacement.h"
#include "SampleModel.h"
#include "Scene.h"
#include "SelectionTool.h"
#include "TestApplication.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EditHistorySessionTest, EveryKindOfActionIsUndoneAndRedoneToTheSameFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(extractModel("data/points_3/kitten.off", folder.path()).isEmpty());
    ASSERT_FALSE(extractModel("data/points_3/sphere_1k.xyz", folder.path()).isEmpty());
    struct Action
    {
        const char* name;
        const char* step;
        QStringList lines;
    };
    const Action actions[] = {
        {"brush stroke", "Brush Stroke", {"tool SelectionBrushTool", "drag left 280 330 360 330 8"}},
        {"selection", "Selection", {"select 1 add box -10 -10 -10 10 -0.25 10"}},
        {"inverted selection", "Invert Selection", {"select 4 invert"}},
        {"deformer drag with splits", "Deformation",
         {"select 2 add box -10 0.3 -10 10 10 10", "tool DeformerTool", "set dynamicResamplingCheckBox on",
          "drag-from 0.047117 0.357531 0.163566 left 0 -120 20"}},
        {"fairing", "Fairing", {"set fairingIterationsSpinBox 4", "click fairingPushButton"}},
        {"open", "Open", {"open data/points_3/sphere_1k.xyz"}},
    };
    QStringList script = {"viewport 640 480", "open data/points_3/kitten.off"};
    int n = 0;
    for (const Action& action : actions) {
        // The set-up lines of an action (tools, settings, selections but the last) come before
        // the state it is compared with.
        for (int i = 0; i + 1 < action.lines.size(); ++i)
            script << action.lines[i];
        script << QString("save before%1.ply").arg(n) << action.lines.back() << QString("save after%1.ply").arg(n)
               << "undo" << "status" << QString("save undone%1.ply").arg(n) << "redo"
               << QString("save redone%1.ply").arg(n);
        ++n;
    }
    const EditorRun run = runEditorScript(folder.path(), "history.script", script);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QDir dir(folder.path());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(actions[i].name);
        const QByteArray before = bytesOf(dir.filePath(QString("before%1.ply").arg(i)));
        const QByteArray after = bytesOf(dir.filePath(QString("after%1.ply").arg(i)));
        ASSERT_FALSE(before.isEmpty());
        EXPECT_TRUE(before != after) << "the action changed nothing";
        EXPECT_TRUE(bytesOf(dir.filePath(QString("undone%1.ply").arg(i))) == before);
        EXPECT_TRUE(bytesOf(dir.filePath(QString("redone%1.ply").arg(i))) == after);
        EXPECT_TRUE(run.out.contains(QString("status Undid %1\n").arg(actions[i].step))) << run.out.toStdString();
    }
    // Nothing left to redo: a script that asks is wrong.
    const EditorRun nothing = runEditorScript(folder.path(), "nothing.script", {"redo"});
    EXPECT_EQ(nothing.exitCode, 2);
    EXPECT_TRUE(nothing.err.contains("nothing to redo")) << nothing.err.toStdString();
}

// Removing an object from the Objects panel is a step: Edit > Undo brings it back, where it was,
// and the title's unsaved mark follows the history back to the saved state.
TEST(EditHistorySessionTest, RemovingAnObjectIsUndoneAndTheUnsavedMarkFollows)
{
    testApplication();
    auto window = std::make_unique<MainWindow>();
    window->show();
    Scene* scene = Scene::getInstance();
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Object> bar = SampleModel::createBar(3000);
        ObjectPlacement::placeAtSceneCentre(*bar);
        scene->addObject(std::move(bar))->setSavedState(EditHistory::getInstance()->getStateId());
    }
    Object* first = scene->getObject(0);
    EditHistory::getInstance()->beginStep("Select All");
    CoreTools::getInstance()->getSelectionTool()->setAll(1, true);
    EditHistory::getInstance()->endStep();
    EXPECT_TRUE(scene->getActiveObject()->isModified());
    EXPECT_TRUE(window->isWindowModified());

    auto* list = window->findChild<QListWidget*>("objectList");
    auto* remove = window->findChild<QPushButton*>("removeObjectButton");
    ASSERT_TRUE(list && remove);
    list->setCurrentRow(0);
    EditHistory::getInstance()->beginStep();
    remove->click();
    EditHistory::getInstance()->endStep();
    ASSERT_EQ(scene->getNofObjects(), 1u);
    auto* undo = window->findChild<QAction*>("undoAction");
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->text(), QString("&Undo Remove Object"));
    undo->trigger();
    ASSERT_EQ(scene->getNofObjects(), 2u);
    EXPECT_EQ(scene->getObject(0), first) << "the very object, at its place";
    undo->trigger();
    EXPECT_FALSE(scene->getObject(1)->isModified()) << "back at the state it was saved in";
    EXPECT_FALSE(window->isWindowModified());
    window.reset();
}

// Without the setting the budget follows the machine; the setting, in megabytes, overrides it.
TEST(EditHistorySessionTest, TheBudgetFollowsTheMachineUnlessTheSettingSaysOtherwise)
{
    testApplication();
    // The user's own settings stay as they are.
    QStandardPaths::setTestModeEnabled(true);
    QSettings settings;
    EditHistory* history = EditHistory::getInstance();
    struct Case
    {
        QVariant megabytes;
        std::size_t budget;
    };
    const Case cases[] = {
        {QVariant(), EditHistory::getDefaultMemoryBudget()},
        {QVariant(64), std::size_t(64) << 20},
        {QVariant(qulonglong(1) << 20), std::size_t(1) << 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes.toString().toStdString());
        if (c.megabytes.isValid())
            settings.setValue("editHistory/memoryBudgetMB", c.megabytes);
        else
            settings.remove("editHistory/memoryBudgetMB");
        settings.sync();
        history->setMemoryBudget(1);
        MainWindow window;
        EXPECT_EQ(history->getMemoryBudget(), c.budget);
    }
    settings.remove("editHistory/memoryBudgetMB");
    EXPECT_GE(EditHistory::getDefaultMemoryBudget(), std::size_t(1) << 30);
}

} // namespace
