#pragma once
// The fixed palette of dark backdrops shown while live.
#include "platform/Color.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrala {

struct Backdrop {
    std::string name; // display name, also the value stored under "color"
    std::string hex;  // six upper-case hexadecimal digits, RGB

    // Worked out afresh from `hex` on every read; an unparsable text gives the
    // colour of "Dark Grey" (0x2B2B2B).
    Color color() const;
    bool operator==(const Backdrop&) const = default;
};

// The palette in menu order; row 1 is the default and the fallback.
extern const std::array<Backdrop, 9> backdrops;

// Parses an optional single sign followed by one or more hexadecimal digits,
// nothing else, into a signed 64-bit value; nullopt when rejected or when the
// value is outside the signed 64-bit range.
std::optional<std::int64_t> parseHexInt64(std::string_view text);

// The colour for a 24-bit RGB value (higher bits ignored), alpha 1.
Color colorFromRgb(std::int64_t value);

} // namespace ondrala
