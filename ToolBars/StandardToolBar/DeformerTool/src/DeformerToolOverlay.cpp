// The rotation axes frame drawn over the render view: three axes, the label "Z" and the sector
// of arcAngle about the z axis, painted with XOR so that painting it again removes it.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "MatrixUtility.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "Transformer.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// A projected coordinate as a pixel, truncated towards zero. Points far off screen (or behind the
// camera) stay far off screen, where the painter clips them.
int toPixel(float coordinate)
{
    if (!std::isfinite(coordinate))
        return 0;
    return int(std::clamp(coordinate, -1.0e6f, 1.0e6f));
}

} // namespace

QPoint DeformerTool::projectFramePoint(const Vector3D& framePoint) const
{
    Vector3D scenePoint;
    MtrMultVector3DHom(axesMatrix, framePoint, &scenePoint);
    const Vector2D pixel = Transformer::getSceneTransformer()->sceneToViewPort(scenePoint);
    return QPoint(toPixel(pixel.x), toPixel(pixel.y));
}

void DeformerTool::projectRotationAxes()
{
    MtrMult4x4f(translationMatrix, rotationMatrix, axesMatrix);
    axesPoints.setPoint(0, projectFramePoint(Vector3D(0.0f, 0.0f, 0.0f)));
    axesPoints.setPoint(1, projectFramePoint(Vector3D(100.0f, 0.0f, 0.0f)));
    axesPoints.setPoint(2, projectFramePoint(Vector3D(0.0f, 100.0f, 0.0f)));
    axesPoints.setPoint(3, projectFramePoint(Vector3D(0.0f, 0.0f, 100.0f)));
    for (int i = 1; i < 20; ++i) {
        const float t = float(i - 1) * arcAngle * 0.0555555559694767f;
        angleArcPoints.setPoint(i, projectFramePoint(Vector3D(50.0f * std::cos(t), 50.0f * std::sin(t), 30.0f)));
    }
    angleArcPoints.setPoint(0, projectFramePoint(Vector3D(0.0f, 0.0f, 30.0f)));
}

// Erases the figure at the old points, then paints it at the new ones; the points follow the
// frame even while the figure is hidden.
void DeformerTool::updateRotationAxesOverlay()
{
    drawRotationAxes();
    projectRotationAxes();
    drawRotationAxes();
}

void DeformerTool::drawRotationAxes()
{
    if (!axesVisible || !configurationWidget || !configurationWidget->ShowRotationAxesCheckBox->isChecked())
        return;
    QWidget* widget = RendererManager::getInstance()->getMainRenderer()->getRendererWidget();
    if (!widget)
        return;
    // Outside a paint event the render view hands the painter its frame image.
    QPainter painter(widget);
    if (!painter.isActive())
        return;
    painter.setPen(QPen(QColor(Qt::white), 1, Qt::SolidLine));
    QFont font(QString(), 15, QFont::Normal, false);
    // XOR is undone exactly only where every pixel is either drawn or not: no antialiased edges.
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setBrush(QBrush(QColor(200, 200, 200), Qt::SolidPattern));
    painter.drawLine(axesPoints.point(0), axesPoints.point(1));
    painter.drawLine(axesPoints.point(0), axesPoints.point(2));
    painter.drawLine(axesPoints.point(0), axesPoints.point(3));
    painter.drawText(axesPoints.point(3), QStringLiteral("Z"));
    painter.drawPolygon(angleArcPoints, Qt::OddEvenFill);
    painter.end();
}
