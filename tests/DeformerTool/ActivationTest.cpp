/*
 * Checks what selecting and deselecting the deformer tool does to its signal connections, mouse
 * tracking, cursor and deformable records. ActivationTest calls the tool directly and reads the
 * engine's members, whereas HostActivationTest goes through the ToolManager, where a failed set-up
 * makes another tool current. An object has to be in the scene before the selection if records are
 * expected, because selecting builds them from the active object. Later changes of the active
 * object reach the engine through a signal, and only while the tool is selected.
 */
#include "EngineFixture.h"
#include "StatusBar.h"
#include "ToolManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Access = DeformerToolTestAccess;

// The host's navigation tool, as far as a hand-over needs one.
class NavigationStub : public ToolInterface
{
public:
    QToolButton* addButtonToToolBar(QToolBar*) override { return nullptr; }
    QToolButton* getToolButton() override { return nullptr; }
    QCursor* getToolCursor() const override { return nullptr; }
    QWidget* getToolConfigurationWidget() const override { return nullptr; }
    bool isAvailable() const override { return true; }
    void handleMouseReleaseEvent(QMouseEvent*) override {}
    void handleKeyReleaseEvent(QKeyEvent*) override {}
    void selectTool() override {}
    void deselectTool() override {}
    void handleRendererWidgetRepainted() override {}
};

// The nine connections of an activation, each as a disconnect that succeeds only if it existed.
std::vector<std::function<bool()>> disconnectEach(DeformerTool* tool, DeformerConfigurationWidget* form)
{
    // Calling an entry changes what it tests: a connection that is found is gone afterwards. The
    // pointers are captured by value, so the tool and the form must outlive the list. SIGNAL and
    // SLOT are matched as text at run time, so a renamed slot still compiles here and merely
    // yields false.
    return {
        [=] { return QObject::disconnect(form->previewRendererCheckBox, SIGNAL(toggled(bool)), tool,
                                         SLOT(handlePreviewRendererToggled(bool))); },
        [=] { return QObject::disconnect(form->fairingPushButton, SIGNAL(clicked()), tool, SLOT(handleFairing())); },
        [=] { return QObject::disconnect(Scene::getInstance(), SIGNAL(sceneMoved(MyDataTypes::TransformationMatrix16f)),
                                         tool, SLOT(handleSceneMoved())); },
        [=] { return QObject::disconnect(Configuration::getInstance(), SIGNAL(viewPortSizeChanged(QSize)), tool,
                                         SLOT(handleViewPortSizeChanged())); },
        [=] { return QObject::disconnect(Scene::getInstance(), SIGNAL(activeObjectChanged()), tool,
                                         SLOT(handleActiveModelChanged())); },
        [=] { return QObject::disconnect(form->ShowRotationAxesCheckBox, SIGNAL(stateChanged(int)), tool,
                                         SLOT(showRotationAxes())); },
        [=] { return QObject::disconnect(form->dynamicResamplingCheckBox, SIGNAL(toggled(bool)), tool,
                                         SLOT(handleDynamicResamplingToggled(bool))); },
        [=] { return QObject::disconnect(form->showZombiesCheckBox, SIGNAL(stateChanged(int)), tool,
                                         SLOT(handleShowZombiesChanged())); },
        [=] { return QObject::disconnect(form->interpolateColorsPushButton, SIGNAL(clicked()), tool,
                                         SLOT(handleInterpolation())); },
    };
}

class ActivationTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // Runs after tests that have already deselected the tool and after one that never selects
        // it, so deselectTool has to accept an inactive tool. It comes before the base class takes
        // down what the tool is connected to.
        tool->deselectTool();
        EngineFixture::TearDown();
    }
};

TEST_F(ActivationTest, EveryConnectionExistsOnceWhileActiveEvenWhenSelectedTwice)
{
    addStrip();
    tool->selectTool();
    // The second call meets a tool that is already active. The mapper, the mouse tracking and the
    // records checked below have to be there after it as well.
    tool->selectTool();
    ASSERT_NE(members().orthoMapper, nullptr);
    EXPECT_TRUE(view.hasMouseTracking());
    EXPECT_NE(members().deformableSurfels, nullptr);
    int i = 0;
    for (const auto& disconnect : disconnectEach(tool.get(), form)) {
        EXPECT_TRUE(disconnect()) << "connection " << i;
        EXPECT_FALSE(disconnect()) << "connection " << i << " was made twice";
        ++i;
    }
}

TEST_F(ActivationTest, AfterDeselectionTheFormAndTheHostReachNoSlot)
{
    addStrip();
    tool->selectTool();
    // A further connection from a host signal goes too: those are undone without naming a slot.
    QObject::connect(Scene::getInstance(), SIGNAL(sceneMoved(MyDataTypes::TransformationMatrix16f)), tool.get(),
                     SLOT(showRotationAxes()));
    tool->deselectTool();

    EXPECT_FALSE(view.hasMouseTracking());
    EXPECT_EQ(members().orthoMapper, nullptr);
    EXPECT_NE(members().deformableSurfels, nullptr) << "records stay until the next set-up";
    for (const auto& disconnect : disconnectEach(tool.get(), form))
        EXPECT_FALSE(disconnect());
    // A null slot acts as a wildcard for whatever slot of the tool this signal reaches. False
    // therefore means that the extra connection made above has gone too, although disconnectEach
    // does not list it.
    EXPECT_FALSE(QObject::disconnect(Scene::getInstance(), SIGNAL(sceneMoved(MyDataTypes::TransformationMatrix16f)),
                                     tool.get(), nullptr));

    // Created after the deselection, so that frames or changes from the selection itself are not
    // counted.
    SignalCount emitted;
    form->previewRendererCheckBox->toggle();
    form->dynamicResamplingCheckBox->toggle();
    form->ShowRotationAxesCheckBox->toggle();
    form->showZombiesCheckBox->toggle();
    form->fairingPushButton->click();
    form->interpolateColorsPushButton->click();
    Scene::getInstance()->setTransformationMatrix(MyDataTypes::TransformationMatrix16f());
    EXPECT_EQ(emitted.frames.count(), 0);
    EXPECT_EQ(emitted.modified.count(), 0);
    // Toggling changed the check boxes, but the engine still holds the values from before, which
    // shows that the slots did not run.
    EXPECT_TRUE(members().previewRendererEnabled);
    EXPECT_FALSE(members().dynamicResamplingEnabled);
}

TEST_F(ActivationTest, WithoutAnActiveObjectActivationCompletesWithTheNormalCursor)
{
    // Leaves the tool in the other mode with the other cursor before it is selected. Otherwise the
    // checks below could not tell a reset from a state that was never touched.
    tool->setGlobalTransformationActive(true);
    ASSERT_EQ(view.cursor().shape(), Qt::SizeAllCursor);
    SignalCount emitted;
    tool->selectTool();
    EXPECT_NE(members().orthoMapper, nullptr);
    EXPECT_EQ(members().deformableSurfels, nullptr);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(tool->isGlobalTransformationActive());
    EXPECT_EQ(tool->getToolCursor()->shape(), Qt::CrossCursor);
    EXPECT_EQ(emitted.frames.count(), 1);
    // Null means that no application-wide cursor is left on Qt's override stack. One left there
    // would hide the cross cursor set on the view.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ActivationTest, TheCursorGoesOnThePreviewRenderersWidgetWhileThePreviewIsOn)
{
    FrameView previewView(QSize(800, 600));
    // The renderer is given a pointer to previewView, so the view is declared first and destroyed
    // last.
    PlaneRenderer preview(&previewView);
    RendererManager::getInstance()->setPreviewRenderer(&preview);
    RendererManager::getInstance()->setPreviewRendererEnabled(true, false);
    tool->setGlobalTransformationActive(true);
    EXPECT_EQ(previewView.cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(tool->getToolCursor()->shape(), Qt::SizeAllCursor);
    RendererManager::getInstance()->setPreviewRendererEnabled(false, false);
    tool->setGlobalTransformationActive(false);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    // The preview renderer is a local object, so the manager must be pointed back at the fixture's
    // renderer before it goes out of scope. The checks above are EXPECTs for that reason too: a
    // failing ASSERT would return early and skip this line.
    RendererManager::getInstance()->setPreviewRenderer(&renderer);
}

TEST_F(ActivationTest, AChangeOfTheActiveObjectRebuildsOrDropsTheRecords)
{
    Object* first = addStrip();
    tool->selectTool();
    ASSERT_EQ(members().surfelCollection, first->getSurfelCollection());

    Object* second = addStrip();
    EXPECT_EQ(members().surfelCollection, second->getSurfelCollection());
    // The first record belongs to the surfel at index 30, because the strip's surfels before it
    // are not deformable. The pointer comparison also shows that the records refer to the new
    // object's surfels and not to equal ones of the first.
    EXPECT_EQ(members().deformableSurfels->front().surfel, surfelsOf(second)[30]);

    // The active object goes: its records must not outlive it.
    Scene::getInstance()->removeObject(second);
    // Removing the active object makes the remaining one active again, and the engine follows it
    // back.
    EXPECT_EQ(members().surfelCollection, first->getSurfelCollection());
    Scene::getInstance()->removeObject(first);
    EXPECT_EQ(members().deformableSurfels, nullptr);
    // Value-initialised, so that the translation set below is the only part switched on. With no
    // records left, applying the step has to be a no-op that reports no modification.
    HandleTransformation step{};
    step.translationEnabled = true;
    step.translation = Vector3D(0, 0, 1);
    SignalCount emitted;
    Access::engineApply(*tool, step);
    EXPECT_EQ(emitted.modified.count(), 0);

    // A new object without regions: the set-up's message.
    addObject({surfelAt(Vector3D(0, 0, 0))});
    EXPECT_EQ(StatusBar::getInstance()->getMessage(), QString("No zero region! Could not initialize the deformation tool!"));
}

TEST_F(ActivationTest, AReselectionWithoutObjectsForgetsRecordsOfAnObjectThatWentMeanwhile)
{
    addStrip();
    tool->selectTool();
    tool->deselectTool();
    // The tool is deselected at this point, so no signal tells it that the object is going, and
    // deselecting has kept the records. The next selection finds no active object and still has to
    // drop them, or they would point at surfels that no longer exist.
    Scene::getInstance()->removeAllObjects();
    tool->selectTool();
    EXPECT_EQ(members().deformableSurfels, nullptr);
}

TEST_F(ActivationTest, RepaintsAndSceneMovesRedrawTheFootprintUnlessTheSceneIsBeingMoved)
{
    addStrip();
    tool->selectTool();
    // Set directly, since no mouse event is sent in this test.
    members().mousePosition = Vector2D(400, 300);
    tool->handleRendererWidgetRepainted();
    EXPECT_TRUE(members().cursorVisible);

    // From here on, drawing the footprint would turn cursorVisible off. The flag thus shows
    // whether the footprint was drawn at all: it stays true while the global transformation is
    // active and becomes false at the first scene move afterwards.
    renderer.background = true;
    tool->setGlobalTransformationActive(true);
    tool->handleRendererWidgetRepainted();
    // Setting the matrix to its present value announces a scene move without changing the view.
    Scene::getInstance()->setTransformationMatrix(Scene::getInstance()->getTransformationMatrix());
    EXPECT_TRUE(members().cursorVisible) << "not drawn, so not asked";
    tool->setGlobalTransformationActive(false);
    Scene::getInstance()->setTransformationMatrix(Scene::getInstance()->getTransformationMatrix());
    EXPECT_FALSE(members().cursorVisible);
}

// A failed set-up through the host: the navigation tool takes over.
class HostActivationTest : public EngineFixture
{
protected:
    // The names given to addTool are the ones used for activation and reported as the current
    // tool, so the tests depend on these strings.
    void SetUp() override
    {
        EngineFixture::SetUp();
        ToolManager* manager = ToolManager::getInstance();
        manager->setToolBar(&hostToolBar);
        manager->addTool(new NavigationStub(), "NavigationTool");
        deformer = new DeformerTool();
        manager->addTool(deformer, "DeformerTool");
    }

    void TearDown() override
    {
        // The ToolManager is a singleton and outlives the fixture. It lets go of the tools and of
        // the address of hostToolBar while that member still exists.
        ToolManager::getInstance()->removeAllTools();
        ToolManager::getInstance()->setToolBar(nullptr);
        EngineFixture::TearDown();
    }

    QToolBar hostToolBar;
    // A second deformer tool, separate from the fixture's own and registered with the manager. The
    // pointer is only for looking into its engine and must not be used after removeAllTools.
    DeformerTool* deformer = nullptr;
};

TEST_F(HostActivationTest, AnEmptyZeroRegionShowsItsMessageAndHandsOverToNavigation)
{
    // One handle surfel and one without flags: there is something to deform and something to drag,
    // but nothing fixed, so only the zero region is empty.
    addObject({surfelAt(Vector3D(0, 0, 0), 2), surfelAt(Vector3D(1, 0, 0))});
    // True even though the set-up fails: the hand-over shows in the current tool's name, not in
    // this result.
    ASSERT_TRUE(ToolManager::getInstance()->activateTool("DeformerTool"));
    EXPECT_EQ(ToolManager::getInstance()->getCurrentToolName(), QString("NavigationTool"));
    EXPECT_EQ(StatusBar::getInstance()->getMessage(), QString("No zero region! Could not initialize the deformation tool!"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // No mapper is left, so the hand-over has also deactivated the deformer and not just changed
    // the current name.
    EXPECT_EQ(Access::engine(*deformer).orthoMapper, nullptr);
}

TEST_F(HostActivationTest, ASuccessfulActivationStaysCurrent)
{
    addStrip();
    ASSERT_TRUE(ToolManager::getInstance()->activateTool("DeformerTool"));
    EXPECT_EQ(ToolManager::getInstance()->getCurrentToolName(), QString("DeformerTool"));
    EXPECT_NE(Access::engine(*deformer).orthoMapper, nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
