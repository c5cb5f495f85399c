#pragma once

#include <QApplication>

// The editor's application object. Running out of memory in anything an event starts (a tool's
// edit, a menu command, a button of a tool's form) refuses that action with a message in the
// status bar and keeps the editor running, with the model as the action left it; without this,
// the exception would end the process and every unsaved change with it.
class GuardedApplication : public QApplication
{
    Q_OBJECT

public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
