#pragma once

#include "ScriptedEditor.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class Object;
class MacroRecorder;
class ObjectListPanel;
class PointRenderer;
class SelectionCommands;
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
    // Whether the files opened and saved join File > Open Recent: a person's do, a scripted
    // session's (--script) do not.
    void setRecentFilesKept(bool kept) { recentFilesKept = kept; }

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
    static std::size_t memoryBudgetFromSettings();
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
    SelectionCommands* selectionCommands = nullptr;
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
