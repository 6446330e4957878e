#pragma once
// Colours as the core hands them to the platform: either an sRGB colour with
// four components in 0..1, or one of the few named system colours whose
// concrete value the platform chooses (it may differ on light and dark panels).
namespace ondrala {

enum class SystemColor { None, Red, SecondaryLabel, Gray };

struct Color {
    SystemColor system = SystemColor::None; // None: the sRGB components below apply
    double red = 0, green = 0, blue = 0;    // sRGB, only for SystemColor::None
    double alpha = 1.0;                     // applies to both kinds

    static Color srgb(double r, double g, double b, double a = 1.0) {
        return Color{SystemColor::None, r, g, b, a};
    }
    static Color named(SystemColor c) { return Color{c, 0, 0, 0, 1.0}; }
    Color withAlpha(double a) const {
        Color c = *this;
        c.alpha = a;
        return c;
    }
    bool operator==(const Color&) const = default;
};

} // namespace ondrala
