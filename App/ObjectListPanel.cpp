/*
 * Mirrors the scene's objects in a check list, where row i stands for scene object i, and passes
 * the user's choices back to the scene. Signals about added, removed or activated objects lead to
 * refresh(), which rebuilds the rows; changed counts lead to updateCounts(), which rewrites only
 * the texts that differ. The list widget also signals changes made by code, so both methods set
 * refreshing while they write, and activateRow() and applyVisibility() return at once while it is
 * set.
 */
#include "ObjectListPanel.h"

#include "EditHistory.h"

#include "Scene.h"
#include "SelectionCountWatcher.h"

#include <QListWidget>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

ObjectListPanel::ObjectListPanel(const SelectionCountWatcher* selectionCounts, QWidget* parent)
    : QWidget(parent), selectionCounts(selectionCounts)
{
    setObjectName("objectListPanel");
    list = new QListWidget(this);
    list->setObjectName("objectList");
    removeButton = new QPushButton(tr("Remove"), this);
    removeButton->setObjectName("removeObjectButton");
    removeButton->setToolTip(tr("Remove the chosen object from the scene"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list);
    layout->addWidget(removeButton);

    connect(list, &QListWidget::currentRowChanged, this, &ObjectListPanel::activateRow);
    connect(list, &QListWidget::itemChanged, this, &ObjectListPanel::applyVisibility);
    connect(removeButton, &QPushButton::clicked, this, &ObjectListPanel::removeChosenObject);
    Scene* scene = Scene::getInstance();
    connect(scene, &Scene::objectAdded, this, &ObjectListPanel::refresh);
    connect(scene, &Scene::objectRemoved, this, &ObjectListPanel::refresh);
    connect(scene, &Scene::activeObjectChanged, this, &ObjectListPanel::refresh);
    // Splits, zombies and undo change the counts without adding or removing objects.
    connect(scene, &Scene::objectModified, this, &ObjectListPanel::updateCounts);
    connect(selectionCounts, &SelectionCountWatcher::countsChanged, this, &ObjectListPanel::updateCounts);
    // Objects already in the scene send no signal to a panel made after them, so the first fill is
    // called directly.
    refresh();
}

void ObjectListPanel::refresh()
{
    // Without this flag, setCheckState() below would reach applyVisibility() and setCurrentRow()
    // would reach activateRow(), both changing the scene in the middle of the rebuild.
    refreshing = true;
    Scene* scene = Scene::getInstance();
    list->clear();
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        const Object* object = scene->getObject(i);
        // Giving the list as the parent appends the item, so rows keep the scene's order. The
        // slots depend on that to turn a row into an object index.
        auto* item = new QListWidgetItem(textOf(*object), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(object->isVisible() ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(tr("Untick to hide the object in the view"));
    }
    // With no active object the index is negative, which leaves no row current.
    list->setCurrentRow(scene->indexOf(scene->getActiveObject()));
    removeButton->setEnabled(scene->getActiveObject() != nullptr);
    refreshing = false;
}

// The model's own surfels; zombies on show are counted apart, then the selections that hold any.
QString ObjectListPanel::textOf(const Object& object) const
{
    const SurfelCollection* surfels = object.getSurfelCollection();
    const std::size_t zombies = surfels->getNofZombies();
    // The collection's total includes the zombies: 1000 surfels with 40 zombies read "960 surfels,
    // 40 zombies shown".
    const std::size_t own = surfels->getNofSurfels() - zombies;
    QString details = tr("%1 surfels").arg(own);
    if (zombies > 0)
        details += tr(", %1 zombies shown").arg(zombies);
    const QString selected = SelectionCountWatcher::describe(selectionCounts->countsOf(&object));
    if (!selected.isEmpty())
        details += tr("; %1").arg(selected);
    // Both values go into one arg() call, so a "%2" inside an object's name is not taken for the
    // place of the details.
    return tr("%1 (%2)").arg(object.getName(), details);
}

void ObjectListPanel::updateCounts()
{
    const Scene* scene = Scene::getInstance();
    // Rows and objects can be matched by index only while their numbers agree; otherwise item(i)
    // could be null or belong to another object, so the list is rebuilt.
    if (int(scene->getNofObjects()) != list->count()) {
        refresh();
        return;
    }
    // setText() emits itemChanged just as a tick does, so the flag keeps applyVisibility() out.
    refreshing = true;
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        const QString text = textOf(*scene->getObject(i));
        if (list->item(int(i))->text() != text)
            list->item(int(i))->setText(text);
    }
    refreshing = false;
}

void ObjectListPanel::applyVisibility(QListWidgetItem* item)
{
    if (refreshing)
        return;
    Scene* scene = Scene::getInstance();
    Object* object = scene->getObject(unsigned(list->row(item)));
    if (!object)
        return;
    // The tick is copied to the object first, then a frame is asked for so that the view shows it.
    object->setVisible(item->checkState() == Qt::Checked);
    scene->emitRenderFrameSignal();
}

void ObjectListPanel::activateRow(int row)
{
    // The list reports row -1 when no row is current, and that must not be turned into an unsigned
    // index.
    if (refreshing || row < 0)
        return;
    Scene::getInstance()->setActiveObject(Scene::getInstance()->getObject(static_cast<unsigned int>(row)));
}

void ObjectListPanel::removeChosenObject()
{
    Scene* scene = Scene::getInstance();
    Object* object = scene->getActiveObject();
    if (!object)
        return;
    if (object->isModified()) {
        // Cancel is the default button, and any answer but Yes keeps the object.
        const auto answer = QMessageBox::question(
            this, tr("Remove Object"), tr("\"%1\" has unsaved changes. Remove it anyway?").arg(object->getName()),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return;
    }
    // The step is named only once the user can no longer cancel, and before the removal it
    // describes.
    EditHistory::getInstance()->nameStep(tr("Remove Object"));
    scene->removeObject(object);
}
