#pragma once

#include <QWidget>

class QCheckBox;
class QRadioButton;
class QSpinBox;

// The brush's settings: which selection it paints and its radius in pixels.
class SelectionBrushWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SelectionBrushWidget(QWidget* parent = nullptr);

    // The flag of the chosen selection: 1, 2 or 4.
    unsigned int getSelectionFlag() const;
    int getBrushRadius() const;
    // Whether the brush also reaches the surfels hidden behind the visible surface.
    bool isPaintingThrough() const;

    QRadioButton* selection1RadioButton;
    QRadioButton* selection2RadioButton;
    QRadioButton* selection3RadioButton;
    QSpinBox* brushRadiusSpinBox;
    QCheckBox* throughCheckBox;
};
