#pragma once
// The backdrop image: a small PNG of one opaque colour.
#include "platform/Color.h"

#include <optional>
#include <string>

namespace ondrala {

inline constexpr int backdropImageSize = 64;

// A 64 x 64 RGBA PNG, 8 bits per sample, interleaved, every pixel the colour's
// sRGB components rounded to 8 bits at full opacity. nullopt when encoding
// fails.
std::optional<std::string> renderBackdropPng(const Color& color);

} // namespace ondrala
