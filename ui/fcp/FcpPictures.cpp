/*
 * Paints three icons with QPainter instead of loading image files. Each function gets a
 * transparent square from the shared helper, draws back to front because later shapes cover
 * earlier ones, and returns a QIcon holding that one pixmap. Coordinates are pixels of a fixed 32
 * or 24 square, so another size needs new coordinates. Nothing is cached.
 */
#include "ui/fcp/FcpPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
QPixmap canvas(int size) {
    QPixmap p(size, size);
    // A new QPixmap's pixels are uninitialized until filled.
    p.fill(Qt::transparent);
    return p;
}
} // namespace

namespace FcpPictures {

QIcon filtrar() {
    QPixmap pm = canvas(32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet with lines...
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(250, 250, 250));
    // The half-pixel origin puts the 1-wide pen on whole pixels: the left edge at 3.5 covers 3 to
    // 4.
    p.drawRect(QRectF(3.5, 2.5, 18, 24));
    p.setPen(QPen(QColor(0, 99, 147), 1.5));
    for (int y = 8; y <= 20; y += 4)
        p.drawLine(QPointF(7, y), QPointF(18, y));
    // ...under a magnifying glass.
    p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(23, 23), QPointF(29.5, 29.5));
    p.setPen(QPen(QColor(40, 40, 40), 2.2));
    // Alpha 200 lets the sheet's lines show through the lens.
    p.setBrush(QColor(170, 215, 245, 200));
    p.drawEllipse(QPointF(19, 19), 6.5, 6.5);
    return QIcon(pm);
}

QIcon saida() {
    QPixmap pm = canvas(32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The door frame and the open door.
    p.setPen(QPen(QColor(70, 50, 30), 1.5));
    p.setBrush(QColor(235, 225, 205));
    p.drawRect(QRectF(4, 3, 16, 26));
    QPainterPath door;
    door.moveTo(4, 3);
    door.lineTo(13, 6);
    door.lineTo(13, 31);
    door.lineTo(4, 29);
    door.closeSubpath();
    p.setBrush(QColor(150, 95, 45));
    p.drawPath(door);
    p.setBrush(QColor(240, 200, 60));
    // Without this the knob would get the door's brown outline.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(11, 18), 1.2, 1.2);
    // The arrow going out.
    p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(17, 16), QPointF(29, 16));
    p.drawLine(QPointF(25, 11.5), QPointF(29.5, 16));
    p.drawLine(QPointF(25, 20.5), QPointF(29.5, 16));
    return QIcon(pm);
}

QIcon adesaoUF() {
    QPixmap pm = canvas(24);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pin;
    pin.moveTo(12, 23);
    pin.cubicTo(4, 14, 3, 11, 3, 9);
    // Starts at the left (180 degrees) and sweeps clockwise over the top to x = 21.
    pin.arcTo(QRectF(3, 0.5, 18, 17), 180, -180);
    pin.cubicTo(21, 11, 20, 14, 12, 23);
    p.setPen(QPen(QColor(0, 70, 110), 1.2));
    p.setBrush(QColor(0, 99, 147));
    p.drawPath(pin);
    p.setPen(QPen(QColor(0, 255, 0), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(7.5, 9), QPointF(11, 12.5));
    p.drawLine(QPointF(11, 12.5), QPointF(17, 5.5));
    return QIcon(pm);
}

} // namespace FcpPictures
