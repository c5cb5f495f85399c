/*
 * Adds a tool that selects the part of the active object above a percentage of its height. The
 * constructor builds the form and ties its button to selectAbove, which measures the object's
 * bounding box, raises the box's floor and selects what lies inside. The two C functions at the
 * end give the library's name and create the tool.
 */
#include "HeightSelectionTool.h"

#include "CoreTools.h"
#include "Object.h"
#include "Scene.h"
#include "SelectionTool.h"
#include "StatusBar.h"
#include "SurfelCollection.h"

#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <limits>

HeightSelectionTool::HeightSelectionTool()
{
    // Made without a parent, so the destructor has to delete it. The spin box, button and layout
    // are its children and go with it.
    form = new QWidget();
    form->setObjectName("HeightSelectionToolForm");
    heightSpinBox = new QSpinBox(form);
    heightSpinBox->setObjectName("heightSpinBox");
    heightSpinBox->setRange(0, 100);
    heightSpinBox->setValue(50);
    heightSpinBox->setSuffix(" %");
    auto* selectButton = new QPushButton(tr("Select Above"), form);
    selectButton->setObjectName("selectAbovePushButton");
    auto* layout = new QFormLayout(form);
    layout->addRow(tr("Height:"), heightSpinBox);
    layout->addRow(selectButton);
    connect(selectButton, &QPushButton::clicked, this, &HeightSelectionTool::selectAbove);
}

// The host deletes the button; the form is ours.
HeightSelectionTool::~HeightSelectionTool()
{
    delete form;
}

QToolButton* HeightSelectionTool::addButtonToToolBar(QToolBar* toolBar)
{
    // The tool bar is used without a check here, so it must not be null.
    toolButton = new QToolButton(toolBar);
    toolButton->setText(tr("H"));
    // The key in bold becomes the tool's shortcut.
    toolButton->setToolTip(tr("Height Selection (<b>H</b>)"));
    toolButton->setStatusTip(tr("Select the upper part of the active object as selection 3"));
    toolButton->setObjectName("Height Selection Tool");
    toolButton->setCheckable(true);
    toolBar->addWidget(toolButton);
    return toolButton;
}

bool HeightSelectionTool::isAvailable() const
{
    return Scene::getInstance()->getActiveObject() != nullptr;
}

void HeightSelectionTool::selectTool()
{
    StatusBar::getInstance()->showMessage(tr("Height Selection: choose a height and press Select Above"));
}

void HeightSelectionTool::selectAbove()
{
    const Object* object = Scene::getInstance()->getActiveObject();
    // The form's button can be pressed when no object is active, whatever isAvailable said
    // earlier.
    if (!object)
        return;
    // The box starts inside out, with low at the largest float and high at its negative, so the
    // first surfel sets both corners.
    Vector3D low(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max());
    Vector3D high = -low;
    for (const SurfelInterface& surfel : *object->getSurfelCollection()) {
        const Vector3D& p = surfel.getPosition();
        low = Vector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    // Still inside out means there were no surfels; the third selection is then left as it was.
    if (low.x > high.x)
        return;
    // Only the floor moves. With y from 10 to 30 and 50 %, low.y becomes 20; at 0 % the box stays
    // whole, and at 100 % it shrinks to the top height.
    low.y += (high.y - low.y) * float(heightSpinBox->value()) / 100.0f;

    SelectionTool* selection = CoreTools::getInstance()->getSelectionTool();
    // Cleared first, because the next call only adds the surfels in the box and earlier ones would
    // stay selected.
    selection->setAll(SurfelInterface::SELECTED3, false);
    selection->setInsideBox(SurfelInterface::SELECTED3, low, high, true);
    StatusBar::getInstance()->showMessage(tr("Height Selection: %1 of %2 surfels selected")
                                              .arg(selection->getSelectionSize(SurfelInterface::SELECTED3))
                                              .arg(object->getSurfelCollection()->getNofSurfels()));
}

extern "C" {

// C linkage keeps this name and createTool unmangled, so they can be looked up by name in the
// loaded library.
const char* getToolName()
{
    return "HeightSelectionTool";
}

ToolInterface* createTool()
{
    // Each call makes a separate tool and passes it to the caller as a plain pointer.
    return new HeightSelectionTool();
}
}
