// View > Renderer shows the renderer the user chose, exactly one, whatever drags show meanwhile.
#include "MainWindow.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "SyntheticInput.h"
#include "TestApplication.h"
#include "ToolManager.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {

// The loop picks splats first and points second and repeats the same drag for each. With splats
// chosen the drag turns the preview on behind the menu, with points chosen it was on already;
// neither may move the tick.
TEST(RendererMenuTest, TheMenuShowsTheChosenRendererThroughDragsAndOneClickSwitches)
{
    testApplication();
    auto window = std::make_unique<MainWindow>();
    window->getRenderView()->setFixedSize(400, 300);
    window->show();
    window->showSampleModel();
    auto* splats = window->findChild<QAction*>("mainRendererAction");
    auto* points = window->findChild<QAction*>("previewRendererAction");
    ASSERT_TRUE(splats && points);
    RendererManager* renderers = RendererManager::getInstance();
    // Both actions are checked, so two ticks or none fail as well as the wrong one.
    const auto expectChosen = [&](bool preview, const char* when) {
        EXPECT_EQ(points->isChecked(), preview) << when;
        EXPECT_EQ(splats->isChecked(), !preview) << when;
    };
    // The drag must reach this tool, so it is activated before any input is sent.
    ASSERT_TRUE(ToolManager::getInstance()->activateTool("NavigationTool"));
    SyntheticInput input(window->getRenderView());
    for (const bool preview : {false, true}) {
        (preview ? points : splats)->trigger();
        expectChosen(preview, "after the click");
        EXPECT_EQ(renderers->isPreviewRendererEnabled(), preview);
        input.press(Qt::LeftButton, QPointF(200, 150), Qt::NoModifier);
        input.move(QPointF(220, 160), Qt::LeftButton, Qt::NoModifier);
        EXPECT_TRUE(renderers->isPreviewRendererEnabled()) << "the drag shows the preview";
        expectChosen(preview, "during the drag");
        input.release(Qt::LeftButton, QPointF(220, 160), Qt::NoModifier);
        EXPECT_EQ(renderers->isPreviewRendererEnabled(), preview) << "the chosen renderer is back";
        expectChosen(preview, "after the drag");
    }
    // The loop ends with points chosen and the manager is shared through getInstance, so splats
    // are chosen again before the window goes.
    splats->trigger();
    window.reset();
}

} // namespace
