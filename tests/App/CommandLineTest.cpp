// What the editor says about itself on the command line, before any window opens.
#include "EditorRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs the built editor as a separate process and judges it by its exit code, its two output
// streams and the settings file it leaves. The first and last tests start it through QProcess, the
// two between through runEditorScript with a list of script lines. Tests that need a model write a
// point cloud into a temporary folder of their own. The two concerned with settings point
// XDG_CONFIG_HOME at a second temporary folder while the editor runs, and put the old value back
// before they check the run.
TEST(CommandLineTest, HelpVersionAndBadOptions)
{
    const struct
    {
        QStringList arguments;
        int exitCode;
        // out and err are looked for inside the streams, so a row quotes just a telling part, such
        // as "--script FILE" from the help text.
        const char* out;
        const char* err;
    } cases[] = {
        {{"--version"}, 0, "surfel-studio " TEST_VERSION "\n", ""},
        {{"--help"}, 0, "--script FILE", ""},
        {{"-h"}, 0, "SURFEL_STUDIO_PLUGIN_PATH", ""},
        {{"--bogus"}, 2, "", "surfel-studio: unknown option --bogus\nusage: surfel-studio"},
        {{"--script"}, 2, "", "--script needs a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess editor;
        editor.start(SURFEL_STUDIO_EXE, c.arguments);
        ASSERT_TRUE(editor.waitForFinished(60000));
        EXPECT_EQ(editor.exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(editor.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(editor.readAllStandardError());
        EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
        // Success must leave the error stream completely empty, which the search above cannot
        // show.
        if (c.exitCode == 0) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        }
    }
}

// A scripted session is a program's, not the user's: the files it opens and saves stay out of the
// user's File > Open Recent.
TEST(CommandLineTest, AScriptedSessionLeavesOpenRecentAlone)
{
    QTemporaryDir folder, settings;
    ASSERT_TRUE(folder.isValid() && settings.isValid());
    {
        // The inner scope closes the file, which flushes it to disk before the editor reads it.
        QFile cloud(QDir(folder.path()).filePath("cloud.xyz"));
        ASSERT_TRUE(cloud.open(QIODevice::WriteOnly));
        cloud.write("0 0 0\n1 0 0\n0 1 0\n1 1 0\n0.5 0.5 0.1\n");
    }
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; isNull below tells them apart, so the environment comes back exactly as it was.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    // The three names cover the ways into the list: cloud.xyz is only opened, again.ply only
    // saved, sample.ply both.
    const EditorRun run = runEditorScript(folder.path(), "recent.script",
                                          {"open cloud.xyz", "save sample.ply", "open sample.ply", "save again.ply"});
    if (configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);
    // A failing ASSERT returns from the test at once, so it has to wait until the variable is
    // restored.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile conf(QDir(settings.path()).filePath("Surfel Studio/Surfel Studio.conf"));
    // A settings file that was never written reads as empty and passes: it lists no recent files
    // either.
    const QByteArray written = conf.open(QIODevice::ReadOnly) ? conf.readAll() : QByteArray();
    EXPECT_FALSE(written.contains("cloud.xyz")) << written.toStdString();
    EXPECT_FALSE(written.contains("sample.ply")) << written.toStdString();
    EXPECT_FALSE(written.contains("again.ply")) << written.toStdString();
}

// A budget setting that is no whole number of megabytes gives way to the default with a warning:
// the history still undoes.
TEST(CommandLineTest, ABadHistoryBudgetFallsBackToTheDefault)
{
    // In turn: no number, a negative one, one in exponent notation, and the largest unsigned
    // 64-bit value, which has only digits but overflows once megabytes are turned into bytes.
    for (const char* bad : {"abc", "-5", "1e3", "18446744073709551615"}) {
        SCOPED_TRACE(bad);
        QTemporaryDir folder, settings;
        ASSERT_TRUE(folder.isValid() && settings.isValid());
        // Opening a QFile for writing does not create missing folders, so the settings folder has
        // to exist first.
        ASSERT_TRUE(QDir(settings.path()).mkpath("Surfel Studio"));
        {
            QFile conf(QDir(settings.path()).filePath("Surfel Studio/Surfel Studio.conf"));
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write(QByteArray("[editHistory]\nmemoryBudgetMB=") + bad + "\n");
            QFile cloud(QDir(folder.path()).filePath("cloud.xyz"));
            ASSERT_TRUE(cloud.open(QIODevice::WriteOnly));
            cloud.write("0 0 0\n1 0 0\n0 1 0\n1 1 0\n0.5 0.5 0.1\n");
        }
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
        // Undoing the selection shows that the history still records steps; the status line then
        // names the step undone.
        const EditorRun run = runEditorScript(folder.path(), "budget.script",
                                              {"open cloud.xyz", "select 1 add all", "undo", "status"});
        if (configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("editHistory/memoryBudgetMB")) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("status Undid Select All")) << run.out.toStdString();
    }
}

// Under any address-space limit the editor either runs the session with the threads the room
// holds, or stops at once with a message that says why; it neither hangs nor aborts.
TEST(CommandLineTest, UnderAnAddressSpaceLimitTheEditorRunsOrSaysWhyNot)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        QFile cloud(QDir(folder.path()).filePath("cloud.xyz"));
        ASSERT_TRUE(cloud.open(QIODevice::WriteOnly));
        // A grid 50 wide and 40 deep with heights cycling through 0, 1 and 2: i = 123 gives "23 2
        // 0".
        for (int i = 0; i < 2000; ++i)
            cloud.write(QByteArray::number(i % 50) + " " + QByteArray::number(i / 50) + " " + QByteArray::number((i * 7) % 3) + "\n");
        QFile script(QDir(folder.path()).filePath("limited.script"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("viewport 320 240\nopen cloud.xyz\nrender\nselect 1 add all\nundo\ninfo\n");
    }
    // No limit is tied to an outcome; the checks below accept either one at each size.
    for (const int megabytes : {120, 200, 300, 700, 1024}) {
        SCOPED_TRACE(megabytes);
        QProcess editor;
        editor.setWorkingDirectory(folder.path());
        // ulimit -v counts in units of 1024 bytes, so 120 megabytes becomes 122880. The limit
        // survives exec, which replaces the shell, so the exit status seen here is the editor's
        // own. "$0" is the argument after the command string, the editor's path, quoted in case it
        // holds spaces.
        editor.start("/bin/sh", {"-c", QString("ulimit -v %1 && exec \"$0\" --script limited.script --offscreen")
                                           .arg(megabytes * 1024),
                                 SURFEL_STUDIO_EXE});
        ASSERT_TRUE(editor.waitForFinished(60000)) << "it hangs";
        // Checked before the exit code, which means nothing after a crash; an abort is reported as
        // a crash too.
        ASSERT_EQ(editor.exitStatus(), QProcess::NormalExit) << "it crashed";
        const QString out = QString::fromLocal8Bit(editor.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(editor.readAllStandardError());
        // Exit code 1 is the one failure accepted, and only with the message naming the limit; any
        // other code must be 0, with all 2000 points loaded.
        if (editor.exitCode() == 1) {
            EXPECT_TRUE(err.contains("the address-space limit (ulimit -v)")) << err.toStdString();
        } else {
            EXPECT_EQ(editor.exitCode(), 0) << err.toStdString();
            EXPECT_TRUE(out.contains("object 0 cloud surfels 2000")) << out.toStdString();
        }
    }
}
