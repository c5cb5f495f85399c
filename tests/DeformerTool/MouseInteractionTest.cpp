/*
 * Sends hand-made mouse events to the tool and checks what buttons, modifiers and modes do to the
 * surfels, the footprint and the rotation frame. The fixture puts a strip under the cursor and
 * selects the tool; the tests then send moves, presses and releases and read the tool's state back
 * through members(). A hovering move comes before the press, because in rotation mode the press
 * acts where the cursor last hovered and not at its own coordinates. The renderer's background and
 * plane normal set what that hover finds, so they are changed before the move.
 */
#include "EngineFixture.h"
#include "OrthoMapper.h"
#include "StatusBar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Access = DeformerToolTestAccess;

// The tolerance is absolute and applies to each component alone, so callers whose expected length
// grows with the z scale multiply the tolerance by it too.
void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The matrices are stored column by column, four floats each, and the fourth float is dropped.
// Column 3 is elements 12, 13 and 14, the translation.
Vector3D columnOf(const float* m, int column)
{
    return Vector3D(m[4 * column], m[4 * column + 1], m[4 * column + 2]);
}

// The strip in the plane z = 0 of the view, the tool selected with its footprint over the strip.
class MouseInteractionTest : public EngineFixture
{
protected:
    // The strip has to be in the scene before the tool is selected. The assertion ends the test
    // early if selecting made no orthoMapper, since zScale() dereferences it. The handle is the
    // last surfel in collection order, and handleWeight() reads the last record, so the two match
    // only while that surfel owns the last record.
    void SetUp() override
    {
        EngineFixture::SetUp();
        strip = addStrip();
        tool->selectTool();
        ASSERT_NE(members().orthoMapper, nullptr);
        handle = surfelsOf(strip).back();
    }

    // Deselecting needs the tool and the scene alive, so it comes before the base class tears them
    // down.
    void TearDown() override
    {
        tool->deselectTool();
        EngineFixture::TearDown();
    }

    // Qt counts the pressed button among the held ones at a press, hence the union with before. A
    // left press while the right button is down arrives as button left, buttons left and right.
    void press(int x, int y, Qt::MouseButton button, Qt::MouseButtons before = Qt::NoButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event = mouseEvent(QEvent::MouseButtonPress, x, y, button, before | button, modifiers);
        tool->handleMousePressEvent(&event);
    }
    // Qt reports no causing button for a move, only the held ones; with the defaults this is a
    // plain hover.
    void move(int x, int y, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event = mouseEvent(QEvent::MouseMove, x, y, Qt::NoButton, held, modifiers);
        tool->handleMouseMoveEvent(&event);
    }
    // Qt leaves the released button out of the held ones. No modifier is sent either, so a drag
    // made with Shift or Ctrl ends here with a plain release.
    void release(int x, int y, Qt::MouseButton button)
    {
        QMouseEvent event = mouseEvent(QEvent::MouseButtonRelease, x, y, button, Qt::NoButton);
        tool->handleMouseReleaseEvent(&event);
    }

    // The handle's weight for its position, once the first step has filled the weights.
    float handleWeight() { return members().deformableSurfels->back().blendValues[0]; }
    // Read afresh at each call, because a middle drag changes it. Tests that compare against one
    // scale keep it in a local.
    float zScale() { return members().orthoMapper->getZScale(); }
    // Sets the current item directly instead of clicking the tool bar, and nothing sets it back:
    // the mode lasts until the end of the test.
    void useRotationMode() { members().currentItemId = members().rotationItemId; }

    // Neither pointer owns anything; SetUp renews both for each test.
    Object* strip = nullptr;
    SurfelInterface* handle = nullptr;
};

TEST_F(MouseInteractionTest, ContinuousDragStepsFollowTheVerticalMotionAlongTheNormalTakenAtThePress)
{
    // The splats shown; the editor's "preview while dragging" is on, as by default.
    ASSERT_TRUE(Configuration::getInstance()->isPreviewRendererEnabled());
    // Starts from the splats so that the switch to the points at the press can be seen.
    RendererManager::getInstance()->setPreviewRendererEnabled(false, false);
    move(400, 300);
    ASSERT_TRUE(members().cursorVisible);
    press(400, 300, Qt::LeftButton);
    EXPECT_TRUE(RendererManager::getInstance()->isPreviewRendererEnabled());
    const float scale = zScale();
    // In continuous mode the normal carries the z scale as its length, so an amount of 1 would
    // move a fully weighted surfel by one z scale.
    expectNear(members().toolNormal, Vector3D(0, 0, scale), 1e-4f * scale);
    EXPECT_EQ(handle->getPosition().z, 0.0f) << "no step at the press";

    // View y grows downwards: from 300 to 290 is 10 pixels up, and at 0.01 per pixel that gives an
    // amount of 0.1.
    move(400, 290, Qt::LeftButton);
    EXPECT_FLOAT_EQ(members().deformationAmount, 0.1f);
    // Guards the next check, which a weight of 0 would let pass with a handle that never moved.
    EXPECT_GT(handleWeight(), 0.3f);
    EXPECT_NEAR(handle->getPosition().z, 0.1f * scale * handleWeight(), 1e-4f * scale);
    // Each continuous step is measured from the move before it, so going back to 300 gives -0.1
    // and not 0.
    EXPECT_EQ(members().previousMouseY, 290);

    // Down again, with Shift held: still a continuous step, by the normal of the press.
    move(400, 300, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(members().deformationAmount, -0.1f);
    EXPECT_NEAR(handle->getPosition().z, 0.0f, 1e-4f * scale);

    // Created only now, so that it counts the signals of the release and none from the steps
    // before.
    SignalCount emitted;
    release(400, 300, Qt::LeftButton);
    EXPECT_FALSE(RendererManager::getInstance()->isPreviewRendererEnabled()) << "the splats are back";
    EXPECT_EQ(emitted.modified.count(), 0) << "no resampling, no signals";

    // Showing the points by choice: they stay after a drag.
    RendererManager::getInstance()->setPreviewRendererEnabled(true, false);
    form->previewRendererCheckBox->setChecked(false);
    // The check box decides what is shown during the drag, whatever was shown before. With it
    // cleared the press brings the splats, and the release restores the points.
    press(400, 300, Qt::LeftButton);
    EXPECT_FALSE(RendererManager::getInstance()->isPreviewRendererEnabled());
    release(400, 300, Qt::LeftButton);
    EXPECT_TRUE(RendererManager::getInstance()->isPreviewRendererEnabled());
}

TEST_F(MouseInteractionTest, DiscreteStepsAreFourZScalesAtThePressAndOneForEachPlainLeftMove)
{
    form->deformationDiscreteRadioButton->setChecked(true);
    move(400, 300);
    press(400, 300, Qt::LeftButton);
    const float scale = zScale();
    // Here the amount itself holds the scale. The handle moves by 4 scales times its weight, so
    // the scale must not enter a second time through the normal's length.
    EXPECT_FLOAT_EQ(members().deformationAmount, 4.0f * scale);
    EXPECT_NEAR(handle->getPosition().z, 4.0f * scale * handleWeight(), 1e-4f * scale);
    const float afterPress = handle->getPosition().z;

    // A move of 200 pixels still adds a single scale: the distance does not count, and the stored
    // mouse position stays at the press.
    move(400, 100, Qt::LeftButton);
    EXPECT_NEAR(handle->getPosition().z, afterPress + scale * handleWeight(), 1e-3f * scale);
    EXPECT_EQ(members().previousMouseY, 300);
    const float afterMove = handle->getPosition().z;
    // Unlike in continuous mode, a modifier held during the move suppresses the step, so the
    // height must be exactly equal.
    move(400, 120, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(handle->getPosition().z, afterMove);
}

// A press with a modifier starts no step of its own, but the drag it begins deforms in continuous
// mode, along the tool normal of the last plain press.
TEST_F(MouseInteractionTest, ALeftDragBegunWithAModifierDeformsAlongTheNormalOfTheLastPlainPress)
{
    move(400, 300);
    press(400, 300, Qt::LeftButton);
    const Vector3D normal = members().toolNormal;
    release(400, 300, Qt::LeftButton);
    for (const Qt::KeyboardModifiers modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        // The handle climbs with each modifier's drag, so every pass compares with its own start
        // and not with 0.
        const float z = handle->getPosition().z;
        press(400, 300, Qt::LeftButton, Qt::NoButton, modifier);
        EXPECT_EQ(members().toolNormal, normal);
        move(400, 290, Qt::LeftButton, modifier);
        EXPECT_FLOAT_EQ(members().deformationAmount, 0.1f);
        EXPECT_GT(handle->getPosition().z, z) << "the handle went up";
        release(400, 290, Qt::LeftButton);
        // Hovers back to the start, since the drag ended at 290 and the next press is again at
        // 300.
        move(400, 300);
    }
}

TEST_F(MouseInteractionTest, PressesThatMustDoNothing)
{
    const struct
    {
        const char* name;
        bool background;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons alreadyHeld;
    } cases[] = {
        {"left with Shift", false, Qt::ShiftModifier, Qt::NoButton},
        {"left with Ctrl", false, Qt::ControlModifier, Qt::NoButton},
        {"left while right is held", false, Qt::NoModifier, Qt::RightButton},
        {"left over the background", true, Qt::NoModifier, Qt::NoButton},
    };
    // In discrete mode the press itself makes a step, so a press wrongly accepted would show at
    // once in the handle's height.
    form->deformationDiscreteRadioButton->setChecked(true);
    for (const auto& c : cases) {
        renderer.background = c.background;
        move(400, 300);
        // A marker no accepted press would leave in place: the surface normal here points along z.
        members().toolNormal = Vector3D(9, 9, 9);
        SignalCount emitted;
        press(400, 300, Qt::LeftButton, c.alreadyHeld, c.modifiers);
        EXPECT_EQ(members().toolNormal, Vector3D(9, 9, 9)) << c.name;
        EXPECT_EQ(emitted.modified.count(), 0) << c.name;
        EXPECT_EQ(handle->getPosition().z, 0.0f) << c.name;
    }
}

// A left drag that starts beside the surface moves nothing, not even along the normal of some
// earlier press, in either mode; the next press on the surface deforms again.
TEST_F(MouseInteractionTest, ALeftDragThatDidNotStartOnTheSurfaceDoesNothing)
{
    // A complete drag first, so that a normal and weights from an earlier press exist and could be
    // wrongly used again.
    move(400, 300);
    press(400, 300, Qt::LeftButton);
    move(400, 290, Qt::LeftButton);
    release(400, 290, Qt::LeftButton);
    const std::vector<Vector3D> before = positionsOf(strip);
    // With both on, a drag wrongly taken as started could also show up as splits, faired positions
    // or a signal.
    form->dynamicResamplingCheckBox->setChecked(true);
    form->automaticFairingCheckbox->setChecked(true);
    for (QRadioButton* mode : {form->deformationContinuousRadioButton, form->deformationDiscreteRadioButton}) {
        mode->setChecked(true);
        renderer.background = true;
        move(400, 300);
        SignalCount emitted;
        press(400, 300, Qt::LeftButton);
        // The surface is back under the cursor before the first move, so only the press can be
        // what keeps the drag idle through its 20 moves.
        renderer.background = false;
        for (int y = 295; y >= 200; y -= 5)
            move(400, y, Qt::LeftButton);
        release(400, 200, Qt::LeftButton);
        EXPECT_EQ(positionsOf(strip), before) << mode->objectName().toStdString();
        EXPECT_EQ(emitted.modified.count(), 0) << mode->objectName().toStdString();
    }
    // The boxes stay on; this shows that the refusal ends with the drag it belonged to.
    form->deformationContinuousRadioButton->setChecked(true);
    move(400, 300);
    press(400, 300, Qt::LeftButton);
    move(400, 290, Qt::LeftButton);
    EXPECT_NE(positionsOf(strip), before);
}

TEST_F(MouseInteractionTest, MiddleDragReshapesTheFootprintByTheDisplacementSinceThePress)
{
    move(400, 300);
    const float before = zScale();
    press(400, 300, Qt::MiddleButton);
    // Both moves are measured from the press at 300, so the second gives exp(0.01 * 20) =
    // exp(0.2), about 1.22. Adding move to move would give 0.1 + 0.2 and so exp(0.3), about 1.35.
    move(400, 290, Qt::MiddleButton);
    move(400, 280, Qt::MiddleButton);
    EXPECT_EQ(members().previousMouseY, 300);
    EXPECT_NEAR(zScale() / before, std::exp(0.2f), 1e-3f) << "up grows it";
    EXPECT_EQ(members().mousePosition, Vector2D(400, 300)) << "adjusting is not hovering";
}

TEST_F(MouseInteractionTest, RightPressResamplesEvenWithResamplingOff)
{
    ASSERT_FALSE(form->dynamicResamplingCheckBox->isChecked());
    // An axis of 3 against one of 0.5 is a ratio of 6, which gives the resampling a surfel to
    // split.
    Scene::getInstance()->setSurfelTangentAxes(surfelsOf(strip)[80], Vector3D(3, 0, 0), Vector3D(0, 0.5f, 0), false);
    const unsigned int before = members().nOfDeformableSurfels;
    move(400, 300);
    SignalCount emitted;
    // A marker text: it is still there after the drag only if nothing else was shown.
    StatusBar::getInstance()->showMessage("before", -1);
    press(400, 300, Qt::RightButton);
    EXPECT_GT(members().nOfDeformableSurfels, before);
    EXPECT_GE(emitted.frames.count(), 1);
    // The drag scales the step and says nothing.
    move(400, 280, Qt::RightButton);
    EXPECT_EQ(StatusBar::getInstance()->getMessage().toStdString(), "before");
}

TEST_F(MouseInteractionTest, RotationModePressesPlaceTheCentreAndTheMiddleOneOrientsTheFrame)
{
    Vector3D tilted(0.3f, 0.0f, 1.0f);
    tilted.normalize();
    renderer.planeNormal = tilted;
    // With the normal at about (0.287, 0, 0.958), u is about (0.958, 0, -0.287). Both are unit
    // vectors, and u cross v gives the normal, so the three form a right-handed frame.
    const Vector3D u(tilted.z, 0, -tilted.x), v(0, 1, 0);
    useRotationMode();

    // Hover and press are at different places on purpose: the centre must come from (300, 200),
    // the hovered point.
    move(300, 200);
    press(500, 100, Qt::LeftButton);
    const Vector3D centre = Transformer::getSceneTransformer()->viewPortToScene(
        Vector2D(300, 200), renderer.getDepth(300, 200));
    expectNear(columnOf(members().translationMatrix, 3), centre, 1e-3f);
    EXPECT_EQ(columnOf(members().rotationMatrix, 2), Vector3D(0, 0, 1)) << "a left press only moves the centre";
    EXPECT_FALSE(members().axesVisible);

    // The normal becomes the z axis without a modifier or with Alt, the x axis with Ctrl and the y
    // axis with Shift. The rows are cyclic shifts of u, v, normal, so no case mirrors the frame.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        Vector3D x, y, z;
    } cases[] = {
        {Qt::NoModifier, u, v, tilted},
        {Qt::ControlModifier, tilted, u, v},
        {Qt::ShiftModifier, v, tilted, u},
        {Qt::AltModifier, u, v, tilted},
    };
    for (const auto& c : cases) {
        move(410, 260);
        press(410, 260, Qt::MiddleButton, Qt::NoButton, c.modifiers);
        expectNear(columnOf(members().rotationMatrix, 0), c.x, 2e-3f);
        expectNear(columnOf(members().rotationMatrix, 1), c.y, 2e-3f);
        expectNear(columnOf(members().rotationMatrix, 2), c.z, 2e-3f);
        EXPECT_TRUE(members().axesVisible);
        // The overlay's matrix follows the frame.
        EXPECT_EQ(members().axesMatrix[8], members().rotationMatrix[8]);
    }
}

TEST_F(MouseInteractionTest, RotationModeRightDragsEditTheFrameByTheirExactState)
{
    useRotationMode();
    const float arc = members().arcAngle;
    move(400, 300);
    press(400, 300, Qt::RightButton);

    // Each move is measured from the one before. Shift: 10 pixels down at 0.04 each add 0.4 to the
    // arc. Alt: 5 pixels down at 2 each give z = 10. Ctrl: 3 pixels right and 2 up give x = 3 and
    // y = 2.
    move(400, 310, Qt::RightButton, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(members().arcAngle, arc + 0.4f);
    move(400, 315, Qt::RightButton, Qt::AltModifier);
    EXPECT_FLOAT_EQ(members().translationMatrix[14], 10.0f);
    move(403, 313, Qt::RightButton, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(members().translationMatrix[12], 3.0f);
    EXPECT_FLOAT_EQ(members().translationMatrix[13], 2.0f);
    move(450, 320, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FLOAT_EQ(members().arcAngle, arc + 0.4f) << "no action for other states";
    // If the ignored move did not store its position, the next drag would start from 403 and jump.
    EXPECT_EQ(members().previousMouseX, 450) << "the position follows every move";
    EXPECT_EQ(columnOf(members().rotationMatrix, 0), Vector3D(1, 0, 0));

    move(480, 320, Qt::RightButton);
    EXPECT_NE(columnOf(members().rotationMatrix, 0), Vector3D(1, 0, 0)) << "the trackball turns the frame";
    EXPECT_NEAR(columnOf(members().rotationMatrix, 0).getLength(), 1.0f, 1e-5f);

    // Without a view port the trackball is not asked.
    Configuration::getInstance()->setViewPortSize(QSize(0, 0));
    float before[16];
    std::copy(members().rotationMatrix, members().rotationMatrix + 16, before);
    move(500, 350, Qt::RightButton);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(members().rotationMatrix[i], before[i]);
    // A division by the empty view port would show here as infinity or NaN.
    EXPECT_TRUE(std::isfinite(members().axesMatrix[0]));
}

TEST_F(MouseInteractionTest, StepAngleIsTheTypedRadiansTimesTheAmountAndNonNumbersTurnNothing)
{
    form->deformationRotationCheckBox->setChecked(true);
    members().deformationAmount = 0.5f;
    members().toolNormal = Vector3D(0, 0, 2);
    // The amount of 0.5 halves both the angle and the normal: 3.0 becomes 1.5, and (0, 0, 2)
    // becomes (0, 0, 1). 1e60 is finite as a double but beyond a float's range, so it counts as no
    // number. Rejected text gives angle 0 while rotation stays enabled.
    const struct
    {
        const char* text;
        float angle;
    } cases[] = {{"3.0", 1.5f}, {"-1", -0.5f}, {"abc", 0.0f}, {"", 0.0f}, {"nan", 0.0f}, {"inf", 0.0f}, {"1e60", 0.0f}};
    for (const auto& c : cases) {
        form->deformationAngleLineEdit->setText(c.text);
        const HandleTransformation step = Access::engineStep(*tool);
        EXPECT_FLOAT_EQ(step.angle, c.angle) << c.text;
        EXPECT_TRUE(step.translationEnabled);
        EXPECT_TRUE(step.rotationEnabled);
        EXPECT_EQ(step.translation, Vector3D(0, 0, 1));
    }
    // The initial frame: the scene's z axis through the scene origin, in object space.
    const HandleTransformation step = Access::engineStep(*tool);
    expectNear(step.rotationCentre, Vector3D(0, 0, 0), 1e-5f);
    expectNear(step.rotationAxis, Vector3D(0, 0, 1), 1e-6f);
    // The triple product is 1 only for a right-handed frame when the vectors are of unit length; a
    // swapped U and V would give -1 and turn the surface the other way.
    EXPECT_NEAR(Vector3D::dotProduct(Vector3D::crossProduct(step.rotationPlaneU, step.rotationPlaneV), step.rotationAxis),
                1.0f, 1e-6f);
}

TEST_F(MouseInteractionTest, DuringTheGlobalTransformationAPressOnlyPicksTheRenderer)
{
    tool->setGlobalTransformationActive(true);
    RendererManager::getInstance()->setPreviewRendererEnabled(false, false);
    move(400, 300);
    press(400, 300, Qt::LeftButton);
    EXPECT_TRUE(RendererManager::getInstance()->isPreviewRendererEnabled());
    EXPECT_EQ(members().previousMouseX, 400);
    move(400, 250, Qt::LeftButton);
    EXPECT_EQ(handle->getPosition().z, 0.0f);
    // The press stored 300 and the move leaves it, although a continuous drag would have followed
    // to 250.
    EXPECT_EQ(members().previousMouseY, 300);
    release(400, 250, Qt::LeftButton);
    EXPECT_FALSE(RendererManager::getInstance()->isPreviewRendererEnabled());
    // Cleared before TearDown deselects the tool.
    tool->setGlobalTransformationActive(false);
}

} // namespace

// Events from far outside the view become pixels by a clamp: no button, modifier or mode can make
// the tool's integer arithmetic overflow (the sanitizer pass stops at any), nor the surface leave
// the finite numbers.
TEST_F(MouseInteractionTest, EventsFromFarOutsideTheViewOverflowNothing)
{
    // The fixture's helpers take int coordinates, which cannot hold these positions, so the events
    // are built from QPointF directly.
    const auto send = [this](QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held,
                             Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(type, at, at, button, held, modifiers);
        if (type == QEvent::MouseButtonPress)
            tool->handleMousePressEvent(&event);
        else if (type == QEvent::MouseMove)
            tool->handleMouseMoveEvent(&event);
        else
            tool->handleMouseReleaseEvent(&event);
    };
    // The first point lies just outside 32-bit integers, 4e18 fits only in 64 bits, and -1e300
    // fits in no integer type.
    const QPointF far[] = {{-3e9, 5e9}, {4e18, 0}, {400, -1e300}};
    // Rotation comes second because the mode is not switched back.
    for (const bool rotation : {false, true}) {
        if (rotation)
            useRotationMode();
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
            for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                          Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier)})
                for (const QPointF& at : far) {
                    move(400, 300);
                    send(QEvent::MouseButtonPress, QPointF(400, 300), button, button, modifiers);
                    send(QEvent::MouseMove, at, Qt::NoButton, button, modifiers);
                    // Jumping to the opposite point makes the difference between two successive
                    // positions as large as it can get, which is where a subtraction would
                    // overflow.
                    send(QEvent::MouseMove, -at, Qt::NoButton, button, modifiers);
                    send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
                }
    }
    for (const SurfelInterface* s : surfelsOf(strip))
        ASSERT_TRUE(s->getPosition().isFinite() && s->getNormal().isFinite());
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(std::isfinite(members().rotationMatrix[i]) && std::isfinite(members().translationMatrix[i])) << i;
}
