/*
 * Sends key events straight to the tool's handlers and checks which command ran by the trace it
 * leaves on one deformable surfel, the collection, the form or the status bar. The fixture
 * prepares the surfel, its record and its original so that undo, fairing and interpolation each
 * give a different result. The table tests rebuild the whole fixture for every row, because a
 * command changes the state the next row relies on. The later tests look closely at undo, also
 * after a split, and at key releases.
 */
#include "MaintenanceFixture.h"
#include "StatusBar.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

using Access = DeformerToolTestAccess;

// A fixed surfel at 0, a deformable one at 0.4 and a fixed one at 1, so that fairing moves the
// middle one; its record holds another set-up geometry, originals another colour, and the
// zombie box is checked: every command leaves its own trace.
class KeyCommandTest : public MaintenanceFixture
{
protected:
    // Only the middle surfel lacks the fixed flag, so it is record 0. Resampling is switched on
    // before originalColors is written, as that array has to exist by then. With one interpolation
    // neighbour the surfel takes the green unblended; with two fairing neighbours it feels both
    // fixed ends, and the nearer one at 0 pushes it towards 1.
    void SetUp() override
    {
        MaintenanceFixture::SetUp();
        collection = addObject({surfelAt(Vector3D(0, 0, 0), {0.1f, 0, 0}, {0, 0.1f, 0}, 0xff000000u, 1),
                                surfelAt(Vector3D(0.4f, 0, 0), {0.1f, 0, 0}, {0, 0.1f, 0}, 0xff000000u),
                                surfelAt(Vector3D(1, 0, 0), {0.1f, 0, 0}, {0, 0.1f, 0}, 0xff000000u, 1)});
        buildRecords();
        Access::maintenanceToggleResampling(*tool, true);
        members().originalColors[0] = 0xff00ff00u;
        record(0).position = Vector3D(0.5f, 0, 0);
        record(0).axisOne = Vector3D(0, 0.2f, 0);
        record(0).axisTwo = Vector3D(0.2f, 0, 0);
        form->fairingneighborsSpinBox->setValue(2);
        form->interpolationNeighborsSpinBox->setValue(1);
        form->showZombiesCheckBox->setChecked(true);
        // Checked before the box is connected, so that this change does not run the resampling
        // switch a second time.
        form->dynamicResamplingCheckBox->setChecked(true);
        // The tool is not selected: the check boxes reach their slots through these.
        connect(form->previewRendererCheckBox);
        connect(form->dynamicResamplingCheckBox);
    }

    // The tool is the context object, so the connection ends when TearDown destroys it and the
    // lambda cannot reach a tool that is gone. A box emits toggled only when its state really
    // changes.
    void connect(QCheckBox* box)
    {
        QObject::connect(box, &QCheckBox::toggled, tool.get(), [this, box](bool on) {
            if (box == form->previewRendererCheckBox)
                members().previewRendererEnabled = on;
            else
                Access::maintenanceToggleResampling(*tool, on);
        });
    }

    void press(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        tool->handleKeyPressEvent(&event);
    }

    // Looked up through the record on each call, because the table tests replace the object and
    // its records between rows.
    SurfelInterface* middle() { return record(0).surfel; }

    SurfelCollection* collection = nullptr;
};

enum class Effect { Undo, Fairing, Interpolation, PreviewFlipped, ResamplingFlipped, Zombies };

// Each check compares the presence of one trace with the row's effect, so a row proves both that
// its own command ran and that the other five did not. Undo needs exactly Ctrl: with Shift or Alt
// added, Z is the zombie command again.
TEST_F(KeyCommandTest, ControlZAloneUndoesAndEveryOtherLetterCommandIgnoresTheModifiers)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const struct
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        Effect effect;
    } cases[] = {
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, Effect::Undo},
        {"Z", Qt::Key_Z, none, Effect::Zombies},
        {"Shift+Z", Qt::Key_Z, Qt::ShiftModifier, Effect::Zombies},
        {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, Effect::Zombies},
        {"Ctrl+Alt+Z", Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, Effect::Zombies},
        {"F", Qt::Key_F, none, Effect::Fairing},
        {"Shift+F", Qt::Key_F, Qt::ShiftModifier, Effect::Fairing},
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, Effect::Fairing},
        {"I", Qt::Key_I, none, Effect::Interpolation},
        {"Ctrl+Alt+I", Qt::Key_I, Qt::ControlModifier | Qt::AltModifier, Effect::Interpolation},
        {"P", Qt::Key_P, none, Effect::PreviewFlipped},
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier, Effect::PreviewFlipped},
        {"R", Qt::Key_R, none, Effect::ResamplingFlipped},
        {"Shift+R", Qt::Key_R, Qt::ShiftModifier, Effect::ResamplingFlipped},
    };
    for (const auto& c : cases) {
        // The test framework has already run SetUp once, so the row tears that down first; its
        // closing TearDown then matches the last SetUp here. The signal spies are created
        // afterwards and miss what the set-up emits.
        TearDown();
        SetUp();
        const bool preview = members().previewRendererEnabled;
        SignalCount emitted;
        press(c.key, c.modifiers);
        const Effect e = c.effect;
        EXPECT_EQ(middle()->getPosition() == Vector3D(0.5f, 0, 0), e == Effect::Undo) << c.name;
        // The window around 0.42 leaves out both the starting place, 0.4, and the place undo
        // restores, 0.5.
        EXPECT_EQ(middle()->getPosition().x > 0.41f && middle()->getPosition().x < 0.43f, e == Effect::Fairing)
            << c.name;
        EXPECT_EQ(middle()->getDiffuseColor() == 0xff00ff00u, e == Effect::Interpolation) << c.name;
        EXPECT_EQ(members().previewRendererEnabled != preview, e == Effect::PreviewFlipped) << c.name;
        EXPECT_EQ(form->previewRendererCheckBox->isChecked(), members().previewRendererEnabled) << c.name;
        EXPECT_EQ(!members().dynamicResamplingEnabled, e == Effect::ResamplingFlipped) << c.name;
        EXPECT_EQ(collection->getNofSurfels() == 4u, e == Effect::Zombies) << c.name;
        if (e == Effect::Undo) {
            EXPECT_EQ(emitted.modified.count(), 1);
            EXPECT_EQ(emitted.modified.at(0).at(0).toBool(), true);
            EXPECT_EQ(emitted.frames.count(), 1);
        }
    }
}

// The commands say nothing in the status bar: the switches and the zombies keep what it showed, and
// fairing and interpolation, which show their progress while they run, clear it when done.
TEST_F(KeyCommandTest, TheCommandsAreSilent)
{
    const struct
    {
        const char* name;
        int key;
        const char* left;
    } cases[] = {
        {"R", Qt::Key_R, "before"}, {"P", Qt::Key_P, "before"}, {"Z", Qt::Key_Z, "before"},
        {"F", Qt::Key_F, ""},       {"I", Qt::Key_I, ""},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        StatusBar::getInstance()->showMessage("before", -1);
        press(c.key, Qt::NoModifier);
        EXPECT_EQ(StatusBar::getInstance()->getMessage().toStdString(), c.left) << c.name;
    }
}

TEST_F(KeyCommandTest, PTwiceReturnsToTheFirstStateAndOtherKeysDoNothing)
{
    press(Qt::Key_P, Qt::NoModifier);
    press(Qt::Key_P, Qt::NoModifier);
    EXPECT_TRUE(members().previewRendererEnabled);
    EXPECT_TRUE(form->previewRendererCheckBox->isChecked());

    // Created after the two presses of P, so it counts only what the keys without a command emit.
    SignalCount emitted;
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Y, Qt::NoModifier);
    EXPECT_EQ(middle()->getPosition(), Vector3D(0.4f, 0, 0));
    EXPECT_EQ(collection->getNofSurfels(), 3u);
    EXPECT_EQ(emitted.modified.count(), 0);
}

// Undo restores position and axes, derives the normal from them, and leaves colour and flags.
TEST_F(KeyCommandTest, UndoPutsEveryRecordBackAndParallelAxesGiveAZeroNormal)
{
    middle()->setDiffuseColor(0xff0000ffu);
    middle()->setFlagOn(4, true);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(middle()->getPosition(), Vector3D(0.5f, 0, 0));
    EXPECT_EQ(middle()->getTangentAxisOne(), Vector3D(0, 0.2f, 0));
    EXPECT_EQ(middle()->getTangentAxisTwo(), Vector3D(0.2f, 0, 0));
    // The record's axes are swapped against the surfel's: (0, 0.2, 0) x (0.2, 0, 0) = (0, 0,
    // -0.04), which normalises to -1 along z. A normal left over from before would still be +1.
    EXPECT_FLOAT_EQ(middle()->getNormal().z, -1.0f);
    EXPECT_EQ(middle()->getDiffuseColor(), 0xff0000ffu);
    EXPECT_TRUE(middle()->isFlagOn(4));

    // Opposite directions count as parallel too: the cross product is zero, and the normal has to
    // come out as zero, not as the NaN of a division by zero length.
    record(0).axisTwo = Vector3D(0, -0.4f, 0);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(middle()->getNormal(), Vector3D(0, 0, 0));

    // Without records only the signals go out.
    members().nOfDeformableSurfels = 0;
    SignalCount emitted;
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(emitted.modified.count(), 1);
    EXPECT_EQ(emitted.frames.count(), 1);
}

// The halves of a split go back to the halves of the set-up surfel.
TEST_F(KeyCommandTest, UndoAfterASplitPutsBothHalvesOnTheirShareOfTheSetUpSurfel)
{
    // Replaces the swapped geometry from SetUp, so that the record describes the surfel as it
    // stood before the stretch.
    record(0).position = Vector3D(0.4f, 0, 0);
    record(0).axisOne = Vector3D(0.1f, 0, 0);
    record(0).axisTwo = Vector3D(0, 0.1f, 0);
    // A deformation stretched the surfel along x and moved it.
    Scene::getInstance()->setSurfelPosition(middle(), Vector3D(0.4f, 1, 0), false);
    Scene::getInstance()->setSurfelTangentAxes(middle(), Vector3D(0.3f, 0, 0), Vector3D(0, 0.1f, 0), false);
    // Axis one has grown from 0.1 to 0.3, enough for one split at 2.0. The assertion after it
    // keeps the loop below from reading a second record that is not there.
    Access::maintenanceResample(*tool, 2.0f);
    ASSERT_EQ(members().nOfDeformableSurfels, 2u);

    press(Qt::Key_Z, Qt::ControlModifier);
    // The set-up axis of 0.1 is shared as 0.05 each, and the centres lie half of that to either
    // side of 0.4: 0.4 - 0.025 = 0.375 and 0.4 + 0.025 = 0.425. Axis two is not split and keeps
    // 0.1, and y = 0 shows that the move to 1 is undone.
    const struct
    {
        unsigned int index;
        float x;
    } halves[] = {{0, 0.375f}, {1, 0.425f}};
    for (const auto& h : halves) {
        const SurfelInterface* s = record(h.index).surfel;
        EXPECT_FLOAT_EQ(s->getPosition().x, h.x) << h.index;
        EXPECT_EQ(s->getPosition().y, 0.0f) << h.index;
        EXPECT_FLOAT_EQ(s->getTangentAxisOne().x, 0.05f) << h.index;
        EXPECT_FLOAT_EQ(s->getTangentAxisTwo().y, 0.1f) << h.index;
        EXPECT_FLOAT_EQ(s->getNormal().z, 1.0f) << h.index;
    }
}

TEST_F(KeyCommandTest, ReleasesArePassedOn)
{
    for (int key : {int(Qt::Key_Z), int(Qt::Key_F), int(Qt::Key_A)}) {
        QKeyEvent event(QEvent::KeyRelease, key, Qt::ControlModifier);
        // Accepted explicitly, so that the flag can only be cleared by the handler ignoring the
        // event. Z and F are included because their presses are commands, while their releases
        // must still go on.
        event.accept();
        tool->handleKeyReleaseEvent(&event);
        EXPECT_FALSE(event.isAccepted()) << key;
    }
}

} // namespace
