// Draws the deformer tool's four 32x32 icons: move (an arrow lifting a patch of surface), rotation
// (a curved arrow about an axis) and their greyed disabled forms.
// Usage: DeformerToolIconGenerator OUTPUT_FOLDER

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

const int iconSize = 32;

QImage blankIcon()
{
    QImage image(iconSize, iconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A sheet seen at a slant, pulled up along its middle by lift pixels.
QPointF sheetPoint(double u, double v, double lift)
{
    const double x = 1.0 + 24.0 * u + 6.0 * v;
    const double y = 20.0 + 10.0 * v;
    const double du = u - 0.5;
    return QPointF(x, y - lift * std::exp(-du * du * 9.0));
}

// Quads from back to front, lighter where the sheet is lifted higher.
void drawSurfacePatch(QPainter& painter)
{
    const int nU = 6;
    const int nV = 3;
    const double lift = 8.0;
    painter.setPen(QPen(QColor(30, 70, 140), 0.5));
    for (int j = 0; j < nV; ++j) {
        for (int i = 0; i < nU; ++i) {
            const double u0 = double(i) / nU, u1 = double(i + 1) / nU;
            const double v0 = double(j) / nV, v1 = double(j + 1) / nV;
            const QPointF quad[] = {sheetPoint(u0, v0, lift), sheetPoint(u1, v0, lift),
                                    sheetPoint(u1, v1, lift), sheetPoint(u0, v1, lift)};
            const double du = (u0 + u1) / 2 - 0.5;
            const double height = std::exp(-du * du * 9.0);
            // The rising side faces the light, the falling side is in shade.
            const double facing = du < 0 ? 0.25 : 0.0;
            const double shade = std::clamp(0.35 + 0.45 * height + facing, 0.0, 1.0);
            painter.setBrush(QColor::fromRgbF(0.15 + 0.45 * shade, 0.35 + 0.45 * shade, 0.65 + 0.33 * shade));
            painter.drawPolygon(quad, 4);
        }
    }
}

void drawArrow(QPainter& painter, const QPointF& tail, const QPointF& head, const QColor& colour)
{
    const QPointF direction = (head - tail) / std::hypot(head.x() - tail.x(), head.y() - tail.y());
    const QPointF normal(-direction.y(), direction.x());
    const QPointF base = head - direction * 6.0;
    painter.setPen(QPen(colour.darker(160), 1.0));
    painter.setBrush(colour);
    QPainterPath arrow;
    arrow.moveTo(tail + normal * 1.7);
    arrow.lineTo(base + normal * 1.7);
    arrow.lineTo(base + normal * 4.5);
    arrow.lineTo(head);
    arrow.lineTo(base - normal * 4.5);
    arrow.lineTo(base - normal * 1.7);
    arrow.lineTo(tail - normal * 1.7);
    arrow.closeSubpath();
    painter.drawPath(arrow);
}

QImage moveIcon()
{
    QImage image = blankIcon();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSurfacePatch(painter);
    drawArrow(painter, QPointF(16.5, 15), QPointF(16.5, 1), QColor(235, 90, 30));
    return image;
}

QImage rotationIcon()
{
    QImage image = blankIcon();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor axis(40, 90, 170);
    const QColor arc(235, 90, 30);

    // The back half of the axis, hidden behind the arc's front.
    painter.setPen(QPen(axis, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16, 2.5), QPointF(16, 29.5));
    painter.setBrush(axis);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(16, 16), 2.2, 2.2);

    // A flat ellipse about the axis, drawn as a thick arc with a head at its end.
    const QRectF orbit(3, 10, 26, 12);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(arc.darker(160), 4.2, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(orbit, 110 * 16, 290 * 16);
    painter.setPen(QPen(arc, 2.6, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(orbit, 110 * 16, 290 * 16);

    // The head sits where the arc ends (40 degrees) and points along the motion.
    const double end = 40.0 * M_PI / 180.0;
    const QPointF tip(16 + 13 * std::cos(end), 16 - 6 * std::sin(end));
    const QPointF tangent(-13 * std::sin(end), -6 * std::cos(end));
    const double length = std::hypot(tangent.x(), tangent.y());
    const QPointF direction = tangent / length;
    const QPointF normal(-direction.y(), direction.x());
    QPainterPath head;
    head.moveTo(tip + direction * 5.5);
    head.lineTo(tip + normal * 4.2);
    head.lineTo(tip - normal * 4.2);
    head.closeSubpath();
    painter.setPen(QPen(arc.darker(160), 1.0));
    painter.setBrush(arc);
    painter.drawPath(head);

    // The front part of the axis crosses over the arc.
    painter.setPen(QPen(axis, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16, 22.5), QPointF(16, 29.5));
    return image;
}

// Grey, lighter and fainter: what a tool button shows while the tool cannot be used.
QImage disabled(const QImage& icon)
{
    QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = 110 + qGray(line[x]) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 5);
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: DeformerToolIconGenerator OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QImage move = moveIcon();
    const QImage rotation = rotationIcon();
    const bool written = move.save(folder.filePath("DeformerToolMoveIcon.png"))
                      && disabled(move).save(folder.filePath("DeformerToolMoveIcon_disabled.png"))
                      && rotation.save(folder.filePath("DeformerToolRotationIcon.png"))
                      && disabled(rotation).save(folder.filePath("DeformerToolRotationIcon_disabled.png"));
    if (!written) {
        QTextStream(stderr) << "cannot write the icons into " << folder.path() << "\n";
        return 1;
    }
    return 0;
}
