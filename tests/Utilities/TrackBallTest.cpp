/*
 * Checks how a drag, given as start x, start y, end x, end y, becomes a rotation: out[0] is the
 * angle and out[1] to out[3] the axis. The function returns false when there is no rotation to
 * apply.
 */
#include "TrackBall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TrackBallTest, NoMotionGivesNoRotation)
{
    const float in[4] = {0.1f, 0.2f, 0.1f, 0.2f};
    // The -1 values are markers that show whether a rejected drag wrote to out.
    float out[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(TrackBall::calculateRotationMatrix(in, out));
    EXPECT_EQ(out[0], -1.0f) << "out stays untouched";
}

TEST(TrackBallTest, NonFiniteInputGivesNoRotation)
{
    const float in[4] = {0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f};
    float out[4];
    EXPECT_FALSE(TrackBall::calculateRotationMatrix(in, out));
}

TEST(TrackBallTest, HorizontalDragRotatesAboutTheVerticalAxis)
{
    const float in[4] = {-0.1f, 0.0f, 0.1f, 0.0f};
    float out[4];
    // A false return may leave out unset, so the test must stop here before reading it.
    ASSERT_TRUE(TrackBall::calculateRotationMatrix(in, out));
    EXPECT_GT(out[0], 0.0f);
    EXPECT_LT(out[0], 30.0f);
    // Checks first that the axis is vertical in either direction; the sign, which decides the
    // direction of the turn, is checked last.
    EXPECT_NEAR(std::fabs(out[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.0f, 1e-5f);
    EXPECT_NEAR(out[3], 0.0f, 1e-5f);
    EXPECT_GT(out[2], 0.0f) << "dragging right turns the front to the right: about +y";
}

TEST(TrackBallTest, DownwardDragInPixelsRotatesAboutPositiveX)
{
    // Pixel y grows downwards; dragging down tips the front of the ball towards the viewer's feet.
    const float in[4] = {0.0f, -0.1f, 0.0f, 0.1f};
    float out[4];
    ASSERT_TRUE(TrackBall::calculateRotationMatrix(in, out));
    EXPECT_NEAR(out[1], 1.0f, 1e-5f);
    // The axis must come out with unit length, whatever the length of the drag.
    const float axisLength = std::sqrt(out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
    EXPECT_NEAR(axisLength, 1.0f, 1e-5f);
}
