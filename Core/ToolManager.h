#pragma once

#include "MyDataTypes.h"

#include <QKeyCombination>
#include <QPointF>
#include <QLibrary>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QKeyEvent;

class QStackedWidget;
class QToolBar;
class QWidget;
class ToolInterface;

// Owns the tools: the built-in ones and those loaded from plug-in libraries. It gives every tool a
// button in the tool bar (exclusive), shows the current tool's settings, enables each button from
// the tool's isAvailable() whenever objects or renderers change, routes the render view's mouse and
// key events to the current tool, tells it about every repaint of the view, and turns the global
// transformation on while Space is held over the render view.
class ToolManager : public QObject
{
    Q_OBJECT

public:
    static ToolManager* getInstance();

    // Where buttons go, where settings are shown and where tool shortcuts live.
    void setToolBar(QToolBar* toolBar);
    void setConfigurationStack(QStackedWidget* stack);
    void setShortcutParent(QWidget* parent);
    // Installs the event routing on the render view.
    void attachRenderView(QWidget* renderView);

    // Takes ownership; a second tool of a name already present is rejected with a warning.
    bool addTool(ToolInterface* tool, const QString& name);
    // Loads every library (a file with the platform's library suffix) in the folders, in order, that
    // exports getToolName and createTool; the first tool of a name wins. Returns the number of tools
    // added. Libraries without the entry points, and folders or libraries that others can write to,
    // are skipped with a warning naming them.
    int loadPlugins(const QStringList& folders);
    // The plug-in folders in search order: the installed lib/surfel-studio/plugins, the user's own
    // folder, those of SURFEL_STUDIO_PLUGIN_PATH and, in a build tree, the build's plugins/ folder.
    static QStringList defaultPluginFolders();
    // With plug-ins off (--no-plugins), loadPlugins loads nothing: the built-in tools only.
    void setPluginsEnabled(bool on) { pluginsEnabled = on; }
    // While a plug-in loads, this file (one per editor process) names it: if the editor dies
    // meanwhile, the next start finds it there and skips that plug-in until its file changes. In
    // the user's data folder.
    static QString loadingMarkerPath(qint64 process);

    QStringList getToolNames() const;
    ToolInterface* getTool(const QString& name) const;
    QAbstractButton* getToolButton(const QString& name) const;
    ToolInterface* getCurrentTool() const { return currentTool; }
    QString getCurrentToolName() const;
    // Whether the current tool takes the key (its letter commands, its own undo) before the
    // editor's shortcuts: a key event, or the first key of a shortcut.
    bool currentToolTakes(const QKeyEvent* key) const;
    bool currentToolTakes(QKeyCombination key) const;

    // Makes the tool current, as its button would; false when it is unknown or not available.
    bool activateTool(const QString& name);
    // Deselects the current tool and selects the navigation tool.
    void switchToNavigationTool();
    void setNavigationToolName(const QString& name) { navigationToolName = name; }

    void setGlobalTransformationActive(bool on);
    // True while Esc takes a drag back: the releases the current tool then sees end a drag that
    // must leave nothing behind, not one the person finished.
    bool isCancellingDrag() const { return dragCancelled; }

    // Runs an edit that removes surfels: the current tool, which may keep pointers to them, lets go
    // before it and sets itself up again afterwards (or hands over to navigation when it cannot).
    void runWithoutCurrentTool(const std::function<void()>& edit);

    // Every warning given so far (plug-in problems), oldest first.
    const QStringList& getWarnings() const { return warnings; }

    // Deselects the current tool and deletes all tools (the libraries stay loaded).
    void removeAllTools();

signals:
    void currentToolChanged(const QString& name);
    void toolAdded(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ToolEntry
    {
        QString name;
        ToolInterface* tool = nullptr;
        QAbstractButton* button = nullptr;
        QWidget* configurationWidget = nullptr;
    };

    ToolManager();
    bool loadPlugin(const QString& path);
    bool startPlugin(const QString& path, QLibrary& library);
    // A plug-in whose loading the editor did not survive last time, and whether path is one.
    void rememberPluginThatStoppedTheEditor();
    static bool stoppedTheEditor(const QString& path);
    const ToolEntry* findEntry(const QString& name) const;
    const ToolEntry* findEntry(const ToolInterface* tool) const;
    void makeCurrent(const ToolEntry& entry);
    void showConfigurationOf(const ToolEntry* entry);
    void createButton(ToolEntry& entry);
    void addShortcut(const ToolEntry& entry);
    void refreshAvailability();
    void warn(const QString& message);
    template <class Route>
    bool refusingOutOfMemory(Route route);
    bool routeMouseEvent(QEvent* event);
    bool routeKeyEvent(QEvent* event);
    // Esc while a button is held over the view: the tool sees the drag end as if released, and
    // the model and the view go back to where they were at the press.
    void cancelDrag();
    void handleRepaint();

    std::vector<ToolEntry> tools;
    ToolInterface* currentTool = nullptr;
    QString navigationToolName = "NavigationTool";
    QPointer<QToolBar> toolBar;
    QPointer<QStackedWidget> configurationStack;
    QPointer<QWidget> shortcutParent;
    QPointer<QWidget> renderView;
    QButtonGroup* buttonGroup;
    QWidget* emptyConfiguration = nullptr;
    std::vector<std::unique_ptr<QLibrary>> libraries;
    QStringList loadedLibraryPaths;
    QStringList warnings;
    bool switching = false;
    bool pluginsEnabled = true;
    // The tool current when an undo or redo began, and whether it follows the step's change
    // instead of being deselected and selected again.
    ToolInterface* toolBeforeRestore = nullptr;
    bool toolFollowsRestore = false;
    // The drag on the render view: its buttons, where the mouse was last, the view at its press;
    // after a cancel, its events until the last button comes up reach no tool.
    Qt::MouseButtons dragButtons = Qt::NoButton;
    QPointF lastMousePosition;
    MyDataTypes::TransformationMatrix16f viewAtPress{};
    bool dragCancelled = false;
};
