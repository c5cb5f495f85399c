#pragma once

#include "Configuration.h"
#include "FrameBuffer.h"
#include "MatrixUtility.h"
#include "PointRenderer.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "SceneFixture.h"
#include "SceneNavigator.h"
#include "SplatRenderer.h"
#include "Transformer.h"

#include <cmath>
#include <functional>
#include <memory>

// A render view of a fixed size with both renderers registered, over an empty scene.
class RenderFixture : public SceneFixture
{
protected:
    static constexpr int viewWidth = 320;
    static constexpr int viewHeight = 240;

    void SetUp() override
    {
        SceneFixture::SetUp();
        view = std::make_unique<RenderView>();
        view->resize(viewWidth, viewHeight);
        splat = std::make_unique<SplatRenderer>(view.get());
        point = std::make_unique<PointRenderer>(view.get());
        RendererManager::getInstance()->setMainRenderer(splat.get());
        RendererManager::getInstance()->setPreviewRenderer(point.get());
        RendererManager::getInstance()->setPreviewRendererEnabled(false, false);
        view->renderNow();
    }

    void TearDown() override
    {
        RendererManager::getInstance()->setMainRenderer(nullptr);
        RendererManager::getInstance()->setPreviewRenderer(nullptr);
        point.reset();
        splat.reset();
        view.reset();
        SceneFixture::TearDown();
    }

    // An n x n grid in the object's z = 0 plane, centred at the origin, normal +z, axes along x and y
    // of axisFactor times the spacing.
    static Object* addPlane(int n, float spacing, float axisFactor, QRgb color = qRgb(180, 180, 180),
                            std::uint32_t flags = 0)
    {
        auto object = std::make_unique<Object>("plane");
        const float offset = 0.5f * float(n - 1) * spacing;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const Vector3D p(float(i) * spacing - offset, float(j) * spacing - offset, 0);
                object->getSurfelCollection()->addSurfel(
                    SurfelInterface(p, Vector3D(0, 0, 1), Vector3D(axisFactor * spacing, 0, 0),
                                    Vector3D(0, axisFactor * spacing, 0), color, flags),
                    false);
            }
        return Scene::getInstance()->addObject(std::move(object));
    }

    // n surfels on a Fibonacci spiral over the directions about the origin: shape gives each
    // direction its position and unit normal. Axes of axisFactor times the mean spacing of the
    // spiral on a sphere of radius.
    using Shape = std::function<void(const Vector3D& direction, Vector3D& position, Vector3D& normal)>;
    static Object* addSpiral(const char* name, int n, float radius, float axisFactor, QRgb color, const Shape& shape)
    {
        auto object = std::make_unique<Object>(name);
        const float spacing = std::sqrt(4.0f * 3.14159265f * radius * radius / float(n));
        const float golden = 3.14159265f * (3.0f - std::sqrt(5.0f));
        for (int i = 0; i < n; ++i) {
            const float z = 1.0f - 2.0f * (float(i) + 0.5f) / float(n);
            const float ring = std::sqrt(1.0f - z * z);
            const Vector3D direction(ring * std::cos(golden * float(i)), ring * std::sin(golden * float(i)), z);
            Vector3D position, normal;
            shape(direction, position, normal);
            const Vector3D across = std::fabs(normal.z) < 0.9f ? Vector3D(0, 0, 1) : Vector3D(1, 0, 0);
            Vector3D t1 = Vector3D::crossProduct(normal, across);
            t1.normalize();
            const Vector3D t2 = Vector3D::crossProduct(normal, t1);
            const float axis = axisFactor * spacing;
            object->getSurfelCollection()->addSurfel(SurfelInterface(position, normal, t1 * axis, t2 * axis, color),
                                                     false);
        }
        return Scene::getInstance()->addObject(std::move(object));
    }

    // A sphere about the origin.
    static Object* addSphere(int n, float radius, float axisFactor)
    {
        return addSpiral("sphere", n, radius, axisFactor, qRgb(200, 170, 120),
                         [radius](const Vector3D& direction, Vector3D& position, Vector3D& normal) {
                             position = direction * radius;
                             normal = direction;
                         });
    }

    // The camera at distance on the scene's +z axis, looking at the origin.
    static void lookFromDistance(float distance)
    {
        MyDataTypes::TransformationMatrix16f m;
        MtrCreateTranslation4x4f(0, 0, -distance, m);
        Scene::getInstance()->setTransformationMatrix(m);
        Transformer::getSceneTransformer()->setClippingPlanes(distance * 0.1f, distance * 10.0f);
    }

    // Renders with renderer into the view's frame, as the view would.
    void render(RasterRenderer* renderer)
    {
        RendererManager::getInstance()->setPreviewRendererEnabled(renderer == point.get(), false);
        view->renderNow();
    }

    static bool isBackground(const QImage& frame, int x, int y)
    {
        return frame.pixel(x, y) == FrameBuffer::getBackgroundColor(y, frame.height());
    }

    // Counts the pixels with |(x, y) - centre| <= radius where covered is false.
    static int countHoles(float cx, float cy, float radius, const std::function<bool(int, int)>& covered)
    {
        int holes = 0;
        for (int y = 0; y < viewHeight; ++y)
            for (int x = 0; x < viewWidth; ++x)
                if (std::hypot(float(x) - cx, float(y) - cy) <= radius && !covered(x, y))
                    ++holes;
        return holes;
    }

    std::unique_ptr<RenderView> view;
    std::unique_ptr<SplatRenderer> splat;
    std::unique_ptr<PointRenderer> point;
};
