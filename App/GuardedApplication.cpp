#include "GuardedApplication.h"

#include "EditHistory.h"
#include "StatusBar.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <new>

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    struct Nesting
    {
        explicit Nesting(int& depth) : depth(++depth) {}
        ~Nesting() { --depth; }
        int& depth;
    };
    const Nesting nesting(notifyDepth);
    const InputStep step(*this, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // Tools allocate before they change the model, so a refused edit leaves it whole.
        StatusBar::getInstance()->showMessage(tr("Not enough memory: the last action was refused"), -1);
        return true;
    }
}

// A press opens the step and the release that leaves no button held closes it, so that a whole
// drag is one step; a key press is a step of its own. A click that runs a dialog (Remove asking
// about unsaved changes, Open choosing a file) keeps its step open until the dialog is done and
// the click has done what it does: the dialog's own clicks come nested in it and end nothing. A
// press whose release a dialog or a menu took (one that opens at the press) ends its step when it
// returns with no button held.
GuardedApplication::InputStep::InputStep(GuardedApplication& application, QEvent* event)
    : application(application), event(event)
{
    EditHistory* history = EditHistory::getInstance();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        application.heldButtons = static_cast<QMouseEvent*>(event)->buttons();
        if (!application.dragStepOpen) {
            application.dragStepOpen = true;
            application.dragStepDepth = application.notifyDepth;
            history->beginStep();
        }
        break;
    case QEvent::MouseButtonRelease:
        application.heldButtons = static_cast<QMouseEvent*>(event)->buttons();
        break;
    case QEvent::KeyPress:
    // A menu command's key comes as a shortcut, before any key press: a step of its own too.
    case QEvent::Shortcut:
        history->beginStep();
        endsStep = true;
        break;
    default:
        break;
    }
}

GuardedApplication::InputStep::~InputStep()
{
    EditHistory* history = EditHistory::getInstance();
    if (endsStep)
        history->endStep();
    if (!application.dragStepOpen || application.notifyDepth != application.dragStepDepth)
        return;
    const QEvent::Type type = event->type();
    const bool mouseButtonEvent =
        type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease;
    if (mouseButtonEvent && application.heldButtons == Qt::NoButton) {
        application.dragStepOpen = false;
        history->endStep();
    }
}
