/*
 * Paints a wizard side picture in memory: a gradient, a globe, an arrow and a row of step dots.
 * Only the dots depend on the page index.
 */
#include "rensa/gui/rensa_bitmaps.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace rensa {

QPixmap sideBitmap(int pageIndex)
{
    QPixmap pixmap(kSideBitmapWidth, kSideBitmapHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Both end points have x = 0, so the colour changes from top to bottom only.
    QLinearGradient sky(0, 0, 0, kSideBitmapHeight);
    sky.setColorAt(0, QColor(18, 64, 140));
    sky.setColorAt(1, QColor(70, 150, 220));
    p.fillRect(pixmap.rect(), sky);

    // A globe with an arrow: fetching, then installing.
    const QPointF centre(kSideBitmapWidth / 2.0, 80);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(centre, 34, 34);
    p.drawEllipse(centre, 14, 34);
    p.drawLine(QPointF(centre.x() - 34, centre.y()), QPointF(centre.x() + 34, centre.y()));
    QPainterPath arrow;
    // With the centre at x = 54, the shaft spans 46 to 62 and the head 36 to 72, ending in the tip
    // at y = 166.
    arrow.moveTo(centre.x() - 8, 126);
    arrow.lineTo(centre.x() + 8, 126);
    arrow.lineTo(centre.x() + 8, 146);
    arrow.lineTo(centre.x() + 18, 146);
    arrow.lineTo(centre.x(), 166);
    arrow.lineTo(centre.x() - 18, 146);
    arrow.lineTo(centre.x() - 8, 146);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 80));
    p.drawPath(arrow);

    // Four steps; the page's own is lit.
    for (int i = 0; i < 4; ++i) {
        const QPointF dot(24 + i * 20, 196);
        // The dots sit at x = 24, 44, 64 and 84, which leaves 24 pixels on either side. An index
        // outside 0 to 3 lights none.
        p.setBrush(i == pageIndex ? QColor(255, 210, 80) : QColor(255, 255, 255, 90));
        p.drawEllipse(dot, i == pageIndex ? 6 : 4, i == pageIndex ? 6 : 4);
    }
    return pixmap;
}

}  // namespace rensa
