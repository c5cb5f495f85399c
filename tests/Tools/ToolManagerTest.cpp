/*
 * Drives the tool manager with made-up Qt events and real plug-in libraries, then checks which
 * tool is current, what reached it and which warnings were left. The fixture builds a view,
 * renderers and widgets for each test and hands raw pointers to them to singletons that outlive
 * it, so TearDown has to take them back. Events go to the view, which passes them to the current
 * tool. Warnings are judged by those added since a count taken before loading.
 */
#include "NavigationTool.h"
#include "PointRenderer.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "Scene.h"
#include "SceneFixture.h"
#include "SelectionBrushTool.h"
#include "SplatRenderer.h"
#include "TestApplication.h"
#include "ToolManager.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

// Delivers the event at once, so its effects can be tested as soon as this returns. The button is
// the one that changed and the buttons are those held afterwards: a left press passes left and
// left, a move no button and left, a release left and none.
void sendMouse(QWidget* view, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF at)
{
    // The same point serves as position in the widget and in its window, which agree for a widget
    // without a parent.
    QMouseEvent event(type, at, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Hands the key straight to the view, so neither focus nor an active window is needed. Shortcuts
// are tested with QTest::keyClick instead.
void sendKey(QWidget* view, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

} // namespace

// A window-less editor: a render view with both renderers, a tool bar, a settings stack and the
// built-in tools.
class ToolManagerTest : public SceneFixture
{
protected:
    // The tool bar, settings stack and shortcut parent are handed over before the first addTool,
    // so that they are in place when the tools get their buttons and settings.
    void SetUp() override
    {
        // Qt needs its application object before the first widget is created.
        testApplication();
        SceneFixture::SetUp();
        view = std::make_unique<RenderView>();
        // A fixed size gives the mouse positions below a meaning: {100, 75} is the centre.
        view->resize(200, 150);
        splats = std::make_unique<SplatRenderer>(view.get());
        points = std::make_unique<PointRenderer>(view.get());
        RendererManager::getInstance()->setMainRenderer(splats.get());
        RendererManager::getInstance()->setPreviewRenderer(points.get());
        toolBar = std::make_unique<QToolBar>();
        stack = std::make_unique<QStackedWidget>();
        manager()->setToolBar(toolBar.get());
        manager()->setConfigurationStack(stack.get());
        manager()->setShortcutParent(toolBar.get());
        manager()->attachRenderView(view.get());
        // The string is the name by which the tests later look up the tool and its button.
        manager()->addTool(new NavigationTool(), "NavigationTool");
        manager()->addTool(new SelectionBrushTool(), "SelectionBrushTool");
    }

    // Runs while all widgets still exist: tools go first, then the managers let go of the view and
    // renderers, and then these are destroyed. In another order a singleton would be left pointing
    // at a deleted object.
    void TearDown() override
    {
        manager()->removeAllTools();
        manager()->attachRenderView(nullptr);
        RendererManager::getInstance()->setMainRenderer(nullptr);
        RendererManager::getInstance()->setPreviewRenderer(nullptr);
        SceneFixture::TearDown();
        // The renderers were constructed on the view, so they go before it.
        splats.reset();
        points.reset();
        view.reset();
    }

    static ToolManager* manager() { return ToolManager::getInstance(); }

    // Declared ahead of the renderers, so that destruction in reverse order would also end them
    // first.
    std::unique_ptr<RenderView> view;
    std::unique_ptr<SplatRenderer> splats;
    std::unique_ptr<PointRenderer> points;
    std::unique_ptr<QToolBar> toolBar;
    std::unique_ptr<QStackedWidget> stack;
};

// The plug-in's class is unknown here, so its call counts are read by name as QObject properties.
// A property that does not exist reads as 0 and so fails a check for 1.
TEST_F(ToolManagerTest, LoadsThePluginAndDrivesIt)
{
    addLineObject(10);
    // The folder also holds a library that is no tool. It adds a warning but does not count, hence
    // 1.
    EXPECT_EQ(manager()->loadPlugins({TEST_PLUGIN_DIR}), 1);
    EXPECT_TRUE(manager()->getToolNames().contains("RecordingTool"));
    EXPECT_TRUE(manager()->getWarnings().join("\n").contains("NotATool")) << "the library without entry points is named";
    ToolInterface* tool = manager()->getTool("RecordingTool");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->property("buttonsCreated").toInt(), 1);
    QAbstractButton* button = manager()->getToolButton("RecordingTool");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), toolBar.get());

    // A click goes the way a user's would, through the button. QAbstractButton ignores click()
    // while disabled.
    button->click();
    EXPECT_EQ(manager()->getCurrentTool(), tool);
    EXPECT_EQ(tool->property("selections").toInt(), 1);
    EXPECT_EQ(stack->currentWidget(), tool->getToolConfigurationWidget()) << "its settings are shown";

    sendMouse(view.get(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
    sendMouse(view.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {12, 10});
    sendMouse(view.get(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {12, 10});
    sendKey(view.get(), QEvent::KeyPress, Qt::Key_F);
    sendKey(view.get(), QEvent::KeyRelease, Qt::Key_F);
    EXPECT_EQ(tool->property("mousePresses").toInt(), 1);
    EXPECT_EQ(tool->property("mouseMoves").toInt(), 1);
    EXPECT_EQ(tool->property("mouseReleases").toInt(), 1);
    EXPECT_EQ(tool->property("keyPresses").toInt(), 1);
    EXPECT_EQ(tool->property("lastKey").toInt(), int(Qt::Key_F));
    EXPECT_EQ(tool->property("keyReleases").toInt(), 1);

    // Space held over the view turns the global transformation on, its release off.
    sendKey(view.get(), QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(tool->isGlobalTransformationActive());
    sendKey(view.get(), QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(tool->isGlobalTransformationActive());

    // How often the tool has painted so far depends on what went before, so the difference is
    // tested: one renderNow, one repaint, finished before it returns.
    const int repaintsBefore = tool->property("repaints").toInt();
    view->renderNow();
    EXPECT_EQ(tool->property("repaints").toInt(), repaintsBefore + 1);

    manager()->switchToNavigationTool();
    EXPECT_EQ(tool->property("deselections").toInt(), 1);
    EXPECT_EQ(manager()->getCurrentToolName(), QString("NavigationTool"));
    EXPECT_FALSE(button->isChecked()) << "buttons are exclusive";
    EXPECT_TRUE(manager()->getToolButton("NavigationTool")->isChecked());
}

// Three folders are loaded in one call: one good, one with a junk file and a duplicate, one that
// does not exist. The total stays 1, and a bad entry does not stop the others.
TEST_F(ToolManagerTest, BrokenAndDuplicatePluginsAreSkippedWithWarnings)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile junk(folder.filePath("libjunk.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The name ends in .so, so the file is tried, and it is the content that makes loading fail.
    junk.write("this is not a library");
    junk.close();
    // With a different file name, the clash is over the name of the tool inside.
    QFile::copy(QString(TEST_PLUGIN_DIR) + "/libRecordingTool.so", folder.filePath("libRecordingToolCopy.so"));

    // Warnings pile up over calls, so the old ones are counted here and cut off with mid() below.
    const int warningsBefore = int(manager()->getWarnings().size());
    EXPECT_EQ(manager()->loadPlugins({TEST_PLUGIN_DIR, folder.path(), "/no/such/folder"}), 1);
    const QStringList warnings = manager()->getWarnings().mid(warningsBefore);
    EXPECT_TRUE(warnings.join("\n").contains("libjunk.so"));
    EXPECT_TRUE(warnings.join("\n").contains("already loaded")) << warnings.join("\n").toStdString();
    EXPECT_EQ(manager()->getToolNames().count("RecordingTool"), 1) << "the first of one name wins";
}

// The brush is available while the scene has an object. Losing the last one while the brush is
// current must also move the user to another tool, not just grey out the button.
TEST_F(ToolManagerTest, AvailabilityFollowsObjectsAndEventsWithoutObjectsAreHarmless)
{
    QAbstractButton* brush = manager()->getToolButton("SelectionBrushTool");
    ASSERT_NE(brush, nullptr);
    EXPECT_FALSE(brush->isEnabled()) << "no object yet";
    Object* object = addLineObject(5);
    EXPECT_TRUE(brush->isEnabled());
    brush->click();
    EXPECT_EQ(manager()->getCurrentToolName(), QString("SelectionBrushTool"));
    Scene::getInstance()->removeObject(object);
    EXPECT_FALSE(brush->isEnabled());
    EXPECT_EQ(manager()->getCurrentToolName(), QString("NavigationTool")) << "an unavailable tool hands over";

    // With no object at all, events reach the tools and nothing breaks.
    sendMouse(view.get(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
    sendMouse(view.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {40, 30});
    sendMouse(view.get(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {40, 30});
    // Nothing is expected of these events beyond getting through them without a crash.
    sendKey(view.get(), QEvent::KeyPress, Qt::Key_A);
}

TEST_F(ToolManagerTest, NavigationMovesTheSceneAndEmitsSceneMoved)
{
    addLineObject(50);
    view->renderNow();
    manager()->switchToNavigationTool();
    // The spy counts from its construction, so it has to exist before the drag.
    QSignalSpy moved(Scene::getInstance(), &Scene::sceneMoved);
    // Held by value: a reference to the scene's own matrix would change with it and always compare
    // equal.
    const MyDataTypes::TransformationMatrix16f before = Scene::getInstance()->getTransformationMatrix();
    sendMouse(view.get(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 75});
    // A drag of 30 pixels to the right from the centre of the view.
    sendMouse(view.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {130, 75});
    sendMouse(view.get(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {130, 75});
    // How many signals one drag gives is left open; at least one must come.
    EXPECT_GE(moved.count(), 1);
    EXPECT_FALSE(Scene::getInstance()->getTransformationMatrix() == before);
}

TEST_F(ToolManagerTest, TheKeyInAToolTipSelectsTheTool)
{
    addLineObject(10);
    manager()->loadPlugins({TEST_PLUGIN_DIR});
    manager()->switchToNavigationTool();
    // The keys are shortcuts of the tool bar, and Qt fires window shortcuts just in the active
    // window, so the bar is shown and made active first.
    toolBar->show();
    toolBar->activateWindow();
    QApplication::setActiveWindow(toolBar.get());
    QTest::keyClick(toolBar.get(), Qt::Key_K);
    EXPECT_EQ(manager()->getCurrentToolName(), QString("RecordingTool")) << "its tool tip names K";
    QTest::keyClick(toolBar.get(), Qt::Key_N);
    EXPECT_EQ(manager()->getCurrentToolName(), QString("NavigationTool"));
}

// A plug-in in a folder others can write to, or writable by others itself, is skipped with a
// warning that names it and says why; files without the library suffix are not even tried. The
// same library in a safe folder loads.
TEST_F(ToolManagerTest, UnsafePluginsAreSkippedWithAWarningAndOnlyLibrariesAreTried)
{
    const QString plugin = QString(TEST_PLUGIN_DIR) + "/libRecordingTool.so";
    // This is mode 0755: the group and others may read and enter, but not write. Each case below
    // adds a single write bit to it, so the cause of a warning is certain.
    const QFileDevice::Permissions safe = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther;
    QTemporaryDir openFolder, openLibrary, notLibraries;
    ASSERT_TRUE(openFolder.isValid() && openLibrary.isValid() && notLibraries.isValid());
    // Here the folder is open to others, and one warning for the folder stands for everything in
    // it.
    ASSERT_TRUE(QFile::copy(plugin, openFolder.filePath("libInOpenFolder.so")));
    ASSERT_TRUE(QFile::setPermissions(openFolder.path(), safe | QFileDevice::WriteOther));
    // Here the folder stays private, as QTemporaryDir makes it, and the library itself has the
    // extra bit.
    ASSERT_TRUE(QFile::copy(plugin, openLibrary.filePath("libOpenToAll.so")));
    ASSERT_TRUE(QFile::setPermissions(openLibrary.filePath("libOpenToAll.so"), safe | QFileDevice::WriteGroup));
    // A versioned name, a backup and a bare name: none ends in .so, so they must add no warning.
    for (const char* name : {"libRecordingTool.so.1", "libRecordingTool.so.bak", "RecordingTool"})
        ASSERT_TRUE(QFile::copy(plugin, notLibraries.filePath(name)));

    const int warningsBefore = int(manager()->getWarnings().size());
    EXPECT_EQ(manager()->loadPlugins({openFolder.path(), openLibrary.path(), notLibraries.path()}), 0);
    const QStringList warnings = manager()->getWarnings().mid(warningsBefore);
    // Fatal on a mismatch, because the lines below index both entries.
    ASSERT_EQ(warnings.size(), 2) << warnings.join("\n").toStdString();
    // Warnings come in the order of the folders given, and name canonical paths, since the
    // temporary folder may itself be reached through a link.
    EXPECT_EQ(warnings[0], "Skipping plug-in folder " + QFileInfo(openFolder.path()).canonicalFilePath()
                               + ": anyone can write to it.");
    EXPECT_EQ(warnings[1], "Skipping plug-in " + QFileInfo(openLibrary.filePath("libOpenToAll.so")).canonicalFilePath()
                               + ": its group can write to it.");
    EXPECT_FALSE(manager()->getToolNames().contains("RecordingTool"));

    QTemporaryDir safeFolder;
    ASSERT_TRUE(safeFolder.isValid());
    ASSERT_TRUE(QFile::copy(plugin, safeFolder.filePath("libSafe.so")));
    ASSERT_TRUE(QFile::setPermissions(safeFolder.filePath("libSafe.so"), safe));
    // Had a skipped copy registered its tool, this one would be refused as a duplicate and the
    // count would be 0.
    EXPECT_EQ(manager()->loadPlugins({safeFolder.path()}), 1);
    EXPECT_TRUE(manager()->getToolNames().contains("RecordingTool"));
}

// A link in a safe folder may lead into one that others can write to: what counts is where the
// library lies, every folder up from it. A sticky folder (as /tmp) does not let others replace it.
TEST_F(ToolManagerTest, ALinkToALibraryInAFolderOthersCanWriteToIsSkipped)
{
    const QString plugin = QString(TEST_PLUGIN_DIR) + "/libRecordingTool.so";
    const QFileDevice::Permissions safe = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther;
    QTemporaryDir open, linked;
    ASSERT_TRUE(open.isValid() && linked.isValid());
    // The open folder is two levels above the library; the library and the folder directly around
    // it are both 0755. Checking just the nearest folder would miss it.
    const QString inner = open.filePath("inner");
    ASSERT_TRUE(QDir().mkdir(inner));
    ASSERT_TRUE(QFile::copy(plugin, inner + "/libElsewhere.so"));
    ASSERT_TRUE(QFile::setPermissions(inner + "/libElsewhere.so", safe));
    ASSERT_TRUE(QFile::setPermissions(inner, safe));
    ASSERT_TRUE(QFile::setPermissions(open.path(), safe | QFileDevice::WriteOther));
    // The link's own folder is closed to others, so the refusal can come from the target's path
    // alone.
    ASSERT_TRUE(QFile::link(inner + "/libElsewhere.so", linked.filePath("libLinked.so")));
    ASSERT_TRUE(QFile::setPermissions(linked.path(), safe));

    const int warningsBefore = int(manager()->getWarnings().size());
    EXPECT_EQ(manager()->loadPlugins({linked.path()}), 0);
    const QStringList warnings = manager()->getWarnings().mid(warningsBefore);
    ASSERT_EQ(warnings.size(), 1) << warnings.join("\n").toStdString();
    // The warning must name the outer folder, which is the one at fault, not the inner one holding
    // the library.
    EXPECT_TRUE(warnings[0].contains("it lies in " + QFileInfo(open.path()).canonicalFilePath() + ", and anyone can write to it"))
        << warnings[0].toStdString();

    // Sticky, a folder lets nobody but the owner replace what it holds.
    QTemporaryDir sticky, linkedToSticky;
    ASSERT_TRUE(sticky.isValid() && linkedToSticky.isValid());
    const QString kept = sticky.filePath("kept");
    ASSERT_TRUE(QDir().mkdir(kept));
    ASSERT_TRUE(QFile::copy(plugin, kept + "/libKept.so"));
    ASSERT_TRUE(QFile::setPermissions(kept + "/libKept.so", safe));
    ASSERT_TRUE(QFile::setPermissions(kept, safe));
    // Qt's permission flags have no sticky bit, hence chmod: 01777 is write access for everyone
    // plus that bit.
    ASSERT_EQ(::chmod(QFile::encodeName(sticky.path()).constData(), 01777), 0);
    ASSERT_TRUE(QFile::link(kept + "/libKept.so", linkedToSticky.filePath("libLinked.so")));
    ASSERT_TRUE(QFile::setPermissions(linkedToSticky.path(), safe));
    EXPECT_EQ(manager()->loadPlugins({linkedToSticky.path()}), 1);
    // Gives the folder back to its owner alone. The load above is tested with EXPECT, so this runs
    // even if that fails.
    ASSERT_EQ(::chmod(QFile::encodeName(sticky.path()).constData(), 0700), 0);
}

// Events from far outside the view (a script, a broken device) reach the tools clamped: no pixel
// arithmetic can overflow (the sanitizer pass would stop at it) and the view stays finite.
TEST_F(ToolManagerTest, EventsFromFarOutsideTheViewOverflowNothing)
{
    // The object also enables the brush's button, without which the click below would do nothing.
    addLineObject(10);
    view->renderNow();
    // The first point exceeds 32-bit integers, the second still fits 64 bits, and 1e300 fits no
    // integer type and no float. The last is an ordinary position, for comparison.
    const QPointF far[] = {{-3e9, 5e9}, {4e18, -4e18}, {1e300, 0}, {100, 75}};
    for (const char* name : {"NavigationTool", "SelectionBrushTool"}) {
        manager()->getToolButton(name)->click();
        for (const bool global : {false, true}) {
            manager()->setGlobalTransformationActive(global);
            for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
                for (const QPointF& at : far) {
                    sendMouse(view.get(), QEvent::MouseButtonPress, button, button, at);
                    // Jumping to the mirrored point doubles the step: from x = -3e9 to 3e9 is 6e9
                    // pixels in one move.
                    sendMouse(view.get(), QEvent::MouseMove, Qt::NoButton, button, -at);
                    sendMouse(view.get(), QEvent::MouseButtonRelease, button, Qt::NoButton, at);
                }
            // Switched off so that the next tool starts without it.
            manager()->setGlobalTransformationActive(false);
        }
    }
    // Looked at once, after 48 drags: two tools, two modes, three buttons, four points.
    const MyDataTypes::TransformationMatrix16f& scene = Scene::getInstance()->getTransformationMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(scene[i])) << i;
}
