#include "MainWindow.h"
#include "ModelArchive.h"
#include "RenderView.h"
#include "Scene.h"
#include "TestApplication.h"

#include <QAbstractButton>
#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

QAction* fileAction(MainWindow& window, const QString& text)
{
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == "&File")
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

// Triggers File > Save; when the question comes, reads it and clicks the button with that object
// name, or cancels it when button is null. Returns the question's text (empty when none came).
QString saveAnswering(MainWindow& window, const char* button)
{
    QString question;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        question = box->text();
        if (auto* choice = button ? box->findChild<QAbstractButton*>(button) : nullptr)
            choice->click();
        else
            box->reject();
    });
    fileAction(window, "&Save")->trigger();
    QApplication::processEvents();
    return question;
}

} // namespace

// File > Save over a PLY with double coordinates, faces or properties the editor does not keep
// asks first, naming what would be lost; once the editor wrote the file, Save asks no more.
TEST(LossySaveTest, SaveOverAFileWithWhatTheEditorDoesNotKeepAsksFirst)
{
    testApplication();
    QTemporaryDir folder;
    const QString tetra = extractModel("data/meshes/colored_tetra.ply", folder.path());
    ASSERT_FALSE(tetra.isEmpty());
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(window->openFile(tetra, nullptr, false));
    const QByteArray original = digestOf(tetra);

    const QString question = saveAnswering(*window, nullptr);
    EXPECT_EQ(question, "colored_tetra.ply holds what this editor does not keep: double-precision coordinates, the vertex "
                        "property 'id', 4 faces, the element 'edge' (6 entries).\n\nSaving over it loses that for good.");
    EXPECT_EQ(digestOf(tetra), original) << "cancelled: the file is as it was";

    EXPECT_FALSE(saveAnswering(*window, "overwriteButton").isEmpty());
    EXPECT_NE(digestOf(tetra), original) << "overwritten when the user says so";
    const QByteArray saved = digestOf(tetra);
    EXPECT_TRUE(saveAnswering(*window, "overwriteButton").isEmpty()) << "the file holds only what the editor keeps now";
    EXPECT_EQ(digestOf(tetra), saved);
    window.reset();
}

// Someone else changed the file on disk since the editor opened it: File > Save asks before it
// writes over that, and a script, which nobody answers, is refused; the file stays as it was.
TEST(LossySaveTest, SaveOverAFileChangedOnDiskAsksFirst)
{
    testApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath("cloud.ply");
    {
        auto window = std::make_unique<MainWindow>();
        Scene::getInstance()->removeAllObjects();
        const QString xyz = folder.filePath("cloud.xyz");
        QFile cloud(xyz);
        ASSERT_TRUE(cloud.open(QIODevice::WriteOnly));
        cloud.write("0 0 0\n1 0 0\n0 1 0\n1 1 0\n0.5 0.5 0.1\n");
        cloud.close();
        ASSERT_TRUE(window->openFile(xyz, nullptr, false));
        ASSERT_TRUE(window->saveActiveObject(path, false));
    }
    auto window = std::make_unique<MainWindow>();
    window->show();
    Scene::getInstance()->removeAllObjects();
    ASSERT_TRUE(window->openFile(path, nullptr, false));
    // Another program writes the file.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("comment appended elsewhere\n");
    }
    const QByteArray changed = digestOf(path);

    window->setDialogsAllowed(false);
    QString error;
    EXPECT_FALSE(window->saveActiveObject(path, false, &error));
    EXPECT_TRUE(error.contains("changed on disk")) << error.toStdString();
    window->setDialogsAllowed(true);
    EXPECT_TRUE(saveAnswering(*window, nullptr).contains("has changed on disk"));
    EXPECT_EQ(digestOf(path), changed) << "cancelled: the other program's file is as it was";

    EXPECT_FALSE(saveAnswering(*window, "overwriteButton").isEmpty());
    EXPECT_NE(digestOf(path), changed);
    EXPECT_TRUE(saveAnswering(*window, nullptr).isEmpty()) << "once saved, the editor's own file: no question";
    window.reset();
    Scene::getInstance()->removeAllObjects();
}

// File > Save writes a file in its own format: over a coloured OFF mesh, whose colours and faces
// the OFF writer drops, it asks first; over an XYZ file, which keeps all it held, it does not.
TEST(LossySaveTest, SaveInATextFormatAsksOnlyWhenThatFormatDropsWhatTheFileHolds)
{
    testApplication();
    QTemporaryDir folder;
    const QString mesh = folder.filePath("mesh.off");
    const QString cloud = folder.filePath("cloud.xyz");
    for (const auto& [path, contents] : {std::pair{mesh, QByteArray("COFF\n4 1 0\n0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n"
                                                                       "1 1 0.2 9 9 9\n3 0 1 2\n")},
                                         {cloud, QByteArray("0 0 0\n1 0 0\n0 1 0\n1 1 0\n0.5 0.5 0.1\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    auto window = std::make_unique<MainWindow>();
    window->show();
    Scene::getInstance()->removeAllObjects();

    ASSERT_TRUE(window->openFile(mesh, nullptr, false));
    const QByteArray original = digestOf(mesh);
    const QString question = saveAnswering(*window, nullptr);
    EXPECT_TRUE(question.contains("1 face, colours")) << question.toStdString();
    EXPECT_EQ(digestOf(mesh), original);

    Scene::getInstance()->removeAllObjects();
    ASSERT_TRUE(window->openFile(cloud, nullptr, false));
    EXPECT_TRUE(saveAnswering(*window, nullptr).isEmpty());
    QFile saved(cloud);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("0 0 0 ")) << "written as XYZ, with normals";
    window.reset();
    Scene::getInstance()->removeAllObjects();
}
