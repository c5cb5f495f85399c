/*
 * Builds the editor's window and carries out its menu commands on the shared scene, history, tool
 * manager, renderers and status bar. The constructor attaches those shared instances to its
 * widgets and the destructor detaches them again. File commands meet in openFile() and
 * saveActiveObject(), which put a message in the status bar and leave in stoppedByUser whether the
 * user ended the work; what succeeds there goes on to the macro recorder. Menu commands that need
 * a dialog ask refuseDialog() first: while dialogs are not allowed it stores a fault, which
 * takeScriptFault() hands over once.
 */
#include "MainWindow.h"

#include "AtomicFile.h"
#include "Configuration.h"
#include "MacroRecorder.h"
#include "ScriptRunner.h"
#include "NavigationTool.h"
#include "ObjectListPanel.h"
#include "ObjectPlacement.h"
#include "PointRenderer.h"
#include "PreferencesDialog.h"
#include "PrintableText.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "SampleModel.h"
#include "SaveAsFilters.h"
#include "SaveFormat.h"
#include "SaveFormat.h"
#include "Scene.h"
#include "SceneLight.h"
#include "SceneNavigator.h"
#include "ScriptVocabulary.h"
#include "SelectionBrushTool.h"
#include "SelectionCommands.h"
#include "SelectionCountWatcher.h"
#include "SelectionTool.h"
#include "CoreTools.h"
#include "EditHistory.h"
#include "LongOperation.h"
#include "FilePath.h"
#include "FrameBuffer.h"
#include "SplatRenderer.h"
#include "StatusBar.h"
#include "SurfelFileReader.h"
#include "SurfelFileWriter.h"
#include "KeypadShortcuts.h"
#include "ToolKeyForwarder.h"
#include "ToolManager.h"
#include "WindowShortcuts.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int maxRecentFiles = 8;

const char* const openFilter = "Point sets and meshes (*.ply *.off *.xyz *.xyzn *.pwn *.obj *.pcd *.las);;All files (*)";

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("mainWindow");
    resize(1200, 800);
    createRenderView();
    // The order of these steps matters: the recorder takes the render view, the selection commands
    // take the recorder, and the object list and the count label made below both take the
    // selection counter.
    recorder = new MacroRecorder(renderView, this);
    selectionCommands = new SelectionCommands(recorder, this);
    selectionCounts = new SelectionCountWatcher(this);
    setAcceptDrops(true);
    createDocks();
    createStatusBar();
    // Needs the renderers and the status bar made above, since it sets the one and may show a
    // warning in the other. It comes before createMenus() because the shading menu takes its check
    // mark from the renderer.
    loadPreferences();
    setUpTools();
    shortcuts = std::make_unique<WindowShortcuts>(this);
    createMenus();
    shortcuts->update();
    keyForwarder = std::make_unique<ToolKeyForwarder>(this, renderView);
    keypadShortcuts = std::make_unique<KeypadShortcuts>(this);

    Scene* scene = Scene::getInstance();
    connect(scene, &Scene::activeObjectChanged, this, &MainWindow::updateWindowTitle);
    connect(scene, &Scene::objectModified, this, &MainWindow::updateWindowTitle);
    connect(scene, &Scene::objectRemoved, this, &MainWindow::updateWindowTitle);
    updateWindowTitle();
}

MainWindow::~MainWindow()
{
    // Tools own their settings forms, which live in our dock: let the tools go first.
    ToolManager::getInstance()->removeAllTools();
    // These instances are shared and not owned by the window, so each is told to let go of the
    // view, the renderers and the status bar widgets. The child widgets are destroyed after this
    // body has run, so they are all still there at this point.
    ToolManager::getInstance()->attachRenderView(nullptr);
    RendererManager::getInstance()->setMainRenderer(nullptr);
    RendererManager::getInstance()->setPreviewRenderer(nullptr);
    StatusBar::getInstance()->attach(nullptr, nullptr);
    Scene::getInstance()->removeAllObjects();
    // Deleted last, when the renderer manager no longer points to them and the scene holds no
    // object to draw.
    delete splatRenderer;
    delete pointRenderer;
}

void MainWindow::createRenderView()
{
    renderView = new RenderView(this);
    renderView->setObjectName("renderView");
    setCentralWidget(renderView);
    splatRenderer = new SplatRenderer(renderView);
    pointRenderer = new PointRenderer(renderView);
    RendererManager::getInstance()->setMainRenderer(splatRenderer);
    RendererManager::getInstance()->setPreviewRenderer(pointRenderer);
}

void MainWindow::createDocks()
{
    toolBar = addToolBar(tr("Tools"));
    toolBar->setObjectName("toolBar");
    toolBar->setIconSize(QSize(32, 32));

    auto* settingsDock = new QDockWidget(tr("Tool Settings"), this);
    settingsDock->setObjectName("toolSettingsDock");
    toolSettings = new QStackedWidget(settingsDock);
    toolSettings->setObjectName("toolSettings");
    toolSettings->setMinimumSize(250, 140);
    settingsDock->setWidget(toolSettings);
    addDockWidget(Qt::RightDockWidgetArea, settingsDock);

    auto* objectsDock = new QDockWidget(tr("Objects"), this);
    objectsDock->setObjectName("objectsDock");
    objectList = new ObjectListPanel(selectionCounts, objectsDock);
    objectsDock->setWidget(objectList);
    addDockWidget(Qt::RightDockWidgetArea, objectsDock);
}

void MainWindow::createStatusBar()
{
    progressBar = new QProgressBar(statusBar());
    progressBar->setObjectName("progressBar");
    progressBar->setMaximumWidth(200);
    progressBar->setTextVisible(false);
    statusBar()->addPermanentWidget(progressBar);
    StatusBar::getInstance()->attach(statusBar(), progressBar);

    selectionCountLabel = new QLabel(statusBar());
    selectionCountLabel->setObjectName("selectionCountLabel");
    selectionCountLabel->setToolTip(tr("How many surfels of the active object each selection holds"));
    statusBar()->addPermanentWidget(selectionCountLabel);
    // The label shows the active object alone, so it has two reasons to change: the counts of a
    // selection, and another object becoming active.
    connect(selectionCounts, &SelectionCountWatcher::countsChanged, this, &MainWindow::updateSelectionCountLabel);
    connect(Scene::getInstance(), &Scene::activeObjectChanged, this, &MainWindow::updateSelectionCountLabel);
    updateSelectionCountLabel();
}

// The active object's selections that hold any surfel; nothing while all are empty.
void MainWindow::updateSelectionCountLabel()
{
    const Object* object = Scene::getInstance()->getActiveObject();
    const QString text = object ? SelectionCountWatcher::describe(selectionCounts->countsOf(object)) : QString();
    selectionCountLabel->setText(text);
    selectionCountLabel->setVisible(!text.isEmpty());
}

void MainWindow::setUpTools()
{
    ToolManager* tools = ToolManager::getInstance();
    // The tool bar, the settings stack, the shortcut parent and the view are handed over before
    // the first tool is added. The constructor has made all of them by now.
    tools->setToolBar(toolBar);
    tools->setConfigurationStack(toolSettings);
    tools->setShortcutParent(this);
    tools->attachRenderView(renderView);
    tools->addTool(new NavigationTool(), "NavigationTool");
    tools->addTool(new SelectionBrushTool(), "SelectionBrushTool");
    tools->loadPlugins(ToolManager::defaultPluginFolders());
    tools->switchToNavigationTool();
    // One line, however many plug-ins were skipped: each warning is on stderr as well.
    const QStringList& warnings = tools->getWarnings();
    if (warnings.size() == 1)
        StatusBar::getInstance()->showMessage(warnings.front(), -1);
    else if (warnings.size() > 1)
        StatusBar::getInstance()->showMessage(
            tr("%1 plug-in warnings (all on the terminal); the first: %2").arg(warnings.size()).arg(warnings.front()), -1);
}

void MainWindow::createMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &MainWindow::openWithDialog);
    file->addAction(tr("&Save"), QKeySequence::Save, this, &MainWindow::save);
    file->addAction(tr("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this, &MainWindow::saveAs);
    recentFilesMenu = file->addMenu(tr("Open &Recent"));
    refreshRecentFilesMenu();
    file->addSeparator();
    // Quit closes the window rather than ending the application directly, so that closeEvent() can
    // ask about unsaved changes and keep the window open.
    QAction* quit = file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    quit->setMenuRole(QAction::QuitRole);

    createEditMenu();
    createViewMenu();
    createMacroMenu();

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&How to Use"), QKeySequence::HelpContents, this, &MainWindow::showHelp);
    help->addAction(tr("&About Surfel Studio"), this, &MainWindow::showAbout);
}

void MainWindow::createEditMenu()
{
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    // A macro replays what the menu undid and redid, so that it ends where the session did.
    undoAction = edit->addAction(tr("&Undo"), this, [this] {
        // The line is written here and not in undo(), so other callers of undo() leave none, and
        // an undo that found nothing to take back is not replayed.
        if (undo())
            recorder->record("undo");
    });
    undoAction->setObjectName("undoAction");
    undoAction->setShortcut(QKeySequence::Undo);
    redoAction = edit->addAction(tr("&Redo"), this, [this] {
        if (redo())
            recorder->record("redo");
    });
    redoAction->setObjectName("redoAction");
    // The platform's redo key and Ctrl+Y, once each: Qt finds a key that an action has twice
    // ambiguous and triggers nothing (where the platform's redo key is Ctrl+Y itself).
    QList<QKeySequence> redoKeys{QKeySequence(QKeySequence::Redo)};
    // If the platform's key is Ctrl+Y, the list stays at one entry; if it is Ctrl+Shift+Z, it
    // grows to two.
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
    redoAction->setShortcuts(redoKeys);
    // While the current tool takes Ctrl+Z (the deformer's own undo), the editor's undo is still a
    // key away, on the classic second undo key.
    shortcuts->setStandIn(undoAction, QKeySequence(Qt::ALT | Qt::Key_Backspace));
    EditHistory* history = EditHistory::getInstance();
    connect(history, &EditHistory::changed, this, &MainWindow::updateUndoActions);
    connect(history, &EditHistory::restored, this, &MainWindow::updateWindowTitle);
    connect(history, &EditHistory::stepDropped, this,
            [](const QString& message) { StatusBar::getInstance()->showMessage(message, -1); });
    updateUndoActions();
    edit->addSeparator();

    selectionCommands->addTo(edit);
    edit->addSeparator();
    QAction* preferencesAction =
        edit->addAction(tr("&Preferences..."), QKeySequence::Preferences, this, &MainWindow::showPreferencesDialog);
    preferencesAction->setObjectName("preferencesAction");
    preferencesAction->setMenuRole(QAction::PreferencesRole);
}

void MainWindow::applyPreferences(const Preferences& chosen)
{
    // Compared before the assignment below overwrites the old value. loadPreferences() passes the
    // member itself, so nothing counts as changed there, which is why it sets the renderer's
    // shading on its own.
    const bool shadingChanged = chosen.shading != preferences.shading;
    preferences = chosen;
    EditHistory::getInstance()->setMemoryBudget(preferences.historyBudgetBytes());
    FrameBuffer::setBackgroundColors(preferences.backgroundTop, preferences.backgroundBottom);
    SceneLight::setMode(preferences.light == Preferences::Light::headlight ? SceneLight::Mode::headlight
                                                                           : SceneLight::Mode::fixed);
    pointRenderer->setPointSize(preferences.previewPointSize);
    if (shadingChanged) {
        const char* name = preferences.shading == Preferences::Shading::smooth ? "smoothShadingAction" : "flatShadingAction";
        // The renderer is not set here: checking the action runs the toggled handler from
        // createShadingMenu(), which sets it, so the menu and the picture agree.
        if (QAction* action = findChild<QAction*>(name))
            action->setChecked(true);
    }
    Scene::getInstance()->emitRenderFrameSignal();
}

void MainWindow::loadPreferences()
{
    QStringList warnings;
    preferences = Preferences::load(&warnings);
    // The shading menu, made later, shows the renderer's.
    splatRenderer->setShading(preferences.shading == Preferences::Shading::smooth ? SplatRenderer::Shading::smooth
                                                                                  : SplatRenderer::Shading::flat);
    applyPreferences(preferences);
    if (!warnings.isEmpty())
        StatusBar::getInstance()->showMessage(warnings.front(), -1);
}

void MainWindow::showPreferencesDialog()
{
    if (refuseDialog(tr("Edit > Preferences shows a dialog, which nobody answers in a script")))
        return;
    PreferencesDialog dialog(preferences, this);
    // The choices arrive through this signal while exec() runs and are applied and stored at once,
    // so the dialog's return value is not looked at.
    connect(&dialog, &PreferencesDialog::preferencesChanged, this, [this](const Preferences& chosen) {
        applyPreferences(chosen);
        preferences.store();
    });
    dialog.exec();
}

std::size_t MainWindow::removeSurfels(std::uint32_t flag, bool selected)
{
    return selectionCommands->removeSurfels(flag, selected);
}

bool MainWindow::undo()
{
    // Asked for before the step is undone: afterwards the history would give the name of the step
    // before it, or none. redo() does the same with its own name.
    const QString name = EditHistory::getInstance()->getUndoName();
    if (!EditHistory::getInstance()->undo())
        return false;
    StatusBar::getInstance()->showMessage(tr("Undid %1").arg(name), -1);
    updateWindowTitle();
    return true;
}

bool MainWindow::redo()
{
    const QString name = EditHistory::getInstance()->getRedoName();
    if (!EditHistory::getInstance()->redo())
        return false;
    StatusBar::getInstance()->showMessage(tr("Redid %1").arg(name), -1);
    updateWindowTitle();
    return true;
}

void MainWindow::updateUndoActions()
{
    const EditHistory* history = EditHistory::getInstance();
    undoAction->setEnabled(history->canUndo());
    redoAction->setEnabled(history->canRedo());
    // With nothing to undo, the text falls back to the bare command, so the name of a step that is
    // gone does not stay in the menu.
    undoAction->setText(history->canUndo() ? tr("&Undo %1").arg(history->getUndoName()) : tr("&Undo"));
    redoAction->setText(history->canRedo() ? tr("&Redo %1").arg(history->getRedoName()) : tr("&Redo"));
}

void MainWindow::createViewMenu()
{
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(tr("&Fit to Object"), QKeySequence(Qt::Key_Home), this, [this] {
        SceneNavigator::fitView();
        recorder->record("view fit");
    });
    view->addAction(tr("&Reset View"), QKeySequence(Qt::CTRL | Qt::Key_Home), this, [this] {
        SceneNavigator::resetView();
        recorder->record("view reset");
    });
    createStandardViewActions(view);
    view->addSeparator();

    QAction* preference = view->addAction(tr("Use &Preview Renderer While Dragging"));
    preference->setObjectName("previewWhileDraggingAction");
    preference->setCheckable(true);
    // Set before the signal is connected, so showing the current setting does not write it back to
    // the configuration.
    preference->setChecked(Configuration::getInstance()->isPreviewRendererEnabled());
    connect(preference, &QAction::toggled, Configuration::getInstance(), &Configuration::setPreviewRendererEnabled);

    QMenu* renderers = view->addMenu(tr("Re&nderer"));
    auto* group = new QActionGroup(this);
    mainRendererAction = renderers->addAction(tr("&Splats (main)"));
    mainRendererAction->setObjectName("mainRendererAction");
    previewRendererAction = renderers->addAction(tr("&Points (preview)"));
    previewRendererAction->setObjectName("previewRendererAction");
    for (QAction* action : {mainRendererAction, previewRendererAction}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    mainRendererAction->setChecked(true);
    // The menu shows the user's choice, not the preview a drag shows for a while.
    connect(previewRendererAction, &QAction::toggled, this,
            [](bool on) { RendererManager::getInstance()->choosePreviewRenderer(on); });
    connect(RendererManager::getInstance(), &RendererManager::rendererChosen, this, [this](bool preview) {
        const QSignalBlocker blocker(previewRendererAction);
        (preview ? previewRendererAction : mainRendererAction)->setChecked(true);
    });
    createShadingMenu(view);
    view->addSeparator();
    fullScreenAction = view->addAction(tr("F&ull Screen"));
    fullScreenAction->setObjectName("fullScreenAction");
    fullScreenAction->setCheckable(true);
    fullScreenAction->setShortcut(QKeySequence(Qt::Key_F11));
    connect(fullScreenAction, &QAction::toggled, this, &MainWindow::toggleFullScreen);
}

void MainWindow::toggleFullScreen(bool on)
{
    // When the window is already in the wanted state nothing is done, and above all
    // maximizedBeforeFullScreen is not overwritten.
    if (on == isFullScreen())
        return;
    if (on) {
        // Read before showFullScreen() changes the window's state. Leaving full screen then
        // returns a maximized window to maximized and any other to its normal size.
        maximizedBeforeFullScreen = isMaximized();
        showFullScreen();
    } else if (maximizedBeforeFullScreen) {
        showMaximized();
    } else {
        showNormal();
    }
}

void MainWindow::createStandardViewActions(QMenu* view)
{
    using View = SceneNavigator::StandardView;
    struct Entry
    {
        const char* text;
        View standardView;
        Qt::KeyboardModifiers modifiers;
        // The keypad key with Num Lock on, and what it sends with Num Lock off.
        Qt::Key digit, withoutNumLock;
    };
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier, ctrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;
    // One key serves two opposite views, and Ctrl picks the second: keypad 1 is front and Ctrl
    // with it is back. The 3 and 7 keys work the same way for right and left, top and bottom.
    const Entry entries[] = {
        {QT_TR_NOOP("F&ront"), View::front, keypad, Qt::Key_1, Qt::Key_End},
        {QT_TR_NOOP("&Back"), View::back, ctrlKeypad, Qt::Key_1, Qt::Key_End},
        {QT_TR_NOOP("&Left"), View::left, ctrlKeypad, Qt::Key_3, Qt::Key_PageDown},
        {QT_TR_NOOP("R&ight"), View::right, keypad, Qt::Key_3, Qt::Key_PageDown},
        {QT_TR_NOOP("&Top"), View::top, keypad, Qt::Key_7, Qt::Key_Home},
        {QT_TR_NOOP("B&ottom"), View::bottom, ctrlKeypad, Qt::Key_7, Qt::Key_Home},
    };
    // KeypadShortcuts compares the whole key combination, so an action needs both forms of its
    // key: Front gets keypad 1 and keypad End, and Back gets the same two with Ctrl.
    auto keypadShortcuts = [](Qt::KeyboardModifiers modifiers, Qt::Key digit, Qt::Key withoutNumLock) {
        return QList<QKeySequence>{QKeySequence(modifiers | digit), QKeySequence(modifiers | withoutNumLock)};
    };
    view->addSeparator();
    for (const Entry& entry : entries) {
        // Copied out of the entry for the handler to capture: the table ends with this function,
        // while the handler lives on with the action.
        const View standardView = entry.standardView;
        QAction* action = view->addAction(tr(entry.text), this, [this, standardView] {
            SceneNavigator::showStandardView(standardView);
            recorder->record("view " + ScriptVocabulary::viewName(standardView));
        });
        action->setObjectName(ScriptVocabulary::viewName(standardView) + "ViewAction");
        action->setShortcuts(keypadShortcuts(entry.modifiers, entry.digit, entry.withoutNumLock));
    }
    orthographicAction = view->addAction(tr("&Orthographic"));
    orthographicAction->setObjectName("orthographicAction");
    orthographicAction->setCheckable(true);
    orthographicAction->setShortcuts(keypadShortcuts(keypad, Qt::Key_5, Qt::Key_Clear));
    connect(orthographicAction, &QAction::toggled, this, [this](bool on) {
        SceneNavigator::setOrthographic(on);
        recorder->record(QString("view ortho %1").arg(on ? "on" : "off"));
    });
    // Scripts switch the projection too; the menu shows what the view does.
    connect(Scene::getInstance(), &Scene::sceneMoved, orthographicAction, [this] {
        // Without the blocker, a projection switched by a script would run the toggled handler
        // above, which sets the projection again and records a "view ortho" line for it.
        const QSignalBlocker blocker(orthographicAction);
        orthographicAction->setChecked(SceneNavigator::isOrthographic());
    });
}

void MainWindow::createShadingMenu(QMenu* view)
{
    QMenu* shading = view->addMenu(tr("&Shading"));
    auto* group = new QActionGroup(this);
    struct Choice
    {
        const char* text;
        const char* objectName;
        SplatRenderer::Shading mode;
    };
    for (const Choice& choice : {Choice{"S&mooth", "smoothShadingAction", SplatRenderer::Shading::smooth},
                                 Choice{"&Flat", "flatShadingAction", SplatRenderer::Shading::flat}}) {
        QAction* action = shading->addAction(tr(choice.text));
        action->setObjectName(choice.objectName);
        action->setCheckable(true);
        // The renderer's current mode decides the check mark. It is set before the connection
        // below, so building the menu neither sets the shading nor asks for a new frame.
        action->setChecked(splatRenderer->getShading() == choice.mode);
        group->addAction(action);
        connect(action, &QAction::toggled, this, [this, mode = choice.mode](bool on) {
            // In the exclusive group one choice toggles two actions, the old one off and the new
            // one on. Only the one going on sets the shading.
            if (!on)
                return;
            splatRenderer->setShading(mode);
            Scene::getInstance()->emitRenderFrameSignal();
        });
    }
}

void MainWindow::createMacroMenu()
{
    QMenu* macro = menuBar()->addMenu(tr("&Macro"));
    QAction* record = macro->addAction(tr("&Record"));
    QAction* stop = macro->addAction(tr("&Stop Recording..."));
    record->setObjectName("recordMacroAction");
    stop->setObjectName("stopMacroAction");
    stop->setEnabled(false);
    connect(record, &QAction::triggered, this, [this, record, stop] {
        recorder->start();
        // Record stays disabled until the recording is stopped: a second start() would connect the
        // tools' signals once more, and each click would be written twice.
        record->setEnabled(false);
        stop->setEnabled(true);
        StatusBar::getInstance()->showMessage(tr("Recording a macro: what you do in the view is written down."), -1);
    });
    connect(stop, &QAction::triggered, this, [this, record, stop] {
        // Refused before the recorder is touched, so a script that triggers this leaves the
        // recording running and the two actions as they are.
        if (refuseDialog(tr("Macro > Stop Recording asks for a file name in a dialog, which nobody answers in a script")))
            return;
        recorder->stop();
        record->setEnabled(true);
        stop->setEnabled(false);
        const QString path = QFileDialog::getSaveFileName(this, tr("Save Macro"), QDir(lastFolder).filePath("session.script"),
                                                          tr("Scripts (*.script *.txt);;All files (*)"));
        // The recording has ended by now even if the file dialog is cancelled. The lines stay in
        // the recorder until the next start() clears them.
        if (path.isEmpty())
            return;
        QString error;
        if (recorder->saveTo(path, &error))
            StatusBar::getInstance()->showMessage(tr("Saved the macro to %1").arg(path), -1);
        else
            reportFailure(tr("Save Macro"), error);
    });
    macro->addSeparator();
    macro->addAction(tr("R&un..."), this, &MainWindow::runScriptWithDialog)->setObjectName("runMacroAction");
}

void MainWindow::runScriptWithDialog()
{
    if (refuseDialog(tr("Macro > Run asks for a script in a dialog, which nobody answers in a script")))
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Run Macro"), lastFolder,
                                                      tr("Scripts (*.script *.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    // After the click or key that chose it has ended its step: each command of the script is a
    // step of its own, as on the command line, and the script's own undo and redo find them.
    QMetaObject::invokeMethod(this, [this, path] { runScript(path); }, Qt::QueuedConnection);
}

void MainWindow::runScript(const QString& path)
{
    ScriptRunner runner(this);
    // The macro's pixels are the recorded view's: the view takes that size inside the window, as
    // the user left it.
    runner.setWindowKept(true);
    const int result = runner.runFile(path);
    // A script fixes the view's size; hand it back to the window's layout afterwards.
    renderView->setMinimumSize(0, 0);
    renderView->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The reason goes to the status bar as well as to stderr: the window may have no terminal.
    StatusBar::getInstance()->showMessage(result == 0 ? tr("Ran %1").arg(QFileInfo(path).fileName())
                                                      : tr("Stopped: %1").arg(runner.getFailure()),
                                          -1);
}

void MainWindow::updateWindowTitle()
{
    Object* object = Scene::getInstance()->getActiveObject();
    if (!object) {
        setWindowTitle(tr("Surfel Studio"));
        setWindowModified(false);
        return;
    }
    // Qt puts an asterisk in place of [*] while the window counts as modified and nothing
    // otherwise: an object named bar shows as "bar* - Surfel Studio" until it is saved. The next
    // line switches it.
    setWindowTitle(tr("%1[*] - Surfel Studio").arg(object->getName()));
    setWindowModified(object->isModified());
}

// Reads the file completely before the scene is touched, so a failed or stopped read leaves the
// scene as it was, with the reason in the status bar and in error if that is given. With
// interactive false no box is shown: openDroppedFiles() uses this to gather the failures of
// several files into one.
bool MainWindow::openFile(const QString& path, QString* error, bool interactive)
{
    SurfelFileReadResult result;
    {
        const LongOperation reading(tr("Reading %1... (Esc stops)").arg(QFileInfo(path).fileName()));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        result = SurfelFileReader::read(path);
        QApplication::restoreOverrideCursor();
        // Asked inside the block, because the operation object ends with it. The messages and the
        // box below come when the long operation and its wait cursor are over.
        stoppedByUser = reading.isCanceled();
    }
    if (!result.object) {
        StatusBar::getInstance()->showMessage(result.error, -1);
        if (error)
            *error = result.error;
        // Esc stopped it: the status bar says so, and nobody needs a box to learn what they did.
        if (interactive && !stoppedByUser)
            reportFailure(tr("Open File"), result.error);
        return false;
    }
    Scene* scene = Scene::getInstance();
    // The sample bar makes way for the first real model, unless the user has edited it. indexOf()
    // comes first because the bar may have been removed meanwhile, and then the pointer must not
    // be followed.
    if (sampleObject && scene->indexOf(sampleObject) >= 0 && !sampleObject->isModified())
        scene->removeObject(sampleObject);
    // Forgotten in either case: an edited bar stays in the scene and is from now on an object like
    // the others.
    sampleObject = nullptr;
    // A second model stands beside the first, under a name of its own.
    ObjectPlacement::placeBesideTheScene(*result.object);
    // Place and name are settled before addObject(), so whatever listens to the scene first meets
    // the object in its final form.
    result.object->setName(ObjectPlacement::distinctName(result.object->getName()));
    // The count and the name are taken now, since result.object is empty once it has been moved
    // into the scene.
    const std::size_t n = result.object->getSurfelCollection()->getNofSurfels();
    const QString name = result.object->getName();
    EditHistory* history = EditHistory::getInstance();
    history->nameStep(tr("Open"));
    Object* opened = scene->addObject(std::move(result.object));
    // Opening and saving both give the object two marks: the history's pending state id, as the
    // state that matches the file, and the file's stamp, which confirmOverwritingChangedFile()
    // compares before a later save.
    opened->setSavedState(history->getPendingStateId());
    opened->setFileStamp(AtomicFile::stampOf(path));
    SceneNavigator::resetView();
    QString message = tr("Opened %1: %2 surfels").arg(name).arg(n);
    if (!result.warnings.isEmpty())
        message += "  (" + result.warnings.join("; ") + ")";
    StatusBar::getInstance()->showMessage(message, -1);
    lastFolder = QFileInfo(path).absolutePath();
    rememberRecentFile(FilePath::absolute(path));
    recorder->recordFileCommand("open", FilePath::absolute(path));
    return true;
}

// Tries the refusals in order and calls the writer only when none applies. Each leaves saved false
// and its reason in message. Zombies are counted among the surfels, so 500 surfels of which 500
// are zombies count as empty and are refused, while 499 zombies leave one surfel to write. Nothing
// about the object changes unless the file was written.
bool MainWindow::saveActiveObject(const QString& path, bool ascii, QString* error)
{
    Object* object = Scene::getInstance()->getActiveObject();
    QString message;
    stoppedByUser = false;
    bool saved = false;
    if (!object) {
        message = tr("There is no object to save.");
    } else if (object->getSurfelCollection()->getNofSurfels() == object->getSurfelCollection()->getNofZombies()) {
        // A file of no points opens nothing: the one on disk is worth more.
        message = tr("%1 has no surfels left: nothing was saved (a file of no points would not open)").arg(object->getName());
    } else if (!confirmOverwritingChangedFile(*object, path, &message)) {
        // An empty message means that the user said no to overwriting. Counted as stopped by the
        // user, it keeps save() and saveAs() from showing a failure box for it.
        stoppedByUser = message.isEmpty();
    } else {
        const LongOperation saving(tr("Saving %1... (Esc stops)").arg(QFileInfo(path).fileName()));
        saved = SurfelFileWriter::write(*object, path, ascii, &message);
        // Both conditions are needed: when Esc comes too late and the file was written all the
        // same, it counts as saved and not as stopped.
        stoppedByUser = !saved && saving.isCanceled();
    }
    if (saved) {
        object->setFileName(FilePath::absolute(path));
        // Taken after the write. With the stamp from before, the next save would find the editor's
        // own write and ask about it as a change made by someone else.
        object->setFileStamp(AtomicFile::stampOf(path));
        // The file holds what the editor wrote, nothing more.
        object->setContentsLostOnSave(QStringList());
        object->setModified(false);
        object->setSavedState(EditHistory::getInstance()->getPendingStateId());
        // What was saved is the model from now on: its growth counts from here.
        object->setBaseSize(object->getSurfelCollection()->getNofSurfels() - object->getSurfelCollection()->getNofZombies());
        updateWindowTitle();
        rememberRecentFile(object->getFileName());
        StatusBar::getInstance()->showMessage(tr("Saved %1").arg(QFileInfo(path).fileName()), -1);
        recorder->recordFileCommand("save", FilePath::absolute(path), ascii ? "ascii" : "");
        return true;
    }
    StatusBar::getInstance()->showMessage(message, -1);
    if (error)
        *error = message;
    return false;
}

// The object's own file, changed on disk by someone else since it was opened or saved, is not
// written over without asking; a script, which nobody answers, is refused. False with the reason
// in message, or with no message when the user chose not to.
bool MainWindow::confirmOverwritingChangedFile(const Object& object, const QString& path, QString* message)
{
    const QString stamp = AtomicFile::stampOf(path);
    // Without a stamp on both sides there is nothing to compare, and equal stamps mean that the
    // file is still the one the object knows.
    if (object.getFileStamp().isEmpty() || stamp.isEmpty() || stamp == object.getFileStamp())
        return true;
    // The same name, or the same file under another name (a link): stamps start with the file's
    // identity.
    const bool sameName = QDir::cleanPath(FilePath::absolute(path)) == QDir::cleanPath(object.getFileName());
    // What stands before the first space is compared: "A 1" and "A 2" would be the same file in
    // two states, "A 1" and "B 1" two different files.
    const bool sameFile = stamp.section(' ', 0, 0) == object.getFileStamp().section(' ', 0, 0);
    // Some other file is not this question's business: in Save As the file dialog has already
    // asked about replacing it.
    if (!sameName && !sameFile)
        return true;
    const QString name = PrintableText::of(QFileInfo(path).fileName());
    if (!dialogsAllowed) {
        *message = tr("cannot save %1: it changed on disk since it was opened or saved; save it under another name, "
                      "or open it again")
                       .arg(name);
        return false;
    }
    QMessageBox box(QMessageBox::Warning, tr("Save"),
                    tr("%1 has changed on disk since it was opened or saved.\n\nSaving writes the model over "
                       "those changes.")
                        .arg(name),
                    QMessageBox::Cancel, this);
    box.setObjectName("changedOnDiskQuestion");
    QPushButton* overwrite = box.addButton(tr("&Overwrite"), QMessageBox::DestructiveRole);
    overwrite->setObjectName("overwriteButton");
    // Enter or a hasty click on the default keeps the changed file; writing over it takes a
    // deliberate choice.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // Cleared even if the answer is to overwrite: saveActiveObject() reads false with an empty
    // message as the user's own decision, and the writer fills the message anew if it fails.
    message->clear();
    return box.clickedButton() == overwrite;
}

void MainWindow::showSampleModel()
{
    std::unique_ptr<Object> sample = SampleModel::createBar();
    ObjectPlacement::placeAtSceneCentre(*sample);
    // The object is handed to the scene. The pointer kept here serves openFile(), which takes the
    // bar away again when a file is opened.
    sampleObject = Scene::getInstance()->addObject(std::move(sample));
    SceneNavigator::resetView();
    // Seen a little from above and from the side, the bar shows that it is a solid.
    SceneNavigator::rotateAboutAxis(Vector3D(1, 0, 0), 25.0f);
    SceneNavigator::rotateAboutAxis(Vector3D(0, 1, 0), -20.0f);
    StatusBar::getInstance()->showMessage(
        tr("Sample bar: select the fixed part (selection 1) and a handle (selection 2), then pick the deformer."), -1);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Links of every kind are let in here; openDroppedFiles() sorts out those that are no local
    // file and names them to the user.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // The list is a copy that the queued call below carries with it, since the event and its data
    // are gone by the time it runs.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has ended: a message box inside it would hold the dragging application too.
    QMetaObject::invokeMethod(this, [this, urls] { openDroppedFiles(urls); }, Qt::QueuedConnection);
}

// Each file as File > Open would read it; the ones that fail are named in one message.
void MainWindow::openDroppedFiles(const QList<QUrl>& urls)
{
    QStringList failures;
    int opened = 0;
    // Esc ends the whole batch, not just the file being read: the files opened so far stay and the
    // rest are not tried. If the first of three fails, the second opens and the third is stopped,
    // one failure is reported, under the title for some files that did not open.
    for (const QUrl& url : urls) {
        // Empty for a link that is not a local file, such as one dragged from a web page.
        const QString path = url.toLocalFile();
        QString error;
        if (path.isEmpty())
            error = tr("%1 is no file on this computer").arg(PrintableText::of(url.toDisplayString()));
        else if (QFileInfo(path).isDir())
            error = tr("%1 is a folder: drop the files in it").arg(path);
        else if (openFile(path, &error, false))
            ++opened;
        else if (stoppedByUser)
            break;
        if (!error.isEmpty())
            failures << error;
    }
    if (failures.isEmpty())
        return;
    const QString message = failures.join("\n");
    StatusBar::getInstance()->showMessage(failures.size() == 1 ? failures.front()
                                                               : tr("%1 of the dropped files did not open; the first: %2")
                                                                     .arg(failures.size())
                                                                     .arg(failures.front()),
                                          -1);
    reportFailure(opened > 0 ? tr("Some Files Did Not Open") : tr("Open File"), message);
}

void MainWindow::openWithDialog()
{
    if (refuseDialog(tr("File > Open shows a file dialog, which nobody answers in a script: use \"open PATH\" instead")))
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open File"), lastFolder, tr(openFilter));
    if (!path.isEmpty())
        openFile(path);
}

void MainWindow::save()
{
    Object* object = Scene::getInstance()->getActiveObject();
    if (!object)
        return;
    const QString fileName = object->getFileName();
    // Two cases need a new name: an object that has no file yet, and one whose file is of a format
    // that cannot be saved. The refusal inside comes ahead of the one in saveAs(), so that a
    // script hears which object it is about.
    if (fileName.isEmpty() || SaveFormat::ofPath(fileName) == SaveFormat::None) {
        if (refuseDialog(tr("File > Save asks for a file name for %1 in a dialog, which nobody answers in a "
                            "script: use \"save PATH [ascii]\" instead")
                             .arg(object->getName())))
            return;
        saveAs();
        return;
    }
    if (!confirmLossySave(object))
        return;
    QString error;
    if (!saveActiveObject(fileName, false, &error) && !stoppedByUser)
        reportFailure(tr("Save"), error);
}

bool MainWindow::confirmLossySave(Object* object)
{
    const QStringList lost = object->getContentsLostOnSave();
    // A successful save empties this list, so the question comes up until the file has been
    // written once and not at every save.
    if (lost.isEmpty())
        return true;
    const QString name = QFileInfo(object->getFileName()).fileName();
    const QString what = lost.join(", ");
    if (refuseDialog(tr("File > Save would ask before writing over %1, which holds what saving cannot keep (%2): "
                        "use \"save PATH [ascii]\" to choose")
                         .arg(name, what)))
        return false;
    QMessageBox box(QMessageBox::Warning, tr("Save"),
                    tr("%1 holds what this editor does not keep: %2.\n\nSaving over it loses that for good.").arg(name, what),
                    QMessageBox::NoButton, this);
    box.setObjectName("lossySaveQuestion");
    QPushButton* elsewhere = box.addButton(tr("Save &As..."), QMessageBox::AcceptRole);
    elsewhere->setObjectName("saveAsButton");
    QPushButton* overwrite = box.addButton(tr("&Overwrite"), QMessageBox::DestructiveRole);
    overwrite->setObjectName("overwriteButton");
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(elsewhere);
    box.exec();
    // Save As does the whole save from here, so the result is false and the caller does not write
    // a second time. It may come back to this question if the user picks the same file again. True
    // is returned for Overwrite alone.
    if (box.clickedButton() == elsewhere)
        saveAs();
    return box.clickedButton() == overwrite;
}

void MainWindow::saveAs()
{
    Object* object = Scene::getInstance()->getActiveObject();
    if (!object)
        return;
    if (refuseDialog(tr("File > Save As shows a file dialog, which nobody answers in a script: use \"save PATH [ascii]\" instead")))
        return;
    QString selectedFilter;
    const QString path = askSaveAsPath(*object, &selectedFilter);
    // An empty path means that the dialog was cancelled; nothing has been changed or reported by
    // then.
    if (path.isEmpty())
        return;
    // Saving over its own file in the same format loses what that file holds beyond the editor's.
    if (QDir::cleanPath(FilePath::absolute(path)) == QDir::cleanPath(object->getFileName()) && !confirmLossySave(object))
        return;
    QString error;
    // Whether the file is written as ascii depends on the filter the user left chosen in the
    // dialog, not on the path.
    if (!saveActiveObject(path, SaveAsFilters::isAscii(selectedFilter), &error) && !stoppedByUser)
        reportFailure(tr("Save As"), error);
}

// The dialog offers every format written, starting with the object's own; a name typed without
// an extension gets the chosen format's, before the dialog asks about replacing a file.
QString MainWindow::askSaveAsPath(const Object& object, QString* selectedFilter)
{
    const QString own = object.getFileName();
    *selectedFilter = SaveAsFilters::forPath(own);
    // completeBaseName() cuts off the last extension only: /m/bar.v2.obj gives /m/bar.v2, and with
    // ply as the filter's extension the dialog proposes /m/bar.v2.ply. An object without a file is
    // proposed under its own name in the folder used last.
    const QString base = own.isEmpty() ? QDir(lastFolder).filePath(object.getName())
                                       : QFileInfo(own).absolutePath() + "/" + QFileInfo(own).completeBaseName();
    QFileDialog dialog(this, tr("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(SaveAsFilters::all());
    dialog.selectNameFilter(*selectedFilter);
    dialog.setDefaultSuffix(SaveAsFilters::extensionOf(*selectedFilter));
    // The default suffix follows the filter, or a name typed after choosing another format would
    // still get the extension of the first.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog](const QString& filter) { dialog.setDefaultSuffix(SaveAsFilters::extensionOf(filter)); });
    dialog.selectFile(base + "." + SaveAsFilters::extensionOf(*selectedFilter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    *selectedFilter = dialog.selectedNameFilter();
    // Completed for the filter the dialog closed with, which may not be the one it opened with.
    return SaveAsFilters::completed(dialog.selectedFiles().constFirst(), *selectedFilter);
}

// True means that the window may close: nothing is unsaved, the user gave the changes up, or every
// object was saved. In a script with unsaved changes it is false, and the fault tells which
// objects they belong to.
bool MainWindow::confirmDiscardingChanges()
{
    Scene* scene = Scene::getInstance();
    QStringList unsaved;
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i)
        if (scene->getObject(i)->isModified())
            unsaved << scene->getObject(i)->getName();
    if (unsaved.isEmpty())
        return true;
    if (refuseDialog(tr("quitting would ask about the unsaved changes of %1, which nobody answers in a script: "
                        "save them with \"save PATH\" first")
                         .arg(unsaved.join(", "))))
        return false;
    const auto answer = QMessageBox::question(
        this, tr("Unsaved Changes"), tr("These objects have unsaved changes: %1.\nSave them first?").arg(unsaved.join(", ")),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Discard)
        return true;
    // save() works on the active object, so each modified one is made active in turn and the
    // user's choice is put back at the end.
    Object* previouslyActive = scene->getActiveObject();
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        Object* object = scene->getObject(i);
        if (!object->isModified())
            continue;
        scene->setActiveObject(object);
        save();
        // save() returns nothing, so the modified flag tells how it went: a cancelled dialog, a
        // refused overwrite and a failed write all leave it set. The window then stays open with
        // that object active, and the objects after it have not been tried.
        if (object->isModified())
            return false;
    }
    scene->setActiveObject(previouslyActive);
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (confirmDiscardingChanges())
        event->accept();
    else
        event->ignore();
}

MainWindow::ScriptFault MainWindow::takeScriptFault()
{
    // Reading the fault also clears it, so one fault is not counted against the commands that
    // follow.
    ScriptFault fault = scriptFault;
    scriptFault = ScriptFault();
    return fault;
}

// True tells the caller to return without its dialog. The callers ask before they change anything
// or open a window, because in a script nobody would close it and the run would hang.
bool MainWindow::refuseDialog(const QString& message)
{
    if (dialogsAllowed)
        return false;
    // The first fault is kept, since later ones may merely follow from it. A refused dialog is
    // stored with 2 and a failed operation, in reportFailure(), with 1.
    if (scriptFault.message.isEmpty())
        scriptFault = ScriptFault{2, message};
    StatusBar::getInstance()->showMessage(message, -1);
    return true;
}

// A failure the user must see: in a warning box, or in a script as the end of it.
void MainWindow::reportFailure(const QString& title, const QString& message)
{
    if (dialogsAllowed) {
        QMessageBox::warning(this, title, message);
        return;
    }
    if (scriptFault.message.isEmpty())
        scriptFault = ScriptFault{1, message};
}

void MainWindow::rememberRecentFile(const QString& path)
{
    if (!recentFilesKept)
        return;
    QSettings settings;
    QStringList files = settings.value("recentFiles").toStringList();
    // Removing before prepending moves a known file to the front without a duplicate. With eight
    // entries kept, a ninth file pushes out the oldest, while opening the fifth again leaves eight
    // in a new order.
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > maxRecentFiles)
        files.removeLast();
    settings.setValue("recentFiles", files);
    refreshRecentFilesMenu();
}

void MainWindow::refreshRecentFilesMenu()
{
    if (!recentFilesMenu)
        return;
    recentFilesMenu->clear();
    recentFilesMenu->setToolTipsVisible(true);
    // Files moved or deleted since drop out of the list.
    QStringList files = QSettings().value("recentFiles").toStringList();
    // The missing files are left out of the menu and not of the stored list. One that comes back,
    // say on a drive plugged in again, is shown again; until then it still takes one of the eight
    // places.
    files.erase(std::remove_if(files.begin(), files.end(), [](const QString& path) { return !QFileInfo::exists(path); }),
                files.end());
    for (const QString& path : files) {
        QAction* action = recentFilesMenu->addAction(QFileInfo(path).fileName(), this, [this, path] { openFile(path); });
        // The menu shows bare file names, and two files in different folders may share one; the
        // full path in the tips tells them apart.
        action->setStatusTip(path);
        action->setToolTip(path);
    }
    recentFilesMenu->setEnabled(!files.isEmpty());
}

void MainWindow::showHelp()
{
    if (refuseDialog(tr("Help > How to Use opens a window that nobody closes in a script (the README lists the script commands)")))
        return;
    QMessageBox::information(
        this, tr("How to Use"),
        tr("<p><b>Navigate</b> with the Navigation tool (N): left drag rotates, middle drag or the wheel zooms, "
           "right drag moves, a double click fits the view. In any tool, hold Space and drag to navigate.</p>"
           "<p><b>Select</b> with the Selection Brush (S): choose selection 1, 2 or 3 in Tool Settings, left "
           "drag paints, Shift+left drag erases. The Edit menu selects, clears or inverts a whole selection.</p>"
           "<p><b>Deform</b> with the Deformer (D): mark the fixed part as selection 1 and a handle as selection "
           "2, pick the deformer and drag the handle with the left button. Its button menu switches between "
           "moving and placing the rotation axes; Ctrl+Z returns to the shape it started from.</p>"));
}

void MainWindow::showAbout()
{
    // about() does not return until its window is closed, so the refusal has to come before it, as
    // in showHelp().
    if (refuseDialog(tr("Help > About opens a window that nobody closes in a script")))
        return;
    QMessageBox::about(this, tr("About Surfel Studio"),
                       tr("<p><b>Surfel Studio</b> %1</p><p>An editor of point-sampled surfaces.</p>")
                           .arg(QApplication::applicationVersion()));
}
