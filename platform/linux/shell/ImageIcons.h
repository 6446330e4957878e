#pragma once
// Turns the core's image descriptions into icons. The icons keep the recipe,
// not pixels: Qt asks for a size and device pixel ratio each time it draws
// (menu, tray, D-Bus export), and the recipe is painted for exactly that,
// once per size and ratio; an icon keeps what it painted.
#include "platform/Image.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <optional>

namespace ondrala::linux_shell {

// `foreground` is the colour of template symbols and of symbols without a
// palette colour: the text colour of the panel and menus they appear on.
// An absent image, or a symbol without artwork, gives a null icon.
QIcon iconForImage(const std::optional<Image>& image, const QColor& foreground);

// The swatch recipe, painted into `box` scaled from its 16 x 16 points.
void paintSwatch(QPainter& painter, const QRectF& box, const SwatchImage& swatch);

} // namespace ondrala::linux_shell
