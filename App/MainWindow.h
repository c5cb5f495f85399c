#pragma once

#include "Preferences.h"
#include "ScriptedEditor.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class Object;
class MacroRecorder;
class ObjectListPanel;
class PointRenderer;
class SelectionCommands;
class SelectionCountWatcher;
class QLabel;
class QUrl;
class QAction;
class QActionGroup;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolBar;
class RenderView;
class SplatRenderer;
class KeypadShortcuts;
class ToolKeyForwarder;
class WindowShortcuts;

// The editor's window: the render view in the middle, the tool bar, the tool settings and the object
// list as docks, the status bar with the progress indicator, and the menus.
class MainWindow : public QMainWindow, public ScriptedEditor
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    RenderView* getRenderView() const override { return renderView; }
    void fitWindowToRenderView() override { adjustSize(); }
    MacroRecorder* getMacroRecorder() const { return recorder; }

    bool openFile(const QString& path, QString* error = nullptr, bool interactive = true) override;
    bool saveActiveObject(const QString& path, bool ascii, QString* error = nullptr) override;
    void showSampleModel();

    bool undo() override;
    bool redo() override;
    std::size_t removeSurfels(std::uint32_t flag, bool selected) override;

    // Asks about unsaved changes; false when the user cancels.
    bool confirmDiscardingChanges();

    // Where file dialogs start until a file has been opened or saved.
    void setFileDialogFolder(const QString& folder) { lastFolder = folder; }
    void setDialogsAllowed(bool allowed) override { dialogsAllowed = allowed; }
    bool areDialogsAllowed() const override { return dialogsAllowed; }
    ScriptFault takeScriptFault() override;
    const Preferences& getPreferences() const { return preferences; }
    // Whether the files opened and saved join File > Open Recent: a person's do, a scripted
    // session's (--script) do not.
    void setRecentFilesKept(bool kept) { recentFilesKept = kept; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Files dropped on the window open as with File > Open.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void openWithDialog();
    void save();
    void saveAs();
    void updateWindowTitle();
    void updateUndoActions();
    void showHelp();
    void showAbout();

private:
    // Takes effect at once: the history's budget, the background, shading, light and preview.
    void applyPreferences(const Preferences& chosen);
    // The stored preferences, as the session starts.
    void loadPreferences();
    void showPreferencesDialog();
    bool confirmOverwritingChangedFile(const Object& object, const QString& path, QString* message);
    // True (and the script stopped) when dialogs are off.
    bool refuseDialog(const QString& message);
    void reportFailure(const QString& title, const QString& message);
    // Asks before File > Save writes over a file holding what saving cannot keep; false to stop.
    bool confirmLossySave(Object* object);
    QString askSaveAsPath(const Object& object, QString* selectedFilter);
    void createRenderView();
    void createDocks();
    void createMenus();
    void createEditMenu();
    void createViewMenu();
    // View > Front ... Bottom and Orthographic, on the keypad as in other 3D editors.
    void createStandardViewActions(QMenu* view);
    // Smooth (blended splats lit per pixel) or flat (each splat lit as a whole).
    void createShadingMenu(QMenu* view);
    void createStatusBar();
    void updateSelectionCountLabel();
    void openDroppedFiles(const QList<QUrl>& urls);
    void toggleFullScreen(bool on);
    void createMacroMenu();
    void runScriptWithDialog();
    void runScript(const QString& path);
    void setUpTools();
    void rememberRecentFile(const QString& path);
    void refreshRecentFilesMenu();

    RenderView* renderView = nullptr;
    SplatRenderer* splatRenderer = nullptr;
    PointRenderer* pointRenderer = nullptr;
    QToolBar* toolBar = nullptr;
    QStackedWidget* toolSettings = nullptr;
    ObjectListPanel* objectList = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* selectionCountLabel = nullptr;
    SelectionCountWatcher* selectionCounts = nullptr;
    QAction* fullScreenAction = nullptr;
    bool maximizedBeforeFullScreen = false;
    Preferences preferences;
    QMenu* recentFilesMenu = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* mainRendererAction = nullptr;
    QAction* previewRendererAction = nullptr;
    QAction* orthographicAction = nullptr;
    MacroRecorder* recorder = nullptr;
    SelectionCommands* selectionCommands = nullptr;
    // One meaning per key while a tool takes it: the tool's, wherever the focus is in the window.
    std::unique_ptr<WindowShortcuts> shortcuts;
    std::unique_ptr<ToolKeyForwarder> keyForwarder;
    std::unique_ptr<KeypadShortcuts> keypadShortcuts;
    // The sample shown at start; the first file opened replaces it unless it was changed.
    Object* sampleObject = nullptr;
    QString lastFolder;
    bool recentFilesKept = true;
    bool dialogsAllowed = true;
    // The last open or save was stopped with Esc (no warning box then).
    bool stoppedByUser = false;
    ScriptFault scriptFault;
};
