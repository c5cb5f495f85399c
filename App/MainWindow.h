#pragma once

#include <QMainWindow>
#include <QStringList>

#include <memory>

class Object;
class MacroRecorder;
class ObjectListPanel;
class PointRenderer;
class QAction;
class QActionGroup;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolBar;
class RenderView;
class SplatRenderer;
class ToolKeyForwarder;
class WindowShortcuts;

// The editor's window: the render view in the middle, the tool bar, the tool settings and the object
// list as docks, the status bar with the progress indicator, and the menus.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    RenderView* getRenderView() const { return renderView; }
    MacroRecorder* getMacroRecorder() const { return recorder; }

    // Reads a file into a new active object; on failure shows why (interactive) and returns false,
    // leaving the scene as it was. error receives the message.
    bool openFile(const QString& path, QString* error = nullptr, bool interactive = true);
    // Writes the active object; false with a message in error when there is none or the write fails.
    bool saveActiveObject(const QString& path, bool ascii, QString* error = nullptr);
    void showSampleModel();

    // One step of the edit history, as Edit > Undo and Redo; false when there is none.
    bool undo();
    bool redo();

    // Asks about unsaved changes; false when the user cancels.
    bool confirmDiscardingChanges();

    // Where file dialogs start until a file has been opened or saved.
    void setFileDialogFolder(const QString& folder) { lastFolder = folder; }
    // In a scripted session nobody answers dialogs: whatever would open one stops the script
    // instead, with what to use in its place. The runner turns off dialogs while it runs and takes
    // the fault after each line; exitCode is 2 (a bad line) or 1 (a failed file operation).
    struct ScriptFault
    {
        int exitCode = 0;
        QString message;
    };
    void setDialogsAllowed(bool allowed) { dialogsAllowed = allowed; }
    // Whether the files opened and saved join File > Open Recent: a person's do, a scripted
    // session's (--script) do not.
    void setRecentFilesKept(bool kept) { recentFilesKept = kept; }
    bool areDialogsAllowed() const { return dialogsAllowed; }
    ScriptFault takeScriptFault();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void openWithDialog();
    void save();
    void saveAs();
    void updateWindowTitle();
    void updateUndoActions();
    void showHelp();
    void showAbout();

private:
    // True (and the script stopped) when dialogs are off.
    bool refuseDialog(const QString& message);
    void reportFailure(const QString& title, const QString& message);
    // Asks before File > Save writes over a file holding what saving cannot keep; false to stop.
    bool confirmLossySave(Object* object);
    void createRenderView();
    void createDocks();
    void createMenus();
    void createEditMenu();
    void createViewMenu();
    // Smooth (blended splats lit per pixel) or flat (each splat lit as a whole).
    void createShadingMenu(QMenu* view);
    void createStatusBar();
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
    QMenu* recentFilesMenu = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* mainRendererAction = nullptr;
    QAction* previewRendererAction = nullptr;
    MacroRecorder* recorder = nullptr;
    // One meaning per key while a tool takes it: the tool's, wherever the focus is in the window.
    std::unique_ptr<WindowShortcuts> shortcuts;
    std::unique_ptr<ToolKeyForwarder> keyForwarder;
    // The sample shown at start; the first file opened replaces it unless it was changed.
    Object* sampleObject = nullptr;
    QString lastFolder;
    bool recentFilesKept = true;
    bool dialogsAllowed = true;
    // The last open or save was stopped with Esc (no warning box then).
    bool stoppedByUser = false;
    ScriptFault scriptFault;
};
