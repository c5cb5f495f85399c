#include "MacroRecorder.h"
#include "MainWindow.h"
#include "ModelArchive.h"
#include "RenderView.h"
#include "Scene.h"
#include "SyntheticInput.h"
#include "TestApplication.h"
#include "ToolManager.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
