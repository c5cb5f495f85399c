/*
 * Runs the editor on small scripts and judges it from outside, by its exit code, its output and
 * the files it leaves behind. Each test starts with a fresh temporary folder holding the kitten
 * model, and the scripts name their files relative to the folder they lie in. The tests expect
 * exit code 0 for a finished script, 1 when a file cannot be opened or saved, and 2 for a line
 * that is wrong in itself. Errors are matched by their text, which mostly includes the script's
 * name and the number of the line that stopped it.
 */
#include "EditorRun.h"
#include "ModelArchive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

EditorRun runScript(const QString& folder, const QString& name, const QStringList& lines)
{
    return runEditorScript(folder, name, lines);
}

// A file that cannot be opened gives an empty array, while an empty file still gives a 32-byte
// digest. So isEmpty() on the result tells whether the file could be read, and two unreadable
// files compare equal.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// GoogleTest builds a new fixture for each test, so files with the same name, such as
// session.script, never carry over from one test to the next.
class ScriptSessionTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test's body from running, so the tests may rely on both the
    // folder and the model being there.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        kitten = extractModel("data/points_3/kitten.off", folder.path());
        ASSERT_FALSE(kitten.isEmpty()) << "the libcgal-demo data archive is missing";
    }

    // Removes itself and what it holds when the fixture is destroyed.
    QTemporaryDir folder;
    // Path of the extracted model, for tests that copy it or whose script lies in another folder;
    // other scripts write data/points_3/kitten.off.
    QString kitten;
};

} // namespace

TEST_F(ScriptSessionTest, OpensSelectsNavigatesAndReports)
{
    // Selection 1 takes in the box of +-1000 and then loses the part below z = 0, so some surfels
    // keep flag 1 and others do not. Selection 2 is filled and emptied again, so flag2 must be
    // back at 0 in the last report.
    const EditorRun run = runScript(folder.path(), "session.script",
                              {"# a first look at the kitten",
                               "viewport 640 480",
                               "open data/points_3/kitten.off",
                               "info",
                               "select 1 add box -1000 -1000 -1000 1000 1000 1000",
                               "select 1 remove box -1000 -1000 -1000 1000 1000 0",
                               "select 2 add sphere 0 0 0 1000",
                               "select 2 remove all",
                               "tool NavigationTool",
                               "drag left 320 240 360 250 4",
                               "view rotate 0 1 0 30",
                               "render",
                               "screenshot shot.png",
                               "status",
                               "info"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // Each info prints two lines, the object and the active index, and status prints one: 2 + 1 +
    // 2 = 5. The other commands must print nothing, or the indices used below would shift.
    ASSERT_EQ(lines.size(), 5) << run.out.toStdString();
    // Matches both info reports: it captures the surfel count and the flag 1 count and holds the
    // other flags at 0.
    const QRegularExpression objectLine("^object 0 kitten surfels (\\d+) flag1 (\\d+) flag2 0 flag4 0 flag16 0$");
    const QRegularExpressionMatch first = objectLine.match(lines[0]);
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    EXPECT_GT(first.captured(1).toInt(), 1000);
    EXPECT_EQ(first.captured(2).toInt(), 0);
    EXPECT_EQ(lines[1], "active 0");
    EXPECT_TRUE(lines[2].startsWith("status ")) << lines[2].toStdString();
    const QRegularExpressionMatch last = objectLine.match(lines[3]);
    ASSERT_TRUE(last.hasMatch()) << lines[3].toStdString();
    const int fixed = last.captured(2).toInt();
    EXPECT_GT(fixed, 0) << "the upper half is selected";
    EXPECT_LT(fixed, last.captured(1).toInt());
    EXPECT_EQ(lines[4], "active 0");

    const QImage shot(QDir(folder.path()).filePath("shot.png"));
    // The viewport command sets the picture's size. It is asserted first because the pixels read
    // next must lie inside the image.
    ASSERT_EQ(shot.size(), QSize(640, 480));
    // (320, 240) is the centre of the 640 x 480 picture and (2, 2) a corner, taken as background.
    EXPECT_NE(shot.pixel(320, 240), shot.pixel(2, 2)) << "the model shows in the middle of the view";
}

TEST_F(ScriptSessionTest, ErrorsStopTheScriptWithTheLineAndTheCode)
{
    struct Case
    {
        QStringList lines;
        int exitCode;
        // Searched for anywhere in the error output, so a case can give just the part that tells
        // its error from others.
        const char* inMessage;
    };
    // 2147483647 has all of its low 31 bits set, so it includes 16 and 1024. In the first case the
    // valid info line comes before the bad one, which shows that the reported number is the line's
    // own and not always 1.
    const Case cases[] = {
        {{"info", "jump 3"}, 2, "session.script:2: unknown command"},
        {{"viewport 640 four"}, 2, "\"four\" is not a whole number"},
        {{"select 1 add cube 0 0 0"}, 2, "not all, box, sphere, rect or lasso"},
        {{"select 2147483647 add all"}, 2, "flag 2147483647 takes in 16 or 1024, which the editor keeps to show zombies"},
        {{"tool NoSuchTool"}, 2, "no tool \"NoSuchTool\""},
        {{"mouse press sideways 1 2"}, 2, "not left, middle or right"},
        {{"open missing.ply"}, 1, "missing.ply"},
        {{"open empty.ply"}, 1, "empty.ply"},
        {{"open huge.ply"}, 1, "huge.ply"},
        {{"open data"}, 1, "data"},
        {{"open data/points_3/kitten.off", "save no/such/folder/out.ply"}, 1, "session.script:2:"},
    };
    // The temporary QFile creates the file and closes it at the end of the statement, leaving zero
    // bytes.
    QFile(QDir(folder.path()).filePath("empty.ply")).open(QIODevice::WriteOnly);
    QFile huge(QDir(folder.path()).filePath("huge.ply"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The header announces 2000000000 vertices of three 4-byte floats, 24000000000 bytes, but only
    // two bytes follow. Opening it must end in an error and not in an attempt to hold that many.
    // The text contains no null byte, so this overload of write() takes all of it.
    huge.write("ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\n"
               "property float y\nproperty float z\nend_header\n\x01\x02");
    // Flushes the buffered bytes to disk before the editor, a separate process, reads the file.
    huge.close();
    for (const Case& c : cases) {
        const EditorRun run = runScript(folder.path(), "session.script", c.lines);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.lines.join(" | ").toStdString() << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.inMessage)) << run.err.toStdString();
    }
}

TEST_F(ScriptSessionTest, ARecordingReplaysToTheSameFile)
{
    // The lines the macro recorder writes for: open, brush a selection, drag the view, save.
    const QStringList recording = {"viewport 640 480",
                                   "tool NavigationTool",
                                   "open data/points_3/kitten.off",
                                   "tool SelectionBrushTool",
                                   "set selection2RadioButton on",
                                   "set brushRadiusSpinBox 30",
                                   "mouse move 320 240",
                                   "mouse press left 320 240",
                                   "mouse move 330 245 left",
                                   "mouse move 340 250 left",
                                   "mouse release left 340 250",
                                   "tool NavigationTool",
                                   "mouse press left 300 200",
                                   "mouse move 320 210 left",
                                   "mouse release left 320 210",
                                   "save out.ply"};
    const EditorRun once = runScript(folder.path(), "recorded.script", recording);
    ASSERT_EQ(once.exitCode, 0) << once.err.toStdString();
    // Taken before the second run, which writes over the same out.ply.
    const QByteArray first = digestOf(QDir(folder.path()).filePath("out.ply"));
    // Without this, two unreadable files would pass as the same result.
    ASSERT_FALSE(first.isEmpty());
    const EditorRun twice = runScript(folder.path(), "recorded.script", recording);
    ASSERT_EQ(twice.exitCode, 0) << twice.err.toStdString();
    EXPECT_EQ(digestOf(QDir(folder.path()).filePath("out.ply")), first);

    // Equal digests would also come from two runs in which the brush did nothing, so a third run
    // opens the saved file and counts the surfels of selection 2.
    const EditorRun info = runScript(folder.path(), "check.script", {"open out.ply", "info"});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    const QRegularExpressionMatch match = QRegularExpression("flag2 (\\d+)").match(info.out);
    ASSERT_TRUE(match.hasMatch()) << info.out.toStdString();
    EXPECT_GT(match.captured(1).toInt(), 0) << "the brush stroke was saved";
}

// A script never waits for a person and no value can overflow: every such line stops the session
// as a bad line, naming the line and what to do instead.
TEST_F(ScriptSessionTest, HostileLinesStopAsBadLinesAndNothingWaits)
{
    const QString oni = extractModel("data/points_3/oni.ply", folder.path());
    // A file the editor reads (by its contents) but has no writer for (no extension).
    ASSERT_TRUE(QFile::copy(kitten, folder.filePath("kitten")));
    ASSERT_FALSE(oni.isEmpty());
    struct Case
    {
        QStringList lines;
        // Holds the reason and, where there is one, the advice on what to write instead, so
        // rewording a message in the editor means changing it here too.
        const char* message;
    };
    // Several values sit just past a limit: a menu of two items has items 0 and 1, so 2 is the
    // first missing one, and 100 is the first value above 1..99. Others are far out, such as -3e9,
    // which does not fit in a 32-bit int. Where set-up lines come first, the expected line number
    // counts them.
    const Case cases[] = {
        {{"open data/points_3/kitten.off", "mouse press left -3e9 0"}, "session.script:2: mouse: the pixel coordinate -3e9 lies beyond +-1000000"},
        {{"drag left 0 0 10 10 200000"}, "session.script:1: drag: 200000 steps are more than 100000"},
        {{"mouse move nan 1"}, "session.script:1: mouse: \"nan\" is not a finite number"},
        {{"open data/points_3/kitten.off", "drag-from 0 0 0 left 2e6 0 3"}, "session.script:2: drag-from: the pixel coordinate 2e6 lies beyond +-1000000"},
        {{"view rotate 0 1 0 inf"}, "session.script:1: view: \"inf\" is not a finite number"},
        {{"key F1"}, "session.script:1: key: Help > How to Use opens a window that nobody closes in a script"},
        {{"key o ctrl"}, "session.script:1: key: File > Open shows a file dialog, which nobody answers in a script: use \"open PATH\" instead"},
        {{"open kitten", "key s ctrl"},
         "session.script:2: key: File > Save asks for a file name for kitten in a dialog, which nobody answers in a script: "
         "use \"save PATH [ascii]\" instead"},
        {{"open data/points_3/oni.ply", "key s ctrl"},
         "session.script:2: key: File > Save would ask before writing over oni.ply, which holds what saving cannot keep "
         "(double-precision coordinates): use \"save PATH [ascii]\" to choose"},
        {{"ju\x1b[2Jmp"}, "session.script:1: unknown command \"ju\\x1B[2Jmp\""},
        {{"drag left 0 0 10 10 0"}, "session.script:1: drag: the number of steps must be at least 1"},
        {{"open data/points_3/kitten.off", "select 1 add box -10 -10 -10 10 -0.25 10",
          "select 2 add box -10 0.3 -10 10 10 10", "tool DeformerTool", "menu 2"},
         "session.script:5: menu: item 2 does not exist (the menu has 2)"},
        {{"open data/points_3/kitten.off", "select 1 add box -10 -10 -10 10 -0.25 10",
          "select 2 add box -10 0.3 -10 10 10 10", "tool DeformerTool", "set fairingIterationsSpinBox 100"},
         "session.script:5: set: 100 lies outside 1..99"},
    };
    // Ctrl+S on oni.ply must be refused before anything is written, so the digest from before the
    // runs is compared with the one after them.
    const QByteArray oniBefore = digestOf(oni);
    for (const Case& c : cases) {
        const EditorRun run = runScript(folder.path(), "session.script", c.lines);
        EXPECT_EQ(run.exitCode, 2) << c.lines.join(" | ").toStdString() << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        // ESC followed by [2J clears a terminal, so the message has to show that byte as the four
        // characters \x1B.
        EXPECT_FALSE(run.err.contains('\x1b')) << "control characters are escaped";
    }
    EXPECT_EQ(digestOf(oni), oniBefore);
}

// These lines are well formed and fail because of the file they name, hence exit code 1 and not 2.
TEST_F(ScriptSessionTest, OnlyRegularFilesAreOpenedOrSavedOver)
{
    const QByteArray base = QFile::encodeName(folder.path()) + "/";
    // Opening a FIFO blocks until something opens its other end, so the editor has to look at the
    // file's type before it opens it.
    ASSERT_EQ(mkfifo(base + "pipe.ply", 0644), 0);
    // Creating a device node takes root's rights and can fail even then, so the flag records
    // whether null.ply exists. The numbers 1, 3 are those of Linux's /dev/null.
    const bool device = geteuid() == 0 && mknod(base + "null.ply", S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case
    {
        QStringList lines;
        const char* message;
    };
    const Case cases[] = {
        {{"open pipe.ply"}, "session.script:1: pipe.ply: is a FIFO (named pipe), not a regular file"},
        {{"open /dev/zero"}, "session.script:1: zero: is a character device, not a regular file"},
        {{"open data/points_3/kitten.off", "save pipe.ply"}, "session.script:2: cannot save pipe.ply: it is a FIFO (named pipe), not a regular file"},
        {{"open data/points_3/kitten.off", "screenshot pipe.ply"}, "session.script:2: cannot save pipe.ply: it is a FIFO (named pipe), not a regular file"},
        {{"open data/points_3/kitten.off", "save null.ply"}, "session.script:2: cannot save null.ply: it is a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        // Leaves out just the case that needs the created node; /dev/zero is there for any user.
        if (!device && c.lines.join(" ").contains("null.ply"))
            continue;
        const EditorRun run = runScript(folder.path(), "session.script", c.lines);
        EXPECT_EQ(run.exitCode, 1) << c.lines.join(" | ").toStdString() << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    // A save that replaced its target with a new file would leave a regular file under the name.
    // lstat looks at the entry itself, so the checks show that the FIFO and the device are still
    // what they were.
    struct stat status{};
    ASSERT_EQ(lstat(base + "pipe.ply", &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    if (device) {
        ASSERT_EQ(lstat(base + "null.ply", &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
    }
}

// A script names any file, UTF-8 or not: its lines are read as bytes and reach the system as such.
TEST_F(ScriptSessionTest, FileNamesThatAreNotUtf8OpenAndSave)
{
    // Paths are joined as bytes and passed to the C functions. The byte 0xE9 opens a three-byte
    // sequence in UTF-8, and neither the dot nor the space after it can continue one, so the names
    // are not valid UTF-8. The C++ escape \xe9 also ends there; a hex digit in that place would
    // become part of it.
    const QByteArray base = QFile::encodeName(folder.path()) + "/";
    std::FILE* model = std::fopen(base + "caf\xe9.xyz", "w");
    ASSERT_TRUE(model);
    // Four points, which the info line must report as "surfels 4".
    std::fputs("0 0 0\n1 0 0\n0 1 0\n1 1 0\n", model);
    std::fclose(model);
    std::FILE* script = std::fopen(base + "latin1.script", "w");
    ASSERT_TRUE(script);
    // Written with stdio because runScript takes its lines as QString, which holds characters and
    // not these raw bytes. The last line names a file that does not exist, so its error message
    // shows how such a name is printed.
    std::fputs("open caf\xe9.xyz\ninfo\nsave caf\xe9 copy.ply\nopen caf\xe9\x01.xyz\n", script);
    std::fclose(script);
    QProcess editor;
    editor.start(SURFEL_STUDIO_EXE, {"--script", QDir(folder.path()).filePath("latin1.script"), "--offscreen"});
    // Waits up to five minutes; a timeout returns false and fails the test.
    ASSERT_TRUE(editor.waitForFinished(300000));
    const QString out = QString::fromUtf8(editor.readAllStandardOutput());
    const QString err = QString::fromUtf8(editor.readAllStandardError());
    EXPECT_EQ(editor.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(out.startsWith("object 0 caf\\xE9 surfels 4 ")) << out.toStdString();
    EXPECT_TRUE(err.contains("latin1.script:4: caf\\xE9\\x01.xyz: no such file")) << err.toStdString();
    struct stat status{};
    EXPECT_EQ(stat(base + "caf\xe9 copy.ply", &status), 0) << "saved under the very name";
    for (const char* name : {"caf\xe9.xyz", "caf\xe9 copy.ply"})
        ::unlink(base + name); // QTemporaryDir could not name them to remove them
}

// Qt takes a path that begins with a colon for one in its resource system, so such a name must be
// joined to the script's folder before it is used as a file.
TEST_F(ScriptSessionTest, NamesBeginningWithAColonAreFilesInTheScriptsFolder)
{
    // The editor runs in the test's folder and the script lies in a folder below it, so a name resolved
    // against the working folder instead of the script's lands in the wrong place.
    ASSERT_TRUE(QDir(folder.path()).mkdir("scripts"));
    const QString scripts = QDir(folder.path()).filePath("scripts");
    // The model is opened by the path extractModel returned, since data/points_3 lies beside the
    // scripts folder and not in it.
    const EditorRun run = runScript(folder.path(), "scripts/colon.script",
                                    {"open " + kitten, "save :copy.xyz", "screenshot :shot.png", "open :copy.xyz", "info"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(scripts + "/:copy.xyz"));
    EXPECT_TRUE(QFileInfo::exists(scripts + "/:shot.png"));
    // The working folder must stay free of both files, which shows that the names were not
    // resolved against it.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/:copy.xyz"));
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/:shot.png"));
    // The kitten is object 0, so the reopened copy is object 1. Its name keeps the colon and loses
    // the extension.
    EXPECT_TRUE(run.out.contains("object 1 :copy surfels ")) << run.out.toStdString();
}
