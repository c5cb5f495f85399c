/*
 * Translates between script words and Qt values, in both directions. Buttons, modifiers and views
 * are found by a linear search of one constant table per kind, so the writing and the reading
 * function share the same rows and stay in step. Keys go through QKeySequence instead. The parsers
 * that return bool write through their pointer only once the whole text is accepted, so a refused
 * word leaves the caller's value as it was.
 */
#include "ScriptVocabulary.h"

#include "ViewRegion.h"

#include <QKeySequence>

namespace {

struct ButtonName
{
    const char* name;
    Qt::MouseButton button;
};

const ButtonName buttonNames[] = {
    {"left", Qt::LeftButton},
    {"middle", Qt::MiddleButton},
    {"right", Qt::RightButton},
};

struct ModifierName
{
    const char* name;
    Qt::KeyboardModifier modifier;
};

// Row order is also output order: Ctrl and Shift held together are written "shift,ctrl", while
// reading accepts either order.
const ModifierName modifierNames[] = {
    {"shift", Qt::ShiftModifier},
    {"ctrl", Qt::ControlModifier},
    {"alt", Qt::AltModifier},
};

struct ViewName
{
    const char* name;
    SceneNavigator::StandardView view;
};

const ViewName viewNameTable[] = {
    {"front", SceneNavigator::StandardView::front}, {"back", SceneNavigator::StandardView::back},
    {"left", SceneNavigator::StandardView::left},   {"right", SceneNavigator::StandardView::right},
    {"top", SceneNavigator::StandardView::top},     {"bottom", SceneNavigator::StandardView::bottom},
};

} // namespace

// Holds words only; the handlers are in ScriptRunner's own map, so a word added here gains no
// behaviour by itself.
const QStringList& ScriptVocabulary::commands()
{
    static const QStringList names = {
        "open",   "save",   "viewport", "view",     "select", "tool",   "menu",       "set",    "click", "mouse",
        "drag",   "hover-at", "drag-from", "key",   "global", "render", "screenshot", "status", "info",  "undo",
        "redo",   "delete", "keep",
    };
    return names;
}

QString ScriptVocabulary::buttonName(Qt::MouseButton button)
{
    for (const ButtonName& entry : buttonNames)
        if (entry.button == button)
            return entry.name;
    return QString();
}

Qt::MouseButton ScriptVocabulary::buttonFrom(const QString& name)
{
    for (const ButtonName& entry : buttonNames)
        if (name == entry.name)
            return entry.button;
    return Qt::NoButton;
}

QString ScriptVocabulary::buttonsText(Qt::MouseButtons buttons)
{
    QStringList names;
    for (const ButtonName& entry : buttonNames)
        if (buttons & entry.button)
            names << entry.name;
    return names.join(',');
}

bool ScriptVocabulary::buttonsFrom(const QString& text, Qt::MouseButtons* buttons)
{
    Qt::MouseButtons parsed = Qt::NoButton;
    // Skipping empty parts makes empty text succeed with no buttons, which is what buttonsText
    // writes when none is held. Words are not trimmed, so "left, right" is refused because of "
    // right".
    for (const QString& name : text.split(',', Qt::SkipEmptyParts)) {
        const Qt::MouseButton button = buttonFrom(name);
        if (button == Qt::NoButton)
            return false;
        parsed |= button;
    }
    *buttons = parsed;
    return true;
}

QString ScriptVocabulary::modifiersText(Qt::KeyboardModifiers modifiers)
{
    QStringList names;
    for (const ModifierName& entry : modifierNames)
        if (modifiers & entry.modifier)
            names << entry.name;
    return names.join(',');
}

bool ScriptVocabulary::modifiersFrom(const QString& text, Qt::KeyboardModifiers* modifiers)
{
    Qt::KeyboardModifiers parsed = Qt::NoModifier;
    for (const QString& name : text.split(',', Qt::SkipEmptyParts)) {
        // Tracks the match per word, so that one unknown word refuses the whole list even after
        // valid ones.
        bool known = false;
        for (const ModifierName& entry : modifierNames)
            if (name == entry.name) {
                parsed |= entry.modifier;
                known = true;
            }
        if (!known)
            return false;
    }
    *modifiers = parsed;
    return true;
}

QString ScriptVocabulary::keyName(int key)
{
    const QString name = QKeySequence(key).toString();
    // Words on a script line are separated by spaces, so a key name containing one could not be
    // read back as a single word.
    return name.contains(' ') || name.isEmpty() ? QString() : name;
}

int ScriptVocabulary::keyFrom(const QString& name)
{
    const QKeySequence sequence = QKeySequence::fromString(name.size() == 1 ? name.toUpper() : name);
    // Empty text gives a count of 0 and a chord such as "A, B" gives 2; both are refused.
    if (sequence.count() != 1)
        return 0;
    const int code = sequence[0].key();
    return code == Qt::Key_unknown ? 0 : code;
}

QString ScriptVocabulary::viewName(SceneNavigator::StandardView view)
{
    for (const ViewName& entry : viewNameTable)
        if (entry.view == view)
            return entry.name;
    return QString();
}

bool ScriptVocabulary::viewFrom(const QString& name, SceneNavigator::StandardView* view)
{
    for (const ViewName& entry : viewNameTable)
        if (name == entry.name) {
            *view = entry.view;
            return true;
        }
    return false;
}

const QStringList& ScriptVocabulary::viewNames()
{
    // Built from the table on the first call and kept, so the returned reference stays valid and
    // the order is that of the rows.
    static const QStringList names = [] {
        QStringList all;
        for (const ViewName& entry : viewNameTable)
            all << entry.name;
        return all;
    }();
    return names;
}

QString ScriptVocabulary::figureSelectionLine(const ViewRegion& figure, std::uint32_t flag, bool on, bool through)
{
    // Ten significant digits keep 1234.5678 whole, where the default six would write 1234.57. A
    // rectangle from 10,20 to 30,40.5 with flag 1 becomes "select 1 add rect 10 20 30 40.5".
    QStringList words = {"select", QString::number(flag), on ? "add" : "remove",
                         figure.getShape() == ViewRegion::Shape::Rectangle ? "rect" : "lasso"};
    // Enough digits that the pixels read back are those written, however far outside the view.
    for (const QPointF& p : figure.getPoints())
        words << QString::number(p.x(), 'g', 10) << QString::number(p.y(), 'g', 10);
    // Comes last because a lasso has no fixed number of points before it.
    if (through)
        words << "through";
    return words.join(' ');
}
