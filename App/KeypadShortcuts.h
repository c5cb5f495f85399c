#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QWidget;

// Gives the window's actions their keypad keys (View > Front on keypad 1, and so on). Qt's own
// shortcut matching leaves the keypad out of the keys it compares, so a shortcut that names the
// keypad never fires and one without it would fire on the digits of the main keyboard too: this
// filter matches the key with the keypad flag against the actions' shortcuts and triggers the
// action, one key press and so one step of the edit history. Text fields keep their keys.
class KeypadShortcuts : public QObject
{
    Q_OBJECT

public:
    explicit KeypadShortcuts(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* actionFor(const QKeyEvent* key) const;

    QPointer<QWidget> window;
};
