/*
 * Checks that a mouse event's double position becomes an int pixel by dropping the fraction toward
 * zero, is held within maxEventCoordinate on either side, and gives 0 for a NaN coordinate while
 * the other coordinate is kept.
 */
#include "EventPixel.h"
#include "TestApplication.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <limits>

TEST(EventPixel, PositionsBecomeIntsWithoutOverflow)
{
    // Mouse events need the application's pointing device, which otherwise is made and never freed.
    testApplication();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        QPointF position;
        QPoint pixel;
    } cases[] = {
        {{12.7, -3.2}, {12, -3}},
        {{-3e9, 5e9}, {-maxEventCoordinate, maxEventCoordinate}},
        {{1e300, -1e300}, {maxEventCoordinate, -maxEventCoordinate}},
        {{nan, 4}, {0, 4}},
    };
    for (const auto& c : cases) {
        // The same point is passed as local and as global position.
        const QMouseEvent event(QEvent::MouseMove, c.position, c.position, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_EQ(eventPixel(&event), c.pixel) << c.position.x() << ", " << c.position.y();
    }
}
