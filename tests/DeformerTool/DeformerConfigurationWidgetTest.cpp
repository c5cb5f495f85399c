/*
 * Pins down the settings form: which controls it creates, with what names, parents, texts, states
 * and tooltips, and how they are grouped, limited, translated and laid out. A table of expected
 * rows and the list returned by members() run in the same order, so index i in one describes index
 * i in the other, and several tests walk the two together. A control that is added or moved
 * therefore has to change in both. The layout tests first convert a control's rectangle to the
 * coordinates of its tab page, because some controls sit inside a group box.
 */
#include "DeformerConfigurationWidget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTranslator>

#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One row per child of the form, in creation order. kind: which state applies.
enum Kind { PLAIN, CHECKABLE, SPIN };

// The expected state of one control. Fields that do not apply to the row's kind hold false or 0
// and are not compared.
struct ControlRow
{
    const char* name;
    const char* className;
    // Null skips the parent check. The tab pages use it, since QTabWidget puts its pages under an
    // inner widget of its own.
    const char* parent;
    const char* text; // label, button or line-edit text, group title, or null for none
    Kind kind;
    bool checked;
    // Compared for SPIN rows only; the step of 1 is the same for all of them and is checked
    // without a field.
    int minimum, maximum, value;
    const char* toolTip; // "" for none
};

// The order counts twice: row i is matched with entry i of members(), and rows that share a parent
// must follow the order in which that parent received its children.
const ControlRow controls[] = {
    {"TabWidget2", "QTabWidget", "DeformerConfigurationWidget", nullptr, PLAIN, false, 0, 0, 0, ""},
    {"Widget3", "QWidget", nullptr, nullptr, PLAIN, false, 0, 0, 0, ""},
    {"ButtonGroup3", "QGroupBox", "Widget3", "", PLAIN, false, 0, 0, 0, ""},
    {"deformationContinuousRadioButton", "QRadioButton", "ButtonGroup3", "Continuous", CHECKABLE, true, 0, 0, 0, ""},
    {"deformationDiscreteRadioButton", "QRadioButton", "ButtonGroup3", "Discrete", CHECKABLE, false, 0, 0, 0, ""},
    {"TextLabelAngle", "QLabel", "Widget3", "Angle", PLAIN, false, 0, 0, 0, ""},
    {"deformationAngleLineEdit", "QLineEdit", "Widget3", "3.0", PLAIN, false, 0, 0, 0, ""},
    {"deformationRotationCheckBox", "QCheckBox", "Widget3", "Rotation", CHECKABLE, false, 0, 0, 0, ""},
    {"deformationTranslationCheckBox", "QCheckBox", "Widget3", "Translation", CHECKABLE, true, 0, 0, 0, ""},
    {"dynamicResamplingCheckBox", "QCheckBox", "Widget3", "Dyn. Resampling", CHECKABLE, false, 0, 0, 0,
     "resample surfels dynamically"},
    {"ShowRotationAxesCheckBox", "QCheckBox", "Widget3", "Show Axis", CHECKABLE, true, 0, 0, 0, ""},
    {"Widget4", "QWidget", nullptr, nullptr, PLAIN, false, 0, 0, 0, ""},
    {"TextLabel1", "QLabel", "Widget4", "Num. of Neighbors for Blending", PLAIN, false, 0, 0, 0, ""},
    {"ButtonGroup1", "QGroupBox", "Widget4", "Blending Function", PLAIN, false, 0, 0, 0, ""},
    {"functionSmoothRadioButton", "QRadioButton", "ButtonGroup1", "Smooth", CHECKABLE, true, 0, 0, 0, "Smooth "},
    {"functionSmooth2RadioButton", "QRadioButton", "ButtonGroup1", "Hat", CHECKABLE, false, 0, 0, 0, ""},
    {"functionLinearRadioButton", "QRadioButton", "ButtonGroup1", "Linear", CHECKABLE, false, 0, 0, 0, ""},
    {"functionQuadraticRadioButton", "QRadioButton", "ButtonGroup1", "Quadratic", CHECKABLE, false, 0, 0, 0, ""},
    {"numScaleNeighborsSpinBox", "QSpinBox", "Widget4", nullptr, SPIN, false, 1, 99, 50, ""},
    {"Widget5", "QWidget", nullptr, nullptr, PLAIN, false, 0, 0, 0, ""},
    {"TextLabel1_2_3", "QLabel", "Widget5", "Timestep", PLAIN, false, 0, 0, 0, ""},
    {"TextLabel1_2_3_2", "QLabel", "Widget5", "Damping", PLAIN, false, 0, 0, 0, ""},
    {"TextLabel1_2_2", "QLabel", "Widget5", "Neighbors", PLAIN, false, 0, 0, 0, ""},
    {"TextLabel1_2", "QLabel", "Widget5", "Iterations", PLAIN, false, 0, 0, 0, ""},
    {"fairingIterationsSpinBox", "QSpinBox", "Widget5", nullptr, SPIN, false, 1, 99, 1, ""},
    {"fairingTimestepLineEdit", "QLineEdit", "Widget5", "0.1", PLAIN, false, 0, 0, 0, ""},
    {"fairingDampingLineEdit", "QLineEdit", "Widget5", "1", PLAIN, false, 0, 0, 0, ""},
    {"automaticFairingCheckbox", "QCheckBox", "Widget5", "Automatic Fairing", CHECKABLE, false, 0, 0, 0,
     "fair after releasing the mouse button"},
    {"fairingPushButton", "QPushButton", "Widget5", "Fair", PLAIN, false, 0, 0, 0,
     "Fair the surfels of the deformable region using particle simulation"},
    {"fairingneighborsSpinBox", "QSpinBox", "Widget5", nullptr, SPIN, false, 1, 99, 8, ""},
    {"Widget6", "QWidget", nullptr, nullptr, PLAIN, false, 0, 0, 0, ""},
    {"showZombiesCheckBox", "QCheckBox", "Widget6", "Show Zombies", CHECKABLE, false, 0, 0, 0,
     "show the zombie surfels (original surfels"},
    {"interpolateColorsPushButton", "QPushButton", "Widget6", "Interpolate Colors", PLAIN, false, 0, 0, 0, ""},
    {"NeighborsLabel", "QLabel", "Widget6", "Neighbors:", PLAIN, false, 0, 0, 0, ""},
    {"interpolationNeighborsSpinBox", "QSpinBox", "Widget6", nullptr, SPIN, false, 1, 99, 8, ""},
    {"tab", "QWidget", nullptr, nullptr, PLAIN, false, 0, 0, 0, ""},
    {"TextLabel3", "QLabel", "tab", "G", PLAIN, false, 0, 0, 0, ""},
    {"TextLabel1_5", "QLabel", "tab", "R", PLAIN, false, 0, 0, 0, ""},
    {"BSpinBox", "QSpinBox", "tab", nullptr, SPIN, false, 0, 255, 0, ""},
    {"RSpinBox", "QSpinBox", "tab", nullptr, SPIN, false, 0, 255, 255, ""},
    {"TextLabel2", "QLabel", "tab", "B", PLAIN, false, 0, 0, 0, ""},
    {"GSpinBox", "QSpinBox", "tab", nullptr, SPIN, false, 0, 255, 0, ""},
    {"ColorSplitSurfelsCheckBox", "QCheckBox", "tab", "Color Splitted Surfels:", CHECKABLE, false, 0, 0, 0, ""},
    {"previewRendererCheckBox", "QCheckBox", "tab", "Use Preview Renderer", CHECKABLE, true, 0, 0, 0, ""},
};

// The members in declaration order, to check they point at the controls of the same names.
std::vector<QWidget*> members(const DeformerConfigurationWidget& f)
{
    // A control missing from either this list or the table fails the size check, but one missing
    // from both goes unnoticed, so a new control needs an entry in each.
    return {f.TabWidget2, f.Widget3, f.ButtonGroup3, f.deformationContinuousRadioButton,
            f.deformationDiscreteRadioButton, f.TextLabelAngle, f.deformationAngleLineEdit,
            f.deformationRotationCheckBox, f.deformationTranslationCheckBox, f.dynamicResamplingCheckBox,
            f.ShowRotationAxesCheckBox, f.Widget4, f.TextLabel1, f.ButtonGroup1, f.functionSmoothRadioButton,
            f.functionSmooth2RadioButton, f.functionLinearRadioButton, f.functionQuadraticRadioButton,
            f.numScaleNeighborsSpinBox, f.Widget5, f.TextLabel1_2_3, f.TextLabel1_2_3_2, f.TextLabel1_2_2,
            f.TextLabel1_2, f.fairingIterationsSpinBox, f.fairingTimestepLineEdit, f.fairingDampingLineEdit,
            f.automaticFairingCheckbox, f.fairingPushButton, f.fairingneighborsSpinBox, f.Widget6,
            f.showZombiesCheckBox, f.interpolateColorsPushButton, f.NeighborsLabel,
            f.interpolationNeighborsSpinBox, f.tab, f.TextLabel3, f.TextLabel1_5, f.BSpinBox, f.RSpinBox,
            f.TextLabel2, f.GSpinBox, f.ColorSplitSurfelsCheckBox, f.previewRendererCheckBox};
}

// Tries the widget classes in turn. The button branch serves radio buttons, check boxes and push
// buttons alike, as they all derive from QAbstractButton; a widget of another class, such as a
// spin box, yields a null string.
QString textOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    return QString();
}

// Prefixes every text translated in the form's context, to show which texts go through tr().
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // A null string tells Qt that this translator has no entry, so texts of other contexts
        // keep their source text.
        if (qstrcmp(context, "DeformerConfigurationWidget") != 0)
            return QString();
        return QStringLiteral("@") + QString::fromUtf8(sourceText);
    }
    // No translation file is loaded, so the base class would report itself as empty although this
    // class does supply texts.
    bool isEmpty() const override { return false; }
};

class DeformerConfigurationWidgetTest : public ::testing::Test
{
protected:
    // GoogleTest creates a new fixture object for each test, so changes one test makes to the form
    // do not reach the next.
    DeformerConfigurationWidget form;
};

TEST_F(DeformerConfigurationWidgetTest, EveryControlHasItsNameClassParentTextStateAndToolTip)
{
    const std::vector<QWidget*> widgets = members(form);
    // Has to stop the test on a mismatch, because the loop uses one index for both sequences.
    ASSERT_EQ(widgets.size(), std::size(controls));
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const ControlRow& row = controls[i];
        // Adds the control's name to any failure in this round of the loop, which the shared
        // expectations below would not show.
        SCOPED_TRACE(row.name);
        QWidget* widget = widgets[i];
        // A null member ends the test here, before the lines below dereference it.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName(), QString::fromLatin1(row.name));
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        if (row.parent) {
            EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        }
        if (row.text) {
            EXPECT_EQ(textOf(widget), QString::fromLatin1(row.text));
        }
        EXPECT_EQ(widget->toolTip(), QString::fromLatin1(row.toolTip));
        if (row.kind == CHECKABLE) {
            // The cast is not checked at run time. It relies on CHECKABLE being given only to
            // radio buttons and check boxes, both of which are QAbstractButtons.
            EXPECT_EQ(static_cast<QAbstractButton*>(widget)->isChecked(), row.checked);
        }
        if (row.kind == SPIN) {
            auto* spinBox = static_cast<QSpinBox*>(widget);
            EXPECT_EQ(spinBox->minimum(), row.minimum);
            EXPECT_EQ(spinBox->maximum(), row.maximum);
            EXPECT_EQ(spinBox->value(), row.value);
            EXPECT_EQ(spinBox->singleStep(), 1);
        }
    }
}

TEST_F(DeformerConfigurationWidgetTest, ControlsAreCreatedInTableOrderUnderEachParent)
{
    // The widgets that the table names as parents, apart from the form itself.
    const QWidget* parents[] = {form.Widget3, form.ButtonGroup3, form.Widget4, form.ButtonGroup1,
                                form.Widget5, form.Widget6, form.tab};
    for (const QWidget* parent : parents) {
        SCOPED_TRACE(parent->objectName().toStdString());
        QStringList created;
        // QObject keeps its children in the order they were added, so this list shows the order of
        // creation. Children that are not widgets, such as layouts, have no row and are left out.
        for (QObject* child : parent->children())
            if (child->isWidgetType())
                created << child->objectName();
        QStringList expected;
        // Filtering by parent keeps the table's order: for ButtonGroup3 it gives
        // deformationContinuousRadioButton, then deformationDiscreteRadioButton.
        for (const ControlRow& row : controls)
            if (row.parent && parent->objectName() == QLatin1String(row.parent))
                expected << QString::fromLatin1(row.name);
        EXPECT_EQ(created, expected);
    }
}

TEST_F(DeformerConfigurationWidgetTest, FormIsFixedInSizeWithFivePagesInOrder)
{
    EXPECT_EQ(form.objectName(), QStringLiteral("DeformerConfigurationWidget"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Deformer Tool Settings"));
    EXPECT_EQ(form.size(), QSize(240, 120));
    // Equal minimum and maximum sizes are what makes the form fixed.
    EXPECT_EQ(form.minimumSize(), QSize(240, 120));
    EXPECT_EQ(form.maximumSize(), QSize(240, 120));
    EXPECT_EQ(form.baseSize(), QSize(0, 0));
    EXPECT_EQ(form.TabWidget2->geometry(), QRect(0, 0, 235, 120));
    EXPECT_EQ(form.TabWidget2->parentWidget(), &form);

    // Page i goes with title i, so both arrays have to follow the order of the tabs.
    const QWidget* pages[] = {form.Widget3, form.Widget4, form.Widget5, form.Widget6, form.tab};
    const char* titles[] = {"Deformation", "Blending", "Fairing", "Interpolation", "Display"};
    ASSERT_EQ(form.TabWidget2->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(form.TabWidget2->widget(i), pages[i]);
        EXPECT_EQ(form.TabWidget2->tabText(i), QString::fromLatin1(titles[i]));
    }
    // QWidget::resize keeps a request within the minimum and maximum size, so asking for 400 x 300
    // changes nothing.
    form.resize(400, 300);
    EXPECT_EQ(form.size(), QSize(240, 120));
}

TEST(DeformerConfigurationWidgetNameTest, GivenNameIsKept)
{
    // A name passed to the constructor takes the place of the default, which is the class name.
    DeformerConfigurationWidget form(nullptr, "settings");
    EXPECT_EQ(form.objectName(), QStringLiteral("settings"));
}

TEST_F(DeformerConfigurationWidgetTest, RadioButtonsExcludeEachOtherWithinTheirGroup)
{
    // Continuous is checked in a new form, so Discrete has to be chosen first for the exclusion to
    // show.
    form.deformationDiscreteRadioButton->setChecked(true);
    EXPECT_FALSE(form.deformationContinuousRadioButton->isChecked());
    form.deformationContinuousRadioButton->setChecked(true);
    EXPECT_FALSE(form.deformationDiscreteRadioButton->isChecked());

    QRadioButton* functions[] = {form.functionSmoothRadioButton, form.functionSmooth2RadioButton,
                                 form.functionLinearRadioButton, form.functionQuadraticRadioButton};
    for (QRadioButton* chosen : functions) {
        // click() acts as a user's click would. The first function is already checked, and
        // clicking it again must not clear it.
        chosen->click();
        // After each click exactly one button of the four may be checked, the chosen one.
        for (QRadioButton* other : functions)
            EXPECT_EQ(other->isChecked(), other == chosen) << other->objectName().toStdString();
    }
    // The two groups do not exclude each other.
    EXPECT_TRUE(form.deformationContinuousRadioButton->isChecked());
}

TEST_F(DeformerConfigurationWidgetTest, SpinBoxesClampValuesToTheirRanges)
{
    for (QSpinBox* spinBox : {form.numScaleNeighborsSpinBox, form.fairingIterationsSpinBox,
                              form.fairingneighborsSpinBox, form.interpolationNeighborsSpinBox}) {
        // One step beyond each end of the range: 100 has to become 99 and 0 has to become 1. A
        // spin box that ignored such values would keep its old one and fail.
        spinBox->setValue(100);
        EXPECT_EQ(spinBox->value(), 99);
        spinBox->setValue(0);
        EXPECT_EQ(spinBox->value(), 1);
    }
    // The colour channels reach down to 0, unlike the counts above. Values outside are clamped and
    // do not wrap: 256 gives 255, and -1 gives 0.
    for (QSpinBox* spinBox : {form.RSpinBox, form.GSpinBox, form.BSpinBox}) {
        spinBox->setValue(256);
        EXPECT_EQ(spinBox->value(), 255);
        spinBox->setValue(-1);
        EXPECT_EQ(spinBox->value(), 0);
    }
}

TEST(DeformerConfigurationWidgetTranslationTest, EveryTextIsTranslatedInTheFormsContext)
{
    MarkingTranslator translator;
    // Installed before the form is built, because the texts are looked up while its constructor
    // runs. Removing it straight afterwards keeps it from other tests, and the texts already set
    // keep their mark.
    QCoreApplication::installTranslator(&translator);
    DeformerConfigurationWidget form;
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(form.windowTitle(), QStringLiteral("@Deformer Tool Settings"));
    // The mark alone is enough here, as the full titles are compared in the test of the pages.
    for (int i = 0; i < form.TabWidget2->count(); ++i)
        EXPECT_TRUE(form.TabWidget2->tabText(i).startsWith(u'@')) << i;
    const std::vector<QWidget*> widgets = members(form);
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        SCOPED_TRACE(controls[i].name);
        // Rows without a text, such as the spin boxes and the pages, have nothing to translate.
        if (controls[i].text) {
            EXPECT_EQ(textOf(widgets[i]), QStringLiteral("@") + QString::fromLatin1(controls[i].text));
        }
        // Looks at the first character, which is the terminating zero for a control without a
        // tooltip.
        if (*controls[i].toolTip) {
            EXPECT_EQ(widgets[i]->toolTip(), QStringLiteral("@") + QString::fromLatin1(controls[i].toolTip));
        }
    }
}

// Where a control lies relative to another on its page.
enum Relation { ABOVE, LEFT_OF };

// One statement about the layout: first lies above, or to the left of, second. Both must be on the
// same page, since their rectangles are compared in page coordinates.
struct Arrangement
{
    QWidget* first;
    Relation relation;
    QWidget* second;
};

// QRect's bottom() and right() name the last pixel inside, so rectangles that touch pass and an
// overlap of one pixel fails. A control at y = 0 with height 20 has bottom 19: a neighbour
// starting at 20 is below it, one starting at 19 is not. The other direction is not looked at.
bool holds(const QRect& a, Relation relation, const QRect& b)
{
    return relation == ABOVE ? a.bottom() < b.top() : a.right() < b.left();
}

// The control's rectangle in the coordinates of its tab page.
QRect onPage(const DeformerConfigurationWidget& form, QWidget* widget)
{
    // Climbs from the control to the first ancestor that the tab widget knows as a page; indexOf
    // gives -1 for the others. geometry() would not do for a radio button, as it is relative to
    // the group box.
    for (QWidget* page = widget; page; page = page->parentWidget())
        if (form.TabWidget2->indexOf(page) >= 0)
            return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
    // A widget on no page gives a null rectangle, which QRect::contains rejects, so
    // NothingIsCutOff fails for it.
    return QRect();
}

TEST_F(DeformerConfigurationWidgetTest, PagesKeepTheirArrangement)
{
    const DeformerConfigurationWidget& f = form;
    // The pairs fix the order of neighbours and not their coordinates, so a control may shift by
    // some pixels as long as it stays on the same side of the others.
    const Arrangement arrangements[] = {
        {f.deformationDiscreteRadioButton, ABOVE, f.deformationContinuousRadioButton},
        {f.ButtonGroup3, ABOVE, f.dynamicResamplingCheckBox},
        {f.ButtonGroup3, LEFT_OF, f.deformationTranslationCheckBox},
        {f.deformationTranslationCheckBox, ABOVE, f.deformationRotationCheckBox},
        {f.deformationRotationCheckBox, ABOVE, f.TextLabelAngle},
        {f.TextLabelAngle, LEFT_OF, f.deformationAngleLineEdit},
        {f.deformationAngleLineEdit, ABOVE, f.ShowRotationAxesCheckBox},
        {f.TextLabel1, LEFT_OF, f.numScaleNeighborsSpinBox},
        {f.TextLabel1, ABOVE, f.ButtonGroup1},
        {f.functionSmoothRadioButton, LEFT_OF, f.functionLinearRadioButton},
        {f.functionSmoothRadioButton, ABOVE, f.functionSmooth2RadioButton},
        {f.functionSmooth2RadioButton, LEFT_OF, f.functionQuadraticRadioButton},
        {f.functionLinearRadioButton, ABOVE, f.functionQuadraticRadioButton},
        {f.TextLabel1_2, LEFT_OF, f.fairingIterationsSpinBox},
        {f.TextLabel1_2, ABOVE, f.TextLabel1_2_2},
        {f.TextLabel1_2_2, LEFT_OF, f.fairingneighborsSpinBox},
        {f.fairingIterationsSpinBox, LEFT_OF, f.TextLabel1_2_3},
        {f.TextLabel1_2_3, LEFT_OF, f.fairingTimestepLineEdit},
        {f.TextLabel1_2_3, ABOVE, f.TextLabel1_2_3_2},
        {f.TextLabel1_2_3_2, LEFT_OF, f.fairingDampingLineEdit},
        {f.fairingneighborsSpinBox, ABOVE, f.fairingPushButton},
        {f.fairingDampingLineEdit, ABOVE, f.automaticFairingCheckbox},
        {f.fairingPushButton, LEFT_OF, f.automaticFairingCheckbox},
        {f.showZombiesCheckBox, ABOVE, f.NeighborsLabel},
        {f.NeighborsLabel, LEFT_OF, f.interpolationNeighborsSpinBox},
        {f.interpolationNeighborsSpinBox, ABOVE, f.interpolateColorsPushButton},
        {f.previewRendererCheckBox, ABOVE, f.ColorSplitSurfelsCheckBox},
        {f.ColorSplitSurfelsCheckBox, ABOVE, f.RSpinBox},
        {f.TextLabel1_5, LEFT_OF, f.RSpinBox},
        {f.RSpinBox, LEFT_OF, f.TextLabel3},
        {f.TextLabel3, LEFT_OF, f.GSpinBox},
        {f.GSpinBox, LEFT_OF, f.TextLabel2},
        {f.TextLabel2, LEFT_OF, f.BSpinBox},
    };
    for (const Arrangement& a : arrangements)
        EXPECT_TRUE(holds(onPage(form, a.first), a.relation, onPage(form, a.second)))
            << a.first->objectName().toStdString() << (a.relation == ABOVE ? " above " : " left of ")
            << a.second->objectName().toStdString();
}

// Every text fits its control and every control lies inside the visible part of its page.
// At the form's fixed size the five titles do not fit: the tab bar scrolls to every one of them.
TEST_F(DeformerConfigurationWidgetTest, EveryPageCanBeReachedAtTheFixedSize)
{
    // A widget does not own the style it is given.
    const std::unique_ptr<QStyle> windows(QStyleFactory::create("Windows"));
    form.setStyle(windows.get());
    // Qt settles layouts and sizes when a window is shown, so nothing is measured before this.
    form.show();
    QTabBar* bar = form.TabWidget2->tabBar();
    // Either the bar can scroll, or all the titles fit without scrolling.
    EXPECT_TRUE(bar->usesScrollButtons() || bar->sizeHint().width() <= bar->width());
    for (int i = 0; i < form.TabWidget2->count(); ++i) {
        form.TabWidget2->setCurrentIndex(i);
        // Handles the events that the change of page has posted, so that the tab's position is
        // read after them.
        QApplication::processEvents();
        // Only the centre has to be visible; the edges of a tab may be cut off by the bar.
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i).center())) << "tab " << i;
    }
    // The form belongs to the fixture and outlives the local style object, so it has to let go of
    // the style before that is destroyed.
    form.setStyle(nullptr);
}

TEST_F(DeformerConfigurationWidgetTest, NothingIsCutOff)
{
    form.show();
    const std::vector<QWidget*> widgets = members(form);
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        QWidget* widget = widgets[i];
        // The pages, whose rows have no parent, and the tab widget itself are not controls on a
        // page, so there is no page to measure them against.
        if (!controls[i].parent || widget == form.TabWidget2)
            continue;
        SCOPED_TRACE(controls[i].name);
        // A line edit's size hint is a general width that does not depend on its text, and the
        // buttons inside a group box are measured by rows of their own.
        if (!qobject_cast<QGroupBox*>(widget) && !qobject_cast<QLineEdit*>(widget)) {
            // The width must hold the full hint, since a text is cut at its side, while for the
            // height the minimum hint is enough.
            EXPECT_GE(widget->width(), widget->sizeHint().width());
            EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
        }
        // The first page's size stands for all five, as the pages share one area and a page that
        // has not been shown yet may not have its final size.
        const QRect page(QPoint(0, 0), form.TabWidget2->widget(0)->size());
        EXPECT_TRUE(page.contains(onPage(form, widget))) << "page " << page.width() << "x" << page.height();
    }
}

} // namespace
