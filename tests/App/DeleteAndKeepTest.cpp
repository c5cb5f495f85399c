// Edit > Delete Selected and Keep Only Selected, and the selection counts the status bar and the
// Objects panel show: each removal one step that undo takes back to the byte, nothing removed (and
// no step) when the selection would leave the model as it is or empty, and dropped files opening as
// with File > Open.
#include "EditHistory.h"
#include "EditorRun.h"
#include "MainWindow.h"
#include "ModelArchive.h"
#include "RenderView.h"
#include "Scene.h"
#include "SelectionCountWatcher.h"
#include "StatusBar.h"
#include "TestApplication.h"

#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The first two tests write a script for a separate editor run and judge it by its exit code, its
// printed lines and the files it saved. The other two build a MainWindow in this process through a
// fixture, find its actions and widgets by object name, and read the texts a user would see. Those
// window tests share the Scene and EditHistory singletons, so the fixture empties both before and
// after each test. Counts are read only after recount() has brought them up to date.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Info
{
    // The pattern in infoLine captures digits only, so -1 means that no such line was printed,
    // while 0 is a real count.
    int surfels = -1;
    int flag1 = -1;
    int flag2 = -1;
};

// The n-th "object 0 ..." line a session printed.
Info infoLine(const QString& out, int n)
{
    static const QRegularExpression line("object 0 \\S+ surfels (\\d+) flag1 (\\d+) flag2 (\\d+)");
    // Matches come in the order of the output and n counts from zero: n = 1 is the line of the
    // script's second "info". With too few lines the loop runs out and the -1 values come back.
    QRegularExpressionMatchIterator matches = line.globalMatch(out);
    for (int i = 0; matches.hasNext(); ++i) {
        const QRegularExpressionMatch match = matches.next();
        if (i == n)
            return Info{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
    }
    return Info();
}

TEST(DeleteAndKeepTest, EachRemovalIsOneStepThatUndoTakesBackToTheByte)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(extractModel("data/points_3/kitten.off", folder.path()).isEmpty())
        << "the libcgal-demo data archive is missing";
    // The boxes are apart in y (one from 0.3 up, the other up to -0.25), so no surfel is in both
    // selections. That is why deleting selection 1 leaves selection 2 whole, and keeping 2 leaves
    // none of 1. Both selections are made before before.ply is saved, so an undo has to bring back
    // the flags as well as the surfels. The lone "undo" before "keep 2" makes both removals start
    // from the same model.
    const EditorRun run = runEditorScript(
        folder.path(), "remove.script",
        {"open data/points_3/kitten.off", "select 1 add box -10 0.3 -10 10 10 10",
         "select 2 add box -10 -10 -10 10 -0.25 10", "save before.ply", "info",
         // Delete the head, take it back, redo it, take it back again.
         "delete 1", "status", "info", "save deleted.ply", "undo", "save undone.ply", "redo", "save redone.ply",
         "undo",
         // Keep only the body.
         "keep 2", "status", "info", "undo", "save kept-undone.ply", "info"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString path = folder.path() + "/";
    const Info before = infoLine(run.out, 0);
    const Info deleted = infoLine(run.out, 1);
    const Info kept = infoLine(run.out, 2);
    // With an empty selection the count checks below would prove nothing.
    ASSERT_GT(before.flag1, 0);
    ASSERT_GT(before.flag2, 0);
    // For example, 5210 surfels with 400 in selection 1 must leave 4810.
    EXPECT_EQ(deleted.surfels, before.surfels - before.flag1);
    EXPECT_EQ(deleted.flag1, 0);
    EXPECT_EQ(deleted.flag2, before.flag2) << "the other selection stays whole";
    EXPECT_EQ(kept.surfels, before.flag2);
    EXPECT_EQ(kept.flag2, before.flag2);
    EXPECT_EQ(kept.flag1, 0);
    EXPECT_TRUE(run.out.contains(QString("status Deleted the %1 surfels of selection 1 from kitten").arg(before.flag1)))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(
        QString("status Kept the %1 surfels of selection 2 in kitten, removed %2").arg(before.flag2).arg(before.surfels - before.flag2)))
        << run.out.toStdString();
    EXPECT_EQ(bytesOf(path + "undone.ply"), bytesOf(path + "before.ply"));
    // A redo is measured against the file saved right after the delete, the undos against the one
    // saved before it.
    EXPECT_EQ(bytesOf(path + "redone.ply"), bytesOf(path + "deleted.ply"));
    EXPECT_EQ(bytesOf(path + "kept-undone.ply"), bytesOf(path + "before.ply"));
}

// What removes nothing is a bad line in a script, with the reason; in the window the same words go
// to the status bar (see below).
TEST(DeleteAndKeepTest, ARemovalThatWouldRemoveNothingOrEverythingIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(extractModel("data/points_3/kitten.off", folder.path()).isEmpty());
    struct Case
    {
        const char* name;
        QStringList lines;
        // A part of the message expected on the error output, not the whole of it.
        const char* reason;
    };
    const QStringList open = {"open data/points_3/kitten.off"};
    // Commands take a flag, messages give a selection's number: flags 1, 2 and 4 are selections 1,
    // 2 and 3, so "keep 4" is answered with "selection 3". For an argument that is no flag, the
    // message must at least quote it.
    const Case cases[] = {
        {"delete with nothing selected", open + QStringList{"delete 1"}, "Nothing was deleted: selection 1 of kitten is empty"},
        {"keep with nothing selected", open + QStringList{"keep 4"}, "Nothing was removed: selection 3 of kitten is empty"},
        {"keep everything", open + QStringList{"select 2 add all", "keep 2"}, "every surfel of kitten is in selection 2"},
        {"no object", {"delete 1"}, "There is no object to remove surfels from"},
        {"no selection's flag", open + QStringList{"delete 16"}, "16"},
        {"a word for a flag", open + QStringList{"keep head"}, "head"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditorRun run = runEditorScript(folder.path(), "refused.script", c.lines);
        // A script that runs through exits with 0, so 2 shows that the line was refused and not
        // passed over.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
    }
}

class SelectionCountsInTheWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is made.
        testApplication();
        ASSERT_TRUE(folder.isValid());
        kitten = extractModel("data/points_3/kitten.off", folder.path());
        ASSERT_FALSE(kitten.isEmpty());
        window = std::make_unique<MainWindow>();
        // A modal question would wait for an answer that nobody gives here.
        window->setDialogsAllowed(false);
        window->show();
        Scene::getInstance()->removeAllObjects();
        EditHistory::getInstance()->clear();
        label = window->findChild<QLabel*>("selectionCountLabel");
        list = window->findChild<QListWidget*>("objectList");
        watcher = window->findChild<SelectionCountWatcher*>();
        // A fatal failure in SetUp keeps the test body from running, so the tests use these
        // pointers unchecked.
        ASSERT_TRUE(label && list && watcher);
    }

    void TearDown() override
    {
        // The label, the list and the watcher belong to the window and must not be used after
        // this.
        window.reset();
        Scene::getInstance()->removeAllObjects();
        EditHistory::getInstance()->clear();
    }

    // A menu command as one step, the way a click on it is.
    void trigger(const char* action)
    {
        auto* found = window->findChild<QAction*>(action);
        ASSERT_TRUE(found) << action;
        // The step is opened and closed by hand because triggering the action directly bypasses
        // the user input that the editor's application turns into steps.
        EditHistory::getInstance()->beginStep();
        found->trigger();
        EditHistory::getInstance()->endStep();
        watcher->recount();
    }

    // Drops files on the window as a file manager would, and lets the queued opening run.
    void drop(const QList<QUrl>& urls)
    {
        auto* mime = new QMimeData;
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &dropped);
        QApplication::processEvents();
        // The events only point at the data, so it must outlive both of them and the queued
        // opening.
        delete mime;
    }

    QTemporaryDir folder;
    QString kitten;
    std::unique_ptr<MainWindow> window;
    QLabel* label = nullptr;
    QListWidget* list = nullptr;
    SelectionCountWatcher* watcher = nullptr;
};

TEST_F(SelectionCountsInTheWindowTest, TheStatusBarAndThePanelCountEachSelectionWhileItIsNotEmpty)
{
    ASSERT_TRUE(window->openFile(kitten, nullptr, false));
    watcher->recount();
    EXPECT_TRUE(label->isHidden()) << "nothing selected, nothing shown";
    EXPECT_EQ(list->item(0)->text().toStdString(), "kitten (5210 surfels)");

    trigger("selectAllAction");
    // The selected count is written in the locale's way, the total is not: with English grouping
    // the entry reads "kitten (5210 surfels; 5,210 in selection 1)".
    const QString all = QLocale().toString(5210);
    EXPECT_EQ(label->text(), all + " in selection 1");
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(list->item(0)->text(), "kitten (5210 surfels; " + all + " in selection 1)");

    // Delete takes them all: an object with no surfels stays and shows as empty, but is not saved
    // over its file as a file that would open nothing.
    trigger("deleteSelectedAction");
    EXPECT_EQ(list->item(0)->text().toStdString(), "kitten (0 surfels)");
    EXPECT_TRUE(label->isHidden());
    // Drawing an object without surfels has to work too.
    window->getRenderView()->renderNow();
    const QByteArray file = bytesOf(kitten);
    QString error;
    EXPECT_FALSE(window->saveActiveObject(kitten, false, &error));
    EXPECT_EQ(error.toStdString(), "kitten has no surfels left: nothing was saved (a file of no points would not open)");
    EXPECT_EQ(bytesOf(kitten), file);
    EXPECT_EQ(window->findChild<QAction*>("undoAction")->text().toStdString(), "&Undo Delete Selected");
    // The undo must restore the flags with the surfels, or the label would stay hidden.
    ASSERT_TRUE(window->undo());
    watcher->recount();
    EXPECT_EQ(label->text(), all + " in selection 1");

    // With nothing selected, Del says so and leaves the model and the history as they were.
    trigger("clearSelectionAction");
    // trigger() opens and closes a step even when the action changes nothing. The same text
    // afterwards shows that such an empty step is not kept.
    const QString undoBefore = window->findChild<QAction*>("undoAction")->text();
    trigger("deleteSelectedAction");
    EXPECT_EQ(StatusBar::getInstance()->getMessage().toStdString(), "Nothing was deleted: selection 1 of kitten is empty");
    EXPECT_EQ(Scene::getInstance()->getActiveObject()->getSurfelCollection()->getNofSurfels(), 5210u);
    EXPECT_EQ(window->findChild<QAction*>("undoAction")->text(), undoBefore);
}

TEST_F(SelectionCountsInTheWindowTest, DroppedFilesOpenAsWithFileOpenAndTheUnreadableOnesAreNamed)
{
    const QString damaged = folder.filePath("damaged.ply");
    {
        // The inner block closes the file, so its bytes are on disk before the drop. The header
        // promises 1000 vertices and no data follows.
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ply\nformat binary_little_endian 1.0\nelement vertex 1000\nproperty float x\nend_header\n");
    }
    drop({QUrl::fromLocalFile(kitten), QUrl::fromLocalFile(damaged), QUrl::fromLocalFile(kitten),
          QUrl("https://example.org/scan.ply")});
    Scene* scene = Scene::getInstance();
    // Four URLs were dropped. The kitten, given twice, makes two objects, the second renamed; the
    // damaged file and the web address make none, which gives the 2 in the status bar.
    ASSERT_EQ(scene->getNofObjects(), 2u) << "both readable files, each once";
    EXPECT_EQ(scene->getObject(1)->getName().toStdString(), "kitten (2)");
    // One fault carries the reasons for both failures, so it is taken once and searched twice.
    const ScriptedEditor::ScriptFault fault = window->takeScriptFault();
    EXPECT_TRUE(fault.message.contains("damaged.ply")) << fault.message.toStdString();
    EXPECT_TRUE(fault.message.contains("https://example.org/scan.ply is no file on this computer"))
        << fault.message.toStdString();
    EXPECT_TRUE(StatusBar::getInstance()->getMessage().startsWith("2 of the dropped files did not open"));
}

} // namespace
