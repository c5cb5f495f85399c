#pragma once

#include "ToolInterface.h"

#include <QCursor>

class QPushButton;
class QSpinBox;
class QWidget;

// Selects the upper part of the active object: every surfel whose height (y in object space) lies
// above a chosen percentage of the object's height range becomes part of the third selection.
class HeightSelectionTool : public ToolInterface
{
    Q_OBJECT

public:
    HeightSelectionTool();
    ~HeightSelectionTool() override;

    QToolButton* addButtonToToolBar(QToolBar* toolBar) override;
    QToolButton* getToolButton() override { return toolButton; }
    QCursor* getToolCursor() const override { return const_cast<QCursor*>(&cursor); }
    QWidget* getToolConfigurationWidget() const override { return form; }
    bool isAvailable() const override;
    void handleMouseReleaseEvent(QMouseEvent*) override {}
    void handleKeyReleaseEvent(QKeyEvent*) override {}
    void selectTool() override;
    void deselectTool() override {}

public slots:
    void handleRendererWidgetRepainted() override {}

    // Replaces the third selection by the surfels above the chosen height.
    void selectAbove();

private:
    QToolButton* toolButton = nullptr;
    QWidget* form = nullptr;
    QSpinBox* heightSpinBox = nullptr;
    QCursor cursor{Qt::ArrowCursor};
};
