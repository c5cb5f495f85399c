#pragma once

#include "ToolInterface.h"
#include "Vector2D.h"

#include <QCursor>
#include <QPoint>

class SelectionBrushWidget;

// Paints selections on the surface with a circular brush: left drag adds the surfels under the brush
// to the chosen selection, Shift+left drag removes them. Only surfels visible at the brush are
// painted, not those behind them. The brush's outline follows the mouse.
class SelectionBrushTool : public ToolInterface
{
    Q_OBJECT

public:
    SelectionBrushTool();
    ~SelectionBrushTool() override;

    QToolButton* addButtonToToolBar(QToolBar* toolBar) override;
    QToolButton* getToolButton() override { return toolButton; }
    QCursor* getToolCursor() const override { return cursor; }
    QWidget* getToolConfigurationWidget() const override;
    bool isAvailable() const override;
    void handleMousePressEvent(QMouseEvent* event) override;
    void handleMouseReleaseEvent(QMouseEvent* event) override;
    void handleMouseMoveEvent(QMouseEvent* event) override;
    void handleKeyPressEvent(QKeyEvent* event) override;
    void handleKeyReleaseEvent(QKeyEvent* event) override;
    void selectTool() override;
    void deselectTool() override;

    // Sets or clears flag on the surfels of the active object within radius pixels of centre, the
    // visible ones only unless through; returns how many changed. Emits one modification and one
    // render request.
    static std::size_t paint(const Vector2D& centre, float radius, unsigned int flag, bool on, bool through = false);

public slots:
    void handleRendererWidgetRepainted() override;

private:
    void paintAtMouse();
    void drawOutline();
    void eraseOutline();

    QToolButton* toolButton = nullptr;
    SelectionBrushWidget* configurationWidget = nullptr;
    QCursor* cursor;
    QPoint mousePosition;
    bool mouseInside = false;
    bool outlineDrawn = false;
    QPoint outlinePosition;
    int outlineRadius = 0;
    bool painting = false;
    bool removing = false;
};
