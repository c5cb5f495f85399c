#include "LongOperation.h"

#include "StatusBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Swallows the user's input while an operation runs, all but Esc, which asks it to stop. A button
// released meanwhile that was pressed before is released once the operation is over, so that a
// drag during which one ran still ends.
class InputHold : public QObject
{
public:
    bool canceled = false;

    void releaseHeldButtons()
    {
        for (auto& [receiver, release] : releases)
            if (receiver)
                QCoreApplication::postEvent(receiver, release.release());
        releases.clear();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                canceled = true;
            return true;
        case QEvent::MouseButtonPress:
            pressedMeanwhile |= static_cast<QMouseEvent*>(event)->button();
            return true;
        case QEvent::MouseButtonRelease:
            holdRelease(receiver, static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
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

private:
    // The first receiver to see it (the window, or the widget for events sent to it): swallowed
    // there, it goes no further. One release per button.
    void holdRelease(QObject* receiver, const QMouseEvent* event)
    {
        const Qt::MouseButton button = event->button();
        if ((pressedMeanwhile & button) || (heldButtons & button))
            return;
        heldButtons |= button;
        releases.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
    }

    Qt::MouseButtons pressedMeanwhile;
    Qt::MouseButtons heldButtons;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> releases;
};

int depth = 0;
InputHold* hold = nullptr;
QElapsedTimer sinceStart;
bool progressShown = false;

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
        progressShown = false;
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
        // An operation that showed progress ends at 100; one that stopped before any shows none.
        if (progressShown && StatusBar::getInstance()->getProgress() != 100)
            StatusBar::getInstance()->setProgress(100, true);
        QCoreApplication::instance()->removeEventFilter(hold);
        hold->releaseHeldButtons();
        delete hold;
        hold = nullptr;
    }
}

bool LongOperation::report(std::uint64_t done, std::uint64_t total)
{
    if (!onEventThread() || !hold)
        return true;
    const int percent = total > 0 ? int(std::min<std::uint64_t>(done, total) * 100 / total) : 0;
    progressShown = true;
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
