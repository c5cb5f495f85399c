/*
 * Builds a fixed 240 by 120 pixel settings form out of plain Qt widgets, one tab page per group of
 * settings. The constructor fixes the window size, creates the tab widget and then calls one
 * create function per page. Each of these makes a page, fills it with controls at fixed
 * coordinates and start values, and adds it to the tab widget last. No signal is connected here,
 * so the values stay in the controls until other code reads them through the member pointers.
 */
#include "DeformerConfigurationWidget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Every control sits at a fixed place on its page; the form is never resized.
template <class Widget>
Widget* place(Widget* widget, const char* name, int x, int y, int width, int height)
{
    // The widget comes back with its own type, so a control can be created, named, positioned and
    // stored in its member in one expression. The coordinates count from the widget's parent,
    // which is the group box for a radio button and the page for the other controls.
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

} // namespace

DeformerConfigurationWidget::DeformerConfigurationWidget(QWidget* parent, const char* name,
                                                         Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "DeformerConfigurationWidget"));
    resize(240, 120);
    // Equal minimum and maximum sizes are what stop the user and any surrounding layout from
    // resizing the form; the resize above only sets the starting size.
    setMinimumSize(240, 120);
    setMaximumSize(240, 120);
    setBaseSize(0, 0);
    setWindowTitle(tr("Deformer Tool Settings"));

    // The 120 pixels of height include the tab bar, so the pages get less. The controls placed on
    // them end at y 90 and x 228 at the furthest; one placed lower or further right may be cut
    // off.
    TabWidget2 = place(new QTabWidget(this), "TabWidget2", 0, 0, 235, 120);
    // Five titles are wider than the fixed form: the tab bar scrolls, whatever the style's habit.
    TabWidget2->setUsesScrollButtons(true);

    // The tab widget must exist by now, because each of these calls ends by adding its page to it.
    // Their order is the order of the tabs: Deformation gets index 0 and Display index 4, and the
    // first page added is the one shown at the start.
    createDeformationPage();
    createBlendingPage();
    createFairingPage();
    createInterpolationPage();
    createDisplayPage();
}

// Nothing needs deleting by hand: every control has a Qt parent and goes with it when the form is
// destroyed. The member pointers don't own their widgets and must not be used after that.
DeformerConfigurationWidget::~DeformerConfigurationWidget() = default;

void DeformerConfigurationWidget::createDeformationPage()
{
    // The form is the page's parent only until addTab, which moves the page into the tab widget
    // together with the controls on it.
    Widget3 = new QWidget(this);
    Widget3->setObjectName(QStringLiteral("Widget3"));

    ButtonGroup3 = place(new QGroupBox(Widget3), "ButtonGroup3", 4, 2, 124, 56);
    ButtonGroup3->setTitle(tr(""));

    // Radio buttons that share a parent exclude each other, so the group box is what makes
    // Continuous and Discrete a single choice. Continuous is created first but sits below
    // Discrete, at y 30 against y 8.
    deformationContinuousRadioButton =
        place(new QRadioButton(ButtonGroup3), "deformationContinuousRadioButton", 8, 30, 110, 20);
    deformationContinuousRadioButton->setText(tr("Continuous"));
    deformationContinuousRadioButton->setChecked(true);

    deformationDiscreteRadioButton =
        place(new QRadioButton(ButtonGroup3), "deformationDiscreteRadioButton", 8, 8, 110, 20);
    deformationDiscreteRadioButton->setText(tr("Discrete"));
    deformationDiscreteRadioButton->setChecked(false);

    TextLabelAngle = place(new QLabel(Widget3), "TextLabelAngle", 134, 45, 38, 20);
    TextLabelAngle->setText(tr("Angle"));

    // No validator is set, so the field accepts any text, including none; code that reads it has
    // to convert the text and deal with a failed conversion.
    deformationAngleLineEdit = place(new QLineEdit(Widget3), "deformationAngleLineEdit", 174, 44, 52, 22);
    deformationAngleLineEdit->setText(tr("3.0"));

    // Rotation and Translation are check boxes placed directly on the page, so they are
    // independent: both, one or neither can be ticked.
    deformationRotationCheckBox = place(new QCheckBox(Widget3), "deformationRotationCheckBox", 134, 23, 94, 20);
    deformationRotationCheckBox->setText(tr("Rotation"));
    deformationRotationCheckBox->setChecked(false);

    deformationTranslationCheckBox =
        place(new QCheckBox(Widget3), "deformationTranslationCheckBox", 134, 2, 94, 20);
    deformationTranslationCheckBox->setText(tr("Translation"));
    deformationTranslationCheckBox->setChecked(true);

    dynamicResamplingCheckBox = place(new QCheckBox(Widget3), "dynamicResamplingCheckBox", 4, 66, 128, 20);
    dynamicResamplingCheckBox->setText(tr("Dyn. Resampling"));
    dynamicResamplingCheckBox->setChecked(false);
    dynamicResamplingCheckBox->setToolTip(tr("resample surfels dynamically"));

    ShowRotationAxesCheckBox = place(new QCheckBox(Widget3), "ShowRotationAxesCheckBox", 134, 70, 94, 20);
    ShowRotationAxesCheckBox->setText(tr("Show Axis"));
    ShowRotationAxesCheckBox->setChecked(true);

    TabWidget2->addTab(Widget3, tr("Deformation"));
}

void DeformerConfigurationWidget::createBlendingPage()
{
    Widget4 = new QWidget(this);
    Widget4->setObjectName(QStringLiteral("Widget4"));

    TextLabel1 = place(new QLabel(Widget4), "TextLabel1", 4, 2, 150, 30);
    TextLabel1->setText(tr("Num. of Neighbors for Blending"));
    // Too long for one line beside the spin box at the default font.
    TextLabel1->setWordWrap(true);

    // This box is a second exclusive group. Its four buttons form a grid of two columns (x 10 and
    // 116) and two rows (y 16 and 36), and choosing one leaves the Continuous or Discrete choice
    // on the first page alone.
    ButtonGroup1 = place(new QGroupBox(Widget4), "ButtonGroup1", 4, 32, 223, 58);
    ButtonGroup1->setTitle(tr("Blending Function"));

    functionSmoothRadioButton = place(new QRadioButton(ButtonGroup1), "functionSmoothRadioButton", 10, 16, 100, 20);
    functionSmoothRadioButton->setText(tr("Smooth"));
    functionSmoothRadioButton->setChecked(true);
    functionSmoothRadioButton->setToolTip(tr("Smooth "));

    // The label reads Hat although the member and object name say Smooth2; code must look for the
    // name, not the text.
    functionSmooth2RadioButton = place(new QRadioButton(ButtonGroup1), "functionSmooth2RadioButton", 10, 36, 100, 20);
    functionSmooth2RadioButton->setText(tr("Hat"));
    functionSmooth2RadioButton->setChecked(false);

    functionLinearRadioButton = place(new QRadioButton(ButtonGroup1), "functionLinearRadioButton", 116, 16, 100, 20);
    functionLinearRadioButton->setText(tr("Linear"));
    functionLinearRadioButton->setChecked(false);

    functionQuadraticRadioButton =
        place(new QRadioButton(ButtonGroup1), "functionQuadraticRadioButton", 116, 36, 100, 20);
    functionQuadraticRadioButton->setText(tr("Quadratic"));
    functionQuadraticRadioButton->setChecked(false);

    numScaleNeighborsSpinBox = place(new QSpinBox(Widget4), "numScaleNeighborsSpinBox", 170, 5, 56, 24);
    // Only the lower limit is set, so Qt's default upper limit of 99 applies and a larger value
    // would be cut to it. The engine's set-up also raises a count of 0 to 1.
    numScaleNeighborsSpinBox->setMinimum(1);
    numScaleNeighborsSpinBox->setValue(50);

    TabWidget2->addTab(Widget4, tr("Blending"));
}

void DeformerConfigurationWidget::createFairingPage()
{
    Widget5 = new QWidget(this);
    Widget5->setObjectName(QStringLiteral("Widget5"));

    // Labels and fields belong together by position alone: labels at x 4 go with the spin boxes at
    // x 68, those at x 120 with the line edits at x 179, in rows y 4 and y 32. Moving a field
    // means moving its label too.
    TextLabel1_2_3 = place(new QLabel(Widget5), "TextLabel1_2_3", 120, 4, 56, 24);
    TextLabel1_2_3->setText(tr("Timestep"));

    TextLabel1_2_3_2 = place(new QLabel(Widget5), "TextLabel1_2_3_2", 120, 32, 56, 24);
    TextLabel1_2_3_2->setText(tr("Damping"));

    TextLabel1_2_2 = place(new QLabel(Widget5), "TextLabel1_2_2", 4, 32, 64, 24);
    TextLabel1_2_2->setText(tr("Neighbors"));

    TextLabel1_2 = place(new QLabel(Widget5), "TextLabel1_2", 4, 4, 64, 24);
    TextLabel1_2->setText(tr("Iterations"));

    fairingIterationsSpinBox = place(new QSpinBox(Widget5), "fairingIterationsSpinBox", 68, 4, 46, 24);
    fairingIterationsSpinBox->setMinimum(1);
    fairingIterationsSpinBox->setValue(1);

    // Like the angle, the time step and the damping are free text without a validator or range.
    fairingTimestepLineEdit = place(new QLineEdit(Widget5), "fairingTimestepLineEdit", 179, 4, 48, 24);
    fairingTimestepLineEdit->setText(tr("0.1"));

    fairingDampingLineEdit = place(new QLineEdit(Widget5), "fairingDampingLineEdit", 179, 32, 48, 24);
    fairingDampingLineEdit->setText(tr("1"));

    automaticFairingCheckbox = place(new QCheckBox(Widget5), "automaticFairingCheckbox", 94, 63, 134, 22);
    automaticFairingCheckbox->setText(tr("Automatic Fairing"));
    automaticFairingCheckbox->setChecked(false);
    automaticFairingCheckbox->setToolTip(tr("fair after releasing the mouse button"));

    fairingPushButton = place(new QPushButton(Widget5), "fairingPushButton", 4, 61, 82, 26);
    fairingPushButton->setText(tr("Fair"));
    fairingPushButton->setToolTip(tr("Fair the surfels of the deformable region using particle simulation"));

    fairingneighborsSpinBox = place(new QSpinBox(Widget5), "fairingneighborsSpinBox", 68, 32, 46, 24);
    fairingneighborsSpinBox->setMinimum(1);
    fairingneighborsSpinBox->setValue(8);

    TabWidget2->addTab(Widget5, tr("Fairing"));
}

void DeformerConfigurationWidget::createInterpolationPage()
{
    Widget6 = new QWidget(this);
    Widget6->setObjectName(QStringLiteral("Widget6"));

    showZombiesCheckBox = place(new QCheckBox(Widget6), "showZombiesCheckBox", 4, 4, 150, 20);
    showZombiesCheckBox->setText(tr("Show Zombies"));
    showZombiesCheckBox->setChecked(false);
    // The tool tip really ends without its closing parenthesis.
    showZombiesCheckBox->setToolTip(tr("show the zombie surfels (original surfels"));

    interpolateColorsPushButton = place(new QPushButton(Widget6), "interpolateColorsPushButton", 4, 61, 130, 26);
    interpolateColorsPushButton->setText(tr("Interpolate Colors"));

    NeighborsLabel = place(new QLabel(Widget6), "NeighborsLabel", 4, 31, 70, 24);
    NeighborsLabel->setText(tr("Neighbors:"));

    // This count is separate from the neighbour counts for blending (50) and fairing (8); nothing
    // here keeps the three in step.
    interpolationNeighborsSpinBox = place(new QSpinBox(Widget6), "interpolationNeighborsSpinBox", 76, 31, 50, 24);
    interpolationNeighborsSpinBox->setMinimum(1);
    interpolationNeighborsSpinBox->setValue(8);

    TabWidget2->addTab(Widget6, tr("Interpolation"));
}

void DeformerConfigurationWidget::createDisplayPage()
{
    tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("tab"));

    // Each colour component takes 74 pixels: a label 12 wide, its spin box 54 wide and a gap of 8.
    // The x coordinates put them in the order R, G, B on screen, whatever the order of creation.
    TextLabel3 = place(new QLabel(tab), "TextLabel3", 78, 62, 12, 24);
    TextLabel3->setText(tr("G"));

    TextLabel1_5 = place(new QLabel(tab), "TextLabel1_5", 4, 62, 12, 24);
    TextLabel1_5->setText(tr("R"));

    BSpinBox = place(new QSpinBox(tab), "BSpinBox", 164, 62, 54, 24);
    BSpinBox->setMaximum(255);
    BSpinBox->setValue(0);

    RSpinBox = place(new QSpinBox(tab), "RSpinBox", 16, 62, 54, 24);
    // The maximum must be raised before the value is set: with the default limit of 99,
    // setValue(255) would store 99, and raising the limit afterwards would not bring 255 back.
    // With green and blue at 0, the starting colour is pure red.
    RSpinBox->setMaximum(255);
    RSpinBox->setValue(255);

    TextLabel2 = place(new QLabel(tab), "TextLabel2", 152, 62, 12, 24);
    TextLabel2->setText(tr("B"));

    GSpinBox = place(new QSpinBox(tab), "GSpinBox", 90, 62, 54, 24);
    GSpinBox->setMaximum(255);
    GSpinBox->setValue(0);

    // The label's colon leads to the colour row below it. The spin boxes stay enabled when the box
    // is not ticked, so a colour can be chosen beforehand.
    ColorSplitSurfelsCheckBox = place(new QCheckBox(tab), "ColorSplitSurfelsCheckBox", 4, 32, 200, 22);
    ColorSplitSurfelsCheckBox->setText(tr("Color Splitted Surfels:"));
    ColorSplitSurfelsCheckBox->setChecked(false);

    previewRendererCheckBox = place(new QCheckBox(tab), "previewRendererCheckBox", 4, 6, 200, 22);
    previewRendererCheckBox->setText(tr("Use Preview Renderer"));
    previewRendererCheckBox->setChecked(true);

    TabWidget2->addTab(tab, tr("Display"));
}
