#include "DeformerTool.h"

#include "Configuration.h"
#include "CoreTools.h"
#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "EditHistory.h"
#include "MatrixUtility.h"
#include "NeighbourHood.h"
#include "OrthoMapper.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "Scene.h"
#include "SelectionTool.h"
#include "StatusBar.h"
#include "ToolManager.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include <new>

namespace {

// Relative to the working directory: the editor starts where Resources/ is.
const char* const moveIconFile = "Resources/DeformerToolMoveIcon.png";
const char* const moveDisabledIconFile = "Resources/DeformerToolMoveIcon_disabled.png";
const char* const rotationIconFile = "Resources/DeformerToolRotationIcon.png";
const char* const rotationDisabledIconFile = "Resources/DeformerToolRotationIcon_disabled.png";

const char* const helpImageElement = "<img source=\"deformer\">";
const char* const helpText = QT_TR_NOOP("<img source=\"deformer\"> Free form deformation tool:<ul><li>left mouse button: "
                             "perform deformation</li><li>middle mouse button: change deformation </li></ul>");

// The pixmap an icon shows when enabled, at the size it was loaded with; null for an empty icon.
QPixmap normalPixmap(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal);
    return sizes.isEmpty() ? QPixmap() : icon.pixmap(sizes.first(), QIcon::Normal);
}

// Rich text has no global image registry any more, so the image travels inside the text. An empty
// pixmap becomes a transparent pixel: the help then shows nothing rather than a broken-image glyph.
QString pngDataUrl(const QPixmap& pixmap)
{
    QImage image = pixmap.toImage();
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace

DeformerTool::DeformerTool()
    : ToolInterface(),
      previousMouseX(0),
      previousMouseY(0),
      toolCursor(nullptr),
      toolButton(nullptr),
      modePopupMenu(nullptr),
      moveItemId(0),
      rotationItemId(0),
      currentItemId(0),
      previewRendererEnabled(false),
      dynamicResamplingEnabled(false),
      cursorVisible(false),
      mousePosition(),
      toolNormal(),
      deformationAmount(0.0f),
      rotationMatrix{},
      translationMatrix{},
      axesMatrix{},
      arcAngle(0.0f),
      axesVisible(false)
{
    normalCursor = std::make_unique<QCursor>(Qt::CrossCursor);
    transformCursor = std::make_unique<QCursor>(Qt::SizeAllCursor);
    toolCursor = normalCursor.get();

    loadIcons();

    previewRendererEnabled = true;

    MtrUnity4x4f(translationMatrix);
    MtrUnity4x4f(rotationMatrix);

    axesPoints = QPolygon(4);
    angleArcPoints = QPolygon(20);

    arcAngle = 1.5707964f;
    MtrMult4x4f(translationMatrix, rotationMatrix, axesMatrix);
}

// The tool button belongs to the tool bar; the engine removes any zombie still shown.
DeformerTool::~DeformerTool() = default;

// A missing or unreadable file leaves the image empty, silently; the tool works without it.
void DeformerTool::loadIcons()
{
    const QPixmap move(QString::fromLatin1(moveIconFile));
    const QPixmap moveDisabled(QString::fromLatin1(moveDisabledIconFile));
    const QPixmap rotation(QString::fromLatin1(rotationIconFile));
    const QPixmap rotationDisabled(QString::fromLatin1(rotationDisabledIconFile));
    moveIconSet.addPixmap(move, QIcon::Normal);
    moveIconSet.addPixmap(moveDisabled, QIcon::Disabled);
    rotationIconSet.addPixmap(rotation, QIcon::Normal);
    rotationIconSet.addPixmap(rotationDisabled, QIcon::Disabled);
}

QToolButton* DeformerTool::addButtonToToolBar(QToolBar* toolBar)
{
    toolButton = new QToolButton(toolBar);
    toolButton->setIcon(moveIconSet);
    toolButton->setToolTip(tr("Deformer Tool (<b>D</b>)"));
    toolButton->setStatusTip(tr("Perform free form deformations"));
    toolButton->setObjectName(QStringLiteral("Deformer Tool"));
    toolButton->setCheckable(true);
    toolButton->setWhatsThis(whatsThisText());

    // The items show their icons only; the current mode is the checked one, and a tip says what
    // each does.
    modePopupMenu.setToolTipsVisible(true);
    moveItemId = addModeItem(moveIconSet, tr("Move mode: a left drag deforms"));
    rotationItemId = addModeItem(rotationIconSet, tr("Rotation mode: place and turn the rotation axes"));
    handleToolSelected(moveItemId);

    toolButton->setMenu(&modePopupMenu);
    toolButton->setPopupMode(QToolButton::DelayedPopup);
    toolButton->setEnabled(isAvailable());

    configurationWidget = std::make_unique<DeformerConfigurationWidget>();
    configurationWidget->previewRendererCheckBox->setChecked(previewRendererEnabled);

    if (toolBar)
        toolBar->addWidget(toolButton);
    return toolButton;
}

// Items show the icon only; the id is the item's place in the menu.
int DeformerTool::addModeItem(const QIcon& icon, const QString& toolTip)
{
    const int id = static_cast<int>(modePopupMenu.actions().size());
    QAction* action = modePopupMenu.addAction(QIcon(normalPixmap(icon)), QString());
    action->setData(id);
    action->setToolTip(toolTip);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, id] { handleToolSelected(id); });
    return id;
}

// The help shows the move icon where the image named "deformer" stands.
QString DeformerTool::whatsThisText() const
{
    const QString image = QStringLiteral("<img src=\"%1\">").arg(pngDataUrl(normalPixmap(moveIconSet)));
    return tr(helpText).replace(QString::fromLatin1(helpImageElement), image);
}

QToolButton* DeformerTool::getToolButton()
{
    return toolButton;
}

QCursor* DeformerTool::getToolCursor() const
{
    return toolCursor;
}

QWidget* DeformerTool::getToolConfigurationWidget() const
{
    return configurationWidget.get();
}

bool DeformerTool::isAvailable() const
{
    return RendererManager::getInstance()->getMainRenderer()->isRendererReady()
        && Scene::getInstance()->getNofObjects() > 0;
}

void DeformerTool::selectTool()
{
    // The form exists from addButtonToToolBar on; the host never selects a tool before that.
    if (!configurationWidget)
        return;
    // Selected again while active: start afresh rather than stack a second mapper and connections.
    if (orthoMapper)
        deselectTool();
    const WaitCursor waitCursor;
    orthoMapper = std::make_unique<OrthoMapper>(QSize(100, 100), 0);

    DeformerConfigurationWidget* form = configurationWidget.get();
    connect(form->previewRendererCheckBox, SIGNAL(toggled (bool)), this, SLOT(handlePreviewRendererToggled (bool)));
    connect(form->fairingPushButton, SIGNAL(clicked()), this, SLOT(handleFairing ()));
    connect(Scene::getInstance(), SIGNAL(sceneMoved (const MyDataTypes::TransformationMatrix16f)), this,
            SLOT(handleSceneMoved ()));
    connect(Configuration::getInstance(), SIGNAL(viewPortSizeChanged (const QSize)), this,
            SLOT(handleViewPortSizeChanged ()));
    connect(Scene::getInstance(), SIGNAL(activeObjectChanged()), this, SLOT(handleActiveModelChanged()));
    connect(form->ShowRotationAxesCheckBox, SIGNAL(stateChanged(int)), this, SLOT(showRotationAxes()));
    connect(form->dynamicResamplingCheckBox, SIGNAL(toggled (bool)), this, SLOT(handleDynamicResamplingToggled (bool)));
    connect(form->showZombiesCheckBox, SIGNAL(stateChanged(int)), this, SLOT(handleShowZombiesChanged()));
    connect(form->interpolateColorsPushButton, SIGNAL(clicked()), this, SLOT(handleInterpolation()));

    if (QWidget* widget = RendererManager::getInstance()->getMainRenderer()->getRendererWidget())
        widget->setMouseTracking(true);
    dynamicResamplingEnabled = form->dynamicResamplingCheckBox->isChecked();
    // Without an active object the set-up keeps what it has; records of an object that has gone
    // since the last activation must not survive it.
    if (!Scene::getInstance()->getActiveObject())
        releaseDeformableSurfels();

    if (initializeDeformation()) {
        drawRotationAxes();
        setGlobalTransformationActive(false);
        // A box checked while the tool was not listening is shown now, or unchecked.
        if (form->showZombiesCheckBox->isChecked())
            handleShowZombiesChanged();
    } else {
        ToolManager::getInstance()->switchToNavigationTool();
    }
}

void DeformerTool::deselectTool()
{
    restoreRendererAfterDrag();
    if (QWidget* widget = RendererManager::getInstance()->getMainRenderer()->getRendererWidget())
        widget->setMouseTracking(false);
    orthoMapper.reset();
    engine.releaseSearches();
    releaseOriginals();

    if (!configurationWidget)
        return;
    DeformerConfigurationWidget* form = configurationWidget.get();
    disconnect(form->previewRendererCheckBox, SIGNAL(toggled (bool)), this, SLOT(handlePreviewRendererToggled (bool)));
    disconnect(form->fairingPushButton, SIGNAL(clicked()), this, SLOT(handleFairing ()));
    // The host's signals: every connection from them to the tool goes.
    disconnect(Scene::getInstance(), SIGNAL(sceneMoved (const MyDataTypes::TransformationMatrix16f)), this, nullptr);
    disconnect(Configuration::getInstance(), SIGNAL(viewPortSizeChanged (const QSize)), this, nullptr);
    disconnect(Scene::getInstance(), SIGNAL(activeObjectChanged()), this, nullptr);
    disconnect(form->ShowRotationAxesCheckBox, SIGNAL(stateChanged(int)), this, SLOT(showRotationAxes()));
    disconnect(form->dynamicResamplingCheckBox, SIGNAL(toggled (bool)), this,
               SLOT(handleDynamicResamplingToggled (bool)));
    disconnect(form->showZombiesCheckBox, SIGNAL(stateChanged(int)), this, SLOT(handleShowZombiesChanged()));
    disconnect(form->interpolateColorsPushButton, SIGNAL(clicked()), this, SLOT(handleInterpolation()));
}

void DeformerTool::setGlobalTransformationActive(bool on)
{
    ToolInterface::setGlobalTransformationActive(on);
    toolCursor = on ? transformCursor.get() : normalCursor.get();
    RendererManager* renderers = RendererManager::getInstance();
    RendererInterface* renderer =
        renderers->isPreviewRendererEnabled() ? renderers->getPreviewRenderer() : renderers->getMainRenderer();
    if (QWidget* widget = renderer->getRendererWidget())
        widget->setCursor(*toolCursor);
    Scene::getInstance()->emitRenderFrameSignal();
}

// The repaint wiped the footprint and the axes; both are drawn again.
void DeformerTool::handleRendererWidgetRepainted()
{
    if (!orthoMapper)
        return;
    orthoMapper->reset();
    if (!isGlobalTransformationActive())
        cursorVisible = orthoMapper->drawCursor(mousePosition, 0.0f);
    drawRotationAxes();
}

// Only the icon follows the mode here; the mouse handlers read currentItemId at the next event.
void DeformerTool::handleToolSelected(int id)
{
    currentItemId = id;
    for (QAction* item : modePopupMenu.actions())
        item->setChecked(item->data().toInt() == id);
    if (!toolButton)
        return;
    if (id == moveItemId)
        toolButton->setIcon(moveIconSet);
    else if (id == rotationItemId)
        toolButton->setIcon(rotationIconSet);
}

void DeformerTool::handleActiveModelChanged()
{
    // An undo or redo that changes the active object hands the tool its change, or sets it up
    // again, once the model is whole.
    if (EditHistory::getInstance()->isRestoring())
        return;
    // The records and the zombies belong to the object that was active; it may be about to go.
    dropZombies();
    releaseDeformableSurfels();
    if (!initializeDeformation())
        ToolManager::getInstance()->switchToNavigationTool();
}

void DeformerTool::handleSceneMoved()
{
    if (!orthoMapper)
        return;
    orthoMapper->reset();
    if (!isGlobalTransformationActive())
        cursorVisible = orthoMapper->drawCursor(mousePosition, 0.0f);
}

void DeformerTool::handleViewPortSizeChanged()
{
    if (orthoMapper)
        orthoMapper->reset();
}

void DeformerTool::handlePreviewRendererToggled(bool on)
{
    previewRendererEnabled = on;
}

// The repaint that follows consults the check box when it draws the axes.
void DeformerTool::showRotationAxes()
{
    Scene::getInstance()->emitObjectModifiedSignal(false);
    Scene::getInstance()->emitRenderFrameSignal();
}

// Marks the third selection without notifying anyone.
void DeformerTool::flagSelection()
{
    for (SurfelInterface* surfel : *CoreTools::getInstance()->getSelectionTool()->getSelection(4))
        surfel->setFlagOn(64, true);
}

extern "C" {

ToolInterface* createTool()
{
    // The members allocate too; any allocation failure gives no tool.
    try {
        return new (std::nothrow) DeformerTool();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* getToolName()
{
    return "DeformerTool";
}

}
