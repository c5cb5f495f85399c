#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

class MacroRecorder;
class QAction;
class QMenu;

// The Edit menu's selection commands: select all, clear and invert the current selection (the one
// the selection brush paints) or any of the three; delete the current selection's surfels or keep
// only them. Each is one step of the edit history and a line of a recorded macro.
class SelectionCommands : public QObject
{
    Q_OBJECT

public:
    SelectionCommands(MacroRecorder* recorder, QObject* parent = nullptr);

    // Adds the commands to the Edit menu.
    void addTo(QMenu* edit);

    // Removes the active object's surfels that carry flag (selected) or all its others; says in the
    // status bar what it removed, or why it removed nothing. The number removed.
    std::size_t removeSurfels(std::uint32_t flag, bool selected);

    // "selection 1", "selection 2" or "selection 3" for 1, 2 or 4; "flag N" for any other.
    static QString nameOf(std::uint32_t flag);

private:
    void addCurrentSelectionCommands(QMenu* edit);
    void addSelectionMenus(QMenu* edit);
    // The current selection's commands name it, whichever it is when the menu opens.
    void updateCurrentSelectionTexts();
    void selectAll(std::uint32_t flag, bool on);
    void invert(std::uint32_t flag);

    MacroRecorder* recorder;
    QAction* selectAllAction = nullptr;
    QAction* clearAction = nullptr;
    QAction* invertAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* keepAction = nullptr;
};
