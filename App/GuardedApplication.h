#pragma once

#include <QApplication>

// The editor's application object. Every user action is one step of the edit history. Running
// out of memory is caught where it happens (the tools' routes, the tools' own slots); what still
// gets here refuses the action with a message in the status bar and keeps the editor running,
// rather than ending the process and every unsaved change with it.
class GuardedApplication : public QApplication
{
    Q_OBJECT

public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    // One user action is one step of the edit history: a drag from press to release, a key press
    // with what it triggers (a shortcut, a menu command), a click on a button.
    class InputStep
    {
    public:
        InputStep(GuardedApplication& application, QEvent* event);
        ~InputStep();
        InputStep(const InputStep&) = delete;
        InputStep& operator=(const InputStep&) = delete;

    private:
        GuardedApplication& application;
        QEvent* event;
        bool endsStep = false;
    };

    bool dragStepOpen = false;
    // How deep notify calls are nested now, and at which depth the press that opened the drag
    // step came: a dialog or a menu run from within an event (its own event loop) delivers its
    // events deeper, and their releases do not end the step of the click that opened it.
    int notifyDepth = 0;
    int dragStepDepth = 0;
    Qt::MouseButtons heldButtons;
};
