#include "platform/linux/shell/SymbolArtwork.h"

#include <QPainter>
#include <QPainterPath>

namespace ondrala::linux_shell {

namespace {

// Geometry as fractions of the box's side. The status area gives a small
// square (about 22 px), so the shapes fill it and the strokes stay thick
// enough to read there.
constexpr double ringRadius = 0.40;
constexpr double ringWidth = 0.11;
constexpr double innerDotRadius = 0.20;
constexpr double filledDotRadius = 0.46;
constexpr double stopSquareSide = 0.34;
constexpr double stopSquareCorner = 0.06;

void paintRing(QPainter& painter, const QRectF& box, const QColor& color) {
    const double side = box.width();
    QPen pen(color, ringWidth * side);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.center(), ringRadius * side, ringRadius * side);
}

} // namespace

bool hasSymbolArtwork(const std::string& name) {
    return name == "record.circle" || name == "record.circle.fill" || name == "stop.circle";
}

bool paintSymbol(QPainter& painter, const QRectF& box, const std::string& name,
                 const QColor& color) {
    if (!hasSymbolArtwork(name))
        return false;
    // Square and centred, whatever rectangle the caller gives.
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (name == "record.circle") {
        paintRing(painter, square, color);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(square.center(), innerDotRadius * side, innerDotRadius * side);
    } else if (name == "record.circle.fill") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(square.center(), filledDotRadius * side, filledDotRadius * side);
    } else { // stop.circle
        paintRing(painter, square, color);
        const double s = stopSquareSide * side;
        QRectF stop(square.center().x() - s / 2, square.center().y() - s / 2, s, s);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(stop, stopSquareCorner * side, stopSquareCorner * side);
    }
    painter.restore();
    return true;
}

} // namespace ondrala::linux_shell
