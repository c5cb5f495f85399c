#include "ObjectListPanel.h"

#include "EditHistory.h"

#include "Scene.h"

#include <QListWidget>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

ObjectListPanel::ObjectListPanel(QWidget* parent) : QWidget(parent)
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
    refresh();
}

void ObjectListPanel::refresh()
{
    refreshing = true;
    Scene* scene = Scene::getInstance();
    list->clear();
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        const Object* object = scene->getObject(i);
        auto* item = new QListWidgetItem(textOf(*object), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(object->isVisible() ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(tr("Untick to hide the object in the view"));
    }
    list->setCurrentRow(scene->indexOf(scene->getActiveObject()));
    removeButton->setEnabled(scene->getActiveObject() != nullptr);
    refreshing = false;
}

// The model's own surfels; zombies on show are counted apart.
QString ObjectListPanel::textOf(const Object& object) const
{
    const SurfelCollection* surfels = object.getSurfelCollection();
    const std::size_t zombies = surfels->getNofZombies();
    const std::size_t own = surfels->getNofSurfels() - zombies;
    if (zombies == 0)
        return tr("%1 (%2 surfels)").arg(object.getName()).arg(own);
    return tr("%1 (%2 surfels, %3 zombies shown)").arg(object.getName()).arg(own).arg(zombies);
}

void ObjectListPanel::updateCounts()
{
    const Scene* scene = Scene::getInstance();
    if (int(scene->getNofObjects()) != list->count()) {
        refresh();
        return;
    }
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
    object->setVisible(item->checkState() == Qt::Checked);
    scene->emitRenderFrameSignal();
}

void ObjectListPanel::activateRow(int row)
{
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
        const auto answer = QMessageBox::question(
            this, tr("Remove Object"), tr("\"%1\" has unsaved changes. Remove it anyway?").arg(object->getName()),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return;
    }
    EditHistory::getInstance()->nameStep(tr("Remove Object"));
    scene->removeObject(object);
}
