#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

class QWidget;
class ScriptCommand;
class ScriptedEditor;

// Runs a scripted session in the editor, one command a line, through the same paths as a
// person's input: synthetic Qt events into the render view, clicks on the real form controls and
// the real tool-button menu. Paths are relative to the script's folder. Exit codes: 0 success,
// 2 a bad line (reported with its number and the reason), 1 a failed file operation. Nothing in
// a script waits for a person: whatever would open a dialog stops the script as a bad line, with
// the command to use instead where there is one.
class ScriptRunner : public QObject
{
    Q_OBJECT

public:
    explicit ScriptRunner(ScriptedEditor* editor);

    int runFile(const QString& path);
    // In a window the user has arranged (Macro > Run), `viewport` sizes the view inside it and the
    // window keeps its place, size and state; a scripted session's window takes the view's size.
    void setWindowKept(bool kept) { windowKept = kept; }
    // Runs lines as if they came from a file in folder; name is used in messages.
    int runLines(const QStringList& lines, const QString& folder, const QString& name);
    // Why the last run stopped ("NAME:LINE: reason", as printed on stderr); empty after success.
    const QString& getFailure() const { return failure; }

    static constexpr int badLine = 2;
    static constexpr int failedFileOperation = 1;
    // The most points a script's lasso may have; a recorded one has far fewer.
    static constexpr int maxLassoPoints = 100000;

private:
    using Handler = std::function<int(ScriptCommand&)>;

    bool eventFilter(QObject* watched, QEvent* event) override;
    int runEachLine(const QStringList& lines);
    void registerCommands();
    int execute(ScriptCommand& command);
    void settle();
    QString resolvePath(const QString& path) const;
    QWidget* formControl(ScriptCommand& command, const QString& objectName);

    int open(ScriptCommand& c);
    int save(ScriptCommand& c);
    int viewport(ScriptCommand& c);
    int view(ScriptCommand& c);
    int select(ScriptCommand& c);
    int selectInFigure(ScriptCommand& c, std::uint32_t flag, bool on);
    int tool(ScriptCommand& c);
    int menu(ScriptCommand& c);
    int set(ScriptCommand& c);
    int click(ScriptCommand& c);
    int mouse(ScriptCommand& c);
    int drag(ScriptCommand& c);
    int hoverAt(ScriptCommand& c);
    int dragFrom(ScriptCommand& c);
    int key(ScriptCommand& c);
    int global(ScriptCommand& c);
    int render(ScriptCommand& c);
    int screenshot(ScriptCommand& c);
    int status(ScriptCommand& c);
    int info(ScriptCommand& c);
    int undo(ScriptCommand& c);
    int redo(ScriptCommand& c);
    int deleteSelected(ScriptCommand& c);
    int keepSelected(ScriptCommand& c);
    int removeSurfels(ScriptCommand& c, bool selected);
    // The flag of a selection command at argument index, refused unless it names a selection.
    std::uint32_t selectionFlag(ScriptCommand& c, int index, const char* command);

    ScriptedEditor* editor;
    QString folder;
    QString scriptName;
    QString failure;
    std::map<QString, Handler> commands;
    QString fileError;
    // The title of a dialog that opened during the current line, and was closed again.
    QString unansweredDialog;
    bool windowKept = false;
};
