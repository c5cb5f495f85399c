// Plug-in folders named in SURFEL_STUDIO_PLUGIN_PATH, through the real editor.
#include "EditorRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A relative folder is one under where the editor was started, although it then moves to its data
// folder; a folder anyone can write to is skipped, and the status bar says so.
TEST(PluginPathTest, RelativeFoldersAreFromTheStartFolderAndOpenFoldersAreRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir start(folder.path());
    ASSERT_TRUE(start.mkdir("mine") && start.mkdir("open"));
    const QString plugin = QString(TEST_PLUGIN_DIR) + "/libRecordingTool.so";
    ASSERT_TRUE(QFile::copy(plugin, start.filePath("mine/libRecordingTool.so")));
    ASSERT_TRUE(QFile::copy(plugin, start.filePath("open/libOtherRecordingTool.so")));
    ASSERT_TRUE(QFile::setPermissions(start.filePath("open"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                                  | QFileDevice::WriteOther | QFileDevice::ExeOther));

    const bool wasSet = qEnvironmentVariableIsSet("SURFEL_STUDIO_PLUGIN_PATH");
    const QByteArray previous = qgetenv("SURFEL_STUDIO_PLUGIN_PATH");
    qputenv("SURFEL_STUDIO_PLUGIN_PATH", "open:mine");
    const EditorRun run = runEditorScript(folder.path(), "plugins.script", {"status", "tool RecordingTool"});
    if (wasSet)
        qputenv("SURFEL_STUDIO_PLUGIN_PATH", previous);
    else
        qunsetenv("SURFEL_STUDIO_PLUGIN_PATH");

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("status Skipping plug-in folder " + QDir(start.filePath("open")).canonicalPath()
                                 + ": anyone can write to it."))
        << run.out.toStdString();
}

namespace {

// Runs a session with the plug-in folders given and a data folder of its own (where the loading
// marker lives), the settings folder too.
struct IsolatedRun
{
    QTemporaryDir folder, data, config;

    EditorRun run(const QString& pluginPath, const QStringList& lines, const QStringList& extra = {})
    {
        const QByteArray saved[] = {qgetenv("SURFEL_STUDIO_PLUGIN_PATH"), qgetenv("XDG_DATA_HOME"),
                                    qgetenv("XDG_CONFIG_HOME")};
        qputenv("SURFEL_STUDIO_PLUGIN_PATH", pluginPath.toLocal8Bit());
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const QString path = QDir(folder.path()).filePath("session.script");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(lines.join("\n").toUtf8() + "\n");
        file.close();
        QProcess editor;
        editor.setWorkingDirectory(folder.path());
        editor.start(SURFEL_STUDIO_EXE, QStringList{"--script", path, "--offscreen"} + extra);
        EditorRun result;
        if (editor.waitForFinished(120000)) {
            result.exitCode = editor.exitStatus() == QProcess::NormalExit ? editor.exitCode() : -1;
            result.out = QString::fromLocal8Bit(editor.readAllStandardOutput());
            result.err = QString::fromLocal8Bit(editor.readAllStandardError());
        }
        const char* names[] = {"SURFEL_STUDIO_PLUGIN_PATH", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
        for (int i = 0; i < 3; ++i)
            saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
        return result;
    }
};

// A plug-in that throws as it creates its tool is skipped with a message naming it; the editor
// starts and its other tools work.
TEST(PluginPathTest, APlugInThatThrowsAsItStartsIsSkippedByName)
{
    IsolatedRun isolated;
    const QString throwing = QString(TEST_FAILING_PLUGIN_DIR) + "/throwing";
    const EditorRun run = isolated.run(throwing, {"status", "info"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("libThrowingTool.so: it failed as it started (the probe will not start).")) << run.out.toStdString();
}

// A plug-in that ends the process as it starts: that start is lost, but the next one skips it and
// says why, as long as its file is the same; --no-plugins starts without any.
TEST(PluginPathTest, APlugInTheEditorDidNotSurviveIsSkippedAtTheNextStart)
{
    IsolatedRun isolated;
    const QString crashing = QString(TEST_FAILING_PLUGIN_DIR) + "/crashing";
    const EditorRun first = isolated.run(crashing, {"status"});
    EXPECT_NE(first.exitCode, 0) << "the probe ends the editor";
    const EditorRun second = isolated.run(crashing, {"status", "info"});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("libCrashingTool.so: the editor stopped while it was loading it before"))
        << second.out.toStdString();
    const EditorRun third = isolated.run(crashing, {"status"});
    EXPECT_EQ(third.exitCode, 0) << third.err.toStdString();

    const EditorRun without = isolated.run(TEST_PLUGIN_DIR, {"tool RecordingTool"}, {"--no-plugins"});
    EXPECT_EQ(without.exitCode, 2) << "no plug-in, no RecordingTool";
    const EditorRun with = isolated.run(TEST_PLUGIN_DIR, {"tool RecordingTool"});
    EXPECT_EQ(with.exitCode, 0) << with.err.toStdString();
}

} // namespace

namespace {

// A folder of many entries, some of them broken libraries: each broken one is named on stderr,
// and the status bar says how many in one line.
TEST(PluginPathTest, ManyWarningsMakeOneStatusLine)
{
    IsolatedRun isolated;
    QTemporaryDir many;
    ASSERT_TRUE(many.isValid());
    for (int i = 0; i < 2000; ++i) {
        QFile file(QDir(many.path()).filePath(QString("entry%1.txt").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (int i = 0; i < 3; ++i) {
        QFile broken(QDir(many.path()).filePath(QString("libBroken%1.so").arg(i)));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
    }
    const EditorRun run = isolated.run(many.path(), {"status"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("status 3 plug-in warnings (all on the terminal); the first: Skipping plug-in "))
        << run.out.toStdString();
    EXPECT_EQ(run.out.count('\n'), 1) << "one line";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(run.err.contains(QString("libBroken%1.so").arg(i))) << run.err.toStdString();
}

} // namespace
