#pragma once

#include "ViewRegion.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QRadioButton;
class QSpinBox;

// The brush's settings: which selection it paints, with what (the brush of a radius in pixels, a
// rectangle or a lasso), and whether through the model. The selection buttons are also the
// editor's current selection.
class SelectionBrushWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SelectionBrushWidget(QWidget* parent = nullptr);

    // The flag of the chosen selection: 1, 2 or 4.
    unsigned int getSelectionFlag() const;
    int getBrushRadius() const;
    // The figure a left drag draws; empty for the brush, which paints instead.
    std::optional<ViewRegion::Shape> getFigureShape() const;
    // Whether the brush and the figures also reach the surfels hidden behind the visible surface.
    bool isPaintingThrough() const;

    QRadioButton* selection1RadioButton;
    QRadioButton* selection2RadioButton;
    QRadioButton* selection3RadioButton;
    QRadioButton* brushShapeRadioButton;
    QRadioButton* rectangleShapeRadioButton;
    QRadioButton* lassoShapeRadioButton;
    QSpinBox* brushRadiusSpinBox;
    QCheckBox* throughCheckBox;
};
