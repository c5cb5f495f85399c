/*
 * Notes the state of a tool's form and menu on construction and puts it back in restore(). Each
 * recognised control is held through a guarded pointer beside its number or text, and restore()
 * finds its kind again with the same casts, so a control deleted since then casts to null and is
 * passed over. Restoring goes from checkable buttons to value fields and ends with the menu.
 */
#include "ToolState.h"

#include "ToolInterface.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

ToolState::ToolState(ToolInterface* tool)
{
    // The search covers the whole tree, so a spin box's inner line edit is noted too, as text.
    if (QWidget* form = tool->getToolConfigurationWidget())
        for (QWidget* control : form->findChildren<QWidget*>()) {
            if (auto* spin = qobject_cast<QSpinBox*>(control))
                controls.push_back({control, spin->value(), QString()});
            else if (auto* line = qobject_cast<QLineEdit*>(control))
                controls.push_back({control, 0, line->text()});
            else if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isCheckable())
                controls.push_back({control, button->isChecked() ? 1 : 0, QString()});
            else if (auto* combo = qobject_cast<QComboBox*>(control))
                controls.push_back({control, combo->currentIndex(), QString()});
        }
    if (QToolButton* button = tool->getToolButton(); button && button->menu()) {
        menu = button->menu();
        const QList<QAction*> actions = menu->actions();
        // With several items checked the last one counts; with none, checkedItem stays -1 and
        // restore() leaves the menu alone.
        for (int i = 0; i < actions.size(); ++i)
            if (actions[i]->isChecked())
                checkedItem = i;
    }
}

void ToolState::restore() const
{
    // Buttons to check first: checking a radio button unchecks the others of its group.
    for (int pass = 0; pass < 2; ++pass)
        for (const Control& c : controls)
            if (auto* button = qobject_cast<QAbstractButton*>(c.widget.data());
                button && button->isCheckable() && button->isChecked() != bool(c.value) && bool(c.value) == (pass == 0))
                button->isEnabled() ? button->click() : button->setChecked(bool(c.value));
    for (const Control& c : controls) {
        if (auto* spin = qobject_cast<QSpinBox*>(c.widget.data()))
            spin->setValue(c.value);
        else if (auto* line = qobject_cast<QLineEdit*>(c.widget.data()); line && line->text() != c.text) {
            line->setText(c.text);
            // setText() does not emit editingFinished, so a tool listening for it would miss the
            // change.
            emit line->editingFinished();
        } else if (auto* combo = qobject_cast<QComboBox*>(c.widget.data()))
            combo->setCurrentIndex(c.value);
    }
    // An item already checked is not triggered, since that could uncheck it.
    if (menu && checkedItem >= 0 && checkedItem < menu->actions().size() && !menu->actions()[checkedItem]->isChecked())
        menu->actions()[checkedItem]->trigger();
}
