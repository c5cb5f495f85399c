// Edit > Preferences: each choice takes effect at once in the running editor, is stored in the
// settings file, and is what the next session starts with; stored values that make no sense give
// way to the defaults with a warning.
#include "EditHistory.h"
#include "FrameBuffer.h"
#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "PointRenderer.h"
#include "RenderView.h"
#include "SceneLight.h"
#include "Scene.h"
#include "SplatRenderer.h"
#include "RendererManager.h"
#include "StatusBar.h"
#include "TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Changes preferences in a real main window through its dialog and checks that each choice shows
// in the running editor, in the settings and in the next window. A second session is imitated in
// the same process by destroying the window and opening another. The renderer, background, light,
// edit history and scene are shared state that outlives a window, so the fixture gives each test a
// settings folder of its own before a window exists and puts the shared state back afterwards. The
// stored-values test writes bad settings directly and loads them without the dialog.
class PreferencesTest : public ::testing::Test
{
protected:
    // A settings file of this test's own: tests run side by side in processes of their own.
    void SetUp() override
    {
        testApplication();
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(settingsFolder.isValid());
        // The path counts only for QSettings objects made after this call, so it is set before
        // anything is cleared or a window reads its preferences.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
        QSettings().clear();
    }

    void TearDown() override
    {
        // The window goes first, so that anything it does while closing comes before the settings
        // are cleared and the shared values are reset.
        window.reset();
        QSettings().clear();
        // Test mode is still on, so this location is Qt's test folder and not the user's own
        // settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        FrameBuffer::setBackgroundColors(FrameBuffer::defaultBackgroundTop, FrameBuffer::defaultBackgroundBottom);
        SceneLight::setMode(SceneLight::Mode::headlight);
        EditHistory::getInstance()->setMemoryBudget(EditHistory::getDefaultMemoryBudget());
        Scene::getInstance()->removeAllObjects();
    }

    void openWindow()
    {
        window = std::make_unique<MainWindow>();
        window->setFileDialogFolder(QString());
        window->getRenderView()->setFixedSize(200, 150);
        window->show();
        Scene::getInstance()->removeAllObjects();
    }

    // Opens Edit > Preferences as a user does, lets change work on its controls, and closes it.
    void inPreferencesDialog(const std::function<void(PreferencesDialog&)>& change)
    {
        bool found = false;
        // trigger() does not return while the modal dialog is open, so the work is queued
        // beforehand and runs in the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            found = true;
            change(*dialog);
            // Closing by reject ends that loop and lets trigger() return. It also means that a
            // choice which lasts cannot have waited for an OK.
            dialog->reject();
        });
        window->findChild<QAction*>("preferencesAction")->trigger();
        EXPECT_TRUE(found) << "the dialog did not show";
    }

    QTemporaryDir settingsFolder;
    std::unique_ptr<MainWindow> window;
};

TEST_F(PreferencesTest, EachChoiceTakesEffectAtOnceAndTheNextSessionStartsWithIt)
{
    openWindow();
    const auto* splats = static_cast<const SplatRenderer*>(RendererManager::getInstance()->getMainRenderer());
    // Starting from smooth makes the later switch to flat a real change.
    ASSERT_EQ(splats->getShading(), SplatRenderer::Shading::smooth);
    const QRgb top = qRgb(200, 10, 20), bottom = qRgb(5, 90, 250);
    inPreferencesDialog([&](PreferencesDialog& dialog) {
        auto* budget = dialog.findChild<QSpinBox*>("historyBudgetSpinBox");
        ASSERT_TRUE(budget);
        budget->setValue(64);
        // The preference counts megabytes and the history bytes: 64 << 20 is 67108864.
        EXPECT_EQ(EditHistory::getInstance()->getMemoryBudget(), std::size_t(64) << 20);
        dialog.findChild<QComboBox*>("lightComboBox")->setCurrentIndex(1);
        EXPECT_EQ(SceneLight::getMode(), SceneLight::Mode::fixed);
        dialog.findChild<QSpinBox*>("previewPointSizeSpinBox")->setValue(7);
        EXPECT_EQ(static_cast<const PointRenderer*>(RendererManager::getInstance()->getPreviewRenderer())->getPointSize(), 7);
        dialog.findChild<QComboBox*>("shadingComboBox")->setCurrentIndex(1);
        EXPECT_EQ(splats->getShading(), SplatRenderer::Shading::flat);
        EXPECT_TRUE(window->findChild<QAction*>("flatShadingAction")->isChecked()) << "the menu shows it";
        // The colour dialog's choice, as it hands it over.
        Preferences chosen = dialog.getPreferences();
        chosen.backgroundTop = top;
        chosen.backgroundBottom = bottom;
        dialog.setPreferences(chosen);
        window->getRenderView()->renderNow();
        const QImage frame = window->getRenderView()->getFrame();
        // The scene is empty, so the first and last rows show bare background, and they must hold
        // the two chosen colours exactly, not a blend.
        EXPECT_EQ(frame.pixel(10, 0), top);
        EXPECT_EQ(frame.pixel(10, frame.height() - 1), bottom);
    });
    // Closing the window does not reset shared values. The background and budget are set back by
    // hand, so the checks after reopening pass only if the new window applied the stored ones.
    window.reset();
    FrameBuffer::setBackgroundColors(FrameBuffer::defaultBackgroundTop, FrameBuffer::defaultBackgroundBottom);
    EditHistory::getInstance()->setMemoryBudget(EditHistory::getDefaultMemoryBudget());

    openWindow();
    const Preferences& loaded = window->getPreferences();
    EXPECT_EQ(loaded.historyBudgetMB, 64u);
    EXPECT_EQ(loaded.shading, Preferences::Shading::flat);
    EXPECT_EQ(loaded.light, Preferences::Light::fixed);
    EXPECT_EQ(loaded.previewPointSize, 7);
    EXPECT_EQ(EditHistory::getInstance()->getMemoryBudget(), std::size_t(64) << 20);
    EXPECT_EQ(FrameBuffer::getBackgroundTop(), top);
    EXPECT_EQ(FrameBuffer::getBackgroundBottom(), bottom);
    EXPECT_TRUE(window->findChild<QAction*>("flatShadingAction")->isChecked());

    // Restore Defaults puts everything back, stored as well.
    inPreferencesDialog([](PreferencesDialog& dialog) {
        dialog.findChild<QPushButton*>("restoreDefaultsButton")->click();
    });
    // load() reads the settings afresh, so this checks what was stored and not just what the
    // window holds.
    EXPECT_TRUE(Preferences::load() == Preferences());
    EXPECT_EQ(FrameBuffer::getBackgroundTop(), FrameBuffer::defaultBackgroundTop);
    EXPECT_EQ(SceneLight::getMode(), SceneLight::Mode::headlight);
    EXPECT_EQ(EditHistory::getInstance()->getMemoryBudget(), EditHistory::getDefaultMemoryBudget());
}

TEST_F(PreferencesTest, StoredValuesThatMakeNoSenseKeepTheDefaultsAndSaySo)
{
    struct Case
    {
        const char* key;
        const char* value;
    };
    // Point sizes 0 and 8 are both refused, while the test above stores 7 and gets it back. The
    // colour #12345 has only five digits.
    const Case cases[] = {
        {"editHistory/memoryBudgetMB", "-5"}, {"editHistory/memoryBudgetMB", "1e3"},
        {"view/backgroundTop", "red"},         {"view/backgroundBottom", "#12345"},
        {"view/shading", "phong"},             {"view/light", ""},
        {"view/previewPointSize", "0"},        {"view/previewPointSize", "8"},
        {"view/previewPointSize", "3px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // Without this the previous case's key would still be stored and could add a second
        // warning.
        QSettings().clear();
        QSettings().setValue(c.key, c.value);
        QStringList warnings;
        EXPECT_TRUE(Preferences::load(&warnings) == Preferences());
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.front().contains(c.key)) << warnings.front().toStdString();
    }
    // The last case, a point size of 3px, is still stored here, so the new window meets it and
    // must name its key in the status bar.
    openWindow();
    EXPECT_TRUE(StatusBar::getInstance()->getMessage().contains("view/previewPointSize"));
}

} // namespace
