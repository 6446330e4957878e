#pragma once
// The program's own artwork for the few symbols it shows. Each is a small
// vector recipe, so it is sharp at any size and device pixel ratio.
#include "platform/Image.h"

#include <QColor>
#include <QRectF>
#include <string>

class QPainter;

namespace ondrala::linux_shell {

// true for "record.circle", "record.circle.fill" and "stop.circle".
bool hasSymbolArtwork(const std::string& name);

// Paints the symbol into the square `box` in one colour. Does nothing and
// returns false for a name without artwork.
bool paintSymbol(QPainter& painter, const QRectF& box, const std::string& name,
                 const QColor& color);

class ShellSymbolCatalog : public SymbolCatalog {
  public:
    bool hasSymbol(const std::string& name) const override { return hasSymbolArtwork(name); }
};

} // namespace ondrala::linux_shell
