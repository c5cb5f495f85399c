#include "GuardedApplication.h"

#include "EditHistory.h"
#include "StatusBar.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <new>

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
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
// drag is one step; a key press is a step of its own.
GuardedApplication::InputStep::InputStep(GuardedApplication& application, QEvent* event)
    : application(application), event(event)
{
    EditHistory* history = EditHistory::getInstance();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!application.dragStepOpen) {
            application.dragStepOpen = true;
            history->beginStep();
        }
        break;
    case QEvent::KeyPress:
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
    if (event->type() == QEvent::MouseButtonRelease && application.dragStepOpen &&
        static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        application.dragStepOpen = false;
        history->endStep();
    }
}
