/*
 * Turns a session into script lines, kept in memory until they are saved. Starting writes the
 * opening state; after that two sources append to the same list: an event filter on the render
 * view, and signal connections to the tools' buttons, menus and forms. The filter consumes
 * nothing, so the tools still get their events. The selection brush ties the two together: its
 * signals mute the mouse while a figure is drawn and put one line in place of the gesture.
 * Stopping removes the filter and the connections.
 */
#include "MacroRecorder.h"

#include "AtomicFile.h"
#include "EventPixel.h"
#include "FilePath.h"
#include "Object.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "SelectionBrushTool.h"
#include "ScriptVocabulary.h"
#include "StatusBar.h"
#include "ToolInterface.h"
#include "ToolManager.h"
#include "ViewRegion.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

QString withModifiers(const QString& line, Qt::KeyboardModifiers modifiers)
{
    const QString list = ScriptVocabulary::modifiersText(modifiers);
    return list.isEmpty() ? line : line + " " + list;
}

// Nine significant digits are what a 32-bit float needs to be read back exactly. The 'g' format
// adds no padding, so 0.5 stays 0.5.
QString matrixText(const MyDataTypes::TransformationMatrix16f& m)
{
    QStringList numbers;
    for (int i = 0; i < 16; ++i)
        numbers << QString::number(double(m[i]), 'g', 9);
    return numbers.join(' ');
}

} // namespace

MacroRecorder::MacroRecorder(QWidget* view, QObject* parent) : QObject(parent), renderView(view) {}

// A macro replays in a newly started editor: it begins with what the session begins from, the
// files open, the camera, the tools' settings and the current tool.
void MacroRecorder::start()
{
    lines.clear();
    // Raised before the first line is written: record() drops what it gets while this is false.
    recording = true;
    drawingFigure = false;
    lastPressLine = -1;
    if (renderView) {
        // Before the tool manager's filter, which consumes the events it routes.
        renderView->removeEventFilter(this);
        // Qt runs the filter installed last first, so installing it anew at every start puts it
        // ahead of those already on the view.
        renderView->installEventFilter(this);
        record(QString("viewport %1 %2").arg(renderView->width()).arg(renderView->height()));
    }
    recordOpenFiles();
    if (SceneNavigator::isOrthographic())
        record("view ortho on");
    // Opening a file resets the view, so the camera has to follow the open lines or the replay
    // would lose it.
    recordCamera();
    connectTools();
    toolsWithSettings.clear();
    const QString current = ToolManager::getInstance()->getCurrentToolName();
    if (!current.isEmpty())
        recordTool(current);
    connections << connect(Scene::getInstance(), &Scene::sceneMoved, this, [this] {
        // Only the wheel moves the camera without recorded events that would move it again.
        if (cameraMovedByWheel)
            recordCamera();
        // The filter raises the flag before the wheel event reaches the view, and the move that
        // follows uses it up: at most one camera line for one wheel event.
        cameraMovedByWheel = false;
    });
}

void MacroRecorder::recordOpenFiles()
{
    const Scene* scene = Scene::getInstance();
    QStringList unsaved;
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        const Object* object = scene->getObject(i);
        if (!object->getFileName().isEmpty())
            recordFileCommand("open", object->getFileName());
        if (object->isModified() || object->getFileName().isEmpty())
            unsaved << object->getName();
    }
    if (!unsaved.isEmpty())
        StatusBar::getInstance()->showMessage(
            tr("Recording a macro from the files as they are saved: what changed in %1 is not in it").arg(unsaved.join(", ")),
            -1);
}

void MacroRecorder::recordCamera()
{
    record("view set " + matrixText(Scene::getInstance()->getTransformationMatrix()));
}

// The first time a tool is used, every named control of its form follows, as it stands then: a
// script sets the current tool's controls only.
void MacroRecorder::recordTool(const QString& name)
{
    record("tool " + name);
    if (toolsWithSettings.contains(name))
        return;
    toolsWithSettings << name;
    if (const QWidget* form = ToolManager::getInstance()->getTool(name)->getToolConfigurationWidget()) {
        for (const QAbstractButton* button : form->findChildren<QAbstractButton*>())
            if (!button->objectName().isEmpty() && button->isCheckable())
                record(QString("set %1 %2").arg(button->objectName(), button->isChecked() ? "on" : "off"));
        for (const QSpinBox* spin : form->findChildren<QSpinBox*>())
            if (!spin->objectName().isEmpty())
                record(QString("set %1 %2").arg(spin->objectName()).arg(spin->value()));
        // A spin box has a line edit of its own inside. Its value is already written by the loop
        // above, so the inner edit is passed over.
        for (const QLineEdit* edit : form->findChildren<QLineEdit*>())
            if (!edit->objectName().isEmpty() && !qobject_cast<const QSpinBox*>(edit->parentWidget()))
                record(QString("set %1 %2").arg(edit->objectName(), edit->text()));
    }
}

// The lines stay, so that linesFor() and saveTo() can still use them; the next start() clears
// them.
void MacroRecorder::stop()
{
    recording = false;
    if (renderView)
        renderView->removeEventFilter(this);
    for (const QMetaObject::Connection& c : connections)
        disconnect(c);
    connections.clear();
}

void MacroRecorder::record(const QString& line)
{
    if (recording)
        lines.append(Line{line, QString(), QString()});
}

void MacroRecorder::recordFileCommand(const QString& command, const QString& absolutePath, const QString& suffix)
{
    if (recording)
        lines.append(Line{command, absolutePath, suffix});
}

void MacroRecorder::connectTools()
{
    ToolManager* tools = ToolManager::getInstance();
    for (const QString& name : tools->getToolNames()) {
        if (QAbstractButton* button = tools->getToolButton(name))
            connections << connect(button, &QAbstractButton::clicked, this, [this, name] { recordTool(name); });
        ToolInterface* tool = tools->getTool(name);
        QToolButton* toolButton = tool->getToolButton();
        if (QMenu* menu = toolButton ? toolButton->menu() : nullptr) {
            const QList<QAction*> actions = menu->actions();
            // The line holds the position in the menu, and separators count: with an entry, a
            // separator and a second entry, the second entry is "menu 2".
            for (int i = 0; i < actions.size(); ++i)
                connections << connect(actions[i], &QAction::triggered, this, [this, i] { record(QString("menu %1").arg(i)); });
        }
        if (QWidget* form = tool->getToolConfigurationWidget())
            connectForm(form);
        connectFigures(tool);
    }
}

void MacroRecorder::connectFigures(QObject* tool)
{
    auto* brush = qobject_cast<SelectionBrushTool*>(tool);
    if (!brush)
        return;
    // The press came through this recorder's filter before it reached the tool.
    connections << connect(brush, &SelectionBrushTool::figureStarted, this, [this] {
        // Takes back the press that began the figure, but only while it is still the last line.
        // With 12 lines recorded, the press gets index 12 and the size becomes 13, so 12 == 13 - 1
        // holds; any line added since would make the test fail and nothing is removed.
        if (lastPressLine >= 0 && lastPressLine == lines.size() - 1)
            lines.removeLast();
        drawingFigure = true;
    });
    // The release passes the filter before the tool sees it, while the flag is still up, so it is
    // left out like the moves before it.
    connections << connect(brush, &SelectionBrushTool::figureEnded, this, [this] { drawingFigure = false; });
    connections << connect(brush, &SelectionBrushTool::regionSelected, this,
                           [this](const ViewRegion& figure, unsigned int flag, bool on, bool through) {
                               // The flag mutes recordMouse() and not record(), so this line is
                               // written whether the brush reports the region before or after the
                               // end of the figure.
                               record(ScriptVocabulary::figureSelectionLine(figure, flag, on, through));
                           });
}

void MacroRecorder::connectForm(QWidget* form)
{
    // Only what a person does: clicks and edits, not the changes a tool makes to its own controls.
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        const QString name = button->objectName();
        // The lines address a control by its object name; one without a name cannot be written
        // down.
        if (name.isEmpty())
            continue;
        if (button->isCheckable())
            connections << connect(button, &QAbstractButton::clicked, this, [this, name, button] {
                record(QString("set %1 %2").arg(name, button->isChecked() ? "on" : "off"));
            });
        else
            connections << connect(button, &QAbstractButton::clicked, this, [this, name] { record("click " + name); });
    }
    for (QSpinBox* spin : form->findChildren<QSpinBox*>())
        if (!spin->objectName().isEmpty())
            connections << connect(spin, &QSpinBox::valueChanged, this, [this, spin](int value) {
                record(QString("set %1 %2").arg(spin->objectName()).arg(value));
            });
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
        if (!edit->objectName().isEmpty() && !qobject_cast<QSpinBox*>(edit->parentWidget()))
            connections << connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
                record(QString("set %1 %2").arg(edit->objectName(), edit->text()));
            });
}

bool MacroRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != renderView || !recording)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        recordMouse(event);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        recordKey(event);
        break;
    case QEvent::Wheel:
        // The wheel gets no line of its own. The sceneMoved handler connected in start() writes
        // the camera it leads to.
        cameraMovedByWheel = true;
        break;
    case QEvent::Resize:
        record(QString("viewport %1 %2").arg(renderView->width()).arg(renderView->height()));
        break;
    default:
        break;
    }
    return false;
}

void MacroRecorder::recordMouse(QEvent* event)
{
    if (drawingFigure)
        return;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = eventPixel(mouse);
    if (event->type() == QEvent::MouseMove) {
        QString line = QString("mouse move %1 %2").arg(at.x()).arg(at.y());
        const QString buttons = ScriptVocabulary::buttonsText(mouse->buttons());
        if (!buttons.isEmpty())
            line += " " + buttons;
        record(withModifiers(line, mouse->modifiers()));
        return;
    }
    const QString button = ScriptVocabulary::buttonName(mouse->button());
    if (button.isEmpty())
        return;
    const QString action = event->type() == QEvent::MouseButtonPress ? "press" : "release";
    // The index that the line appended below will get. The handler in connectFigures() compares it
    // with the last index to recognise the press of a figure.
    if (event->type() == QEvent::MouseButtonPress)
        lastPressLine = lines.size();
    record(withModifiers(QString("mouse %1 %2 %3 %4").arg(action, button).arg(at.x()).arg(at.y()), mouse->modifiers()));
}

void MacroRecorder::recordKey(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    // The Esc that drops a figure takes back what was not recorded.
    if (key->isAutoRepeat() || (drawingFigure && key->key() == Qt::Key_Escape))
        return;
    // Space counts for as long as it is held, so both its press and its release are written; other
    // keys get a line on the press alone.
    if (key->key() == Qt::Key_Space) {
        record(event->type() == QEvent::KeyPress ? "global on" : "global off");
        return;
    }
    if (event->type() != QEvent::KeyPress)
        return;
    const QString name = ScriptVocabulary::keyName(key->key());
    if (!name.isEmpty())
        record(withModifiers("key " + name, key->modifiers()));
}

// With folder /work/macros, a recorded /work/models/a.ply becomes "open ../models/a.ply", so the
// script and its models can be moved together.
QStringList MacroRecorder::linesFor(const QString& folder) const
{
    QStringList out;
    const QDir dir(folder);
    for (const Line& line : lines) {
        if (line.path.isEmpty())
            out << line.text;
        else
            out << line.text + " " + dir.relativeFilePath(line.path) + (line.suffix.isEmpty() ? "" : " " + line.suffix);
    }
    return out;
}

bool MacroRecorder::saveTo(const QString& path, QString* error) const
{
    // Encoded as paths are, so that a recorded file name which is not UTF-8 replays.
    QString text = "# recorded by Surfel Studio\n";
    for (const QString& line : linesFor(QFileInfo(path).absolutePath()))
        text += line + "\n";
    return AtomicFile::save(path, FilePath::encode(text), error);
}
