/*
 * Edits a private copy of the preferences and announces each change to it. A changed control leads
 * to takeControls(), a colour button to chooseColor(); both build a modified copy and hand it to
 * setPreferences(), which keeps it, redraws the controls and emits preferencesChanged if something
 * differs. Redrawing fires the controls' own signals, so showPreferences() sets showing to keep
 * takeControls() from reading a half-updated form. The dialog does not store the settings itself;
 * that is left to the receiver of the signal.
 */
#include "PreferencesDialog.h"

#include "EditHistory.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// A swatch of the colour and its name.
void showColor(QPushButton* button, QRgb color)
{
    QPixmap swatch(28, 16);
    swatch.fill(QColor(color));
    button->setIcon(QIcon(swatch));
    button->setText(QColor(color).name());
}

} // namespace

PreferencesDialog::PreferencesDialog(const Preferences& preferences, QWidget* parent)
    : QDialog(parent), preferences(preferences)
{
    setObjectName("preferencesDialog");
    setWindowTitle(tr("Preferences"));
    // The controls must exist first, since showPreferences() writes to each of them through
    // pointers that are null until now.
    createControls();
    showPreferences();
}

void PreferencesDialog::createControls()
{
    auto* form = new QFormLayout;
    budget = new QSpinBox(this);
    budget->setObjectName("historyBudgetSpinBox");
    budget->setRange(0, INT_MAX);
    budget->setSuffix(tr(" MB"));
    // A spin box shows this text in place of its minimum, here 0, which is the value of
    // historyBudgetMB that stands for the machine's default.
    budget->setSpecialValueText(tr("Automatic (%1 MB)").arg(EditHistory::getDefaultMemoryBudget() >> 20));
    // Typed digits apply once the number is complete: "2048" must not pass through a 2 MB budget.
    budget->setKeyboardTracking(false);
    budget->setToolTip(tr("How much memory the steps to undo and to redo may take together"));
    form->addRow(tr("Edit &history budget:"), budget);

    backgroundTop = new QPushButton(this);
    backgroundTop->setObjectName("backgroundTopButton");
    backgroundBottom = new QPushButton(this);
    backgroundBottom->setObjectName("backgroundBottomButton");
    form->addRow(tr("Background at the &top:"), backgroundTop);
    form->addRow(tr("Background at the &bottom:"), backgroundBottom);
    // The pointer to member tells chooseColor() which of the two colours to edit, so one function
    // serves both buttons.
    connect(backgroundTop, &QPushButton::clicked, this,
            [this] { chooseColor(&Preferences::backgroundTop, tr("Background at the Top")); });
    connect(backgroundBottom, &QPushButton::clicked, this,
            [this] { chooseColor(&Preferences::backgroundBottom, tr("Background at the Bottom")); });

    shading = new QComboBox(this);
    shading->setObjectName("shadingComboBox");
    // The order matters: showPreferences() and takeControls() treat index 0 as smooth and 1 as
    // flat. The light choices below follow the same pattern, with the headlight at 0.
    shading->addItems({tr("Smooth"), tr("Flat")});
    shading->setToolTip(tr("The shading the view starts with; View > Shading changes it for the session"));
    form->addRow(tr("Default &shading:"), shading);

    light = new QComboBox(this);
    light->setObjectName("lightComboBox");
    light->addItems({tr("Headlight (follows the view)"), tr("Fixed (turns with the scene)")});
    form->addRow(tr("&Light:"), light);

    pointSize = new QSpinBox(this);
    pointSize->setObjectName("previewPointSizeSpinBox");
    pointSize->setRange(Preferences::minimumPointSize, Preferences::maximumPointSize);
    pointSize->setSuffix(tr(" px"));
    pointSize->setToolTip(tr("The smallest square the preview draws a surfel as; larger splats draw larger"));
    form->addRow(tr("&Preview point size:"), pointSize);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::RestoreDefaults)->setObjectName("restoreDefaultsButton");
    // The defaults go through setPreferences() like any other choice, so they are announced too,
    // and the dialog stays open.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] { setPreferences(Preferences()); });
    // Close has the reject role, so it arrives as rejected(). Nothing is rolled back, because each
    // change has been announced already.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connected last on purpose: filling an empty combo box moves its index from -1 to 0, which
    // would call takeControls() while later controls were still null.
    connect(budget, &QSpinBox::valueChanged, this, &PreferencesDialog::takeControls);
    connect(shading, &QComboBox::currentIndexChanged, this, &PreferencesDialog::takeControls);
    connect(light, &QComboBox::currentIndexChanged, this, &PreferencesDialog::takeControls);
    connect(pointSize, &QSpinBox::valueChanged, this, &PreferencesDialog::takeControls);
}

void PreferencesDialog::showPreferences()
{
    // Without this flag, restoring defaults from a flat shading and a 512 MB budget would go
    // wrong: setting the budget would call takeControls(), which would read the shading box still
    // at flat and write that back.
    showing = true;
    // The limit is applied before the cast, as a budget above INT_MAX would not fit the spin box's
    // int.
    budget->setValue(int(std::min<std::size_t>(preferences.historyBudgetMB, INT_MAX)));
    showColor(backgroundTop, preferences.backgroundTop);
    showColor(backgroundBottom, preferences.backgroundBottom);
    shading->setCurrentIndex(preferences.shading == Preferences::Shading::smooth ? 0 : 1);
    light->setCurrentIndex(preferences.light == Preferences::Light::headlight ? 0 : 1);
    pointSize->setValue(preferences.previewPointSize);
    showing = false;
}

void PreferencesDialog::setPreferences(const Preferences& chosen)
{
    // Compared before the assignment overwrites the old value.
    const bool changed = !(chosen == preferences);
    preferences = chosen;
    showPreferences();
    // Emitted last, so a receiver that calls getPreferences() gets the new choices.
    if (changed)
        emit preferencesChanged(preferences);
}

void PreferencesDialog::chooseColor(QRgb Preferences::*which, const QString& title)
{
    const QColor color = QColorDialog::getColor(QColor(preferences.*which), this, title);
    // An invalid colour means that the colour dialog was cancelled.
    if (!color.isValid())
        return;
    Preferences chosen = preferences;
    chosen.*which = color.rgb();
    setPreferences(chosen);
}

void PreferencesDialog::takeControls()
{
    if (showing)
        return;
    // Starting from the current preferences keeps the two background colours, which are not read
    // from the controls here.
    Preferences chosen = preferences;
    chosen.historyBudgetMB = std::size_t(budget->value());
    chosen.shading = shading->currentIndex() == 0 ? Preferences::Shading::smooth : Preferences::Shading::flat;
    chosen.light = light->currentIndex() == 0 ? Preferences::Light::headlight : Preferences::Light::fixed;
    chosen.previewPointSize = pointSize->value();
    setPreferences(chosen);
}
