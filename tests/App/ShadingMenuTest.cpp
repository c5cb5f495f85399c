/*
 * Triggers the two shading actions of a real window and compares the renderer's setting and whole
 * frames across a switch to flat and back.
 */
#include "MainWindow.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "SplatRenderer.h"
#include "TestApplication.h"

#include <QAction>

#include <gtest/gtest.h>

// View > Shading switches the main renderer between blended splats lit per pixel (the default)
// and flat splats, and the view shows the change at once.
TEST(ShadingMenuTest, SmoothByDefaultAndFlatOnRequest)
{
    testApplication();
    auto window = std::make_unique<MainWindow>();
    window->getRenderView()->setFixedSize(400, 300);
    window->show();
    window->showSampleModel();
    window->getRenderView()->renderNow();
    auto* splats = dynamic_cast<SplatRenderer*>(RendererManager::getInstance()->getMainRenderer());
    ASSERT_NE(splats, nullptr);
    auto* smooth = window->findChild<QAction*>("smoothShadingAction");
    auto* flat = window->findChild<QAction*>("flatShadingAction");
    ASSERT_TRUE(smooth && flat);
    EXPECT_TRUE(smooth->isChecked());
    EXPECT_EQ(splats->getShading(), SplatRenderer::Shading::smooth);
    // A deep copy, so that later rendering cannot alter the reference picture.
    const QImage smoothFrame = window->getRenderView()->getFrame().copy();

    flat->trigger();
    // Runs the queued events, so that a repaint which was only scheduled is done before the frame
    // is read.
    QApplication::processEvents();
    EXPECT_FALSE(smooth->isChecked());
    EXPECT_EQ(splats->getShading(), SplatRenderer::Shading::flat);
    EXPECT_NE(window->getRenderView()->getFrame(), smoothFrame) << "re-rendered at once";

    smooth->trigger();
    QApplication::processEvents();
    // The comparison is exact, so rendering the same scene twice has to give the same pixels.
    EXPECT_EQ(window->getRenderView()->getFrame(), smoothFrame);
    window.reset();
}
