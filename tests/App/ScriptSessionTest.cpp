#include "EditorRun.h"
#include "ModelArchive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

EditorRun runScript(const QString& folder, const QString& name, const QStringList& lines)
{
    return runEditorScript(folder, name, lines);
}

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class ScriptSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        kitten = extractModel("data/points_3/kitten.off", folder.path());
        ASSERT_FALSE(kitten.isEmpty()) << "the libcgal-demo data archive is missing";
    }

    QTemporaryDir folder;
    QString kitten;
};

} // namespace

TEST_F(ScriptSessionTest, OpensSelectsNavigatesAndReports)
{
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
    ASSERT_EQ(lines.size(), 5) << run.out.toStdString();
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
    ASSERT_EQ(shot.size(), QSize(640, 480));
    EXPECT_NE(shot.pixel(320, 240), shot.pixel(2, 2)) << "the model shows in the middle of the view";
}

TEST_F(ScriptSessionTest, ErrorsStopTheScriptWithTheLineAndTheCode)
{
    struct Case
    {
        QStringList lines;
        int exitCode;
        const char* inMessage;
    };
    const Case cases[] = {
        {{"info", "jump 3"}, 2, "session.script:2: unknown command"},
        {{"viewport 640 four"}, 2, "\"four\" is not a whole number"},
        {{"select 1 add cube 0 0 0"}, 2, "not all, box or sphere"},
        {{"tool NoSuchTool"}, 2, "no tool \"NoSuchTool\""},
        {{"mouse press sideways 1 2"}, 2, "not left, middle or right"},
        {{"open missing.ply"}, 1, "missing.ply"},
        {{"open empty.ply"}, 1, "empty.ply"},
        {{"open huge.ply"}, 1, "huge.ply"},
        {{"open data"}, 1, "data"},
        {{"open data/points_3/kitten.off", "save no/such/folder/out.ply"}, 1, "session.script:2:"},
    };
    QFile(QDir(folder.path()).filePath("empty.ply")).open(QIODevice::WriteOnly);
    QFile huge(QDir(folder.path()).filePath("huge.ply"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\n"
               "property float y\nproperty float z\nend_header\n\x01\x02");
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
    ASSERT_EQ(runScript(folder.path(), "recorded.script", recording).exitCode, 0);
    const QByteArray first = digestOf(QDir(folder.path()).filePath("out.ply"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_EQ(runScript(folder.path(), "recorded.script", recording).exitCode, 0);
    EXPECT_EQ(digestOf(QDir(folder.path()).filePath("out.ply")), first);

    const EditorRun info = runScript(folder.path(), "check.script", {"open out.ply", "info"});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    const QRegularExpressionMatch match = QRegularExpression("flag2 (\\d+)").match(info.out);
    ASSERT_TRUE(match.hasMatch()) << info.out.toStdString();
    EXPECT_GT(match.captured(1).toInt(), 0) << "the brush stroke was saved";
}
