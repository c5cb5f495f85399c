#pragma once

#include "SelectionFigure.h"
#include "ToolInterface.h"
#include "Vector2D.h"
#include "ViewRegion.h"
#include "XorOverlay.h"

#include <QCursor>
#include <QPoint>

class SelectionBrushWidget;

// Selects on the surface, in the selection chosen on its form. As a brush, left drag adds the
// surfels under a circle to the selection, Shift+left drag removes them, and the brush's outline
// follows the mouse. As a rectangle or a lasso, left drag draws the figure over the view and the
// release adds what shows inside it (removes it, with Shift held at the press); Esc drops the
// figure. Only visible surfels are taken, not those behind them, unless through the model.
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
    void setGlobalTransformationActive(bool on) override;

    // Sets or clears flag on the surfels of the active object within radius pixels of centre, the
    // visible ones only unless through; returns how many changed. Emits one modification and one
    // render request.
    static std::size_t paint(const Vector2D& centre, float radius, unsigned int flag, bool on, bool through = false);

    // What the release of a rectangle or lasso does, and a script's select rect or lasso: names the
    // open step after the figure, sets (on) or clears flag inside it as ViewSelection::setInRegion
    // does, and says in the status bar how many surfels changed. An empty figure changes nothing.
    static std::size_t selectInRegion(const ViewRegion& region, unsigned int flag, bool on, bool through);

signals:
    // A left press began a rectangle or a lasso; figureEnded follows when it is released, dropped or
    // cancelled, after regionSelected if its release selected.
    void figureStarted();
    void figureEnded();
    // The release of a figure drawn in the view set (on) or cleared flag inside region.
    void regionSelected(const ViewRegion& region, unsigned int flag, bool on, bool through);

public slots:
    void handleRendererWidgetRepainted() override;

private:
    void paintAtMouse();
    void drawOutline();
    void eraseOutline();
    void finishFigure();
    void dropFigure();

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
    // The rectangle or lasso of a left drag, while it is drawn.
    SelectionFigure figure;
    XorOverlay figureOverlay;
    bool drawingFigure = false;
};
