// The Objects panel and what opening a second file does: distinct names, side by side, counts that
// follow the model, and a check box that hides an object.
#include "MainWindow.h"
#include "ModelArchive.h"
#include "RenderView.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "Scene.h"
#include "StatusBar.h"
#include "TestApplication.h"
#include "Transformer.h"

#include "MatrixUtility.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The scene-space x range of an object's surfels.
std::pair<float, float> sceneXRange(const Object& object)
{
    float low = 1e30f, high = -1e30f;
    for (const SurfelInterface& s : *object.getSurfelCollection()) {
        Vector3D p;
        MtrMultVector3DHom(object.getObjectTransformation(), s.getPosition(), &p);
        low = std::min(low, p.x);
        high = std::max(high, p.x);
    }
    return {low, high};
}

TEST(ObjectsPanelTest, ASecondFileStandsBesideTheFirstUnderItsOwnNameAndCanBeHidden)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString kitten = extractModel("data/points_3/kitten.off", folder.path());
    ASSERT_FALSE(kitten.isEmpty());
    auto window = std::make_unique<MainWindow>();
    window->getRenderView()->setFixedSize(400, 300);
    window->show();
    ASSERT_TRUE(window->openFile(kitten, nullptr, false));
    ASSERT_TRUE(window->openFile(kitten, nullptr, false));
    Scene* scene = Scene::getInstance();
    ASSERT_EQ(scene->getNofObjects(), 2u);
    Object* first = scene->getObject(0);
    Object* second = scene->getObject(1);
    EXPECT_EQ(first->getName(), QString("kitten"));
    EXPECT_EQ(second->getName(), QString("kitten (2)"));
    EXPECT_LT(sceneXRange(*first).second, sceneXRange(*second).first) << "side by side, not on top";

    auto* list = window->findChild<QListWidget*>("objectList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QString("kitten (2) (5210 surfels)"));
    // Surfels added by a tool show at once.
    second->getSurfelCollection()->addSurfel(*second->getSurfelCollection()->getFirstSurfel(), true);
    EXPECT_EQ(list->item(1)->text(), QString("kitten (2) (5211 surfels)"));
    // Zombies shown are a display beside the model: counted apart, and gone with them.
    SurfelInterface zombie = *second->getSurfelCollection()->getFirstSurfel();
    zombie.setFlagOn(SurfelInterface::ZOMBIE, true);
    SurfelInterface* shown[] = {second->getSurfelCollection()->addSurfel(zombie, false),
                                second->getSurfelCollection()->addSurfel(zombie, true)};
    EXPECT_EQ(list->item(1)->text(), QString("kitten (2) (5211 surfels, 2 zombies shown)"));
    for (SurfelInterface* z : shown)
        second->getSurfelCollection()->removeSurfel(z);
    scene->emitObjectModifiedSignal(true);
    EXPECT_EQ(list->item(1)->text(), QString("kitten (2) (5211 surfels)"));

    // Hiding the active object leaves the view empty where it stood.
    window->getRenderView()->renderNow();
    const RendererInterface* renderer = RendererManager::getInstance()->getMainRenderer();
    EXPECT_LT(renderer->getDepth(200, 150), 1.0f);
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(second->isVisible());
    window->getRenderView()->renderNow();
    EXPECT_EQ(renderer->getDepth(200, 150), 1.0f);
    list->item(1)->setCheckState(Qt::Checked);
    window.reset();
}

} // namespace

namespace {

// Esc while a large file comes in stops the load: nothing is added and the status bar says so.
TEST(ObjectsPanelTest, EscStopsOpeningALargeFileAndNothingIsAdded)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("cloud.xyz");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        std::string text;
        char line[64];
        for (int i = 0; i < 400000; ++i)
            text.append(line, std::size_t(std::snprintf(line, sizeof line, "%d %d %d\n", i % 632, i / 632, (i * 31) % 13)));
        file.write(text.data(), qint64(text.size()));
    }
    auto window = std::make_unique<MainWindow>();
    window->show();
    Scene::getInstance()->removeAllObjects();
    // Opened as from the menu: the user who pressed Esc gets the status message, no warning box.
    bool boxShown = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxShown = true;
            box->close();
        }
    });
    watchdog.start(20);
    QCoreApplication::postEvent(window->getRenderView(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QString error;
    EXPECT_FALSE(window->openFile(path, &error, true));
    EXPECT_TRUE(error.contains("cancelled")) << error.toStdString();
    EXPECT_TRUE(StatusBar::getInstance()->getMessage().contains("cancelled"));
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(Scene::getInstance()->getNofObjects(), 0u);
    window.reset();
}

} // namespace

namespace {

// Esc during a long save stops it: the file stays as it was, and the status bar says the save was
// cancelled rather than that it failed.
TEST(ObjectsPanelTest, EscStopsSavingALargeModelAndTheFileStays)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("sheet.ply");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("what was there before");
    }
    auto window = std::make_unique<MainWindow>();
    window->show();
    Scene::getInstance()->removeAllObjects();
    auto sheet = std::make_unique<Object>("sheet");
    for (int i = 0; i < 400000; ++i)
        sheet->getSurfelCollection()->addSurfel(SurfelInterface(Vector3D(float(i % 632), float(i / 632), 0),
                                                                Vector3D(0, 0, 1), Vector3D(0.5f, 0, 0),
                                                                Vector3D(0, 0.5f, 0), 0xff808080u),
                                                false);
    Scene::getInstance()->addObject(std::move(sheet));
    QCoreApplication::postEvent(window->getRenderView(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QString error;
    EXPECT_FALSE(window->saveActiveObject(path, true, &error));
    EXPECT_TRUE(error.startsWith("Saving was cancelled")) << error.toStdString();
    EXPECT_EQ(StatusBar::getInstance()->getMessage(), error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("what was there before"));
    file.close();
    window.reset();
    Scene::getInstance()->removeAllObjects();
}

} // namespace
