/*
 * Places a rotatable rectangle on the surface seen under a pixel and shows it as an XORed outline.
 * drawCursor first erases the previous outline, then passes the pixel and its depth to
 * State::place, which samples the depths around it, fits a plane in object space and projects the
 * rectangle's corners back to the screen. State keeps the normal and width of the last placement,
 * which the getters read later, and the outline that erase needs. Shape changes are computed from
 * a remembered copy and take effect at the next drawCursor.
 */
#include "OrthoMapper.h"

#include "Camera.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "Scene.h"
#include "Transformer.h"

#include <Eigen/Eigenvalues>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float minimumSide = 2.0f;
constexpr float maximumSide = 4000.0f;
// Odd, so that the middle sample falls on the footprint's centre; the grid costs 9 x 9 = 81 depth
// reads for each placement.
constexpr int samplesPerSide = 9;
constexpr float degreesToRadians = 0.017453292f;

struct Shape
{
    float width, height, rotation, zFactor;
};

Transformer* transformer()
{
    return Transformer::getSceneTransformer();
}

// Unit normal of the least-squares plane through points; false when they span no plane.
bool fitPlaneNormal(const std::vector<Vector3D>& points, Vector3D& normal)
{
    if (points.size() < 3)
        return false;
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const Vector3D& p : points)
        mean += Eigen::Vector3d(p.x, p.y, p.z);
    mean /= double(points.size());
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    for (const Vector3D& p : points) {
        const Eigen::Vector3d d = Eigen::Vector3d(p.x, p.y, p.z) - mean;
        covariance += d * d.transpose();
    }
    // Eigen returns the eigenvalues in increasing order, so column 0 is the direction in which the
    // points spread least, the normal. For (0,0,0), (1,0,0), (2,0,0) they are 0, 0 and 2, and 0 >
    // 0.000002 fails; coinciding points fail too, as 0 > 0.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(covariance);
    const Eigen::Vector3d values = solver.eigenvalues();
    // Collinear samples (a thin strip of surface) leave the plane undetermined.
    if (!(values(1) > 1e-6 * values(2)))
        return false;
    const Eigen::Vector3d n = solver.eigenvectors().col(0);
    normal = Vector3D(float(n(0)), float(n(1)), float(n(2)));
    return normal.normalize() > 0.0f && normal.isFinite();
}

// The footprint's half axes laid into the plane of normal n, keeping their lengths.
void layIntoPlane(const Vector3D& n, const Vector3D& right, const Vector3D& down, Vector3D& e1, Vector3D& e2)
{
    Vector3D inPlaneRight = right - n * Vector3D::dotProduct(right, n);
    Vector3D inPlaneDown = down - n * Vector3D::dotProduct(down, n);
    // Compares the fractions of their lengths that the two axes keep in the plane,
    // cross-multiplied to avoid dividing. The axis that keeps more is normalized and the other is
    // built at a right angle to it, so an axis nearly parallel to n, whose projection almost
    // vanishes, does not set the direction.
    if (inPlaneRight.getSquaredLength() * down.getSquaredLength() >=
        inPlaneDown.getSquaredLength() * right.getSquaredLength()) {
        inPlaneRight.normalize();
        inPlaneDown = Vector3D::crossProduct(n, inPlaneRight);
        if (Vector3D::dotProduct(inPlaneDown, down) < 0.0f)
            inPlaneDown = -inPlaneDown;
    } else {
        inPlaneDown.normalize();
        inPlaneRight = Vector3D::crossProduct(n, inPlaneDown);
        if (Vector3D::dotProduct(inPlaneRight, right) < 0.0f)
            inPlaneRight = -inPlaneRight;
    }
    e1 = inPlaneRight * right.getLength();
    e2 = inPlaneDown * down.getLength();
}

} // namespace

struct OrthoMapper::State
{
    Shape shape;
    Shape remembered;
    Vector3D normal{0.0f, 0.0f, 1.0f};
    // The footprint's width in object units when it was last placed.
    float widthInObject = 1.0f;

    // The outline on screen, to be XORed away again.
    QPolygon drawn;
    // Becomes null by itself when the widget is destroyed; null means that there is nothing to
    // erase.
    QPointer<QWidget> drawnOn;

    // A second XOR with the same pen and polygon restores the pixels, so this both draws and
    // erases.
    void paint(QWidget* widget, const QPolygon& polygon) const
    {
        QPainter painter(widget);
        if (!painter.isActive())
            return;
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawPolygon(polygon, Qt::OddEvenFill);
    }

    void erase()
    {
        if (drawnOn)
            paint(drawnOn, drawn);
        drawnOn = nullptr;
    }

    bool place(QWidget* widget, int px, int py, float depth, float extraRotation);
};

// Fits the plane under the footprint centred at pixel (px, py) and draws its outline.
bool OrthoMapper::State::place(QWidget* widget, int px, int py, float depth, float extraRotation)
{
    const RendererInterface* renderer = RendererManager::getInstance()->getMainRenderer();
    const Transformer* t = transformer();
    const Camera camera = t->getCamera();
    const Vector3D centre = camera.viewPortToScene(Vector2D(float(px), float(py)), depth);
    // One pixel to the right and one down, in scene units at this depth.
    const Vector3D pixelRight = camera.viewPortToScene(Vector2D(float(px + 1), float(py)), depth) - centre;
    const Vector3D pixelDown = camera.viewPortToScene(Vector2D(float(px), float(py + 1)), depth) - centre;
    const float angle = shape.rotation + extraRotation;
    const float c = std::cos(angle), s = std::sin(angle);
    // Half axes turned by the angle: at 90 degrees c = 0 and s = 1, so right runs down the screen
    // and down runs to the left.
    const Vector3D right = (pixelRight * c + pixelDown * s) * (0.5f * shape.width);
    const Vector3D down = (pixelDown * c - pixelRight * s) * (0.5f * shape.height);
    if (!centre.isFinite() || !right.isFinite() || !down.isFinite())
        return false;

    // The corners of a flat footprint lie at most |right| + |down| from the centre. Four times
    // that leaves room for steep surfaces: half axes of 1 and 0.5 give a reach of 6.
    const float reach = 4.0f * (right.getLength() + down.getLength());
    std::vector<Vector3D> samples;
    samples.reserve(samplesPerSide * samplesPerSide);
    for (int i = 0; i < samplesPerSide; ++i)
        for (int j = 0; j < samplesPerSide; ++j) {
            // u and v run from -1 to 1: index 0 gives -1, 4 gives 0 and 8 gives 1. The turn
            // applied to them below must match the one used for right and down.
            const float u = 2.0f * float(i) / float(samplesPerSide - 1) - 1.0f;
            const float v = 2.0f * float(j) / float(samplesPerSide - 1) - 1.0f;
            const float sx = float(px) + 0.5f * (u * shape.width * c - v * shape.height * s);
            const float sy = float(py) + 0.5f * (u * shape.width * s + v * shape.height * c);
            const int x = int(std::lround(sx)), y = int(std::lround(sy));
            const float d = renderer->getDepth(x, y);
            // Background, at depth 1, is left out; the negated test also drops NaN.
            if (!(d >= 0.0f && d < 1.0f))
                continue;
            const Vector3D p = camera.viewPortToScene(Vector2D(float(x), float(y)), d);
            if ((p - centre).getLength() <= reach)
                samples.push_back(t->sceneToObject(p));
        }

    const Vector3D centreInObject = t->sceneToObject(centre);
    const Vector3D towardsEye = t->sceneToObjectVector(camera.towardsViewer(centre));
    Vector3D n;
    if (!fitPlaneNormal(samples, n)) {
        n = towardsEye;
        if (n.normalize() == 0.0f)
            n = Vector3D(0, 0, 1);
    }
    // An eigenvector's sign is arbitrary, so the normal is turned to the viewer's side.
    if (Vector3D::dotProduct(n, towardsEye) < 0.0f)
        n = -n;

    const Vector3D rightInObject = t->sceneToObjectVector(right);
    const Vector3D downInObject = t->sceneToObjectVector(down);
    Vector3D e1, e2;
    layIntoPlane(n, rightInObject, downInObject, e1, e2);
    // Stored before the outline is projected, so the getters have the new values even when no
    // outline can be drawn.
    normal = n;
    widthInObject = 2.0f * rightInObject.getLength();

    QPolygon outline;
    for (const Vector3D& corner : {centreInObject + e1 + e2, centreInObject - e1 + e2, centreInObject - e1 - e2,
                                   centreInObject + e1 - e2}) {
        const Vector3D q = camera.sceneToViewPort(t->objectToScene(corner));
        // A corner that does not project sensibly (behind the camera) leaves the outline undrawn.
        if (!(std::fabs(q.x) < 1e6f && std::fabs(q.y) < 1e6f))
            return true;
        outline << QPoint(int(std::lround(q.x)), int(std::lround(q.y)));
    }
    paint(widget, outline);
    drawn = outline;
    drawnOn = widget;
    return true;
}

OrthoMapper::OrthoMapper(const QSize& footprintSize, int) : state(std::make_unique<State>())
{
    state->shape = Shape{std::clamp(float(footprintSize.width()), minimumSide, maximumSide),
                         std::clamp(float(footprintSize.height()), minimumSide, maximumSide), 0.0f, 1.0f};
    state->remembered = state->shape;
}

OrthoMapper::~OrthoMapper()
{
    state->erase();
}

void OrthoMapper::reset()
{
    // Only the mark is cleared, without painting: XORing the old outline over a fresh frame would
    // draw it again.
    state->drawnOn = nullptr;
}

bool OrthoMapper::drawCursor(const Vector2D& pixel, float rotation)
{
    // Erasing comes before every early return, so a false result leaves no outline behind.
    state->erase();
    RendererInterface* renderer = RendererManager::getInstance()->getMainRenderer();
    QWidget* widget = renderer->getRendererWidget();
    if (!widget || !renderer->isRendererReady() || !Scene::getInstance()->getActiveObject())
        return false;
    if (!(std::fabs(pixel.x) < 1e6f && std::fabs(pixel.y) < 1e6f))
        return false;
    const int px = int(std::lround(pixel.x)), py = int(std::lround(pixel.y));
    const float depth = renderer->getDepth(px, py);
    if (!(depth >= 0.0f && depth < 1.0f))
        return false;
    return state->place(widget, px, py, depth, std::isfinite(rotation) ? rotation : 0.0f);
}

Vector3D OrthoMapper::getToolNormalInObjectSpace() const
{
    return state->normal;
}

float OrthoMapper::getZScale() const
{
    return state->widthInObject * state->shape.zFactor;
}

void OrthoMapper::initAdjustCursorShape()
{
    state->remembered = state->shape;
}

void OrthoMapper::adjustCursorShape(_cursor kind, int pixels)
{
    // Each call starts from the remembered shape, so pixels is the whole drag so far, not the step
    // since the last call. With SIZE, 100 x 50 and pixels = -100 give a factor of e, about 272 x
    // 136, and pixels = 0 brings back 100 x 50.
    const Shape& from = state->remembered;
    Shape& to = state->shape;
    // Pixels count down the screen, and dragging up grows the value.
    const float amount = -float(pixels);
    auto side = [](float value) { return std::clamp(value, minimumSide, maximumSide); };
    switch (kind) {
    case SIZE:
        to.width = side(from.width * std::exp(amount / 100.0f));
        to.height = side(from.height * std::exp(amount / 100.0f));
        break;
    case WIDTH:
        to.width = side(from.width + amount);
        break;
    case HEIGHT:
        to.height = side(from.height + amount);
        break;
    case ROTATION:
        to.rotation = from.rotation + amount * degreesToRadians;
        break;
    case Z_FACTOR:
        to.zFactor = std::clamp(from.zFactor * std::exp(amount / 100.0f), 1e-6f, 1e6f);
        break;
    }
}
