#pragma once
// Styled text as data: a text with a foreground colour and the system font.
#include "platform/Color.h"

#include <string>

namespace ondrala {

enum class FontWeight { Regular, Semibold, Heavy };

struct Font {
    double pointSize = 13.0; // the system font at this size
    FontWeight weight = FontWeight::Regular;
    bool operator==(const Font&) const = default;
};

struct StyledText {
    std::string text;
    Color foreground;
    Font font;
    bool operator==(const StyledText&) const = default;
};

} // namespace ondrala
