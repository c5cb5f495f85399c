/*
 * Builds the settings form and reads the choices back from its controls. The getters look at the
 * buttons and boxes on each call, so there is no second copy of a setting to keep in step. A
 * change travels outwards in one place: checking a selection button passes its flag to the shared
 * SelectionTool.
 */
#include "SelectionBrushWidget.h"

#include "CoreTools.h"
#include "SelectionTool.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdint>
#include <utility>

SelectionBrushWidget::SelectionBrushWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName("SelectionBrushWidget");
    setWindowTitle(tr("Selection Brush Settings"));

    // Radio buttons exclude each other among those with the same parent, so the two group boxes
    // keep the choice of selection apart from the choice of shape.
    auto* group = new QGroupBox(tr("Selection"), this);
    group->setObjectName("selectionGroupBox");
    selection1RadioButton = new QRadioButton(tr("1: fixed part (blue)"), group);
    selection1RadioButton->setObjectName("selection1RadioButton");
    selection2RadioButton = new QRadioButton(tr("2: handle (red)"), group);
    selection2RadioButton->setObjectName("selection2RadioButton");
    selection3RadioButton = new QRadioButton(tr("3: third selection (green)"), group);
    selection3RadioButton->setObjectName("selection3RadioButton");
    // Checked before the connections below exist, so building the form does not call
    // setCurrentFlag.
    selection1RadioButton->setChecked(true);
    // The selection the brush paints is the one the Edit menu's commands work on.
    const std::pair<QRadioButton*, std::uint32_t> choices[] = {
        {selection1RadioButton, 1}, {selection2RadioButton, 2}, {selection3RadioButton, 4}};
    // A change of button fires toggled twice, off for the old one and on for the new; only the on
    // passes a flag, so going from 1 to 2 makes one call, with 2. The init capture copies flag,
    // which the lambda needs after the loop has ended.
    for (const auto& [button, flag] : choices)
        connect(button, &QRadioButton::toggled, this, [flag = flag](bool on) {
            if (on)
                CoreTools::getInstance()->getSelectionTool()->setCurrentFlag(flag);
        });
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(selection1RadioButton);
    groupLayout->addWidget(selection2RadioButton);
    groupLayout->addWidget(selection3RadioButton);

    auto* shapes = new QGroupBox(tr("Shape"), this);
    shapes->setObjectName("shapeGroupBox");
    brushShapeRadioButton = new QRadioButton(tr("Brush: paint"), shapes);
    brushShapeRadioButton->setObjectName("brushShapeRadioButton");
    rectangleShapeRadioButton = new QRadioButton(tr("Rectangle"), shapes);
    rectangleShapeRadioButton->setObjectName("rectangleShapeRadioButton");
    lassoShapeRadioButton = new QRadioButton(tr("Lasso"), shapes);
    lassoShapeRadioButton->setObjectName("lassoShapeRadioButton");
    brushShapeRadioButton->setChecked(true);
    auto* shapesLayout = new QVBoxLayout(shapes);
    shapesLayout->addWidget(brushShapeRadioButton);
    shapesLayout->addWidget(rectangleShapeRadioButton);
    shapesLayout->addWidget(lassoShapeRadioButton);

    brushRadiusSpinBox = new QSpinBox(this);
    brushRadiusSpinBox->setObjectName("brushRadiusSpinBox");
    // The lower limit of 1 matters: ViewSelection::setInCircle changes nothing for a radius that
    // is not above zero.
    brushRadiusSpinBox->setRange(1, 200);
    brushRadiusSpinBox->setValue(25);
    brushRadiusSpinBox->setSuffix(tr(" px"));
    brushRadiusSpinBox->setToolTip(tr("Radius of the brush in pixels"));
    auto* form = new QFormLayout();
    form->addRow(tr("Radius:"), brushRadiusSpinBox);

    throughCheckBox = new QCheckBox(tr("Through the model"), this);
    throughCheckBox->setObjectName("throughCheckBox");
    throughCheckBox->setToolTip(tr("Also select the surfels hidden behind the visible surface"));
    // The radius counts for the brush alone, so choosing a figure disables it. The brush is
    // checked already and the box starts enabled, so the two agree without a first signal.
    connect(brushShapeRadioButton, &QRadioButton::toggled, brushRadiusSpinBox, &QWidget::setEnabled);

    auto* hint = new QLabel(tr("Left drag adds, Shift+left drag removes: the brush paints, a rectangle or a lasso "
                               "selects what lies inside it when you let go. Esc drops a figure."),
                            this);
    hint->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(shapes);
    layout->addLayout(form);
    layout->addWidget(throughCheckBox);
    layout->addWidget(hint);
    layout->addStretch();
}

// Falls back to 1 when neither of the others is checked, so the result is always a single bit.
unsigned int SelectionBrushWidget::getSelectionFlag() const
{
    if (selection2RadioButton->isChecked())
        return 2;
    if (selection3RadioButton->isChecked())
        return 4;
    return 1;
}

int SelectionBrushWidget::getBrushRadius() const
{
    return brushRadiusSpinBox->value();
}

// The brush is the fallback, so a caller must test the optional before it reads a shape.
std::optional<ViewRegion::Shape> SelectionBrushWidget::getFigureShape() const
{
    if (rectangleShapeRadioButton->isChecked())
        return ViewRegion::Shape::Rectangle;
    if (lassoShapeRadioButton->isChecked())
        return ViewRegion::Shape::Lasso;
    return std::nullopt;
}

bool SelectionBrushWidget::isPaintingThrough() const
{
    return throughCheckBox->isChecked();
}
