/*
 * Feeds hand-made Qt events to buttonStateOf and compares the returned bit sum. Mouse events must
 * yield the buttons held just before the event together with the modifiers, key events the
 * modifiers alone.
 */
#include "ButtonState.h"
#include "TestApplication.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

// A press leaves its own button out and a release puts it back in. Releasing right while left is
// held has only left in buttons, yet gives 1 + 2 = 3.
TEST(ButtonStateTest, MouseEventsGiveTheOldStateBits)
{
    testApplication();
    struct Case
    {
        const char* name;
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons buttons; // as Qt 6 reports them: after the press, after the release
        Qt::KeyboardModifiers modifiers;
        // Left counts 1, right 2, shift 8, ctrl 16 and alt 32, so a move with left and shift gives
        // 9.
        int expected;
    };
    const Case cases[] = {
        {"press of left, nothing held", QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 0},
        {"move with left and shift", QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier, 9},
        {"release of right, left still held", QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton,
         Qt::NoModifier, 3},
        {"press of middle with left held and ctrl", QEvent::MouseButtonPress, Qt::MiddleButton,
         Qt::LeftButton | Qt::MiddleButton, Qt::ControlModifier, 17},
        {"release of left, nothing else", QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::AltModifier, 33},
        {"move with nothing held", QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        const QPointF at(5, 5);
        QMouseEvent event(c.type, at, at, at, c.button, c.buttons, c.modifiers);
        EXPECT_EQ(buttonStateOf(&event), c.expected) << c.name;
    }
}

// Ctrl gives 16, and shift adds 8 to make 24.
TEST(ButtonStateTest, KeyEventsGiveTheModifiers)
{
    testApplication();
    QKeyEvent ctrlZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(buttonStateOf(&ctrlZ), 16);
    QKeyEvent ctrlShiftZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(buttonStateOf(&ctrlShiftZ), 24);
}
