#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

// The scene's objects, one line each with the number of surfels; choosing one makes it active,
// "Remove" takes the chosen one out of the scene.
class ObjectListPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ObjectListPanel(QWidget* parent = nullptr);

public slots:
    void refresh();

private slots:
    void activateRow(int row);
    void removeChosenObject();

private:
    QListWidget* list;
    QPushButton* removeButton;
    bool refreshing = false;
};
