/*
 * Turns menu choices into edits of per-surfel flags, where each selection is one bit: 1, 2 or 4.
 * The entries for the current selection ask the selection tool for its flag when they are
 * triggered, while those in the three submenus carry a fixed one. Both kinds end in selectAll,
 * invert or removeSurfels, which name the history step before they change anything. The first two
 * also record their macro line; for a removal the menu entry records it, so a direct call to
 * removeSurfels adds nothing to a macro.
 */
#include "SelectionCommands.h"

#include "CoreTools.h"
#include "EditHistory.h"
#include "MacroRecorder.h"
#include "Object.h"
#include "Scene.h"
#include "SelectionCounts.h"
#include "SelectionTool.h"
#include "StatusBar.h"
#include "ToolManager.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace {

struct SelectionName
{
    std::uint32_t flag;
    const char* title;
};

// The flags are bits, so the third selection is 4, not 3. The macro only marks the titles for
// translation; addSelectionMenus looks them up with tr, which finds them because the context given
// here is the class's name.
const SelectionName selectionNames[] = {
    {1, QT_TRANSLATE_NOOP("SelectionCommands", "Selection &1 (fixed part, blue)")},
    {2, QT_TRANSLATE_NOOP("SelectionCommands", "Selection &2 (handle, red)")},
    {4, QT_TRANSLATE_NOOP("SelectionCommands", "Selection &3 (green)")},
};

SelectionTool* selection()
{
    return CoreTools::getInstance()->getSelectionTool();
}

std::uint32_t currentFlag()
{
    return selection()->getCurrentFlag();
}

} // namespace

SelectionCommands::SelectionCommands(MacroRecorder* recorder, QObject* parent) : QObject(parent), recorder(recorder) {}

QString SelectionCommands::nameOf(std::uint32_t flag)
{
    // Only single bits have a selection's name: 4 gives "selection 3", while 3, the first two bits
    // together, gives "flag 3".
    switch (flag) {
    case 1:
        return tr("selection 1");
    case 2:
        return tr("selection 2");
    case 4:
        return tr("selection 3");
    default:
        return tr("flag %1").arg(flag);
    }
}

void SelectionCommands::addTo(QMenu* edit)
{
    addCurrentSelectionCommands(edit);
    edit->addSeparator();
    addSelectionMenus(edit);
    // The actions are created without text, so the direct call below fills them in before the menu
    // first opens. Both need the actions to exist, hence their place after
    // addCurrentSelectionCommands.
    connect(edit, &QMenu::aboutToShow, this, &SelectionCommands::updateCurrentSelectionTexts);
    updateCurrentSelectionTexts();
}

void SelectionCommands::addCurrentSelectionCommands(QMenu* edit)
{
    // The flag is read inside the lambda, so a shortcut acts on the selection that is current at
    // that moment, even if the menu text was set for an earlier one.
    selectAllAction = edit->addAction(QString(), this, [this] { selectAll(currentFlag(), true); });
    selectAllAction->setObjectName("selectAllAction");
    selectAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    clearAction = edit->addAction(QString(), this, [this] { selectAll(currentFlag(), false); });
    clearAction->setObjectName("clearSelectionAction");
    clearAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    invertAction = edit->addAction(QString(), this, [this] { invert(currentFlag()); });
    invertAction->setObjectName("invertSelectionAction");
    invertAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    edit->addSeparator();
    deleteAction = edit->addAction(QString(), this, [this] {
        // Read once, so that the removal and the macro line name the same selection. A removal
        // that took nothing is not recorded.
        const std::uint32_t flag = currentFlag();
        if (removeSurfels(flag, true) > 0)
            recorder->record(QString("delete %1").arg(flag));
    });
    deleteAction->setObjectName("deleteSelectedAction");
    deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    keepAction = edit->addAction(QString(), this, [this] {
        const std::uint32_t flag = currentFlag();
        if (removeSurfels(flag, false) > 0)
            recorder->record(QString("keep %1").arg(flag));
    });
    keepAction->setObjectName("keepOnlySelectedAction");
}

void SelectionCommands::addSelectionMenus(QMenu* edit)
{
    for (const SelectionName& name : selectionNames) {
        QMenu* menu = edit->addMenu(tr(name.title));
        // Each lambda keeps its own copy of the flag. The object name below is built from the flag
        // too, so the third submenu's action is invertSelection4Action.
        const std::uint32_t flag = name.flag;
        menu->addAction(tr("Select &All"), this, [this, flag] { selectAll(flag, true); });
        menu->addAction(tr("&Clear"), this, [this, flag] { selectAll(flag, false); });
        QAction* invertOne = menu->addAction(tr("&Invert"), this, [this, flag] { invert(flag); });
        invertOne->setObjectName(QString("invertSelection%1Action").arg(flag));
    }
}

void SelectionCommands::updateCurrentSelectionTexts()
{
    const QString which = nameOf(currentFlag());
    selectAllAction->setText(tr("Select &All in %1").arg(which));
    clearAction->setText(tr("C&lear %1").arg(which));
    invertAction->setText(tr("&Invert %1").arg(which));
    deleteAction->setText(tr("&Delete Surfels of %1").arg(which));
    keepAction->setText(tr("&Keep Only Surfels of %1").arg(which));
}

void SelectionCommands::selectAll(std::uint32_t flag, bool on)
{
    // The step is named before the flags change, and the macro line follows the change: flag 4
    // with on false records "select 4 remove all".
    EditHistory::getInstance()->nameStep(on ? tr("Select All") : tr("Clear Selection"));
    selection()->setAll(flag, on);
    recorder->record(QString("select %1 %2 all").arg(flag).arg(on ? "add" : "remove"));
}

void SelectionCommands::invert(std::uint32_t flag)
{
    EditHistory::getInstance()->nameStep(tr("Invert Selection"));
    selection()->invert(flag);
    recorder->record(QString("select %1 invert").arg(flag));
}

// Requests that would change nothing, or keep nothing, return 0 before the history step is named
// and before the current tool is disturbed.
std::size_t SelectionCommands::removeSurfels(std::uint32_t flag, bool selected)
{
    StatusBar* status = StatusBar::getInstance();
    Object* object = Scene::getInstance()->getActiveObject();
    const QString which = nameOf(flag);
    if (!object) {
        status->showMessage(tr("There is no object to remove surfels from"), -1);
        return 0;
    }
    const SurfelCollection& surfels = *object->getSurfelCollection();
    // The surfel total includes zombies: 1000 surfels with 50 zombies give 950, the number a full
    // selection is compared with below.
    const std::size_t own = surfels.getNofSurfels() - surfels.getNofZombies();
    const std::size_t inSelection = SelectionCounts::withFlag(surfels, flag);
    // An object without surfels ends here too, whichever of the two operations was asked for.
    if (inSelection == 0) {
        status->showMessage(selected ? tr("Nothing was deleted: %1 of %2 is empty").arg(which, object->getName())
                                     : tr("Nothing was removed: %1 of %2 is empty, and keeping only it would "
                                          "remove every surfel")
                                           .arg(which, object->getName()),
                            -1);
        return 0;
    }
    // Only keeping stops here. Deleting a selection that holds every surfel goes ahead.
    if (!selected && inSelection == own) {
        status->showMessage(tr("Nothing was removed: every surfel of %1 is in %2").arg(object->getName(), which), -1);
        return 0;
    }
    EditHistory::getInstance()->nameStep(selected ? tr("Delete Selected") : tr("Keep Only Selected"));
    std::size_t removed = 0;
    // The count comes back through the captured reference, so the message and the return value
    // rely on the lambda having run by the time this call returns.
    ToolManager::getInstance()->runWithoutCurrentTool([&] { removed = selection()->removeWhere(flag, selected); });
    // inSelection was counted before the removal and is the number kept: with 200 of 950 surfels
    // selected, keeping reports 200 kept and 750 removed.
    status->showMessage(selected ? tr("Deleted the %1 surfels of %2 from %3").arg(removed).arg(which, object->getName())
                                 : tr("Kept the %1 surfels of %2 in %3, removed %4")
                                       .arg(inSelection)
                                       .arg(which, object->getName())
                                       .arg(removed),
                        -1);
    return removed;
}
