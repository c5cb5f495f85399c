/*
 * Drives the whole editor window while the scene changes under it: an object goes away between two
 * deformer drags, and a sample gives place to an opened file. The scene, the tool manager and the
 * selection tool are shared instances, so each step meets what the one before left there. For a
 * drag, the bar is placed, both its ends are selected and the view is drawn before the deformer is
 * activated.
 */
#include "CoreTools.h"
#include "MainWindow.h"
#include "ModelArchive.h"
#include "ObjectPlacement.h"
#include "RenderView.h"
#include "SampleModel.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "SelectionTool.h"
#include "SyntheticInput.h"
#include "TestApplication.h"
#include "ToolManager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Removing the object the deformer works on, in the middle of its work, must leave nothing that
// points at its surfels: the tool hands over and later input reaches freed memory nowhere (ASan).
TEST(ObjectRemovalTest, RemovingTheDeformedObjectLeavesNoStaleRecords)
{
    testApplication();
    auto window = std::make_unique<MainWindow>();
    window->getRenderView()->setFixedSize(400, 300);
    window->show();
    std::unique_ptr<Object> bar = SampleModel::createBar(6000);
    ObjectPlacement::placeAtSceneCentre(*bar);
    // The scene takes ownership here; the raw pointer is kept to name the bar in removeObject and
    // dangles after that call.
    Object* object = Scene::getInstance()->addObject(std::move(bar));
    SceneNavigator::resetView();
    SelectionTool* selection = CoreTools::getInstance()->getSelectionTool();
    selection->setInsideBox(1, Vector3D(-3, -1, -1), Vector3D(-1.5f, 1, 1), true);
    selection->setInsideBox(2, Vector3D(1.5f, -1, -1), Vector3D(3, 1, 1), true);
    window->getRenderView()->renderNow();

    ASSERT_TRUE(ToolManager::getInstance()->activateTool("DeformerTool"));
    SyntheticInput input(window->getRenderView());
    // Runs the events already queued, so that work posted by a drag or a removal happens inside
    // the test and not after its checks.
    const auto settle = [] { QApplication::processEvents(); };
    input.move(QPointF(330, 150), Qt::NoButton, Qt::NoModifier);
    input.drag(Qt::LeftButton, QPointF(330, 150), QPointF(330, 120), 3, Qt::NoModifier, settle);

    Scene::getInstance()->removeObject(object);
    settle();
    EXPECT_EQ(ToolManager::getInstance()->getCurrentToolName(), QString("NavigationTool"));
    // A new object and the deformer again: nothing of the old one may be touched.
    std::unique_ptr<Object> other = SampleModel::createBar(3000);
    ObjectPlacement::placeAtSceneCentre(*other);
    Scene::getInstance()->addObject(std::move(other));
    selection->setInsideBox(1, Vector3D(-3, -1, -1), Vector3D(-1.5f, 1, 1), true);
    selection->setInsideBox(2, Vector3D(1.5f, -1, -1), Vector3D(3, 1, 1), true);
    // Draws at once instead of waiting for a paint event, so the second drag starts on a picture
    // of the new bar.
    window->getRenderView()->renderNow();
    ASSERT_TRUE(ToolManager::getInstance()->activateTool("DeformerTool"));
    input.drag(Qt::LeftButton, QPointF(330, 150), QPointF(330, 130), 3, Qt::NoModifier, settle);
    SyntheticInput(window->getRenderView()).key(Qt::Key_Z, Qt::ControlModifier);
    settle();
    window.reset();
}

TEST(SampleModelTest, TheFirstOpenedFileReplacesTheUntouchedSample)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString model = extractModel("data/points_3/kitten.off", folder.path());
    ASSERT_FALSE(model.isEmpty());
    auto window = std::make_unique<MainWindow>();
    window->showSampleModel();
    ASSERT_EQ(Scene::getInstance()->getNofObjects(), 1u);
    ASSERT_TRUE(window->openFile(model, nullptr, false));
    ASSERT_EQ(Scene::getInstance()->getNofObjects(), 1u) << "the sample made way";
    // The count is 1 before and after opening, so the name is what shows that the kitten took the
    // sample's place.
    EXPECT_EQ(Scene::getInstance()->getActiveObject()->getName(), QString("kitten"));

    // A sample the user changed stays.
    Scene::getInstance()->removeAllObjects();
    window->showSampleModel();
    // Selecting surfels already counts as a change, though none has moved: the sample stays and
    // the kitten makes two objects.
    CoreTools::getInstance()->getSelectionTool()->setAll(1, true);
    ASSERT_TRUE(window->openFile(model, nullptr, false));
    EXPECT_EQ(Scene::getInstance()->getNofObjects(), 2u);
    window.reset();
}
