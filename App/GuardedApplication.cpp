#include "GuardedApplication.h"

#include "StatusBar.h"

#include <new>

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // Tools allocate before they change the model, so a refused edit leaves it whole.
        StatusBar::getInstance()->showMessage(tr("Not enough memory: the last action was refused"), -1);
        return true;
    }
}
