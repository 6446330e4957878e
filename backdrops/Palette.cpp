/*
 * Holds the fixed colours and turns their hexadecimal text into a Color. Backdrop::color parses
 * the text with parseHexInt64, puts the fallback in place of a rejected one, and has colorFromRgb
 * split the number into three components between 0 and 1.
 */
#include "backdrops/Palette.h"

namespace ondrala {

const std::array<Backdrop, 9> backdrops = {{
    {"Dark Grey", "2B2B2B"},
    {"Charcoal", "1E1E1E"},
    {"Black", "000000"},
    {"Medium Grey", "4A4A4A"},
    {"Slate", "2C3440"},
    {"Navy", "14213D"},
    {"Deep Teal", "0F3B3A"},
    {"Deep Purple", "2A1B3D"},
    {"Burgundy", "3D1418"},
}};

namespace {

constexpr std::int64_t fallbackRgb = 0x2B2B2B;

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int64_t> parseHexInt64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // The magnitude may reach 2^63 only for a negative value.
    const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Tested before multiplying, so the unsigned value cannot wrap. With the limit 2^63 - 1
        // and the digit 15 the bound is 2^59 - 1: 7FFFFFFFFFFFFFFF just fits, and one more digit
        // is refused.
        if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / 16)
            return std::nullopt;
        magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
    }
    if (negative)
        return static_cast<std::int64_t>(~magnitude + 1); // two's complement of the magnitude
    return static_cast<std::int64_t>(magnitude);
}

Color colorFromRgb(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    const auto component = [bits](int shift) {
        // For 0x14213D the shifts 16, 8 and 0 give 0x14, 0x21 and 0x3D, that is 20, 33 and 61 over
        // 255.
        return static_cast<double>((bits >> shift) & 0xFF) / 255.0;
    };
    return Color::srgb(component(16), component(8), component(0), 1.0);
}

Color Backdrop::color() const {
    return colorFromRgb(parseHexInt64(hex).value_or(fallbackRgb));
}

} // namespace ondrala
