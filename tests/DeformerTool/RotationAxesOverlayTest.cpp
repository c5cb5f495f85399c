/*
 * Checks the rotation figure that the deformer tool paints straight into the view's frame, where
 * painting it a second time at the same points takes it away again. The tests move the tool's
 * matrices or angle, let the update recompute the screen points, and compare the frame pixel for
 * pixel with a copy taken beforehand. The order of calls matters: a draw puts the figure on
 * screen, an update swaps old points for new, and a last draw erases it.
 */
#include "EngineFixture.h"
#include "MatrixUtility.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Access = DeformerToolTestAccess;

class RotationAxesOverlayTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The points at the frame's current place, the figure not on screen.
        Access::engineUpdateOverlay(*tool);
        // Set after the update, so that no figure has been painted yet and the copy below is a
        // frame without one.
        members().axesVisible = true;
        clean = view.frame.copy();
    }

    QPoint projected(const Vector3D& framePoint)
    {
        // Goes through the axes matrix as the last update left it, so call this after the update.
        // The casts cut off fractions, and the exact comparisons below rely on the tool doing the
        // same.
        Vector3D scenePoint;
        MtrMultVector3DHom(members().axesMatrix, framePoint, &scenePoint);
        const Vector2D p = Transformer::getSceneTransformer()->sceneToViewPort(scenePoint);
        return QPoint(int(p.x), int(p.y));
    }

    QImage clean;
};

TEST_F(RotationAxesOverlayTest, PaintingTwiceRestoresTheFrameBitForBit)
{
    // Puts the figure on screen first, because the update erases at the old points: without this
    // draw it would leave a copy there.
    Access::engineDrawAxes(*tool);
    members().translationMatrix[12] = 20.0f;
    members().arcAngle = 2.5f;
    Access::engineUpdateOverlay(*tool);
    const QImage once = view.frame.copy();
    EXPECT_NE(once, clean);
    Access::engineDrawAxes(*tool);
    EXPECT_EQ(view.frame, clean);

    // An update erases at the old points and paints at the new ones.
    Access::engineDrawAxes(*tool);
    members().translationMatrix[13] = 40.0f;
    Access::engineUpdateOverlay(*tool);
    Access::engineDrawAxes(*tool);
    EXPECT_EQ(view.frame, clean);
}

TEST_F(RotationAxesOverlayTest, PointsFollowTheFrameEvenWhileHidden)
{
    form->ShowRotationAxesCheckBox->setChecked(false);
    members().translationMatrix[12] = 30.0f;
    MtrCreateRotation4x4fc(0.7f, 1, 1, 0, members().rotationMatrix);
    members().arcAngle = 1.5707964f;
    Access::engineUpdateOverlay(*tool);
    EXPECT_EQ(view.frame, clean) << "hidden: nothing painted";

    // References to the tool's own polygons, so the arc checks after the second update see the new
    // points.
    const QPolygon& axes = members().axesPoints;
    const QPolygon& arc = members().angleArcPoints;
    EXPECT_EQ(axes.point(0), projected(Vector3D(0, 0, 0)));
    EXPECT_EQ(axes.point(1), projected(Vector3D(100, 0, 0)));
    EXPECT_EQ(axes.point(2), projected(Vector3D(0, 100, 0)));
    EXPECT_EQ(axes.point(3), projected(Vector3D(0, 0, 100)));
    // Point 0 is the arc's centre, 30 up the z axis; points 1 to 19 run along a radius of 50.
    EXPECT_EQ(arc.point(0), projected(Vector3D(0, 0, 30)));
    EXPECT_EQ(arc.point(1), projected(Vector3D(50, 0, 30)));
    // A quarter disc: the arc ends on the frame's y axis.
    const QPoint end = projected(Vector3D(50 * std::cos(1.5707964f), 50 * std::sin(1.5707964f), 30));
    EXPECT_LE((arc.point(19) - end).manhattanLength(), 1);
    EXPECT_EQ(arc.size(), 20);

    // An angle of 0 collapses the arc onto one point.
    members().arcAngle = 0.0f;
    Access::engineUpdateOverlay(*tool);
    for (int i = 2; i < 20; ++i)
        EXPECT_EQ(arc.point(i), arc.point(1));

    // Checking the box again shows the figure at the current points.
    form->ShowRotationAxesCheckBox->setChecked(true);
    Access::engineDrawAxes(*tool);
    EXPECT_NE(view.frame, clean);
}

TEST_F(RotationAxesOverlayTest, NothingIsPaintedUntilTheAxesAreShown)
{
    members().axesVisible = false;
    Access::engineUpdateOverlay(*tool);
    EXPECT_EQ(view.frame, clean);
}

TEST_F(RotationAxesOverlayTest, PointsBehindTheCameraStillGiveScreenPoints)
{
    Access::engineDrawAxes(*tool);
    members().translationMatrix[14] = 600.0f;
    Access::engineUpdateOverlay(*tool);
    Access::engineDrawAxes(*tool);
    EXPECT_EQ(view.frame, clean);
}

// The first middle press of rotation mode shows the figure once, at the new place only.
TEST_F(RotationAxesOverlayTest, ShowingTheAxesLeavesNoStrayCopyAtTheOldPoints)
{
    addStrip();
    tool->selectTool();
    // SetUp turned the flag on; selecting the tool has to turn it off again, or the press below
    // would not be the first showing.
    ASSERT_FALSE(members().axesVisible);
    members().currentItemId = members().rotationItemId;
    QMouseEvent hover = mouseEvent(QEvent::MouseMove, 300, 200, Qt::NoButton, Qt::NoButton);
    tool->handleMouseMoveEvent(&hover);
    // The hover has already painted the cursor, and the press comes at the same position, so the
    // axes are the one difference between the frames.
    const QImage withCursor = view.frame.copy();
    QMouseEvent pressEvent = mouseEvent(QEvent::MouseButtonPress, 300, 200, Qt::MiddleButton, Qt::MiddleButton);
    tool->handleMousePressEvent(&pressEvent);
    ASSERT_TRUE(members().axesVisible);
    EXPECT_NE(view.frame, withCursor);
    Access::engineDrawAxes(*tool);
    EXPECT_EQ(view.frame, withCursor);
    tool->deselectTool();
}

} // namespace
