#include "LongOperation.h"

#include "StatusBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>

#include <algorithm>

namespace {

// Swallows the user's input while an operation runs, all but Esc, which asks it to stop.
class InputHold : public QObject
{
public:
    bool canceled = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                canceled = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Close:
        case QEvent::DragEnter:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

int depth = 0;
InputHold* hold = nullptr;
QElapsedTimer sinceStart;

bool onEventThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

LongOperation::LongOperation(const QString& text) : message(text)
{
    if (!onEventThread())
        return;
    if (depth++ == 0) {
        hold = new InputHold();
        QCoreApplication::instance()->installEventFilter(hold);
        sinceStart.start();
        StatusBar::getInstance()->resetProgress();
    }
    if (!message.isEmpty())
        StatusBar::getInstance()->showMessage(message, -1);
    // The first report lets the events through at once: an Esc pressed already is heard.
    lastEventsAt = sinceStart.elapsed() - 1000;
}

LongOperation::~LongOperation()
{
    if (!onEventThread() || depth == 0)
        return;
    if (--depth == 0) {
        StatusBar::getInstance()->setProgress(100, true);
        QCoreApplication::instance()->removeEventFilter(hold);
        delete hold;
        hold = nullptr;
    }
}

bool LongOperation::report(std::uint64_t done, std::uint64_t total)
{
    if (!onEventThread() || !hold)
        return true;
    const int percent = total > 0 ? int(std::min<std::uint64_t>(done, total) * 100 / total) : 0;
    if (percent != StatusBar::getInstance()->getProgress())
        StatusBar::getInstance()->setProgress(percent, true);
    // A few times a second: the window repaints and Esc gets through, nothing else.
    const std::int64_t now = sinceStart.elapsed();
    if (now - lastEventsAt >= 100) {
        lastEventsAt = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !hold->canceled;
}

bool LongOperation::isCanceled() const
{
    return hold && hold->canceled;
}

bool LongOperation::isRunning()
{
    return depth > 0;
}
