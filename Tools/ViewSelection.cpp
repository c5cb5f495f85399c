// oneTBB before Qt: Qt's "emit" macro breaks its headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "ViewSelection.h"

#include "Camera.h"
#include "MatrixUtility.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "Scene.h"
#include "Transformer.h"
#include "ViewRegion.h"

#include <atomic>
#include <cmath>

namespace {

// The points of the near plane, from which the viewer looks at each pixel: in a perspective and in
// an orthographic view alike they are an affine image of the pixel, so three of them, a view apart
// for precision, give every one. From a surfel to the near plane's point at its pixel is towards
// the viewer, whatever the projection.
class NearPlane
{
public:
    explicit NearPlane(const Camera& camera)
        : width(float(std::max(camera.getWidth(), 1))), height(float(std::max(camera.getHeight(), 1))),
          origin(camera.viewPortToScene(Vector2D(0, 0), 0.0f)),
          acrossX((camera.viewPortToScene(Vector2D(width, 0), 0.0f) - origin) / width),
          acrossY((camera.viewPortToScene(Vector2D(0, height), 0.0f) - origin) / height)
    {
    }

    Vector3D at(float x, float y) const { return origin + acrossX * x + acrossY * y; }

private:
    float width, height;
    Vector3D origin, acrossX, acrossY;
};

// What every surfel of one pass is seen with.
struct View
{
    const Camera camera;
    const NearPlane nearPlane;
    const float* objectToScene;
    const RendererInterface* renderer;
};

// The depth tolerance of a splat: its centre may lie behind the frame's depth at its pixel by up
// to twice its size, since the frame shows the front of the splats around it there.
bool isVisible(const View& view, const SurfelInterface& surfel, const Vector3D& scenePoint, const Vector3D& pixel)
{
    const float shown =
        view.renderer->getDepth(int(std::floor(pixel.x + 0.5f)), int(std::floor(pixel.y + 0.5f)));
    if (shown >= 1.0f)
        return false;
    Vector3D axis;
    MtrMultVector3D(view.objectToScene, surfel.getTangentAxisOne(), &axis);
    Vector3D towardsViewer = view.nearPlane.at(pixel.x, pixel.y) - scenePoint;
    towardsViewer.normalize();
    const Vector3D pulled = scenePoint + towardsViewer * (2.0f * axis.getLength());
    return view.camera.sceneToViewPort(pulled).z <= shown;
}

// inside(x, y) tells whether a pixel position lies in the figure.
template <class Inside>
std::size_t setWhereShown(const Inside& inside, std::uint32_t flag, bool on, bool through)
{
    Scene* scene = Scene::getInstance();
    Object* object = scene->getActiveObject();
    const RendererInterface* renderer = RendererManager::getInstance()->getMainRenderer();
    if (!object || !renderer || !renderer->isRendererReady())
        return 0;
    const Camera camera = Transformer::getSceneTransformer()->getCamera();
    const View view{camera, NearPlane(camera), object->getObjectTransformation(), renderer};
    SurfelCollection* collection = object->getSurfelCollection();
    std::atomic<std::size_t> changed{0};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, collection->getNofChunks()), [&](const auto& chunks) {
        std::size_t changedHere = 0;
        for (std::size_t c = chunks.begin(); c < chunks.end(); ++c) {
            const SurfelCollection::Chunk chunk = collection->getChunk(c);
            std::uint32_t announced = SurfelCollection::noChunk;
            for (std::uint32_t i = 0; i < chunk.size; ++i) {
                if (!chunk.live[i] || chunk.surfels[i].isFlagOn(flag) == on)
                    continue;
                auto& surfel = const_cast<SurfelInterface&>(chunk.surfels[i]);
                Vector3D p;
                MtrMultVector3DHom(view.objectToScene, surfel.getPosition(), &p);
                const Vector3D pixel = camera.sceneToViewPort(p);
                if (!(pixel.z >= 0.0f && pixel.z <= 1.0f) || !inside(pixel.x, pixel.y))
                    continue;
                if (!through && !isVisible(view, surfel, p, pixel))
                    continue;
                // A chunk belongs to one task, so the history saves it before anyone changes it.
                collection->willChange(&surfel, announced);
                surfel.setFlagOn(flag, on);
                ++changedHere;
            }
        }
        changed += changedHere;
    });
    if (changed > 0) {
        scene->emitObjectModifiedSignal(false);
        scene->emitRenderFrameSignal();
    }
    return changed;
}

} // namespace

std::size_t ViewSelection::setInCircle(const Vector2D& centre, float radius, std::uint32_t flag, bool on, bool through)
{
    if (!(radius > 0.0f))
        return 0;
    const float squaredRadius = radius * radius;
    return setWhereShown(
        [&](float x, float y) {
            const float dx = x - centre.x, dy = y - centre.y;
            return dx * dx + dy * dy <= squaredRadius;
        },
        flag, on, through);
}

std::size_t ViewSelection::setInRegion(const ViewRegion& region, std::uint32_t flag, bool on, bool through)
{
    if (region.isEmpty())
        return 0;
    return setWhereShown([&](float x, float y) { return region.contains(x, y); }, flag, on, through);
}
