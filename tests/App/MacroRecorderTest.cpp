#include "EditHistory.h"
#include "MacroRecorder.h"
#include "MainWindow.h"
#include "ModelArchive.h"
#include "RenderView.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "ScriptRunner.h"
#include "StatusBar.h"
#include "SyntheticInput.h"
#include "TestApplication.h"
#include "ToolManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpinBox>
#include <QWheelEvent>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QFileDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

int replay(const QString& script)
{
    QProcess editor;
    editor.start(SURFEL_STUDIO_EXE, {"--script", script, "--offscreen"});
    editor.waitForFinished(300000);
    return editor.exitStatus() == QProcess::NormalExit ? editor.exitCode() : -1;
}

} // namespace

// Records a session in a real window, then replays the macro twice: both replays must save the same
// bytes, and the same as the session itself.
TEST(MacroRecorderTest, ARecordedSessionReplaysToBitIdenticalFiles)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString model = extractModel("data/points_3/kitten.off", folder.path());
    ASSERT_FALSE(model.isEmpty());

    auto window = std::make_unique<MainWindow>();
    window->getRenderView()->setFixedSize(640, 480);
    window->show();
    QApplication::processEvents();

    MacroRecorder* recorder = window->getMacroRecorder();
    recorder->start();
    ASSERT_TRUE(window->openFile(model, nullptr, false));
    QApplication::processEvents();
    ToolManager::getInstance()->getToolButton("SelectionBrushTool")->click();
    SyntheticInput input(window->getRenderView());
    const auto settle = [] { QApplication::processEvents(); };
    input.move(QPointF(320, 240), Qt::NoButton, Qt::NoModifier);
    input.drag(Qt::LeftButton, QPointF(320, 240), QPointF(350, 250), 3, Qt::NoModifier, settle);
    ToolManager::getInstance()->getToolButton("NavigationTool")->click();
    input.drag(Qt::LeftButton, QPointF(300, 200), QPointF(330, 210), 3, Qt::NoModifier, settle);
    ASSERT_TRUE(window->saveActiveObject(folder.filePath("live.ply"), false));
    recorder->stop();

    const QString script = folder.filePath("macro.script");
    QString error;
    ASSERT_TRUE(recorder->saveTo(script, &error)) << error.toStdString();
    const QStringList lines = recorder->linesFor(folder.path());
    EXPECT_EQ(lines.value(0), "viewport 640 480");
    EXPECT_TRUE(lines.contains("open data/points_3/kitten.off")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("tool SelectionBrushTool"));
    EXPECT_TRUE(lines.contains("mouse press left 320 240"));
    EXPECT_TRUE(lines.contains("mouse move 330 243 left")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("save live.ply"));
    window.reset();

    // Replays write live.ply again; keep the session's own file to compare with.
    ASSERT_TRUE(QFile::rename(folder.filePath("live.ply"), folder.filePath("session.ply")));
    ASSERT_EQ(replay(script), 0);
    const QByteArray first = digestOf(folder.filePath("live.ply"));
    ASSERT_EQ(replay(script), 0);
    EXPECT_EQ(digestOf(folder.filePath("live.ply")), first);
    EXPECT_EQ(first, digestOf(folder.filePath("session.ply"))) << "the replay reproduces the session";
}

namespace {

// The mouse and key events that reach the render view, as the tools see them.
class EventLog : public QObject
{
public:
    QStringList events;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            events << QString("mouse %1 %2 %3 %4 %5 %6")
                          .arg(int(event->type()))
                          .arg(int(mouse->button()))
                          .arg(int(mouse->buttons()))
                          .arg(int(mouse->modifiers()))
                          .arg(mouse->position().x())
                          .arg(mouse->position().y());
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            events << QString("key %1 %2").arg(key->key()).arg(int(key->modifiers()));
            break;
        }
        default:
            break;
        }
        return false;
    }
};

} // namespace

// What the recorder writes, the runner reads back as the same events: every button with every
// set of modifiers, and keys with them.
TEST(MacroRecorderTest, RecordedButtonsModifiersAndKeysReplayAsTheSameEvents)
{
    testApplication();
    auto window = std::make_unique<MainWindow>();
    window->getRenderView()->setFixedSize(320, 240);
    window->show();
    window->showSampleModel();
    QApplication::processEvents();
    ASSERT_TRUE(ToolManager::getInstance()->activateTool("NavigationTool"));

    const Qt::KeyboardModifier modifiers[] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
    const auto play = [&](SyntheticInput& input) {
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
            for (int set = 0; set < 8; ++set) {
                Qt::KeyboardModifiers held = Qt::NoModifier;
                for (int m = 0; m < 3; ++m)
                    if (set & (1 << m))
                        held |= modifiers[m];
                input.press(button, QPointF(100 + set, 80), held);
                input.move(QPointF(110 + set, 90), button, held);
                input.release(button, QPointF(110 + set, 90), held);
            }
        for (const int key : {int(Qt::Key_F), int(Qt::Key_Z), int(Qt::Key_F1), int(Qt::Key_Home), int(Qt::Key_7)})
            input.key(key, Qt::ControlModifier | Qt::ShiftModifier);
    };

    EventLog live;
    window->getRenderView()->installEventFilter(&live);
    MacroRecorder* recorder = window->getMacroRecorder();
    recorder->start();
    SyntheticInput input(window->getRenderView());
    play(input);
    recorder->stop();
    window->getRenderView()->removeEventFilter(&live);

    EventLog replayed;
    window->getRenderView()->installEventFilter(&replayed);
    QTemporaryDir folder;
    {
        // The runner drives the window: it goes before the window does.
        ScriptRunner runner(window.get());
        ASSERT_EQ(runner.runLines(recorder->linesFor(folder.path()), folder.path(), "replay"), 0);
    }
    window->getRenderView()->removeEventFilter(&replayed);
    ASSERT_EQ(live.events.size(), 3 * 8 * 3 + 5);
    EXPECT_EQ(replayed.events, live.events);
    window.reset();
}

// A macro begins with what the session began from: it replays in a newly started editor to the
// same file although the file was open, the camera moved and the brush set before recording, and
// although the wheel and Edit > Invert came in between.
TEST(MacroRecorderTest, AMacroStartedMidSessionReplaysInAFreshEditor)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString model = extractModel("data/points_3/kitten.off", folder.path());
    ASSERT_FALSE(model.isEmpty());
    auto window = std::make_unique<MainWindow>();
    window->getRenderView()->setFixedSize(640, 480);
    window->show();
    ASSERT_TRUE(window->openFile(model, nullptr, false));
    SceneNavigator::rotateAboutAxis(Vector3D(0, 1, 0), 30.0f);
    ToolManager::getInstance()->getToolButton("SelectionBrushTool")->click();
    auto* radius = window->findChild<QSpinBox*>("brushRadiusSpinBox");
    ASSERT_TRUE(radius);
    radius->setValue(40);
    QApplication::processEvents();

    MacroRecorder* recorder = window->getMacroRecorder();
    recorder->start();
    SyntheticInput input(window->getRenderView());
    const auto settle = [] { QApplication::processEvents(); };
    QWheelEvent wheel(QPointF(320, 240), QPointF(320, 240), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->getRenderView(), &wheel);
    settle();
    input.drag(Qt::LeftButton, QPointF(300, 240), QPointF(360, 250), 4, Qt::NoModifier, settle);
    auto* invert = window->findChild<QAction*>("invertSelection2Action");
    ASSERT_TRUE(invert);
    invert->trigger();
    // A second stroke taken back with Edit > Undo, and an inversion undone and redone: the macro
    // must replay the menu's undo and redo too. (The stroke is one step, as the editor's
    // application makes a drag.)
    auto* undo = window->findChild<QAction*>("undoAction");
    auto* redo = window->findChild<QAction*>("redoAction");
    ASSERT_TRUE(undo && redo);
    EditHistory::getInstance()->beginStep();
    input.drag(Qt::LeftButton, QPointF(250, 200), QPointF(300, 330), 6, Qt::NoModifier, settle);
    EditHistory::getInstance()->endStep();
    undo->trigger();
    invert->trigger();
    undo->trigger();
    redo->trigger();
    ASSERT_TRUE(window->saveActiveObject(folder.filePath("live.ply"), false));
    recorder->stop();
    const QString script = folder.filePath("macro.script");
    QString error;
    ASSERT_TRUE(recorder->saveTo(script, &error)) << error.toStdString();
    EXPECT_EQ(recorder->linesFor(folder.path()).filter(QRegularExpression("^(undo|redo)$")),
              (QStringList{"undo", "undo", "redo"}));
    window.reset();

    ASSERT_TRUE(QFile::rename(folder.filePath("live.ply"), folder.filePath("session.ply")));
    ASSERT_EQ(replay(script), 0);
    EXPECT_EQ(digestOf(folder.filePath("live.ply")), digestOf(folder.filePath("session.ply")))
        << "the fresh replay differs from the session";
}

// Macro > Run from the menu: the click that chose the script ends its step first, and each
// command of the script is a step of its own, as on the command line, so that the script's own
// undo finds the command before it. (Run inside the click's step, the undo found nothing.) A
// script that stops says why in the status bar, where a user of the window looks.
TEST(MacroRecorderTest, AMacroRunFromTheMenuUndoesItsOwnCommandsAndSaysWhyItStopped)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString model = extractModel("data/points_3/kitten.off", folder.path());
    ASSERT_FALSE(model.isEmpty());
    const auto scriptOf = [&](const char* name, const char* text) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };

    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(window->openFile(model, nullptr, false));
    auto* run = window->findChild<QAction*>("runMacroAction");
    ASSERT_TRUE(run);
    const auto runFromMenu = [&](const QString& script) {
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->selectFile(script);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        // The click on the menu item, one step as the editor's application makes it.
        EditHistory::getInstance()->beginStep();
        run->trigger();
        EditHistory::getInstance()->endStep();
        QApplication::processEvents();
        return StatusBar::getInstance()->getMessage();
    };

    EXPECT_EQ(runFromMenu(scriptOf("undoes.script", "select 1 add all\nselect 2 add all\nundo\n")),
              QString("Ran undoes.script"));
    std::size_t first = 0, second = 0, all = 0;
    for (const SurfelInterface& s : *Scene::getInstance()->getActiveObject()->getSurfelCollection()) {
        first += s.isFlagOn(1);
        second += s.isFlagOn(2);
        ++all;
    }
    EXPECT_EQ(first, all);
    EXPECT_EQ(second, 0u) << "the script's undo took back its second selection";

    EXPECT_EQ(runFromMenu(scriptOf("bad.script", "view fit\nfrobnicate 3\n")),
              QString("Stopped: bad.script:2: unknown command \"frobnicate\""));

    // The macro's view size holds inside the window; the window stays where and as it was.
    const QRect geometry = window->geometry();
    const QString shot = folder.filePath("shot.png");
    EXPECT_EQ(runFromMenu(scriptOf("sized.script", "viewport 320 240\nscreenshot shot.png\n")),
              QString("Ran sized.script"));
    EXPECT_EQ(QImage(shot).size(), QSize(320, 240));
    EXPECT_EQ(window->geometry(), geometry);
    window.reset();
}
