/*
 * Checks when the render view produces a frame, what that frame holds and what the view reports
 * when its size changes. Scene signals only mark a render as pending, and the event loop then
 * performs it, while renderNow does so at once. The tests therefore run processEvents before they
 * count frames or signals, and a counting renderer takes the place of the real one where the
 * number of frames matters.
 */
#include "RenderFixture.h"

#include <QPainter>
#include <QSignalSpy>

namespace {

// Counts the frames it is asked for.
class CountingRenderer : public RendererInterface
{
public:
    explicit CountingRenderer(QWidget* widget) : widget(widget) {}
    bool isRendererReady() const override { return true; }
    float getDepth(int, int) const override { return 1.0f; }
    QWidget* getRendererWidget() const override { return widget; }
    void renderFrame(QImage& frame) override
    {
        // The count shows how often the view rendered, and the fill colour shows that its frame
        // came from this renderer.
        ++frames;
        frame.fill(Qt::darkCyan);
    }
    QWidget* widget;
    int frames = 0;
};

// XOR with the same colours twice gives back the old pixels, even where line, text and polygon
// overlap, as long as both calls draw exactly the same. The painter ends with the function, so the
// frame can be read right after it.
void paintOverlay(QWidget* view)
{
    QPainter painter(view);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(200, 200, 200));
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawLine(10, 10, 200, 150);
    painter.drawText(QPoint(60, 60), "Z");
    painter.drawPolygon(QPolygon({QPoint(100, 100), QPoint(180, 110), QPoint(150, 200), QPoint(120, 120)}),
                        Qt::OddEvenFill);
}

} // namespace

class RenderViewTest : public RenderFixture
{
};

TEST_F(RenderViewTest, XorOverlaysLandOnTheFrameAndPaintingTwiceRestoresIt)
{
    addSphere(20000, 100.0f, 1.2f);
    SceneNavigator::resetView();
    view->renderNow();
    const QImage clean = view->getFrame().copy();
    ASSERT_EQ(clean.format(), QImage::Format_RGB32);

    paintOverlay(view.get());
    EXPECT_NE(view->getFrame(), clean) << "painting from outside the paint event reaches the frame";
    paintOverlay(view.get());
    EXPECT_EQ(view->getFrame(), clean);

    // A re-render replaces the frame and so wipes an overlay.
    paintOverlay(view.get());
    view->renderNow();
    EXPECT_EQ(view->getFrame(), clean);
}

TEST_F(RenderViewTest, SceneSignalsCoalesceIntoOneRender)
{
    CountingRenderer counting(view.get());
    // The manager now points to an object on this test's stack, so splat must be put back before
    // the test returns.
    RendererManager::getInstance()->setMainRenderer(&counting);
    QSignalSpy repainted(RendererManager::getInstance(), &RendererManager::rendererWidgetRepainted);
    Scene* scene = Scene::getInstance();
    for (int i = 0; i < 5; ++i)
        scene->emitRenderFrameSignal();
    scene->setTransformationMatrix(MyDataTypes::TransformationMatrix16f());
    scene->emitObjectModifiedSignal(true);
    addPlane(3, 1.0f, 1.0f); // activeObjectChanged
    EXPECT_EQ(counting.frames, 0) << "nothing renders inside the emitting call";
    EXPECT_TRUE(view->isRenderPending());
    QCoreApplication::processEvents();
    // The second round would run a render posted during the first, so a surplus frame would show
    // in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(counting.frames, 1);
    EXPECT_EQ(repainted.count(), 1);
    EXPECT_EQ(view->getFrame().pixel(0, 0), QColor(Qt::darkCyan).rgb());

    // renderNow renders at once and leaves nothing pending.
    scene->emitRenderFrameSignal();
    view->renderNow();
    QCoreApplication::processEvents();
    // Two and not three: renderNow also served the request made just before it.
    EXPECT_EQ(counting.frames, 2);
    EXPECT_EQ(repainted.count(), 2);
    RendererManager::getInstance()->setMainRenderer(splat.get());
}

TEST_F(RenderViewTest, ResizingReportsTheViewPortAndReRenders)
{
    QSignalSpy sizeChanged(Configuration::getInstance(), &Configuration::viewPortSizeChanged);
    QSignalSpy stateChanged(RendererManager::getInstance(), &RendererManager::renderersChanged);
    // Qt holds back the resize event of a hidden widget until it is shown, so the view is shown
    // first.
    view->show();
    view->resize(400, 300);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Configuration::getInstance()->getViewPortSize(), QSize(400, 300));
    // Showing the view may report a size of its own, so only the last report is compared. The
    // assertion keeps last() from being called on an empty list.
    ASSERT_GE(sizeChanged.count(), 1);
    EXPECT_EQ(sizeChanged.last().at(0).toSize(), QSize(400, 300));
    EXPECT_GE(stateChanged.count(), 1);
    EXPECT_EQ(view->getFrame().size(), QSize(400, 300));
    EXPECT_FALSE(view->isRenderPending());
    EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
}
