#include "LongOperation.h"
#include "StatusBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Counts the presses and releases that reach it.
class PressCounter : public QWidget
{
public:
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

QMouseEvent* mouseEvent(QEvent::Type type, Qt::MouseButtons buttons)
{
    return new QMouseEvent(type, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, buttons, Qt::NoModifier);
}

// Reports for up to a second, as a long loop would, until asked to stop.
int runUntilStopped(LongOperation& operation)
{
    int reports = 0;
    for (; reports < 100 && operation.report(std::uint64_t(reports), 100); ++reports)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return reports;
}

TEST(LongOperationTest, EscStopsItOtherInputWaitsAndProgressShows)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    PressCounter widget;
    widget.show();

    {
        LongOperation operation("Fairing...");
        EXPECT_TRUE(LongOperation::isRunning());
        EXPECT_EQ(StatusBar::getInstance()->getMessage(), QString("Fairing..."));
        QCoreApplication::postEvent(&widget, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        {
            // An inner operation hears the same Esc.
            LongOperation inner("Searching neighbours...");
            EXPECT_LT(runUntilStopped(inner), 100) << "Esc did not stop it";
            EXPECT_TRUE(operation.isCanceled());
        }
        EXPECT_FALSE(operation.report(50, 100));
        EXPECT_EQ(widget.presses, 0) << "input waits while the operation runs";
        EXPECT_FALSE(StatusBar::getInstance()->getProgressHistory().empty());
    }
    EXPECT_FALSE(LongOperation::isRunning());
    EXPECT_EQ(StatusBar::getInstance()->getProgress(), 100);

    // The next operation starts afresh, and input reaches the window again afterwards.
    {
        LongOperation next("Saving...");
        EXPECT_TRUE(next.report(1, 2));
        EXPECT_FALSE(next.isCanceled());
    }

    // A drag that an operation interrupts still ends: the release waits until it is over. A
    // button pressed and released meanwhile gives neither.
    const std::unique_ptr<QMouseEvent> press(mouseEvent(QEvent::MouseButtonPress, Qt::LeftButton));
    QCoreApplication::sendEvent(&widget, press.get());
    {
        LongOperation operation("Splitting...");
        QCoreApplication::postEvent(&widget, mouseEvent(QEvent::MouseButtonRelease, Qt::NoButton));
        QCoreApplication::postEvent(&widget, mouseEvent(QEvent::MouseButtonPress, Qt::LeftButton));
        QCoreApplication::postEvent(&widget, mouseEvent(QEvent::MouseButtonRelease, Qt::NoButton));
        EXPECT_TRUE(operation.report(1, 2));
        EXPECT_EQ(widget.releases, 0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.presses, 1);
    EXPECT_EQ(widget.releases, 1);
}

} // namespace
