// While the current tool takes a key, that key is the tool's wherever the focus is in the window
// (text fields keep their own), and the menus show only the shortcuts they honour.
#include "CoreTools.h"
#include "EditHistory.h"
#include "GuardedTestApplication.h"
#include "MacroRecorder.h"
#include "MainWindow.h"
#include "ObjectPlacement.h"
#include "RenderView.h"
#include "SampleModel.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "SelectionTool.h"
#include "SyntheticInput.h"
#include "ToolInterface.h"
#include "ToolManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The editor's own application, so that a key press is one step of the edit history as it is for
// a user; the sample bar with a fixed end (selection 1) and a handle (selection 2); the deformer
// current on it.
class ToolKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!guardedApplication())
            GTEST_SKIP() << "another test of this process made a plain application";
        window = std::make_unique<MainWindow>();
        window->getRenderView()->setFixedSize(400, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        std::unique_ptr<Object> bar = SampleModel::createBar(6000);
        ObjectPlacement::placeAtSceneCentre(*bar);
        Scene::getInstance()->addObject(std::move(bar));
        SceneNavigator::resetView();
        SelectionTool* selection = CoreTools::getInstance()->getSelectionTool();
        selection->setInsideBox(1, Vector3D(-3, -1, -1), Vector3D(-1.5f, 1, 1), true);
        selection->setInsideBox(2, Vector3D(1.5f, -1, -1), Vector3D(3, 1, 1), true);
        window->getRenderView()->renderNow();
        undo = window->findChild<QAction*>("undoAction");
        redo = window->findChild<QAction*>("redoAction");
        objectList = window->findChild<QListWidget*>("objectList");
        ASSERT_TRUE(undo && redo && objectList);
        ASSERT_EQ(ToolManager::getInstance()->getCurrentToolName().toStdString(), "NavigationTool");
        ownUndoKeys = keysOf(undo);
        ownRedoKeys = keysOf(redo);
        ASSERT_TRUE(ToolManager::getInstance()->activateTool("DeformerTool"));
    }

    void TearDown() override { window.reset(); }

    // Pulls the handle up: one step, as a user's drag is.
    void deform()
    {
        SyntheticInput input(window->getRenderView());
        const auto settle = [] { QApplication::processEvents(); };
        input.move(QPointF(330, 150), Qt::NoButton, Qt::NoModifier);
        input.drag(Qt::LeftButton, QPointF(330, 150), QPointF(330, 120), 3, Qt::NoModifier, settle);
    }

    static std::string keysOf(const QAction* action)
    {
        return QKeySequence::listToString(action->shortcuts()).toStdString();
    }

    std::unique_ptr<MainWindow> window;
    // Edit > Undo's and Redo's shortcuts while the navigation tool, which takes no keys, is current.
    std::string ownUndoKeys;
    std::string ownRedoKeys;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QListWidget* objectList = nullptr;
};

// Ctrl+Z after a deformation, with the focus in each place: the deformer's own undo (a new step
// back to the set-up shape, which the macro records as a key over the view), never Edit > Undo
// (which would take the deformation back and offer to redo it); in a text field the field's own.
TEST_F(ToolKeysTest, CtrlZIsTheDeformersUndoWhereverTheFocusIsButInATextField)
{
    auto* checkBox = window->findChild<QCheckBox*>("dynamicResamplingCheckBox");
    auto* angle = window->findChild<QLineEdit*>("deformationAngleLineEdit");
    QAbstractButton* toolButton = ToolManager::getInstance()->getToolButton("NavigationTool");
    ASSERT_TRUE(checkBox && angle && toolButton);
    ASSERT_TRUE(checkBox->isVisible() && angle->isVisible());
    struct Place
    {
        const char* name;
        QWidget* focus; // null: nothing has the focus, the keys go to the window
        bool isTextField;
    };
    const Place places[] = {
        {"the Objects panel", objectList, false},
        {"a check box of the tool settings", checkBox, false},
        {"a tool button", toolButton, false},
        {"the window itself", nullptr, false},
        {"a line edit of the tool settings", angle, true},
    };
    MacroRecorder* recorder = window->getMacroRecorder();
    recorder->start();
    int keysForTheTool = 0;
    for (const Place& place : places) {
        deform();
        ASSERT_EQ(undo->text().toStdString(), "&Undo Deformation") << place.name;
        QWidget* target = place.focus ? place.focus : window.get();
        if (place.focus)
            place.focus->setFocus();
        else if (QWidget* focus = window->focusWidget())
            focus->clearFocus();
        ASSERT_EQ(QApplication::focusWidget(), place.focus) << place.name;
        if (place.isTextField) {
            const QString before = angle->text();
            QTest::keyClicks(angle, "fiz");
            EXPECT_EQ(angle->text().toStdString(), (before + "fiz").toStdString()) << "letters type in " << place.name;
            QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(angle->text().toStdString(), before.toStdString()) << "the field's own undo in " << place.name;
            EXPECT_EQ(undo->text().toStdString(), "&Undo Deformation") << "the deformer had none of these keys";
            continue;
        }
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        ++keysForTheTool;
        EXPECT_EQ(undo->text().toStdString(), "&Undo Set-Up Shape") << place.name;
        EXPECT_FALSE(redo->isEnabled()) << "Edit > Undo ran from " << place.name;
        EXPECT_EQ(ToolManager::getInstance()->getCurrentToolName().toStdString(), "DeformerTool") << place.name;
    }
    recorder->stop();
    EXPECT_EQ(recorder->linesFor(QString()).filter("key Z ctrl").size(), keysForTheTool)
        << recorder->linesFor(QString()).join("\n").toStdString();
}

// The shortcuts Edit > Undo and Redo show are the ones they honour: while the deformer takes Ctrl+Z
// and Ctrl+Shift+Z, Undo is on Alt+Backspace and Redo keeps Ctrl+Y; once the navigation tool is
// current, both have all their own back.
TEST_F(ToolKeysTest, EditUndoAndRedoShowOnlyTheShortcutsTheyHonour)
{
    ASSERT_EQ(ownUndoKeys, "Ctrl+Z");
    struct Case
    {
        const char* tool;
        std::string undoKeys;
        std::string redoKeys;
    };
    const Case cases[] = {
        {"DeformerTool", "Alt+Backspace", "Ctrl+Y"},
        {"NavigationTool", ownUndoKeys, ownRedoKeys},
        {"DeformerTool", "Alt+Backspace", "Ctrl+Y"},
    };
    auto* invert = window->findChild<QAction*>("invertSelection4Action");
    ASSERT_TRUE(invert);
    objectList->setFocus();
    const auto press = [this](const QKeySequence& key) {
        QTest::keyClick(objectList, key[0].key(), key[0].keyboardModifiers());
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ToolManager::getInstance()->activateTool(c.tool));
        EXPECT_EQ(keysOf(undo), c.undoKeys) << c.tool;
        EXPECT_EQ(keysOf(redo), c.redoKeys) << c.tool;
        // The keys shown undo and redo the editor's last step, from the panel as from anywhere:
        // here a click on Edit > Selection 3 > Invert.
        EditHistory::getInstance()->beginStep();
        invert->trigger();
        EditHistory::getInstance()->endStep();
        press(undo->shortcut());
        EXPECT_EQ(redo->text().toStdString(), "&Redo Invert Selection") << c.tool;
        press(redo->shortcut());
        EXPECT_EQ(undo->text().toStdString(), "&Undo Invert Selection") << c.tool;
    }
}

QList<QKeySequence> toolShortcutKeys(const QWidget& window)
{
    QList<QKeySequence> keys;
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>())
        keys << shortcut->keys();
    return keys;
}

// A tool that takes S, the selection brush's letter, gets it from the Objects panel, once, as over
// the view; the letter selects the brush again once that tool is no longer current.
TEST_F(ToolKeysTest, AToolButtonsLetterIsTheCurrentToolsWhenItTakesIt)
{
    ToolManager* tools = ToolManager::getInstance();
    ASSERT_EQ(tools->loadPlugins({TEST_PLUGIN_DIR}), 1);
    ASSERT_TRUE(tools->activateTool("RecordingTool"));
    ToolInterface* recording = tools->getTool("RecordingTool");
    EXPECT_FALSE(toolShortcutKeys(*window).contains(QKeySequence("S")));
    objectList->setFocus();
    QTest::keyClick(objectList, Qt::Key_S);
    EXPECT_EQ(tools->getCurrentToolName().toStdString(), "RecordingTool");
    EXPECT_EQ(recording->property("keyPresses").toInt(), 1);
    EXPECT_EQ(recording->property("lastKey").toInt(), int(Qt::Key_S));
    EXPECT_EQ(recording->property("keyReleases").toInt(), 1);

    tools->switchToNavigationTool();
    EXPECT_TRUE(toolShortcutKeys(*window).contains(QKeySequence("S")));
    QTest::keyClick(objectList, Qt::Key_S);
    EXPECT_EQ(tools->getCurrentToolName().toStdString(), "SelectionBrushTool");
}

} // namespace

namespace {

// The Edit and View menus' keys while the deformer is current: Ctrl+I is its interpolation (it takes
// I with any modifier), so Edit > Invert shows and honours no key until another tool is current;
// the keys it does not take stay on their commands.
TEST_F(ToolKeysTest, TheMenusKeysGiveWayToTheDeformersLettersAndComeBackAfter)
{
    struct Command
    {
        const char* action;
        std::string key;
        bool takenByTheDeformer;
    };
    const Command commands[] = {
        {"selectAllAction", "Ctrl+A", false},     {"clearSelectionAction", "Ctrl+Shift+A", false},
        {"invertSelectionAction", "Ctrl+I", true}, {"deleteSelectedAction", "Del", false},
        {"fullScreenAction", "F11", false},
    };
    for (const char* tool : {"DeformerTool", "NavigationTool"}) {
        ASSERT_TRUE(ToolManager::getInstance()->activateTool(tool));
        const bool deformer = std::string(tool) == "DeformerTool";
        for (const Command& command : commands) {
            const QAction* action = window->findChild<QAction*>(command.action);
            ASSERT_TRUE(action) << command.action;
            EXPECT_EQ(keysOf(action), deformer && command.takenByTheDeformer ? "" : command.key)
                << command.action << " with " << tool;
        }
    }
    // Ctrl+I over the panel with the deformer current inverts no selection.
    ASSERT_TRUE(ToolManager::getInstance()->activateTool("DeformerTool"));
    objectList->setFocus();
    QTest::keyClick(objectList, Qt::Key_I, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_NE(undo->text().toStdString(), "&Undo Invert Selection");
    ToolManager::getInstance()->switchToNavigationTool();
    QApplication::processEvents();
    QTest::keyClick(objectList, Qt::Key_I, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(undo->text().toStdString(), "&Undo Invert Selection");
}

} // namespace

namespace {

// The standard views' keypad keys turn the view, from the view and from the Objects panel; the
// main keyboard's digits do not, and a spin box types the keypad's digits.
TEST_F(ToolKeysTest, TheKeypadKeysShowTheStandardViewsAndTheDigitsStayDigits)
{
    ToolManager::getInstance()->switchToNavigationTool();
    const auto sceneMatrix = [] {
        const float* m = Scene::getInstance()->getTransformationMatrix();
        return std::vector<float>(m, m + 16);
    };
    SceneNavigator::showStandardView(SceneNavigator::StandardView::front);
    const std::vector<float> front = sceneMatrix();
    QTest::keyClick(window->getRenderView(), Qt::Key_7);
    EXPECT_EQ(sceneMatrix(), front) << "the main keyboard's 7 is no view key";
    QTest::keyClick(window->getRenderView(), Qt::Key_7, Qt::KeypadModifier);
    SceneNavigator::showStandardView(SceneNavigator::StandardView::top);
    const std::vector<float> top = sceneMatrix();
    EXPECT_NE(top, front);
    SceneNavigator::showStandardView(SceneNavigator::StandardView::front);
    QTest::keyClick(window->getRenderView(), Qt::Key_7, Qt::KeypadModifier);
    EXPECT_EQ(sceneMatrix(), top) << "keypad 7 over the view";
    objectList->setFocus();
    QTest::keyClick(objectList, Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(sceneMatrix(), front) << "keypad 1 over the Objects panel";
    QTest::keyClick(objectList, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_TRUE(SceneNavigator::isOrthographic());
    QTest::keyClick(objectList, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_FALSE(SceneNavigator::isOrthographic());

    ASSERT_TRUE(ToolManager::getInstance()->activateTool("SelectionBrushTool"));
    auto* radius = window->findChild<QSpinBox*>();
    ASSERT_TRUE(radius);
    radius->setFocus();
    radius->selectAll();
    QTest::keyClick(radius, Qt::Key_3, Qt::KeypadModifier);
    EXPECT_EQ(radius->value(), 3) << "a spin box types the keypad's digits";
    EXPECT_EQ(sceneMatrix(), front);
}

} // namespace

namespace {

// F11 fills the screen with the window and gives back its earlier state, also with the deformer
// current (it takes no function key).
TEST_F(ToolKeysTest, F11TogglesFullScreenAndBack)
{
    auto* fullScreen = window->findChild<QAction*>("fullScreenAction");
    ASSERT_TRUE(fullScreen);
    ASSERT_FALSE(window->isFullScreen());
    objectList->setFocus();
    QTest::keyClick(objectList, Qt::Key_F11);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(fullScreen->isChecked());
    QTest::keyClick(objectList, Qt::Key_F11);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(fullScreen->isChecked());
}

} // namespace
