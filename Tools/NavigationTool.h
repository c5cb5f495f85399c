#pragma once

#include "ToolInterface.h"

#include <QCursor>

// Moves the view: left drag rotates with the trackball, middle drag zooms, right drag pans, a double
// click fits the view to the active object. The wheel zooms in every tool (the tool manager).
class NavigationTool : public ToolInterface
{
    Q_OBJECT

public:
    NavigationTool();
    ~NavigationTool() override;

    QToolButton* addButtonToToolBar(QToolBar* toolBar) override;
    QToolButton* getToolButton() override { return toolButton; }
    QCursor* getToolCursor() const override { return cursor; }
    QWidget* getToolConfigurationWidget() const override { return nullptr; }
    bool isAvailable() const override { return true; }
    void handleMousePressEvent(QMouseEvent* event) override;
    void handleMouseReleaseEvent(QMouseEvent* event) override;
    void handleMouseMoveEvent(QMouseEvent* event) override;
    void handleKeyPressEvent(QKeyEvent* event) override;
    void handleKeyReleaseEvent(QKeyEvent* event) override;
    void selectTool() override;
    void deselectTool() override;

public slots:
    void handleRendererWidgetRepainted() override {}

private:
    void giveBackChosenRenderer();

    QToolButton* toolButton = nullptr;
    QCursor* cursor;
    int lastX = 0;
    int lastY = 0;
    bool dragging = false;
};
