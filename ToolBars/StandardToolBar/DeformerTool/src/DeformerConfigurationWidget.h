#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// The deformer's settings form: five tab pages of switches, numbers and buttons. It has no
// behaviour of its own; the tool reads the controls when a stage needs them and connects to a few
// of their signals while it is selected. The members carry the controls' object names and are
// declared in the order the controls are created.
class DeformerConfigurationWidget : public QWidget
{
    Q_OBJECT

public:
    // Without a name the form is called "DeformerConfigurationWidget".
    explicit DeformerConfigurationWidget(QWidget* parent = nullptr, const char* name = nullptr,
                                         Qt::WindowFlags flags = {});
    ~DeformerConfigurationWidget() override;

    QTabWidget* TabWidget2;

    QWidget* Widget3;
    QGroupBox* ButtonGroup3;
    QRadioButton* deformationContinuousRadioButton;
    QRadioButton* deformationDiscreteRadioButton;
    QLabel* TextLabelAngle;
    QLineEdit* deformationAngleLineEdit;
    QCheckBox* deformationRotationCheckBox;
    QCheckBox* deformationTranslationCheckBox;
    QCheckBox* dynamicResamplingCheckBox;
    QCheckBox* ShowRotationAxesCheckBox;

    QWidget* Widget4;
    QLabel* TextLabel1;
    QGroupBox* ButtonGroup1;
    QRadioButton* functionSmoothRadioButton;
    QRadioButton* functionSmooth2RadioButton;
    QRadioButton* functionLinearRadioButton;
    QRadioButton* functionQuadraticRadioButton;
    QSpinBox* numScaleNeighborsSpinBox;

    QWidget* Widget5;
    QLabel* TextLabel1_2_3;
    QLabel* TextLabel1_2_3_2;
    QLabel* TextLabel1_2_2;
    QLabel* TextLabel1_2;
    QSpinBox* fairingIterationsSpinBox;
    QLineEdit* fairingTimestepLineEdit;
    QLineEdit* fairingDampingLineEdit;
    QCheckBox* automaticFairingCheckbox;
    QPushButton* fairingPushButton;
    QSpinBox* fairingneighborsSpinBox;

    QWidget* Widget6;
    QCheckBox* showZombiesCheckBox;
    QPushButton* interpolateColorsPushButton;
    QLabel* NeighborsLabel;
    QSpinBox* interpolationNeighborsSpinBox;

    QWidget* tab;
    QLabel* TextLabel3;
    QLabel* TextLabel1_5;
    QSpinBox* BSpinBox;
    QSpinBox* RSpinBox;
    QLabel* TextLabel2;
    QSpinBox* GSpinBox;
    QCheckBox* ColorSplitSurfelsCheckBox;
    QCheckBox* previewRendererCheckBox;

private:
    void createDeformationPage();
    void createBlendingPage();
    void createFairingPage();
    void createInterpolationPage();
    void createDisplayPage();
};
