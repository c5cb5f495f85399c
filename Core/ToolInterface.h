#pragma once

#include <QObject>

#include <cstdint>

class QCursor;
class QKeyEvent;
class QMouseEvent;
class QToolBar;
class QToolButton;
class QWidget;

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
    // Whether the tool takes this key press over the render view itself, before the editor's
    // shortcuts (the deformer takes Ctrl+Z for its own undo); state is buttonStateOf the event.
    virtual bool takesKey(int key, int state) const;

public slots:
    virtual void handleRendererWidgetRepainted() = 0;

public:
    bool isGlobalTransformationActive() const { return globalTransformationActive; }

private:
    bool globalTransformationActive = false;
    // The last mouse position seen by the base navigation.
    std::int32_t lastNavigationX = 0;
    std::int32_t lastNavigationY = 0;
};
