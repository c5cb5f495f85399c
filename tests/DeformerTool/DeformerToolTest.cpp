/*
 * Checks how a deformer tool presents itself to Qt and the application: its exported entry points,
 * slots, button, mode menu, form and icons, and when it counts as available. Tests that need a
 * scene share a fixture with one tool and one tool bar, and register a fake renderer where
 * readiness matters. They drive the tool through public calls, slots invoked by name or menu
 * actions, then read the outcome back through the access class. Icon comparisons read Resources
 * relative to the current directory, so a test that changes that directory has to restore it.
 */
#include "DeformerConfigurationWidget.h"
#include "DeformerTool.h"
#include "DeformerToolTestAccess.h"
#include "QtTestEnvironment.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "SceneFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMenu>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Reads the tool's private state.
namespace {

using Access = DeformerToolTestAccess;

// A main renderer whose readiness the test decides; it counts how often it is asked.
class FakeRenderer : public RendererInterface
{
public:
    explicit FakeRenderer(bool ready) : ready(ready) {}

    bool isRendererReady() const override
    {
        // The count is mutable because the query is const in the interface.
        ++asked;
        // The hook runs after counting but before the answer is returned, so a test can change the
        // scene in the middle of an availability check.
        if (onAsked)
            onAsked();
        return ready;
    }
    float getDepth(int, int) const override { return 1.0f; }
    QWidget* getRendererWidget() const override { return nullptr; }
    void renderFrame(QImage&) override {}

    bool ready;
    mutable int asked = 0;
    std::function<void()> onAsked;
};

// QImage equality also compares the pixel format, so both sides of a comparison are brought to one
// format first. Premultiplying also makes fully transparent pixels equal, whatever colour they
// carried.
QImage premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The path is relative, so the result depends on the current directory. A file that cannot be
// loaded gives a null image rather than an error.
QImage resourceImage(const char* file)
{
    return premultiplied(QImage(QStringLiteral("Resources/") + QString::fromLatin1(file)));
}

// Renders the icon at 32 by 32 for the given mode. Comparing the result with a file works only
// when both have the same size, since image equality includes the dimensions.
QImage iconImage(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return premultiplied(icon.pixmap(QSize(32, 32), mode).toImage());
}

class DeformerToolTest : public SceneFixture
{
protected:
    void TearDown() override
    {
        // A test may leave its local renderer registered, and that object is gone once the test
        // body returns. The manager has to drop the pointer before the base fixture does its own
        // cleanup.
        RendererManager::getInstance()->setMainRenderer(nullptr);
        SceneFixture::TearDown();
    }

    QToolButton* addButton()
    {
        return tool.addButtonToToolBar(&toolBar);
    }

    // Members are destroyed in reverse order, so the tool goes first, while the bar and the button
    // in it still exist.
    QToolBar toolBar;
    DeformerTool tool;
};

TEST(DeformerToolEntryTest, LibraryExportsNameAndFactoryUndecorated)
{
    QLibrary library(QString::fromUtf8(DEFORMER_TOOL_LIBRARY));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    // Looking a symbol up by its plain name succeeds only if it was exported with C linkage. A
    // mangled C++ name would not be found and the pointer would be null.
    auto name = reinterpret_cast<const char* (*)()>(library.resolve("getToolName"));
    auto create = reinterpret_cast<ToolInterface* (*)()>(library.resolve("createTool"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(create, nullptr);
    EXPECT_STREQ(name(), "DeformerTool");

    // The factory hands over ownership, so the caller deletes the tool.
    std::unique_ptr<ToolInterface> tool(create());
    ASSERT_NE(tool, nullptr);
    EXPECT_STREQ(tool->className(), "DeformerTool");
    // The exported name and the name the instance reports must agree.
    EXPECT_STREQ(tool->className(), name());
}

TEST(DeformerToolMetaObjectTest, TwelveSlotsInOrderWithTheirAccessAndNoSignals)
{
    // The position in this table is the slot's index among the class's own methods. Adding,
    // removing or reordering slots in the tool's header therefore needs the same change here.
    const struct
    {
        const char* signature;
        QMetaMethod::Access access;
    } expected[] = {
        {"handleRendererWidgetRepainted()", QMetaMethod::Public},
        {"handleFairing()", QMetaMethod::Public},
        {"handleToolSelected(int)", QMetaMethod::Private},
        {"handleActiveModelChanged()", QMetaMethod::Private},
        {"handleSceneMoved()", QMetaMethod::Private},
        {"handleViewPortSizeChanged()", QMetaMethod::Private},
        {"handlePreviewRendererToggled(bool)", QMetaMethod::Private},
        {"showRotationAxes()", QMetaMethod::Private},
        {"flagSelection()", QMetaMethod::Private},
        {"handleDynamicResamplingToggled(bool)", QMetaMethod::Private},
        {"handleInterpolation()", QMetaMethod::Private},
        {"handleShowZombiesChanged()", QMetaMethod::Private},
    };
    const QMetaObject& meta = DeformerTool::staticMetaObject;
    EXPECT_STREQ(meta.className(), "DeformerTool");
    EXPECT_STREQ(meta.superClass()->className(), "ToolInterface");
    // Subtracting the offset leaves out inherited methods. This has to be an assertion that stops
    // the test, because the loop below uses the table's size to index the methods.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(method.methodSignature(), QByteArray(expected[i].signature));
        // The meta-object lists signals as methods too, so the exact count together with this
        // check on each entry rules out a signal.
        EXPECT_EQ(method.methodType(), QMetaMethod::Slot) << expected[i].signature;
        EXPECT_EQ(method.access(), expected[i].access) << expected[i].signature;
    }
    // An offset equal to the total count means the class adds no properties to the inherited ones.
    EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());
}

TEST_F(DeformerToolTest, BeforeItsButtonTheToolHasNoButtonNoFormAndTheCrossCursor)
{
    EXPECT_EQ(tool.getToolButton(), nullptr);
    EXPECT_EQ(tool.getToolConfigurationWidget(), nullptr);
    ASSERT_NE(tool.getToolCursor(), nullptr);
    EXPECT_EQ(tool.getToolCursor()->shape(), Qt::CrossCursor);
    EXPECT_FALSE(tool.isGlobalTransformationActive());
}

TEST_F(DeformerToolTest, ConstructionSetsUpTheAxesFrame)
{
    const float* m = Access::axesMatrix(tool);
    // In a 16-element array the indices divisible by 5 are 0, 5, 10 and 15, the diagonal of a 4 by
    // 4 matrix, so this expects the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(Access::arcAngle(tool), 1.5707964f);
    EXPECT_EQ(Access::nOfAxesPoints(tool), 4);
    EXPECT_EQ(Access::nOfAngleArcPoints(tool), 20);
    EXPECT_TRUE(Access::previewRendererEnabled(tool));
}

TEST_F(DeformerToolTest, ButtonIsACheckableMoveButtonWithHelpAndModeMenuInTheToolBar)
{
    QToolButton* button = addButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(tool.getToolButton(), button);
    EXPECT_EQ(button->parentWidget(), &toolBar);
    // value(0) gives a null action when the bar is empty, so a missing button shows up as a failed
    // comparison instead of an out-of-range access.
    EXPECT_EQ(toolBar.widgetForAction(toolBar.actions().value(0)), button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Deformer Tool (<b>D</b>)"));
    EXPECT_EQ(button->statusTip(), QStringLiteral("Perform free form deformations"));
    EXPECT_EQ(button->objectName(), QStringLiteral("Deformer Tool"));
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->popupMode(), QToolButton::DelayedPopup);
    EXPECT_EQ(iconImage(button->icon()), resourceImage("DeformerToolMoveIcon.png"));
    // Without a separate disabled image QIcon would derive a greyed one from the normal pixmap, so
    // matching the file shows that the image was supplied explicitly.
    EXPECT_EQ(iconImage(button->icon(), QIcon::Disabled), resourceImage("DeformerToolMoveIcon_disabled.png"));

    // The help text as documented, with its image element resolving to the move icon.
    const QString help = button->whatsThis();
    // The image source is matched but not fixed, so the tool may choose how it refers to the icon.
    // Only the text after the element is compared word for word.
    const QRegularExpression image(QStringLiteral("^<img src=\"([^\"]+)\">"));
    const QRegularExpressionMatch match = image.match(help);
    ASSERT_TRUE(match.hasMatch()) << help.left(60).toStdString();
    EXPECT_EQ(help.mid(match.capturedLength()),
              QStringLiteral(" Free form deformation tool:<ul><li>left mouse button: perform deformation</li>"
                             "<li>middle mouse button: change deformation </li></ul>"));

    ASSERT_NE(button->menu(), nullptr);
    const QList<QAction*> items = button->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->text().isEmpty());
    EXPECT_TRUE(items[1]->text().isEmpty());
    EXPECT_EQ(iconImage(items[0]->icon()), resourceImage("DeformerToolMoveIcon.png"));
    EXPECT_EQ(iconImage(items[1]->icon()), resourceImage("DeformerToolRotationIcon.png"));
    // Each action carries its mode's id as data, which ties the menu entry to the value kept as
    // the current item.
    EXPECT_EQ(items[0]->data().toInt(), Access::moveItemId(tool));
    EXPECT_EQ(items[1]->data().toInt(), Access::rotationItemId(tool));
    EXPECT_NE(Access::moveItemId(tool), Access::rotationItemId(tool));
    EXPECT_EQ(Access::currentItemId(tool), Access::moveItemId(tool));

    ASSERT_NE(tool.getToolConfigurationWidget(), nullptr);
    EXPECT_EQ(tool.getToolConfigurationWidget()->objectName(), QStringLiteral("DeformerConfigurationWidget"));
    // The form has no parent at this point, so no other widget owns it yet.
    EXPECT_EQ(tool.getToolConfigurationWidget()->parentWidget(), nullptr);
}

TEST_F(DeformerToolTest, HelpImageRendersAsTheMoveIcon)
{
    QTextDocument document;
    document.setHtml(addButton()->whatsThis());
    QTextImageFormat imageFormat;
    // Only the first text block is searched, which is where the image element at the start of the
    // help text ends up.
    for (auto fragment = document.begin().begin(); !fragment.atEnd(); ++fragment)
        if (fragment.fragment().charFormat().isImageFormat())
            imageFormat = fragment.fragment().charFormat().toImageFormat();
    ASSERT_TRUE(imageFormat.isValid());
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(imageFormat.name()));
    QImage shown = resource.value<QImage>();
    // A document resource may arrive as a decoded image or as raw file bytes. When the first
    // conversion yields nothing, the bytes are decoded here.
    if (shown.isNull())
        shown.loadFromData(resource.toByteArray());
    EXPECT_EQ(premultiplied(shown), resourceImage("DeformerToolMoveIcon.png"));
}

TEST_F(DeformerToolTest, PreviewSettingIsPushedIntoTheForm)
{
    // The form does not exist until the button is added, so the flag must be set before that call
    // for the form to pick it up.
    Access::setPreviewRendererEnabled(tool, false);
    addButton();
    auto* form = static_cast<DeformerConfigurationWidget*>(tool.getToolConfigurationWidget());
    EXPECT_FALSE(form->previewRendererCheckBox->isChecked());
}

TEST_F(DeformerToolTest, AvailableExactlyWithAReadyRendererAndObjects)
{
    const struct
    {
        bool ready;
        unsigned int nOfObjects;
        bool available;
    } cases[] = {{true, 1, true}, {true, 2, true}, {true, 0, false}, {false, 1, false}, {false, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ready " << c.ready << ", objects " << c.nOfObjects);
        // Each row starts from an empty scene, otherwise the objects of earlier rows would add up
        // and the row with 0 objects would fail.
        Scene::getInstance()->removeAllObjects();
        for (unsigned int i = 0; i < c.nOfObjects; ++i)
            addLineObject(3);
        FakeRenderer renderer(c.ready);
        RendererManager::getInstance()->setMainRenderer(&renderer);
        EXPECT_EQ(tool.isAvailable(), c.available);
        // The count is checked before the second tool below is set up, since that may ask the same
        // renderer again. One query is expected in every row, including those with no objects.
        EXPECT_EQ(renderer.asked, 1);

        QToolBar bar;
        // A new tool is needed for each row because the button's enabled state is examined right
        // after the button is created.
        DeformerTool fresh;
        EXPECT_EQ(fresh.addButtonToToolBar(&bar)->isEnabled(), c.available);
        // The renderer is local to this iteration, so it is unregistered before it goes out of
        // scope.
        RendererManager::getInstance()->setMainRenderer(nullptr);
    }
}

// Scene::getNofObjects cannot be observed, so this shows the order instead: the renderer is asked
// first, and the scene is read only after its answer.
TEST_F(DeformerToolTest, RendererIsAskedBeforeTheScene)
{
    FakeRenderer renderer(true);
    // This test adds no object itself before the query. Reading the scene first would miss the
    // object added here, whereas asking the renderer first lets the count include it and the tool
    // becomes available.
    renderer.onAsked = [] { addLineObject(1); };
    RendererManager::getInstance()->setMainRenderer(&renderer);
    EXPECT_TRUE(tool.isAvailable());
}

TEST_F(DeformerToolTest, WithoutARegisteredRendererTheToolIsUnavailable)
{
    // With an object present, the missing renderer is what makes the tool unavailable.
    addLineObject(3);
    EXPECT_FALSE(tool.isAvailable());
}

TEST_F(DeformerToolTest, ModeMenuSwitchesModeAndIcon)
{
    QToolButton* button = addButton();
    const QList<QAction*> items = button->menu()->actions();
    const QImage moveIcon = resourceImage("DeformerToolMoveIcon.png");
    const QImage rotationIcon = resourceImage("DeformerToolRotationIcon.png");
    // If both files failed to load, the two null images would be equal and the icon checks below
    // could not tell the modes apart, so the test stops here.
    ASSERT_NE(moveIcon, rotationIcon);

    // The current mode is the checked item; each says in a tip what it does.
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_FALSE(items[0]->toolTip().isEmpty());
    EXPECT_NE(items[0]->toolTip(), items[1]->toolTip());
    for (int round = 0; round < 2; ++round) { // choosing the current item again changes nothing
        items[1]->trigger();
        EXPECT_TRUE(items[1]->isChecked());
        EXPECT_FALSE(items[0]->isChecked());
        EXPECT_EQ(Access::currentItemId(tool), Access::rotationItemId(tool));
        EXPECT_EQ(iconImage(button->icon()), rotationIcon);
        EXPECT_EQ(iconImage(button->icon(), QIcon::Disabled),
                  resourceImage("DeformerToolRotationIcon_disabled.png"));
    }
    for (int round = 0; round < 2; ++round) {
        items[0]->trigger();
        EXPECT_TRUE(items[0]->isChecked());
        EXPECT_FALSE(items[1]->isChecked());
        EXPECT_EQ(Access::currentItemId(tool), Access::moveItemId(tool));
        EXPECT_EQ(iconImage(button->icon()), moveIcon);
    }
}

TEST_F(DeformerToolTest, SimpleSlotsStoreTheirFlags)
{
    // The slots are private, so they are called by name through the meta-object. The call returns
    // false if no slot matches the name and argument type, hence the assertion. The preview flag
    // starts as true, so false is a real change.
    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "handlePreviewRendererToggled", Q_ARG(bool, false)));
    EXPECT_FALSE(Access::previewRendererEnabled(tool));
    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "handleDynamicResamplingToggled", Q_ARG(bool, true)));
    EXPECT_TRUE(Access::dynamicResamplingEnabled(tool));
}

TEST_F(DeformerToolTest, FlagSelectionMarksTheThirdSelectionOnly)
{
    Object* object = addLineObject(4);
    Scene* scene = Scene::getInstance();
    SurfelCollection* surfels = object->getSurfelCollection();
    SurfelInterface* first = surfels->getFirstSurfel();
    // This call takes no position and continues from where getFirstSurfel left the collection, so
    // the two lines must keep this order.
    SurfelInterface* second = surfels->getNextSurfel();
    scene->setSurfelFlagOn(second, SurfelInterface::SELECTED3, true, false);
    // The first surfel gets a different selection flag, which shows that being selected in another
    // way does not lead to a mark.
    scene->setSurfelFlagOn(first, SurfelInterface::SELECTED1, true, false);

    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "flagSelection"));
    EXPECT_FALSE(first->isFlagOn(SurfelInterface::MARKED));
    EXPECT_TRUE(second->isFlagOn(SurfelInterface::MARKED));
}

// Kept at namespace scope because a Qt message handler is a plain function pointer and cannot
// capture a local list.
QStringList messages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    messages << message;
}

// Started where Resources/ is missing, or holds files that are not images: every image is empty,
// nothing is reported, and the tool still builds its button, menu and form and switches modes.
TEST_F(DeformerToolTest, MissingOrUnreadableIconsGiveEmptyImagesAndAWorkingTool)
{
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "unreadable files" : "no Resources folder");
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        if (unreadable) {
            ASSERT_TRUE(QDir(elsewhere.path()).mkdir(QStringLiteral("Resources")));
            for (const char* name : {"DeformerToolMoveIcon.png", "DeformerToolMoveIcon_disabled.png",
                                     "DeformerToolRotationIcon.png", "DeformerToolRotationIcon_disabled.png"}) {
                QFile file(elsewhere.filePath(QStringLiteral("Resources/") + QString::fromLatin1(name)));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // The content opens with a PNG signature, so the file looks like a PNG and fails
                // only when the rest is decoded.
                file.write("\x89PNG\r\n\x1a\n not really an image");
            }
        }
        ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
        // The current directory belongs to the whole process, so it is restored even when an
        // assertion leaves the test early. Being declared after the temporary directory, this
        // guard runs before that directory is removed.
        auto restore = qScopeGuard([] { QDir::setCurrent(QtTestEnvironment::sourceRoot()); });
        messages.clear();
        // Messages are recorded only while the tool is constructed, and the previous handler is
        // back before the result is checked.
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        auto iconless = std::make_unique<DeformerTool>();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

        // Declared after the tool, the bar is destroyed first, so here the tool outlives its
        // button, the reverse of the fixture.
        QToolBar bar;
        QToolButton* button = iconless->addButtonToToolBar(&bar);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->icon().isNull());
        const QList<QAction*> items = button->menu()->actions();
        ASSERT_EQ(items.size(), 2);
        EXPECT_TRUE(items[0]->icon().isNull());
        EXPECT_TRUE(items[1]->icon().isNull());
        EXPECT_NE(iconless->getToolConfigurationWidget(), nullptr);

        QTextDocument document;
        document.setHtml(button->whatsThis());
        EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("Free form deformation tool:")));

        items[1]->trigger();
        EXPECT_EQ(Access::currentItemId(*iconless), Access::rotationItemId(*iconless));
        EXPECT_TRUE(button->icon().isNull());
    }
}

// Run under AddressSanitizer: only what exists is released, and the button stays with its tool bar.
TEST(DeformerToolLifetimeTest, DestroyingAToolThatWasNeverSelected)
{
    delete new DeformerTool();

    QToolBar bar;
    auto* tool = new DeformerTool();
    QToolButton* button = tool->addButtonToToolBar(&bar);
    delete tool;
    // The button is looked up through the bar, which would find nothing if the tool had deleted it
    // along with itself.
    EXPECT_EQ(bar.findChild<QToolButton*>(QStringLiteral("Deformer Tool")), button);
    // The menu goes away with the tool, so the surviving button must no longer refer to it.
    EXPECT_EQ(button->menu(), nullptr);
}

} // namespace
