/*
 * Runs a text script against the live editor, line by line, until the end or the first failure.
 * Each line becomes a ScriptCommand whose name selects a handler from a table; the handler drives
 * the editor, the scene or synthetic mouse and key events. Handlers return 0, badLine with the
 * reason in the command, or failedFileOperation with the reason in fileError, and runEachLine()
 * turns a failure into one message. Between lines settle() lets queued events run, so that a line
 * finds the effects of the one before it.
 */
#include "ScriptRunner.h"

#include "AtomicFile.h"
#include "FilePath.h"
#include "MatrixUtility.h"
#include "RenderView.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "ScriptCommand.h"
#include "ScriptedEditor.h"
#include "ScriptVocabulary.h"
#include "SelectionBrushTool.h"
#include "SelectionTool.h"
#include "CoreTools.h"
#include "EditHistory.h"
#include "PrintableText.h"
#include "StatusBar.h"
#include "SyntheticInput.h"
#include "ToolInterface.h"
#include "ToolManager.h"
#include "Transformer.h"
#include "ViewRegion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void printLine(const QString& text)
{
    // Flushed at once, so a process reading through a pipe gets each line as it is printed and not
    // when a buffer fills.
    std::fputs((text + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString failureLine(const QString& script, int line, const QString& message)
{
    return QString("%1:%2: %3").arg(PrintableText::of(script)).arg(line).arg(message);
}

// The script as bytes: from a FIFO too (a shell's process substitution), so no FileBuffer here;
// a device that never ends (/dev/zero) stops at a size no script reaches.
bool readScript(const QString& path, QByteArray* bytes, QString* error)
{
    // 64 << 20 is 67108864 bytes. The size is tested before each read, so the buffer can pass the
    // limit by at most one block of 65536 bytes before the loop stops.
    constexpr qsizetype largest = qsizetype(64) << 20;
    const QByteArray name = FilePath::encode(path);
    // open() takes a C string and would stop at the NUL, opening a file with a shorter name than
    // the one asked for.
    if (name.contains('\0')) {
        *error = QStringLiteral("a file name cannot hold a NUL byte");
        return false;
    }
    // O_CLOEXEC keeps the descriptor from being inherited by programs started meanwhile.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        *error = FilePath::errorText(errno);
        return false;
    }
    char block[65536];
    ssize_t n = 0;
    // The loop ends at the end of the input (0), at a real error or past the size limit. A read
    // that a signal interrupts returns -1 with EINTR and is repeated, with nothing appended.
    while (bytes->size() <= largest && ((n = ::read(descriptor, block, sizeof block)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0)
            bytes->append(block, n);
    // Saved before close(), which may overwrite errno.
    const int reason = errno;
    ::close(descriptor);
    if (bytes->size() > largest)
        *error = QStringLiteral("larger than the 64 MB a script may take");
    else if (n < 0)
        *error = FilePath::errorText(reason);
    // Success is judged by the error text alone, so the caller must pass an empty string. The
    // bytes are appended, so that array must start empty as well.
    return error->isEmpty();
}

// Lines decoded so that names which are not UTF-8 reach the files they name.
QStringList linesOf(const QByteArray& bytes)
{
    QStringList lines;
    for (QByteArray line : bytes.split('\n')) {
        // Lines that end in CR LF lose the CR, which would otherwise stick to the last word.
        if (line.endsWith('\r'))
            line.chop(1);
        lines << FilePath::decode(line);
    }
    // Splitting "a\nb\n" gives "a", "b" and an empty piece after the final newline, which is
    // dropped. Blank lines before it stay, so that line numbers match the script.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

ScriptRunner::ScriptRunner(ScriptedEditor* scriptedEditor) : editor(scriptedEditor)
{
    registerCommands();
}

void ScriptRunner::registerCommands()
{
    // In the order of the vocabulary's commands, which names them.
    int (ScriptRunner::*const handlers[])(ScriptCommand&) = {
        &ScriptRunner::open,  &ScriptRunner::save,     &ScriptRunner::viewport,  &ScriptRunner::view,
        &ScriptRunner::select, &ScriptRunner::tool,    &ScriptRunner::menu,      &ScriptRunner::set,
        &ScriptRunner::click, &ScriptRunner::mouse,    &ScriptRunner::drag,      &ScriptRunner::hoverAt,
        &ScriptRunner::dragFrom, &ScriptRunner::key,   &ScriptRunner::global,    &ScriptRunner::render,
        &ScriptRunner::screenshot, &ScriptRunner::status, &ScriptRunner::info,   &ScriptRunner::undo,
        &ScriptRunner::redo, &ScriptRunner::deleteSelected, &ScriptRunner::keepSelected,
    };
    const QStringList& names = ScriptVocabulary::commands();
    // Q_ASSERT vanishes from release builds, and the loop below runs by the number of names, so
    // the table must have a handler for each of them.
    Q_ASSERT(names.size() == int(std::size(handlers)));
    for (int i = 0; i < names.size(); ++i) {
        const auto member = handlers[i];
        // Names and handlers are paired by position alone: a command inserted in one list must go
        // to the same place in the other, or a name runs the wrong handler. The lambda keeps this
        // runner's address, so the table is good only for this object.
        commands[names[i]] = [this, member](ScriptCommand& c) { return (this->*member)(c); };
    }
}

int ScriptRunner::runFile(const QString& path)
{
    QByteArray bytes;
    QString error;
    // An unreadable script fails before any line runs, so this message has no line number.
    if (!readScript(path, &bytes, &error)) {
        failure = QString("%1: cannot read the script: %2").arg(PrintableText::of(path), error);
        std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
        return failedFileOperation;
    }
    // The script's own folder is passed on as the base for relative paths, which makes a script
    // independent of the working directory.
    return runLines(linesOf(bytes), QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
}

int ScriptRunner::runLines(const QStringList& lines, const QString& scriptFolder, const QString& name)
{
    folder = scriptFolder;
    scriptName = name;
    failure.clear();
    // The earlier setting is put back after the run, whether the script succeeded or failed.
    const bool dialogsWereAllowed = editor->areDialogsAllowed();
    editor->setDialogsAllowed(false);
    // A filter on the application object sees the events of the widgets in the program, so it also
    // catches dialogs that the runner did not open. It is removed after the run, or it would go on
    // closing modal dialogs in normal use.
    QApplication::instance()->installEventFilter(this);
    const int result = runEachLine(lines);
    QApplication::instance()->removeEventFilter(this);
    editor->setDialogsAllowed(dialogsWereAllowed);
    return result;
}

int ScriptRunner::runEachLine(const QStringList& lines)
{
    // Layout and painting still pending from before the script are finished before the first line
    // acts.
    settle();
    for (int i = 0; i < lines.size(); ++i) {
        ScriptCommand command(lines[i], i + 1);
        // Lines without words do nothing but are still counted, because the number comes from i +
        // 1.
        if (command.isEmpty())
            continue;
        int result = execute(command);
        // Must come before the fault is fetched, since work the line has only queued can raise a
        // fault or open a dialog while the events run.
        settle();
        // What the line set off in the window may have stopped it too: a dialog it would open.
        ScriptedEditor::ScriptFault fault = editor->takeScriptFault();
        // A fault the editor reported itself takes precedence over the dialog's title.
        if (fault.exitCode == 0 && !unansweredDialog.isEmpty())
            fault = {badLine, QString("it opened the dialog \"%1\", which nobody answers in a script").arg(unansweredDialog)};
        // Cleared on each pass, so that a dialog is blamed on the line that opened it.
        unansweredDialog.clear();
        // A failure the handler reported is kept; the fault counts only for a line that seemed to
        // succeed. Its message goes to both the command and fileError, because the code below
        // picks one of them by the kind of result.
        if (result == 0 && fault.exitCode != 0) {
            result = fault.exitCode;
            command.fail(command.name() + ": " + fault.message);
            fileError = fault.message;
        }
        if (result == badLine || result == failedFileOperation) {
            failure = failureLine(scriptName, command.lineNumber(), result == badLine ? command.failure() : fileError);
            std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
            return result;
        }
    }
    return 0;
}

bool ScriptRunner::eventFilter(QObject* watched, QEvent* event)
{
    // Any other dialog (a plug-in's, a question box) is closed at once, as Escape would close it
    // (the safe answer), and ends the script.
    auto* dialog = qobject_cast<QDialog*>(watched);
    // Only modal dialogs are caught, as they would block the script waiting for an answer.
    if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
        // The first dialog gives its title to the message; others that open during the same line
        // are closed as well.
        if (unansweredDialog.isEmpty())
            unansweredDialog = dialog->windowTitle().isEmpty() ? QStringLiteral("(untitled)") : dialog->windowTitle();
        // Closing waits for the event loop, because during its Show event the dialog is still
        // being opened. Naming the dialog as the timer's context cancels the call if it is
        // destroyed first.
        QTimer::singleShot(0, dialog, [dialog] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &escape);
            if (dialog->isVisible())
                dialog->reject();
        });
    }
    // The event goes on to its receiver; the filter only watches.
    return QObject::eventFilter(watched, event);
}

int ScriptRunner::execute(ScriptCommand& command)
{
    const auto handler = commands.find(command.name());
    if (handler == commands.end()) {
        command.fail(QString("unknown command \"%1\"").arg(command.name()));
        // Returned before beginStep(), so an unknown command leaves no step open in the history.
        return badLine;
    }
    // Each command is one step of the edit history, as a person's action is; undo and redo walk it.
    const bool walksHistory = command.name() == "undo" || command.name() == "redo";
    if (!walksHistory)
        EditHistory::getInstance()->beginStep();
    // The result is held rather than returned, so that endStep() closes the step for a failed
    // command too.
    const int result = handler->second(command);
    if (!walksHistory)
        EditHistory::getInstance()->endStep();
    // A recorded reason outweighs the handler's return value: one that calls fail() and still
    // returns 0 stops the script.
    return command.failed() ? badLine : result;
}

int ScriptRunner::undo(ScriptCommand& c)
{
    if (!c.expectCount(0, 0))
        return badLine;
    // With nothing to undo the line counts as failed, which ends the script; redo() treats an
    // empty redo list alike.
    if (!editor->undo())
        c.fail("undo: there is nothing to undo");
    return c.failed() ? badLine : 0;
}

int ScriptRunner::redo(ScriptCommand& c)
{
    if (!c.expectCount(0, 0))
        return badLine;
    if (!editor->redo())
        c.fail("redo: there is nothing to redo");
    return c.failed() ? badLine : 0;
}

// Three rounds, because handling one event may queue another, as a resize can ask for a repaint.
// The zero timers that close dialogs in eventFilter() can fire here too.
void ScriptRunner::settle()
{
    // Let queued renders, repaints and resizes happen, as they would between a person's actions.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

QString ScriptRunner::resolvePath(const QString& path) const
{
    // Only a leading '/' makes a path absolute: Qt would take ":name" for one of its resources and keep
    // it as it is, and the file would then be written in the working folder instead of the script's.
    return path.startsWith('/') ? path : QDir(folder).path() + '/' + path;
}

int ScriptRunner::open(ScriptCommand& c)
{
    // The path is the rest of the line, so it may hold blanks.
    if (!c.expectCount(1, 1000))
        return badLine;
    // rest(0) is the line as typed, so two blanks in a row inside a file name survive, which
    // joining the separate words would lose.
    return editor->openFile(resolvePath(c.rest(0)), &fileError, false) ? 0 : failedFileOperation;
}

int ScriptRunner::save(ScriptCommand& c)
{
    if (!c.expectCount(1, 1000))
        return badLine;
    QString path = c.rest(0);
    // "ascii" counts as the option only as the last of several words, so "save ascii" writes a
    // file of that name.
    const bool ascii = c.argumentCount() > 1 && c.word(c.argumentCount() - 1) == "ascii";
    if (ascii)
        path = path.left(path.size() - 5).trimmed();
    return editor->saveActiveObject(resolvePath(path), ascii, &fileError) ? 0 : failedFileOperation;
}

int ScriptRunner::viewport(ScriptCommand& c)
{
    if (!c.expectCount(2, 2))
        return badLine;
    const int width = c.integer(0), height = c.integer(1);
    if (c.failed())
        return badLine;
    if (width < 1 || height < 1 || width > 8192 || height > 8192) {
        c.fail("viewport: width and height must lie between 1 and 8192");
        return badLine;
    }
    // A fixed size keeps the layout from stretching the view, so that pixel coordinates in later
    // lines mean the same place whatever the window does.
    editor->getRenderView()->setFixedSize(width, height);
    if (!windowKept)
        editor->fitWindowToRenderView();
    return 0;
}

int ScriptRunner::view(ScriptCommand& c)
{
    // The longest form is "set" with its 16 matrix elements, 17 arguments in all.
    if (!c.expectCount(1, 17))
        return badLine;
    const QString what = c.word(0);
    // When the word fits but the count does not, expectCount() has recorded the reason and the
    // chain falls through to the last branch, whose failed() test keeps the general message from
    // being given instead.
    if (what == "fit" && c.expectCount(1, 1))
        SceneNavigator::fitView();
    else if (what == "reset" && c.expectCount(1, 1))
        SceneNavigator::resetView();
    else if (what == "rotate" && c.expectCount(5, 5)) {
        // The numbers are read before anything is checked; a bad one marks the command as failed,
        // and no rotation follows.
        const Vector3D axis(c.number(1), c.number(2), c.number(3));
        const float degrees = c.number(4);
        if (!c.failed() && axis.getSquaredLength() == 0.0f)
            c.fail("view rotate: the axis must not be zero");
        if (!c.failed())
            SceneNavigator::rotateAboutAxis(axis, degrees);
    } else if (what == "set" && c.expectCount(17, 17)) {
        MyDataTypes::TransformationMatrix16f m;
        // Argument 0 is "set", so element i comes from argument i + 1, in the matrix's own index
        // order.
        for (int i = 0; i < 16; ++i)
            m[i] = c.number(i + 1);
        if (!c.failed())
            SceneNavigator::setView(m);
    } else if (SceneNavigator::StandardView standard; ScriptVocabulary::viewFrom(what, &standard)) {
        if (c.expectCount(1, 1))
            SceneNavigator::showStandardView(standard);
    } else if (what == "ortho" && c.expectCount(2, 2)) {
        const QString state = c.word(1);
        if (state != "on" && state != "off")
            c.fail(QString("view ortho: \"%1\" is not on or off").arg(state));
        else
            SceneNavigator::setOrthographic(state == "on");
    } else if (!c.failed())
        c.fail(QString("view: \"%1\" is not fit, reset, rotate, set, %2 or ortho")
                   .arg(what, ScriptVocabulary::viewNames().join(", ")));
    return c.failed() ? badLine : 0;
}

int ScriptRunner::select(ScriptCommand& c)
{
    // The upper limit is the flag, the mode, "lasso" and "through", which make 4, plus two numbers
    // for each point.
    if (!c.expectCount(2, 4 + 2 * maxLassoPoints))
        return badLine;
    const std::uint32_t flag = selectionFlag(c, 0, "select");
    const QString mode = c.word(1);
    // A missing region stays empty, which suits invert. For add and remove it matches no branch
    // and ends in the last message.
    const QString region = c.argumentCount() > 2 ? c.word(2) : QString();
    if (c.failed())
        return badLine;
    // The step gets the name the Edit menu's command would give it; a box or a sphere is a
    // selection of its own.
    EditHistory* history = EditHistory::getInstance();
    if (mode == "invert") {
        history->nameStep(tr("Invert Selection"));
        if (c.expectCount(2, 2))
            CoreTools::getInstance()->getSelectionTool()->invert(unsigned(flag));
        return c.failed() ? badLine : 0;
    }
    if (mode != "add" && mode != "remove") {
        c.fail(QString("select: \"%1\" is not add, remove or invert").arg(mode));
        return badLine;
    }
    const bool on = mode == "add";
    // Figures drawn in the view are handled apart and leave here, before the step is named below.
    if (region == "rect" || region == "lasso")
        return selectInFigure(c, flag, on);
    history->nameStep(region == "all" ? (on ? tr("Select All") : tr("Clear Selection")) : tr("Selection"));
    SelectionTool* selection = CoreTools::getInstance()->getSelectionTool();
    if (region == "all" && c.expectCount(3, 3))
        selection->setAll(unsigned(flag), on);
    else if (region == "box" && c.expectCount(9, 9)) {
        const Vector3D a(c.number(3), c.number(4), c.number(5));
        const Vector3D b(c.number(6), c.number(7), c.number(8));
        if (!c.failed())
            selection->setInsideBox(unsigned(flag), a, b, on);
    } else if (region == "sphere" && c.expectCount(7, 7)) {
        const Vector3D centre(c.number(3), c.number(4), c.number(5));
        const float radius = c.number(6);
        if (!c.failed())
            selection->setInsideSphere(unsigned(flag), centre, radius, on);
    } else if (!c.failed())
        c.fail(QString("select: \"%1\" is not all, box, sphere, rect or lasso").arg(region));
    return c.failed() ? badLine : 0;
}

// select FLAG add|remove rect X0 Y0 X1 Y1 [through] | lasso X1 Y1 ... [through], in view pixels:
// what the selection brush's release of that figure does, through the same function.
int ScriptRunner::selectInFigure(ScriptCommand& c, std::uint32_t flag, bool on)
{
    const bool rectangle = c.word(2) == "rect";
    const bool through = c.word(c.argumentCount() - 1) == "through";
    // The flag, the mode and the figure's name take three arguments. "select 1 add rect 10 10 50
    // 40 through" has 8, so 8 - 3 - 1 = 4 numbers remain.
    const int nOfNumbers = c.argumentCount() - 3 - (through ? 1 : 0);
    if (rectangle && nOfNumbers != 4)
        c.fail("select: a rect takes two corners, X0 Y0 X1 Y1, and then only through");
    else if (!rectangle && (nOfNumbers % 2 != 0 || nOfNumbers == 0))
        c.fail("select: a lasso takes points X Y, a whole number of them, and then only through");
    std::vector<QPointF> points;
    // Coordinates start at argument 3 and are taken in pairs; the loop stops at the first one that
    // is not a usable pixel.
    for (int i = 0; i + 1 < nOfNumbers && !c.failed(); i += 2)
        points.emplace_back(c.pixel(3 + i), c.pixel(4 + i));
    if (c.failed())
        return badLine;
    // The checks above guarantee exactly two points for a rectangle, so points[1] exists.
    const ViewRegion figure = rectangle ? ViewRegion::rectangle(points[0], points[1]) : ViewRegion::lasso(points);
    if (figure.isEmpty()) {
        c.fail("select: " + figure.getWhyEmpty());
        return badLine;
    }
    // Visible surfels are told by the frame's depth, so the frame must show the view as it is.
    if (!through)
        editor->getRenderView()->renderNow();
    SelectionBrushTool::selectInRegion(figure, flag, on, through);
    return 0;
}

// Reads and checks a selection flag for the commands that take one. It returns 0 on failure with
// the reason recorded, and callers test c.failed() rather than the value.
std::uint32_t ScriptRunner::selectionFlag(ScriptCommand& c, int index, const char* command)
{
    const int flag = c.integer(index);
    if (c.failed())
        return 0;
    if (flag <= 0) {
        c.fail(QString("%1: the flag must be a positive number such as 1, 2 or 4").arg(command));
        return 0;
    }
    // One shared bit is enough to refuse the flag, so a sum of a selection bit and a display bit
    // is turned down too.
    if (unsigned(flag) & SurfelInterface::displayFlags) {
        c.fail(QString("%1: flag %2 takes in %3 or %4, which the editor keeps to show zombies, not selections")
                   .arg(command).arg(flag).arg(unsigned(SurfelInterface::ZOMBIE)).arg(unsigned(SurfelInterface::THIN)));
        return 0;
    }
    return std::uint32_t(flag);
}

int ScriptRunner::deleteSelected(ScriptCommand& c)
{
    return removeSurfels(c, true);
}

int ScriptRunner::keepSelected(ScriptCommand& c)
{
    return removeSurfels(c, false);
}

// As Edit > Delete and Keep Only; one that would remove nothing stops the script with the reason
// the status bar gives.
int ScriptRunner::removeSurfels(ScriptCommand& c, bool selected)
{
    // The name only serves the messages. With selected true the surfels that carry the flag go,
    // with false the others.
    const char* command = selected ? "delete" : "keep";
    if (!c.expectCount(1, 1))
        return badLine;
    const std::uint32_t flag = selectionFlag(c, 0, command);
    if (c.failed())
        return badLine;
    if (editor->removeSurfels(flag, selected) == 0)
        c.fail(QString("%1: %2").arg(command, StatusBar::getInstance()->getMessage()));
    return c.failed() ? badLine : 0;
}

int ScriptRunner::tool(ScriptCommand& c)
{
    if (!c.expectCount(1, 1))
        return badLine;
    const QString name = c.word(0);
    ToolManager* tools = ToolManager::getInstance();
    QAbstractButton* button = tools->getToolButton(name);
    // An unknown name and a tool that cannot be used at the moment give different messages, so the
    // tool is checked before its button.
    if (!tools->getTool(name)) {
        c.fail(QString("tool: there is no tool \"%1\" (tools: %2)").arg(name, tools->getToolNames().join(", ")));
        return badLine;
    }
    if (!button || !button->isEnabled()) {
        c.fail(QString("tool: \"%1\" is not available now").arg(name));
        return badLine;
    }
    // Only an unchecked button is clicked, so naming the tool already in use changes nothing.
    if (!button->isChecked())
        button->click();
    return 0;
}

int ScriptRunner::menu(ScriptCommand& c)
{
    if (!c.expectCount(1, 1))
        return badLine;
    const int index = c.integer(0);
    if (c.failed())
        return badLine;
    ToolInterface* current = ToolManager::getInstance()->getCurrentTool();
    // A missing tool, button or menu each leaves the next pointer null, and one check below covers
    // all three.
    QToolButton* button = current ? current->getToolButton() : nullptr;
    QMenu* buttonMenu = button ? button->menu() : nullptr;
    if (!buttonMenu) {
        c.fail("menu: the current tool's button has no menu");
        return badLine;
    }
    // The index counts from 0 over the menu's whole list of actions, in which separators take a
    // place as well.
    const QList<QAction*> actions = buttonMenu->actions();
    if (index < 0 || index >= actions.size()) {
        c.fail(QString("menu: item %1 does not exist (the menu has %2)").arg(index).arg(actions.size()));
        return badLine;
    }
    actions[index]->trigger();
    return 0;
}

// Finds a control by its object name at any depth in the current tool's settings. A null result
// comes with the reason already recorded, so callers need add none.
QWidget* ScriptRunner::formControl(ScriptCommand& c, const QString& objectName)
{
    ToolInterface* current = ToolManager::getInstance()->getCurrentTool();
    QWidget* form = current ? current->getToolConfigurationWidget() : nullptr;
    QWidget* control = form ? form->findChild<QWidget*>(objectName) : nullptr;
    if (!control)
        c.fail(QString("the current tool's settings have no control \"%1\"").arg(objectName));
    return control;
}

int ScriptRunner::set(ScriptCommand& c)
{
    if (!c.expectCount(2, 1000))
        return badLine;
    QWidget* control = formControl(c, c.word(0));
    if (!control)
        return badLine;
    const QString value = c.word(1);
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        const int n = c.integer(1);
        // A spin box would silently clamp the value to its range, and the script would go on with
        // a number it did not ask for.
        if (!c.failed() && (n < spin->minimum() || n > spin->maximum()))
            c.fail(QString("set: %1 lies outside %2..%3").arg(n).arg(spin->minimum()).arg(spin->maximum()));
        if (!c.failed())
            spin->setValue(n);
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(c.rest(1));
        // setText() does not emit editingFinished, so it is sent by hand for code that waits for
        // the end of typing.
        emit line->editingFinished();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isCheckable()) {
        // The button is clicked only when its state differs from the one wanted, because a click
        // toggles it; "on" for a ticked box does nothing.
        if (value != "on" && value != "off")
            c.fail(QString("set: \"%1\" is not on or off").arg(value));
        else if (button->isChecked() != (value == "on"))
            button->click();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // rest(1) lets a choice contain blanks. findText() wants the whole text in the same case
        // and gives -1 when there is none.
        const int index = combo->findText(c.rest(1));
        if (index < 0)
            c.fail(QString("set: \"%1\" is not a choice of %2").arg(c.rest(1), c.word(0)));
        else
            combo->setCurrentIndex(index);
    } else {
        c.fail(QString("set: %1 cannot be set").arg(c.word(0)));
    }
    return c.failed() ? badLine : 0;
}

int ScriptRunner::click(ScriptCommand& c)
{
    if (!c.expectCount(1, 1))
        return badLine;
    auto* button = qobject_cast<QAbstractButton*>(formControl(c, c.word(0)));
    // Checked before the cast's result, to tell a control that does not exist from one that is not
    // a button; both leave the pointer null.
    if (c.failed())
        return badLine;
    if (!button) {
        c.fail(QString("click: %1 is not a button").arg(c.word(0)));
        return badLine;
    }
    button->click();
    return 0;
}

int ScriptRunner::mouse(ScriptCommand& c)
{
    // "move X Y" needs three arguments, "press left X Y" four. A press with only three passes this
    // test and is stopped by the checked access to argument 3.
    if (!c.expectCount(3, 5))
        return badLine;
    SyntheticInput input(editor->getRenderView());
    const QString action = c.word(0);
    if (action == "press" || action == "release") {
        const Qt::MouseButton button = ScriptVocabulary::buttonFrom(c.word(1));
        const QPointF at(c.pixel(2), c.pixel(3));
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (c.argumentCount() == 5 && !ScriptVocabulary::modifiersFrom(c.word(4), &modifiers))
            c.fail(QString("mouse: \"%1\" is not a list of shift, ctrl and alt").arg(c.word(4)));
        if (button == Qt::NoButton)
            c.fail(QString("mouse: \"%1\" is not left, middle or right").arg(c.word(1)));
        if (!c.failed() && c.argumentCount() > 5)
            c.fail("mouse: too many arguments");
        if (!c.failed())
            action == "press" ? input.press(button, at, modifiers) : input.release(button, at, modifiers);
    } else if (action == "move") {
        const QPointF at(c.pixel(1), c.pixel(2));
        Qt::MouseButtons buttons = Qt::NoButton;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        // The optional words may come in either order: each is tried as buttons first, then as
        // modifiers. A move event carries the buttons held down, so a drag written out by hand
        // names them here.
        for (int i = 3; i < c.argumentCount() && !c.failed(); ++i)
            if (!ScriptVocabulary::buttonsFrom(c.word(i), &buttons) && !ScriptVocabulary::modifiersFrom(c.word(i), &modifiers))
                c.fail(QString("mouse: \"%1\" is neither buttons nor modifiers").arg(c.word(i)));
        if (!c.failed())
            input.move(at, buttons, modifiers);
    } else if (!c.failed()) {
        c.fail(QString("mouse: \"%1\" is not press, release or move").arg(action));
    }
    return c.failed() ? badLine : 0;
}

int ScriptRunner::drag(ScriptCommand& c)
{
    if (!c.expectCount(6, 7))
        return badLine;
    const Qt::MouseButton button = ScriptVocabulary::buttonFrom(c.word(0));
    const QPointF from(c.pixel(1), c.pixel(2)), to(c.pixel(3), c.pixel(4));
    const int steps = c.steps(5);
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // Each check looks at failed() first, so the reason recorded earliest is the one reported.
    if (!c.failed() && button == Qt::NoButton)
        c.fail(QString("drag: \"%1\" is not left, middle or right").arg(c.word(0)));
    if (!c.failed() && c.argumentCount() == 7 && !ScriptVocabulary::modifiersFrom(c.word(6), &modifiers))
        c.fail(QString("drag: \"%1\" is not a list of shift, ctrl and alt").arg(c.word(6)));
    if (c.failed())
        return badLine;
    SyntheticInput(editor->getRenderView()).drag(button, from, to, steps, modifiers, [this] { settle(); });
    return 0;
}

namespace {

// The pixel where an object-space point of the active object shows; a point that shows far from
// the view (behind the camera, say) fails the line, as such a pixel would.
QPointF pixelOf(const Vector3D& objectPoint, ScriptCommand& c)
{
    // With no active object there is no transformation to apply, and the point is taken as scene
    // coordinates.
    Vector3D scenePoint = objectPoint;
    if (Object* object = Scene::getInstance()->getActiveObject())
        MtrMultVector3DHom(object->getObjectTransformation(), objectPoint, &scenePoint);
    const Vector2D pixel = Transformer::getSceneTransformer()->sceneToViewPort(scenePoint);
    // The projection can give infinite or enormous values, so its result must pass the same limit
    // that pixel() sets for typed coordinates.
    const bool near = std::isfinite(pixel.x) && std::isfinite(pixel.y) && std::fabs(pixel.x) <= ScriptCommand::maxPixel
                      && std::fabs(pixel.y) <= ScriptCommand::maxPixel;
    // Cast to an integer so that the message says 1000000 rather than 1e+06.
    if (!near)
        c.fail(QString("%1: the point shows at no pixel within +-%2 of the view").arg(c.name()).arg(qlonglong(ScriptCommand::maxPixel)));
    // On failure this is (0, 0), itself a valid pixel, so callers must check c.failed() before
    // using it.
    return near ? QPointF(pixel.x, pixel.y) : QPointF();
}

} // namespace

int ScriptRunner::hoverAt(ScriptCommand& c)
{
    if (!c.expectCount(3, 3))
        return badLine;
    const Vector3D point(c.number(0), c.number(1), c.number(2));
    if (c.failed())
        return badLine;
    const QPointF at = pixelOf(point, c);
    if (c.failed())
        return badLine;
    SyntheticInput(editor->getRenderView()).move(at, Qt::NoButton, Qt::NoModifier);
    return 0;
}

int ScriptRunner::dragFrom(ScriptCommand& c)
{
    if (!c.expectCount(7, 8))
        return badLine;
    const Vector3D point(c.number(0), c.number(1), c.number(2));
    const Qt::MouseButton button = ScriptVocabulary::buttonFrom(c.word(3));
    // These are an offset in pixels from the point's place in the view, not a target: a point
    // showing at (200, 150) with offset 30 -10 is dragged to (230, 140).
    const float dx = c.pixel(4), dy = c.pixel(5);
    const int steps = c.steps(6);
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (!c.failed() && button == Qt::NoButton)
        c.fail(QString("drag-from: \"%1\" is not left, middle or right").arg(c.word(3)));
    if (!c.failed() && c.argumentCount() == 8 && !ScriptVocabulary::modifiersFrom(c.word(7), &modifiers))
        c.fail(QString("drag-from: \"%1\" is not a list of shift, ctrl and alt").arg(c.word(7)));
    if (c.failed())
        return badLine;
    const QPointF from = pixelOf(point, c);
    if (c.failed())
        return badLine;
    SyntheticInput input(editor->getRenderView());
    // The pointer first moves over the point without a button, and events are let through, so that
    // a tool which reacts to hovering has seen the place before the press.
    input.move(from, Qt::NoButton, Qt::NoModifier);
    settle();
    input.drag(button, from, from + QPointF(dx, dy), steps, modifiers, [this] { settle(); });
    return 0;
}

int ScriptRunner::key(ScriptCommand& c)
{
    if (!c.expectCount(1, 2))
        return badLine;
    const int keyCode = ScriptVocabulary::keyFrom(c.word(0));
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // Key code 0 stands for a name the vocabulary does not know.
    if (keyCode == 0)
        c.fail(QString("key: \"%1\" is not a key").arg(c.word(0)));
    if (!c.failed() && c.argumentCount() == 2 && !ScriptVocabulary::modifiersFrom(c.word(1), &modifiers))
        c.fail(QString("key: \"%1\" is not a list of shift, ctrl and alt").arg(c.word(1)));
    if (c.failed())
        return badLine;
    SyntheticInput(editor->getRenderView()).key(keyCode, modifiers);
    return 0;
}

int ScriptRunner::global(ScriptCommand& c)
{
    if (!c.expectCount(1, 1))
        return badLine;
    const QString value = c.word(0);
    if (value != "on" && value != "off") {
        c.fail(QString("global: \"%1\" is not on or off").arg(value));
        return badLine;
    }
    ToolManager::getInstance()->setGlobalTransformationActive(value == "on");
    return 0;
}

int ScriptRunner::render(ScriptCommand& c)
{
    if (!c.expectCount(0, 0))
        return badLine;
    editor->getRenderView()->renderNow();
    return 0;
}

int ScriptRunner::screenshot(ScriptCommand& c)
{
    if (!c.expectCount(1, 1000))
        return badLine;
    settle();
    const QString path = resolvePath(c.rest(0));
    QByteArray png;
    // The image is encoded in memory first, so a failed encoding leaves the target file untouched
    // and AtomicFile receives the complete bytes.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!editor->getRenderView()->getFrame().save(&buffer, "PNG")) {
        fileError = QString("cannot encode the screenshot %1").arg(PrintableText::of(QFileInfo(path).fileName()));
        return failedFileOperation;
    }
    return AtomicFile::save(path, png, &fileError) ? 0 : failedFileOperation;
}

int ScriptRunner::status(ScriptCommand& c)
{
    if (!c.expectCount(0, 0))
        return badLine;
    // The fixed first word lets a reader of the output tell this line from those that info prints.
    printLine("status " + PrintableText::of(StatusBar::getInstance()->getMessage()));
    return 0;
}

int ScriptRunner::info(ScriptCommand& c)
{
    if (!c.expectCount(0, 0))
        return badLine;
    Scene* scene = Scene::getInstance();
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        Object* object = scene->getObject(i);
        std::size_t counts[4] = {0, 0, 0, 0};
        const unsigned int flags[4] = {1, 2, 4, 16};
        // Each flag is counted on its own, so a surfel with flags 1 and 2 adds to both counts and
        // the four can sum to more than the number of surfels. The order of flags must match the
        // labels in the line printed below.
        for (const SurfelInterface& s : *object->getSurfelCollection())
            for (int f = 0; f < 4; ++f)
                counts[f] += s.isFlagOn(flags[f]) ? 1 : 0;
        printLine(QString("object %1 %2 surfels %3 flag1 %4 flag2 %5 flag4 %6 flag16 %7")
                      .arg(i)
                      .arg(PrintableText::of(object->getName()))
                      .arg(object->getSurfelCollection()->getNofSurfels())
                      .arg(counts[0])
                      .arg(counts[1])
                      .arg(counts[2])
                      .arg(counts[3]));
    }
    // A negative index means that no object is active; otherwise it is the same number as in the
    // "object" lines above.
    const int active = scene->indexOf(scene->getActiveObject());
    printLine(active < 0 ? QString("active none") : QString("active %1").arg(active));
    return 0;
}
