#pragma once

#include "SceneNavigator.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class ViewRegion;

// The words of scripted sessions, in one table each: the commands, the mouse buttons, the
// modifiers and the keys. The script runner reads them and the macro recorder writes them, so that
// whatever is recorded replays.
class ScriptVocabulary
{
public:
    // Every command a script may use, in the order the README lists them.
    static const QStringList& commands();

    // "left", "middle", "right"; Qt::NoButton and an empty name otherwise.
    static QString buttonName(Qt::MouseButton button);
    static Qt::MouseButton buttonFrom(const QString& name);
    // Comma-separated names of the held buttons ("left,right"); false when a word is no button.
    static QString buttonsText(Qt::MouseButtons buttons);
    static bool buttonsFrom(const QString& text, Qt::MouseButtons* buttons);
    // Comma-separated "shift", "ctrl", "alt"; false when a word is no modifier.
    static QString modifiersText(Qt::KeyboardModifiers modifiers);
    static bool modifiersFrom(const QString& text, Qt::KeyboardModifiers* modifiers);
    // A key as the toolkit names it ("Z", "Space", "F1", "Home"); empty or 0 when it has no one-word
    // name.
    static QString keyName(int key);
    static int keyFrom(const QString& name);
    // The standard views' words for "view WORD": "front", "back", "left", "right", "top", "bottom";
    // false when the word names none.
    static QString viewName(SceneNavigator::StandardView view);
    static bool viewFrom(const QString& name, SceneNavigator::StandardView* view);
    static const QStringList& viewNames();
    // "select FLAG add|remove rect X0 Y0 X1 Y1 [through]" or "... lasso X1 Y1 X2 Y2 ... [through]":
    // the line that selects inside a figure as its release in the view did.
    static QString figureSelectionLine(const ViewRegion& figure, std::uint32_t flag, bool on, bool through);
};
