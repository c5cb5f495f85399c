/*
 * Owns the editor's tools and keeps at most one of them current. Tools arrive through addTool,
 * directly or from loadPlugins, and get a button, a settings page and perhaps a shortcut, so the
 * toolbar must be set first. A checked button or activateTool leads to makeCurrent, which
 * deselects the old tool before selecting the new one. The event filter passes the render view's
 * input to the current tool, but handles the wheel, Space and Esc during a drag itself. Around an
 * undo or redo the current tool either follows its own change or is deselected and selected again.
 */
#include "ToolManager.h"

#include "ButtonState.h"
#include "EditHistory.h"
#include "PluginFolders.h"
#include "RendererManager.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "StatusBar.h"
#include "ToolChange.h"
#include "ToolInterface.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSettings>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <new>

namespace {

using GetToolNameFunction = const char* (*)();
using CreateToolFunction = ToolInterface* (*)();

} // namespace

// The instance is created on the first call and not deleted here. Its constructor already uses
// EditHistory, Scene and RendererManager, so those must be ready to be created or used by then.
ToolManager* ToolManager::getInstance()
{
    static ToolManager* instance = new ToolManager();
    return instance;
}

ToolManager::ToolManager() : buttonGroup(new QButtonGroup(this))
{
    buttonGroup->setExclusive(true);
    // The current tool's own changes go with the history's steps. An undo or redo of a step whose
    // change the current tool made hands it that change once the model is back; any other keeps
    // the old way: a tool that keeps pointers to surfels lets go while the model changes, and sets
    // itself up again on what was restored.
    EditHistory* history = EditHistory::getInstance();
    // The tool is stored beside its change so that a later restore can tell whether the change
    // belongs to the tool that is current then. Without a current tool a default TakenToolChange
    // goes back.
    history->setToolChangeSource([this] {
        EditHistory::TakenToolChange taken;
        if (currentTool) {
            taken.tool = currentTool;
            taken.change = currentTool->takeToolChange();
        }
        return taken;
    });
    // The decision is made once, before the model changes, and kept in toolBeforeRestore and
    // toolFollowsRestore until restored arrives. A tool that made the step's change stays
    // selected, because it needs its present state to apply the change to.
    connect(history, &EditHistory::aboutToRestore, this, [this](ToolInterface* tool) {
        toolBeforeRestore = currentTool;
        toolFollowsRestore = currentTool && tool == currentTool;
        if (currentTool && !toolFollowsRestore) {
            currentTool->setGlobalTransformationActive(false);
            currentTool->deselectTool();
        }
    });
    connect(history, &EditHistory::restored, this, [this](ToolInterface*, ToolChange* change, bool undoing) {
        ToolInterface* tool = toolBeforeRestore;
        const bool follows = toolFollowsRestore && change;
        // Both members are cleared before the tool is called, so whatever the tool sets off finds
        // no restore pending.
        toolBeforeRestore = nullptr;
        toolFollowsRestore = false;
        // followToolChange runs inside this condition, and only when follows holds, so change is
        // not null there. If it returns true, or if another tool became current during the
        // restore, nothing is set up again.
        if (tool && tool == currentTool && !(follows && tool->followToolChange(*change, undoing))) {
            // A tool that declined its change is still selected, unlike one that was deselected
            // before the restore, so it is deselected here to keep the calls paired.
            if (follows) {
                tool->setGlobalTransformationActive(false);
                tool->deselectTool();
            }
            if (tool->isAvailable())
                tool->selectTool();
            else
                switchToNavigationTool();
        }
        refreshAvailability();
    });
    Scene* scene = Scene::getInstance();
    connect(scene, &Scene::objectAdded, this, &ToolManager::refreshAvailability);
    connect(scene, &Scene::objectRemoved, this, &ToolManager::refreshAvailability);
    connect(scene, &Scene::activeObjectChanged, this, &ToolManager::refreshAvailability);
    RendererManager* renderers = RendererManager::getInstance();
    connect(renderers, &RendererManager::renderersChanged, this, &ToolManager::refreshAvailability);
    connect(renderers, &RendererManager::rendererWidgetRepainted, this, &ToolManager::handleRepaint);
}

void ToolManager::setToolBar(QToolBar* bar)
{
    toolBar = bar;
}

// The stack may come after tools have been added or made current: showConfigurationOf adds a
// missing page when it is needed. With no current tool the entry is null and the label is shown.
void ToolManager::setConfigurationStack(QStackedWidget* stack)
{
    configurationStack = stack;
    if (!stack)
        return;
    emptyConfiguration = new QLabel(tr("This tool has no settings."), stack);
    emptyConfiguration->setObjectName("noToolSettings");
    static_cast<QLabel*>(emptyConfiguration)->setAlignment(Qt::AlignCenter);
    stack->addWidget(emptyConfiguration);
    showConfigurationOf(findEntry(currentTool));
}

void ToolManager::setShortcutParent(QWidget* parent)
{
    shortcutParent = parent;
}

// The manager filters one view at a time, so the old view's filter goes first. Passing null
// detaches the manager from the render view.
void ToolManager::attachRenderView(QWidget* view)
{
    if (renderView)
        renderView->removeEventFilter(this);
    renderView = view;
    if (view)
        view->installEventFilter(this);
}

void ToolManager::warn(const QString& message)
{
    warnings << message;
    qWarning("%s", qPrintable(message));
}

// Takes ownership of the tool in every case. A duplicate name deletes it and returns false, since
// names are the keys for lookup; a failure while the button is made deletes it and throws again,
// which loadPlugin turns into a warning.
bool ToolManager::addTool(ToolInterface* tool, const QString& name)
{
    if (!tool)
        return false;
    std::unique_ptr<ToolInterface> owned(tool);
    if (findEntry(name)) {
        warn(tr("Tool \"%1\" is already loaded; the second one is ignored.").arg(name));
        return false;
    }
    // The entry is in the list before its button exists, so that createButton can fill it in place
    // and the handler below can see how far it got.
    tools.push_back(ToolEntry{name, owned.release(), nullptr, nullptr});
    ToolEntry& entry = tools.back();
    // A tool that fails while it makes its button is not kept.
    try {
        createButton(entry);
    } catch (...) {
        // The button leaves the group and is deleted before the entry is popped, because entry
        // refers to the list's last element and is invalid after that. The tool goes last, through
        // the caller's pointer.
        if (entry.button)
            buttonGroup->removeButton(entry.button);
        delete entry.button;
        tools.pop_back();
        delete tool;
        throw;
    }
    emit toolAdded(name);
    return true;
}

void ToolManager::createButton(ToolEntry& entry)
{
    if (!toolBar)
        return;
    QToolButton* button = entry.tool->addButtonToToolBar(toolBar);
    // Stored at once, before any later step can throw, so that addTool can find the button and
    // remove it.
    entry.button = button;
    entry.configurationWidget = entry.tool->getToolConfigurationWidget();
    if (entry.configurationWidget && configurationStack)
        configurationStack->addWidget(entry.configurationWidget);
    if (!button)
        return;
    button->setCheckable(true);
    // A tool that did not put its button on the bar itself still gets it there.
    bool onBar = false;
    // widgetForAction gives the widget behind each toolbar action. Finding the button there avoids
    // adding it a second time when the tool has already done so.
    for (QAction* action : toolBar->actions())
        onBar = onBar || toolBar->widgetForAction(action) == button;
    if (!onBar)
        toolBar->addWidget(button);
    buttonGroup->addButton(button);
    ToolInterface* tool = entry.tool;
    // The lambda captures the tool and looks its entry up at each toggle instead of keeping a
    // reference into the list. The unchecking of the old button is ignored, and so is the checking
    // that makeCurrent does itself while switching is set.
    connect(button, &QAbstractButton::toggled, this, [this, tool](bool on) {
        if (!on || switching)
            return;
        if (const ToolEntry* e = findEntry(tool))
            makeCurrent(*e);
    });
    button->setEnabled(entry.tool->isAvailable());
    addShortcut(entry);
}

void ToolManager::addShortcut(const ToolEntry& entry)
{
    if (!shortcutParent || !entry.button)
        return;
    // The key is the single character in bold within parentheses: a tooltip ending in "(<b>P</b>)"
    // gives the shortcut P. A tooltip without this pattern gives no shortcut.
    static const QRegularExpression keyInToolTip("\\(<b>(.)</b>\\)");
    const QRegularExpressionMatch match = keyInToolTip.match(entry.button->toolTip());
    if (!match.hasMatch())
        return;
    auto* shortcut = new QShortcut(QKeySequence(match.captured(1)), shortcutParent);
    shortcut->setContext(Qt::WindowShortcut);
    QAbstractButton* button = entry.button;
    // The button is the connection's context, so the connection ends when the button is deleted
    // even though the shortcut belongs to shortcutParent. Clicking the button sends the key
    // through the same path as the mouse.
    connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && !button->isChecked())
            button->click();
    });
}

// Returns how many tools were added. Folders are tried in the given order and files by name,
// without descending into subfolders; where two plug-ins give the same tool name, the first one
// loaded wins.
int ToolManager::loadPlugins(const QStringList& folders)
{
    if (!pluginsEnabled)
        return 0;
    // This must come before the first load, so that a plug-in that ended an earlier session is
    // already on the list when stoppedTheEditor asks.
    rememberPluginThatStoppedTheEditor();
    int added = 0;
    for (const QString& folder : folders) {
        const QFileInfo folderInfo(folder);
        if (!folderInfo.isDir())
            continue;
        const QString unsafeFolder = PluginFolders::whyUnsafe(folderInfo);
        if (!unsafeFolder.isEmpty()) {
            warn(tr("Skipping plug-in folder %1: %2.").arg(folderInfo.canonicalFilePath(), unsafeFolder));
            continue;
        }
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& file : files)
            if (PluginFolders::hasLibrarySuffix(file) && loadPlugin(file.canonicalFilePath()))
                ++added;
    }
    return added;
}

bool ToolManager::loadPlugin(const QString& path)
{
    if (loadedLibraryPaths.contains(path))
        return false;
    // The path is noted before the checks, so a plug-in that is skipped or fails is not tried
    // again, nor warned about twice, until removeAllTools clears the list. The caller passes
    // canonical paths, so links to one file count once.
    loadedLibraryPaths << path;
    const QString unsafe = PluginFolders::whyUnsafeToLoad(path);
    if (!unsafe.isEmpty()) {
        warn(tr("Skipping plug-in %1: %2.").arg(path, unsafe));
        return false;
    }
    if (stoppedTheEditor(path)) {
        warn(tr("Skipping plug-in %1: the editor stopped while it was loading it before (replace the file to try it "
                "again).")
                 .arg(path));
        return false;
    }
    // What the plug-in's code does from here on (its static constructors run as it loads) may end
    // the process: the marker says which plug-in it was.
    QFile marker(loadingMarkerPath(QCoreApplication::applicationPid()));
    QDir().mkpath(QFileInfo(marker).path());
    // If the marker cannot be written, the plug-in is loaded all the same; a crash would then
    // leave no trace for the next start.
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        marker.write(path.toUtf8());
        marker.close();
    }
    auto library = std::make_unique<QLibrary>(path);
    bool started = false;
    try {
        started = startPlugin(path, *library);
    } catch (const std::exception& failure) {
        warn(tr("Skipping plug-in %1: it failed as it started (%2).").arg(path, QString::fromLocal8Bit(failure.what())));
    } catch (...) {
        warn(tr("Skipping plug-in %1: it failed as it started.").arg(path));
    }
    // Reached after success, refusal and exceptions alike. The marker is left behind only when the
    // process ends during startPlugin.
    QFile::remove(marker.fileName());
    // Code of the library may still be referred to (by what it threw, say): it stays loaded.
    if (library->isLoaded())
        libraries.push_back(std::move(library));
    return started;
}

// Loads the library and adds its tool; false, with a warning, when it cannot.
bool ToolManager::startPlugin(const QString& path, QLibrary& library)
{
    if (!library.load()) {
        warn(tr("Skipping plug-in %1: %2").arg(path, library.errorString()));
        return false;
    }
    auto getToolName = reinterpret_cast<GetToolNameFunction>(library.resolve("getToolName"));
    auto createTool = reinterpret_cast<CreateToolFunction>(library.resolve("createTool"));
    if (!getToolName || !createTool) {
        warn(tr("Skipping plug-in %1: it does not export getToolName and createTool.").arg(path));
        // Unloading is possible here because neither exported function has been called. The later
        // refusals leave the library loaded, since its code has run by then.
        library.unload();
        return false;
    }
    const char* toolName = getToolName();
    const QString name = QString::fromUtf8(toolName ? toolName : "");
    if (name.isEmpty()) {
        warn(tr("Skipping plug-in %1: its tool has no name.").arg(path));
        return false;
    }
    // Checked before createTool, so that no tool is built just for addTool to delete it.
    if (findEntry(name)) {
        warn(tr("Skipping plug-in %1: a tool named \"%2\" is already loaded.").arg(path, name));
        return false;
    }
    ToolInterface* tool = createTool();
    if (!tool) {
        warn(tr("Skipping plug-in %1: it could not create its tool.").arg(path));
        return false;
    }
    return addTool(tool, name);
}

// One marker per process, in the application's data folder: process 4711 gets
// "plugin-loading-4711". Passing 0 yields a name from which the common prefix is cut.
QString ToolManager::loadingMarkerPath(qint64 process)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QString("/plugin-loading-%1").arg(process);
}

namespace {

// A plug-in's file as it was: a new build of it is another plug-in, worth trying.
QString fileStamp(const QString& path)
{
    // Joins path, size and modification time, as in "/p/a.so 2048 1700000000000". Replacing the
    // file changes size or time, so the new stamp no longer matches the remembered one.
    const QFileInfo info(path);
    return QString("%1 %2 %3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

const char* const stoppedKey = "plugins/stoppedTheEditor";

bool processIsRunning(qint64 process)
{
#ifdef Q_OS_UNIX
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
    // exists but belongs to someone else, so it counts as running.
    return process > 0 && (::kill(pid_t(process), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(process);
    // Without such a test a process counts as running, so other editors' markers are left alone.
    return true;
#endif
}

} // namespace

// Markers of editors that are still running (several may start at once) are theirs; a marker
// whose editor has gone names the plug-in it did not survive.
void ToolManager::rememberPluginThatStoppedTheEditor()
{
    const QFileInfo marker(loadingMarkerPath(0));
    const QDir folder(marker.path());
    // Cutting the one digit from "plugin-loading-0" leaves "plugin-loading-", which both the file
    // filter and the parsing of the number rely on.
    const QString prefix = marker.fileName().chopped(1);
    QSettings settings;
    QStringList stopped = settings.value(stoppedKey).toStringList();
    const QStringList before = stopped;
    for (const QString& name : folder.entryList({prefix + "*"}, QDir::Files)) {
        bool isNumber = false;
        const qint64 process = name.mid(prefix.size()).toLongLong(&isNumber);
        // Skips names whose rest is not a number, this process's own marker, and those of editors
        // still running, which may be in the middle of a load.
        if (!isNumber || process == QCoreApplication::applicationPid() || processIsRunning(process))
            continue;
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The marker holds the plug-in's path in UTF-8, as loadPlugin wrote it. It is removed once
        // read, and the stamp is taken from the file as it is now.
        const QString path = QString::fromUtf8(file.readAll());
        file.close();
        QFile::remove(file.fileName());
        if (!stopped.contains(fileStamp(path)))
            stopped << fileStamp(path);
    }
    if (stopped != before)
        settings.setValue(stoppedKey, stopped);
}

bool ToolManager::stoppedTheEditor(const QString& path)
{
    return QSettings().value(stoppedKey).toStringList().contains(fileStamp(path));
}

QStringList ToolManager::defaultPluginFolders()
{
    return PluginFolders::searchOrder();
}

QStringList ToolManager::getToolNames() const
{
    QStringList names;
    for (const ToolEntry& entry : tools)
        names << entry.name;
    return names;
}

// The pointer refers into the list of tools, so it must not be kept across calls that add or
// remove tools.
const ToolManager::ToolEntry* ToolManager::findEntry(const QString& name) const
{
    for (const ToolEntry& entry : tools)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

const ToolManager::ToolEntry* ToolManager::findEntry(const ToolInterface* tool) const
{
    for (const ToolEntry& entry : tools)
        if (entry.tool == tool)
            return &entry;
    return nullptr;
}

ToolInterface* ToolManager::getTool(const QString& name) const
{
    const ToolEntry* entry = findEntry(name);
    return entry ? entry->tool : nullptr;
}

QAbstractButton* ToolManager::getToolButton(const QString& name) const
{
    const ToolEntry* entry = findEntry(name);
    return entry ? entry->button : nullptr;
}

QString ToolManager::getCurrentToolName() const
{
    const ToolEntry* entry = findEntry(currentTool);
    return entry ? entry->name : QString();
}

bool ToolManager::currentToolTakes(const QKeyEvent* key) const
{
    return currentTool && currentTool->takesKey(key->key(), buttonStateOf(key));
}

bool ToolManager::currentToolTakes(QKeyCombination key) const
{
    return currentTool && currentTool->takesKey(int(key.key()), buttonStateOf(key.keyboardModifiers()));
}

// Returns false for an unknown or unavailable tool. A tool that is already current returns true
// without being selected again, so its state is kept.
bool ToolManager::activateTool(const QString& name)
{
    const ToolEntry* entry = findEntry(name);
    if (!entry || !entry->tool->isAvailable())
        return false;
    if (entry->tool != currentTool)
        makeCurrent(*entry);
    return true;
}

void ToolManager::makeCurrent(const ToolEntry& entry)
{
    ToolInterface* tool = entry.tool;
    if (tool == currentTool)
        return;
    if (currentTool) {
        ToolInterface* previous = currentTool;
        // Cleared before the old tool is deselected, so that anything deselectTool sets off finds
        // no current tool rather than one that is half shut down.
        currentTool = nullptr;
        previous->setGlobalTransformationActive(false);
        previous->deselectTool();
    }
    currentTool = tool;
    // Checking the button emits toggled; the flag keeps that signal from leading back here. When
    // the user clicked the button it is already checked and nothing is emitted.
    switching = true;
    if (entry.button)
        entry.button->setChecked(true);
    switching = false;
    showConfigurationOf(&entry);
    if (renderView)
        if (QCursor* cursor = tool->getToolCursor())
            renderView->setCursor(*cursor);
    // Copied so that receivers of the signal have their own name to work with, whatever they do to
    // the list of tools.
    const QString name = entry.name;
    emit currentToolChanged(name);
    // selectTool may hand over to the navigation tool at once (a failed set-up does), so nothing
    // here may rely on the tool still being current afterwards.
    tool->selectTool();
}

// The fallback when the current tool cannot go on. Without a loaded navigation tool the current
// one is deselected and none takes its place; if navigation is already current, makeCurrent
// returns at once.
void ToolManager::switchToNavigationTool()
{
    const ToolEntry* navigation = findEntry(navigationToolName);
    if (!navigation) {
        if (currentTool) {
            ToolInterface* previous = currentTool;
            currentTool = nullptr;
            previous->deselectTool();
        }
        return;
    }
    makeCurrent(*navigation);
}

// Runs an edit that may remove or replace things the current tool refers to. The tool stays
// current while deselected, which is how the code after the edit can tell whether the edit
// switched tools.
void ToolManager::runWithoutCurrentTool(const std::function<void()>& edit)
{
    ToolInterface* tool = currentTool;
    if (tool) {
        tool->setGlobalTransformationActive(false);
        tool->deselectTool();
    }
    edit();
    // If the edit made another tool current, that one has been selected already and the old one
    // must stay deselected.
    if (tool && tool == currentTool) {
        if (tool->isAvailable())
            tool->selectTool();
        else
            switchToNavigationTool();
    }
    refreshAvailability();
}

void ToolManager::showConfigurationOf(const ToolEntry* entry)
{
    if (!configurationStack)
        return;
    QWidget* widget = entry ? entry->configurationWidget : nullptr;
    // Covers a page that was not added in createButton because the stack was set later. indexOf
    // returns -1 for a widget the stack does not hold.
    if (widget && configurationStack->indexOf(widget) < 0)
        configurationStack->addWidget(widget);
    if (widget)
        configurationStack->setCurrentWidget(widget);
    else if (emptyConfiguration)
        configurationStack->setCurrentWidget(emptyConfiguration);
}

void ToolManager::refreshAvailability()
{
    for (const ToolEntry& entry : tools)
        if (entry.button)
            entry.button->setEnabled(entry.tool->isAvailable());
    // The navigation tool is exempt because it is itself the fallback.
    if (currentTool && !currentTool->isAvailable() && getCurrentToolName() != navigationToolName)
        switchToNavigationTool();
}

void ToolManager::setGlobalTransformationActive(bool on)
{
    // The state lives in the tool, not here. makeCurrent switches it off in the tool it leaves, so
    // Space held across a switch does not carry over to the next tool.
    if (currentTool && currentTool->isGlobalTransformationActive() != on)
        currentTool->setGlobalTransformationActive(on);
}

void ToolManager::handleRepaint()
{
    if (currentTool)
        currentTool->handleRendererWidgetRepainted();
}

bool ToolManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != renderView)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return refusingOutOfMemory([&] { return routeMouseEvent(event); });
    case QEvent::Wheel: {
        // The wheel zooms in every tool.
        const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 8;
        // angleDelta counts eighths of a degree, so a usual wheel notch of 120 gives 15 steps and
        // zooms by -15.
        SceneNavigator::zoom(-steps);
        return true;
    }
    case QEvent::ShortcutOverride: {
        // Accepting it makes the key a key press for the tool instead of an editor shortcut.
        if (currentToolTakes(static_cast<QKeyEvent*>(event)))
            event->accept();
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return refusingOutOfMemory([&] { return routeKeyEvent(event); });
    // Once the focus has gone, the release of Space goes elsewhere, so navigation is switched off
    // here. The pointer leaving the view changes nothing, because a drag may go on outside it.
    case QEvent::FocusOut:
    case QEvent::Leave:
        if (event->type() == QEvent::FocusOut)
            setGlobalTransformationActive(false);
        return false;
    default:
        return false;
    }
}

// Running out of memory in a tool refuses what it was doing; the exception stops here, in our own
// code, rather than unwinding through the toolkit's event delivery.
template <class Route>
bool ToolManager::refusingOutOfMemory(Route route)
{
    try {
        return route();
    } catch (const std::bad_alloc&) {
        StatusBar::getInstance()->showMessage(tr("Not enough memory: the last action was refused"), -1);
        // The event counts as handled, so it does not travel on to other widgets after the tool
        // has refused it. Other exceptions are not caught here.
        return true;
    }
}

bool ToolManager::routeMouseEvent(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool pressed = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    // The view is saved at the first press of a drag, for cancelDrag to return to. Pressing a
    // second button during the drag must not overwrite it, which the test of dragButtons prevents.
    if (pressed && dragButtons == Qt::NoButton && !dragCancelled)
        viewAtPress = Scene::getInstance()->getTransformationMatrix();
    if (pressed || event->type() == QEvent::MouseButtonRelease)
        dragButtons = mouse->buttons();
    lastMousePosition = mouse->position();
    // After a cancel the tool has already been sent its releases, so the real mouse events are
    // swallowed until no button is held. The last release ends this state but is itself swallowed
    // too; the next press reaches the tool.
    if (dragCancelled) {
        if (dragButtons == Qt::NoButton)
            dragCancelled = false;
        return true;
    }
    if (!currentTool)
        return false;
    if (event->type() == QEvent::MouseButtonRelease)
        currentTool->handleMouseReleaseEvent(mouse);
    else if (event->type() == QEvent::MouseMove)
        currentTool->handleMouseMoveEvent(mouse);
    else
        currentTool->handleMousePressEvent(mouse);
    return true;
}

bool ToolManager::routeKeyEvent(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    // During a drag Esc belongs to the manager: press, repeats and release are consumed, and the
    // first press cancels. With no button held it goes to the tool like other keys.
    if (key->key() == Qt::Key_Escape && dragButtons != Qt::NoButton) {
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && !dragCancelled)
            cancelDrag();
        return true;
    }
    if (key->key() == Qt::Key_Space) {
        // Repeats of a held Space are consumed without effect, since the release within a repeat
        // would switch navigation off while the key is still down.
        if (!key->isAutoRepeat())
            setGlobalTransformationActive(event->type() == QEvent::KeyPress);
        return true;
    }
    if (!currentTool)
        return false;
    if (event->type() == QEvent::KeyRelease) {
        currentTool->handleKeyReleaseEvent(key);
        return key->isAccepted();
    }
    // A key the tool takes ends here even when the tool leaves it: travelling on, it would reach
    // the window, which hands such keys from anywhere in it to the view again.
    const bool taken = currentToolTakes(key);
    currentTool->handleKeyPressEvent(key);
    return taken || key->isAccepted();
}

// Ends the tool's drag first, with made-up releases, and then takes the step back, so the tool is
// no longer in mid-drag when the model returns to its old state.
void ToolManager::cancelDrag()
{
    // Set before the tool is called, so that mouse events arriving meanwhile are already held back
    // from it.
    dragCancelled = true;
    if (currentTool) {
        // One release for each button held, the last with none left, as the mouse would send them.
        Qt::MouseButtons held = dragButtons;
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
            if (!(held & button))
                continue;
            // The button is taken out before the event is built, because a release reports the
            // buttons still down. With left and right held, the left release reports right, and
            // the right release reports none.
            held &= ~button;
            QMouseEvent release(QEvent::MouseButtonRelease, lastMousePosition, lastMousePosition, button, held,
                                QGuiApplication::keyboardModifiers());
            currentTool->handleMouseReleaseEvent(&release);
        }
    }
    EditHistory* history = EditHistory::getInstance();
    // When the history cannot take the step back, the view is left where it is as well, so model
    // and view stay as the drag left them.
    if (!history->cancelStep()) {
        StatusBar::getInstance()->showMessage(
            tr("The drag was too large for the edit history: Esc cannot take it back, Edit > Undo neither"), -1);
        return;
    }
    Scene* scene = Scene::getInstance();
    // Navigation during the drag may have moved the view, which is put back separately from the
    // model; an unchanged view is not set again.
    if (!(viewAtPress == scene->getTransformationMatrix()))
        SceneNavigator::setView(viewAtPress);
    scene->emitRenderFrameSignal();
    StatusBar::getInstance()->showMessage(tr("Drag cancelled"), -1);
}

// Deselects the current tool while its button and settings page still exist, then takes each
// tool's widgets out of the group and the stack before deleting the tool.
void ToolManager::removeAllTools()
{
    // The history's tool changes are the tools' own; they go first.
    EditHistory::getInstance()->dropToolChanges();
    if (currentTool) {
        ToolInterface* previous = currentTool;
        currentTool = nullptr;
        previous->deselectTool();
    }
    for (ToolEntry& entry : tools) {
        if (entry.button)
            buttonGroup->removeButton(entry.button);
        if (entry.configurationWidget && configurationStack)
            configurationStack->removeWidget(entry.configurationWidget);
        delete entry.tool;
        delete entry.button;
    }
    // Pointers obtained from findEntry or getTool are invalid from here on.
    tools.clear();
    // The libraries stay loaded; a later loadPlugins may create their tools again.
    loadedLibraryPaths.clear();
}
