// Draws the application icon: a sheet of overlapping surfels, bulging where a part of it is pulled
// up, seen at a slant. Usage: SurfelStudioIconGenerator OUTPUT_FILE (a 256x256 PNG)

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

const int iconSize = 256;
const int nOfColumns = 9;
const int nOfRows = 8;

// The sheet's height over (u, v) in [0, 1]^2: a smooth bump in the middle.
double heightAt(double u, double v)
{
    const double du = u - 0.55, dv = v - 0.5;
    return std::exp(-(du * du + dv * dv) * 9.0);
}

// Oblique view: v runs into the picture, the height lifts the sheet.
QPointF projected(double u, double v)
{
    return QPointF(30.0 + 160.0 * u + 40.0 * v, 110.0 + 110.0 * v - 70.0 * heightAt(u, v));
}

// The sheet's slopes along u and v: they tilt a surfel's disk towards or away from the light.
double slopeAlongU(double u, double v)
{
    const double step = 0.01;
    return (heightAt(u + step, v) - heightAt(u - step, v)) / (2 * step);
}

double slopeAlongV(double u, double v)
{
    const double step = 0.01;
    return (heightAt(u, v + step) - heightAt(u, v - step)) / (2 * step);
}

void drawSurfel(QPainter& painter, double u, double v)
{
    const QPointF centre = projected(u, v);
    const double slope = slopeAlongU(u, v);
    const double height = heightAt(u, v);
    // Lit from the front left: slopes facing the viewer and the left are brighter.
    const double light = std::clamp(0.5 - 0.08 * slope - 0.12 * slopeAlongV(u, v), 0.1, 1.0);
    const QColor low(40, 90, 170), high(240, 120, 40);
    const double mix = std::clamp(height * 1.2 - 0.1, 0.0, 1.0);
    const QColor base = QColor::fromRgbF(low.redF() + (high.redF() - low.redF()) * mix,
                                         low.greenF() + (high.greenF() - low.greenF()) * mix,
                                         low.blueF() + (high.blueF() - low.blueF()) * mix);
    const QColor shaded = QColor::fromRgbF(std::min(1.0, base.redF() * (0.5 + light)),
                                           std::min(1.0, base.greenF() * (0.5 + light)),
                                           std::min(1.0, base.blueF() * (0.5 + light)));
    painter.save();
    painter.translate(centre);
    painter.rotate(-std::atan(slope * 0.35) * 180.0 / M_PI);
    painter.setPen(QPen(shaded.darker(170), 2.0));
    painter.setBrush(shaded);
    // A disk on a slope towards the viewer shows more of its face.
    painter.drawEllipse(QPointF(0, 0), 17.0, std::clamp(9.0 - 3.5 * slopeAlongV(u, v), 6.0, 16.0));
    painter.restore();
}

QImage icon()
{
    QImage image(iconSize, iconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Back to front, so nearer disks overlap farther ones as splats do.
    for (int row = 0; row < nOfRows; ++row)
        for (int column = 0; column < nOfColumns; ++column)
            drawSurfel(painter, double(column) / (nOfColumns - 1), double(row) / (nOfRows - 1));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: SurfelStudioIconGenerator OUTPUT_FILE\n";
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!icon().save(path)) {
        QTextStream(stderr) << "cannot write the icon " << path << "\n";
        return 1;
    }
    return 0;
}
