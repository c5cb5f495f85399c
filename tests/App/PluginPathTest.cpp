// Plug-in folders named in SURFEL_STUDIO_PLUGIN_PATH, through the real editor.
#include "EditorRun.h"

#include <QDir>
#include <QFile>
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
