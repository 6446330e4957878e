#pragma once
// Images are descriptions, never pixels: the platform draws them when shown.
#include "platform/Color.h"

#include <optional>
#include <string>
#include <variant>

namespace ondrala {

// A named symbol ("record.circle", "record.circle.fill", "stop.circle").
struct SymbolImage {
    std::string name;
    std::optional<std::string> accessibilityDescription;
    // Rendered in a palette of this one colour when set; otherwise in the
    // platform's default colour for the symbol.
    std::optional<Color> paletteColor;
    // true: a mask drawn in the panel's own text colour; false: drawn in its
    // own colours; nullopt: left as the platform gives the symbol.
    std::optional<bool> isTemplate;
    bool operator==(const SymbolImage&) const = default;
};

// The 16 x 16 point colour swatch of the menu: the square inset by 1.5 points,
// a rounded rectangle of corner radius 4 filled with `color` and stroked with
// grey at alpha 0.6, 1 point wide; outside it transparent. Never a template.
struct SwatchImage {
    Color color;
    static constexpr double size = 16.0;
    static constexpr double inset = 1.5;
    static constexpr double cornerRadius = 4.0;
    static constexpr double strokeWidth = 1.0;
    static constexpr double strokeAlpha = 0.6;
    bool operator==(const SwatchImage&) const = default;
};

using Image = std::variant<SymbolImage, SwatchImage>;

// Which symbol names the platform can draw.
class SymbolCatalog {
  public:
    virtual ~SymbolCatalog() = default;
    // true when the platform has artwork for the symbol; an image of an unknown
    // symbol is never handed to the platform. Never fails.
    virtual bool hasSymbol(const std::string& name) const = 0;
};

} // namespace ondrala
