#pragma once

#include "Configuration.h"
#include "DeformerConfigurationWidget.h"
#include "DeformerTool.h"
#include "DeformerToolTestAccess.h"
#include "QtTestEnvironment.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "SceneFixture.h"
#include "Transformer.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QToolBar>
#include <QWidget>

#include <memory>
#include <vector>


// A render view as the editor's behaves towards tools: painting on it from outside its paint
// event lands on its frame image.
class FrameView : public QWidget
{
public:
    explicit FrameView(QSize size) : frame(size, QImage::Format_RGB32)
    {
        resize(size);
        frame.fill(QColor(40, 60, 90));
        // Something to XOR against besides a flat colour.
        QPainter painter(&frame);
        painter.setPen(QColor(250, 10, 120));
        for (int x = 0; x < size.width(); x += 7)
            painter.drawLine(x, 0, size.width() - x, size.height());
    }

    QImage frame;

protected:
    QPaintDevice* redirected(QPoint* offset) const override
    {
        if (offset)
            *offset = QPoint(0, 0);
        return const_cast<QImage*>(&frame);
    }
    void paintEvent(QPaintEvent*) override {}
};

// The depth at which a point at eye distance t shows.
inline float depthAtEyeDistance(float t)
{
    const Transformer* transformer = Transformer::getSceneTransformer();
    const float n = transformer->getNearPlane(), f = transformer->getFarPlane();
    return f * (t - n) / (t * (f - n));
}

// A main renderer over a FrameView that shows the scene plane through the origin with normal
// planeNormal (the scene origin 500 units in front of the camera), or only background.
class PlaneRenderer : public RendererInterface
{
public:
    explicit PlaneRenderer(QWidget* widget) : widget(widget) {}

    bool isRendererReady() const override { return widget != nullptr; }
    float getDepth(int x, int y) const override
    {
        if (background || !widget)
            return 1.0f;
        const float focal = Transformer::getSceneTransformer()->getFocalLength(widget->height());
        const Vector3D ray((float(x) - (float(widget->width()) / 2 - 0.5f)) / focal,
                           -(float(y) - (float(widget->height()) / 2 - 0.5f)) / focal, -1.0f);
        const float t = Vector3D::dotProduct(planeNormal, Vector3D(0, 0, -500)) / Vector3D::dotProduct(planeNormal, ray);
        return t > 0.0f ? depthAtEyeDistance(t) : 1.0f;
    }
    QWidget* getRendererWidget() const override { return widget; }
    void renderFrame(QImage&) override {}

    QWidget* widget;
    Vector3D planeNormal{0, 0, 1};
    bool background = false;
};

// A tool with its button and form, over a fake main renderer of an 800 x 600 view; the scene
// transformation puts the scene origin 500 units in front of the camera.
class EngineFixture : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        Configuration::getInstance()->setViewPortSize(QSize(800, 600));
        MyDataTypes::TransformationMatrix16f view;
        view.elements[14] = -500.0f;
        Scene::getInstance()->setTransformationMatrix(view);
        RendererManager::getInstance()->setMainRenderer(&renderer);
        RendererManager::getInstance()->setPreviewRenderer(&renderer);
        tool = std::make_unique<DeformerTool>();
        tool->addButtonToToolBar(&toolBar);
        form = static_cast<DeformerConfigurationWidget*>(tool->getToolConfigurationWidget());
    }

    void TearDown() override
    {
        tool.reset();
        RendererManager::getInstance()->setMainRenderer(nullptr);
        RendererManager::getInstance()->setPreviewRenderer(nullptr);
        Scene::getInstance()->setTransformationMatrix(MyDataTypes::TransformationMatrix16f());
        SceneFixture::TearDown();
    }

    EngineMembers members() { return DeformerToolTestAccess::engine(*tool); }

    // A new active object of these surfels.
    static Object* addObject(const std::vector<SurfelInterface>& surfels, const char* name = "engine")
    {
        auto object = std::make_unique<Object>(name);
        for (const SurfelInterface& s : surfels)
            object->getSurfelCollection()->addSurfel(s, false);
        return Scene::getInstance()->addObject(std::move(object));
    }

    static SurfelInterface surfelAt(const Vector3D& position, std::uint32_t flags = 0)
    {
        return SurfelInterface(position, Vector3D(0, 0, 1), Vector3D(0.5f, 0, 0), Vector3D(0, 0.5f, 0), 0xff808080u,
                               flags);
    }

    // A strip of n x 3 surfels one unit apart along x, centred on the origin: the first fifth is
    // the fixed region (flag 1), the last fifth the handle (flag 2).
    static Object* addStrip(int n = 50)
    {
        std::vector<SurfelInterface> surfels;
        for (int i = 0; i < n; ++i)
            for (int j = -1; j <= 1; ++j) {
                const std::uint32_t flags = i < n / 5 ? 1u : (i >= n - n / 5 ? 2u : 0u);
                surfels.push_back(surfelAt(Vector3D(float(i) - float(n - 1) / 2.0f, float(j), 0.0f), flags));
            }
        return addObject(surfels, "strip");
    }

    std::vector<SurfelInterface*> surfelsOf(Object* object)
    {
        std::vector<SurfelInterface*> all;
        SurfelCollection* collection = object->getSurfelCollection();
        for (SurfelInterface* s = collection->getFirstSurfel(); s; s = collection->getNextSurfel())
            all.push_back(s);
        return all;
    }

    std::vector<Vector3D> positionsOf(Object* object)
    {
        std::vector<Vector3D> positions;
        for (const SurfelInterface& s : *object->getSurfelCollection())
            positions.push_back(s.getPosition());
        return positions;
    }

    // Counts the scene's two closing signals.
    struct SignalCount
    {
        QSignalSpy modified{Scene::getInstance(), &Scene::objectModified};
        QSignalSpy frames{Scene::getInstance(), &Scene::renderFrame};
    };

    FrameView view{QSize(800, 600)};
    PlaneRenderer renderer{&view};
    QToolBar toolBar;
    std::unique_ptr<DeformerTool> tool;
    DeformerConfigurationWidget* form = nullptr;
};

// Mouse events as the render view delivers them; buttons are those held after the event.
inline QMouseEvent mouseEvent(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QMouseEvent(type, QPointF(x, y), QPointF(x, y), button, buttons, modifiers);
}
