#pragma once

#include <QWidget>

class Object;
class SelectionCountWatcher;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The scene's objects, one line each with the number of surfels, kept up to date, and a check box
// that shows or hides it, and how many surfels each selection holds; choosing one makes it active, "Remove" takes the chosen one out of the
// scene.
class ObjectListPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ObjectListPanel(const SelectionCountWatcher* selectionCounts, QWidget* parent = nullptr);

public slots:
    void refresh();

private slots:
    void activateRow(int row);
    void removeChosenObject();
    // The counts change with splits, zombies and undo; the lines stay.
    void updateCounts();
    void applyVisibility(QListWidgetItem* item);

private:
    QString textOf(const Object& object) const;

    const SelectionCountWatcher* selectionCounts;
    QListWidget* list;
    QPushButton* removeButton;
    bool refreshing = false;
};
