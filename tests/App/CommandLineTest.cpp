// What the editor says about itself on the command line, before any window opens.
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

// Starts the editor as a separate process for each row of a table and compares its exit code and
// both output streams with that row. The expected texts are substrings, so the rest of the wording
// may change freely.
TEST(CommandLineTest, HelpVersionAndBadOptions)
{
    const struct
    {
        QStringList arguments;
        int exitCode;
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
        // This is false after 60 seconds without an exit.
        ASSERT_TRUE(editor.waitForFinished(60000));
        EXPECT_EQ(editor.exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(editor.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(editor.readAllStandardError());
        EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
        // A substring match can't show that a stream stayed silent, so successful runs also need
        // an empty error stream.
        if (c.exitCode == 0) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        }
    }
}
