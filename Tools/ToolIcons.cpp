/*
 * Paints the tool icons as vector shapes on a small transparent pixmap. Each public function hands
 * its drawing routine to iconFrom, which runs it once per icon mode, so a routine has to take its
 * colour from the argument for the disabled icon to look different.
 */
#include "ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int iconSize = 32;

QIcon iconFrom(void (*draw)(QPainter&, const QColor&))
{
    QIcon icon;
    for (const auto& [mode, colour] : {std::pair{QIcon::Normal, QColor(40, 90, 160)},
                                       std::pair{QIcon::Disabled, QColor(150, 150, 150)}}) {
        QPixmap pixmap(iconSize, iconSize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, colour);
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

void drawArrowHead(QPainter& p, QPointF tip, QPointF direction)
{
    // direction must have length 1, since the head's size scales with it. Tip (31, 16) and
    // direction (1, 0) give the corners (25, 20) and (25, 12).
    const QPointF side(-direction.y(), direction.x());
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - direction * 6 + side * 4);
    head.lineTo(tip - direction * 6 - side * 4);
    head.closeSubpath();
    p.fillPath(head, p.pen().color());
}

void drawNavigation(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour, 2.5));
    const QPointF centre(16, 16);
    for (const QPointF& d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
        // The shaft ends 10 from the centre and the head's base lies at 15 - 6 = 9, so the two
        // overlap without a gap.
        p.drawLine(centre + d * 4, centre + d * 10);
        drawArrowHead(p, centre + d * 15, d);
    }
    p.drawEllipse(centre, 3.0, 3.0);
}

void drawSelectionBrush(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour, 2));
    p.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 70));
    p.drawEllipse(QPointF(12, 20), 9, 9);
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    // Starts about 8.5 from the circle's centre, just inside its radius of 9, so that the two
    // shapes join.
    p.drawLine(QPointF(18, 14), QPointF(28, 4));
}

} // namespace

QIcon ToolIcons::navigationIcon()
{
    return iconFrom(drawNavigation);
}

QIcon ToolIcons::selectionBrushIcon()
{
    return iconFrom(drawSelectionBrush);
}
