#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

class QCursor;
class QKeyEvent;
class QMouseEvent;
class QToolBar;
class QToolButton;
class QWidget;
class ToolChange;

// The base class of every tool, built in or loaded from a plug-in. The host creates the tool's
// button once (addButtonToToolBar), selects and deselects it, and routes the render view's mouse
// and key events to the current tool. The base handlers navigate the scene while the global
// transformation is active (the host turns it on while Space is held over the render view): left
// drag rotates with the trackball, middle drag zooms, right drag pans, each emitting sceneMoved.
// Overrides call the base handlers first.
class ToolInterface : public QObject
{
    Q_OBJECT

public:
    ToolInterface();
    ~ToolInterface() override;

    // The class name of the most derived tool, from its meta object.
    const char* className() const { return metaObject()->className(); }

    virtual QToolButton* addButtonToToolBar(QToolBar* toolBar) = 0;
    virtual QToolButton* getToolButton() = 0;
    virtual QCursor* getToolCursor() const = 0;
    virtual QWidget* getToolConfigurationWidget() const = 0;
    virtual bool isAvailable() const = 0;
    virtual void handleMousePressEvent(QMouseEvent* event);
    virtual void handleMouseReleaseEvent(QMouseEvent* event) = 0;
    virtual void handleMouseMoveEvent(QMouseEvent* event);
    virtual void handleKeyPressEvent(QKeyEvent* event);
    virtual void handleKeyReleaseEvent(QKeyEvent* event) = 0;
    virtual void selectTool() = 0;
    virtual void deselectTool() = 0;
    virtual void setGlobalTransformationActive(bool on);

public slots:
    virtual void handleRendererWidgetRepainted() = 0;

public:
    // Operations added after the first fourteen, at the end so that the order of the others stays.

    // Whether the tool takes this key press itself, before the editor's shortcuts (the deformer
    // takes Ctrl+Z for its own undo); state is buttonStateOf the event.
    virtual bool takesKey(int key, int state) const;

    // The edit history and the tool's own state. When a step of the history ends while the tool is
    // current, the host takes what the step changed in the tool's state (null, the default, when
    // the tool keeps nothing that an undo must put back) and keeps it with the step. When that step
    // is undone or redone while the tool is still current, the host hands the change back once the
    // model is restored: the tool follows it and returns true, or returns false and is set up again
    // (deselected and selected). For steps without a change of the current tool, the host
    // deselects the tool before the model changes and selects it again afterwards.
    virtual std::unique_ptr<ToolChange> takeToolChange();
    virtual bool followToolChange(ToolChange& change, bool undoing);

    bool isGlobalTransformationActive() const { return globalTransformationActive; }

private:
    bool globalTransformationActive = false;
    // The last mouse position seen by the base navigation.
    std::int32_t lastNavigationX = 0;
    std::int32_t lastNavigationY = 0;
};
